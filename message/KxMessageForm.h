#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "message/KxMessageItemData.h"
#include "message/KxMessageSetting.h"
#include "message/Missivo.h"
#include "platform/KxPaintGate.h"

class KxMessageNotifyHelper;
#include "ui/QProgressIndicator.h"
class QPushButton;
namespace Ui {
class KxMessageForm;
} // namespace Ui

class QLabel;
class KxMessageWidget;

// Shows a turning spinner over a content label while its file downloads, and
// takes it away again; both message views wait the same way.
void setLabelWaiting(QLabel* label, QPointer<QProgressIndicator>& spinner, bool waiting);

// Deletes the plain files of dir (no folders, no hidden entries) made more than
// two days before now. Answers how many went.
MISSIVO_EXPORT int purgeMessageCache(const QString& dir, const QDateTime& now);

// The message centre's page: the category panels of every class on the left
// (one class shown at a time), the open message on the right with "上一篇" and
// "下一篇". Built by init() from the message-server list, after every login;
// the program gets one title button per class through signal_CreateTitleBtn
// (function codes 7 + class index). Pushes from the login link arrive at the
// three push slots, which name a category by its list address.
//
// init() reads the classes and hands out the title buttons at once, but puts
// the category panels off until a while after the next paint of the form's
// window: the page is not on screen after a login, and building the panels
// under the main window's style sheet would hold up its first paints. Whatever
// needs a panel (setPage, the pushes, buildPanels) builds the put-off panels
// first; until then a category's tSetting::panel is null.
//
// At construction it makes DIRBASE "message/" and deletes cache files older
// than two days. GUI thread only; it shows no error boxes.
class MISSIVO_EXPORT KxMessageForm : public QWidget
{
    Q_OBJECT
public:
    explicit KxMessageForm(QWidget* parent = nullptr);
    ~KxMessageForm() override;

    // The list read by init(): the program's resource unless a file replaces it.
    static QString defaultServerListPath() { return QStringLiteral(":/selfconf/messageserver.xml"); }
    void setServerListPath(const QString& path) { m_serverListPath = path; }
    QString serverListPath() const { return m_serverListPath; }

    // How long after the window's first paint the put-off panels wait.
    static constexpr int PanelBuildDelayMs = 2000;

    void init();
    // Builds the panels init() put off, if any; nothing when they exist.
    void buildPanels();
    bool hasPendingPanels() const;
    void setPage(int index);
    QStringList classNames() const;
    const QList<tClassNode>& classes() const { return m_classes; }
    QList<QPushButton*> titleButtons() const;

    void clearContent();
    void updateContent(const KxMessageItemPtr& item);
    void setWaitingState(bool waiting);
    void setNaviBtnState();
    KxMessageItemPtr currentItem() const { return m_current; }
    KxMessageNotifyHelper* notifyHelper() const { return m_helper; }
    bool isWaiting() const { return m_spinner != nullptr; }

    // "-dbg" on the command line: message numbers are shown with the titles.
    static bool sInDbg;

signals:
    // The receiver stores a new button in *button before the emission returns.
    void signal_CreateTitleBtn(QPushButton** button);

protected slots:
    // New messages in the category whose list lives at url.
    void slot_NeedNewFront(const QString& url);
    // One message's new data: "id" (a double), "md5", "title", "shortmsg", "url".
    void slot_UpdateItemData(QMap<QString, QVariant> data);
    // One message withdrawn from the category at url.
    void slot_DeleteItemData(const QString& url, int id);

private slots:
    void on_btn_prev_clicked();
    void on_btn_next_clicked();

private:
    void clearAllPage();
    void buildPanelsAfterNextPaint();
    QList<KxMessageWidget*> panelsAt(const QString& url);
    void openRowOf(const KxMessageItemPtr& record);

    KxMessageNotifyHelper* m_helper;
    std::unique_ptr<Ui::KxMessageForm> ui;
    QString m_serverListPath = defaultServerListPath();
    QList<tClassNode> m_classes;
    KxMessageItemPtr m_current;
    QList<QPointer<QPushButton>> m_titleButtons;
    QPointer<QProgressIndicator> m_spinner;
    // Holds the put-off build until the window's next paint.
    KxPaintGate m_paintGate;
    QTimer m_buildTimer;
};
