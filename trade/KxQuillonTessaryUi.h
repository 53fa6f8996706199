#pragma once

#include <QMap>
#include <QScriptValue>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include "platform/Singleton.h"

class KxQuillon_Merp;
class KxQuillonUi_TSYTradeDialog;

// The trading area. So far it holds the request channel: every trading
// request goes out over the current login link with a session number, and
// every text the login link does not handle itself comes back here.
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

    // Opens the order dialog for a product (made on first use and kept). A
    // missing product or a buy by a listing account gets a box instead.
    void openTradeDialog(KxQuillon_Merp* merp, bool buy);

    int nextSession = 2; // 0 and 1 belong to the login protocol
    QMap<int, QVariant> requestContexts;
    KxQuillonUi_TSYTradeDialog* tradeDialog = nullptr; // child, null until first opened

signals:
    void signal_RequestEnd(int session, QScriptValue answer, QVariant context);

public slots:
    void slot_StrReceived(QSharedPointer<QString> text);
};
