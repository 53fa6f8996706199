#pragma once

// A member's login link to an in-process local exchange, wired to a trading
// area the way the login dialog wires it, for tests of the trading panels.

#include <QtTest>
#include <memory>

#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "trade/KxQuillonTessaryUi.h"

struct TradeLink
{
    std::unique_ptr<KxSim_LoginServer> server = std::make_unique<KxSim_LoginServer>();
    std::unique_ptr<KxQuillon_LoginInterface> link;

    // Listens, logs `user` in and makes the link the current one. False when
    // the login did not succeed in time.
    bool logIn(KxQuillonTessaryUi* trading, const QString& user = QStringLiteral("trader"),
               const QString& password = QStringLiteral("trader123"))
    {
        if (!server->isListening() && !server->listen())
            return false;
        link = std::make_unique<KxQuillon_LoginInterface>();
        bool answered = false;
        const QMetaObject::Connection login =
            QObject::connect(link.get(), &KxQuillon_LoginInterface::signal_LoginEnd, link.get(),
                             [&answered] { answered = true; });
        QObject::connect(link.get(), &KxQuillon_LoginInterface::signal_StrReceived, trading,
                         &KxQuillonTessaryUi::slot_StrReceived);
        link->setConnectTimeout(2000);
        link->setReconnectCountdown(1, 20);
        link->setLoginRequest(user, password);
        link->start(QStringLiteral("127.0.0.1"), short(server->port()));
        const bool ok = QTest::qWaitFor([&] { return answered && link->isConnected(); }, 10000);
        QObject::disconnect(login);
        loginInterface = link.get();
        return ok;
    }

    void end()
    {
        loginInterface = nullptr;
        if (link) {
            link->stop();
            link->wait(5000);
            link.reset();
        }
    }

    ~TradeLink() { end(); }

    // The texts of the requests of one command received so far.
    QStringList requests(const QString& command) const
    {
        QStringList texts;
        for (const KxSim_LoginServer::Received& r : server->log())
            if (r.command == command)
                texts << r.text;
        return texts;
    }
};
