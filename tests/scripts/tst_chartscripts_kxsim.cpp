// A member logs in against the local exchange: the quote list of the shipped
// scripts fills with the exchange's products and their live quotes, and a
// K-line chart asks for history and paints one candle per bar it shows.

#include "ChartScriptFixture.h"

#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonUi_TrendWindow.h"

#include <QtTest>

#if __has_include("tools/kxsim/KxSim_LoginServer.h") && __has_include("net/KxQuillon_DataManager.h") &&          \
    __has_include("net/KxQuillon_LoginInterface.h")
// Set when the three probed headers exist; without it the test body below shrinks to a skip, so
// the file still builds.
#define HAVE_LOGIN 1
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_JsonParserLogin.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tools/kxsim/KxSim_ChartServer.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_QuoteServer.h"
#endif

using namespace ChartScripts;

class TestChartScriptsKxsim : public QObject
{
    Q_OBJECT

private slots:
    void loginFillsQuoteListAndChart()
    {
#ifndef HAVE_LOGIN
        QSKIP("the login link and the local exchange's login server are not built");
#else
        Env env;
        KxSim_QuoteServer quotes;
        QVERIFY(quotes.listen());
        KxSim_ChartServer charts;
        QVERIFY(charts.listen());
        // The check for at least 120 bars further down relies on this answer size, so change the
        // two together.
        charts.setBarsPerAnswer(120);
        KxSim_LoginServer login;
        QVERIFY(login.listen());
        login.setMarketServers(QStringLiteral("127.0.0.1"), quotes.port(), charts.port());
        // The products of the exchange's default markets.
        quotes.addProduct(1, 1, "600001", 88);
        quotes.addProduct(1, 2, "600002", 1260);
        quotes.addProduct(2, 3, "700001", 5620);

        KxQuillonUi_TrendWindow trend;
        trend.resize(1000, 500);
        trend.show();
        KxQuillonLua_GraphWindow graph;
        graph.resize(900, 600);
        graph.show();
        QVERIFY(QTest::qWaitForWindowExposed(&graph));
        KxQuillon_DataManager* manager = KxQuillon_DataManager::instance();
        QVERIFY(manager);
        // Installed before startLinks(), because the row count is compared right after that call
        // without any waiting.
        manager->hooks.setMarketsInfo = [&trend] { trend.setMarketsInfo(); };

        KxQuillon_LoginInterface link;
        QSharedPointer<KxQuillon_JsonParserLogin> result;
        connect(&link, &KxQuillon_LoginInterface::signal_LoginEnd, this,
                [&result](QSharedPointer<KxQuillon_JsonParserLogin> r) { result = r; });
        link.setConnectTimeout(2000);
        link.setLoginRequest(QStringLiteral("trader"), QStringLiteral("trader123"));
        link.start(QStringLiteral("127.0.0.1"), short(login.port()));
        // QTRY_VERIFY goes on handling events while it waits, so the login signal can arrive and
        // fill result; a plain QVERIFY would look at the pointer too early.
        QTRY_VERIFY(result);
        QCOMPARE(result->rst, 0);
        manager->startLinks(*result);

        // The quote list shows the first market's products, then their quotes.
        QCOMPARE(trend.currentPage(), 0);
        // Three products were added but two rows are expected: 600001 and 600002 belong to market
        // 1, 700001 to market 2.
        QCOMPARE(env.eval(&trend, "#win.list.rows").toInt(), 2);
        // The walk starts once the server counts a subscription, so the quotes it sends have a
        // receiver.
        QTRY_COMPARE(quotes.subscribedCount(), 1);
        quotes.startRandomWalk(5, 200);
        // Lua counts rows from 1, so these are both rows of the list. The wait is longer than the
        // five seconds QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(env.eval(&trend, "win.list.rows[1].quoted and win.list.rows[2].quoted").toBool(),
                                 10000);
        quotes.stopRandomWalk();
        const QImage list = trend.grab().toImage();
        QVERIFY(colourCount(list) > 10);

        // The chart asks for the history and draws it.
        graph.setOneGraphInfo(6, {1, QStringLiteral("600001")});
        // This picture is thrown away; the grab makes the chart paint once before the history is
        // awaited. The picture that gets checked is taken after the data has arrived.
        graph.grab();
        KxQuillon_Merp* merp = env.pool->findMerp(1, QStringLiteral("600001"));
        QVERIFY(merp);
        QTRY_COMPARE(merp->dataStates.value(6), 2);
        QTRY_COMPARE(charts.requests().size(), 1);
        QCOMPARE(charts.requests().first().value(QStringLiteral("time")).toString(), QStringLiteral("D1"));
        const QImage image = graph.grab().toImage();
        QVERIFY(colourCount(image) > 10);
        const int bars = merp->bars.value(6).size();
        QVERIFY(bars >= 120);
        const Env::CandleArea area = env.candleArea(&graph);
        // The chart can show no more bars than it holds or than fit its width: with 120 bars and
        // room for 90 the result is 90, with room for 200 it is 120.
        const int expected = qMin(bars, area.fits);
        QCOMPARE(env.eval(&graph, "win.charts[1].view.n").toInt(), expected);
        // Counts candles by these three exact colours, so a change to the chart's candle colours
        // must be repeated here.
        QCOMPARE(candleCount(image, area.rect, {qRgb(255, 60, 60), qRgb(0, 200, 80), QColor(Qt::gray).rgb()}),
                 expected);

        // Ends the links while the local servers and the windows, which are locals of this
        // function, still exist.
        manager->stopLinks();
#endif
    }
};

QTEST_MAIN(TestChartScriptsKxsim)
#include "tst_chartscripts_kxsim.moc"
