// The local exchange's trading desk: paging of the lists, the checks of an
// order in their order, and what orders, cancels, fees and transfers do to
// funds, holdings and the lists. Widget-free: requests go in as the maps the
// login server reads from the wire (every value a text).

#include <QtTest>
#include <cmath>

#include "tools/kxsim/KxSim_TradingDesk.h"

namespace {

using Desk = KxSim_TradingDesk;

// Drives the simulated exchange's desk directly: a map goes into handle, and the tests look at the
// answer, the pushes it names and the desk's public balances and lists. Each row starts from a
// fresh Desk built from markets(), so the expected ids, totals and balances are those of the
// desk's starting data plus the requests of that one test. Command and session are inserted last
// and win over members of the same name. Money is in fen inside the desk and in yuan texts in the
// requests, so 10.5 in a request is 1050 in a balance.
QVariantMap request(const QString& command, const QVariantMap& members = {})
{
    QVariantMap map = members;
    map.insert("command", command);
    map.insert("session", "7");
    return map;
}

// A failed answer has no payload, and the chain of conversions then gives an empty list instead of
// an error. The total below becomes 0 in the same way, so "success" has to be checked separately.
QVariantList rowsOf(const Desk::Result& r)
{
    return r.answer.value("payload").toMap().value("rows").toList();
}

qint64 totalOf(const Desk::Result& r)
{
    return r.answer.value("payload").toMap().value("total").toLongLong();
}

// Returns a copy of the row as it is now, so it must be called again after each request. For an
// unknown code the map is empty and its amounts read as 0.
QVariantMap holding(Desk& desk, const QString& code)
{
    for (const QVariantMap& row : desk.holdings)
        if (row.value("packCode").toString() == code)
            return row;
    return {};
}

// The rules the five balances keep with each other and the open orders.
void checkBalances(const Desk& desk)
{
    // The expected frozen money is worked out from the open buy orders, not taken from the desk.
    // Sell orders are left out because they hold back goods, not money.
    qint64 frozen = 0;
    for (const QVariantMap& order : desk.openOrders)
        if (order.value("orderType").toString() == "buy")
            frozen += std::llround(order.value("price").toDouble() * 100) *
                      order.value("remainAmount").toLongLong();
    const Desk::Funds& f = desk.funds;
    QCOMPARE(f.freezingBalance, frozen);
    QCOMPARE(f.currentBalance, f.useBalance + f.freezingBalance + f.lockedBalance);
    // The withdrawable part is the usable money less a fixed reserve, never below zero. With
    // 950000 usable and 900000 withdrawable at the start, the reserve is 50000 fen.
    QCOMPARE(f.fetchBalance, qMax<qint64>(0, f.useBalance - Desk::kWithdrawalReserve));
    // No request in these tests moves locked money, so it must still have its starting value after
    // each step.
    QCOMPARE(f.lockedBalance, qint64(30000));
    for (qint64 v : {f.currentBalance, f.useBalance, f.fetchBalance, f.lockedBalance, f.freezingBalance})
        QVERIFY(v >= 0);
}

// One product listed long ago at 10.00 and one listed today at 12.34.
QVariantList markets()
{
    // The second product takes the day of the run as its listing day, which gives it the wider
    // price range of a first day; the first product keeps the plain 10 %.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // A product has two keys: requests name it by "mpackid" (1001), while holdings and deals show
    // its "mpcode" (600001). Mixing them up gives an unknown product or an empty holding.
    return {QVariantMap{{"marketID", "1"},
                        {"type", 1},
                        {"merplist", QVariantList{QVariantMap{{"mpcode", "600001"},
                                                              {"mpname", "猴票大版"},
                                                              {"mpackid", 1001},
                                                              {"price", 10.0},
                                                              {"initiationTime", "2016-03-01"}},
                                                  QVariantMap{{"mpcode", "600002"},
                                                              {"mpname", "熊猫金币"},
                                                              {"mpackid", 1002},
                                                              {"price", 12.34},
                                                              {"initiationTime", today}}}}}};
}

} // namespace

// Most tests are tables whose rows pass through one body. The longer stories, an order with its
// cancel and deal or a chain of steps, keep one desk through the whole test because each request
// builds on the state the last one left.
class TestTradingDesk : public QObject
{
    Q_OBJECT
private slots:
    void listPaging_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantMap>("members");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstKey"); // "id" or "packCode" of the first row
        const QVariantMap p1{{"catalogId", "48"}, {"page", "1"}, {"rows", "10"}};
        // Takes the map by value, so a row can change or add a member while p1 stays the valid
        // first page for the rows that follow.
        auto with = [&](QVariantMap m, const QString& k, const QString& v) {
            m.insert(k, v);
            return m;
        };
        QTest::newRow("holdings page 1 of 23")
            << "HoldCommoditiesList" << p1 << true << "" << 23 << 10 << "600001";
        // Page 3 skips (3 - 1) * 10 = 20 rows and leaves 3 of the 23.
        QTest::newRow("holdings page 3 has the last 3")
            << "HoldCommoditiesList" << with(p1, "page", "3") << true << "" << 23 << 3 << "690021";
        // Going past the end is no error: the answer succeeds with an empty list, and the total
        // still tells the client how many rows exist.
        QTest::newRow("page beyond the end: no rows, the true total")
            << "HoldCommoditiesList" << with(p1, "page", "9") << true << "" << 23 << 0 << "";
        QTest::newRow("buy orders") << "CancelOrderList" << with(p1, "orderType", "1") << true << "" << 12
                                    << 10 << "B0001";
        QTest::newRow("sell orders") << "CancelOrderList" << with(p1, "orderType", "2") << true << "" << 3
                                     << 3 << "S0001";
        // Twelve buy and three sell orders make 15. Page 2 skips the first ten, so it begins at
        // B0011 and has 5 rows.
        QTest::newRow("no order type: every open order")
            << "CancelOrderList" << with(p1, "page", "2") << true << "" << 15 << 5 << "B0011";
        QTest::newRow("unknown order type")
            << "CancelOrderList" << with(p1, "orderType", "3") << false << "参数错误" << 0 << 0 << "";
        QTest::newRow("deliveries") << "PickupGoodsList" << p1 << true << "" << 5 << 5 << "D0001";
        // A filter of 0 days does not empty the list: all 14 deals are still counted. Deal rows
        // have no "id", so the key compared is the product code.
        QTest::newRow("deal history ignores its validity days")
            << "TransHistoryList" << with(p1, "applyValidityDays", "0") << true << "" << 14 << 10 << "600001";
        QTest::newRow("order history") << "PubOrderHistoryList" << p1 << true << "" << 18 << 10 << "H0001";
        // The empty key means the first row is not compared; total and row count still are.
        QTest::newRow("transfers") << "TransferMoneyItemList" << p1 << true << "" << 12 << 10 << "";
        QTest::newRow("fund log") << "TransFundItemList" << p1 << true << "" << 15 << 10 << "";
        QTest::newRow("wrong catalogue")
            << "HoldCommoditiesList" << with(p1, "catalogId", "47") << false << "参数错误" << 0 << 0 << "";
        QTest::newRow("page 0") << "HoldCommoditiesList" << with(p1, "page", "0") << false << "参数错误" << 0
                                << 0 << "";
        QTest::newRow("rows not a number")
            << "HoldCommoditiesList" << with(p1, "rows", "ten") << false << "参数错误" << 0 << 0 << "";
        QTest::newRow("negative page")
            << "HoldCommoditiesList" << with(p1, "page", "-1") << false << "参数错误" << 0 << 0 << "";
        // The page members are valid here, so the refusal can come from the command alone, and it
        // has its own message.
        QTest::newRow("unknown command") << "Nonsense" << p1 << false << "未知命令" << 0 << 0 << "";
    }
    void listPaging()
    {
        QFETCH(QString, command);
        QFETCH(QVariantMap, members);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(int, total);
        QFETCH(int, rows);
        QFETCH(QString, firstKey);
        Desk desk(markets());
        const Desk::Result r = desk.handle(request(command, members));
        QCOMPARE(r.answer.value("success").toBool(), success);
        QCOMPARE(r.answer.value("message").toString(), message);
        // Reading a list must not announce a change. The trading area reloads its current lists on
        // a push, so a push from a list request would set off further requests.
        QVERIFY(r.pushes.isEmpty());
        if (!success) {
            // A refusal must leave the payload out altogether, not send an empty one. The row
            // checks below do not apply to it, hence the early return.
            QVERIFY(!r.answer.contains("payload"));
            return;
        }
        QCOMPARE(totalOf(r), qint64(total));
        QCOMPARE(rowsOf(r).size(), rows);
        if (!firstKey.isEmpty()) {
            const QVariantMap first = rowsOf(r).first().toMap();
            // Orders, deliveries and order history are known by "id"; holdings and deals have none
            // and are known by "packCode".
            QCOMPARE(first.contains("id") ? first.value("id").toString() : first.value("packCode").toString(),
                     firstKey);
        }
    }

    // Every time in a row is milliseconds, so the client's time column shows
    // a date and not the epoch.
    void rowTimesAreMilliseconds()
    {
        Desk desk(markets());
        // The lists name their time members differently, and two of the names differ in case
        // alone. A row is checked for the names it has and skipped for the others.
        for (const char* key : {"createTime", "pickupGoodsTime", "dealTime", "createtime"}) {
            for (const QList<QVariantMap>* list : {&desk.openOrders, &desk.deliveries, &desk.deals,
                                                   &desk.orderHistory, &desk.transferLog, &desk.fundLog}) {
                for (const QVariantMap& row : *list) {
                    if (!row.contains(key))
                        continue;
                    const qint64 ms = row.value(key).toLongLong();
                    // The window is the day that ends at kBaseTime, 86400000 ms long. A time given
                    // in seconds would be about a thousand times smaller and fall far below it;
                    // the key in the message tells which member failed.
                    QVERIFY2(ms > Desk::kBaseTime - 86400000LL && ms <= Desk::kBaseTime, key);
                }
            }
        }
    }

    // The rows fix which complaint wins when several things are wrong: first the agreement, then
    // the product, then the quantity, then the price. The client shows the message it gets, so
    // changing the order of the checks changes what the trader reads.
    void orderChecks_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("goodsId");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("orderType");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("buy within the range") << ""
                                              << "1001"
                                              << "3"
                                              << "10.5"
                                              << "1"
                                              << "挂单成功"
                                              << "";
        // The bounds belong to the range: 10.00 less 10 % is 9.00 and is accepted, 8.99 is not.
        // The price may come without decimals.
        QTest::newRow("lowest price of the range") << ""
                                                   << "1001"
                                                   << "1"
                                                   << "9"
                                                   << "1"
                                                   << "挂单成功"
                                                   << "";
        QTest::newRow("highest price of the range") << ""
                                                    << "1001"
                                                    << "1"
                                                    << "11.00"
                                                    << "2"
                                                    << "挂单成功"
                                                    << "";
        QTest::newRow("a cent above the range") << ""
                                                << "1001"
                                                << "1"
                                                << "11.01"
                                                << "1"
                                                << "价格超出涨跌幅"
                                                << "";
        QTest::newRow("a cent below the range") << ""
                                                << "1001"
                                                << "1"
                                                << "8.99"
                                                << "1"
                                                << "价格超出涨跌幅"
                                                << "";
        // 12.34 * 1.3 = 16.042, so 16.04 is the last whole fen inside the range and 16.05 the
        // first outside it.
        QTest::newRow("listed today: thirty percent") << ""
                                                      << "1002"
                                                      << "1"
                                                      << "16.04"
                                                      << "1"
                                                      << "挂单成功"
                                                      << "";
        QTest::newRow("listed today: a cent beyond") << ""
                                                     << "1002"
                                                     << "1"
                                                     << "16.05"
                                                     << "1"
                                                     << "价格超出涨跌幅"
                                                     << "";
        // An unreadable price gets the same message as one out of range; there is no separate
        // format error for prices.
        QTest::newRow("price not a number") << ""
                                            << "1001"
                                            << "1"
                                            << "abc"
                                            << "1"
                                            << "价格超出涨跌幅"
                                            << "";
        // Product, quantity and price are wrong as well, so this row shows that the agreement is
        // asked for before they are looked at. It is also the one refusal here that carries a
        // code.
        QTest::newRow("agreement first, before everything") << "noagreement"
                                                            << "9999"
                                                            << "0"
                                                            << "0"
                                                            << "1"
                                                            << "请先签署交易协议"
                                                            << "QVX000002";
        QTest::newRow("unknown product") << ""
                                         << "9999"
                                         << "1"
                                         << "10"
                                         << "1"
                                         << "商品不存在"
                                         << "";
        // Both the id and the quantity are bad, and the product is reported. An id that is no
        // number counts as an unknown product.
        QTest::newRow("product before quantity") << ""
                                                 << "abc"
                                                 << "0"
                                                 << "10"
                                                 << "1"
                                                 << "商品不存在"
                                                 << "";
        QTest::newRow("quantity zero") << ""
                                       << "1001"
                                       << "0"
                                       << "10"
                                       << "1"
                                       << "数量错误"
                                       << "";
        // Reading 1.5 as 1 would place an order the trader did not type, so a fraction is refused.
        QTest::newRow("quantity with a fraction") << ""
                                                  << "1001"
                                                  << "1.5"
                                                  << "10"
                                                  << "1"
                                                  << "数量错误"
                                                  << "";
        QTest::newRow("quantity negative") << ""
                                           << "1001"
                                           << "-2"
                                           << "10"
                                           << "1"
                                           << "数量错误"
                                           << "";
        // The price 99 is far outside 9.00 to 11.00 too, but the quantity is reported first.
        QTest::newRow("quantity before price") << ""
                                               << "1001"
                                               << "0"
                                               << "99"
                                               << "1"
                                               << "数量错误"
                                               << "";
        QTest::newRow("publisher may not buy") << "publisher"
                                               << "1001"
                                               << "1"
                                               << "10"
                                               << "1"
                                               << "挂牌账户不能买入"
                                               << "";
        // The same account and product as in the row before, with the other side: a publisher is
        // barred from buying, not from trading.
        QTest::newRow("publisher may sell") << "publisher"
                                            << "1001"
                                            << "1"
                                            << "10"
                                            << "2"
                                            << "挂单成功"
                                            << "";
        // 951 * 1000 = 951000 fen against 950000 usable. One piece fewer, in the next row, uses
        // the funds up exactly and is accepted, so the withdrawal reserve does not limit buying.
        QTest::newRow("buy beyond the usable funds") << ""
                                                     << "1001"
                                                     << "951"
                                                     << "10"
                                                     << "1"
                                                     << "可用资金不足"
                                                     << "";
        QTest::newRow("buy of exactly the usable funds") << ""
                                                         << "1001"
                                                         << "950"
                                                         << "10"
                                                         << "1"
                                                         << "挂单成功"
                                                         << "";
        // The starting holding of 600001 has 80 tradable pieces; goods already held back by open
        // sell orders do not count towards them.
        QTest::newRow("sell beyond the tradable amount") << ""
                                                         << "1001"
                                                         << "81"
                                                         << "10"
                                                         << "2"
                                                         << "可交易数量不足"
                                                         << "";
        QTest::newRow("sell of exactly the tradable amount") << ""
                                                             << "1001"
                                                             << "80"
                                                             << "10"
                                                             << "2"
                                                             << "挂单成功"
                                                             << "";
    }
    void orderChecks()
    {
        QFETCH(QString, setup);
        QFETCH(QString, goodsId);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        QFETCH(QString, orderType);
        QFETCH(QString, message);
        QFETCH(QString, code);
        Desk desk(markets());
        // The flags are set on the finished desk before the order, so they are read when the order
        // is handled, not when the desk is made.
        desk.agreementSigned = setup != "noagreement";
        desk.publisher = setup == "publisher";
        // A copy, not a reference: it must keep the balances from before the order for the
        // comparison at the end.
        const Desk::Funds before = desk.funds;
        const int openBefore = desk.openOrders.size();
        const Desk::Result r = desk.handle(request("PubOrder", {{"goodsId", goodsId},
                                                                {"amount", amount},
                                                                {"price", price},
                                                                {"applyValidityDays", "0"},
                                                                {"orderType", orderType}}));
        QCOMPARE(r.answer.value("message").toString(), message);
        QCOMPARE(r.answer.value("code").toString(), code);
        const bool success = message == "挂单成功";
        QCOMPARE(r.answer.value("success").toBool(), success);
        // An accepted order names exactly one push, for the login server to send after the answer;
        // a refused one names none.
        QCOMPARE(r.pushes, success ? QStringList{"VovoZadud_Order_One"} : QStringList());
        QCOMPARE(desk.openOrders.size(), openBefore + (success ? 1 : 0));
        // A refused order must not touch the money; a check that came after the freezing would
        // fail here.
        if (!success)
            QCOMPARE(desk.funds.useBalance, before.useBalance);
    }

    // An order freezes what it needs; its cancel gives it back; a deal moves
    // money and goods for good.
    void ordersCancelsAndDeals()
    {
        Desk desk(markets());
        const Desk::Funds start = desk.funds;
        // Product and price stay the same for both sides, so each amount of money below is the
        // quantity times 1050 fen.
        auto pub = [&](const char* type, const char* amount) {
            return desk.handle(
                request("PubOrder",
                        {{"goodsId", "1001"}, {"amount", amount}, {"price", "10.5"}, {"orderType", type}}));
        };
        QVERIFY(pub("1", "4").answer.value("success").toBool());
        // New orders go to the front of the list, and the number follows the twelve buy orders of
        // the start: B0013. Buy and sell orders are numbered apart, so the sell order below is
        // S0004.
        QCOMPARE(desk.openOrders.first().value("id").toString(), QString("B0013"));
        // The 4 * 1050 = 4200 fen move from usable to frozen, so the current balance, which
        // includes both, does not change.
        QCOMPARE(desk.funds.useBalance, start.useBalance - 4200);
        QCOMPARE(desk.funds.freezingBalance, start.freezingBalance + 4200);
        QCOMPARE(desk.orderHistory.first().value("id").toString(), QString("B0013"));

        QVERIFY(pub("2", "30").answer.value("success").toBool());
        QCOMPARE(desk.openOrders.first().value("id").toString(), QString("S0004"));
        // Selling freezes goods: 30 pieces go from tradable (80 to 50) to frozen (20 to 50), and
        // no money moves yet.
        QCOMPARE(holding(desk, "600001").value("tradableAmount").toInt(), 50);
        QCOMPARE(holding(desk, "600001").value("tradeFreezingAmount").toInt(), 50);

        // The request says amount 1 while 4 pieces are open, yet the whole order goes: all 4200
        // fen come back.
        Desk::Result cancel =
            desk.handle(request("CancelOrder", {{"orderInfoId", "B0013"}, {"amount", "1"}}));
        QCOMPARE(cancel.answer.value("message").toString(), QString("撤单成功"));
        QCOMPARE(cancel.pushes, QStringList{"VovoZadud_Order_One"});
        QCOMPARE(desk.funds.useBalance, start.useBalance);
        QCOMPARE(desk.funds.freezingBalance, start.freezingBalance);
        // The cancelled order has left the open list, so a second cancel finds nothing. It must
        // neither give the money back again nor send a push.
        cancel = desk.handle(request("CancelOrder", {{"orderInfoId", "B0013"}, {"amount", "1"}}));
        QCOMPARE(cancel.answer.value("success").toBool(), false);
        QCOMPARE(cancel.answer.value("message").toString(), QString("挂单不存在"));
        QVERIFY(cancel.pushes.isEmpty());

        // The first call settles the order and takes it out of the open list, so the second
        // returns false. Without that, goods and money would move twice.
        QVERIFY(desk.fillOrder("S0004"));
        QVERIFY(!desk.fillOrder("S0004"));
        QCOMPARE(holding(desk, "600001").value("totalAmount").toInt(), 70);
        // The 30 sold pieces leave both the total and the frozen amount (50 to 20). The tradable
        // amount was already reduced when the order was placed.
        QCOMPARE(holding(desk, "600001").value("tradeFreezingAmount").toInt(), 20);
        // 30 * 1050 = 31500 fen arrive as usable money. The comparison can be with the very start
        // because the buy order's 4200 had been given back.
        QCOMPARE(desk.funds.useBalance, start.useBalance + 31500);
        // Deal times are counted from the desk's fixed base time, here three minutes after it, so
        // the expected value does not depend on when the test runs.
        QCOMPARE(desk.deals.first().value("dealTime").toLongLong(), Desk::kBaseTime + 3 * 60000);
        QCOMPARE(desk.fundLog.first().value("logtype").toString(), QString("ReceiveMoney"));
        QCOMPARE(desk.fundLog.first().value("amount").toLongLong(), 31500);
    }

    // Orders, cancels, deals, fees and transfers in a row: after every step
    // the balances agree; what may be withdrawn ends `fetchChange` away from
    // the start.
    void balancesStayConsistent_data()
    {
        // A step is a verb and its arguments split at blanks: "buy 4 10.5" is quantity and price,
        // "cancel" takes an id or the last order. Money in steps is in yuan, while "check fetch"
        // and the two change columns are in fen.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("fetchChange");
        QTest::addColumn<qint64>("currentChange");
        // The money is still the trader's, so the current balance stays the same while the
        // withdrawable part drops by 4200.
        QTest::newRow("a buy order holds its money back from withdrawal")
            << QStringList{"buy 4 10.5"} << qint64(-4200) << qint64(0);
        QTest::newRow("its cancel gives it back")
            << QStringList{"buy 4 10.5", "cancel"} << qint64(0) << qint64(0);
        // The deal spends the frozen 4200, so now the current balance falls as well; the
        // withdrawable part had already dropped when the order was placed.
        QTest::newRow("its deal pays for the goods")
            << QStringList{"buy 4 10.5", "fill"} << qint64(-4200) << qint64(-4200);
        QTest::newRow("a sell deal can be withdrawn")
            << QStringList{"sell 30 10.5", "fill"} << qint64(31500) << qint64(31500);
        QTest::newRow("a sell order moves no money")
            << QStringList{"sell 30 10.5", "cancel"} << qint64(0) << qint64(0);
        // B0001 was frozen before the test began, so its cancel frees 950 fen on top of the
        // starting balance.
        QTest::newRow("cancelling an order of the start")
            << QStringList{"cancel B0001"} << qint64(950) << qint64(0);
        QTest::newRow("all usable funds bought: nothing withdrawable, then back")
            << QStringList{"buy 950 10", "check fetch 0", "cancel"} << qint64(0) << qint64(0);
        // Usable money goes 950000, 50000 after the withdrawal, 10000 after the order, 50000 after
        // the cancel, 50100 after the deposit. Less the reserve of 50000 that leaves 0
        // withdrawable up to the cancel and 100 at the end. Adding and subtracting order amounts
        // on the withdrawable balance itself would go wrong here, because it stops at zero.
        QTest::newRow("withdraw all, buy into the reserve, cancel: withdrawable again")
            << QStringList{"withdraw 9000", "buy 40 10",     "check fetch 0",
                           "cancel",        "check fetch 0", "deposit 1"}
            << qint64(-900000 + 100) << qint64(-900000 + 100);
        // 700 fen go to the storage account and 250 come back, so 450 are gone from the usable
        // money.
        QTest::newRow("storage fee paid and turned out")
            << QStringList{"pay 7", "turnout 2.5"} << qint64(-450) << qint64(-450);
        QTest::newRow("deposit and withdrawal")
            << QStringList{"deposit 250", "withdraw 100.5"} << qint64(14950) << qint64(14950);
        // Each amount is just over its limit: 900001 fen against 900000 withdrawable, 951000 and
        // 950001 against 950000 usable.
        QTest::newRow("refusals change nothing")
            << QStringList{"withdraw 9000.01", "buy 951 10", "pay 9500.01"} << qint64(0) << qint64(0);
    }
    void balancesStayConsistent()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, fetchChange);
        QFETCH(qint64, currentChange);
        Desk desk(markets());
        // The desk starts with arrears of 1250 fen, from which nothing can be turned out, so the
        // turnout step needs a positive balance.
        desk.storageFeeBalance = 10000;
        const Desk::Funds start = desk.funds;
        QString lastOrder;
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            const QString& verb = w.at(0);
            if (verb == "buy" || verb == "sell") {
                // The validity days are left out of this order, so the desk must accept an order
                // without them.
                const Desk::Result r =
                    desk.handle(request("PubOrder", {{"goodsId", "1001"},
                                                     {"amount", w.at(1)},
                                                     {"price", w.at(2)},
                                                     {"orderType", verb == "buy" ? "1" : "2"}}));
                // The newest order is at the front. After a refusal the front is some older order,
                // so the id is taken just when the order was accepted.
                if (r.answer.value("success").toBool())
                    lastOrder = desk.openOrders.first().value("id").toString();
            } else if (verb == "cancel") {
                const QString id = w.size() > 1 ? w.at(1) : lastOrder;
                QVERIFY(desk.handle(request("CancelOrder", {{"orderInfoId", id}, {"amount", "1"}}))
                            .answer.value("success")
                            .toBool());
            } else if (verb == "fill") {
                QVERIFY(desk.fillOrder(lastOrder));
            } else if (verb == "deposit" || verb == "withdraw") {
                // The answer is not checked for transfers and fees because one row expects them to
                // be refused; a wrong outcome shows in the final changes.
                desk.handle(request("TransferMoney",
                                    {{"money", w.at(1)}, {"orderType", verb == "deposit" ? "1" : "2"}}));
            } else if (verb == "pay" || verb == "turnout") {
                desk.handle(request(verb == "pay" ? "PayStorageFee" : "TurnOutFee",
                                    {{"money", w.at(1)}, {"catalogId", "48"}}));
            } else if (verb == "check") {
                QCOMPARE(desk.funds.fetchBalance, w.at(2).toLongLong());
            } else {
                // A misspelt verb would otherwise be skipped and the row could pass without
                // testing its step.
                QFAIL(qPrintable("unknown step " + step));
            }
            checkBalances(desk);
            // A failed QCOMPARE inside checkBalances returns from that helper alone, so the loop
            // has to ask for the failure itself; it then stops and names the step that broke the
            // balances.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable("after " + step));
        }
        QCOMPARE(desk.funds.fetchBalance - start.fetchBalance, fetchChange);
        QCOMPARE(desk.funds.currentBalance - start.currentBalance, currentChange);
        // What the panels read is what the desk holds.
        const QVariantMap shown = desk.handle(request("TransFund")).answer.value("payload").toMap();
        // Compares the figures a client is sent with the desk's own fields, so a payload built
        // from stale values would be noticed.
        QCOMPARE(shown.value("fetchBalance").toLongLong(), desk.funds.fetchBalance);
        QCOMPARE(shown.value("freezingBalance").toLongLong(), desk.funds.freezingBalance);
    }

    // The first day of listing (30 % range) ends at the listing day's
    // midnight, by the clock of the moment of the order, not of the desk's
    // making.
    void listedTodayFollowsTheClock_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("message");
        const QDate listed(2026, 12, 17);
        QTest::newRow("the listing day's last second") << QDateTime(listed, QTime(23, 59, 59)) << "挂单成功";
        QTest::newRow("the next midnight") << QDateTime(listed.addDays(1), QTime(0, 0)) << "价格超出涨跌幅";
        // A day before the listing counts like the listing day: the wide range has an end but no
        // beginning.
        QTest::newRow("the day before the listing")
            << QDateTime(listed.addDays(-1), QTime(12, 0)) << "挂单成功";
    }
    void listedTodayFollowsTheClock()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, message);
        // QVariant hands out its lists and maps as copies, so the changed date has to be put back
        // level by level: product into list, list into market, market into markets. Leaving out
        // one of these steps would give the desk the unchanged product.
        QVariantList list = markets();
        QVariantMap market = list.first().toMap();
        QVariantList merps = market.value("merplist").toList();
        QVariantMap product = merps.at(1).toMap();
        // Must be the same day as `listed` in the data method, since the rows are placed around
        // its midnight.
        product.insert("initiationTime", "2026-12-17");
        merps[1] = product;
        market.insert("merplist", merps);
        list[0] = market;
        QDateTime clock(QDate(2026, 12, 17), QTime(9, 0));
        Desk desk(list);
        // The desk asks this function for the time and the lambda reads the local variable by
        // reference, so the time can be changed after the desk is set up.
        desk.clock = [&clock] { return clock; };
        // Moved after the desk is made and before the order. A desk that settled the range earlier
        // would still see the morning of the listing day and accept the price in the next-midnight
        // row.
        clock = now;
        // 12.34 + 30 %: beyond the plain 10 %.
        const Desk::Result r = desk.handle(request(
            "PubOrder", {{"goodsId", "1002"}, {"amount", "1"}, {"price", "16.04"}, {"orderType", "1"}}));
        QCOMPARE(r.answer.value("message").toString(), message);
    }

    void autoDealNamesTheOrder()
    {
        Desk desk(markets());
        desk.autoDeal = true;
        // With autoDeal on, the result names the order that is to be dealt, so the caller can pass
        // the id on to fillOrder. The number is again the one after the twelve buy orders of the
        // start.
        const Desk::Result r = desk.handle(request(
            "PubOrder", {{"goodsId", "1002"}, {"amount", "1"}, {"price", "12.34"}, {"orderType", "1"}}));
        QCOMPARE(r.dealOrderId, QString("B0013"));
    }

    void deliveryCancel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        // Of the deliveries tried, D0001 is the one in a state that can be cancelled. An unknown
        // id gets the same refusal as a wrong state, so the client cannot tell the two apart.
        QTest::newRow("waiting for its details") << "D0001"
                                                 << "撤销成功";
        QTest::newRow("details filled in") << "D0002"
                                           << "当前状态不可撤销";
        QTest::newRow("already cancelled") << "D0004"
                                           << "当前状态不可撤销";
        QTest::newRow("unknown") << "D0099"
                                 << "当前状态不可撤销";
    }
    void deliveryCancel()
    {
        QFETCH(QString, id);
        QFETCH(QString, message);
        Desk desk(markets());
        const Desk::Result r = desk.handle(request("CancelPickUpGoods", {{"orderInfoId", id}}));
        QCOMPARE(r.answer.value("message").toString(), message);
        // A cancelled delivery stays in the list with a new status, unlike a cancelled order,
        // which is taken out. D0001 is the first row, so that is where the change must show.
        if (message == "撤销成功")
            QCOMPARE(desk.deliveries.first().value("status").toString(), QString("cancel"));
    }

    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("two decimals") << "250.00" << qint64(25000);
        QTest::newRow("one decimal") << "100.5" << qint64(10050);
        QTest::newRow("whole yuan") << "100" << qint64(10000);
        QTest::newRow("a fen") << "0.01" << qint64(1);
        // Refusal is told by -1, and zero is refused here too. The client's
        // KxTradeMoney::parseYuan reads "0" as a valid 0 and leaves the refusal to its caller, so
        // the two parsers are not interchangeable.
        QTest::newRow("zero") << "0.00" << qint64(-1);
        QTest::newRow("three decimals") << "1.005" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        QTest::newRow("exponent") << "1e3" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("leading dot") << ".5" << qint64(-1);
        QTest::newRow("too many digits") << "1234567890123" << qint64(-1);
    }
    void money()
    {
        QFETCH(QString, text);
        QFETCH(qint64, fen);
        QCOMPARE(Desk::parseMoney(text), fen);
    }

    void moneyCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantMap>("members");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("useAfter");
        QTest::addColumn<qint64>("feeAfter");
        QTest::addColumn<QStringList>("pushes");
        const QStringList deal{"VovoZadud_Deal_One"};
        // 950000 - 700 = 949300 usable, and the arrears shrink from -1250 to -550. A fee payment
        // sends no push, unlike the transfers below.
        QTest::newRow("pay the storage fee")
            << "PayStorageFee" << QVariantMap{{"money", "7.00"}, {"catalogId", "48"}} << "充值成功"
            << qint64(949300) << qint64(-550) << QStringList();
        QTest::newRow("pay more than usable")
            << "PayStorageFee" << QVariantMap{{"money", "9500.01"}, {"catalogId", "48"}} << "可用资金不足"
            << qint64(950000) << qint64(-1250) << QStringList();
        // A comma is neither taken for a decimal point nor dropped; the amount is refused and both
        // balances stay.
        QTest::newRow("pay a malformed amount")
            << "PayStorageFee" << QVariantMap{{"money", "7,00"}, {"catalogId", "48"}} << "金额格式错误"
            << qint64(950000) << qint64(-1250) << QStringList();
        QTest::newRow("turn out of arrears")
            << "TurnOutFee" << QVariantMap{{"money", "1.00"}, {"catalogId", "48"}} << "保管费余额不足"
            << qint64(950000) << qint64(-1250) << QStringList();
        QTest::newRow("deposit") << "TransferMoney" << QVariantMap{{"money", "250.00"}, {"orderType", "1"}}
                                 << "入金成功" << qint64(975000) << qint64(-1250) << deal;
        // The amount may have one decimal: 100.5 is 10050 fen, and 950000 - 10050 = 939950.
        QTest::newRow("withdraw as typed")
            << "TransferMoney" << QVariantMap{{"money", "100.5"}, {"orderType", "2"}} << "出金成功"
            << qint64(939950) << qint64(-1250) << deal;
        // 900000 fen is the whole withdrawable balance; the 50000 left over are the reserve.
        QTest::newRow("withdraw all that may go")
            << "TransferMoney" << QVariantMap{{"money", "9000"}, {"orderType", "2"}} << "出金成功"
            << qint64(50000) << qint64(-1250) << deal;
        // The usable 950000 would cover this amount, so the refusal shows that a withdrawal is
        // measured against the withdrawable balance.
        QTest::newRow("withdraw a fen too much")
            << "TransferMoney" << QVariantMap{{"money", "9000.01"}, {"orderType", "2"}} << "可转出资金不足"
            << qint64(950000) << qint64(-1250) << QStringList();
    }
    void moneyCommands()
    {
        QFETCH(QString, command);
        QFETCH(QVariantMap, members);
        QFETCH(QString, message);
        QFETCH(qint64, useAfter);
        QFETCH(qint64, feeAfter);
        QFETCH(QStringList, pushes);
        Desk desk(markets());
        const int transfers = desk.transferLog.size();
        const Desk::Result r = desk.handle(request(command, members));
        QCOMPARE(r.answer.value("message").toString(), message);
        QCOMPARE(desk.funds.useBalance, useAfter);
        QCOMPARE(desk.storageFeeBalance, feeAfter);
        QCOMPARE(r.pushes, pushes);
        // A push stands for success in this table's transfers: the log gains one row for an
        // accepted transfer and none for a refused one. Fee payments are not logged here.
        QCOMPARE(desk.transferLog.size(),
                 transfers + (command == "TransferMoney" && !pushes.isEmpty() ? 1 : 0));
    }

    void balancesAreFen()
    {
        Desk desk(markets());
        checkBalances(desk);
        const QVariantMap funds = desk.handle(request("TransFund")).answer.value("payload").toMap();
        // The frozen sum depends on the starting orders, so it is taken from the desk;
        // checkBalances has just compared it with those orders.
        const qint64 frozen = desk.funds.freezingBalance;
        QVERIFY(frozen > 0);
        // The whole map is compared, so a missing or an additional member fails too. The current
        // balance is 950000 + 30000 + the frozen sum.
        QCOMPARE(funds, (QVariantMap{{"currentBalance", 980000LL + frozen},
                                     {"useBalance", 950000LL},
                                     {"fetchBalance", 900000LL},
                                     {"lockedBalance", 30000LL},
                                     {"freezingBalance", frozen}}));
        // Here the payload is the number itself, not a map with members, and arrears are sent as a
        // negative amount.
        QCOMPARE(desk.handle(request("StorageFeeBalance")).answer.value("payload").toLongLong(), -1250LL);
        const Desk::Result out = desk.handle(request("Out"));
        QCOMPARE(out.answer.value("message").toString(), QString("退出成功"));
    }

    void listSizes()
    {
        Desk desk(markets());
        desk.setListSize("HoldCommoditiesList", 0);
        QCOMPARE(totalOf(desk.handle(
                     request("HoldCommoditiesList", {{"catalogId", "48"}, {"page", "1"}, {"rows", "10"}}))),
                 qint64(0));
        // The size can also go beyond the 15 rows of the start; the desk has to make up the
        // additional rows.
        desk.setListSize("TransFundItemList", 41);
        QCOMPARE(desk.fundLog.size(), 41);
    }
};

QTEST_MAIN(TestTradingDesk)
#include "tst_tradingdesk.moc"
