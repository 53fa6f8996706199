#include "tools/kxsim/KxSim_QuoteServer.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QDateTime>
#include <QVector>
#include <cmath>

KxSim_QuoteServer::KxSim_QuoteServer(QObject* parent) : KxSim_TcpHarness(parent)
{
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] { writeToClients(KxSimFrames::keepAlive()); });
    m_walkTimer.setInterval(5);
    connect(&m_walkTimer, &QTimer::timeout, this, &KxSim_QuoteServer::walkTick);
}

void KxSim_QuoteServer::addProduct(quint16 marketId, quint16 index, const QByteArray& code, double startPrice)
{
    Product product;
    product.marketId = marketId;
    product.index = index;
    product.code = code;
    product.price = startPrice;
    product.listingPrice = startPrice;
    m_products << product;
}

void KxSim_QuoteServer::addMarkets(const QVariantList& markets)
{
    quint16 index = 0;
    for (const Product& product : qAsConst(m_products))
        index = qMax(index, product.index);
    for (const QVariant& market : markets) {
        const quint16 marketId = quint16(KxJsonValue::int32Of(market, "marketID"));
        for (const QVariant& merp : KxJsonValue::objectElements(KxJsonValue::member(market, "merplist"))) {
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
    while (KxSimFrames::takeClientMessage(connection->buffer(), &message)) {
        m_subscriptions << message;
        Client client;
        client.connection = connection;
        const QVariant text = KxJsonReader::read(KxJsonReader::frameText(message));
        for (const QVariant& item : KxJsonValue::objectElements(KxJsonValue::member(text, "marketIDs")))
            client.markets.insert(KxJsonValue::textOf(item, "marketID").toInt());
        // A connection subscribes again: the later subscription holds.
        for (int i = m_clients.size() - 1; i >= 0; --i) {
            if (m_clients.at(i).connection == connection || !m_clients.at(i).connection)
                m_clients.removeAt(i);
        }
        m_clients << client;
        if (m_sendTable)
            sendTable(connection);
        emit subscribed(connection);
    }
}

void KxSim_QuoteServer::sendTable(KxSim_TcpConnection* connection)
{
    for (Client* client : openClients()) {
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
        client->connection->write(frame.left(frame.size() / 2));
        client->connection->close(); // after the bytes: the peer sees a cut frame
    }
}

void KxSim_QuoteServer::startRandomWalk(quint32 seed, int quotesPerSecond, int maxQuotes)
{
    m_random.seed(seed);
    m_walkRate = qMax(1, quotesPerSecond);
    m_walkMax = qMax(0, maxQuotes);
    m_walkSent = 0;
    m_walkClock.start();
    if (!m_products.isEmpty())
        m_walkTimer.start();
}

void KxSim_QuoteServer::stopRandomWalk()
{
    m_walkTimer.stop();
}

KxSim_QuoteServer::Product& KxSim_QuoteServer::nextWalkQuote(qint64 serverSeconds, QByteArray* frame)
{
    Product& product = m_products[m_walkNext];
    m_walkNext = (m_walkNext + 1) % m_products.size();
    // A step of at most 0.2 % either way, on a price grid of 0.01.
    const double step = (m_random.generateDouble() - 0.5) * 0.004 * product.price;
    product.price = qMax(0.01, std::round((product.price + step) * 100.0) / 100.0);
    const qint32 lots = 1 + qint32(m_random.bounded(20));
    product.volume += lots;
    product.turnover += lots * product.price;
    tQuoteBlock block =
        KxSimFrames::quoteBlock(float(product.price), product.volume, float(product.turnover), serverSeconds);
    block.setReal(QuotePreviousClose, float(product.price - step));
    block.setReal(QuoteListingPrice, float(product.listingPrice));
    block.setReal(9, float(product.price - 0.01));
    block.setInteger(8, 1 + qint32(m_random.bounded(50)));
    block.setReal(15, float(product.price + 0.01));
    block.setInteger(14, 1 + qint32(m_random.bounded(50)));
    m_lastQuotes.insert(product.index, block);
    ++m_quotesSent;
    *frame = KxSimFrames::quoteFrame(product.marketId, product.index, block);
    return product;
}

void KxSim_QuoteServer::walkTick()
{
    // Quotes due by the clock, so the rate holds whatever the timer's jitter.
    qint64 due = m_walkClock.elapsed() * m_walkRate / 1000 - m_walkSent;
    if (m_walkMax > 0)
        due = qMin<qint64>(due, m_walkMax - m_walkSent);
    if (due <= 0)
        return;
    // Writes of up to 32 KB per client: the batches then come from memory
    // the allocator hands out again, not from pages fresh to the process.
    constexpr int kBatchBytes = 32 * 1024;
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
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000 + 8 * 3600;
    QByteArray frame;
    for (qint64 i = 0; i < due; ++i) {
        const Product& product = nextWalkQuote(now, &frame);
        for (int c = 0; c < clients.size(); ++c) {
            if (clients.at(c)->markets.isEmpty() || clients.at(c)->markets.contains(product.marketId)) {
                batches[c] += frame;
                if (batches.at(c).size() + frame.size() > kBatchBytes)
                    writeBatch(c);
            }
        }
    }
    m_walkSent += int(due);
    for (int c = 0; c < clients.size(); ++c) {
        if (!batches.at(c).isEmpty())
            writeBatch(c);
    }
    if (m_walkMax > 0 && m_walkSent >= m_walkMax) {
        m_walkTimer.stop();
        emit walkFinished();
    }
}
