#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "message/KxMessageItemData.h"
#include "message/KxMessageSetting.h"
#include "message/Missivo.h"

class ItemGetter;
class KxMessageForm;
class QButtonGroup;
#include "ui/QProgressIndicator.h"
namespace Ui {
class KxMessageWidget;
}

// What a row paints: titles over 15 characters become their first 12 and
// "..."; the date is the time for today, "昨天" for yesterday and "MM月dd日"
// for any other day (empty for no valid time).
MISSIVO_EXPORT QString rowTitleText(const QString& title);
MISSIVO_EXPORT QString rowDateText(const QDateTime& dt, const QDateTime& now);

// One message row of a category panel: a checkable button painted by hand
// (marker, title, date) that opens its message in the form's pane.
class MISSIVO_EXPORT KxMessageWidgetItem : public QPushButton
{
    Q_OBJECT
public:
    KxMessageWidgetItem(const KxMessageItemPtr& item, KxMessageWidget* panel);

    int id() const { return m_id; }
    KxMessageItemPtr item() const;
    bool isHovered() const { return m_hovered; }

public slots:
    void slot_Clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_id;
    QWeakPointer<KxMessageItemData> m_item;
    QPointer<KxMessageWidget> m_panel;
    bool m_hovered = false;
};

// One category of the message centre: its title (which opens it, closing the
// other categories of its class), its rows newest first and "更多" for older
// messages. No page is asked for until the panel is opened.
class MISSIVO_EXPORT KxMessageWidget : public QWidget
{
    Q_OBJECT
public:
    // The panel is a child of parent (the form when none is given).
    KxMessageWidget(tSettingPtr setting, KxMessageForm* form, QWidget* parent = nullptr);
    ~KxMessageWidget() override;

    // The checked row, else the newest, else null.
    KxMessageWidgetItem* getCurBtn() const;
    ItemGetter* getter() const { return m_getter.get(); }
    tSettingPtr setting() const { return m_setting; }
    KxMessageForm* form() const;
    bool isCollapsed() const { return m_collapsed; }
    // Rows top to bottom.
    QList<KxMessageWidgetItem*> rows() const;

public slots:
    void slot_NewListItem(QList<int> ids);
    void slot_GetListDone(bool ok);
    void on_btn_new_clicked();
    void on_mtitle_clicked();

private:
    void setScrollAreaShown(bool shown);

    std::unique_ptr<Ui::KxMessageWidget> ui;
    tSettingPtr m_setting;
    QPointer<KxMessageForm> m_form;
    std::unique_ptr<ItemGetter> m_getter;
    bool m_collapsed = false;
    QButtonGroup* m_buttonGroup = nullptr;
    QPointer<QProgressIndicator> m_spinner;
};
