#pragma once

// A trading area logged in to the local exchange: the real login link, the
// real request channel, kxsim's login server answering on 127.0.0.1. Panels and
// dialogs built after it find the trading area through its instance.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "market/KxQuillon_Merp.h"
#include "net/KxQuillon_JsonParserLogin.h"
#include "tests/trade/TradeLink.h"

struct TradingFixture
{
    std::unique_ptr<KxQuillonTessaryUi> trading = std::make_unique<KxQuillonTessaryUi>();
    TradeLink link;
    KxSim_LoginServer& server = *link.server;

    // Logs in and makes the link the current one; false when the login did
    // not succeed.
    bool login(const QString& user = QStringLiteral("trader"),
               const QString& password = QStringLiteral("trader123"))
    {
        return link.logIn(trading.get(), user, password);
    }

    // The texts the exchange received for one command, in order.
    QStringList received(const QString& command) const { return link.requests(command); }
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
