// Quotes and history over real sockets: the quote and chart-data links against
// the local exchange's servers, into the data pool.

#include "../market/PoolFixture.h"
#include "net/KxJsonValue.h"
#include "net/KxQuillon_GraphInterface.h"
#include "net/KxQuillon_PriceInterface.h"
#include "tools/kxsim/KxSim_ChartServer.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_MarketFrames.h"
#include "tools/kxsim/KxSim_QuoteServer.h"

#include <QSignalSpy>
#include <cstring>

using namespace PoolFixture;

namespace {

// Stands where the data manager stands: parent of the links, receiver of their
// records, handing them to the pool.
class Desk : public QObject
{
    Q_OBJECT
public:
    // The pool is only borrowed and must outlive the desk, so the setups below declare their Env
    // ahead of the Desk.
    explicit Desk(KxQuillon_DataPool* pool) : m_pool(pool) {}
    int quotes = 0;
    int answers = 0;
    // Holding the shared pointers lets a test look at an answer's bars after the slot has
    // returned.
    QList<QSharedPointer<tGraphData>> replies;
    // Quotes kept alive while set.
    bool keep = false;
    // Each pointer held here keeps its quote counted as in flight for the link, which is how a
    // test plays a slow receiver.
    QList<QSharedPointer<tPriceData>> kept;
    // Every product's volume only grows: a quote below its predecessor came out of order.
    bool ordered = true;
    // Last volume seen, keyed by market and code together.
    QHash<QString, qint32> volumes;

public slots:
    // Counting, the order check and the pool update happen in one call, so a test that sees the
    // new count also finds the pool up to date. A quote for a product the pool does not know is
    // still counted and checked, but changes nothing there.
    void slot_PriceData(QSharedPointer<tPriceData> p)
    {
        ++quotes;
        if (keep)
            kept << p;
        // The market belongs in the key because code C1 exists in both 12 and 13; the code alone
        // would mix two volume sequences.
        const QString key = QString::number(p->marketId) + QLatin1Char('/') + p->code;
        const qint32 volume = p->block.integer(QuoteVolume);
        // The default of -1 lets a first quote of volume 0 pass. The comparison is strict, so a
        // repeated quote fails as well, and the flag never recovers: volumes 5, 7, 6, 8 leave it
        // false.
        ordered = ordered && volume > volumes.value(key, -1);
        volumes.insert(key, volume);
        if (KxQuillon_Merp* merp = m_pool->findMerp(p->marketId, p->code))
            merp->updatePrice(p->block);
    }
    // Empty answers come through here too and are counted, stored and applied like the others;
    // that is how a period gets marked as having no more history.
    void slot_GraphData(QSharedPointer<tGraphData> g)
    {
        ++answers;
        replies << g;
        if (KxQuillon_Merp* merp = m_pool->findMerp(g->marketId, g->code))
            m_pool->applyGraphData(merp, g->period, g->bars);
    }

private:
    KxQuillon_DataPool* m_pool;
};

// Compares raw bytes, so a difference in any field shows, not just in the price or volume a test
// happens to read.
bool sameBlock(const tQuoteBlock& a, const tQuoteBlock& b)
{
    return std::memcmp(a.bytes, b.bytes, tQuoteBlock::kSize) == 0;
}

// The time is the same for every quote, so quotes differ only in price, volume and the amount
// derived from them: quote(5, 1) has amount 5, quote(6, 2) has 12.
tQuoteBlock quote(float price, qint32 volume)
{
    return KxSimFrames::quoteBlock(price, volume, price * volume,
                                   KxSimFrames::serverSecondsOf(local("2024-03-04 10:07:45")));
}

// A template, so that both link classes get the same short timings. The setups call it before
// start(). The heartbeat of one second is what the 1100 ms wait in
// pointRecordsAndHeartbeatsBetweenRequests counts on.
template <class Link> void tune(Link* link)
{
    link->setReconnectCountdown(1, 10);
    link->setConnectTimeout(2000);
    link->setHeartSecs(1);
}

// Member order matters: the desk takes its pool from env, and destruction runs backwards, so the
// desk and server go before the pool does.
struct QuoteSetup
{
    Env env;
    KxSim_QuoteServer server;
    Desk desk{env.pool};
    KxQuillon_PriceInterface* link = nullptr;

    QuoteSetup()
    {
        env.addMarket(12, 2);
        env.addMarket(13, 1);
        // The second argument is the index under which sendQuote() and lastQuote() address the
        // product. C1 is listed in both markets on purpose: a quote filed by code alone would land
        // in the wrong product.
        server.addProduct(12, 1, "C1", 10);
        server.addProduct(12, 2, "C2", 20);
        server.addProduct(13, 7, "C1", 30);
        server.setKeepAliveInterval(20);
        QVERIFY(server.listen());
        link = new KxQuillon_PriceInterface(&desk);
        tune(link);
        // Only market 12 is asked for. The link sends this text on each new connection, which is
        // why the reconnect tests can wait for a second subscribed signal.
        link->setFirstMsg(KxQuillon_PriceInterface::subscriptionText({"12"}));
    }
    // The link goes first, while the desk it reports to, the server and the pool still exist.
    // Deleting a child also takes it off its parent, so the desk does not delete it again.
    ~QuoteSetup() { delete link; }
    // Kept apart from the constructor so that a test can attach its spy and set up the server
    // before the first connection. A port above 32767 turns negative in the short, 50000 becoming
    // -15536, with its 16 bits unchanged.
    void start() { link->start(QStringLiteral("127.0.0.1"), short(server.port())); }
};

// Unlike QuoteSetup it starts the link at once, so tests first wait for isConnected():
// requestHistory() is refused until then.
struct ChartSetup
{
    Env env;
    KxSim_ChartServer server;
    Desk desk{env.pool};
    KxQuillon_GraphInterface* link = nullptr;
    KxQuillon_Merp* merp = nullptr;

    ChartSetup()
    {
        env.addMarket(12, 2);
        merp = env.pool->findMerp(12, "C1");
        // A fixed clock makes the answers predictable: at 10:07:45 the newest five-minute bar is
        // the one of 10:05.
        server.setNow(KxSimFrames::serverSecondsOf(local("2024-03-04 10:07:45")));
        QVERIFY(server.listen());
        link = new KxQuillon_GraphInterface(&desk);
        tune(link);
        link->start(QStringLiteral("127.0.0.1"), short(server.port()));
    }
    ~ChartSetup() { delete link; }
};

} // namespace

// Each test builds its own pool, server and link, so no state passes from one to the next and they
// can run singly or in any order.
class TestQuoteLinks : public QObject
{
    Q_OBJECT
private slots:
    // --- quote link ---------------------------------------------------------
    void thousandsOfQuotesReachThePool()
    {
        QuoteSetup t;
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        t.start();
        QVERIFY(subscribed.wait(5000));
        // The key marketIDs goes out without quotes, which is not strict JSON, so the text is
        // compared byte for byte instead of being parsed.
        QCOMPARE(t.server.subscriptions(),
                 QList<QByteArray>{"{\"cmdCode\":\"7004\",marketIDs:[{marketID:\"12\"}]}"});
        const int count = 6000;
        // The walk covers the three listed products evenly, so 6000 quotes make 4000 for market
        // 12.
        t.server.startRandomWalk(7, 40000, count);
        // Every third quote is of market 13, which this client did not ask for.
        QTRY_COMPARE_WITH_TIMEOUT(t.desk.quotes, count * 2 / 3, 20000);
        // The wait above ends the moment the count is reached. The pause and the second comparison
        // catch quotes arriving beyond it.
        QTest::qWait(20);
        QCOMPARE(t.desk.quotes, count * 2 / 3);
        QVERIFY(t.desk.ordered);
        QVERIFY(sameBlock(t.env.pool->findMerp(12, "C1")->quote->block, t.server.lastQuote(1)));
        QVERIFY(sameBlock(t.env.pool->findMerp(12, "C2")->quote->block, t.server.lastQuote(2)));
        // Market 13 was not subscribed: neither its table nor its quotes came.
        QCOMPARE(t.env.pool->findMerp(13, "C1")->quote->block.real(QuoteLastPrice), 0.0f);
        QCOMPARE(t.link->protocolError(), qint16(0));
        // A single connection shows that the quotes came in one stream, without a reconnect in
        // between.
        QCOMPARE(t.server.connectionCount(), 1);
    }

    // While the quotes handed on are not done with, the link takes no more
    // than its cap from the socket: the rest waits at the exchange, and once
    // the receiver lets go every quote arrives, in the stream's order.
    void quotesBeyondTheCapWaitAtTheExchange()
    {
        QuoteSetup t;
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        // Set before the link starts, so that not even the first quotes are released early.
        t.desk.keep = true;
        t.start();
        QVERIFY(subscribed.wait(5000));
        const int cap = KxQuillon_PriceInterface::kMaxQuotesInFlight;
        // Two of every three quotes are of the subscribed market.
        const int count = 3 * cap;
        t.server.startRandomWalk(5, 1000000, count);
        QTRY_VERIFY_WITH_TIMEOUT(t.desk.quotes >= cap, 30000);
        // Once the walk is over, a low count can only come from the link holding back, not from a
        // server that is still sending.
        QTRY_VERIFY(!t.server.walking());
        QTest::qWait(50);
        // One read of the socket at most beyond the cap.
        const int oneRead = 64 * 1024 / KxQuillon_PriceFrameParser::kQuoteFrameSize + 1;
        QVERIFY2(t.desk.quotes <= cap + oneRead, qPrintable(QString::number(t.desk.quotes)));
        // Holding back must not look like a dead connection, although the link leaves data unread.
        QVERIFY(t.link->isConnected());

        // The flag is cleared before the list; the other way round, newly arriving quotes could be
        // kept again and fill the cap once more.
        t.desk.keep = false;
        t.desk.kept.clear();
        QTRY_COMPARE_WITH_TIMEOUT(t.desk.quotes, count * 2 / 3, 60000);
        QVERIFY(t.desk.ordered);
        QVERIFY(sameBlock(t.env.pool->findMerp(12, "C1")->quote->block, t.server.lastQuote(1)));
        QVERIFY(sameBlock(t.env.pool->findMerp(12, "C2")->quote->block, t.server.lastQuote(2)));
        QCOMPARE(t.server.connectionCount(), 1);
    }

    // The client keeps one product table for all the markets it subscribes
    // to: the exchange's markets listed on the quote server keep each
    // product's quotes with its own market and code.
    void quotesOfEveryListedMarketReachTheirProducts()
    {
        Env env;
        KxSim_QuoteServer server;
        const QVariantList markets = KxSim_LoginServer::defaultMarkets();
        server.addMarkets(markets);
        QStringList ids;
        for (const QVariant& market : markets) {
            const QString id = KxJsonValue::textOf(market, "marketID");
            ids << id;
            // The pool is filled from the same market list as the server, so each product quoted
            // below has a counterpart to be found.
            const int uuid = env.pool->addMarket(id, id, 0, QDateTime());
            for (const QVariant& merp : KxJsonValue::objectElements(KxJsonValue::member(market, "merplist")))
                env.pool->addMerp(uuid, KxJsonValue::textOf(merp, "mpcode"), "P", 0.01, 1, QDateTime());
        }
        QVERIFY(server.listen());
        Desk desk(env.pool);
        auto* link = new KxQuillon_PriceInterface(&desk);
        tune(link);
        link->setFirstMsg(KxQuillon_PriceInterface::subscriptionText(ids));
        QSignalSpy subscribed(&server, &KxSim_QuoteServer::subscribed);
        link->start(QStringLiteral("127.0.0.1"), short(server.port()));
        QVERIFY(subscribed.wait(5000));
        // All markets are subscribed here, so the full 300 are expected and not two thirds of
        // them.
        const int count = 300;
        server.startRandomWalk(3, 3000, count);
        QTRY_COMPARE_WITH_TIMEOUT(desk.quotes, count, 10000);
        // Also makes sure that the loop below has something to check.
        QCOMPARE(server.products().size(), 3);
        for (const KxSim_QuoteServer::Product& product : server.products()) {
            const KxQuillon_Merp* merp =
                env.pool->findMerp(product.marketId, QString::fromLatin1(product.code));
            QVERIFY(merp);
            QVERIFY2(sameBlock(merp->quote->block, server.lastQuote(product.index)),
                     product.code.constData());
        }
        // Deleted before the stack objects it works with. If a check above fails and returns
        // early, the desk deletes the link as its parent.
        delete link;
    }

    void fragmentedStreamWithKeepAlives()
    {
        QuoteSetup t;
        // Frames are cut across reads, so the parser has to keep an unfinished one until the rest
        // arrives, with keep-alives mixed into the stream.
        t.server.setFragmentation(7, 1);
        t.server.setKeepAliveInterval(3);
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        t.start();
        QVERIFY(subscribed.wait(5000));
        // Even i goes to index 1 and odd i to index 2, so C1 ends with the quote of i = 20 and C2
        // with that of i = 19.
        for (int i = 1; i <= 20; ++i)
            t.server.sendQuote(12, 1 + i % 2, quote(float(i), i));
        QTRY_COMPARE_WITH_TIMEOUT(t.desk.quotes, 20, 10000);
        QCOMPARE(t.env.pool->findMerp(12, "C1")->quote->block.real(QuoteLastPrice), 20.0f);
        QCOMPARE(t.env.pool->findMerp(12, "C2")->quote->block.real(QuoteLastPrice), 19.0f);
        QCOMPARE(t.server.connectionCount(), 1);
    }

    void faultsDropTheConnectionAndItComesBack_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("length below the header") << KxSimFrames::rawFrame(2, 2);
        QTest::newRow("quote shorter than its fields") << KxSimFrames::quoteFrame(12, 1, tQuoteBlock(), 40);
        // A marker and not bytes to send: the test calls dropMidFrame() when it sees this word.
        QTest::newRow("drop in the middle of a frame") << QByteArray("drop");
    }
    void faultsDropTheConnectionAndItComesBack()
    {
        QFETCH(QByteArray, fault);
        QuoteSetup t;
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        t.start();
        QVERIFY(subscribed.wait(5000));
        // Shows the link working before the fault, and leaves C1 at 5 so that the 6 sent later can
        // be told apart.
        t.server.sendQuote(12, 1, quote(5, 1));
        QTRY_COMPARE(t.desk.quotes, 1);
        if (fault == "drop")
            t.server.dropMidFrame();
        else
            t.server.sendRaw(fault);
        // The next quote may only be sent after the second subscription; before it the server has
        // no subscriber to send it to.
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 2, 5000);
        QCOMPARE(t.server.connectionCount(), 2);
        t.server.sendQuote(12, 1, quote(6, 2));
        QTRY_COMPARE(t.desk.quotes, 2);
        QCOMPARE(t.env.pool->findMerp(12, "C1")->quote->block.real(QuoteLastPrice), 6.0f);
    }

    void reconnectWithoutTheTableDropsQuotesUntilItComes()
    {
        QuoteSetup t;
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        t.start();
        QVERIFY(subscribed.wait(5000));
        t.server.sendQuote(12, 1, quote(5, 1));
        QTRY_COMPARE(t.desk.quotes, 1);
        // Must come before closeAll(), or the new subscription could be answered with the table at
        // once.
        t.server.setSendTableOnSubscribe(false);
        t.server.closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 2, 5000);
        t.server.sendQuote(12, 1, quote(6, 2)); // index learnt on the last connection only
        t.server.sendTable();
        t.server.sendQuote(12, 1, quote(7, 3));
        // The count is what proves the drop: the price ends at 7 whether or not the quote at 6 was
        // let through, but with it the desk would have counted 3.
        QTRY_COMPARE(t.desk.quotes, 2);
        QTest::qWait(50);
        QCOMPARE(t.desk.quotes, 2);
        QCOMPARE(t.env.pool->findMerp(12, "C1")->quote->block.real(QuoteLastPrice), 7.0f);
    }

    void deletedWhileQuotesStream()
    {
        QuoteSetup t;
        QSignalSpy subscribed(&t.server, &KxSim_QuoteServer::subscribed);
        t.start();
        QVERIFY(subscribed.wait(5000));
        // Without a count the walk is still running when the link is deleted.
        t.server.startRandomWalk(3, 100000);
        QTRY_VERIFY(t.desk.quotes > 1000);
        // The loop ends before the parser goes. Quotes already posted may
        // still arrive; then nothing more comes.
        delete t.link;
        // The destructor of QuoteSetup deletes the link too; with null that does nothing.
        t.link = nullptr;
        QTest::qWait(50);
        const int delivered = t.desk.quotes;
        QTest::qWait(100);
        QCOMPARE(t.desk.quotes, delivered);
    }

    // --- chart-data link ----------------------------------------------------
    void newestBarsThenThreeHundredBefore()
    {
        ChartSetup t;
        QTRY_VERIFY(t.link->isConnected());
        // Live bars from quotes before any history.
        t.merp->updatePrice(quote(10, 1));
        QVERIFY(t.merp->requestHistory(1));
        QCOMPARE(t.merp->dataStates[1], int(DataRequested));
        // A second request is refused while the first is pending, so one period cannot have two
        // answers under way.
        QVERIFY(!t.merp->requestHistory(1));
        QTRY_COMPARE(t.desk.answers, 1);
        QCOMPARE(t.server.requestTexts().first(),
                 QByteArray("{\"cmdCode\":\"7002\",\"marketID\":12,\"mpCode\":\"C1\",\"mpName\":\"mpName\","
                            "\"time\":\"M5\"}"));
        QCOMPARE(t.merp->dataStates[1], int(DataBars));
        tBarSeries& m5 = t.merp->bars[1];
        QCOMPARE(m5.size(), 200); // the live 10:05 bar replaced by the answer's
        QCOMPARE(m5.last()->time, local("2024-03-04 10:05:00"));
        // 200 bars have 199 steps of 300 seconds, 59700 in all, so the oldest is 16 hours 35
        // minutes before the newest, at 17:30 the day before.
        QCOMPARE(m5.first()->time, local("2024-03-04 10:05:00").addSecs(-199 * 300));

        const QDateTime earliest = m5.first()->time;
        const float earliestClose = float(m5.first()->values[1]);
        QVERIFY(t.merp->requestHistory(1));
        QTRY_COMPARE(t.desk.answers, 2);
        // With bars present the request asks for those before the oldest one, where the first
        // request carried neither EndTime nor Count.
        const QVariantMap paging = t.server.requests().last();
        QCOMPARE(paging.value("EndTime").toString(), earliest.toString("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(paging.value("Count").toString(), QString("300"));
        QCOMPARE(m5.size(), 500);
        // The 300 older bars go in front, so what was bar 0 is now bar 300, with its close
        // unchanged.
        QCOMPARE(m5.at(300)->time, earliest);
        QCOMPARE(float(m5.at(300)->values[1]), earliestClose);
        // Even spacing over the whole series shows that the seam between bars 299 and 300 has
        // neither a gap nor a duplicate.
        for (int i = 1; i < m5.size(); ++i)
            QCOMPARE(m5.at(i - 1)->time.secsTo(m5.at(i)->time), qint64(300));
    }

    void pagingEndsWithAnEmptyAnswer()
    {
        ChartSetup t;
        t.server.setHistoryStart(KxSimFrames::serverSecondsOf(local("2024-02-20 00:00:00")));
        t.server.setBarsPerAnswer(5);
        QTRY_VERIFY(t.link->isConnected());
        int answers = 0;
        // requestHistory() itself ends the loop: the empty answer sets DataEmpty, and from then on
        // it returns false. The limit of 10 stops the test if that never happens.
        while (t.merp->requestHistory(6)) {
            ++answers;
            QTRY_COMPARE(t.desk.answers, answers);
            QVERIFY(answers < 10);
        }
        QCOMPARE(t.merp->dataStates[6], int(DataEmpty));
        // Ten days from 20 to 29 February, 2024 being a leap year, and four in March; weekends
        // have bars too.
        QCOMPARE(t.merp->bars[6].size(), 14); // 2024-02-20 .. 2024-03-04
        QCOMPARE(t.merp->bars[6].first()->time, local("2024-02-20 00:00:00"));
        QVERIFY(t.desk.replies.last()->bars.isEmpty());
    }

    void emptyAnswerMarksThePeriod()
    {
        ChartSetup t;
        t.server.setAnswer(KxSim_ChartServer::Answer::Empty);
        QTRY_VERIFY(t.link->isConnected());
        // The pool has to signal an empty answer as well, otherwise whoever shows the period would
        // not learn that its request is over.
        QSignalSpy changed(t.env.pool, &KxQuillon_DataPool::signal_GraphDataChanged);
        QVERIFY(t.merp->requestHistory(8));
        QVERIFY(changed.wait(5000));
        QCOMPARE(t.merp->dataStates[8], int(DataEmpty));
        QVERIFY(!t.merp->requestHistory(8));
    }

    void requestsNeedAConnectedLink()
    {
        Env env;
        env.addMarket(12, 1);
        KxQuillon_Merp* merp = env.pool->findMerp(12, "C1");
        QVERIFY(!merp->requestHistory(0)); // no link at all
        {
            // The product is not handed the link, it finds it by itself. The inner block ends the
            // link's life to show that the product does not go on using a deleted one.
            KxQuillon_GraphInterface link;
            QVERIFY(!merp->requestHistory(0)); // not connected
        }
        QVERIFY(!merp->requestHistory(0)); // the link is gone
        // A refused request must leave the state alone; a period stuck at DataRequested would
        // refuse every later request.
        QCOMPARE(merp->dataStates[0], int(DataNone));
    }

    void lostConnectionReleasesPendingPeriods_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("server closes") << 0;
        QTest::newRow("record without header") << 1;
        QTest::newRow("drop in the middle of an answer") << 2;
    }
    void lostConnectionReleasesPendingPeriods()
    {
        QFETCH(int, how);
        ChartSetup t;
        QTRY_VERIFY(t.link->isConnected());
        // The server takes the requests but stays silent, so the periods remain pending.
        t.server.setAnswer(KxSim_ChartServer::Answer::None);
        for (int p : {0, 1, 2})
            QVERIFY(t.merp->requestHistory(p));
        // Not pending but known to be empty: the loss of the connection must leave this one as it
        // is.
        t.merp->dataStates[3] = DataEmpty;
        // All three must have reached the server before its answer mode changes, or one of them
        // would draw the faulty answer meant for period 4.
        QTRY_COMPARE(t.server.requests().size(), 3);
        QSignalSpy state(t.link, &Vy_LongLinkInterface::signal_NetStateChanged);
        if (how == 0) {
            t.server.closeAll();
        } else {
            t.server.setAnswer(how == 1 ? KxSim_ChartServer::Answer::RecordWithoutHeader
                                        : KxSim_ChartServer::Answer::DropMidAnswer);
            t.merp->dataStates[4] = DataNone;
            QVERIFY(t.merp->requestHistory(4));
        }
        // The spy was created while connected, so its first entry is the loss itself, with 0 as
        // the state.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty() && state.first().first().toInt() == 0, 5000);
        // Periods 0 to 2 and 4 are back at 0 and can be requested again; period 3 keeps its 3,
        // DataEmpty.
        QCOMPARE(t.merp->dataStates.mid(0, 5), (QVector<int>{0, 0, 0, 3, 0}));
        QCOMPARE(t.desk.answers, 0); // a cut answer is never handed over
        QTRY_VERIFY_WITH_TIMEOUT(t.link->isConnected(), 5000);
        QTRY_COMPARE(t.server.connectionCount(), 2);
        t.server.setAnswer(KxSim_ChartServer::Answer::Bars);
        QVERIFY(t.merp->requestHistory(0));
        QTRY_COMPARE(t.desk.answers, 1);
        QCOMPARE(t.merp->dataStates[0], int(DataBars));
        QCOMPARE(t.merp->bars[0].size(), 200);
    }

    void strayHeaderInsideAnAnswerIsSkipped_data()
    {
        QTest::addColumn<bool>("points");
        QTest::addColumn<int>("period");
        QTest::newRow("bar records of M5") << false << 1;
        QTest::newRow("point records of the day") << true << 6;
    }

    // The stray header arrives in a read of its own between the halves of an
    // answer: the answer is finished, the connection and the other pending
    // requests stay.
    void strayHeaderInsideAnAnswerIsSkipped()
    {
        QFETCH(bool, points);
        QFETCH(int, period);
        ChartSetup t;
        t.server.setAnswer(KxSim_ChartServer::Answer::StrayHeader);
        t.server.setPointRecords(points);
        t.server.setBarsPerAnswer(6);
        QTRY_VERIFY(t.link->isConnected());
        QSignalSpy state(t.link, &Vy_LongLinkInterface::signal_NetStateChanged);
        // Set by hand, with no request behind it. A lost connection would reset it to DataNone, so
        // finding it unchanged shows that the link stayed up.
        t.merp->dataStates[3] = DataRequested; // another request under way
        QVERIFY(t.merp->requestHistory(period));
        QTRY_COMPARE(t.desk.answers, 1);
        QCOMPARE(t.merp->dataStates[3], int(DataRequested));
        // The same connection serves the next request.
        QVERIFY(t.merp->requestHistory(8));
        QTRY_COMPARE(t.desk.answers, 2);
        for (const auto& reply : qAsConst(t.desk.replies)) {
            QCOMPARE(reply->code, QString("C1"));
            QCOMPARE(reply->bars.size(), 6);
        }
        const auto expected = t.server.barsUpTo("C1", period, t.server.now(), 6);
        // The last bar comes after the stray header, so its volume is right only if reading
        // resumed at the correct place.
        QCOMPARE(t.desk.replies.first()->bars.last()->values[4], double(expected.last().volume));
        QCOMPARE(t.merp->dataStates[period], int(DataBars));
        QCOMPARE(t.merp->dataStates[8], int(DataBars));
        QVERIFY(state.isEmpty());
        QCOMPARE(t.server.connectionCount(), 1);
        QCOMPARE(t.link->protocolError(), qint16(0));
    }

    void historyLeadsToTheCurrentPrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::newRow("cards at 12.30") << 12.3;
        QTest::newRow("stamps at 88") << 88.0;
        QTest::newRow("coins at 5620") << 5620.0;
    }

    // The history moves around the price live quotes start from and its bars
    // of now close at it: a chart shows no jump from its history to its live
    // bar.
    void historyLeadsToTheCurrentPrice()
    {
        QFETCH(double, price);
        // The server never listens here; its bars are asked for directly, without a link or a
        // pool.
        KxSim_ChartServer server;
        server.setNow(KxSimFrames::serverSecondsOf(local("2024-03-04 10:07:45")));
        server.setCurrentPrice("C1", price);
        for (int period : {0, 6}) {
            const QList<KxSim_ChartServer::Bar> bars = server.barsUpTo("C1", period, server.now(), 300);
            QCOMPARE(bars.size(), 300);
            // At a price of 88 the last close may be off by 0.88, and the bars below must stay
            // between 74.80 and 102.96.
            QVERIFY2(qAbs(bars.last().close - price) <= price * 0.01,
                     qPrintable(QString("period %1 closes at %2").arg(period).arg(bars.last().close)));
            for (const KxSim_ChartServer::Bar& bar : bars)
                QVERIFY2(bar.low > price * 0.85 && bar.high < price * 1.17,
                         qPrintable(QString("period %1: %2 .. %3").arg(period).arg(bar.low).arg(bar.high)));
        }
    }

    void productsDrawHistoriesOfTheirOwn_data()
    {
        QTest::addColumn<int>("period");
        QTest::newRow("minutes") << 0;
        QTest::newRow("hours") << 4;
        QTest::newRow("days") << 6;
        QTest::newRow("months") << 8;
    }

    // Products at the same price still move and trade each in their own way:
    // a page of several charts shows a market, not one picture four times.
    void productsDrawHistoriesOfTheirOwn()
    {
        QFETCH(int, period);
        KxSim_ChartServer server;
        server.setNow(KxSimFrames::serverSecondsOf(local("2024-03-04 10:07:45")));
        const QList<QByteArray> codes{"600001", "600002", "700001", "800001"};
        QList<QVector<double>> shapes;
        QSet<qint32> topVolumes;
        for (const QByteArray& code : codes) {
            // With the same price and clock for all, differences can only come from the product
            // code.
            server.setCurrentPrice(code, 100.0);
            const auto bars = server.barsUpTo(code, period, server.now(), 200);
            QCOMPARE(bars.size(), 200);
            QVector<double> closes;
            qint32 top = 0;
            double low = 1e9, high = 0;
            for (const auto& bar : bars) {
                closes << bar.close;
                top = qMax(top, bar.volume);
                low = qMin(low, double(bar.close));
                high = qMax(high, double(bar.close));
            }
            QVERIFY2(high - low > 0.3, qPrintable(QString("%1 hardly moves").arg(QString(code))));
            shapes << closes;
            topVolumes << top;
        }
        // No two products rise and fall together bar by bar.
        for (int a = 0; a < shapes.size(); ++a) {
            for (int b = a + 1; b < shapes.size(); ++b) {
                int together = 0;
                // Bars that do not rise count as alike in both products, falling or flat. Of 199
                // steps fewer than 180 may agree, for each of the six pairs.
                for (int i = 1; i < shapes[a].size(); ++i)
                    together += (shapes[a][i] > shapes[a][i - 1]) == (shapes[b][i] > shapes[b][i - 1]);
                QVERIFY2(
                    together < shapes[a].size() * 9 / 10,
                    qPrintable(QString("%1 and %2 move alike").arg(QString(codes[a]), QString(codes[b]))));
            }
        }
        // A set drops duplicates, so equal sizes mean that each product has a highest volume of
        // its own.
        QCOMPARE(topVolumes.size(), codes.size());
    }

    void pointRecordsAndHeartbeatsBetweenRequests()
    {
        ChartSetup t;
        t.server.setPointRecords(true);
        t.server.setBarsPerAnswer(3);
        QTRY_VERIFY(t.link->isConnected());
        QTest::qWait(1100); // a heartbeat goes out before the request
        QVERIFY(t.merp->requestHistory(9));
        QTRY_COMPARE(t.desk.answers, 1);
        const auto bars = t.desk.replies.first()->bars;
        QCOMPARE(bars.size(), 3);
        const auto expected = t.server.barsUpTo("C1", 9, t.server.now(), 3);
        for (int i = 0; i < 3; ++i) {
            // Order of the values in a bar: 1 is the close, as used in the paging test, 2 the
            // high, 3 the low and 4 the volume.
            QCOMPARE(bars.at(i)->values[2], double(expected.at(i).high));
            QCOMPARE(bars.at(i)->values[3], double(expected.at(i).low));
            QCOMPARE(bars.at(i)->values[4], double(expected.at(i).volume));
        }
        // The heartbeat sent during the wait must not be taken for a request by the server.
        QCOMPARE(t.server.requests().size(), 1);
    }
};

// Supplies an application object without a GUI, whose event loop the sockets, timers and spies
// need.
QTEST_GUILESS_MAIN(TestQuoteLinks)
#include "tst_quotelinks.moc"
