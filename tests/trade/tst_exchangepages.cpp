// The local exchange's web pages: the page keys of the member's login open
// them and nothing else does; a delivery application posted through the
// page's form becomes a delivery request of the member's trading desk, which
// its change page fills in; and the client's delivery flow, from the
// application opened in the page viewer to the delivery list reloaded when
// the viewer ends.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "platform/KxBuildSettings.h"
#include "tests/trade/TradeLink.h"
#include "tools/kxsim/KxSim_ExchangePages.h"
#include "trade/KxQuillonUi_TSYHoldWidget.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "ui_KxQuillonTessaryUi.h"

namespace {

// Status stays 0 when no reply finished in time, and 0 equals none of the statuses the tests
// expect, so such a request fails the comparison after it.
struct Answer
{
    int status = 0;
    QByteArray contentType;
    QString location;
    QString body;
};

// One request to a page server, redirects not followed.
Answer fetch(const QUrl& url, const QByteArray& form = QByteArray(), bool post = false)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The tests check the 303 of a saved form and its Location header. If redirects were followed,
    // they would see the page behind it instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = manager.post(request, form);
    } else {
        reply = manager.get(request);
    }
    // The spy is made after the request has started, so isFinished() is asked first: a signal
    // emitted before the spy existed would never end the wait. On the early return the reply goes
    // with its manager, which is its parent.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Answer answer;
    if (!reply->isFinished() && !finished.wait(10000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.location = QString::fromLatin1(reply->rawHeader("Location"));
    answer.body = QString::fromUtf8(reply->readAll());
    delete reply;
    return answer;
}

// The fields of the page's form: its hidden ones as the page gives them.
QUrlQuery formOf(const QString& page)
{
    QUrlQuery fields;
    // Only inputs written exactly like this match: type, name and value in this order, in double
    // quotes. The visible fields such as amount and contactName are left out, and each test adds
    // them itself through encoded().
    static const QRegularExpression hidden(
        QStringLiteral("<input type=\"hidden\" name=\"(\\w+)\" value=\"([^\"]*)\">"));
    auto it = hidden.globalMatch(page);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The page escapes values for HTML; the keys here need no unescaping
        // beyond the ampersand.
        fields.addQueryItem(m.captured(1), QString::fromLatin1(QUrl::toPercentEncoding(
                                               QString(m.captured(2)).replace("&amp;", "&"))));
    }
    return fields;
}

// Takes the hidden fields by value, so a test can post one fetched form several times with
// different entries. Each value is percent-encoded first: the '&' in "王五 <b>&" becomes %26 and
// does not start a new field. The result is plain ASCII, so toLatin1() loses nothing.
QByteArray encoded(QUrlQuery fields, const QList<QPair<QString, QString>>& more)
{
    for (const auto& item : more)
        fields.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    return fields.query(QUrl::FullyEncoded).toLatin1();
}

// A member logged in at the local exchange, and the exchange's pages.
struct Pages
{
    // Declared before the link and so destroyed after it: the link's destructor stops the login
    // thread, whose messages go to this trading area.
    std::unique_ptr<KxQuillonTessaryUi> trading = std::make_unique<KxQuillonTessaryUi>();
    TradeLink link;
    KxSim_HttpServer http;
    // Keeps plain pointers to the HTTP server and the login server, so it has to stay behind both
    // members. The login server already exists here, because TradeLink makes it with its own
    // members and not in logIn().
    KxSim_ExchangePages pages{&http, link.server.get()};

    // False when either the port cannot be opened or the login fails; the login is not tried
    // without the port.
    bool start() { return http.listen() && link.logIn(trading.get()); }
    KxSim_TradingDesk& desk() { return link.server->tradingDesk(QStringLiteral("trader")); }
    // The query is appended as it is, so callers pass text that is already fit for an address.
    QUrl jump(const QString& query) const
    {
        return QUrl(http.url(KxSim_ExchangePages::jumpPath()) + QLatin1Char('?') + query);
    }
    // No query here: a posted form says what it wants in its own hidden "fun" field, for example
    // PickUpGoodsSave.
    QUrl post() const { return QUrl(http.url(KxSim_ExchangePages::jumpPath())); }
    // Asks the trading desk directly, not over the member's link. The answer holds one page of at
    // most ten rows, so the tests count requests by "total" and not by the number of rows.
    QVariantMap deliveryList()
    {
        const KxSim_TradingDesk::Result r = desk().handle(
            {{"command", "PickupGoodsList"}, {"catalogId", "48"}, {"page", "1"}, {"rows", "10"}});
        return r.answer.value("payload").toMap();
    }
    // Returns a copy, so a holding read before a post keeps its old amounts for the comparison
    // afterwards. A product that is not held gives an empty map, whose amounts read as 0.
    QVariantMap holding(const QString& code)
    {
        for (const QVariantMap& row : desk().holdings)
            if (row.value("packCode").toString() == code)
                return row;
        return {};
    }
};

// The name and the two page keys the exchange accepts for the member whom Pages logs in. "fun" is
// not part of it, because some addresses carry it before the keys and others after them.
const QString kKeys = QStringLiteral("u=trader&l=L1001&m=M1001");

// The status of the answer to a request written raw in parts, the server
// given time to read each part before the next.
int rawStatus(quint16 port, const QList<QByteArray>& parts)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return 0;
    for (const QByteArray& part : parts) {
        socket.write(part);
        socket.waitForBytesWritten(10000);
        // The pause keeps this thread's events running, so the handler above also collects an
        // answer that comes before the last part is written.
        QTest::qWait(50);
    }
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    // The server closing the connection marks the end of the answer. If it closed during the loop
    // above, the signal has already passed and waiting for it would cost the full ten seconds,
    // hence the look at the state.
    if (socket.state() == QAbstractSocket::ConnectedState)
        closed.wait(10000);
    answer += socket.readAll();
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 413 ..." gives "413" from position 9.
    // Anything else, an empty answer included, gives 0.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

// Each test makes its own Pages, with fresh servers, a fresh desk and a fresh login, so requests
// and holdings changed by one test do not show in the next.
class TestExchangePages : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // These two settings belong to the process and not to a test's Pages. They are put back
        // here because cleanup() also runs after a test that stopped at a failed check.
        KxBuildSettings::clearOverrides();
        KxQuillon_TSYUrlHelper::setViewerProgram(QString());
    }

    // A query that starts with '/' is a path of its own on the server; the others go behind the
    // jump path. The two open pages carry no keys. The refused rows each spoil the name or the
    // keys: a key of another login, empty keys, no name, or a name that has not logged in.
    void pagesNeedTheMembersKeys_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("product list") << "fun=Masonry&" + kKeys << 200;
        QTest::newRow("linked bank") << "fun=Bank&" + kKeys << 200;
        QTest::newRow("member information") << "fun=UCenter&" + kKeys << 200;
        QTest::newRow("trading files") << "fun=File&" + kKeys << 200;
        QTest::newRow("trading agreement") << kKeys + "&fun=ProtocolsUrl" << 200;
        QTest::newRow("delivery application")
            << "fun=PickUpGoodsAdd&" + kKeys + "&packId=11&totalAmount=2" << 200;
        QTest::newRow("delivery view") << kKeys + "&fun=PickUpGoodsView&packId=D0001&totalAmount=1" << 200;
        QTest::newRow("delivery change") << kKeys + "&fun=PickUpGoodsEdit&packId=D0001&totalAmount=1" << 200;
        QTest::newRow("market page, open to all") << "/market/s/48/" << 200;
        QTest::newRow("registration page, open to all") << "/user/regist/step1" << 200;
        QTest::newRow("another member's first key") << "fun=UCenter&u=trader&l=L1002&m=M1001" << 403;
        QTest::newRow("a wrong second key") << "fun=UCenter&u=trader&l=L1001&m=M1002" << 403;
        QTest::newRow("no keys") << "fun=UCenter&u=trader&l=&m=" << 403;
        QTest::newRow("keys without a member") << "fun=UCenter&l=L1001&m=M1001" << 403;
        QTest::newRow("a member not logged in") << "fun=UCenter&u=publisher&l=L1002&m=M1002" << 403;
        QTest::newRow("a wrong key on the application")
            << "fun=PickUpGoodsAdd&u=trader&l=L1001&m=X&packId=11&totalAmount=2" << 403;
    }
    void pagesNeedTheMembersKeys()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        Pages t;
        QVERIFY(t.start());
        const Answer a = fetch(query.startsWith('/') ? QUrl(t.http.url(query)) : t.jump(query));
        QCOMPARE(a.status, status);
        QCOMPARE(a.contentType, QByteArray("text/html; charset=utf-8"));
        QVERIFY(a.body.contains("<meta charset=\"utf-8\">"));
        // The refusal is a complete HTML page too, so the checks above hold for both statuses. Its
        // message about the keys must be there with 403 and must be missing with 200.
        QCOMPARE(a.body.contains(QStringLiteral("页面密钥与登录的会员不符")), status == 403);
    }

    // An empty length stands for the body's real size. The 70000 is only claimed: far fewer bytes
    // follow, so the server has to refuse on the header alone. If it waited for the rest,
    // rawStatus() would run out of time and return 0.
    void requestsReadFromTheSocket_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<bool>("splitBody");
        QTest::addColumn<int>("status");
        QTest::newRow("body too large") << QByteArray("POST") << QByteArray("70000") << false << 413;
        QTest::newRow("length not a number") << QByteArray("POST") << QByteArray("abc") << false << 413;
        QTest::newRow("method not served") << QByteArray("PUT") << QByteArray() << false << 405;
        QTest::newRow("body in two writes") << QByteArray("POST") << QByteArray() << true << 303;
    }

    void requestsReadFromTheSocket()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, length);
        QFETCH(bool, splitBody);
        QFETCH(int, status);
        Pages t;
        QVERIFY(t.start());
        // The post needs the hidden fields of a real form, keys included; otherwise the row with
        // the body in two writes could not reach its 303.
        const Answer form = fetch(t.jump("fun=PickUpGoodsAdd&" + kKeys + "&packId=11&totalAmount=2"));
        QCOMPARE(form.status, 200);
        const QByteArray body = encoded(formOf(form.body), {{"amount", "2"}, {"contactName", "王五"}});
        const QByteArray head = method + ' ' + KxSim_ExchangePages::jumpPath().toLatin1() +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                (length.isEmpty() ? QByteArray::number(body.size()) : length) + "\r\n\r\n";
        // left(half) and mid(half) together give the whole body for odd sizes too: 101 bytes are
        // sent as 50 behind the header and 51 on their own.
        const int half = body.size() / 2;
        const QList<QByteArray> parts = splitBody ? QList<QByteArray>{head + body.left(half), body.mid(half)}
                                                  : QList<QByteArray>{head + body};
        QCOMPARE(rawStatus(t.http.port(), parts), status);
    }

    // The application page's form makes a delivery request that the next
    // list answer carries; its amount leaves the tradable holdings, and the
    // change page fills in its details.
    void deliveryApplicationReachesTheList()
    {
        Pages t;
        QVERIFY(t.start());
        // The desk may start with deliveries of its own, so the test compares with the count and
        // amounts found here and not with fixed numbers.
        const int before = t.deliveryList().value("total").toInt();
        const QVariantMap holding = t.holding("600001");
        const Answer form = fetch(t.jump("fun=PickUpGoodsAdd&" + kKeys + "&packId=11&totalAmount=2"));
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("name=\"amount\" type=\"number\" value=\"2\""));
        const QUrlQuery fields = formOf(form.body);
        QCOMPARE(fields.queryItemValue("fun"), QString("PickUpGoodsSave"));

        // Refused posts change nothing.
        QUrlQuery forged = fields;
        // The old key is removed first, because addQueryItem() would otherwise leave two "m"
        // fields in the form.
        forged.removeAllQueryItems("m");
        forged.addQueryItem("m", "M1002");
        QCOMPARE(fetch(t.post(), encoded(forged, {{"amount", "2"}, {"contactName", "王五"}}), true).status,
                 403);
        // 81 is more than the member can deliver of this product, and in the next post the name is
        // a lone space, which counts as no name.
        QCOMPARE(fetch(t.post(), encoded(fields, {{"amount", "81"}, {"contactName", "王五"}}), true).status,
                 400);
        QCOMPARE(fetch(t.post(), encoded(fields, {{"amount", "2"}, {"contactName", " "}}), true).status, 400);
        QCOMPARE(t.deliveryList().value("total").toInt(), before);

        // The name holds a space, angle brackets and an ampersand. It must survive the form
        // encoding unchanged into the desk's row, and come out escaped only in the page's HTML.
        const Answer saved =
            fetch(t.post(), encoded(fields, {{"amount", "2"}, {"contactName", "王五 <b>&"}}), true);
        QCOMPARE(saved.status, 303);
        const QVariantMap list = t.deliveryList();
        QCOMPARE(list.value("total").toInt(), before + 1);
        // The newest request is the first row, so the one just saved is read from there.
        const QVariantMap row = list.value("rows").toList().first().toMap();
        QCOMPARE(row.value("contactName").toString(), QString("王五 <b>&"));
        QCOMPARE(row.value("packCode").toString(), QString("600001"));
        QCOMPARE(row.value("packNumber").toInt(), 2);
        QCOMPARE(row.value("status").toString(), QString("toFillIn"));
        const QString id = row.value("id").toString();
        // The two pieces move from the tradable amount to the frozen one, so the sum of both stays
        // the same.
        QCOMPARE(t.holding("600001").value("tradableAmount").toInt(),
                 holding.value("tradableAmount").toInt() - 2);
        QCOMPARE(t.holding("600001").value("transferFreezingAmount").toInt(),
                 holding.value("transferFreezingAmount").toInt() + 2);

        // The page it leads to shows the request, its text escaped.
        QVERIFY(saved.location.contains("fun=PickUpGoodsView"));
        // The Location is a path without a host, so the server's own address is put in front of
        // it.
        const Answer view = fetch(QUrl(t.http.url(saved.location)));
        QCOMPARE(view.status, 200);
        QVERIFY(view.body.contains(QStringLiteral("王五 &lt;b&gt;&amp;")));
        QVERIFY(view.body.contains(QStringLiteral("等待填写提货详情")));

        const Answer change = fetch(t.jump(kKeys + "&fun=PickUpGoodsEdit&packId=" + id + "&totalAmount=2"));
        const QUrlQuery changeFields = formOf(change.body);
        QCOMPARE(changeFields.queryItemValue("id"), id);
        // The refused post must leave the request open for change, because the same changeFields
        // are posted again below with valid details. Only that second post may move the status
        // from toFillIn to fillIned.
        QCOMPARE(fetch(t.post(),
                       encoded(changeFields, {{"contactName", "王五"},
                                              {"phone", "call me"},
                                              {"address", "北京"},
                                              {"pickupDate", "2024-05-08"}}),
                       true)
                     .status,
                 400);
        QCOMPARE(fetch(t.post(),
                       encoded(changeFields, {{"contactName", "王五"},
                                              {"phone", "13800138000"},
                                              {"address", "北京市东城区"},
                                              {"pickupDate", "2024-05-08"}}),
                       true)
                     .status,
                 303);
        QCOMPARE(t.deliveryList().value("rows").toList().first().toMap().value("status").toString(),
                 QString("fillIned"));
        QVERIFY(fetch(t.jump(kKeys + "&fun=PickUpGoodsView&packId=" + id)).body.contains("13800138000"));
    }

    // A request cancelled before its details gives its amount back.
    void cancelledApplicationReleasesTheHoldings()
    {
        Pages t;
        QVERIFY(t.start());
        const int tradable = t.holding("600001").value("tradableAmount").toInt();
        // Without totalAmount in the address the page still gives a usable form; the five pieces
        // come from the posted amount alone.
        const QUrlQuery fields = formOf(fetch(t.jump("fun=PickUpGoodsAdd&" + kKeys + "&packId=11")).body);
        QCOMPARE(fetch(t.post(), encoded(fields, {{"amount", "5"}, {"contactName", "赵六"}}), true).status,
                 303);
        QCOMPARE(t.holding("600001").value("tradableAmount").toInt(), tradable - 5);
        const QString id = t.deliveryList().value("rows").toList().first().toMap().value("id").toString();
        // This is the command the client's "撤销提货" sends, given to the desk without a client in
        // between.
        QVERIFY(t.desk()
                    .handle({{"command", "CancelPickUpGoods"}, {"orderInfoId", id}})
                    .answer.value("success")
                    .toBool());
        QCOMPARE(t.holding("600001").value("tradableAmount").toInt(), tradable);
        // Frozen ends at exactly 0, which relies on the desk starting with nothing frozen for this
        // product.
        QCOMPARE(t.holding("600001").value("transferFreezingAmount").toInt(), 0);
    }

    void agreementPageSignsTheAgreement()
    {
        Pages t;
        QVERIFY(t.start());
        // Set by hand, so that the page offers the signing button whatever state the desk starts
        // in.
        t.desk().agreementSigned = false;
        const Answer page = fetch(t.jump(kKeys + "&fun=ProtocolsUrl"));
        QVERIFY(page.body.contains(QStringLiteral("同意并签署")));
        // No visible fields are added: the hidden ones are all that signing needs. The page behind
        // the redirect is then fetched anew to show that the desk kept the signature.
        const Answer signedPage = fetch(t.post(), encoded(formOf(page.body), {}), true);
        QCOMPARE(signedPage.status, 303);
        QVERIFY(t.desk().agreementSigned);
        QVERIFY(
            fetch(QUrl(t.http.url(signedPage.location))).body.contains(QStringLiteral("您已签署交易协议")));
    }

    // The client's side: "提货" opens the application in the viewer with the
    // keys of the login; what the member submits there shows in "提货信息"
    // once the viewer ends.
    void deliveryFlowFromTheViewerToTheList()
    {
        Pages t;
        QVERIFY(t.start());
        // The server's port is known only once it listens, so the client's web host is set here,
        // before an address is built from it.
        KxBuildSettings::setOverride(KxBuildSettings::kClientWebHost,
                                     QStringLiteral("127.0.0.1:%1").arg(t.http.port()));
        QTemporaryDir dir;
        // A viewer that notes its command line and stays until told to end.
        const QString viewer = dir.filePath("Pagelet");
        QFile script(viewer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to Pagelet.args and then waits for a
        // file Pagelet.done. It gives up after 1200 rounds of 0.05 s, about a minute, so that a
        // failed test does not leave it running.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n"
                     "i=0\nwhile [ ! -f \"$0.done\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        KxQuillon_TSYUrlHelper::setViewerProgram(viewer);

        KxQuillon_TSYUrlHelper urls;
        urls.setUser(QStringLiteral("trader"));
        // The login has filled these two keys. The exchange would answer the viewer's address with
        // 403 if they were not the ones it gave out.
        urls.slot_UrlStr(pageKeyL, pageKeyM);
        KxQuillonUi_TSYHoldWidget* deliveries = t.trading->form()->tab_3;
        // The viewer's end reloads the lists on the current tabs, so the delivery list has to be
        // the current one.
        t.trading->tabWidget()->setCurrentWidget(deliveries);
        deliveries->loaded = false;
        deliveries->requestData();
        QTRY_VERIFY(deliveries->isEnabled());
        // Counted only after the first load has been answered, so that this load is not mistaken
        // for the reload at the end.
        const int lists = t.link.requests("PickupGoodsList").size();
        const int rows = deliveries->model()->rowCount();

        urls.openPage(KxQuillon_TSYUrlHelper::PageDeliveryApplication, {"11", "3"});
        // Gives an empty list as long as the viewer has not written its file, which lets the check
        // below simply try again.
        const auto argumentLines = [&viewer] {
            QFile args(viewer + ".args");
            if (!args.open(QIODevice::ReadOnly))
                return QStringList();
            return QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
        };
        QTRY_COMPARE_WITH_TIMEOUT(argumentLines().size(), 2, 15000);
        const QStringList lines = argumentLines();
        QCOMPARE(lines.at(1), QStringLiteral("/提货申请"));
        const QUrl address(lines.at(0).mid(1));

        const Answer form = fetch(address);
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("value=\"3\""));
        QCOMPARE(fetch(t.post(), encoded(formOf(form.body), {{"amount", "3"}, {"contactName", "孙七"}}), true)
                     .status,
                 303);
        QCOMPARE(t.link.requests("PickupGoodsList").size(), lists); // not before the viewer ends

        // The file's mere existence ends the script's loop, and with it the viewer.
        QFile done(viewer + ".done");
        QVERIFY(done.open(QIODevice::WriteOnly));
        done.close();
        QTRY_COMPARE_WITH_TIMEOUT(t.link.requests("PickupGoodsList").size(), lists + 1, 15000);
        QTRY_VERIFY(deliveries->isEnabled());
        QTRY_COMPARE(deliveries->model()->item(0, 0)->text(), QStringLiteral("孙七"));
        // The list shows one page of ten: four rows become five, but ten stay ten.
        QCOMPARE(deliveries->model()->rowCount(), qMin(rows + 1, 10));
    }
};

// The trading area is made of widgets, so the tests need the application object and event loop
// this main sets up.
QTEST_MAIN(TestExchangePages)
#include "tst_exchangepages.moc"
