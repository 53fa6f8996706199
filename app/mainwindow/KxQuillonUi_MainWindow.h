#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "app/mainwindow/KxQuillonUi_MessagePage.h"
#include "platform/KxWindowHitTest.h"
#include "platform/Singleton.h"
#include "ui/KxFunctionCodes.h"

class QPushButton;
class QWindow;
class Ui_KxQuillonUi_MainWindow;

// The program's one top-level window: frameless, with its own title bar,
// view buttons, left tab column, page stack, trading area, totals strip and
// status bar. Every button action goes through one dispatcher and every view
// change through execFunc.
class KxQuillonUi_MainWindow : public QMainWindow, public Singleton<KxQuillonUi_MainWindow>
{
    Q_OBJECT
public:
    class LeftBtnHelper;
    class ReturnHelpper;

    explicit KxQuillonUi_MainWindow(QWidget* parent = nullptr);
    ~KxQuillonUi_MainWindow() override;

    void setVisible(bool visible) override;

    // The form's widgets, for the parts of the program that reach them by name.
    Ui_KxQuillonUi_MainWindow* form() const { return m_ui; }

    LeftBtnHelper* leftBtnHelper() const { return m_leftBtns; }
    ReturnHelpper* returnHelper() const { return m_returnHelper; }
    // The container of the trading area.
    QWidget* tradingContainer() const;

    // Runs a function code (KxFunc::Code); every view change goes through here.
    void execFunc(int code, const QVariant& para);
    void initAfterLogin();

    // The message centre's page, null without one. Made when the program
    // carries the message-server list; installMessagePage adds a made page to
    // the page stack, which owns it from then on.
    void createMessagePage();
    void installMessagePage(KxQuillonUi_MessagePage* page);
    KxQuillonUi_MessagePage* messagePage() const { return m_messagePage; }
    void showUpdateButton();

    // Hands the server time of the login link to the clock. GUI thread only;
    // dropped when no main window exists.
    static void deliverServerTime(const QDateTime& serverTime);

    // The close button and the menu entry "退出" run the trading area's
    // logout dialog unless a handler stands in for it (tests); the relogin
    // entry runs the login dialog and says whether a login now exists.
    using LogoutHandler = std::function<void(QWidget* parent)>;
    using ReloginHandler = std::function<bool()>;
    static void setLogoutHandler(LogoutHandler handler);
    static void setReloginHandler(ReloginHandler handler);

    // Entries (text, id) of the button menus; a row ends at its first empty
    // entry.
    struct MenuEntry
    {
        const char* text;
        int id;
    };
    static QVector<MenuEntry> menuRow(int row);

    // Which part of the window a point (window coordinates) belongs to.
    // A head-strip button that takes the point is stored in *under.
    KxWindowHitTest::Code hitTestAt(const QPoint& pos, QPushButton** under = nullptr) const;

public slots:
    void slot_BtnClicked();
    void slot_SetRaise();
    void slot_CreateTitleBtn(QPushButton** button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildTradingArea();
    void measureAhead();
    void paintAhead();
    void runMenu(QPushButton* button, int row);
    void runLogout();
    void runRelogin();
    void watchWindowHandle();
    bool handleFrameMouse(QEvent* event);
    void paintMaxButton(QWidget* button);
    void setEdgeCursor(Qt::CursorShape shape, bool onEdge);

    LeftBtnHelper* m_leftBtns = nullptr;
    ReturnHelpper* m_returnHelper = nullptr;
    Ui_KxQuillonUi_MainWindow* m_ui = nullptr;
    QPointer<KxQuillonUi_MessagePage> m_messagePage;
    QPointer<QWindow> m_watchedHandle;
    bool m_edgeCursor = false;
    bool m_execRunning = false;
};
