// Category panels and their rows. Rows are laid out newest first above
// "更多"; a panel opens a message only while it is shown and not collapsed,
// so pages arriving for a hidden category never change the pane.
#include "message/KxMessageWidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "message/ItemGetter.h"
#include "message/KxMessageForm.h"
#include "message/KxMessageNotifyHelper.h"
#include "ui/QProgressIndicator.h"
#include "ui_KxMessageWidget.h"

// The result is never longer than 15 characters: a title of exactly 15 is kept whole, while one of
// 16 is cut to 12 plus the three dots.
QString rowTitleText(const QString& title)
{
    if (title.size() > 15)
        return title.left(12) + QStringLiteral("...");
    return title;
}

// The current time is passed in, so the result depends on the arguments alone. Calendar dates are
// compared, not hours elapsed: a message of 23:59 looked at two minutes later already reads "昨天".
// A date after today takes the last form too.
QString rowDateText(const QDateTime& dt, const QDateTime& now)
{
    if (!dt.isValid())
        return QString();
    if (dt.date() == now.date())
        return dt.toString(QStringLiteral("hh:mm:ss"));
    if (dt.date() == now.date().addDays(-1))
        return QStringLiteral("昨天");
    return dt.toString(QStringLiteral("MM月dd日"));
}

// --- row -------------------------------------------------------------------

KxMessageWidgetItem::KxMessageWidgetItem(const KxMessageItemPtr& item, KxMessageWidget* panel)
    : QPushButton(panel), m_id(item->id), m_item(item), m_panel(panel)
{
    setFixedHeight(32);
    setFont(QFont(QStringLiteral("微软雅黑"), 11));
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    connect(this, &QPushButton::clicked, this, &KxMessageWidgetItem::slot_Clicked);
}

// The row holds its record weakly, so this gives null once the record is gone, and callers have to
// check. The id is kept separately and stays usable.
KxMessageItemPtr KxMessageWidgetItem::item() const
{
    return m_item.toStrongRef();
}

// Runs on a real click and is also called directly by the panel, because setChecked() does not
// emit clicked(). The strong reference taken first keeps the record alive through both calls.
void KxMessageWidgetItem::slot_Clicked()
{
    const KxMessageItemPtr record = item();
    if (!m_panel || !record)
        return;
    m_panel->getter()->fetchContent(m_id);
    if (KxMessageForm* form = m_panel->form())
        form->updateContent(record);
}

void KxMessageWidgetItem::enterEvent(QEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void KxMessageWidgetItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void KxMessageWidgetItem::paintEvent(QPaintEvent*)
{
    const KxMessageItemPtr record = item();
    QColor colour(206, 206, 206);
    // The checked colour wins over the hover colour, so pointing at the open row changes nothing.
    if (isChecked())
        colour = QColor(32, 125, 242);
    else if (m_hovered)
        colour = QColor(255, 255, 255);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // With the fixed height of 32 the marker starts at (32 - 11) / 2 - 3 = 7 in integer
    // arithmetic. The text rectangle below is 22 high, which centres both on nearly the same line.
    painter.fillRect(QRect(0, (h - 11) / 2 - 3, 6, 6), colour);
    if (!record)
        return;
    painter.setPen(colour);
    const QRect text(18, 0, w - 18, h - 10);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, rowTitleText(record->title));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                     rowDateText(record->dt, QDateTime::currentDateTime()));
}

// --- panel -----------------------------------------------------------------

KxMessageWidget::KxMessageWidget(tSettingPtr setting, KxMessageForm* form, QWidget* parent)
    : QWidget(parent ? parent : form), ui(std::make_unique<Ui::KxMessageWidget>()),
      m_setting(std::move(setting)), m_form(form)
{
    // setupUi also connects on_btn_new_clicked and on_mtitle_clicked by name. Renaming a slot or
    // its widget alone would break the click without a compile error.
    ui->setupUi(this);
    ui->mtitle->setText(m_setting->name);
    // Panels of one class find each other through this pointer when a title is clicked; being a
    // QPointer, it clears itself when the panel is destroyed.
    m_setting->panel = this;
    m_getter = std::make_unique<ItemGetter>(m_setting, form);
    connect(m_getter.get(), &ItemGetter::signal_newItemGetted, this, &KxMessageWidget::slot_NewListItem);
    connect(m_getter.get(), &ItemGetter::signal_GetListDone, this, &KxMessageWidget::slot_GetListDone);
    // The pop-up of a newest page is made before its rows.
    if (form)
        connect(m_getter.get(), &ItemGetter::signal_frontItemGetted, form->notifyHelper(),
                &KxMessageNotifyHelper::slot_FrontItemGetted);
    // Slots run in the order they were connected, so this line has to stay after the helper's
    // connection. Newest and older pages can share one slot because each row finds its place by
    // id.
    connect(m_getter.get(), &ItemGetter::signal_frontItemGetted, this, &KxMessageWidget::slot_NewListItem);
}

KxMessageWidget::~KxMessageWidget()
{
    // Rows go with the widget tree; the getter's records must not outlive
    // their stop of the downloads.
    m_getter.reset();
}

QList<KxMessageWidgetItem*> KxMessageWidget::rows() const
{
    // The layout may hold items that are not rows; the cast gives null for these and they are
    // skipped.
    QList<KxMessageWidgetItem*> list;
    for (int i = 0; i < ui->verticalLayout_2->count(); ++i)
        if (auto* row = qobject_cast<KxMessageWidgetItem*>(ui->verticalLayout_2->itemAt(i)->widget()))
            list.append(row);
    return list;
}

KxMessageWidgetItem* KxMessageWidget::getCurBtn() const
{
    // Without a checked row the last record that has a row wins, which relies on the getter
    // listing its records in ascending order.
    KxMessageWidgetItem* newest = nullptr;
    for (const KxMessageItemPtr& record : m_getter->items()) {
        if (!record->row)
            continue;
        if (record->row->isChecked())
            return record->row;
        newest = record->row;
    }
    return newest;
}

void KxMessageWidget::slot_NewListItem(QList<int> ids)
{
    QVBoxLayout* layout = ui->verticalLayout_2;
    for (int id : qAsConst(ids)) {
        const KxMessageItemPtr record = m_getter->item(id);
        if (!record)
            continue;
        auto* row = new KxMessageWidgetItem(record, this);
        record->row = row;
        // The id is carried for the debug view only; the row paints its title.
        row->setText(record->title + (KxMessageForm::sInDbg ? QString::number(id) : QString()));
        // The group is made with the first row. Being exclusive, it unchecks the previous row
        // whenever another one is checked.
        if (!m_buttonGroup) {
            m_buttonGroup = new QButtonGroup(this);
            m_buttonGroup->setExclusive(true);
        }
        m_buttonGroup->addButton(row);
        int at = 0;
        // Stops at the first row whose id is not larger, or at anything that is not a row, so rows
        // stay above it. With rows 9, 7, 4 and id 8 it stops at index 1 and the new row lands
        // between 9 and 7.
        for (; at < layout->count(); ++at) {
            auto* other = qobject_cast<KxMessageWidgetItem*>(layout->itemAt(at)->widget());
            if (!other || other->id() <= id)
                break;
        }
        layout->insertWidget(at, row);
    }
    // An existing selection is left alone when more rows arrive. Otherwise the newest row is
    // checked, but opened only in a visible, expanded panel; on_mtitle_clicked opens it later.
    if (KxMessageWidgetItem* current = getCurBtn()) {
        if (!current->isChecked()) {
            current->setChecked(true);
            if (isVisible() && !m_collapsed)
                current->slot_Clicked();
        }
    }
    if (m_form)
        m_form->setNaviBtnState();
}

void KxMessageWidget::slot_GetListDone(bool ok)
{
    if (m_spinner)
        m_spinner->deleteLater();
    // Cleared at once because deleteLater() leaves the object alive until the event loop runs, and
    // on_btn_new_clicked takes a set pointer for a request still in progress.
    m_spinner = nullptr;
    if (m_getter->isEnd())
        ui->btn_new->hide();
    else
        ui->btn_new->setText(ok ? QStringLiteral("更多") : QStringLiteral("获取列表失败(重试)"));
    // Applies only when slot_NewListItem has left no row checked. An empty list ends the form's
    // waiting state; otherwise the current row is opened as if clicked.
    if (isVisible() && !m_collapsed && !(m_buttonGroup && m_buttonGroup->checkedButton())) {
        if (m_getter->items().isEmpty()) {
            if (m_form)
                m_form->setWaitingState(false);
        } else if (KxMessageWidgetItem* current = getCurBtn()) {
            current->setChecked(true);
            current->slot_Clicked();
        }
    }
}

void KxMessageWidget::on_btn_new_clicked()
{
    // requestList is evaluated first, so it is called even while a spinner is showing; the spinner
    // test only prevents a second one.
    if (!m_getter->requestList(false) || m_spinner)
        return;
    ui->btn_new->setText(QStringLiteral("  "));
    // The layout is created on the first request and reused by later ones, since a widget can have
    // only one.
    QLayout* inside = ui->btn_new->layout();
    if (!inside) {
        inside = new QHBoxLayout(ui->btn_new);
        inside->setContentsMargins(0, 0, 0, 0);
    }
    m_spinner = new QProgressIndicator(ui->btn_new);
    m_spinner->setColor(Qt::white);
    inside->addWidget(m_spinner);
    m_spinner->start();
    // With no message loaded yet, the whole pane shows the wait. slot_GetListDone ends it if the
    // page brings nothing.
    if (m_getter->items().isEmpty() && m_form) {
        m_form->clearContent();
        m_form->setWaitingState(true);
    }
}

// Leaves m_collapsed untouched; callers have to set it along with the visibility.
void KxMessageWidget::setScrollAreaShown(bool shown)
{
    ui->scrollArea->setVisible(shown);
}

void KxMessageWidget::on_mtitle_clicked()
{
    if (m_form) {
        for (const tClassNode& node : m_form->classes()) {
            if (!node.items.contains(m_setting))
                continue;
            // This panel is collapsed along with its siblings, so the two statements after the
            // loops must come later to open it again.
            for (const tSettingPtr& other : node.items) {
                if (other->panel) {
                    other->panel->setScrollAreaShown(false);
                    other->panel->m_collapsed = true;
                }
            }
        }
    }
    m_collapsed = false;
    setScrollAreaShown(true);
    // Opening a panel shows its checked or newest row again. Without rows it clears the pane when
    // the list has ended, and otherwise requests a page just as a click on "更多" does.
    if (KxMessageWidgetItem* current = getCurBtn()) {
        current->setChecked(true);
        current->slot_Clicked();
    } else if (m_getter->isEnd()) {
        if (m_form)
            m_form->clearContent();
    } else {
        on_btn_new_clicked();
    }
}

KxMessageForm* KxMessageWidget::form() const
{
    // Becomes null once the form is destroyed, which is why rows test it before use.
    return m_form;
}
