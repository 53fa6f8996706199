// The money panels against the local exchange: the storage-fee account, the
// trading funds and the bank transfers; what each sends, what it shows, the
// boxes it raises and when it reloads.

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "tests/support/DialogDriving.h"
#include "tests/trade/TradingFixture.h"
#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonUi_TSYInOutMoneyWidget.h"
#include "trade/KxQuillonUi_TSYInOutPopUpDialog.h"
#include "trade/KxQuillonUi_TSYStorageFeeWidget.h"
#include "trade/KxQuillonUi_TSYTransFundWidget.h"
#include "trade/KxTradeMoney.h"

namespace {

// Offers each character to the field as a key press carrying it (QTest's
// key clicks take ASCII only).
void typeText(QWidget* field, const QString& text)
{
    // The events carry key code 0 and the character as text, so a field can judge the input by its
    // text alone; that is how the full-width "１２" can be offered too. sendEvent() delivers
    // synchronously, so the field has already taken or refused a character when the next one is
    // sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Answers every message box with OK and keeps "title|text" of each.
class BoxLog
{
public:
    // A message box run modally blocks its caller in a nested event loop, where timers still fire.
    // Polling every 10 ms therefore reaches the box from inside that loop. The log has to exist
    // before the action that may raise a box, or nothing would answer it.
    BoxLog()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that is still the active modal widget at the next tick was already answered;
            // without this check it would be logged twice.
            if (!box || box == m_last)
                return;
            m_last = box;
            // The entry is written before the click, while the box is sure to exist. A box without
            // text gives a bare "title|", which some rows of bankTransfers_data() expect.
            boxes.append(box->windowTitle() + '|' + box->text());
            parents.append(box->parentWidget());
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    // Runs parallel to `parents`: index i in both lists describes the same box, so the two must
    // grow together.
    QStringList boxes;
    // Pointers kept for comparison in over(); they are not dereferenced, so an entry may outlast
    // its widget.
    QList<QWidget*> parents;

    // The boxes raised over one widget.
    QStringList over(QWidget* parent) const
    {
        // Needed where several panels raise boxes in one test: the combined order in `boxes` then
        // says nothing about which panel spoke.
        QStringList list;
        for (int i = 0; i < boxes.size(); ++i)
            if (parents.at(i) == parent)
                list.append(boxes.at(i));
        return list;
    }

private:
    // The lambda captures `this` without a context object. The timer being a member keeps that
    // sound: it dies with the log and takes the connection along.
    QTimer m_timer;
    // A QPointer turns null when the box is destroyed, so a later box allocated at the same
    // address is not mistaken for the one already answered.
    QPointer<QMessageBox> m_last;
};

// Types into the next amount prompt and presses OK (or Cancel).
struct AmountTyper : ModalCatcher<KxQuillonUi_TSYInOutPopUpDialog>
{
    // What the field kept of the offered keys, read before the button closes the prompt.
    QString field; // the prompt's text when it was answered
    QString title;
    // The handler captures `this` and the keys by value, and it runs later, when a prompt appears.
    // The typer must therefore stay alive and in place until the click that opens the prompt has
    // returned; the tests hold it in a local variable for that reason.
    AmountTyper(const QString& keys, bool ok = true)
        : ModalCatcher([this, keys, ok](KxQuillonUi_TSYInOutPopUpDialog* prompt) {
              auto* edit = child<QLineEdit>(prompt, "lineEdit");
              typeText(edit, keys);
              field = edit->text();
              title = prompt->windowTitle();
              child<QDialogButtonBox>(prompt, "buttonBox")
                  ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                  ->click();
          })
    {
        // Arming waits for the constructor body because the handler writes to `field` and `title`,
        // which are constructed after the base class.
        arm();
    }
};

// Session numbers depend on how many requests went before, so they are cut out before a message is
// compared as text. {"command":"TransFund","session":"3"} becomes {"command":"TransFund"}.
QString withoutSession(QString text)
{
    // The optional comma is the one in front of the key, which suits a message where "session"
    // comes after another key. Being static, the expression is compiled once.
    static const QRegularExpression session(QStringLiteral(",?\"session\":\"[0-9]+\""));
    return text.remove(session);
}

// Builds a canned reply that contains just the keys given. An invalid payload or a null message
// leaves its key out, while "" is empty but not null and so sends an empty message. The "refused
// without reason" row of storageMoney_data() relies on that difference.
QVariantMap answer(const QVariant& success, const QVariant& payload = QVariant(),
                   const QString& message = QString())
{
    QVariantMap a{{"success", success}};
    if (payload.isValid())
        a.insert("payload", payload);
    if (!message.isNull())
        a.insert("message", message);
    return a;
}

// Gives the expected list for checks where the same text must appear n times, such as five
// untouched labels or three equal boxes.
QStringList repeated(int n, const QString& text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(text);
    return list;
}

// A JSON null as the answer writer takes it.
const QVariant kNull = QVariant::fromValue(nullptr);

} // namespace

// Qt Test runs each private slot as a test and feeds a slot X with the rows of X_data(). Tests
// share no state: each sets up its own fixture or trading object, declared before the panels so
// that it is destroyed after them. Replies are canned before the action that triggers the request,
// and the QTRY_ macros run the event loop so that answers and box timers can take effect.
class TestMoneyPanels : public QObject
{
    Q_OBJECT
private slots:
    // Payloads are in fen, 100 to the yuan. A positive amount fills the balance half of the label
    // and a negative one the arrears half, with the other half at ￥0.00: 123456 reads ￥1234.56 and
    // -1250 reads ￥-12.50.
    void storageBalance_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("boxes");
        const QString before = QStringLiteral("before");
        QTest::newRow("balance") << answer(true, 123456) << "保管账号余额（元）：￥1234.56元，欠费￥0.00元"
                                 << QStringList();
        QTest::newRow("arrears keep their sign")
            << answer(true, -1250) << "保管账号余额（元）：￥0.00元，欠费￥-12.50元" << QStringList();
        // Given as a double because the value does not fit a 32-bit int, whose maximum is
        // 2147483647. A double holds it exactly, so the last fen must survive: 3000000001 / 100 =
        // 30000000.01.
        QTest::newRow("above 2^31 fen, to the fen")
            << answer(true, 3000000001.0) << "保管账号余额（元）：￥30000000.01元，欠费￥0.00元"
            << QStringList();
        // Success without a payload still counts as a load and shows zero; it is not treated as a
        // failure.
        QTest::newRow("payload missing")
            << answer(true) << "保管账号余额（元）：￥0.00元，欠费￥0.00元" << QStringList();
        // The whole-yuan part of -1 fen is 0, which has no sign, so formatting that takes the
        // minus from the whole part would lose it here.
        QTest::newRow("one fen of arrears")
            << answer(true, -1) << "保管账号余额（元）：￥0.00元，欠费￥-0.01元" << QStringList();
        // The refusal carries a payload of 5 on purpose: if the panel used it, the label would
        // change from "before".
        QTest::newRow("refused: text kept")
            << answer(false, 5) << before << QStringList{"Tessary邮票钱币|获取数据失败"};
        // Anything but a true "success" counts as a refusal; this row and the next try null and a
        // text in its place.
        QTest::newRow("success null")
            << answer(kNull, 5) << before << QStringList{"Tessary邮票钱币|获取数据失败"};
        QTest::newRow("success the text false")
            << answer("false", 5) << before << QStringList{"Tessary邮票钱币|获取数据失败"};
    }
    void storageBalance()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QString, label);
        QFETCH(QStringList, boxes);
        TradingFixture f;
        QVERIFY(f.login());
        // Showing the panel starts the request, so the reply must be in place before show().
        f.server.setCannedAnswer("StorageFeeBalance", reply);
        KxQuillonUi_TSYStorageFeeWidget panel;
        // A marker the panel would not write itself, so that "text kept" can be told from "text
        // written again".
        child<QLabel>(&panel, "label")->setText("before");
        BoxLog log;
        panel.show();
        // Checked before the event loop runs again: show() itself sends the request and locks the
        // panel until the answer comes.
        QVERIFY(!panel.isEnabled());
        QTRY_VERIFY(panel.isEnabled());
        QTRY_COMPARE(log.boxes, boxes);
        QCOMPARE(child<QLabel>(&panel, "label")->text(), label);
        // value(0) yields an empty string when nothing was received, so a missing request fails
        // the comparison instead of reading past the list.
        QCOMPARE(withoutSession(f.received("StorageFeeBalance").value(0)),
                 QString("{\"command\":\"StorageFeeBalance\"}"));
    }

    // After a successful load the next showing sends nothing and the one after
    // that reloads; a failed load leaves the panel to load at the next showing.
    void showingsAfterALoad()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("StorageFeeBalance", answer(true, 100));
        // Both the funds panel and the withdrawal page load with TransFund, which is why its
        // counts below are twice those of StorageFeeBalance.
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"currentBalance", 1}}));
        KxQuillonUi_TSYStorageFeeWidget fee;
        KxQuillonUi_TSYTransFundWidget funds;
        KxQuillonUi_TSYInOutMoneyWidget out;
        // true selects the withdrawal page. The deposit page would not do here, as it sends no
        // request when shown.
        out.setPage(true);
        for (QWidget* panel :
             {static_cast<QWidget*>(&fee), static_cast<QWidget*>(&funds), static_cast<QWidget*>(&out)}) {
            panel->show();
            QTRY_VERIFY(panel->isEnabled());
        }
        QCOMPARE(f.received("StorageFeeBalance").size(), 1);
        QCOMPARE(f.received("TransFund").size(), 2);
        for (QWidget* panel :
             {static_cast<QWidget*>(&fee), static_cast<QWidget*>(&funds), static_cast<QWidget*>(&out)}) {
            panel->hide();
            panel->show();
            // A plain QVERIFY, without waiting: a panel that had sent a request would be locked at
            // this point.
            QVERIFY(panel->isEnabled());
        }
        // Gives a request sent by mistake time to reach the exchange; counting at once could miss
        // it.
        QTest::qWait(50);
        QCOMPARE(f.received("StorageFeeBalance").size(), 1);
        QCOMPARE(f.received("TransFund").size(), 2);
        for (QWidget* panel :
             {static_cast<QWidget*>(&fee), static_cast<QWidget*>(&funds), static_cast<QWidget*>(&out)}) {
            panel->hide();
            panel->show();
            QTRY_VERIFY(panel->isEnabled());
        }
        // The third showing adds one request per panel: 1 + 1 for the fee and 2 + 2 for the funds.
        QTRY_COMPARE(f.received("StorageFeeBalance").size(), 2);
        QTRY_COMPARE(f.received("TransFund").size(), 4);
    }

    // The storage-fee money actions: what the prompt takes, what is sent and
    // what follows the answer.
    void storageMoney_data()
    {
        // The amount passes three gates: the field drops keys it does not allow, OK refuses zero
        // or a malformed amount with a box, and what remains is sent with two decimals. `keys` is
        // what is typed, `sent` what is left after all of that.
        QTest::addColumn<bool>("pay");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("sent"); // without session; empty: nothing sent
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("reloads");
        // The exchange's message differs from the expected "操作成功", which shows that on success the
        // panel uses its own text; the exchange's text appears for refusals.
        const QVariantMap ok = answer(true, QVariant(), "充值成功");
        const QString zero = QStringLiteral("Tessary邮票钱币|金额不能为0");
        const QString badAmount = QStringLiteral("请输入正确的金额：最多两位小数的正数。");
        QTest::newRow("pay 7") << true << "7" << ok
                               << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"7.00\"}"
                               << QStringList{"Tessary邮票钱币|操作成功"} << true;
        // The amount is padded to two decimals: "12.5" goes out as "12.50".
        QTest::newRow("turn out 12.5")
            << false << "12.5" << ok
            << "{\"catalogId\":\"48\",\"command\":\"TurnOutFee\",\"money\":\"12.50\"}"
            << QStringList{"Tessary邮票钱币|操作成功"} << true;
        QTest::newRow("pay refused: the exchange's reason")
            << true << "7" << answer(false, QVariant(), "可用资金不足")
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"7.00\"}"
            << QStringList{"Tessary邮票钱币|可用资金不足"} << false;
        QTest::newRow("turn out refused")
            << false << "7" << answer(false, QVariant(), "保管费余额不足")
            << "{\"catalogId\":\"48\",\"command\":\"TurnOutFee\",\"money\":\"7.00\"}"
            << QStringList{"Tessary邮票钱币|保管费余额不足"} << false;
        // The message is present but empty, so the panel falls back to its general failure text.
        QTest::newRow("refused without reason")
            << true << "7" << answer(false, QVariant(), "")
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"7.00\"}"
            << QStringList{"Tessary邮票钱币|操作失败"} << false;
        QTest::newRow("success the text false is refused")
            << true << "7" << answer("false", QVariant(), "x")
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"7.00\"}"
            << QStringList{"Tessary邮票钱币|x"} << false;
        QTest::newRow("empty amount") << true << "" << ok << "" << QStringList{zero} << false;
        QTest::newRow("zero") << true << "0" << ok << "" << QStringList{zero} << false;
        QTest::newRow("zero with decimals") << true << "0.00" << ok << "" << QStringList{zero} << false;
        // The field drops the minus and keeps the digit, so "-1" is paid as 1.00 and not refused.
        QTest::newRow("a minus cannot be typed")
            << true << "-1" << ok << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"1.00\"}"
            << QStringList{"Tessary邮票钱币|操作成功"} << true;
        // The "e" is dropped and the digits close up: "1e3" leaves "13", not 1000.
        QTest::newRow("an exponent cannot be typed")
            << true << "1e3" << ok
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"13.00\"}"
            << QStringList{"Tessary邮票钱币|操作成功"} << true;
        // The third decimal is refused as a key, so there is no rounding: "12.345" leaves "12.34".
        QTest::newRow("a third decimal cannot be typed")
            << true << "12.345" << ok
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"12.34\"}"
            << QStringList{"Tessary邮票钱币|操作成功"} << true;
        // No character is taken, so the prompt is confirmed empty and ends in the same box as
        // zero.
        QTest::newRow("full-width digits cannot be typed")
            << true << "１２" << ok << "" << QStringList{zero} << false;
        // The field has to let "12." through, since it is on the way to "12.5"; the check after OK
        // is what stops it.
        QTest::newRow("a point without decimals is refused")
            << true << "12." << ok << "" << QStringList{"Tessary邮票钱币|" + badAmount} << false;
        // The nines after the tenth are dropped by the field, and the shortened amount is sent
        // without complaint.
        QTest::newRow("at most ten whole digits")
            << true << "99999999999999" << ok
            << "{\"catalogId\":\"48\",\"command\":\"PayStorageFee\",\"money\":\"9999999999.00\"}"
            << QStringList{"Tessary邮票钱币|操作成功"} << true;
    }
    void storageMoney()
    {
        QFETCH(bool, pay);
        QFETCH(QString, keys);
        QFETCH(QVariantMap, reply);
        QFETCH(QString, sent);
        QFETCH(QStringList, boxes);
        QFETCH(bool, reloads);
        TradingFixture f;
        QVERIFY(f.login());
        // The button and the command differ in name for turning out: "OutStorageFee" sends
        // "TurnOutFee".
        f.server.setCannedAnswer(pay ? "PayStorageFee" : "TurnOutFee", reply);
        f.server.setCannedAnswer("StorageFeeBalance", answer(true, 100));
        KxQuillonUi_TSYStorageFeeWidget panel;
        panel.show();
        // The load at showing must be finished first. It accounts for the one StorageFeeBalance
        // request on which the final count of 2 or 1 is based, and a locked panel would not take
        // the click.
        QTRY_VERIFY(panel.isEnabled());
        BoxLog log;
        // Armed before the click, because the prompt opens and closes inside click(). That is also
        // why `seen` can be compared right afterwards.
        AmountTyper typer(keys);
        child<QPushButton>(&panel, pay ? "PayStorageFee" : "OutStorageFee")->click();
        QCOMPARE(typer.seen, 1);
        QVERIFY(typer.title.isEmpty());
        QTRY_COMPARE(log.boxes, boxes);
        QTRY_VERIFY(panel.isEnabled());
        const QStringList actions = f.received(pay ? "PayStorageFee" : "TurnOutFee");
        if (sent.isEmpty()) {
            QVERIFY(actions.isEmpty());
        } else {
            QCOMPARE(actions.size(), 1);
            QCOMPARE(withoutSession(actions.at(0)), sent);
        }
        // One request comes from the showing; a successful action adds a second to fetch the new
        // balance, a refused or unsent one does not.
        QTRY_COMPARE(f.received("StorageFeeBalance").size(), reloads ? 2 : 1);
    }

    // Covers the four buttons that open an amount prompt. "5" would be a valid amount, so Cancel
    // alone keeps it from being sent. The panels are not shown, so no load disturbs the count of
    // received messages.
    void cancelledPromptSendsNothing()
    {
        TradingFixture f;
        QVERIFY(f.login());
        KxQuillonUi_TSYStorageFeeWidget fee;
        KxQuillonUi_TSYTransFundWidget funds;
        BoxLog log;
        const int before = f.receivedCount();
        for (QPushButton* button :
             {child<QPushButton>(&fee, "PayStorageFee"), child<QPushButton>(&fee, "OutStorageFee"),
              child<QPushButton>(&funds, "input"), child<QPushButton>(&funds, "output")}) {
            AmountTyper typer("5", false);
            button->click();
            QCOMPARE(typer.seen, 1);
        }
        // Time for a wrongly sent request to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(f.receivedCount(), before);
        QVERIFY(log.boxes.isEmpty());
    }

    // Only the answer to the panel's latest request counts.
    void staleAnswerIsIgnored()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("StorageFeeBalance", answer(true, 100));
        KxQuillonUi_TSYStorageFeeWidget panel;
        panel.show();
        QTRY_VERIFY(panel.isEnabled());
        // The number of the request that has been answered; the one sent below replaces it as the
        // panel's latest.
        const int answered = panel.session;
        panel.loaded = false; // as a push leaves it
        panel.requestData();
        QVERIFY(!panel.isEnabled());
        // Delivered directly, before the event loop can bring the real answer. If it were
        // accepted, the label would read ￥9.99 and the panel would unlock; both checks after it
        // must find the state unchanged.
        f.trading->dispatchMessage(
            QStringLiteral("{\"session\":%1,\"success\":true,\"payload\":999}").arg(answered));
        QVERIFY(!panel.isEnabled());
        QCOMPARE(child<QLabel>(&panel, "label")->text(),
                 QStringLiteral("保管账号余额（元）：￥1.00元，欠费￥0.00元"));
        // The answer to the second request, with the current number, is the one that unlocks the
        // panel.
        QTRY_VERIFY(panel.isEnabled());
    }

    // A message without "session" is the answer to session 0, which every
    // money panel holds before its first request.
    void sessionlessMessageBeforeTheFirstRequest()
    {
        KxQuillonTessaryUi trading;
        KxQuillonUi_TSYStorageFeeWidget fee;
        KxQuillonUi_TSYTransFundWidget funds;
        KxQuillonUi_TSYInOutMoneyWidget deposit;
        deposit.setPage(false);
        BoxLog log;
        // One message reaches the three panels at once. The fee panel reads -250 as arrears of
        // ￥2.50; the other two count it as a load as well, although the payload is no object with
        // balances.
        trading.dispatchMessage("{\"success\":true,\"payload\":-250}");
        QCOMPARE(child<QLabel>(&fee, "label")->text(),
                 QStringLiteral("保管账号余额（元）：￥0.00元，欠费￥-2.50元"));
        QVERIFY(fee.loaded && funds.loaded && deposit.loaded);
        // Every panel of the trading area holds session 0 as well and answers too.
        trading.dispatchMessage("{\"message\":\"x\"}");
        // Without "success" the message counts as a failed load. Boxes are looked up per panel
        // because others are raised by the same message.
        for (QWidget* panel :
             {static_cast<QWidget*>(&fee), static_cast<QWidget*>(&funds), static_cast<QWidget*>(&deposit)})
            QTRY_COMPARE(log.over(panel), QStringList{"Tessary邮票钱币|获取数据失败"});
    }

    // No login link: nothing is sent, the panel says so and stays usable.
    void withoutLinkNothingIsSentAndNothingLocks()
    {
        // A trading object without a fixture, hence without a login. The three ways to send are
        // tried in turn: the load at showing, a transfer through the prompt and a transfer from
        // the page's own field.
        KxQuillonTessaryUi trading;
        KxQuillonUi_TSYStorageFeeWidget fee;
        KxQuillonUi_TSYTransFundWidget funds;
        KxQuillonUi_TSYInOutMoneyWidget deposit;
        deposit.setPage(false);
        BoxLog log;
        fee.show();
        QTRY_COMPARE(log.boxes.size(), 1);
        QVERIFY(fee.isEnabled());
        // A request that could not be sent leaves -1 as the panel's session in place of a request
        // number.
        QCOMPARE(fee.session, -1);
        {
            AmountTyper typer("5");
            child<QPushButton>(&funds, "input")->click();
        }
        QTRY_COMPARE(log.boxes.size(), 2);
        QVERIFY(funds.isEnabled());
        QTest::keyClicks(child<QLineEdit>(&deposit, "edt_in"), "5");
        child<QPushButton>(&deposit, "btn_in")->click();
        QTRY_COMPARE(log.boxes.size(), 3);
        QVERIFY(deposit.isEnabled());
        QVERIFY(child<QPushButton>(&deposit, "btn_in")->isEnabled());
        // One box per attempt, with the same text whichever panel tried.
        QCOMPARE(log.boxes, repeated(3, "Tessary邮票钱币|" + KxMoneyPanelTexts::notSent()));
        QCOMPARE(trading.nextSession, 2);
    }

    // Keys match the labels by name, and amounts are in fen: 950000 reads ￥9500.00.
    void fundValues_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QStringList>("labels"); // current, use, fetch, locked, freezing
        const QStringList before = repeated(5, "before");
        QTest::newRow("the five balances")
            << QVariant(QVariantMap{{"currentBalance", 1000000},
                                    {"useBalance", 950000},
                                    {"fetchBalance", 900000},
                                    {"lockedBalance", 30000},
                                    {"freezingBalance", 20000}})
            << QStringList{"￥10000.00元", "￥9500.00元", "￥9000.00元", "￥300.00元", "￥200.00元"};
        // Four cases in one row: the missing currentBalance shows zero, a negative amount keeps
        // its sign, a number sent as text ("250") is still read, and the fraction 12.5 counts as
        // 0. The withdrawal page treats 12.5 differently and shows ￥0.12, see bankPagesLoad().
        QTest::newRow("above 2^31 fen, negative, a fraction, missing")
            << QVariant(QVariantMap{{"useBalance", 300000000001.0},
                                    {"fetchBalance", -500},
                                    {"lockedBalance", 12.5},
                                    {"freezingBalance", "250"}})
            << QStringList{"￥0.00元", "￥3000000000.01元", "￥-5.00元", "￥0.00元", "￥2.50元"};
        // The labels stay as they were, yet the panel counts as loaded, which fundValues() checks
        // for this row too.
        QTest::newRow("a payload that is no object keeps the values") << QVariant(5) << before;
    }
    void fundValues()
    {
        QFETCH(QVariant, payload);
        QFETCH(QStringList, labels);
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("TransFund", answer(true, payload));
        KxQuillonUi_TSYTransFundWidget panel;
        // These names serve as payload keys and as the labels' object names. Their order must
        // match the `labels` column, since the texts are compared as one list.
        const char* names[] = {"currentBalance", "useBalance", "fetchBalance", "lockedBalance",
                               "freezingBalance"};
        for (const char* name : names)
            child<QLabel>(&panel, name)->setText("before");
        panel.show();
        QTRY_VERIFY(panel.isEnabled());
        QVERIFY(panel.loaded);
        QStringList shown;
        for (const char* name : names)
            shown.append(child<QLabel>(&panel, name)->text());
        QCOMPARE(shown, labels);
        QCOMPARE(withoutSession(f.received("TransFund").value(0)), QString("{\"command\":\"TransFund\"}"));
    }

    // Both directions use one command and differ in orderType: "1" deposits, "2" withdraws.
    // Amounts typed in this panel's prompt are sent with two decimals, so "250" becomes "250.00".
    void fundTransfers_data()
    {
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("deposit 250")
            << true << "250" << answer(true, QVariant(), "入金成功")
            << "{\"command\":\"TransferMoney\",\"money\":\"250.00\",\"orderType\":\"1\"}"
            << QStringList{"Tessary邮票钱币|操作成功"};
        QTest::newRow("withdraw 250")
            << false << "250" << answer(true, QVariant(), "出金成功")
            << "{\"command\":\"TransferMoney\",\"money\":\"250.00\",\"orderType\":\"2\"}"
            << QStringList{"Tessary邮票钱币|操作成功"};
        // Unlike the storage-fee panel, this one answers a refusal with its general text although
        // the exchange gave a reason.
        QTest::newRow("refused: the reason is not shown")
            << false << "250.5" << answer(false, QVariant(), "可转出资金不足")
            << "{\"command\":\"TransferMoney\",\"money\":\"250.50\",\"orderType\":\"2\"}"
            << QStringList{"Tessary邮票钱币|操作失败"};
        // Here an empty or zero amount ends quietly, where the storage-fee panel raises a box.
        QTest::newRow("empty: nothing at all") << true << "" << answer(true) << "" << QStringList();
        QTest::newRow("zero: nothing at all") << true << "0" << answer(true) << "" << QStringList();
    }
    void fundTransfers()
    {
        QFETCH(bool, deposit);
        QFETCH(QString, keys);
        QFETCH(QVariantMap, reply);
        QFETCH(QString, sent);
        QFETCH(QStringList, boxes);
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("TransferMoney", reply);
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"currentBalance", 1}}));
        // The panel is not shown, so it has not loaded anything. A TransFund request counted below
        // can therefore come from the transfer alone.
        KxQuillonUi_TSYTransFundWidget panel;
        BoxLog log;
        {
            AmountTyper typer(keys);
            child<QPushButton>(&panel, deposit ? "input" : "output")->click();
            QCOMPARE(typer.seen, 1);
        }
        QTRY_COMPARE(log.boxes, boxes);
        const QStringList transfers = f.received("TransferMoney");
        if (sent.isEmpty()) {
            // The expected box list is empty and matches at once, so the wait is what gives a
            // wrong request or reload the chance to show up.
            QTest::qWait(50);
            QVERIFY(transfers.isEmpty());
            QVERIFY(f.received("TransFund").isEmpty());
            return;
        }
        QCOMPARE(transfers.size(), 1);
        QCOMPARE(withoutSession(transfers.at(0)), sent);
        // Every transfer answer reloads the funds.
        QTRY_COMPARE(f.received("TransFund").size(), 1);
        QTRY_VERIFY(panel.isEnabled());
        // The canned balance of 1 fen proves that the reload's answer reached the label.
        QCOMPARE(child<QLabel>(&panel, "currentBalance")->text(), QStringLiteral("￥0.01元"));
    }

    // "刷新" reloads a loaded panel; the two instances keep to their own answers.
    void refreshAndTwoInstances()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"currentBalance", 100}}));
        KxQuillonUi_TSYTransFundWidget first;
        // Not shown, so it sends nothing; its label has to stay empty while the first panel gets
        // two answers.
        KxQuillonUi_TSYTransFundWidget second;
        first.show();
        QTRY_VERIFY(first.loaded);
        QVERIFY(!second.loaded);
        QVERIFY(child<QLabel>(&second, "currentBalance")->text().isEmpty());
        // A different amount from the first load, so that ￥2.00 can come from the refresh alone.
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"currentBalance", 200}}));
        child<QPushButton>(&first, "refresh")->click();
        QVERIFY(!first.isEnabled());
        QTRY_VERIFY(first.isEnabled());
        QCOMPARE(child<QLabel>(&first, "currentBalance")->text(), QStringLiteral("￥2.00元"));
        QVERIFY(child<QLabel>(&second, "currentBalance")->text().isEmpty());
        QCOMPARE(f.received("TransFund").size(), 2);
    }

    // The two pages differ at showing: the withdrawal page loads the available funds and locks
    // meanwhile, the deposit page sends nothing and is usable at once.
    void bankPagesLoad()
    {
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"fetchBalance", 12.5}}));
        KxQuillonUi_TSYInOutMoneyWidget deposit;
        deposit.setPage(false);
        KxQuillonUi_TSYInOutMoneyWidget withdrawal;
        withdrawal.setPage(true);
        // Both fields are still empty, and a transfer button is enabled only while its field holds
        // text.
        QVERIFY(!child<QPushButton>(&deposit, "btn_in")->isEnabled());
        QVERIFY(!child<QPushButton>(&withdrawal, "btn_out")->isEnabled());
        deposit.show();
        QVERIFY(deposit.isEnabled());
        withdrawal.show();
        QVERIFY(!withdrawal.isEnabled());
        QTRY_VERIFY(withdrawal.isEnabled());
        QCOMPARE(f.received("TransFund").size(), 1);
        // 12.5 fen is cut to 12 and not rounded to 13, hence ￥0.12.
        QCOMPARE(child<QLabel>(&withdrawal, "lab_avalable")->text(), QStringLiteral("￥0.12元"));

        // A failed load keeps the value and leaves the panel usable.
        f.server.setCannedAnswer("TransFund", answer(false));
        BoxLog log;
        withdrawal.hide();
        // The previous load succeeded, so the next showing would otherwise send nothing; clearing
        // the flag makes it load again.
        withdrawal.loaded = false;
        withdrawal.show();
        QTRY_COMPARE(log.boxes, QStringList{"Tessary邮票钱币|获取数据失败"});
        QVERIFY(withdrawal.isEnabled());
        QCOMPARE(child<QLabel>(&withdrawal, "lab_avalable")->text(), QStringLiteral("￥0.12元"));
    }

    // On these pages the text goes out unformatted: "100.5" stays "100.5", where the prompts would
    // send "100.50". A box about the exchange's answer is titled with the direction, one raised
    // before sending with the program's title.
    void bankTransfers_data()
    {
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("field"); // what the field took
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("withdraw 100.5 as typed")
            << false << "100.5"
            << "100.5" << answer(true, QVariant(), "出金成功")
            << "{\"command\":\"TransferMoney\",\"money\":\"100.5\",\"orderType\":\"2\"}"
            << QStringList{"出金|出金成功"};
        QTest::newRow("deposit 100 as typed")
            << true << "100"
            << "100" << answer(true, QVariant(), "入金成功")
            << "{\"command\":\"TransferMoney\",\"money\":\"100\",\"orderType\":\"1\"}"
            << QStringList{"入金|入金成功"};
        // The reason is prefixed with the failure text, because the reason alone might not tell
        // that the transfer did not happen.
        QTest::newRow("a refusal says it failed")
            << false << "100"
            << "100" << answer(false, QVariant(), "可转出资金不足")
            << "{\"command\":\"TransferMoney\",\"money\":\"100\",\"orderType\":\"2\"}"
            << QStringList{"出金|操作失败：可转出资金不足"};
        QTest::newRow("a refusal without reason")
            << true << "100"
            << "100" << answer(false)
            << "{\"command\":\"TransferMoney\",\"money\":\"100\",\"orderType\":\"1\"}"
            << QStringList{"入金|操作失败"};
        // A success shows the exchange's message as it is, so without one the box has a title and
        // no text.
        QTest::newRow("success without message: an empty box")
            << true << "1"
            << "1" << answer(true) << "{\"command\":\"TransferMoney\",\"money\":\"1\",\"orderType\":\"1\"}"
            << QStringList{"入金|"};
        QTest::newRow("zero is refused before sending")
            << true << "0"
            << "0" << answer(true) << "" << QStringList{"Tessary邮票钱币|金额不能为0"};
        // The sign and the "e" are dropped and the digits remain, so "-1e3" is sent as 13.
        QTest::newRow("no sign, no exponent")
            << true << "-1e3"
            << "13" << answer(true) << "{\"command\":\"TransferMoney\",\"money\":\"13\",\"orderType\":\"1\"}"
            << QStringList{"入金|"};
        QTest::newRow("no third decimal")
            << false << "12.345"
            << "12.34" << answer(true)
            << "{\"command\":\"TransferMoney\",\"money\":\"12.34\",\"orderType\":\"2\"}"
            << QStringList{"出金|"};
        // The field stays empty, so the button stays disabled and the test ends before any click.
        QTest::newRow("full-width digits are not taken") << true << "１２"
                                                         << "" << answer(true) << "" << QStringList();
        // The amount goes out as typed, so a point without decimals would
        // reach the exchange, which refuses it.
        for (const bool deposit : {true, false})
            QTest::addRow("a point without decimals is refused (%s)", deposit ? "deposit" : "withdrawal")
                << deposit << "12."
                << "12." << answer(true) << ""
                << QStringList{QStringLiteral("Tessary邮票钱币|请输入正确的金额：最多两位小数的正数。")};
    }
    void bankTransfers()
    {
        QFETCH(bool, deposit);
        QFETCH(QString, keys);
        QFETCH(QString, field);
        QFETCH(QVariantMap, reply);
        QFETCH(QString, sent);
        QFETCH(QStringList, boxes);
        TradingFixture f;
        QVERIFY(f.login());
        f.server.setCannedAnswer("TransferMoney", reply);
        f.server.setCannedAnswer("TransFund", answer(true, QVariantMap{{"fetchBalance", 500}}));
        KxQuillonUi_TSYInOutMoneyWidget panel;
        // setPage() takes true for withdrawal, the opposite sense of this test's `deposit` column.
        panel.setPage(!deposit);
        panel.show();
        QTRY_VERIFY(panel.isEnabled());
        auto* edit = child<QLineEdit>(&panel, deposit ? "edt_in" : "edt_out");
        auto* button = child<QPushButton>(&panel, deposit ? "btn_in" : "btn_out");
        typeText(edit, keys);
        QCOMPARE(edit->text(), field);
        QCOMPARE(button->isEnabled(), !field.isEmpty());
        // click() on a disabled button does nothing, so there is nothing more to follow for such a
        // row.
        if (field.isEmpty())
            return;
        BoxLog log;
        button->click();
        QTRY_COMPARE(log.boxes, boxes);
        QTRY_VERIFY(panel.isEnabled());
        const QStringList transfers = f.received("TransferMoney");
        if (sent.isEmpty()) {
            QVERIFY(transfers.isEmpty());
            // An amount refused before sending stays in the field, where it can be corrected.
            QCOMPARE(edit->text(), field);
            return;
        }
        QCOMPARE(transfers.size(), 1);
        QCOMPARE(withoutSession(transfers.at(0)), sent);
        // The field empties whatever the outcome; the funds shown stay.
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!button->isEnabled());
        // A transfer from this page does not reload the funds: the single request of the
        // withdrawal page is its load at showing, and the deposit page has none.
        QCOMPARE(f.received("TransFund").size(), deposit ? 0 : 1);
        if (!deposit)
            QCOMPARE(child<QLabel>(&panel, "lab_avalable")->text(), QStringLiteral("￥5.00元"));
    }

    // Without canned answers the exchange's own accounts answer: the balances
    // shown follow every transfer, and its refusals come through.
    void balancesFollowTheExchange()
    {
        TradingFixture f;
        QVERIFY(f.login());
        // Later amounts are expressed relative to this one, so the test does not depend on the
        // desk's starting balance.
        const qint64 atStart = f.server.tradingDesk().funds.currentBalance;
        KxQuillonUi_TSYStorageFeeWidget fee;
        fee.show();
        QTRY_VERIFY(fee.isEnabled());
        // The exchange's own account starts 1250 fen in arrears, the base for the sums below.
        QCOMPARE(child<QLabel>(&fee, "label")->text(),
                 QStringLiteral("保管账号余额（元）：￥0.00元，欠费￥-12.50元"));
        BoxLog log;
        {
            // 20 yuan are 2000 fen: -1250 + 2000 = 750, so the arrears are settled and ￥7.50 is
            // left as balance.
            AmountTyper typer("20");
            child<QPushButton>(&fee, "PayStorageFee")->click();
        }
        QTRY_COMPARE(log.over(&fee), QStringList{"Tessary邮票钱币|操作成功"});
        QTRY_COMPARE(child<QLabel>(&fee, "label")->text(),
                     QStringLiteral("保管账号余额（元）：￥7.50元，欠费￥0.00元"));
        // The reload after the payment must be over, since a locked panel would ignore the next
        // click.
        QTRY_VERIFY(fee.isEnabled());
        {
            // More than the ￥7.50 in the account, so the exchange itself refuses it.
            AmountTyper typer("100");
            child<QPushButton>(&fee, "OutStorageFee")->click();
        }
        QTRY_COMPARE(log.over(&fee),
                     (QStringList{"Tessary邮票钱币|操作成功", "Tessary邮票钱币|保管费余额不足"}));

        // The account's balance as the exchange holds it after the fee, moved
        // by `fen`.
        const qint64 afterFee = f.server.tradingDesk().funds.currentBalance;
        // The storage fee is paid out of the trading funds, so the same 2000 fen are missing
        // there.
        QCOMPARE(afterFee, atStart - 2000);
        // Expected texts go through the program's own formatter, so this test checks the amounts;
        // the format itself is pinned by the literal texts in fundValues_data().
        auto current = [afterFee](qint64 fen) { return KxTradeMoney::yuanText(afterFee + fen); };
        KxQuillonUi_TSYTransFundWidget funds;
        funds.show();
        QTRY_VERIFY(funds.loaded);
        QCOMPARE(child<QLabel>(&funds, "currentBalance")->text(), current(0));
        {
            AmountTyper typer("250");
            child<QPushButton>(&funds, "input")->click();
        }
        QTRY_COMPARE(log.over(&funds), QStringList{"Tessary邮票钱币|操作成功"});
        // 250 yuan add 25000 fen, and the label follows without a refresh because a transfer from
        // this panel reloads it.
        QTRY_COMPARE(child<QLabel>(&funds, "currentBalance")->text(), current(25000));

        KxQuillonUi_TSYInOutMoneyWidget withdrawal;
        withdrawal.setPage(true);
        withdrawal.show();
        QTRY_VERIFY(withdrawal.loaded);
        QTest::keyClicks(child<QLineEdit>(&withdrawal, "edt_out"), "100000");
        child<QPushButton>(&withdrawal, "btn_out")->click();
        QTRY_COMPARE(log.over(&withdrawal), QStringList{"出金|操作失败：可转出资金不足"});
        // The refused amount was cleared from the field with the answer, so the new digits are not
        // appended to the old ones.
        QTest::keyClicks(child<QLineEdit>(&withdrawal, "edt_out"), "100.5");
        child<QPushButton>(&withdrawal, "btn_out")->click();
        QTRY_COMPARE(log.over(&withdrawal), (QStringList{"出金|操作失败：可转出资金不足", "出金|出金成功"}));
        // The withdrawal was made in another panel, so this one is told to reload. Of the 25000
        // fen deposited, 100.5 yuan or 10050 fen are gone, which leaves 14950 above `afterFee`.
        funds.on_refresh_clicked();
        QTRY_COMPARE(child<QLabel>(&funds, "currentBalance")->text(), current(25000 - 10050));
    }

    // Needs neither login nor a shown panel, as the button reacts to its own field. Typing in the
    // withdrawal field must leave the deposit button disabled.
    void bankButtonFollowsItsField()
    {
        KxQuillonTessaryUi trading;
        KxQuillonUi_TSYInOutMoneyWidget panel;
        auto* edit = child<QLineEdit>(&panel, "edt_out");
        auto* button = child<QPushButton>(&panel, "btn_out");
        QTest::keyClick(edit, Qt::Key_7);
        QVERIFY(button->isEnabled());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!button->isEnabled());
        QVERIFY(!child<QPushButton>(&panel, "btn_in")->isEnabled());
    }
};

// Supplies main() with a QApplication, which widgets require. The .moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMoneyPanels)
#include "tst_moneypanels.moc"
