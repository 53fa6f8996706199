// The lists' actions and what they open: the menu entries per list and
// delivery status, cancelling orders and deliveries against the local
// exchange (asked first, then refetched), the delivery quantity dialog, the
// exchange's page addresses, the web-page viewer whose end reloads the
// lists, and the logout.

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/QuitWatch.h"
#include "tests/trade/TradeLink.h"
#include "trade/KxOrderTicket.h"
#include "trade/KxQuillonUi_TSYDeliverDialog.h"
#include "trade/KxQuillonUi_TSYHoldWidget.h"
#include "trade/KxQuillonUi_TSYQuitDialog.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "ui/KxShell.h"
#include "ui_KxQuillonTessaryUi.h"
#include "ui_KxQuillonUi_TSYDeliverDialog.h"
#include "ui_KxQuillonUi_TSYHoldWidget.h"
#include "ui_KxQuillonUi_TSYQuitDialog.h"

namespace {

using Row = KxQuillonUi_TSYHoldWidget::RowSnapshot;

// Writes an entry as "text:action", for example "提货:0", so that one list comparison covers the
// texts, the action numbers and the order of the menu.
QStringList entryTexts(const QList<KxQuillonUi_TSYHoldWidget::MenuEntry>& entries)
{
    QStringList texts;
    for (const auto& e : entries)
        texts << QStringLiteral("%1:%2").arg(e.text).arg(e.act);
    return texts;
}

// A viewer that notes its command line and ends at once.
QString writeFakeViewer(const QTemporaryDir& dir)
{
    // An empty path tells the caller that the script could not be written. The script appends to
    // its .args file, so several viewers started in one test gather their arguments there.
    const QString path = dir.filePath("Pagelet");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The command-line arguments the fake viewer noted, one per line.
QStringList argumentLines(const QString& viewer)
{
    // Empty until a viewer has run. Each viewer adds two lines, the page address and the window
    // title, so the tests wait for two lines after one start and four after two.
    QFile args(viewer + ".args");
    if (!args.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Every test, and every row of a data-driven one, gets a new trading area, page helper and
// logged-in link from init(), so orders cancelled in one are back in the next.
class TestListActions : public QObject
{
    Q_OBJECT
    std::unique_ptr<KxQuillonTessaryUi> m_trading;
    std::unique_ptr<KxQuillon_TSYUrlHelper> m_urls;
    std::unique_ptr<TradeLink> m_link;

    Ui::KxQuillonTessaryUi* ui() const { return m_trading->form(); }

    // Clearing the flag makes requestData() ask the exchange again. A list is disabled while its
    // request is open, so being enabled again means the answer has arrived.
    void load(KxQuillonUi_TSYHoldWidget* list)
    {
        list->loaded = false;
        list->requestData();
        QTRY_VERIFY(list->isEnabled());
    }

    // Makes row r the current one, as a click before opening the menu would, and returns the
    // snapshot the menu actions work on. The selection stays changed afterwards.
    Row rowOf(KxQuillonUi_TSYHoldWidget* list, int r)
    {
        list->form()->tableView->setCurrentIndex(list->model()->index(r, 0));
        return list->currentRow();
    }

private slots:
    void init()
    {
        // Set before the objects below are made, so that no page address is built with another
        // host.
        KxBuildSettings::setOverride(KxBuildSettings::kClientWebHost, QStringLiteral("127.0.0.1:8080"));
        m_trading = std::make_unique<KxQuillonTessaryUi>();
        m_urls = std::make_unique<KxQuillon_TSYUrlHelper>();
        m_link = std::make_unique<TradeLink>();
        QVERIFY(m_link->logIn(m_trading.get()));
    }
    void cleanup()
    {
        // The link goes first: its end stops the login thread while the trading area that receives
        // its messages still exists.
        m_link.reset();
        m_urls.reset();
        m_trading.reset();
        KxBuildSettings::clearOverrides();
        KxQuillon_TSYUrlHelper::setViewerProgram(QString());
        // The user name and page keys are globals that a login or a test fills. Left as they are,
        // they would show up in the addresses of the next test.
        currentUserName.clear();
        pageKeyL.clear();
        pageKeyM.clear();
    }

    // Only menu kind 3, the deliveries, looks at the status. A request waiting for its details can
    // be changed or cancelled, later ones can only be viewed, and a finished one has no menu. The
    // raw code "toFillIn" has to work like its Chinese text.
    void menus_data()
    {
        QTest::addColumn<int>("menuKind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("holdings") << 0 << "" << QStringList{"提货:0", "挂买单:1", "挂卖单:2"};
        QTest::newRow("buy orders") << 1 << "" << QStringList{"撤销买单:3"};
        QTest::newRow("sell orders") << 2 << "" << QStringList{"撤销卖单:4"};
        QTest::newRow("delivery waiting for details")
            << 3 << "等待填写提货详情" << QStringList{"修改:6", "撤销提货:7"};
        QTest::newRow("delivery details filled in") << 3 << "已填写提货详情" << QStringList{"查看:5"};
        QTest::newRow("delivery taken") << 3 << "已提货" << QStringList{"查看:5"};
        QTest::newRow("delivery cancelled") << 3 << "已撤销" << QStringList{"查看:5"};
        QTest::newRow("delivery finished") << 3 << "已完成" << QStringList();
        QTest::newRow("status code unmapped") << 3 << "toFillIn" << QStringList{"修改:6", "撤销提货:7"};
        QTest::newRow("histories and money lists") << -1 << "" << QStringList();
    }
    void menus()
    {
        QFETCH(int, menuKind);
        QFETCH(QString, status);
        QFETCH(QStringList, entries);
        KxQuillonUi_TSYHoldWidget list;
        list.menuKind = menuKind;
        Row row;
        row.row = 0;
        // The status has to be the fifth cell: the delivery list shows it in column 4, where
        // cancelDelivery() reads it too.
        row.cells = QStringList{"a", "b", "c", "d", status};
        QCOMPARE(entryTexts(list.menuEntries(row)), entries);
        QVERIFY(list.menuEntries(Row()).isEmpty()); // no current row, no menu
    }

    void cancelOrder_data()
    {
        QTest::addColumn<bool>("sell");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("buy order confirmed") << false << true;
        QTest::newRow("sell order confirmed") << true << true;
        QTest::newRow("sell order kept") << true << false;
    }
    void cancelOrder()
    {
        QFETCH(bool, sell);
        QFETCH(bool, confirm);
        // tab holds the sell orders and tab_2 the buy orders. The ids below, S0002 and B0002, make
        // sure the right list was taken.
        KxQuillonUi_TSYHoldWidget* list = sell ? ui()->tab : ui()->tab_2;
        load(list);
        const Row row = rowOf(list, 1);
        const QString id = sell ? "S0002" : "B0002";
        QCOMPARE(row.id, id);
        // Despite its name, CancelOrderList is the request that loads the open orders; the
        // cancelling itself is CancelOrder.
        const int lists = m_link->requests("CancelOrderList").size();

        QString question;
        ModalCatcher<QMessageBox> answer([&](QMessageBox* box) {
            question = box->windowTitle() + "|" + box->text();
            box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        // Armed before the action, because runAction() returns only after the question box has
        // been answered.
        answer.arm();
        list->runAction(sell ? 4 : 3, row);
        QCOMPARE(question, sell ? QString("信息提示|您确定撤销选中的卖单吗？")
                                : QString("信息提示|您确定撤销选中的买单吗？"));
        // Answering no must leave the list usable at once. The short wait gives a request sent by
        // mistake the time to reach the exchange before its absence is checked.
        if (!confirm) {
            QVERIFY(list->isEnabled());
            QTest::qWait(50);
            QVERIFY(m_link->requests("CancelOrder").isEmpty());
            return;
        }
        // The list is locked from the moment the request leaves until the refetched rows are in,
        // so no second action can start on rows that are about to change.
        QVERIFY(!list->isEnabled());
        QTRY_COMPARE(m_link->requests("CancelOrder").size(), 1);
        // The whole text is matched from start to end, so an extra or missing field fails as well.
        // Only the session number is left open, since it changes with every request.
        QVERIFY(
            QRegularExpression(
                QString(R"(^\{"amount":"1","command":"CancelOrder","orderInfoId":"%1","session":"\d+"\}$)")
                    .arg(id))
                .match(m_link->requests("CancelOrder").first())
                .hasMatch());
        // Refetched with the load request, the order gone.
        QTRY_COMPARE(m_link->requests("CancelOrderList").size(), lists + 1);
        // Both lists use the same command and differ only in orderType: 2 loads the sell orders, 1
        // the buy orders. A reload with the wrong type would fill this list with the other side.
        QVERIFY(m_link->requests("CancelOrderList")
                    .last()
                    .contains(sell ? R"("orderType":"2")" : R"("orderType":"1")"));
        QTRY_VERIFY(list->isEnabled());
        QVERIFY(!list->rowIds.contains(id));
    }

    // The menu's row is kept while the question is open: an answer that
    // refills the list meanwhile does not change which order is cancelled.
    void cancelUsesTheRowAsAsked()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_2;
        load(list);
        // This snapshot holds B0001. The message sent below carries the list's own session number,
        // so the list takes it as its answer and then shows only B0009, yet the request must still
        // name B0001.
        const Row row = rowOf(list, 0);
        ModalCatcher<QMessageBox> answer([&](QMessageBox* box) {
            // The list is refilled with other rows while the box is open.
            m_trading->dispatchMessage(
                QString(R"({"session":%1,"success":true,"payload":{"total":1,"rows":[{"id":"B0009"}]}})")
                    .arg(list->session));
            box->button(QMessageBox::Ok)->click();
        });
        answer.arm();
        list->runAction(3, row);
        QTRY_COMPARE(m_link->requests("CancelOrder").size(), 1);
        QVERIFY(m_link->requests("CancelOrder").first().contains(R"("orderInfoId":"B0001")"));
    }

    void cancelDelivery()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_3;
        load(list);
        // Makes sure that the first delivery is still waiting for its details; only then does the
        // menu offer to cancel it.
        QCOMPARE(list->model()->index(0, 4).data().toString(), QString("等待填写提货详情"));
        BoxCatcher box;
        box.arm();
        list->runAction(7, rowOf(list, 0));
        QCOMPARE(box.text, QString("您确定撤销选中的提货信息吗？"));
        QTRY_COMPARE(m_link->requests("CancelPickUpGoods").size(), 1);
        // Only the start is compared, because the session number that follows differs from run to
        // run.
        QVERIFY(m_link->requests("CancelPickUpGoods")
                    .first()
                    .startsWith(R"({"command":"CancelPickUpGoods","orderInfoId":"D0001",)"));
        // Unlike a cancelled order, a cancelled delivery stays in the list and changes its status,
        // so the test waits for the cell and not for the row to vanish.
        QTRY_COMPARE(list->model()->index(0, 4).data().toString(), QString("已撤销"));
        QVERIFY(list->isEnabled());

        // Refused: the box, and no reload.
        const int lists = m_link->requests("PickupGoodsList").size();
        BoxCatcher again;
        again.arm();
        BoxCatcher failed;
        list->runAction(7, rowOf(list, 1));
        // Armed only after runAction() has returned. Armed earlier, it could catch the question
        // meant for the other catcher instead of the error box, which comes later with the
        // exchange's answer.
        failed.arm();
        QTRY_COMPARE(failed.seen, 1);
        QCOMPARE(failed.text, QString("获取数据失败"));
        QCOMPARE(m_link->requests("PickupGoodsList").size(), lists);
    }

    // The keys arrive one at a time, and a key that would make the text invalid is dropped alone.
    // With a maximum of 5, "35" keeps the 3 and refuses the 5, and "-1" loses the minus but keeps
    // the 1. Zero may be typed but never enables 确定.
    void deliverDialog_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("within the range") << 5 << "3"
                                          << "3" << true << true;
        QTest::newRow("the maximum") << 5 << "5"
                                     << "5" << true << true;
        QTest::newRow("above the maximum refused") << 5 << "6"
                                                   << "" << false << false;
        QTest::newRow("minus refused") << 5 << "-1"
                                       << "1" << true << true;
        QTest::newRow("above the maximum after a digit") << 5 << "35"
                                                         << "3" << true << true;
        QTest::newRow("letters refused") << 5 << "ab"
                                         << "" << false << false;
        QTest::newRow("zero typed: 确定 stays disabled") << 5 << "0"
                                                         << "0" << false << false;
        QTest::newRow("zeros typed: 确定 stays disabled") << 5 << "00"
                                                          << "00" << false << false;
        QTest::newRow("maximum 0: only 0, 确定 stays disabled") << 0 << "0"
                                                                << "0" << false << false;
        QTest::newRow("large maximum") << 120 << "120"
                                       << "120" << true << true;
    }
    void deliverDialog()
    {
        QFETCH(int, maximum);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, okEnabled);
        QFETCH(bool, accepted);
        KxQuillonUi_TSYDeliverDialog dialog;
        dialog.setup("600001", "庚申猴", maximum);
        QCOMPARE(dialog.form()->lab_max->text(), QString("最大可提取数量(%1)").arg(maximum));
        QCOMPARE(dialog.form()->lab_name->text(), QString("庚申猴"));
        QVERIFY(!dialog.form()->btn_ok->isEnabled());
        dialog.show();
        // Typed key by key, because the field checks its input only for typing; setText() would
        // put in "6" against a maximum of 5 without a question.
        QTest::keyClicks(dialog.form()->edt_count, typed);
        QCOMPARE(dialog.form()->edt_count->text(), kept);
        QCOMPARE(dialog.form()->btn_ok->isEnabled(), okEnabled);
        // A click on a disabled button does nothing, so in those rows the result stays at its
        // initial Rejected.
        dialog.form()->btn_ok->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QTest::keyClick(dialog.form()->edt_count, Qt::Key_End);
        // Emptying the field must disable the button again, also after a valid number had enabled
        // it.
        dialog.form()->edt_count->clear();
        QVERIFY(!dialog.form()->btn_ok->isEnabled());
    }

    // An empty address means that the request gives no page: an unknown kind, or the delivery
    // application with one of its two values missing. In the placeholder row the user "%2x" must
    // come out as %252x and not take in the value meant for place 2.
    void pageAddresses_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("address");
        const QString jump = "http://127.0.0.1:8080/vorl/KxClientService/jump.jsp?";
        QTest::newRow("listed products") << 0 << "abc" << QStringList() << jump + "fun=Masonry&u=abc&l=L&m=M";
        QTest::newRow("bank") << 1 << "abc" << QStringList() << jump + "fun=Bank&u=abc&l=L&m=M";
        QTest::newRow("user centre") << 2 << "abc" << QStringList() << jump + "fun=UCenter&u=abc&l=L&m=M";
        QTest::newRow("files") << 3 << "abc" << QStringList() << jump + "fun=File&u=abc&l=L&m=M";
        QTest::newRow("delivery application")
            << 4 << "abc" << QStringList{"1234", "10"}
            << jump + "fun=PickUpGoodsAdd&u=abc&l=L&m=M&packId=1234&totalAmount=10";
        QTest::newRow("market ignores user and keys")
            << 5 << "abc" << QStringList() << "http://mk.example/market/s/48/";
        QTest::newRow("user name with & # and Chinese stays one value")
            << 0 << "a&b#张" << QStringList() << jump + "fun=Masonry&u=a%26b%23%E5%BC%A0&l=L&m=M";
        QTest::newRow("a placeholder in a value is not filled again")
            << 4 << "%2x" << QStringList{"%3", "1"}
            << jump + "fun=PickUpGoodsAdd&u=%252x&l=L&m=M&packId=%253&totalAmount=1";
        QTest::newRow("delivery application without its values") << 4 << "abc" << QStringList{"1"} << "";
        QTest::newRow("unknown kind") << 9 << "abc" << QStringList() << "";
    }
    void pageAddresses()
    {
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(QStringList, values);
        QFETCH(QString, address);
        // The market gets a host of its own, so an address built with the wrong one of the two
        // settings shows.
        KxBuildSettings::setOverride(KxBuildSettings::kMarketWebHost, QStringLiteral("mk.example"));
        m_urls->setUser(user);
        m_urls->slot_UrlStr("L", "M");
        // Compared fully encoded, since the default text form would show the Chinese letters
        // decoded and hide a missing encoding.
        QCOMPARE(m_urls->pageAddress(kind, values).toString(QUrl::FullyEncoded), address);

        // No viewer installed here: the delivery application opens in the browser too.
        KxQuillon_TSYUrlHelper::setViewerProgram(QStringLiteral("/nonexistent/Pagelet"));
        // Has to exist before openPage(), as it notes the addresses that would otherwise go to the
        // real browser. Where no address can be built, nothing may be opened.
        KxRecordingWindowsServices services;
        m_urls->openPage(kind, values);
        QCOMPARE(services.openedUrls, address.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(address)});
    }

    // The space and '&' in the name and the '+' in the key must be encoded. A bare '+' in a query
    // is commonly read as a space, which would turn "L+" into another key.
    void deliveryRequestAddresses_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("address");
        const QString jump = "http://127.0.0.1:8080/vorl/KxClientService/jump.jsp?";
        QTest::newRow("view")
            << false << jump + "u=%E5%BC%A0%20%26&l=L%2B&m=M&fun=PickUpGoodsView&packId=D0003&totalAmount=2";
        QTest::newRow("change")
            << true << jump + "u=%E5%BC%A0%20%26&l=L%2B&m=M&fun=PickUpGoodsEdit&packId=D0003&totalAmount=2";
    }
    void deliveryRequestAddresses()
    {
        QFETCH(bool, change);
        QFETCH(QString, address);
        // These addresses are built by a static function from the globals, not from the user and
        // keys given to m_urls, so the globals are what has to be set.
        currentUserName = "张 &";
        pageKeyL = "L+";
        pageKeyM = "M";
        QCOMPARE(
            KxQuillon_TSYUrlHelper::deliveryRequestAddress(change, "D0003", "2").toString(QUrl::FullyEncoded),
            address);
    }

    // A host setting may name its scheme: every page on that server, in the
    // browser and in the viewer, then goes there by it. A setting without
    // one is the plain http of settings files written before.
    void webHostSchemes_data()
    {
        QTest::addColumn<QString>("webHost");
        QTest::addColumn<QString>("marketHost");
        QTest::addColumn<QString>("web"); // how every page address on each server starts
        QTest::addColumn<QString>("market");
        QTest::newRow("host alone: http") << "127.0.0.1:8080"
                                          << "127.0.0.1:8081"
                                          << "http://127.0.0.1:8080"
                                          << "http://127.0.0.1:8081";
        QTest::newRow("https") << "https://127.0.0.1:8443"
                               << "https://127.0.0.1"
                               << "https://127.0.0.1:8443"
                               << "https://127.0.0.1";
        QTest::newRow("http named") << "http://127.0.0.1:8080"
                                    << "http://127.0.0.1"
                                    << "http://127.0.0.1:8080"
                                    << "http://127.0.0.1";
        // The scheme comes out in small letters, and one or more slashes at the end are dropped;
        // otherwise the path behind it would start with a double slash.
        QTest::newRow("trailing slash and capitals") << "HTTPS://127.0.0.1:8443/"
                                                     << "https://127.0.0.1//"
                                                     << "https://127.0.0.1:8443"
                                                     << "https://127.0.0.1";
        QTest::newRow("one https, one not") << "127.0.0.1:8080"
                                            << "https://127.0.0.1"
                                            << "http://127.0.0.1:8080"
                                            << "https://127.0.0.1";
    }
    void webHostSchemes()
    {
        QFETCH(QString, webHost);
        QFETCH(QString, marketHost);
        QFETCH(QString, web);
        QFETCH(QString, market);
        KxBuildSettings::setOverride(KxBuildSettings::kClientWebHost, webHost);
        KxBuildSettings::setOverride(KxBuildSettings::kMarketWebHost, marketHost);
        m_urls->setUser("abc");
        m_urls->slot_UrlStr("L", "M");
        // Name and keys are set twice with the same values, because openPage() takes them from
        // m_urls while the agreement and delivery view addresses take them from the globals.
        currentUserName = "abc";
        pageKeyL = "L";
        pageKeyM = "M";
        const QString jump = web + "/vorl/KxClientService/jump.jsp?";

        KxRecordingWindowsServices services;
        m_urls->openPage(KxQuillon_TSYUrlHelper::PageBank, {});
        m_urls->openPage(KxQuillon_TSYUrlHelper::PageMarket, {});
        // The count is checked before the entries are read, since at() on a missing one would
        // abort the whole test program.
        QCOMPARE(services.openedUrls.size(), 2);
        QCOMPARE(services.openedUrls.at(0).toString(QUrl::FullyEncoded), jump + "fun=Bank&u=abc&l=L&m=M");
        QCOMPARE(services.openedUrls.at(1).toString(QUrl::FullyEncoded), market + "/market/s/48/");
        // The agreement page of an order refused for want of it.
        QCOMPARE(KxOrderTicket::agreementUrl().toString(QUrl::FullyEncoded),
                 jump + "u=abc&l=L&m=M&fun=ProtocolsUrl");

        QTemporaryDir dir;
        const QString viewer = writeFakeViewer(dir);
        KxQuillon_TSYUrlHelper::setViewerProgram(viewer);
        m_urls->openPage(KxQuillon_TSYUrlHelper::PageDeliveryApplication, {"1234", "10"});
        // The second viewer starts only after the first has written its two lines. Both append to
        // one file, so this fixes the order that the comparison below relies on.
        QTRY_COMPARE(argumentLines(viewer).size(), 2);
        KxQuillon_TSYUrlHelper::startViewer(
            KxQuillon_TSYUrlHelper::deliveryRequestAddress(false, "D0001", "2"), "查看提货", m_urls.get());
        QTRY_COMPARE(argumentLines(viewer).size(), 4);
        QCOMPARE(argumentLines(viewer),
                 (QStringList{"/" + jump + "fun=PickUpGoodsAdd&u=abc&l=L&m=M&packId=1234&totalAmount=10",
                              "/提货申请",
                              "/" + jump + "u=abc&l=L&m=M&fun=PickUpGoodsView&packId=D0001&totalAmount=2",
                              "/查看提货"}));
    }

    // The delivery application runs in the viewer; each viewer's end reloads
    // the lists on the current tabs.
    void deliveryViewerEndReloads()
    {
        QTemporaryDir dir;
        const QString viewer = writeFakeViewer(dir);
        QVERIFY(!viewer.isEmpty());
        KxQuillon_TSYUrlHelper::setViewerProgram(viewer);
        m_urls->setUser("abc");
        m_urls->slot_UrlStr("L", "M");
        load(ui()->tab_1);
        load(ui()->tab_13);
        // Taken after both lists have loaded, so only the reloads caused by the viewers are
        // counted from here.
        const int holdings = m_link->requests("HoldCommoditiesList").size();

        // Two viewers run side by side and each end must bring its own reload, hence two more
        // requests. The amounts 10 and 11 tell the two starts apart.
        m_urls->openPage(4, {"1234", "10"});
        m_urls->openPage(4, {"1234", "11"});
        QTRY_COMPARE(m_link->requests("HoldCommoditiesList").size(), holdings + 2);
        QTRY_COMPARE(argumentLines(viewer).size(), 4);
        const QStringList lines = argumentLines(viewer);
        const QString jump = "/http://127.0.0.1:8080/vorl/KxClientService/"
                             "jump.jsp?fun=PickUpGoodsAdd&u=abc&l=L&m=M&packId=1234";
        // The viewers may write in either order, so the lines are looked up one by one and not
        // compared as a whole list.
        QVERIFY(lines.contains(jump + "&totalAmount=10"));
        QVERIFY(lines.contains(jump + "&totalAmount=11"));
        QCOMPARE(lines.count("/提货申请"), 2);
    }

    // Without the viewer installed the page opens in the browser.
    void deliveryWithoutViewer()
    {
        KxQuillon_TSYUrlHelper::setViewerProgram(QStringLiteral("/nonexistent/Pagelet"));
        KxRecordingWindowsServices services;
        m_urls->openPage(4, {"1234", "10"});
        QCOMPARE(services.openedUrls.size(), 1);
    }

    // "提货" on a holdings row: the quantity dialog, then the application page.
    void deliverFromHoldings()
    {
        QTemporaryDir dir;
        const QString viewer = writeFakeViewer(dir);
        KxQuillon_TSYUrlHelper::setViewerProgram(viewer);
        std::unique_ptr<KxQuillon_DataPool> own;
        KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        // A pool made by an earlier step is used as it is. Only when there is none does the test
        // make one, which then lives until the end of this test.
        if (!pool) {
            own = std::make_unique<KxQuillon_DataPool>();
            pool = own.get();
        }
        const int market = pool->addMarket("邮票", "1", 1, QDateTime());
        // The holdings row knows only the product's code; its pack id 11, which the page address
        // needs, is looked up in the pool under 600001.
        pool->addMerp(market, "600001", "庚申猴", 0.01, 11, QDateTime());
        m_urls->setUser("abc");
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_1;
        load(list);
        QString maximum;
        ModalCatcher<KxQuillonUi_TSYDeliverDialog> quantity([&](KxQuillonUi_TSYDeliverDialog* d) {
            maximum = d->form()->lab_max->text();
            // The dialog was already tried with typed keys in deliverDialog(); here a valid number
            // is enough to enable the button.
            d->form()->edt_count->setText("7");
            d->form()->btn_ok->click();
        });
        quantity.arm();
        list->runAction(0, rowOf(list, 0));
        // The maximum offered is the 80 pieces of this row, not a number from the pool.
        QCOMPARE(maximum, QString("最大可提取数量(80)"));
        QTRY_COMPARE(argumentLines(viewer).size(), 2);
        QVERIFY(argumentLines(viewer).first().endsWith("packId=11&totalAmount=7"));

        // A product the pool does not know.
        ModalCatcher<KxQuillonUi_TSYDeliverDialog> again([&](KxQuillonUi_TSYDeliverDialog* d) {
            d->form()->edt_count->setText("1");
            d->form()->btn_ok->click();
        });
        again.arm();
        BoxCatcher missing;
        // The two catchers wait for different kinds of window, so both can be armed at once. They
        // have to be: the message box comes up inside the same runAction() call, directly after
        // the quantity is accepted.
        missing.arm();
        list->runAction(0, rowOf(list, 2));
        QCOMPARE(missing.seen, 1);
        QCOMPARE(missing.text, QString("没有找到商品信息"));
    }

    // Logout: one "Out", the window hidden at once, the end 1.5 s later, and
    // no relogin dialog when the link ends meanwhile.
    void logout_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("withLink");
        QTest::newRow("confirmed") << true << true;
        QTest::newRow("cancelled") << false << true;
        QTest::newRow("confirmed without a link") << true << false;
    }
    void logout()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, withLink);
        // end() also sets the current link to null, so the logout meets a program that is not
        // logged in.
        if (!withLink)
            m_link->end();
        KxQuillon_DataManager manager;
        int relogins = 0;
        // Counts the login dialogs the manager would open when the link ends. It must stay at 0 in
        // every row.
        manager.hooks.runLoginDialog = [&relogins](int, const QString&) { ++relogins; };
        // Replaces the program's quit before the logout can set it off, because a real quit would
        // end the test run. Its destructor gives the old behaviour back.
        QuitWatch quit;
        // Stands in for the application, which hides its main window.
        struct RecordingShell : KxShell
        {
            int hides = 0;
            void execFunc(int, const QVariant&) override {}
            std::optional<bool> tradingVisible() const override { return std::nullopt; }
            void setTradingVisible(bool) override {}
            bool isVisitorLogin() const override { return false; }
            void hideMainWindow() override { ++hides; }
        } shell;
        KxShell::install(&shell);
        QWidget parent;
        ModalCatcher<KxQuillonUi_TSYQuitDialog> answer([&](KxQuillonUi_TSYQuitDialog* d) {
            quit.answered();
            (confirm ? d->form()->btn_ok : d->form()->btn_cancel)->click();
        });
        answer.arm();
        KxQuillonUi_TSYQuitDialog::runLogout(&parent);
        QCOMPARE(answer.seen, 1);
        // runLogout() returns with the window hidden but the program still running; the quit comes
        // later from the event loop.
        QCOMPARE(quit.quits, 0);
        QCOMPARE(shell.hides, confirm ? 1 : 0);
        if (confirm && withLink) {
            // The mark has to be set before the link ends below, because the end of the link would
            // otherwise ask for a new login.
            QCOMPARE(manager.programEnding, true);
            QTRY_COMPARE(m_link->requests("Out").size(), 1);
            QVERIFY(QRegularExpression(R"(^\{"command":"Out","session":"\d+"\}$)")
                        .match(m_link->requests("Out").first())
                        .hasMatch());
            // The server ends the session: no relogin while the program ends.
            connect(m_link->link.get(), &QThread::finished, &manager,
                    &KxQuillon_DataManager::slot_LoginThreadEnd);
            // The finished signal comes from the link's own thread, so the manager's slot runs
            // only when this thread handles events again, which happens during the wait for the
            // quit below.
            m_link->link->stop();
            QVERIFY(m_link->link->wait(5000));
        }
        if (confirm) {
            // The timeout is far longer than the delay so that a busy machine does not fail the
            // test. The lower bound of 1200 ms after it leaves some room below 1500 and still
            // rules out an immediate quit.
            QTRY_COMPARE_WITH_TIMEOUT(quit.quits, 1, 20000);
            // The program ends 1.5 s after the answer, not at once.
            QVERIFY2(quit.quitAfterMs >= 1200, QByteArray::number(quit.quitAfterMs).constData());
        } else {
            // Gives an "Out" sent by mistake time to arrive before its absence is checked at the
            // end.
            QTest::qWait(50);
        }
        QCOMPARE(relogins, 0);
        if (!confirm)
            QVERIFY(m_link->requests("Out").isEmpty());
    }
};

// Dialogs, lists and message boxes are real widgets here, so the tests run with the application
// object this main creates.
QTEST_MAIN(TestListActions)
#include "tst_listactions.moc"
