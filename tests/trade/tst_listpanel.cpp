// The paged trading lists: the column language cell by cell, paging through
// the local exchange's lists (footer, buttons, pages beyond the end, the
// sell-order filter kept on every page), reloads on pushes and after a
// cancel, failures, and the trading area's state after a login.

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "market/KxQuillon_DataPool.h"
#include "net/KxJsonReader.h"
#include "tests/support/DialogDriving.h"
#include "tests/trade/TradeLink.h"
#include "trade/KxQuillonUi_TSYHoldWidget.h"
#include "trade/KxQuillonUi_TSYInOutMoneyWidget.h"
#include "trade/KxQuillonUi_TSYStorageFeeWidget.h"
#include "trade/KxQuillonUi_TSYTransFundWidget.h"
#include "trade/KxQuillon_TSYListColumns.h"
#include "trade/KxTradeMoney.h"
#include "ui_KxQuillonTessaryUi.h"
#include "ui_KxQuillonUi_TSYHoldWidget.h"

namespace {

QString footer(KxQuillonUi_TSYHoldWidget* list)
{
    return list->form()->label->text();
}

// Which paging buttons are enabled: "<<" back ones, ">>" forward ones.
QString buttons(KxQuillonUi_TSYHoldWidget* list)
{
    const Ui::KxQuillonUi_TSYHoldWidget* f = list->form();
    QString s;
    s += f->firstpage->isEnabled() && f->previouspage->isEnabled() ? "<<" : "--";
    s += f->nextpage->isEnabled() && f->lastpage->isEnabled() ? ">>" : "--";
    return s;
}

QStringList column(KxQuillonUi_TSYHoldWidget* list, int c)
{
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->model()->index(r, c).data().toString();
    return texts;
}

} // namespace

class TestListPanel : public QObject
{
    Q_OBJECT
    std::unique_ptr<KxQuillonTessaryUi> m_trading;
    std::unique_ptr<TradeLink> m_link;

    Ui::KxQuillonTessaryUi* ui() const { return m_trading->form(); }

    // Another login, the way the login dialog makes one: the link ends, a new
    // one logs in, then the main window's after-login step.
    void relogin(const QString& user, const QString& password)
    {
        m_link->end();
        QVERIFY(m_link->logIn(m_trading.get(), user, password));
        m_trading->showTradePage();
    }

    // Shows a tab of one of the two pages and waits for its load.
    void visit(QWidget* tab)
    {
        const bool assets = ui()->tabWidget_2->indexOf(tab) >= 0;
        (assets ? ui()->t2 : ui()->t0)->click();
        (assets ? ui()->tabWidget_2 : ui()->tabWidget)->setCurrentWidget(tab);
        QVERIFY(tab->isVisible());
        QTRY_VERIFY(tab->isEnabled());
    }

    // Every data panel of the trading area.
    QList<QWidget*> panels() const
    {
        QList<QWidget*> all;
        for (QTabWidget* tabs : {ui()->tabWidget, ui()->tabWidget_2})
            for (int i = 0; i < tabs->count(); ++i)
                all << tabs->widget(i);
        return all;
    }

    // Loads a list and waits for its answer.
    void load(KxQuillonUi_TSYHoldWidget* list)
    {
        list->loaded = false;
        list->requestData();
        QVERIFY(!list->isEnabled());
        QTRY_VERIFY(list->isEnabled());
    }

private slots:
    void init()
    {
        m_trading = std::make_unique<KxQuillonTessaryUi>();
        m_link = std::make_unique<TradeLink>();
        QVERIFY(m_link->logIn(m_trading.get()));
    }
    void cleanup()
    {
        m_link.reset();
        m_trading.reset();
    }

    void columns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("cellsSoFar");
        QTest::addColumn<QString>("text");
        const QStringList none;
        const QStringList holding{"600001", "猴票", "100", "80", "20", "0", "版", "2.50"};
        QTest::newRow("empty key") << ""
                                   << R"({"":"x"})" << none << "";
        QTest::newRow("time of the epoch, local") << "&tcreateTime"
                                                  << R"({"createTime":0})" << none << "1970/1/1 08:00:00";
        QTest::newRow("time, month and day unpadded")
            << "&tcreateTime"
            << R"({"createTime":1714960800000})" << none << "2024/5/6 10:00:00";
        QTest::newRow("time as a text")
            << "&tcreateTime"
            << R"({"createTime":"1500000000000"})" << none << "2017/7/14 10:40:00";
        QTest::newRow("time not a number: the epoch")
            << "&tcreateTime"
            << R"({"createTime":"soon"})" << none << "1970/1/1 08:00:00";
        QTest::newRow("time missing: the epoch") << "&tcreateTime"
                                                 << "{}" << none << "1970/1/1 08:00:00";
        QTest::newRow("mapped value") << "&morderType"
                                      << R"({"orderType":"buy"})" << none << "买";
        QTest::newRow("delivery status") << "&mstatus"
                                         << R"({"status":"toFillIn"})" << none << "等待填写提货详情";
        QTest::newRow("number mapped through its text") << "&mlogtype"
                                                        << R"({"logtype":1})" << none << "入金";
        QTest::newRow("unmapped value unchanged") << "&morderType"
                                                  << R"({"orderType":"xyz"})" << none << "xyz";
        QTest::newRow("mapped null shows null") << "&morderType"
                                                << R"({"orderType":null})" << none << "null";
        QTest::newRow("mapped missing is empty") << "&morderType"
                                                 << "{}" << none << "";
        QTest::newRow("fen as yuan") << "&damount"
                                     << R"({"amount":1250})" << none << "12.50";
        QTest::newRow("fen as a text") << "&damount"
                                       << R"({"amount":"1250"})" << none << "12.50";
        QTest::newRow("fen with a fraction rounds to the fen") << "&damount"
                                                               << R"({"amount":12.5})" << none << "0.13";
        QTest::newRow("negative fen keep their sign") << "&damount"
                                                      << R"({"amount":-500})" << none << "-5.00";
        QTest::newRow("beyond 32 bits") << "&damount"
                                        << R"({"amount":9876543210})" << none << "98765432.10";
        QTest::newRow("fen not a number") << "&damount"
                                          << R"({"amount":"abc"})" << none << "0.00";
        QTest::newRow("number, two decimals") << "&DbasePrice"
                                              << R"({"basePrice":3.14159})" << none << "3.14";
        QTest::newRow("number without grouping") << "&DbasePrice"
                                                 << R"({"basePrice":1234567.891})" << none << "1234567.89";
        QTest::newRow("number not a number") << "&DbasePrice"
                                             << R"({"basePrice":"abc"})" << none << "nan";
        QTest::newRow("product of shown cells") << "&M2,7"
                                                << "{}" << holding << "250.00";
        QTest::newRow("product, one column only") << "&M2"
                                                  << "{}" << holding << "";
        QTest::newRow("product, three columns") << "&M2,7,1"
                                                << "{}" << holding << "";
        QTest::newRow("product, column not a number") << "&M2,x"
                                                      << "{}" << holding << "";
        QTest::newRow("product, cell not a number") << "&M1,7"
                                                    << "{}" << holding << "";
        QTest::newRow("product, column not yet shown") << "&M2,9"
                                                       << "{}" << holding << "";
        QTest::newRow("plain field") << "packCode"
                                     << R"({"packCode":"600001"})" << none << "600001";
        QTest::newRow("plain number") << "price"
                                      << R"({"price":12.5})" << none << "12.5";
        QTest::newRow("plain milliseconds without exponent")
            << "t"
            << R"({"t":1714960800000})" << none << "1714960800000";
        QTest::newRow("plain null is empty") << "packCode"
                                             << R"({"packCode":null})" << none << "";
        QTest::newRow("plain text null is empty") << "packCode"
                                                  << R"({"packCode":"null"})" << none << "";
        QTest::newRow("prefixes are case-sensitive") << "&Tx"
                                                     << R"({"x":5,"&Tx":"whole key"})" << none << "whole key";
    }
    void columns()
    {
        QFETCH(QString, key);
        QFETCH(QString, row);
        QFETCH(QStringList, cellsSoFar);
        QFETCH(QString, text);
        QScriptEngine engine;
        const QScriptValue object = KxJsonReader::readScriptValue(&engine, row);
        QCOMPARE(KxQuillon_TSYListColumns::cellText(key, object, cellsSoFar), text);
    }

    void pagingThroughHoldings()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_6;
        load(list);
        QCOMPARE(footer(list), QString("共23条记录，每页10条，页码1/3"));
        QCOMPARE(buttons(list), QString("-->>"));
        QCOMPARE(list->model()->rowCount(), 10);
        QCOMPARE(list->model()->horizontalHeaderItem(8)->text(), QString("总价值"));
        // Quantity held times today's listing price.
        QCOMPARE(list->model()->index(0, 8).data().toString(), QString("1000.00"));

        struct Step
        {
            QPushButton* button;
            QString footer;
            QString buttons;
            int rows;
        };
        const Ui::KxQuillonUi_TSYHoldWidget* f = list->form();
        const QList<Step> steps{
            {f->nextpage, "共23条记录，每页10条，页码2/3", "<<>>", 10},
            {f->lastpage, "共23条记录，每页10条，页码3/3", "<<--", 3},
            {f->previouspage, "共23条记录，每页10条，页码2/3", "<<>>", 10},
            {f->firstpage, "共23条记录，每页10条，页码1/3", "-->>", 10},
        };
        for (const Step& step : steps) {
            step.button->click();
            QVERIFY(!list->isEnabled());
            QTRY_VERIFY(list->isEnabled());
            QCOMPARE(footer(list), step.footer);
            QCOMPARE(buttons(list), step.buttons);
            QCOMPARE(list->model()->rowCount(), step.rows);
        }
        QCOMPARE(
            m_link->requests("HoldCommoditiesList").last(),
            QString(
                R"({"catalogId":"48","command":"HoldCommoditiesList","page":"1","rows":"10","session":"%1"})")
                .arg(list->session));

        // A button that cannot move still asks again for the same page.
        const int asked = m_link->requests("HoldCommoditiesList").size();
        list->on_firstpage_clicked();
        QTRY_VERIFY(list->isEnabled());
        QCOMPARE(m_link->requests("HoldCommoditiesList").size(), asked + 1);

        // A page beyond the end (the list shrank meanwhile) is kept, not clamped.
        list->page = 9;
        list->requestPage();
        QTRY_VERIFY(list->isEnabled());
        QCOMPARE(footer(list), QString("共23条记录，每页10条，页码9/3"));
        QCOMPARE(buttons(list), QString("<<--"));
        QCOMPARE(list->model()->rowCount(), 0);
    }

    // A page reaches the table a row at a time: filled cell by cell, every
    // cell was a change that the view and its headers worked through.
    void pageArrivesRowByRow()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_6;
        QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
        load(list);
        QCOMPARE(list->model()->rowCount(), 10);
        QCOMPARE(column(list, 8).first(), QString("1000.00"));
        QCOMPARE(changed.count(), 0);
        // The next page replaces the rows under the same headers.
        list->form()->nextpage->click();
        QTRY_VERIFY(list->isEnabled());
        QCOMPARE(column(list, 8).size(), 10);
        QCOMPARE(list->model()->columnCount(), 9);
        QCOMPARE(list->model()->horizontalHeaderItem(8)->text(), QString("总价值"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!inserted.isEmpty());
        for (const QList<QVariant>& rows : qAsConst(inserted))
            QCOMPARE(rows.at(2).toInt(), rows.at(1).toInt());
    }

    // What a list's table looks like over its life: no header until its
    // first page, then the list's header above the rows, the rows below it
    // (not under it), kept over later pages, an empty page and a relogin.
    void headerComesWithTheFirstPage_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("listSize"); // -1: the exchange's own
        QTest::addColumn<QStringList>("headerEnds");
        QTest::addColumn<int>("columns");
        QTest::newRow("holdings") << "tab_1" << -1 << QStringList{"商品代码", "总价值"} << 9;
        QTest::newRow("sell orders") << "tab" << -1 << QStringList{"商品代码", "挂单时间"} << 10;
        QTest::newRow("no deliveries") << "tab_3" << 0 << QStringList{"提货申请人", "提货状态"} << 5;
        QTest::newRow("assets holdings") << "tab_6" << -1 << QStringList{"商品代码", "总价值"} << 9;
        QTest::newRow("fund log") << "tab_13" << -1 << QStringList{"交易时间", "摘要信息"} << 4;
    }
    void headerComesWithTheFirstPage()
    {
        QFETCH(QString, tab);
        QFETCH(int, listSize);
        QFETCH(QStringList, headerEnds);
        QFETCH(int, columns);
        auto* list = m_trading->findChild<KxQuillonUi_TSYHoldWidget*>(tab);
        QVERIFY(list);
        if (listSize >= 0)
            m_link->server->tradingDesk().setListSize(list->command, listSize);
        QTableView* table = list->form()->tableView;
        QHeaderView* header = table->horizontalHeader();
        auto checkHeaderOverRows = [&](int rows) {
            QVERIFY(header->isVisibleTo(list));
            QCOMPARE(header->count(), columns);
            QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), headerEnds.first());
            QCOMPARE(header->model()->headerData(columns - 1, Qt::Horizontal).toString(), headerEnds.last());
            QVERIFY(header->height() > 0);
            QCOMPARE(table->viewport()->y(), header->geometry().bottom() + 1);
            QCOMPARE(list->model()->rowCount(), rows);
            // The columns share the table's width.
            QCOMPARE(header->length(), table->viewport()->width());
        };
        m_trading->resize(1021, 278);
        m_trading->show();
        const bool assets = ui()->tabWidget_2->indexOf(list) >= 0;
        (assets ? ui()->t2 : ui()->t0)->click();
        (assets ? ui()->tabWidget_2 : ui()->tabWidget)->setCurrentWidget(list);
        // Its first page is asked for (answers come through the event loop):
        // meanwhile the table shows no header, and gives it no room.
        QVERIFY(list->isVisible());
        QVERIFY(!list->isEnabled());
        QCOMPARE(table->viewport()->y(), table->frameWidth());
        QTRY_VERIFY(list->isEnabled());
        checkHeaderOverRows(int(qMin<qint64>(list->rowsPerPage, list->totalRecords)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(list->totalRecords > 0, listSize != 0);

        if (list->pageCount > 1) {
            list->form()->nextpage->click();
            QTRY_VERIFY(list->isEnabled());
            checkHeaderOverRows(int(qMin<qint64>(list->rowsPerPage, list->totalRecords - list->rowsPerPage)));
            if (QTest::currentTestFailed())
                return;
        }
        // A page beyond the end: no rows, the header stays.
        list->page = 99;
        list->requestPage();
        QTRY_VERIFY(list->isEnabled());
        checkHeaderOverRows(0);
        if (QTest::currentTestFailed())
            return;

        relogin("publisher", "pub123");
        visit(list);
        QCOMPARE(list->page, 1);
        checkHeaderOverRows(int(qMin<qint64>(list->rowsPerPage, list->totalRecords)));
    }

    // The assets page's holdings fill behind the trading page at a login:
    // turned to, they show their header above the rows at once, not only
    // once their reload is answered.
    void listFilledOffScreenShowsItsHeaderWhenTurnedTo()
    {
        m_trading->resize(1021, 278);
        m_trading->show();
        m_trading->showTradePage();
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_6;
        QTRY_VERIFY(list->loaded && list->isEnabled());
        QVERIFY(!list->isVisible());
        QCOMPARE(list->model()->rowCount(), 10);
        ui()->t2->click();
        ui()->tabWidget_2->setCurrentWidget(list);
        QVERIFY(list->isVisible());
        QTableView* table = list->form()->tableView;
        QHeaderView* header = table->horizontalHeader();
        for (int answered = 0; answered < 2; ++answered) {
            if (answered)
                QTRY_VERIFY(list->isEnabled());
            QVERIFY(header->isVisible());
            QVERIFY(header->height() > 0);
            QCOMPARE(table->viewport()->y(), header->geometry().bottom() + 1);
            QCOMPARE(header->length(), table->viewport()->width());
            QCOMPARE(list->model()->rowCount(), 10);
        }
    }

    void emptyList()
    {
        m_link->server->tradingDesk().setListSize("PickupGoodsList", 0);
        load(ui()->tab_3);
        QCOMPARE(footer(ui()->tab_3), QString("共0条记录，每页10条，页码1/0"));
        QCOMPARE(buttons(ui()->tab_3), QString("----"));
        QVERIFY(ui()->tab_3->rowIds.isEmpty());
    }

    // Every page of the sell orders asks for sell orders.
    void sellOrdersKeepTheirFilterOnEveryPage()
    {
        KxSim_TradingDesk& desk = m_link->server->tradingDesk();
        for (int i = 0; i < 12; ++i) {
            QVariantMap order{{"command", "PubOrder"},
                              {"goodsId", "11"},
                              {"amount", "1"},
                              {"price", "10"},
                              {"orderType", "2"}};
            desk.handle(order);
        }
        KxQuillonUi_TSYHoldWidget* sells = ui()->tab;
        load(sells);
        QCOMPARE(footer(sells), QString("共15条记录，每页10条，页码1/2"));
        sells->form()->nextpage->click();
        QTRY_VERIFY(sells->isEnabled());
        QCOMPARE(column(sells, 8), (QStringList{"卖", "卖", "卖", "卖", "卖"}));
        QCOMPARE(sells->rowIds, (QStringList{"S0005", "S0004", "S0001", "S0002", "S0003"}));
        QVERIFY(m_link->requests("CancelOrderList").last().contains(R"("orderType":"2","page":"2")"));

        load(ui()->tab_4);
        ui()->tab_4->form()->lastpage->click();
        QTRY_VERIFY(ui()->tab_4->isEnabled());
        QVERIFY(m_link->requests("TransHistoryList").last().startsWith(R"({"applyValidityDays":"0",)"));
    }

    // The order push (after an order) and the deal push reload the current
    // tab of each tab widget, the hidden page's too; the others go stale.
    void pushesReloadCurrentTabs_data()
    {
        QTest::addColumn<QString>("push");
        QTest::newRow("order push") << "order";
        QTest::newRow("deal push") << "deal";
        QTest::newRow("push after an order") << "PubOrder";
    }
    void pushesReloadCurrentTabs()
    {
        QFETCH(QString, push);
        QCOMPARE(m_trading->tabWidget()->currentWidget(), ui()->tab_1);
        QCOMPARE(m_trading->tabWidget_2()->currentWidget(), ui()->tab_13);
        load(ui()->tab_1);
        load(ui()->tab_13);
        load(ui()->tab_2);
        const int holdings = m_link->requests("HoldCommoditiesList").size();
        const int funds = m_link->requests("TransFundItemList").size();
        const int buys = m_link->requests("CancelOrderList").size();
        if (push == "order") {
            m_link->server->pushOrderNotice();
        } else if (push == "deal") {
            m_link->server->pushDealNotice();
        } else {
            QVariantMap order{{"command", "PubOrder"}, {"goodsId", 11},          {"amount", 1},
                              {"price", 10},           {"applyValidityDays", 0}, {"orderType", 1}};
            m_trading->sendRequest(order, QVariant());
        }
        QTRY_COMPARE(m_link->requests("HoldCommoditiesList").size(), holdings + 1);
        QTRY_COMPARE(m_link->requests("TransFundItemList").size(), funds + 1);
        QTRY_VERIFY(ui()->tab_1->isEnabled() && ui()->tab_13->isEnabled());
        QCOMPARE(m_link->requests("CancelOrderList").size(), buys);
        QVERIFY(!ui()->tab_2->loaded);
        QVERIFY(ui()->tab_1->loaded);
    }

    // A cancel's answer refetches the list with its load request.
    void cancelAnswerReloads()
    {
        KxQuillonUi_TSYHoldWidget* buys = ui()->tab_2;
        load(buys);
        QCOMPARE(buys->rowIds.first(), QString("B0001"));
        const int asked = m_link->requests("CancelOrderList").size();
        QVariantMap cancel{{"command", "CancelOrder"}, {"orderInfoId", buys->rowIds.first()}, {"amount", 1}};
        buys->session = m_trading->sendRequest(cancel, 3);
        buys->setEnabled(false);
        QTRY_COMPARE(m_link->requests("CancelOrderList").size(), asked + 1);
        QVERIFY(m_link->requests("CancelOrderList").last().contains(R"("orderType":"1")"));
        QTRY_VERIFY(buys->isEnabled());
        QCOMPARE(buys->rowIds.first(), QString("B0002"));
        QCOMPARE(footer(buys), QString("共11条记录，每页10条，页码1/2"));
    }

    void failedAnswerKeepsTheTable()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_5;
        load(list);
        QCOMPARE(list->model()->rowCount(), 10);
        KxSim_LoginServer::TradingFault fault;
        fault.members.insert("success", "false");
        m_link->server->overrideNext("PubOrderHistoryList", fault);
        BoxCatcher box;
        box.arm();
        list->loaded = false;
        list->requestData();
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("Tessary邮票钱币"));
        QCOMPARE(box.text, QString("获取数据失败"));
        QVERIFY(list->isEnabled());
        QVERIFY(!list->loaded);
        QCOMPARE(list->model()->rowCount(), 10);
    }

    // Only the answer to the latest request counts; without a link the
    // panel waits, disabled.
    void answersToOtherSessions()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_12;
        m_link->end();
        list->requestData();
        QCOMPARE(list->session, -1);
        QVERIFY(!list->isEnabled());
        list->session = 40;
        m_trading->dispatchMessage(R"({"session":39,"success":true,"payload":{"total":1,"rows":[{}]}})");
        QVERIFY(!list->isEnabled());
        m_trading->dispatchMessage(
            R"({"session":40,"success":true,"payload":{"total":1,"rows":[{},7,"x"]}})");
        QVERIFY(list->isEnabled());
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(footer(list), QString("共1条记录，每页10条，页码1/1"));
        list->session = 41;
        m_trading->dispatchMessage(R"({"session":41,"success":true})");
        QCOMPARE(footer(list), QString("共0条记录，每页10条，页码1/0"));
    }

    // The paging buttons wait for a filled page: before it there is no page
    // count, and the page never goes below 1.
    void pagingBeforeAnyPage()
    {
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_4;
        QCOMPARE(buttons(list), QString("----"));
        KxSim_LoginServer::TradingFault fault;
        fault.members.insert("success", false);
        m_link->server->overrideNext("TransHistoryList", fault);
        BoxCatcher box;
        box.arm();
        list->requestData();
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.text, QString("获取数据失败"));
        QTRY_VERIFY(list->isEnabled());
        QCOMPARE(buttons(list), QString("----"));

        // Were "末页" pressed all the same: page 1, never 0, now and on every
        // reload after it.
        list->on_lastpage_clicked();
        QCOMPARE(list->page, 1);
        QTRY_VERIFY(list->isEnabled());
        QVERIFY(m_link->requests("TransHistoryList").last().contains(R"("page":"1")"));
        QCOMPARE(footer(list), QString("共14条记录，每页10条，页码1/2"));
        QCOMPARE(buttons(list), QString("-->>"));
        list->page = 0;
        load(list);
        QCOMPARE(list->page, 1);
        QVERIFY(m_link->requests("TransHistoryList").last().contains(R"("page":"1")"));
        QCOMPARE(footer(list), QString("共14条记录，每页10条，页码1/2"));

        // An empty list has no last page either.
        m_link->server->tradingDesk().setListSize("TransHistoryList", 0);
        load(list);
        list->on_lastpage_clicked();
        QCOMPARE(list->page, 1);
        QTRY_VERIFY(list->isEnabled());
        QCOMPARE(footer(list), QString("共0条记录，每页10条，页码1/0"));
    }

    // What one login asks, by where the trading area stands when it comes:
    // each panel on screen shows this login's data, asked for once.
    void loginAsksEachPanelOnce_data()
    {
        QTest::addColumn<QString>("before"); // the screen before the login
        QTest::addColumn<bool>("relogin");
        QTest::addColumn<QStringList>("asked"); // what showTradePage asks
        const QStringList holdingsTwice{"HoldCommoditiesList", "HoldCommoditiesList"};
        QTest::newRow("first login, area not shown")
            << "hidden" << false << QStringList{"HoldCommoditiesList"};
        QTest::newRow("first login, assets page shown") << "tab_13" << false << holdingsTwice;
        QTest::newRow("relogin, the holdings on screen") << "tab_1" << true << holdingsTwice;
        QTest::newRow("relogin, the deliveries on screen") << "tab_3" << true << holdingsTwice;
        QTest::newRow("relogin, the funds on screen") << "tab_14" << true << holdingsTwice;
        QTest::newRow("relogin, the assets page on screen") << "tab_12" << true << holdingsTwice;
        // The main window shows the area before its trading page: the
        // holdings that show loaded are not asked again.
        QTest::newRow("relogin, area shown by the login")
            << "shownByLogin" << true << QStringList{"HoldCommoditiesList"};
    }
    void loginAsksEachPanelOnce()
    {
        QFETCH(QString, before);
        QFETCH(bool, relogin);
        QFETCH(QStringList, asked);
        m_trading->resize(1021, 278);
        if (relogin) {
            m_trading->show();
            m_trading->showTradePage();
            QTRY_VERIFY(ui()->tab_1->loaded && ui()->tab_6->loaded);
            if (before != "shownByLogin")
                visit(m_trading->findChild<QWidget*>(before));
            else
                m_trading->hide();
            m_link->end();
            QVERIFY(m_link->logIn(m_trading.get(), "publisher", "pub123"));
            if (before == "shownByLogin") {
                m_trading->show();
                QTRY_VERIFY(ui()->tab_1->loaded);
            }
        } else if (before != "hidden") {
            m_trading->show();
            QTRY_VERIFY(m_trading->findChild<KxQuillonUi_TSYHoldWidget*>(before)->loaded);
        }
        QTRY_VERIFY(m_trading->findChild<QWidget*>(before) == nullptr ||
                    m_trading->findChild<QWidget*>(before)->isEnabled());
        const int sessions = m_trading->nextSession;
        const int received = m_link->server->log().size();
        m_trading->showTradePage();
        // Requests go out synchronously: their count is known at once.
        QCOMPARE(m_trading->nextSession - sessions, asked.size());
        QTRY_COMPARE(m_link->server->log().size(), received + asked.size());
        QStringList commands;
        for (const KxSim_LoginServer::Received& r : m_link->server->log().mid(received))
            commands << r.command;
        QCOMPARE(commands, asked);
        for (QWidget* panel : panels())
            QTRY_VERIFY2(panel->isEnabled() || !m_trading->isVisible(), qPrintable(panel->objectName()));
    }

    // A relogin as another member: every tab shows that member's data, the
    // one on screen at once, and no panel keeps waiting for an answer the
    // earlier link took with it.
    void reloginShowsOnlyTheNewMembersData()
    {
        // The other member's lists differ in length from the first's (23
        // holdings, 12 buy and 3 sell orders, 5 deliveries, 14 deals, 18
        // orders, 12 transfers, 15 fund rows), and so do its money figures.
        KxSim_TradingDesk& other = m_link->server->tradingDesk("publisher");
        other.handle({{"command", "TransferMoney"}, {"money", "1234.56"}, {"orderType", "1"}});
        other.storageFeeBalance = 43210;
        for (const char* id : {"B0001", "B0002", "B0003", "B0004", "B0005"})
            other.handle({{"command", "CancelOrder"}, {"orderInfoId", id}});
        other.setListSize("CancelOrderList", 9); // 7 buy orders, 2 sell orders
        const QList<QPair<QWidget*, int>> lengths{{ui()->tab_1, 4}, {ui()->tab_2, 7},  {ui()->tab, 2},
                                                  {ui()->tab_3, 2}, {ui()->tab_4, 5},  {ui()->tab_5, 6},
                                                  {ui()->tab_6, 4}, {ui()->tab_12, 7}, {ui()->tab_13, 8}};
        for (const auto& entry : lengths) {
            auto* list = static_cast<KxQuillonUi_TSYHoldWidget*>(entry.first);
            if (list->command != "CancelOrderList")
                other.setListSize(list->command, entry.second);
        }

        m_trading->resize(1021, 278);
        m_trading->show();
        m_trading->showTradePage();
        for (QWidget* tab : panels())
            visit(tab);
        visit(ui()->tab_10);
        // When the link ends: the deposit's transfer and the order history
        // wait for their answers, and the holdings on screen for theirs.
        KxSim_LoginServer::TradingFault drop;
        drop.drop = true;
        m_link->server->overrideNext("TransferMoney", drop);
        QTest::keyClicks(ui()->tab_10->findChild<QLineEdit*>("edt_in"), "5");
        ui()->tab_10->findChild<QPushButton*>("btn_in")->click();
        QVERIFY(m_link->server->waitForRequest("TransferMoney"));
        m_link->server->overrideNext("PubOrderHistoryList", drop);
        visit(ui()->tab_3);
        ui()->tabWidget->setCurrentWidget(ui()->tab_5);
        QVERIFY(m_link->server->waitForRequest("PubOrderHistoryList"));
        m_link->server->overrideNext("HoldCommoditiesList", drop);
        ui()->tabWidget->setCurrentWidget(ui()->tab_1);
        QVERIFY(m_link->server->waitForRequest("HoldCommoditiesList"));
        QCOMPARE(footer(ui()->tab_1), QString("共23条记录，每页10条，页码1/3"));
        for (QWidget* waiting : {static_cast<QWidget*>(ui()->tab_10), static_cast<QWidget*>(ui()->tab_5),
                                 static_cast<QWidget*>(ui()->tab_1)})
            QVERIFY(!waiting->isEnabled());

        relogin("publisher", "pub123");
        // The holdings on screen did not change page or tab, yet show the
        // new member's rows.
        QTRY_COMPARE(footer(ui()->tab_1), QString("共4条记录，每页10条，页码1/1"));
        for (QWidget* panel : panels())
            QTRY_VERIFY2(panel->isEnabled(), qPrintable(panel->objectName()));

        for (const auto& entry : lengths) {
            visit(entry.first);
            QTRY_COMPARE(
                footer(static_cast<KxQuillonUi_TSYHoldWidget*>(entry.first)),
                QString("共%1条记录，每页10条，页码1/%2").arg(entry.second).arg(entry.second ? 1 : 0));
        }
        for (QWidget* funds : {static_cast<QWidget*>(ui()->tab_14), static_cast<QWidget*>(ui()->tab_7)}) {
            visit(funds);
            QTRY_COMPARE(funds->findChild<QLabel*>("currentBalance")->text(),
                         KxTradeMoney::yuanText(other.funds.currentBalance));
            QCOMPARE(funds->findChild<QLabel*>("fetchBalance")->text(),
                     KxTradeMoney::yuanText(other.funds.fetchBalance));
        }
        visit(ui()->tab_11);
        QTRY_COMPARE(ui()->tab_11->findChild<QLabel*>("lab_avalable")->text(),
                     KxTradeMoney::yuanText(other.funds.fetchBalance));
        visit(ui()->tab_15);
        QTRY_COMPARE(ui()->tab_15->findChild<QLabel*>("label")->text(),
                     KxTradeMoney::storageBalanceText(other.storageFeeBalance));
        visit(ui()->tab_10);
        QVERIFY(ui()->tab_10->findChild<QLineEdit*>("edt_in")->isEnabled());
    }

    // A relogin as another member: what a panel showed of the first member
    // goes at once, the list on screen and the one off screen start again at
    // page 1, and a reload that fails or never ends shows nothing of the
    // first member either.
    void reloginLeavesNothingOfTheEarlierMember_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("answered"); // refused, or no answer at all
        QTest::newRow("buy orders, reload refused") << "tab_2"
                                                    << "CancelOrderList" << true;
        QTest::newRow("bank transfers, reload not answered") << "tab_12"
                                                             << "TransferMoneyItemList" << false;
        QTest::newRow("funds, reload refused") << "tab_14"
                                               << "TransFund" << true;
    }
    void reloginLeavesNothingOfTheEarlierMember()
    {
        QFETCH(QString, tab);
        QFETCH(QString, command);
        QFETCH(bool, answered);
        auto* panel = m_trading->findChild<QWidget*>(tab);
        auto* list = qobject_cast<KxQuillonUi_TSYHoldWidget*>(panel);
        // What the panel shows of its answers: a list's rows and footer, the
        // figures of the funds.
        const auto shown = [&] {
            if (list)
                return column(list, 0) << footer(list);
            QStringList figures;
            for (QLabel* label : panel->findChildren<QLabel*>(QRegularExpression("Balance$")))
                figures << label->text();
            return figures;
        };
        // A figure shown nothing is an empty label.
        QStringList nothing{"---"};
        if (!list)
            nothing = QVector<QString>(panel->findChildren<QLabel*>(QRegularExpression("Balance$")).size())
                          .toList();

        m_trading->resize(1021, 278);
        m_trading->show();
        m_trading->showTradePage();
        QTRY_VERIFY(ui()->tab_1->isEnabled() && ui()->tab_1->loaded);
        ui()->tab_1->on_lastpage_clicked();
        QTRY_VERIFY(ui()->tab_1->isEnabled());
        QCOMPARE(ui()->tab_1->page, 3);
        visit(panel);
        if (list) {
            list->on_nextpage_clicked();
            QTRY_VERIFY(list->isEnabled());
            QCOMPARE(list->page, 2);
        }
        QVERIFY(shown() != nothing);

        KxSim_LoginServer::TradingFault fault;
        if (answered)
            fault.members.insert("success", false);
        else
            fault.drop = true;
        m_link->server->overrideNext(command, fault);
        const int holdingsAsked = m_link->requests("HoldCommoditiesList").size();
        relogin("publisher", "pub123");
        // The panel is off screen now and has not asked yet.
        QVERIFY(!panel->isVisible());
        QCOMPARE(shown(), nothing);
        // The holdings on screen ask for the new member's first page.
        QCOMPARE(ui()->tab_1->page, 1);
        QTRY_VERIFY(ui()->tab_1->isEnabled() && ui()->tab_1->loaded);
        for (const QString& request : m_link->requests("HoldCommoditiesList").mid(holdingsAsked))
            QVERIFY2(request.contains(R"("page":"1")"), qPrintable(request));
        QVERIFY(footer(ui()->tab_1).contains(QStringLiteral("页码1/")));

        BoxCatcher box;
        if (answered)
            box.arm();
        const int asked = m_link->requests(command).size();
        const bool assets = ui()->tabWidget_2->indexOf(panel) >= 0;
        (assets ? ui()->t2 : ui()->t0)->click();
        (assets ? ui()->tabWidget_2 : ui()->tabWidget)->setCurrentWidget(panel);
        QTRY_COMPARE(m_link->requests(command).size(), asked + 1);
        if (answered) {
            QTRY_COMPARE(box.seen, 1);
            QVERIFY(panel->isEnabled());
        } else {
            QVERIFY(!panel->isEnabled());
        }
        QCOMPARE(shown(), nothing);
        if (list) {
            QVERIFY(m_link->requests(command).last().contains(R"("page":"1")"));
            QCOMPARE(list->page, 1);
            QCOMPARE(buttons(list), QString("----"));
        }
    }

    void rowClickNamesTheProduct()
    {
        std::unique_ptr<KxQuillon_DataPool> own;
        KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        if (!pool) {
            own = std::make_unique<KxQuillon_DataPool>();
            pool = own.get();
        }
        const int market = pool->addMarket("邮票", "1", 1, QDateTime());
        pool->addMerp(market, "600001", "庚申猴", 0.01, 11, QDateTime());
        KxQuillonUi_TSYHoldWidget* list = ui()->tab_1;
        load(list);
        QSignalSpy picked(list, &KxQuillonUi_TSYHoldWidget::signal_curmerp);
        list->slot_sendCurMerp(list->model()->index(0, 3));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).value<void*>(), static_cast<void*>(pool->findMerpByCode("600001")));
        list->slot_sendCurMerp(list->model()->index(2, 0)); // 700001: not in this pool
        QCOMPARE(picked.size(), 1);
    }

    // After a login: the trading page with the holdings, the assets page's
    // holdings loaded although hidden, and the shown holdings too.
    void afterLogin()
    {
        QCOMPARE(ui()->stackedWidget->currentWidget(), ui()->p2);
        QVERIFY(ui()->t2->isChecked());
        m_trading->resize(1021, 278);
        m_trading->show();
        QTRY_VERIFY(ui()->tab_13->loaded);
        ui()->tabWidget->setCurrentIndex(4);
        m_trading->showTradePage();
        QVERIFY(ui()->t0->isChecked());
        QVERIFY(!ui()->t2->isChecked());
        QCOMPARE(ui()->stackedWidget->currentWidget(), ui()->p1);
        QCOMPARE(ui()->tabWidget->currentWidget(), ui()->tab_1);
        QTRY_COMPARE(m_link->requests("HoldCommoditiesList").size(), 2);
        QTRY_VERIFY(ui()->tab_1->loaded && ui()->tab_6->loaded);
        QTRY_VERIFY(ui()->tab_1->isEnabled());
        // Kept as the test's artifact: how a member's trading area looks.
        QVERIFY(m_trading->grab().save(QDir::current().filePath("trading-area.png")));

        // The page buttons switch pages and keep the tabs.
        ui()->t2->click();
        QCOMPARE(ui()->stackedWidget->currentWidget(), ui()->p2);
        ui()->t0->click();
        QCOMPARE(ui()->tabWidget->currentWidget(), ui()->tab_1);
    }
};

QTEST_MAIN(TestListPanel)
#include "tst_listpanel.moc"
