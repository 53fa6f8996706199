// Buying and selling from the charts: the chart scripts' product function
// reaches the trading area, which opens the order dialog for that product and
// direction, or says why it cannot.

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "net/KxQuillon_Globals.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "tests/scripts/ChartScriptFixture.h"
#include "tests/support/DialogDriving.h"
#include "trade/KxOrderTicket.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYTradeDialog.h"

using ChartScripts::Env;

// Drives the order dialog from both ends of the script binding: through a chart window's context
// menu, and by calling __starttrade on product tables straight from Lua. Each test builds its own
// Env, which holds the Lua state and the product pool, and then a trading area, whose presence
// puts the openTradeDialog hook into that pool. The area is declared after the Env and so is
// destroyed before it, while the pool's hooks still exist. Results are read from the area's
// tradeDialog, its labels and ticket, and from the message boxes that BoxCatcher counted.
class TestStartTrade : public QObject
{
    Q_OBJECT
private slots:
    // accountRole is global and outlives a test. Clearing it here also covers a row that failed
    // halfway, so "publisher" cannot leak into a later test that sets no role.
    void cleanup() { accountRole.clear(); }

    // The chart's context menu answers with buy (2) or sell (3).
    void chartMenuOpensTheDialog_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("caption"); // the price caption, or the box text
        QTest::newRow("member buys") << 2 << "member" << true << "买单价格";
        QTest::newRow("member sells") << 3 << "member" << true << "卖单价格";
        QTest::newRow("listing account sells") << 3 << "publisher" << true << "卖单价格";
        QTest::newRow("listing account may not buy")
            << 2 << "publisher" << false << "挂牌交易帐户只可操作邮币的挂牌卖出，不可买入。";
    }
    void chartMenuOpensTheDialog()
    {
        QFETCH(int, choice);
        QFETCH(QString, role);
        QFETCH(bool, opens);
        QFETCH(QString, caption);
        accountRole = role;
        Env env;
        env.fill({1}, 3);
        KxQuillon_Merp* merp = env.merp(1, 2);
        // A number distinct from the product's code and position, so the ticket's goodsId of 4711
        // below can only have come from this field.
        merp->mpackid = 4711;
        Env::putQuote(merp, ChartScripts::quote(10.5, 10.0, 100, QDateTime::currentDateTime()));
        KxQuillonTessaryUi trading;
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.setOneGraphInfo(6, {1, Env::code(1, 2)});
        BoxCatcher box;
        box.arm();
        // The script replaces the chart's own __contextmenu with one that returns the choice at
        // once, so chartMenu carries on as if the user had picked that entry.
        env.eval(&window, "(function() local c = win.charts[1] c.__contextmenu = function() return " +
                              QByteArray::number(choice) + " end win:chartMenu(c) end)()");
        if (!opens) {
            QCOMPARE(box.seen, 1);
            QCOMPARE(box.title, QStringLiteral("Tessary邮币交易专用客户端"));
            QCOMPARE(box.text, caption);
            QVERIFY(!trading.tradeDialog);
            return;
        }
        QVERIFY(trading.tradeDialog);
        KxQuillonUi_TSYTradeDialog* dialog = trading.tradeDialog;
        QVERIFY(dialog->isVisible() && dialog->isEnabled());
        QCOMPARE(child<QLabel>(dialog, "lab_code")->text(), Env::code(1, 2));
        QCOMPARE(child<QLabel>(dialog, "lab_price")->text(), caption);
        QCOMPARE(child<QLabel>(dialog, "lab_open")->text(), QStringLiteral("￥10.00元"));
        QCOMPARE(dialog->ticket().goodsId, 4711);
        // Choice 2 must give a buying ticket and choice 3 a selling one.
        QCOMPARE(dialog->ticket().buy, choice == 2);
        QCOMPARE(box.seen, 0);
        dialog->close();
    }

    // A product table whose product is gone reaches the trading area as no
    // product; a second opening reuses the dialog with the new product and
    // direction.
    void missingProductAndReuse()
    {
        Env env;
        env.fill({1}, 2);
        KxQuillonTessaryUi trading;
        BoxCatcher box;
        box.arm();
        // The table borrows a real product's metatable, so __starttrade is found, but its __uuid
        // of -7 belongs to no product in the pool.
        QCOMPARE(luaL_dostring(env.L, "local p = datapool[1].merps[1] "
                                      "setmetatable({__uuid = -7}, getmetatable(p)):__starttrade(true)"),
                 LUA_OK);
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.text, QStringLiteral("商品不在交易时间内。"));
        QVERIFY(!trading.tradeDialog);

        QCOMPARE(luaL_dostring(env.L, "datapool[1].merps[1]:__starttrade(true)"), LUA_OK);
        KxQuillonUi_TSYTradeDialog* first = trading.tradeDialog;
        QVERIFY(first);
        QCOMPARE(luaL_dostring(env.L, "datapool[1].merps[2]:__starttrade(false)"), LUA_OK);
        // The same pointer shows reuse; the checks after it show that product 1 and buying, left
        // from the first opening, were replaced by product 2 and selling.
        QCOMPARE(trading.tradeDialog, first);
        QCOMPARE(child<QLabel>(first, "lab_code")->text(), Env::code(1, 2));
        QVERIFY(!first->ticket().buy);
        first->close();
    }

    void hookGoesWithTheTradingArea()
    {
        Env env;
        {
            KxQuillonTessaryUi trading;
            QVERIFY(bool(env.pool->hooks.openTradeDialog));
        }
        // The pool outlives the area, so a hook left behind would call into a destroyed object.
        QVERIFY(!env.pool->hooks.openTradeDialog);
    }
};

QTEST_MAIN(TestStartTrade)
#include "tst_starttrade.moc"
