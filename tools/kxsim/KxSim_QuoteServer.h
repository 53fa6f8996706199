#pragma once

#include "market/KxQuillon_Records.h"
#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <memory>

class KxSim_Market;

// The local exchange's quote server. A client subscribes with its markets
// (one text ended by an empty line; CR LF between messages are heartbeats);
// the server answers with the product table of those markets (type-1 frames)
// and then sends quotes (type-2 frames) to every subscribed connection: the
// ones a test sends, or a seeded random walk at a set rate. The walk trades
// in a market (KxSim_Market) that the chart-data server may share, and its
// quotes carry that market's day: high, low, previous close, volume and
// turnover of the trading day. Faults for tests:
// keep-alive bytes, fragmented writes (the harness's), bad frames, a drop in
// the middle of a frame, a reconnect answered without the table.
class KxSim_QuoteServer : public KxSim_TcpHarness
{
    Q_OBJECT
public:
    struct Product
    {
        quint16 marketId = 0;
        quint16 index = 0;
        QByteArray code;
        // The day's listing price: the start price, fixed for the run so the
        // trading desk's allowed order range matches what quotes show.
        double listingPrice = 0;
        int market = -1; // the product in the market
    };

    explicit KxSim_QuoteServer(QObject* parent = nullptr);
    ~KxSim_QuoteServer() override;

    // The market the walk trades in (not owned; null: one of the server's
    // own). Set it before adding products.
    void setMarket(KxSim_Market* market);
    KxSim_Market& market() { return *m_market; }

    void addProduct(quint16 marketId, quint16 index, const QByteArray& code, double startPrice);
    // Every product of the markets (as the login answer's "marketlist"), from
    // its "price" (10 without one). Indexes run on across the markets: the
    // client keeps one product table for all markets it subscribes to.
    void addMarkets(const QVariantList& markets);
    const QList<Product>& products() const { return m_products; }

    // Every subscription text received, without its terminating empty line.
    QList<QByteArray> subscriptions() const { return m_subscriptions; }
    // false: a subscription gets quotes but no product table (the client then
    // drops them until a table arrives).
    void setSendTableOnSubscribe(bool on) { m_sendTable = on; }
    // CR LF to every subscribed connection every `ms` (0: none).
    void setKeepAliveInterval(int ms);

    // The table entries of the subscribed markets to one connection (null: to
    // every subscribed one).
    void sendTable(KxSim_TcpConnection* connection = nullptr);
    // One quote to every connection subscribed to its market.
    void sendQuote(quint16 marketId, quint16 index, const tQuoteBlock& block);
    // Bytes as they are, to every subscribed connection.
    void sendRaw(const QByteArray& bytes);
    // Writes the first half of a quote frame, then closes every subscribed connection.
    void dropMidFrame();

    // Random walk of all products: `quotesPerSecond` quotes in round-robin,
    // written in batches every few milliseconds; stops by itself after
    // `maxQuotes` (0: never). The same seed gives the same prices.
    void startRandomWalk(quint32 seed, int quotesPerSecond, int maxQuotes = 0);
    void stopRandomWalk();
    bool walking() const { return m_walkTimer.isActive(); }
    int quotesSent() const { return m_quotesSent; }
    // The block of the last quote sent, by product index.
    tQuoteBlock lastQuote(quint16 index) const { return m_lastQuotes.value(index); }
    // The quote of a product as the market stands, at server time t.
    tQuoteBlock quoteOf(const Product& product, qint64 serverSeconds) const;
    int subscribedCount() const;

signals:
    void subscribed(KxSim_TcpConnection* connection);
    void walkFinished();

protected:
    void onData(KxSim_TcpConnection* connection) override;

private:
    struct Client
    {
        QPointer<KxSim_TcpConnection> connection;
        QSet<int> markets; // empty: all
    };
    QList<Client*> openClients();
    void writeToClients(const QByteArray& bytes);
    void walkTick();
    Product& nextWalkQuote(qint64 serverSeconds, QByteArray* frame);

    QList<Product> m_products;
    QList<QByteArray> m_subscriptions;
    QList<Client> m_clients;
    QHash<quint16, tQuoteBlock> m_lastQuotes;
    bool m_sendTable = true;
    QTimer m_keepAliveTimer;
    QTimer m_walkTimer;
    QElapsedTimer m_walkClock;
    QRandomGenerator m_random;
    int m_walkRate = 0;
    int m_walkMax = 0;
    int m_walkSent = 0;
    int m_walkNext = 0;
    int m_quotesSent = 0;
    std::unique_ptr<KxSim_Market> m_ownMarket;
    KxSim_Market* m_market = nullptr;
};
