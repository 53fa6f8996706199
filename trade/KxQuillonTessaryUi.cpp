#include "trade/KxQuillonTessaryUi.h"

#include <QButtonGroup>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QScriptEngine>

#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginInterface.h"
#include "trade/KxQuillonUi_TSYHoldWidget.h"
#include "trade/KxQuillonUi_TSYInOutMoneyWidget.h"
#include "trade/KxQuillonUi_TSYStorageFeeWidget.h"
#include "trade/KxQuillonUi_TSYTrade.h"
#include "trade/KxQuillonUi_TSYTradeDialog.h"
#include "trade/KxQuillonUi_TSYTransFundWidget.h"
#include "trade/KxQuillonUi_TradeWindow.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "trade/KxTradeAnswer.h"
#include "trade/tTSYPanData.h"
#include "ui_KxQuillonTessaryUi.h"

Q_LOGGING_CATEGORY(lcTrade, "quillon.trade")

namespace {
const QString kAboutTitle = QStringLiteral("Tessary邮币交易专用客户端");
}

KxQuillonTessaryUi::KxQuillonTessaryUi(QWidget* parent) : QWidget(parent), ui(new Ui::KxQuillonTessaryUi)
{
    // The Singleton base has already published this object: the panels that
    // setupUi builds connect to the channel through instance().
    ui->setupUi(this);
    qRegisterMetaType<QSharedPointer<QString>>("QSharedPointer<QString>");
    m_answerEngine = new QScriptEngine(this);
    configureLists();
    ui->tab_10->setPage(false);
    ui->tab_11->setPage(true);

    auto* pages = new QButtonGroup(this);
    pages->setExclusive(true);
    pages->addButton(ui->t0);
    pages->addButton(ui->t2);
    ui->t2->setChecked(true);
    ui->stackedWidget->setCurrentWidget(ui->p2);

    // The first measure of a list header's texts loads and shapes the bold
    // face they are measured in, which cost the login's first page of
    // holdings about as much as the rest of that page. The area is built
    // while the login dialog waits: measured here, the header keeps the
    // measure and the face stays loaded for the other lists.
    ui->tab_1->measureHeader();

    tradeWindow = new KxQuillonUi_TradeWindow(this);
    ui->horizontalLayout_5->addWidget(tradeWindow);

    // The chart scripts start a trade through the data pool.
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.openTradeDialog = [](bool buy, KxQuillon_Merp* merp) {
            if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
                trading->openTradeDialog(merp, buy);
        };
}

KxQuillonTessaryUi::~KxQuillonTessaryUi()
{
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.openTradeDialog = nullptr;
}

void KxQuillonTessaryUi::openTradeDialog(KxQuillon_Merp* merp, bool buy)
{
    const QString title = QStringLiteral("Tessary邮币交易专用客户端");
    if (!merp) {
        QMessageBox::about(this, title, QStringLiteral("商品不在交易时间内。"));
        return;
    }
    if (buy && accountRole == QLatin1String("publisher")) {
        QMessageBox::about(this, title, QStringLiteral("挂牌交易帐户只可操作邮币的挂牌卖出，不可买入。"));
        return;
    }
    if (!tradeDialog)
        tradeDialog = new KxQuillonUi_TSYTradeDialog(this);
    tradeDialog->setProduct(merp);
    tradeDialog->show();
    tradeDialog->setDirection(buy);
    tradeDialog->setEnabled(true);
}

void KxQuillonTessaryUi::configureLists()
{
    struct Column
    {
        const char* key;
        const char* header;
    };
    using Columns = std::initializer_list<Column>;
    const Columns holdings{{"packCode", "商品代码"},
                           {"packName", "商品简称"},
                           {"totalAmount", "持有商品数量"},
                           {"tradableAmount", "可交易数量"},
                           {"tradeFreezingAmount", "挂单冻结数量"},
                           {"transferFreezingAmount", "提货冻结数量"},
                           {"unit", "单位"},
                           {"&DbasePrice", "今日挂牌价"},
                           {"&M2,7", "总价值"}};
    const Columns openOrders{{"packCode", "商品代码"},     {"packName", "商品简称"},
                             {"id", "挂单编号"},           {"price", "挂单价格"},
                             {"amount", "挂单数量"},       {"dealAmount", "成交数量"},
                             {"remainAmount", "剩余数量"}, {"unit", "单位"},
                             {"&morderType", "挂单类型"},  {"&tcreateTime", "挂单时间"}};
    const Columns deliveries{{"contactName", "提货申请人"},
                             {"packNumber", "提货数量"},
                             {"unit", "单位"},
                             {"&tpickupGoodsTime", "申请提货时间"},
                             {"&mstatus", "提货状态"}};
    const Columns deals{{"packCode", "商品代码"},   {"packName", "商品简称"},  {"price", "成交价格（元）"},
                        {"amount", "成交数量"},     {"unit", "单位"},          {"&tdealTime", "成交时间"},
                        {"comm", "交易佣金（元）"}, {"&mdealType", "成交类型"}};
    const Columns orderHistory{{"packCode", "商品代码"},    {"packName", "商品简称"},    {"id", "挂单编号"},
                               {"price", "挂单价格"},       {"amount", "挂单数量"},      {"unit", "单位"},
                               {"&morderType", "挂单类型"}, {"&tcreateTime", "挂单时间"}};
    const Columns transfers{{"&tcreatetime", "出入金时间"}, {"&mlogtype", "出/入"},
                            {"&damount", "金额(元)"},       {"bankid", "银行"},
                            {"bankaccountid", "银行账号"},  {"summary", "摘要信息"}};
    const Columns fundLog{{"&tcreatetime", "交易时间"},
                          {"&mlogtype", "收入/支出"},
                          {"&damount", "金额(元)"},
                          {"summary", "摘要信息"}};

    auto configure = [](KxQuillonUi_TSYHoldWidget* list, const char* command, Columns columns,
                        int orderType = 1, int menuKind = -1) {
        list->command = QString::fromLatin1(command);
        QStringList keys;
        QStringList headers;
        for (const Column& column : columns) {
            keys.append(QString::fromUtf8(column.key));
            headers.append(QString::fromUtf8(column.header));
        }
        list->setColumns(keys, headers);
        list->rowsPerPage = 10;
        list->orderType = orderType;
        list->menuKind = menuKind;
    };
    // Page p1, then p2, in tab order.
    configure(ui->tab_1, "HoldCommoditiesList", holdings, 1, 0);
    configure(ui->tab_2, "CancelOrderList", openOrders, 1, 1);
    configure(ui->tab, "CancelOrderList", openOrders, 2, 2);
    configure(ui->tab_3, "PickupGoodsList", deliveries, 1, 3);
    configure(ui->tab_4, "TransHistoryList", deals);
    configure(ui->tab_5, "PubOrderHistoryList", orderHistory);
    configure(ui->tab_6, "HoldCommoditiesList", holdings);
    configure(ui->tab_12, "TransferMoneyItemList", transfers);
    configure(ui->tab_13, "TransFundItemList", fundLog);
}

QTabWidget* KxQuillonTessaryUi::tabWidget() const
{
    return ui->tabWidget;
}

QTabWidget* KxQuillonTessaryUi::tabWidget_2() const
{
    return ui->tabWidget_2;
}

int KxQuillonTessaryUi::sendRequest(QVariantMap& request, const QVariant& context)
{
    KxQuillon_LoginInterface* link = loginInterface.data();
    if (!link || !link->isConnected())
        return -1;
    const int session = nextSession++;
    if (m_sessionLink != link) {
        m_sessionLink = link;
        m_linkFirstSession = session;
    }
    requestContexts.insert(session, context);
    request.insert(QStringLiteral("session"), session);
    link->sendRequest(KxQuillon_JsonBuilder::toRequestBytes(request));
    return session;
}

void KxQuillonTessaryUi::slot_StrReceived(QSharedPointer<QString> text)
{
    if (text)
        dispatchMessage(*text);
}

void KxQuillonTessaryUi::dispatchMessage(const QString& text)
{
    // Parsed as data (never run as script) into one engine kept for all
    // answers: receivers read an answer during the emission and keep nothing
    // of it, so what is left is garbage the engine collects. An engine made
    // for each message cost more than reading it, several times over while
    // the first answers of a login arrive.
    const KxTradeAnswer::Message message = KxTradeAnswer::read(m_answerEngine, text);
    const QString& command = message.command;
    // Answers carry bank accounts, balances and page keys: the log names the
    // message only.
    qCDebug(lcTrade).noquote() << "received" << (command.isEmpty() ? QStringLiteral("-") : command)
                               << "session" << message.value.property(QStringLiteral("session")).toString()
                               << "length" << text.size();

    if (command == QLatin1String("RepeatLogin")) {
        if (KxQuillon_LoginInterface* link = loginInterface.data()) {
            link->kicked = true;
            link->stop();
        }
        return;
    }

    if (message.session >= 0) {
        const QVariant context = requestContexts.value(message.session);
        emit signal_RequestEnd(message.session, message.value, context);
        requestContexts.remove(message.session);
        return;
    }
    if (command == QLatin1String("VovoZadud_Order_One"))
        tTSYPanData::refreshAll(tTSYPanData::OrderPush);
    else if (command == QLatin1String("VovoZadud_Deal_One"))
        tTSYPanData::refreshAll(tTSYPanData::DealPush);
}

void KxQuillonTessaryUi::showTradePage()
{
    ui->t0->setChecked(true);
    ui->stackedWidget->setCurrentWidget(ui->p1);
    ui->tabWidget->setCurrentWidget(ui->tab_1);
    // The assets page's holdings reload now, hidden as they are, so the page
    // is current when the user turns to it.
    ui->tab_6->loaded = false;
    ui->tab_6->requestData();
    takePanelsToThisLogin();
    if (tradeDialog)
        tradeDialog->close();
}

bool KxQuillonTessaryUi::sentOnCurrentLink(int session) const
{
    KxQuillon_LoginInterface* link = loginInterface.data();
    return link && m_sessionLink == link && session >= m_linkFirstSession;
}

void KxQuillonTessaryUi::takePanelsToThisLogin()
{
    // A panel asked over this login's link already (its showing just now, or
    // the holdings above) is left alone: the first login asks nothing twice.
    // Any other one holds or waits for an earlier link's data. A panel stays
    // on screen across a relogin when its page and tab do not change, and so
    // gets no show of its own: it reloads here. The others reload when next
    // shown. A request of an earlier link will never be answered, so its
    // panel is enabled again. Whatever a panel shows of an earlier login is
    // another member's: it goes now, whether the panel reloads now, later or
    // has already asked this login's link (and shows the old rows meanwhile).
    const QList<tTSYPanData*> panels = tTSYPanData::allPanels.values();
    for (tTSYPanData* panel : panels) {
        // A load may run a nested event loop in which panels are destroyed.
        if (!tTSYPanData::allPanels.contains(panel))
            continue;
        auto* widget = dynamic_cast<QWidget*>(panel);
        if (!widget || !isAncestorOf(widget))
            continue;
        panel->dropEarlierLoginData();
        if (sentOnCurrentLink(panel->session))
            continue;
        panel->loaded = false;
        widget->setEnabled(true);
        if (widget->isVisible())
            panel->requestData();
    }
    // The trade window's order panels wait for their order's answer alike.
    for (KxQuillonUi_TSYTrade* order : findChildren<KxQuillonUi_TSYTrade*>())
        if (!order->isEnabled() && !sentOnCurrentLink(order->ticket().session))
            order->setEnabled(true);
}

void KxQuillonTessaryUi::on_t0_clicked()
{
    ui->stackedWidget->setCurrentWidget(ui->p1);
}

void KxQuillonTessaryUi::on_t2_clicked()
{
    ui->stackedWidget->setCurrentWidget(ui->p2);
}

void KxQuillonTessaryUi::on_t1_clicked()
{
    if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
        urls->openPage(0, QStringList());
}

void KxQuillonTessaryUi::on_t3_clicked()
{
    if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
        urls->openPage(1, QStringList());
}

void KxQuillonTessaryUi::on_t4_clicked()
{
    if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
        urls->openPage(2, QStringList());
}

void KxQuillonTessaryUi::on_t5_clicked()
{
    if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
        urls->openPage(3, QStringList());
}

void KxQuillonTessaryUi::on_btn_tsyclose_clicked()
{
    if (QWidget* container = parentWidget())
        container->hide();
}

void KxQuillonTessaryUi::slot_ChangeTradeInfo(void* merp)
{
    if (tradeWindow && merp)
        tradeWindow->slot_InitData(merp);
}

void KxQuillonTessaryUi::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.end();
    QWidget::paintEvent(event);
}
