// Order entry: the price range of the day, the price field's keystrokes, the
// commit checks and the "PubOrder" text, the reading of replies, and the
// order dialog and trade-window panels against the local exchange.

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <QScriptEngine>

#include "market/KxQuillon_FocusMerpHelper.h"
#include "net/KxJsonReader.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/DialogDriving.h"
#include "tests/trade/TradingFixture.h"
#include "trade/KxOrderTicket.h"
#include "trade/KxQuillonUi_TSYTrade.h"
#include "trade/KxQuillonUi_TSYTradeDialog.h"
#include "trade/KxQuillonUi_TSYValidator.h"
#include "trade/KxQuillonUi_TradeWindow.h"

namespace {

// A fixed time stands in for the present, so results near the one-day listing limit do not depend
// on when the tests run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0));
// Thirty days is well past the first day after listing, so products listed at this time get the
// 10% range.
const QDateTime kLongAgo = kNow.addDays(-30);

// The returned value belongs to the engine passed in, so the caller must keep that engine alive
// for as long as it reads the value.
QScriptValue answerOf(QScriptEngine& engine, const QString& json)
{
    return KxJsonReader::readScriptValue(&engine, json);
}

// A box answered with OK; notes what the exchange's page opener had seen by then.
struct OrderBox : ModalCatcher<QMessageBox>
{
    QString title;
    QString text;
    // Stays -1 until a box has been answered, and also when no services were given, so a real
    // count of 0 can be told apart from "not measured".
    int urlsAtBox = -1;
    // The handler captures this object's address, so the catcher must stay where it was built.
    // Construct it before the click that opens the box: a modal box blocks its caller, and code
    // after that click could not answer it.
    explicit OrderBox(KxRecordingWindowsServices* services = nullptr)
        : ModalCatcher([this, services](QMessageBox* box) {
              title = box->windowTitle();
              text = box->text();
              urlsAtBox = services ? services->openedUrls.size() : -1;
              // Clicking OK ends the box's own event loop and lets the code that opened it go on.
              // Title, text and page count are therefore noted first, so they show the state while
              // the box was still open.
              box->button(QMessageBox::Ok)->click();
          })
    {
        arm();
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data only fills the table for the test of the same name, which then runs once per row and
// reads its columns with QFETCH.
class TestOrderEntry : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each table row. The clock and the host are static settings, so
    // they are set anew here and do not depend on what ran earlier.
    void init()
    {
        KxOrderTicket::setClock([] { return kNow; });
        KxBuildSettings::setOverride(KxBuildSettings::kClientWebHost, QStringLiteral("127.0.0.1:8080"));
    }
    // Runs after a failed check too, since a failing QCOMPARE or QVERIFY only returns from the
    // test function. The fixed clock and the host override therefore do not carry over to the next
    // test.
    void cleanup()
    {
        KxOrderTicket::setClock(nullptr);
        KxBuildSettings::clearOverrides();
    }

    // The text and the cent limits are separate columns because they are rounded differently: the
    // text shows each bound to the nearest cent, while the limits are the whole cents lying inside
    // the unrounded bounds.
    void range_data()
    {
        QTest::addColumn<float>("listing");
        QTest::addColumn<QDateTime>("listed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("lowest");
        QTest::addColumn<qint64>("highest");
        QTest::newRow("listed long ago: 10%")
            << 10.0f << kLongAgo << true << "￥9.00元 ~ ￥11.00元" << 900LL << 1100LL;
        QTest::newRow("within the first day: 30%")
            << 10.0f << kNow.addSecs(-3600) << true << "￥7.00元 ~ ￥13.00元" << 700LL << 1300LL;
        // 86399 seconds after listing still counts as the first day, so 10.00 gives 7.00 to 13.00.
        // The next row is one second later and already gets the narrow range.
        QTest::newRow("one second before a day has passed: 30%")
            << 10.0f << kNow.addDays(-1).addSecs(1) << true << "￥7.00元 ~ ￥13.00元" << 700LL << 1300LL;
        QTest::newRow("exactly one day after listing: already 10%")
            << 10.0f << kNow.addDays(-1) << true << "￥9.00元 ~ ￥11.00元" << 900LL << 1100LL;
        // A default QDateTime is invalid, and it must not be taken for a fresh listing, which
        // would widen the range to 30%.
        QTest::newRow("listing time unknown: 10%")
            << 10.0f << QDateTime() << true << "￥9.00元 ~ ￥11.00元" << 900LL << 1100LL;
        // 12.34 less and plus 10% is 11.106 and 13.574. The lowest whole cent inside is 1111, the
        // highest 1357, and here the rounded text happens to show the same values.
        QTest::newRow("unrounded bounds 11.106 .. 13.574")
            << 12.34f << kLongAgo << true << "￥11.11元 ~ ￥13.57元" << 1111LL << 1357LL;
        // The float lies just under 0.285, so the base is 28 cents and the bounds are 25.2 and
        // 30.8 cents. The text rounds them to 0.25 and 0.31, yet only 26 to 30 cents are admitted,
        // so the shown ends are themselves refused.
        QTest::newRow("float nearest 0.285 gives base 28")
            << 0.285f << kLongAgo << true << "￥0.25元 ~ ￥0.31元" << 26LL << 30LL;
        QTest::newRow("no listing price: nothing can be ordered")
            << 0.0f << kLongAgo << false << "" << 0LL << 0LL;
        QTest::newRow("negative listing price") << -5.0f << kLongAgo << false << "" << 0LL << 0LL;
        // 0.4 cents rounds to a base of 0, which is treated like a missing listing price although
        // the float itself is above zero.
        QTest::newRow("listing below half a cent rounds to nothing")
            << 0.004f << kLongAgo << false << "" << 0LL << 0LL;
    }
    void range()
    {
        QFETCH(float, listing);
        QFETCH(QDateTime, listed);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        QFETCH(qint64, lowest);
        QFETCH(qint64, highest);
        // The present time is passed in as an argument here, so this test does not rely on the
        // clock set in init().
        const KxOrderRange r = KxOrderRange::compute(listing, listed, kNow);
        QCOMPARE(r.valid, valid);
        // For an invalid range only the flag is checked; the text and cent columns of those rows
        // are placeholders.
        if (!valid)
            return;
        QCOMPARE(r.text(), text);
        QCOMPARE(r.lowestCents, lowest);
        QCOMPARE(r.highestCents, highest);
        QVERIFY(r.admits(lowest) && r.admits(highest));
        // One cent beyond either end must fail. Together with the check above this pins the limits
        // exactly and shows that both ends are inclusive.
        QVERIFY(!r.admits(lowest - 1) && !r.admits(highest + 1));
    }

    // What the price field holds after each keystroke was offered to it, for the
    // range 11.106 .. 13.574.
    void priceKeystrokes_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("field");
        QTest::newRow("a price inside the range") << "12.34"
                                                  << "12.34";
        // "13.5" is still under 13.574, but adding the 8 would give 13.58, so that key is dropped
        // and the field keeps what it had.
        QTest::newRow("above the top: the last key is refused") << "13.58"
                                                                << "13.5";
        QTest::newRow("a whole number above the top") << "14"
                                                      << "1";
        // 11.10 is under the bottom of 11.106 but must stay typeable, because a price typed from
        // the left passes through smaller values: "1" is also below the bottom on the way to "12".
        // The lower bound is left to the commit check.
        QTest::newRow("below the bottom stays typeable") << "11.10"
                                                         << "11.10";
        QTest::newRow("a third decimal is refused") << "12.345"
                                                    << "12.34";
        // Only the point is dropped. The 5 that follows is judged against an empty field and
        // accepted, being below the top.
        QTest::newRow("a point first is refused") << ".5"
                                                  << "5";
        QTest::newRow("zero and a point are accepted") << "0."
                                                       << "0.";
        // The e is refused on its own and the digits around it stay, so the field ends at 11 and
        // not at 10, the value of 1e1 as a number.
        QTest::newRow("no exponent") << "1e1"
                                     << "11";
        QTest::newRow("no sign") << "-12"
                                 << "12";
        QTest::newRow("no group or decimal comma") << "1,2"
                                                   << "12";
    }
    // QLineEdit asks its validator about the text each key would produce and ignores the key if
    // the answer is Invalid. Sending the keys one by one therefore tests partial texts as well as
    // the finished price.
    void priceKeystrokes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, field);
        // The line edit does not take ownership of its validator. Declared first, the validator is
        // destroyed after the edit that uses it.
        KxQuillonUi_TSYValidator validator;
        const KxOrderRange r = KxOrderRange::compute(12.34f, kLongAgo, kNow);
        // The validator gets the unrounded bounds, here 11.106 and 13.574, and two decimals, not
        // the whole-cent limits that admits() works with.
        validator.setRange(r.lower, r.upper, 2);
        QLineEdit edit;
        edit.setValidator(&validator);
        QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), field);
    }

    void commit_data()
    {
        QTest::addColumn<float>("listing");
        QTest::addColumn<bool>("buy");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("sent"); // request text, or the refusal
        const QString outOfRange = QStringLiteral("价格不在允许范围！");
        const QString badCount = QStringLiteral("数量必须是大于0的整数！");
        // The expected text fixes the format: keys in alphabetical order, numbers sent as strings,
        // order type 1 for buying, and the price without trailing zeros, so "12.50" goes out as
        // "12.5".
        QTest::newRow("buy 3 at 12.50: the exchange's text")
            << 12.34f << true << "12.50"
            << "3"
            << "{\"amount\":\"3\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\",\"goodsId\":\"1234\","
               "\"orderType\":\"1\",\"price\":\"12.5\"}";
        // 11.11 is the first whole cent above 11.106 and must pass. Selling changes only the order
        // type, to 2.
        QTest::newRow("sell at the lowest cent")
            << 12.34f << false << "11.11"
            << "7"
            << "{\"amount\":\"7\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\",\"goodsId\":\"1234\","
               "\"orderType\":\"2\",\"price\":\"11.11\"}";
        QTest::newRow("the highest cent passes")
            << 12.34f << true << "13.57"
            << "1"
            << "{\"amount\":\"1\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\",\"goodsId\":\"1234\","
               "\"orderType\":\"1\",\"price\":\"13.57\"}";
        // 1110 cents is below the limit of 1111. The price field lets this text be typed, so the
        // refusal has to come from the commit.
        QTest::newRow("a cent below the unrounded bottom") << 12.34f << true << "11.10"
                                                           << "3" << outOfRange;
        // With a listing price of 10.00 the bottom is exactly 900 cents, and a price of 9 must not
        // be lost to float rounding at the bound.
        QTest::newRow("bounds equal to whole cents are inclusive")
            << 10.0f << true << "9"
            << "2"
            << "{\"amount\":\"2\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\",\"goodsId\":\"1234\","
               "\"orderType\":\"1\",\"price\":\"9\"}";
        // An empty price has no message of its own; it is reported as out of range.
        QTest::newRow("an empty price") << 12.34f << true << ""
                                        << "3" << outOfRange;
        // The price field accepts a text ending in a point, so the commit must read "12." as 12
        // and send it without the point.
        QTest::newRow("a point without decimals is the whole price")
            << 12.34f << true << "12."
            << "3"
            << "{\"amount\":\"3\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\",\"goodsId\":\"1234\","
               "\"orderType\":\"1\",\"price\":\"12\"}";
        QTest::newRow("a lone minus as quantity is no order") << 12.34f << true << "12.50"
                                                              << "-" << badCount;
        QTest::newRow("quantity 0") << 12.34f << true << "12.50"
                                    << "0" << badCount;
        QTest::newRow("a negative quantity") << 12.34f << true << "12.50"
                                             << "-3" << badCount;
        // The missing listing price has its own refusal, which comes before the price check: the
        // price 0 is not reported as out of range.
        QTest::newRow("a product without listing price")
            << 0.0f << true << "0"
            << "3" << QStringLiteral("该商品暂无挂牌价，不能下单。");
    }
    void commit()
    {
        QFETCH(float, listing);
        QFETCH(bool, buy);
        QFETCH(QString, price);
        QFETCH(QString, count);
        QFETCH(QString, sent);
        auto merp = makeProduct("S001", 1234, listing, 12.0f, kLongAgo);
        KxOrderTicket ticket;
        // The ticket takes its range from the product. Listed thirty days before the fixed clock,
        // each product in this table gets the 10% range.
        ticket.setProduct(*merp);
        ticket.buy = buy;
        const KxOrderTicket::Commit c = ticket.commit(price, count);
        // Both branches compare against the same column, so a wrong decision also fails: a request
        // never equals a refusal text, and the other way round.
        if (c.send) {
            QCOMPARE(KxQuillon_JsonBuilder::toJsonText(c.request), sent);
        } else {
            QCOMPARE(c.title, QStringLiteral("错误提示"));
            QCOMPARE(c.text, sent);
        }
    }

    // A product without a listing price after a quoted one shows empty texts
    // and may not be ordered, although the earlier range stays set.
    void unquotedProductAfterAQuotedOne()
    {
        auto quoted = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        auto bare = makeProduct("S002", 99, 0.0f, 0.0f, kLongAgo);
        KxOrderTicket ticket;
        ticket.setProduct(*quoted);
        const KxOrderTicket::ProductTexts t = ticket.setProduct(*bare);
        QCOMPARE(t.code, QStringLiteral("S002"));
        QVERIFY(t.listingPrice.isEmpty() && t.lastPrice.isEmpty() && t.range.isEmpty());
        QCOMPARE(ticket.goodsId, 99);
        // A price of 10 and a quantity of 1 would suit the earlier product's range of 9.00 to
        // 11.00, so only the missing listing price of the new product can cause this refusal.
        QVERIFY(!ticket.commit("10", "1").send);
    }

    void reply_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("agreement");
        QTest::newRow("done") << "{\"success\":true,\"message\":\"挂单成功\"}" << true << "挂单成功" << false;
        // A missing message must become an empty text; converting the undefined script value
        // directly would give the word "undefined".
        QTest::newRow("done without message") << "{\"success\":true}" << true << "" << false;
        QTest::newRow("refused") << "{\"success\":false,\"message\":\"可用资金不足\"}" << false
                                 << "可用资金不足" << false;
        // A null success is kept apart from a missing one: null drops the exchange's message for a
        // fixed text, while the next row keeps the message.
        QTest::newRow("null success is the generic failure")
            << "{\"success\":null,\"message\":\"x\"}" << false << "下单失败" << false;
        QTest::newRow("missing success is a failure with the message")
            << "{\"message\":\"x\"}" << false << "x" << false;
        // By script rules a non-empty string counts as true, so a plain conversion to bool would
        // report this refusal as a placed order.
        QTest::newRow("the text false is a failure")
            << "{\"success\":\"false\",\"message\":\"y\"}" << false << "y" << false;
        QTest::newRow("the text true is success")
            << "{\"success\":\"true\",\"message\":\"ok\"}" << true << "ok" << false;
        // The number 1 would also convert to true. Of the values in this table only the boolean
        // true and the text "true" count as success.
        QTest::newRow("a number is no success")
            << "{\"success\":1,\"message\":\"z\"}" << false << "z" << false;
        QTest::newRow("agreement not signed")
            << "{\"success\":false,\"message\":\"请先签署交易协议\",\"code\":\"QVX000002\"}" << false
            << "请先签署交易协议" << true;
        // The code opens the agreement page only together with a failure.
        QTest::newRow("the code on a success opens nothing")
            << "{\"success\":true,\"message\":\"ok\",\"code\":\"QVX000002\"}" << true << "ok" << false;
        QTest::newRow("a null code opens nothing")
            << "{\"success\":false,\"message\":\"n\",\"code\":null}" << false << "n" << false;
    }
    void reply()
    {
        QFETCH(QString, answer);
        QFETCH(bool, success);
        QFETCH(QString, text);
        QFETCH(bool, agreement);
        // The engine lives until the end of the test because the parsed answer refers to it while
        // it is being read.
        QScriptEngine engine;
        const KxOrderTicket::Reply r = KxOrderTicket::readReply(answerOf(engine, answer));
        QCOMPARE(r.success, success);
        QCOMPARE(r.text, text);
        QCOMPARE(r.openAgreement, agreement);
    }

    void agreementAddressEncodesItsValues()
    {
        // These values hold characters that have a meaning in a query. Unescaped, "&u=x" would
        // start a second u parameter, and many servers would read the plus sign as a space.
        currentUserName = QStringLiteral("张三&u=x");
        pageKeyL = QStringLiteral("a+b/c");
        pageKeyM = QStringLiteral("m m");
        // The encoded bytes are compared, since a QUrl turned into display text may show some
        // escapes decoded and hide a difference.
        QCOMPARE(KxOrderTicket::agreementUrl().toEncoded(),
                 QByteArray("http://127.0.0.1:8080/vorl/KxClientService/jump.jsp?u=%E5%BC%A0%E4%B8%89%26u%3Dx"
                            "&l=a%2Bb%2Fc&m=m%20m&fun=ProtocolsUrl"));
    }

    // The dialog against the exchange: what it sends, the box it shows and
    // where it stands afterwards.
    void dialogOrders_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<bool>("agreement");
        QTest::newRow("placed") << QVariantMap{{"success", true}, {"message", "挂单成功"}} << "挂单成功"
                                << false;
        QTest::newRow("refused") << QVariantMap{{"success", false}, {"message", "可用资金不足"}}
                                 << "可用资金不足" << false;
        QTest::newRow("agreement missing: box first, then the page")
            << QVariantMap{{"success", false}, {"message", "请先签署交易协议"}, {"code", "QVX000002"}}
            << "请先签署交易协议" << true;
    }
    // Each row sells 3 at 12.5 and differs only in the exchange's answer, so the request checked
    // at the end is the same for all of them.
    void dialogOrders()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, boxText);
        QFETCH(bool, agreement);
        KxRecordingWindowsServices services;
        TradingFixture f;
        QVERIFY(f.login());
        // The answer is set before the click, so it is in place when the request reaches the
        // exchange.
        f.server.setCannedAnswer("PubOrder", answer);
        auto merp = makeProduct("S001", 1234, 12.34f, 12.5f, kLongAgo);
        KxQuillonUi_TSYTradeDialog dialog(f.trading.get());
        dialog.setProduct(merp.get());
        dialog.show();
        dialog.setDirection(false);
        QCOMPARE(child<QLabel>(&dialog, "lab_range")->text(), QStringLiteral("￥11.11元 ~ ￥13.57元"));
        QCOMPARE(child<QLabel>(&dialog, "lab_open")->text(), QStringLiteral("￥12.34元"));
        QCOMPARE(child<QLabel>(&dialog, "lab_price")->text(), QStringLiteral("卖单价格"));
        // Only the end of the style sheet is compared. Among equally specific rules Qt lets the
        // later one win, so the direction's colour must stand last.
        QVERIFY(dialog.styleSheet().endsWith("QLabel{color:blue;}"));
        // The button needs both fields: it is still disabled after the price alone and becomes
        // enabled with the quantity.
        QVERIFY(!child<QPushButton>(&dialog, "btn_commit")->isEnabled());
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_price"), "12.5");
        QVERIFY(!child<QPushButton>(&dialog, "btn_commit")->isEnabled());
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_count"), "3");
        QVERIFY(child<QPushButton>(&dialog, "btn_commit")->isEnabled());

        OrderBox box(&services);
        child<QPushButton>(&dialog, "btn_commit")->click();
        // The reply needs the event loop, which has not run since the click, so the waiting state
        // can be checked here. The disabled dialog also keeps a second click from sending the
        // order twice.
        QVERIFY(!dialog.isEnabled());
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QStringLiteral("下单"));
        QCOMPARE(box.text, boxText);
        // No page may have been opened while the box was up; it follows only after OK.
        QCOMPARE(box.urlsAtBox, 0);
        // The dialog closes after a refusal too, not only after a placed order, and it is enabled
        // again so that it can be used the next time it is shown.
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(dialog.isEnabled());
        QCOMPARE(services.openedUrls.size(), agreement ? 1 : 0);
        if (agreement)
            QVERIFY(services.openedUrls.at(0).toString().contains("/vorl/KxClientService/jump.jsp?u="));
        const QStringList sent = f.received("PubOrder");
        QCOMPARE(sent.size(), 1);
        // Only the start is compared because the session number at the end varies. The check on
        // the list's size comes first, since at(0) on an empty list would abort the run.
        QVERIFY(sent.at(0).startsWith(
            "{\"amount\":\"3\",\"applyValidityDays\":\"0\",\"command\":\"PubOrder\","
            "\"goodsId\":\"1234\",\"orderType\":\"2\",\"price\":\"12.5\",\"session\":\""));
    }

    void dialogRefusesOutOfRangePriceAndSendsNothing()
    {
        TradingFixture f;
        QVERIFY(f.login());
        auto merp = makeProduct("S001", 1234, 12.34f, 12.5f, kLongAgo);
        KxQuillonUi_TSYTradeDialog dialog(f.trading.get());
        dialog.setProduct(merp.get());
        dialog.show();
        dialog.setDirection(true);
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_price"), "11.10");
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_count"), "3");
        // Logging in has already produced traffic, so the later check compares with this count and
        // not with zero.
        const int before = f.receivedCount();
        OrderBox box;
        child<QPushButton>(&dialog, "btn_commit")->click();
        QCOMPARE(box.seen, 1); // the warning ran inside the click
        QCOMPARE(box.title, QStringLiteral("错误提示"));
        QCOMPARE(box.text, QStringLiteral("价格不在允许范围！"));
        QVERIFY(dialog.isVisible() && dialog.isEnabled());
        QCOMPARE(child<QLineEdit>(&dialog, "edt_price")->text(), QStringLiteral("11.10"));
        // Runs the event loop for a moment, so that a request sent by mistake would have time to
        // arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(f.receivedCount(), before);
    }

    // Without a login link nothing is sent and no reply will come: the modal
    // dialog must not stay disabled.
    void dialogWithoutLinkStaysUsable()
    {
        KxQuillonTessaryUi trading;
        auto merp = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        KxQuillonUi_TSYTradeDialog dialog(&trading);
        dialog.setProduct(merp.get());
        dialog.show();
        dialog.setDirection(true);
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_price"), "10");
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_count"), "1");
        OrderBox box;
        child<QPushButton>(&dialog, "btn_commit")->click();
        // With no link there is no reply to wait for, so the box must already have opened and
        // closed inside the click.
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.title, QStringLiteral("下单"));
        QCOMPARE(box.text, KxOrderTexts::notSent());
        QVERIFY(dialog.isEnabled() && dialog.isVisible());
        // A session of -1 means that the ticket is waiting for no reply.
        QCOMPARE(dialog.ticket().session, -1);
        QCOMPARE(trading.nextSession, 2);
    }

    // A reply to another session leaves the waiting dialog disabled.
    void dialogIgnoresOtherSessions()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("PubOrder", {{"success", true}, {"message", "ok"}});
        auto merp = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        KxQuillonUi_TSYTradeDialog dialog(f.trading.get());
        dialog.setProduct(merp.get());
        dialog.show();
        dialog.setDirection(true);
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_price"), "10");
        QTest::keyClicks(child<QLineEdit>(&dialog, "edt_count"), "1");
        // The exchange's reply comes through the event loop; until then a
        // reply to another session is handed out.
        child<QPushButton>(&dialog, "btn_commit")->click();
        const int session = dialog.ticket().session;
        QVERIFY(session >= 2);
        // The message is handed over directly, without the event loop, and claims success for a
        // session 100 above the dialog's own. Taking it would enable the dialog, which the next
        // check rules out.
        f.trading->dispatchMessage(QStringLiteral("{\"session\":%1,\"success\":true}").arg(session + 100));
        QVERIFY(!dialog.isEnabled());
        // Arming the catcher only now is early enough, because the dialog's own reply cannot
        // arrive before QTRY_COMPARE runs the event loop.
        OrderBox box;
        QTRY_COMPARE(box.seen, 1);
        QTRY_VERIFY(dialog.isEnabled());
    }

    void tradeWindowFollowsTheFocusedProduct()
    {
        KxQuillonTessaryUi trading;
        // The helper is not passed to the window or its panels, yet its signal below has to reach
        // both of them.
        KxQuillon_FocusMerpHelper focus;
        KxQuillonUi_TradeWindow window(&trading);
        window.show();
        QCOMPARE(child<QTabWidget>(&window, "tabWidget_Trade")->currentIndex(), 1);
        // Before the first product the label shows three dashes; clearProductInfo() later leaves
        // two.
        QCOMPARE(child<QLabel>(window.buyPanel, "lab_tradeshort")->text(), QStringLiteral("---"));
        QCOMPARE(child<QLabel>(window.buyPanel, "lab_tradeprice")->text(), QStringLiteral("买单价格"));
        QCOMPARE(child<QLabel>(window.sellPanel, "lab_tradeprice")->text(), QStringLiteral("卖单价格"));
        QVERIFY(window.buyPanel->styleSheet().endsWith("QLabel{color:rgb(232,123,25);font: 14px}"));
        QVERIFY(window.sellPanel->styleSheet().endsWith("QLabel{color:rgb(17,195,202);font: 14px}"));
        QVERIFY(window.buyPanel->styleSheet().contains("QPushButton")); // the shared button rules

        // Typed into the sell panel so that the loop below can show that a new product empties the
        // quantity. In the buy panel the field was empty anyway.
        QTest::keyClicks(child<QLineEdit>(window.sellPanel, "edt_tradecount"), "5");
        auto merp = makeProduct("S007", 77, 10.0f, 10.5f, kLongAgo);
        emit focus.signal_MerpSelected(merp.get());
        for (KxQuillonUi_TSYTrade* panel : {window.buyPanel, window.sellPanel}) {
            QCOMPARE(child<QLabel>(panel, "lab_tradecode")->text(), QStringLiteral("S007"));
            QCOMPARE(child<QLabel>(panel, "lab_traderange")->text(), QStringLiteral("￥9.00元 ~ ￥11.00元"));
            QCOMPARE(child<QLabel>(panel, "lab_tradenewprice")->text(), QStringLiteral("￥10.50元"));
            QVERIFY(child<QLineEdit>(panel, "edt_tradecount")->text().isEmpty());
            QCOMPARE(panel->ticket().goodsId, 77);
        }
        // Taking over a product must not disturb the direction of either panel's ticket.
        QVERIFY(window.buyPanel->ticket().buy);
        QVERIFY(!window.sellPanel->ticket().buy);

        window.buyPanel->clearProductInfo();
        for (const char* name :
             {"lab_tradeshort", "lab_tradecode", "lab_tradeopen", "lab_tradenewprice", "lab_traderange"})
            QCOMPARE(child<QLabel>(window.buyPanel, name)->text(), QStringLiteral("--"));
        // Clearing resets only the labels. The ticket keeps product 77, so empty-looking labels do
        // not mean that the panel has no product.
        QCOMPARE(window.buyPanel->ticket().goodsId, 77);
    }

    // A sell order from the panel: only that panel waits, a new product may
    // arrive meanwhile, and the reply enables it with its fields kept.
    void panelOrderKeepsFieldsAndLeavesTheOtherPanelUsable()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("PubOrder", {{"success", true}, {"message", "挂单成功"}});
        KxQuillon_FocusMerpHelper focus;
        KxQuillonUi_TradeWindow window(f.trading.get());
        window.show();
        auto merp = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        window.slot_InitData(merp.get());
        KxQuillonUi_TSYTrade* sell = window.sellPanel;
        QTest::keyClicks(child<QLineEdit>(sell, "edt_tradeprice"), "10.5");
        QTest::keyClicks(child<QLineEdit>(sell, "edt_tradecount"), "4");
        OrderBox box;
        child<QPushButton>(sell, "btn_tradecommit")->click();
        // Each panel has its own ticket and waits on its own, so a buy order can still be entered
        // while the sell order is open.
        QVERIFY(!sell->isEnabled());
        QVERIFY(window.buyPanel->isEnabled());
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QStringLiteral("下单"));
        QCOMPARE(box.text, QStringLiteral("挂单成功"));
        QTRY_VERIFY(sell->isEnabled());
        // Unlike the dialog, which closes after a reply, the panel stays visible and keeps price
        // and quantity.
        QCOMPARE(child<QLineEdit>(sell, "edt_tradeprice")->text(), QStringLiteral("10.5"));
        QCOMPARE(child<QLineEdit>(sell, "edt_tradecount")->text(), QStringLiteral("4"));
        QVERIFY(!sell->isHidden());
        // value(0) yields an empty text if nothing was received, so the check fails normally where
        // at(0) would abort.
        QVERIFY(f.received("PubOrder").value(0).contains("\"orderType\":\"2\""));
    }

    // The panel needs the same rule as the dialog: an order that was never sent must not leave it
    // disabled, as no reply would come to enable it.
    void panelWithoutLinkIsNotLocked()
    {
        KxQuillonTessaryUi trading;
        KxQuillonUi_TradeWindow window(&trading);
        auto merp = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        window.slot_InitData(merp.get());
        KxQuillonUi_TSYTrade* buy = window.buyPanel;
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradeprice"), "10");
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradecount"), "1");
        OrderBox box;
        child<QPushButton>(buy, "btn_tradecommit")->click();
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.text, KxOrderTexts::notSent());
        QVERIFY(buy->isEnabled());
    }

    // An order whose answer the ended link took with it: the next login
    // gives the panel back.
    void panelWaitingWhenTheLinkEndsIsFreedByTheNextLogin()
    {
        TradingFixture f;
        QVERIFY(f.login());
        KxSim_LoginServer::TradingFault drop;
        drop.drop = true;
        // The fault applies only to the next order request, so the login around it is answered as
        // usual.
        f.server.overrideNext("PubOrder", drop);
        // This test uses the window held by the trading object, because showTradePage() is called
        // on that object and has to act on the panel that is waiting.
        KxQuillonUi_TradeWindow* window = f.trading->tradeWindow;
        auto merp = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        window->slot_InitData(merp.get());
        KxQuillonUi_TSYTrade* buy = window->buyPanel;
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradeprice"), "10");
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradecount"), "1");
        child<QPushButton>(buy, "btn_tradecommit")->click();
        // Waiting for the request makes sure the order has reached the exchange before the link
        // ends; otherwise the test could end the link with the order still unsent.
        QVERIFY(f.server.waitForRequest("PubOrder"));
        QVERIFY(!buy->isEnabled());
        f.trading->showTradePage(); // the same login: the answer may still come
        QVERIFY(!buy->isEnabled());
        f.link.end();
        // The second login uses another account, so the panel must be freed even if a different
        // user comes back.
        QVERIFY(f.login("publisher", "pub123"));
        f.trading->showTradePage();
        QVERIFY(buy->isEnabled());
        QVERIFY(window->sellPanel->isEnabled());
    }

    void panelWaitingGetsANewProduct()
    {
        TradingFixture f;
        QVERIFY(f.login());
        KxQuillonUi_TradeWindow window(f.trading.get());
        auto first = makeProduct("S001", 1234, 10.0f, 10.0f, kLongAgo);
        auto second = makeProduct("S002", 55, 20.0f, 20.0f, kLongAgo);
        window.slot_InitData(first.get());
        KxQuillonUi_TSYTrade* buy = window.buyPanel;
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradeprice"), "10");
        QTest::keyClicks(child<QLineEdit>(buy, "edt_tradecount"), "1");
        f.server.setCannedAnswer("PubOrder", {{"success", true}, {"message", "ok"}});
        OrderBox box;
        // The reply comes through the event loop, after the new product.
        child<QPushButton>(buy, "btn_tradecommit")->click();
        // Called before the event loop runs again, so the product changes while the first order is
        // still waiting for its reply.
        window.slot_InitData(second.get());
        QCOMPARE(child<QLabel>(buy, "lab_tradecode")->text(), QStringLiteral("S002"));
        QCOMPARE(buy->ticket().goodsId, 55);
        // A new product must not unlock the panel; only the reply to the open order does.
        QVERIFY(!buy->isEnabled());
        QTRY_COMPARE(box.seen, 1);
        QTRY_VERIFY(buy->isEnabled());
        // The request was built at the click, so it carries 1234 although the ticket already
        // stands at product 55.
        QVERIFY(f.received("PubOrder").value(0).contains("\"goodsId\":\"1234\""));
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOrderEntry)
#include "tst_orderentry.moc"
