#pragma once

#include <QModelIndex>
#include <QScriptValue>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "trade/tTSYPanData.h"

class QStandardItemModel;
namespace Ui {
class KxQuillonUi_TSYHoldWidget;
}

// One paged server list of the trading area (holdings, open orders,
// deliveries, histories, money logs): the trading area configures the list
// command, its columns in the column language and the page size; the panel
// asks for one page at a time, shows its rows, a footer with record and page
// counts and four paging buttons. A panel waits for the answer to its latest
// request only, disabled meanwhile; there is no time-out.
// GUI thread only; needs the trading area to exist when constructed.
class KxQuillonUi_TSYHoldWidget : public QWidget, public tTSYPanData
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYHoldWidget(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYHoldWidget() override;

    void requestData() override;
    // The list's column keys (in the column language) and header texts. The
    // columns go onto the model here, once, while the trading area is built
    // and nothing is on screen: set by the first page's answer, they cost
    // the login a round of table and header layout for each list filled
    // then, the hidden ones too. The header stays hidden until the first
    // page is shown, as it was before the columns came with that page.
    void setColumns(const QStringList& keys, const QStringList& headerTexts);
    // Measures the header's texts ahead of its first showing.
    void measureHeader();
    // No rows, page 1, no counts, the paging buttons off until a page fills.
    void clearShownData() override;
    // The current page again, whether loaded or not (the paging buttons).
    void requestPage();
    void fillTable(const QScriptValue& answer);
    void updateBackButtons();
    void updateForwardButtons();

    QString command = QStringLiteral("HoldCommoditiesList");
    int page = 1;
    int rowsPerPage = 20;
    qint64 totalRecords = 0;
    qint64 pageCount = 0;
    int orderType = 1;
    int menuKind = -1;
    QStringList columnKeys;
    QStringList headers;
    // "id" of each shown row of the open-order and delivery lists.
    QStringList rowIds;

    // One row as the menu found it: the actions use this copy, because the
    // menu and the question box run event loops in which an answer may
    // refill the table.
    struct RowSnapshot
    {
        int row = -1;
        QString id; // the row's "id" ("" for lists without ids)
        QStringList cells;
    };
    struct MenuEntry
    {
        QString text;
        int act = -1;
    };
    // The current row, and the menu this panel offers for it.
    RowSnapshot currentRow() const;
    QList<MenuEntry> menuEntries(const RowSnapshot& row) const;
    // Runs one menu action on a row.
    void runAction(int act, const RowSnapshot& row);
    // Asks, then sends the cancellation of the row's order (act 3 buy, 4 sell).
    void cancelOrder(const QString& question, int act, const RowSnapshot& row);

    QStandardItemModel* model() const { return m_model; }
    Ui::KxQuillonUi_TSYHoldWidget* form() const { return ui.get(); }

signals:
    void signal_curmerp(void* merp);

public slots:
    void slot_DataGetted(int session, QScriptValue answer, QVariant context);
    void on_firstpage_clicked();
    void on_previouspage_clicked();
    void on_nextpage_clicked();
    void on_lastpage_clicked();
    void slot_sendCurMerp(QModelIndex index);

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Whether the model's header already names this list's columns.
    bool showsHeaders() const;
    void applyHeaders();
    // Shows the header (kept hidden until a page has been filled).
    void showHeader();
    void send();
    void requestDelivery(const RowSnapshot& row);
    void openDeliveryRequest(bool change, const RowSnapshot& row);
    void cancelDelivery(const RowSnapshot& row);
    // Sends a cancellation whose answer reloads the list.
    void sendCancel(QVariantMap request, int context);

    std::unique_ptr<Ui::KxQuillonUi_TSYHoldWidget> ui;
    QStandardItemModel* m_model;
    // Whether a page has been filled, for this member or an earlier one.
    bool m_hadPage = false;
};
