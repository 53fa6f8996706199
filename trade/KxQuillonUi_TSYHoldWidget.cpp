#include "trade/KxQuillonUi_TSYHoldWidget.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScriptValueIterator>
#include <QStandardItemModel>
#include <cmath>

#include "market/KxQuillon_DataPool.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYDeliverDialog.h"
#include "trade/KxQuillon_TSYListColumns.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "trade/KxTradeAnswer.h"
#include "ui_KxQuillonUi_TSYHoldWidget.h"

namespace {

const QString kInfoTitle = QStringLiteral("Tessary邮票钱币");

// Menu actions; the number travels in the menu action's property "act".
enum Act {
    ActDeliver = 0,
    ActBuy = 1,
    ActSell = 2,
    ActCancelBuy = 3,
    ActCancelSell = 4,
    ActViewDelivery = 5,
    ActChangeDelivery = 6,
    ActCancelDelivery = 7,
};

// The context numbers of the cancel actions: their answer means "reload".
bool isCancelContext(const QVariant& context)
{
    const int kind = context.toInt();
    return kind == 3 || kind == 4 || kind == 7;
}

} // namespace

KxQuillonUi_TSYHoldWidget::KxQuillonUi_TSYHoldWidget(QWidget* parent)
    : QWidget(parent), tTSYPanData(OrderPush | DealPush), ui(new Ui::KxQuillonUi_TSYHoldWidget),
      m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    ui->tableView->setModel(m_model);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->verticalHeader()->hide();
    // Hidden until the first page, and stretched only then: a hidden header
    // whose columns stretch still lays them out again at every resize of
    // its table.
    ui->tableView->horizontalHeader()->hide();
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance()) {
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYHoldWidget::slot_DataGetted);
        connect(this, &KxQuillonUi_TSYHoldWidget::signal_curmerp, trading,
                &KxQuillonTessaryUi::slot_ChangeTradeInfo);
    }
    connect(ui->tableView, &QTableView::clicked, this, &KxQuillonUi_TSYHoldWidget::slot_sendCurMerp);
    // Without a filled page there is no page count to move by: "末页" would
    // make the page 0, and every reload would ask for it.
    for (QPushButton* button : {ui->firstpage, ui->previouspage, ui->nextpage, ui->lastpage})
        button->setEnabled(false);
}

KxQuillonUi_TSYHoldWidget::~KxQuillonUi_TSYHoldWidget() = default;

void KxQuillonUi_TSYHoldWidget::send()
{
    // A panel shown by a new login asks before that login's trading page has
    // gone over the panels: the earlier member's page number must not become
    // this member's.
    dropEarlierLoginData();
    // Pages count from 1; the exchange refuses anything below.
    page = qMax(1, page);
    QVariantMap request{{QStringLiteral("command"), command},
                        {QStringLiteral("catalogId"), 48},
                        {QStringLiteral("page"), page},
                        {QStringLiteral("rows"), rowsPerPage}};
    // Page requests keep the list's filter too: without it the next page of
    // the sell orders would be a page of some other list.
    if (command == QLatin1String("CancelOrderList"))
        request.insert(QStringLiteral("orderType"), orderType);
    else if (command == QLatin1String("TransHistoryList"))
        request.insert(QStringLiteral("applyValidityDays"), 0);
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    session = trading ? trading->sendRequest(request, QVariant()) : -1;
}

void KxQuillonUi_TSYHoldWidget::requestData()
{
    if (loaded)
        return;
    setEnabled(false);
    send();
}

void KxQuillonUi_TSYHoldWidget::clearShownData()
{
    // The headers stay: they are the list's, not the member's.
    m_model->setRowCount(0);
    rowIds.clear();
    totalRecords = 0;
    pageCount = 0;
    page = 1;
    ui->label->setText(QStringLiteral("---"));
    for (QPushButton* button : {ui->firstpage, ui->previouspage, ui->nextpage, ui->lastpage})
        button->setEnabled(false);
}

void KxQuillonUi_TSYHoldWidget::requestPage()
{
    send();
    setEnabled(false);
}

void KxQuillonUi_TSYHoldWidget::on_firstpage_clicked()
{
    page = 1;
    requestPage();
}

void KxQuillonUi_TSYHoldWidget::on_previouspage_clicked()
{
    if (page > 1)
        --page;
    requestPage();
}

void KxQuillonUi_TSYHoldWidget::on_nextpage_clicked()
{
    if (page < pageCount)
        ++page;
    requestPage();
}

void KxQuillonUi_TSYHoldWidget::on_lastpage_clicked()
{
    page = int(qBound<qint64>(1, pageCount, INT_MAX));
    requestPage();
}

void KxQuillonUi_TSYHoldWidget::slot_DataGetted(int answerSession, QScriptValue answer, QVariant context)
{
    if (answerSession != session)
        return;
    setEnabled(true);
    if (!KxTradeAnswer::succeeded(answer)) {
        QMessageBox::information(this, kInfoTitle, QStringLiteral("获取数据失败"), QMessageBox::Ok);
        return;
    }
    loaded = true;
    if (isCancelContext(context)) {
        loaded = false;
        requestData();
        return;
    }
    fillTable(answer);
}

void KxQuillonUi_TSYHoldWidget::fillTable(const QScriptValue& answer)
{
    // The rows go and the headers stay (they are the list's): a reset of the
    // whole model made the table and its header start over for every page.
    m_model->setRowCount(0);
    // Columns changed directly, not through setColumns, still reach the header.
    if (!showsHeaders())
        applyHeaders();
    shownSession = session;

    const QScriptValue payload = answer.property(QStringLiteral("payload"));
    // A count, read without wrapping: what is not a finite non-negative
    // number counts as no records.
    const double total = payload.property(QStringLiteral("total")).toNumber();
    totalRecords = std::isfinite(total) && total > 0 && total < 9.0e15 ? qint64(total) : 0;
    pageCount = rowsPerPage > 0 ? (totalRecords + rowsPerPage - 1) / rowsPerPage : 0;
    ui->label->setText(QStringLiteral("共%1条记录，每页%2条，页码%3/%4")
                           .arg(totalRecords)
                           .arg(rowsPerPage)
                           .arg(page)
                           .arg(pageCount));
    updateBackButtons();
    updateForwardButtons();

    rowIds.clear();
    const bool keepIds =
        command == QLatin1String("CancelOrderList") || command == QLatin1String("PickupGoodsList");
    QScriptValueIterator it(payload.property(QStringLiteral("rows")));
    while (it.hasNext()) {
        it.next();
        const QScriptValue rowObject = it.value();
        if (!rowObject.isObject())
            continue;
        if (keepIds)
            rowIds.append(rowObject.property(QStringLiteral("id")).toString());
        const QStringList cells = KxQuillon_TSYListColumns::rowTexts(columnKeys, rowObject);
        // A whole row at once: cell by cell, every cell told the view and its
        // headers of a change, which made a page of holdings the largest cost
        // between a login and the main window's first paint.
        QList<QStandardItem*> items;
        items.reserve(cells.size());
        for (const QString& cell : cells)
            items.append(new QStandardItem(cell));
        m_model->appendRow(items);
    }
    // A list filled behind another tab (the assets page's holdings at a
    // login) lays out nothing on the way to the first picture: its header
    // comes when it is shown.
    m_hadPage = true;
    if (isVisible())
        showHeader();
}

void KxQuillonUi_TSYHoldWidget::showHeader()
{
    QHeaderView* header = ui->tableView->horizontalHeader();
    if (!header->isHidden())
        return;
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The table makes room for the header as it shows.
    header->show();
}

void KxQuillonUi_TSYHoldWidget::measureHeader()
{
    // Styled first: the measure is the one the header shows with.
    QHeaderView* header = ui->tableView->horizontalHeader();
    header->ensurePolished();
    header->sizeHint();
}

void KxQuillonUi_TSYHoldWidget::setColumns(const QStringList& keys, const QStringList& headerTexts)
{
    columnKeys = keys;
    headers = headerTexts;
    if (!showsHeaders())
        applyHeaders();
}

void KxQuillonUi_TSYHoldWidget::applyHeaders()
{
    m_model->setColumnCount(headers.size());
    m_model->setHorizontalHeaderLabels(headers);
}

bool KxQuillonUi_TSYHoldWidget::showsHeaders() const
{
    if (m_model->columnCount() != headers.size())
        return false;
    for (int column = 0; column < headers.size(); ++column) {
        const QStandardItem* item = m_model->horizontalHeaderItem(column);
        if (!item || item->text() != headers.at(column))
            return false;
    }
    return true;
}

void KxQuillonUi_TSYHoldWidget::updateBackButtons()
{
    const bool enabled = page > 1;
    ui->firstpage->setEnabled(enabled);
    ui->previouspage->setEnabled(enabled);
}

void KxQuillonUi_TSYHoldWidget::updateForwardButtons()
{
    const bool enabled = page < pageCount;
    ui->nextpage->setEnabled(enabled);
    ui->lastpage->setEnabled(enabled);
}

void KxQuillonUi_TSYHoldWidget::slot_sendCurMerp(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QString code = m_model->index(index.row(), 0).data().toString();
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (KxQuillon_Merp* merp = pool ? pool->findMerpByCode(code) : nullptr)
        emit signal_curmerp(merp);
}

void KxQuillonUi_TSYHoldWidget::showEvent(QShowEvent* event)
{
    if (m_hadPage)
        showHeader();
    loaded = false;
    requestData();
    QWidget::showEvent(event);
}

KxQuillonUi_TSYHoldWidget::RowSnapshot KxQuillonUi_TSYHoldWidget::currentRow() const
{
    RowSnapshot snapshot;
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return snapshot;
    snapshot.row = current.row();
    snapshot.id = rowIds.value(snapshot.row);
    for (int column = 0; column < m_model->columnCount(); ++column)
        snapshot.cells.append(m_model->index(snapshot.row, column).data().toString());
    return snapshot;
}

QList<KxQuillonUi_TSYHoldWidget::MenuEntry>
KxQuillonUi_TSYHoldWidget::menuEntries(const RowSnapshot& row) const
{
    if (row.row < 0)
        return {};
    switch (menuKind) {
    case 0:
        return {{QStringLiteral("提货"), ActDeliver},
                {QStringLiteral("挂买单"), ActBuy},
                {QStringLiteral("挂卖单"), ActSell}};
    case 1:
        return {{QStringLiteral("撤销买单"), ActCancelBuy}};
    case 2:
        return {{QStringLiteral("撤销卖单"), ActCancelSell}};
    case 3: {
        const QString shown = row.cells.value(4);
        const QString status = KxQuillon_TSYListColumns::statusCodeMap().value(shown, shown);
        qDebug() << "delivery status" << status;
        if (status == QLatin1String("comfirmed") || status == QLatin1String("fillIned") ||
            status == QLatin1String("cancel"))
            return {{QStringLiteral("查看"), ActViewDelivery}};
        if (status == QLatin1String("toFillIn"))
            return {{QStringLiteral("修改"), ActChangeDelivery},
                    {QStringLiteral("撤销提货"), ActCancelDelivery}};
        return {};
    }
    default:
        return {};
    }
}

void KxQuillonUi_TSYHoldWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (menuKind < 0)
        return;
    const RowSnapshot row = currentRow();
    const QList<MenuEntry> entries = menuEntries(row);
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    for (const MenuEntry& entry : entries)
        menu.addAction(entry.text)->setProperty("act", entry.act);
    QPointer<KxQuillonUi_TSYHoldWidget> self(this);
    QAction* chosen = menu.exec(event->globalPos());
    if (!self || !chosen)
        return;
    runAction(chosen->property("act").toInt(), row);
}

void KxQuillonUi_TSYHoldWidget::runAction(int act, const RowSnapshot& row)
{
    switch (act) {
    case ActDeliver:
        requestDelivery(row);
        break;
    case ActBuy:
    case ActSell: {
        KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        KxQuillon_Merp* merp = pool ? pool->findMerpByCode(row.cells.value(0)) : nullptr;
        if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
            trading->openTradeDialog(merp, act == ActBuy);
        break;
    }
    case ActCancelBuy:
        cancelOrder(QStringLiteral("您确定撤销选中的买单吗？"), act, row);
        break;
    case ActCancelSell:
        cancelOrder(QStringLiteral("您确定撤销选中的卖单吗？"), act, row);
        break;
    case ActViewDelivery:
    case ActChangeDelivery:
        openDeliveryRequest(act == ActChangeDelivery, row);
        break;
    case ActCancelDelivery:
        cancelDelivery(row);
        break;
    default:
        break;
    }
}

void KxQuillonUi_TSYHoldWidget::requestDelivery(const RowSnapshot& row)
{
    bool ok = false;
    int maximum = row.cells.value(3).toInt(&ok);
    if (!ok)
        maximum = 0;
    // Guarded both: the panel, and the dialog with it, may be destroyed
    // while the dialog runs.
    QPointer<KxQuillonUi_TSYHoldWidget> self(this);
    QPointer<KxQuillonUi_TSYDeliverDialog> dialog = new KxQuillonUi_TSYDeliverDialog(this);
    dialog->setup(row.cells.value(0), row.cells.value(1), maximum);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return;
    const QString quantity = dialog->quantityText();
    delete dialog;
    if (!accepted)
        return;
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    KxQuillon_Merp* merp = pool ? pool->findMerpByCode(row.cells.value(0)) : nullptr;
    if (!merp) {
        QMessageBox::information(this, kInfoTitle, QStringLiteral("没有找到商品信息"), QMessageBox::Ok);
        return;
    }
    if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
        urls->openPage(KxQuillon_TSYUrlHelper::PageDeliveryApplication,
                       {QString::number(merp->mpackid), quantity});
}

void KxQuillonUi_TSYHoldWidget::cancelOrder(const QString& question, int act, const RowSnapshot& row)
{
    QPointer<KxQuillonUi_TSYHoldWidget> self(this);
    const auto answer = QMessageBox::question(this, QStringLiteral("信息提示"), question,
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (!self || answer != QMessageBox::Ok)
        return;
    sendCancel({{QStringLiteral("command"), QStringLiteral("CancelOrder")},
                {QStringLiteral("orderInfoId"), row.id},
                {QStringLiteral("amount"), 1}},
               act);
}

void KxQuillonUi_TSYHoldWidget::cancelDelivery(const RowSnapshot& row)
{
    QPointer<KxQuillonUi_TSYHoldWidget> self(this);
    const auto answer = QMessageBox::question(this, QStringLiteral("信息提示"),
                                              QStringLiteral("您确定撤销选中的提货信息吗？"),
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (!self || answer != QMessageBox::Ok)
        return;
    sendCancel({{QStringLiteral("command"), QStringLiteral("CancelPickUpGoods")},
                {QStringLiteral("orderInfoId"), row.id}},
               ActCancelDelivery);
}

void KxQuillonUi_TSYHoldWidget::sendCancel(QVariantMap request, int context)
{
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    session = trading ? trading->sendRequest(request, context) : -1;
    setEnabled(false);
}

void KxQuillonUi_TSYHoldWidget::openDeliveryRequest(bool change, const RowSnapshot& row)
{
    // The request's quantity (column 1) goes as "totalAmount", as the
    // delivery application sends it.
    const QUrl address = KxQuillon_TSYUrlHelper::deliveryRequestAddress(change, row.id, row.cells.value(1));
    KxQuillon_TSYUrlHelper::startViewer(
        address, change ? QStringLiteral("修改提货") : QStringLiteral("查看提货"), this);
}
