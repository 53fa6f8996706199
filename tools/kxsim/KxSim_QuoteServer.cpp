/*
 * Streams product tables and quotes to subscribed TCP clients, with prices taken from a market
 * that may be shared. A client's message registers its connection with a set of market ids, gets
 * the product table if that is switched on, and from then on receives the quotes that match the
 * set. Quotes are either handed in one by one or made by the random walk, where a timer tick
 * trades the products in turn on the market and sends the resulting day figures. The market has to
 * be chosen before products are added, since each product stores the id that market gave it.
 */
#include "tools/kxsim/KxSim_QuoteServer.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_Market.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QDateTime>
#include <QVector>
#include <cmath>

// m_market is initialised from m_ownMarket, so m_ownMarket has to be declared before it. The 5 ms
// interval only sets how often the walk catches up, not its rate.
KxSim_QuoteServer::KxSim_QuoteServer(QObject* parent)
    : KxSim_TcpHarness(parent), m_ownMarket(std::make_unique<KxSim_Market>()), m_market(m_ownMarket.get())
{
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] { writeToClients(KxSimFrames::keepAlive()); });
    m_walkTimer.setInterval(5);
    connect(&m_walkTimer, &QTimer::timeout, this, &KxSim_QuoteServer::walkTick);
}

// Defined here, where KxSim_Market is a complete type, as deleting the owned market requires.
KxSim_QuoteServer::~KxSim_QuoteServer() = default;

void KxSim_QuoteServer::setMarket(KxSim_Market* market)
{
    // Null goes back to the server's own market. Ids already stored in m_products are not
    // translated to the new one.
    m_market = market ? market : m_ownMarket.get();
}

void KxSim_QuoteServer::addProduct(quint16 marketId, quint16 index, const QByteArray& code, double startPrice)
{
    Product product;
    product.marketId = marketId;
    product.index = index;
    product.code = code;
    product.listingPrice = startPrice;
    product.market = m_market->product(marketId, code);
    // The product's history leads to the price its live quotes start from.
    m_market->setCurrentPrice(product.market, startPrice);
    m_products << product;
}

void KxSim_QuoteServer::addMarkets(const QVariantList& markets)
{
    // Numbering continues after the highest index in use and runs on across markets, so a product
    // of a second market doesn't reuse an index of the first; with no products it starts at 1.
    quint16 index = 0;
    for (const Product& product : qAsConst(m_products))
        index = qMax(index, product.index);
    for (const QVariant& market : markets) {
        const quint16 marketId = quint16(KxJsonValue::int32Of(market, "marketID"));
        for (const QVariant& merp : KxJsonValue::objectElements(KxJsonValue::member(market, "merplist"))) {
            // A price that isn't above 0 is replaced by 10.
            const double price = KxJsonValue::toNumber(KxJsonValue::member(merp, "price"));
            addProduct(marketId, ++index, KxJsonValue::textOf(merp, "mpcode").toLatin1(),
                       price > 0 ? price : 10);
        }
    }
}

void KxSim_QuoteServer::setKeepAliveInterval(int ms)
{
    if (ms > 0)
        m_keepAliveTimer.start(ms);
    else
        m_keepAliveTimer.stop();
}

int KxSim_QuoteServer::subscribedCount() const
{
    int count = 0;
    for (const Client& client : m_clients)
        count += client.connection && client.connection->isOpen();
    return count;
}

// The pointers lead into m_clients, so they have to be used before an entry is added or removed.
QList<KxSim_QuoteServer::Client*> KxSim_QuoteServer::openClients()
{
    QList<Client*> open;
    for (Client& client : m_clients) {
        if (client.connection && client.connection->isOpen())
            open << &client;
    }
    return open;
}

void KxSim_QuoteServer::writeToClients(const QByteArray& bytes)
{
    for (Client* client : openClients())
        client->connection->write(bytes);
}

void KxSim_QuoteServer::onData(KxSim_TcpConnection* connection)
{
    QByteArray message;
    // One read may hold several messages or part of one; an unfinished message stays in the
    // connection's buffer for the next call.
    while (KxSimFrames::takeClientMessage(connection->buffer(), &message)) {
        m_subscriptions << message;
        Client client;
        client.connection = connection;
        const QVariant text = KxJsonReader::read(KxJsonReader::frameText(message));
        // If no market is read from the message the set stays empty, which the senders take as
        // every market.
        for (const QVariant& item : KxJsonValue::objectElements(KxJsonValue::member(text, "marketIDs")))
            client.markets.insert(KxJsonValue::textOf(item, "marketID").toInt());
        // A connection subscribes again: the later subscription holds.
        for (int i = m_clients.size() - 1; i >= 0; --i) {
            // Running backwards keeps the indexes still to visit valid after removeAt. Entries
            // whose connection is null go too.
            if (m_clients.at(i).connection == connection || !m_clients.at(i).connection)
                m_clients.removeAt(i);
        }
        m_clients << client;
        // The client has to be in m_clients by now, as sendTable finds it there. The table goes
        // out before the signal, so quotes sent by a slot called directly come after it.
        if (m_sendTable)
            sendTable(connection);
        emit subscribed(connection);
    }
}

void KxSim_QuoteServer::sendTable(KxSim_TcpConnection* connection)
{
    for (Client* client : openClients()) {
        // A null connection means the table goes to every open client.
        if (connection && client->connection != connection)
            continue;
        QByteArray table;
        for (const Product& product : qAsConst(m_products)) {
            if (client->markets.isEmpty() || client->markets.contains(product.marketId))
                table += KxSimFrames::productFrame(product.index, product.code);
        }
        client->connection->write(table);
    }
}

void KxSim_QuoteServer::sendQuote(quint16 marketId, quint16 index, const tQuoteBlock& block)
{
    // Stored by index alone, so the last quote of an index replaces the one before, whatever the
    // market. The count below rises once per quote, not once per client.
    m_lastQuotes.insert(index, block);
    ++m_quotesSent;
    const QByteArray frame = KxSimFrames::quoteFrame(marketId, index, block);
    for (Client* client : openClients()) {
        if (client->markets.isEmpty() || client->markets.contains(marketId))
            client->connection->write(frame);
    }
}

void KxSim_QuoteServer::sendRaw(const QByteArray& bytes)
{
    writeToClients(bytes);
}

void KxSim_QuoteServer::dropMidFrame()
{
    const QByteArray frame = KxSimFrames::quoteFrame(0, 0, tQuoteBlock());
    for (Client* client : openClients()) {
        // The header announces 96 bytes, but only 48 are written.
        client->connection->write(frame.left(frame.size() / 2));
        client->connection->close(); // after the bytes: the peer sees a cut frame
    }
}

void KxSim_QuoteServer::startRandomWalk(quint32 seed, int quotesPerSecond, int maxQuotes)
{
    // The same seed repeats the sequence of moves and lots. m_walkNext is not reset, so a second
    // walk goes on with the product where the last one stopped.
    m_random.seed(seed);
    m_walkRate = qMax(1, quotesPerSecond);
    m_walkMax = qMax(0, maxQuotes);
    m_walkSent = 0;
    m_walkClock.start();
    // nextWalkQuote takes a remainder by the number of products, so the timer must not run without
    // any.
    if (!m_products.isEmpty())
        m_walkTimer.start();
}

void KxSim_QuoteServer::stopRandomWalk()
{
    m_walkTimer.stop();
}

tQuoteBlock KxSim_QuoteServer::quoteOf(const Product& product, qint64 serverSeconds) const
{
    // A live product's day is read in place: this runs for every walk quote.
    const KxSim_Market::Day* live = m_market->liveDay(product.market);
    const KxSim_Market::Day drawn = live ? KxSim_Market::Day() : m_market->today(product.market);
    const KxSim_Market::Day& day = live ? *live : drawn;
    const double price = live ? m_market->price(product.market) : day.close;
    tQuoteBlock block =
        KxSimFrames::quoteBlock(float(price), qint32(day.volume), float(day.turnover), serverSeconds);
    block.setReal(QuoteHigh, float(day.high));
    block.setReal(QuoteLow, float(day.low));
    block.setReal(QuotePreviousClose, float(day.previousClose));
    block.setReal(QuoteListingPrice, float(product.listingPrice));
    // Order book quantities of a product at a time, 1..50 for each of the six
    // levels: drawn from one mix of both, without the walk's generator.
    const quint64 book = KxSimFrames::mix64((quint64(product.index) << 48) ^ quint64(serverSeconds));
    // Three levels a side around the last price: quantity, then price.
    for (int level = 0; level < 3; ++level) {
        // Fields 8 to 13 hold the side below the price and 14 to 19 the side above. At a price of
        // 10.00 the levels are 9.99, 9.98, 9.97 and 10.01, 10.02, 10.03; the lower side stops at
        // 0.01, so a price of 0.02 gives 0.01 three times.
        block.setInteger(8 + 2 * level, 1 + qint32((book >> (8 * level)) % 50));
        block.setReal(9 + 2 * level, float(qMax(0.01, price - 0.01 * (level + 1))));
        block.setInteger(14 + 2 * level, 1 + qint32((book >> (8 * level + 24)) % 50));
        block.setReal(15 + 2 * level, float(price + 0.01 * (level + 1)));
    }
    return block;
}

KxSim_QuoteServer::Product& KxSim_QuoteServer::nextWalkQuote(qint64 serverSeconds, QByteArray* frame)
{
    Product& product = m_products[m_walkNext];
    m_walkNext = (m_walkNext + 1) % m_products.size();
    // A step of at most 0.2 % either way.
    const double move = (m_random.generateDouble() - 0.5) * 0.004;
    const qint32 lots = 1 + qint32(m_random.bounded(20));
    // The trade comes first, so that quoteOf already sees its price, extremes and volume.
    m_market->trade(product.market, serverSeconds, move, lots);
    const tQuoteBlock block = quoteOf(product, serverSeconds);
    m_lastQuotes.insert(product.index, block);
    ++m_quotesSent;
    *frame = KxSimFrames::quoteFrame(product.marketId, product.index, block);
    return product;
}

void KxSim_QuoteServer::walkTick()
{
    // Quotes due by the clock, so the rate holds whatever the timer's jitter.
    qint64 due = m_walkClock.elapsed() * m_walkRate / 1000 - m_walkSent;
    // Caps the tick at what is left: with a maximum of 100 and 97 sent, at most 3 go out.
    if (m_walkMax > 0)
        due = qMin<qint64>(due, m_walkMax - m_walkSent);
    // The division rounds down without losing quotes, because the whole elapsed time is counted
    // anew each tick: at 50 a second, ticks at 5, 10 and 15 ms yield 0 and the one at 20 ms yields
    // 1.
    if (due <= 0)
        return;
    // Writes of up to 32 KB per client: the batches then come from memory
    // the allocator hands out again, not from pages fresh to the process.
    constexpr int kBatchBytes = 32 * 1024;
    // Taken once per tick; batches runs parallel to this list, so index c means the same client in
    // both.
    const QList<Client*> clients = openClients();
    QVector<QByteArray> batches(clients.size());
    for (QByteArray& batch : batches)
        batch.reserve(kBatchBytes);
    const auto writeBatch = [&](int c) {
        clients.at(c)->connection->write(batches.at(c));
        batches[c].clear();
        batches[c].reserve(kBatchBytes);
    };
    // The exchange's clock, read once a tick and without a local date-time:
    // at a million quotes a second the clock would be the server's whole cost.
    const qint64 now = m_market->now();
    QByteArray frame;
    for (qint64 i = 0; i < due; ++i) {
        const Product& product = nextWalkQuote(now, &frame);
        for (int c = 0; c < clients.size(); ++c) {
            if (clients.at(c)->markets.isEmpty() || clients.at(c)->markets.contains(product.marketId)) {
                batches[c] += frame;
                // Sends as soon as another frame of this size wouldn't fit: 341 frames of 96 bytes
                // make 32736, and one more would pass 32768.
                if (batches.at(c).size() + frame.size() > kBatchBytes)
                    writeBatch(c);
            }
        }
    }
    // Counts quotes made, even when no client is open, so the market moves on at the same rate
    // without listeners.
    m_walkSent += int(due);
    // Sends the partly filled batches, so no quote waits for a later tick.
    for (int c = 0; c < clients.size(); ++c) {
        if (!batches.at(c).isEmpty())
            writeBatch(c);
    }
    if (m_walkMax > 0 && m_walkSent >= m_walkMax) {
        // Stopped before the signal, so a slot that starts a new walk directly doesn't have its
        // timer stopped afterwards.
        m_walkTimer.stop();
        emit walkFinished();
    }
}
