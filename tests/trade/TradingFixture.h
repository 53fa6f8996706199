#pragma once

// A trading area logged in to the local exchange: the real login link, the
// real request channel, kxsim's login server answering on 127.0.0.1. Panels and
// dialogs built after it find the trading area through its instance.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "market/KxQuillon_Merp.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonParserLogin.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "trade/KxQuillonTessaryUi.h"

struct TradingFixture
{
    KxSim_LoginServer server;
    std::unique_ptr<KxQuillonTessaryUi> trading = std::make_unique<KxQuillonTessaryUi>();
    std::unique_ptr<KxQuillon_LoginInterface> link;

    ~TradingFixture()
    {
        loginInterface = nullptr;
        if (link)
            link->stopAndWait();
    }

    // Logs in and makes the link the current one; false when the login did
    // not succeed.
    bool login(const QString& user = QStringLiteral("trader"),
               const QString& password = QStringLiteral("trader123"))
    {
        if (!server.isListening() && !server.listen())
            return false;
        link = std::make_unique<KxQuillon_LoginInterface>();
        QObject::connect(link.get(), &KxQuillon_LoginInterface::signal_StrReceived, trading.get(),
                         &KxQuillonTessaryUi::slot_StrReceived);
        QSignalSpy ended(link.get(), &KxQuillon_LoginInterface::signal_LoginEnd);
        link->setConnectTimeout(2000);
        link->setLoginRequest(user, password);
        link->start(QStringLiteral("127.0.0.1"), short(server.port()));
        if (!ended.wait(10000))
            return false;
        loginInterface = link.get();
        return link->isConnected();
    }

    // The texts the exchange received for one command, in order.
    QStringList received(const QString& command) const
    {
        QStringList texts;
        const auto log = server.log();
        for (const auto& entry : log)
            if (entry.command == command)
                texts.append(entry.text);
        return texts;
    }
    int receivedCount() const { return server.log().size(); }
};

// A product as the data pool holds it after the login answer and a quote.
inline std::unique_ptr<KxQuillon_Merp> makeProduct(const QString& code, int packId, float listingPrice,
                                                   float lastPrice, const QDateTime& listed)
{
    auto merp = std::make_unique<KxQuillon_Merp>();
    merp->name = QStringLiteral("名称") + code;
    merp->code = code;
    merp->mpackid = packId;
    merp->initiationTime = listed;
    merp->quote->block.setReal(QuoteListingPrice, listingPrice);
    merp->quote->block.setReal(QuoteLastPrice, lastPrice);
    return merp;
}
