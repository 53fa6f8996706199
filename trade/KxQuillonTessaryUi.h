#pragma once

#include <QMap>
#include <QPointer>
#include <QScriptValue>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <memory>

#include "platform/Singleton.h"

class KxQuillon_LoginInterface;
class KxQuillon_Merp;
class KxQuillonUi_TSYTradeDialog;
class QTabWidget;
class KxQuillonUi_TradeWindow;
class QPaintEvent;
class QScriptEngine;
namespace Ui {
class KxQuillonTessaryUi;
}

// The trading area under the charts: a title row of buttons, two pages of
// data panels on tab widgets (p1 trading, p2 the user's assets) and, on the
// right, room for the trade window. It owns the trading request channel:
// every trading request goes out over the current login link with a session
// number, and every text the login link does not handle itself comes back
// here as an answer, a push or the forced logout.
//
// Every data panel is a tab page itself (not wrapped in a container page), so
// the registry's refresh finds the current tab by comparing widgets. The
// panels connect to the channel through `instance()` while the form builds
// them, which is why the instance is published before the form exists.
// GUI thread only.
class KxQuillonTessaryUi : public QWidget, public Singleton<KxQuillonTessaryUi>
{
    Q_OBJECT
public:
    explicit KxQuillonTessaryUi(QWidget* parent = nullptr);
    ~KxQuillonTessaryUi() override;

    // Adds "session" to the map, writes it and hands it to the login link.
    // Returns the session, or -1 (nothing sent, no number used) without a
    // connected login link.
    int sendRequest(QVariantMap& request, const QVariant& context);

    // One received text: the forced logout, an answer or a push.
    void dispatchMessage(const QString& text);

    // After every successful login: the trading page with the holdings tab,
    // and the assets page's holdings reloaded although that page is hidden.
    // Every panel on screen shows this login's data: one whose show has not
    // just loaded it over this login's link reloads. No panel stays disabled
    // waiting for the answer to a request of an earlier link, and none shows
    // data an earlier link brought (rows, figures, a list's page).
    void showTradePage();

    // Whether a session number went out over the current login link (a
    // panel's last request, for instance). Numbers are never reused, so an
    // earlier link's session is never taken for this one's.
    bool sentOnCurrentLink(int session) const;

    // Opens the order dialog for a product (made on first use and kept). A
    // missing product or a buy by a listing account gets a box instead.
    void openTradeDialog(KxQuillon_Merp* merp, bool buy);

    // The tab widgets of the trading page (p1) and the assets page (p2).
    QTabWidget* tabWidget() const;
    QTabWidget* tabWidget_2() const;
    Ui::KxQuillonTessaryUi* form() const { return ui.get(); }

    QMap<int, QVariant> requestContexts;
    int nextSession = 2;                               // 0 and 1 belong to the login protocol
    KxQuillonUi_TSYTradeDialog* tradeDialog = nullptr; // child, made at the first opening
    KxQuillonUi_TradeWindow* tradeWindow = nullptr;    // child, made by the constructor

signals:
    void signal_RequestEnd(int session, QScriptValue answer, QVariant context);

public slots:
    void slot_StrReceived(QSharedPointer<QString> text);
    void on_t0_clicked();
    void on_t1_clicked();
    void on_t3_clicked();
    void on_t4_clicked();
    void on_t5_clicked();
    void on_btn_tsyclose_clicked();
    // A product picked in a list, for the trade window.
    void slot_ChangeTradeInfo(void* merp);
    void on_t2_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void configureLists();
    // The panels' part of showTradePage.
    void takePanelsToThisLogin();

    // The link the sessions from m_linkFirstSession on went out over; null
    // once that link is gone.
    QPointer<KxQuillon_LoginInterface> m_sessionLink;
    int m_linkFirstSession = 0;
    // Holds the answers while they are read. Made with the trading area,
    // which is built while the login dialog waits for the member: made with
    // the first answer, it cost the login as much as reading that answer and
    // filling a list with it.
    QScriptEngine* m_answerEngine = nullptr;

    std::unique_ptr<Ui::KxQuillonTessaryUi> ui;
};
