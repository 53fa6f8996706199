#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>

#include "net/KxQuillon_JsonParserLogin.h"
#include "platform/Vy_LongLinkInterface.h"

// The login link: logs the user in, receives the server's pushes and then
// carries every trading request and answer. One link per login attempt.
//
// Threads: created, configured and started on the GUI thread; processData()
// and onLoopEnd() run on the link's thread and reach the GUI thread only
// through the queued signals below and queued calls (server time, the three
// values of a login answer).
class KxQuillon_LoginInterface : public Vy_LongLinkInterface
{
    Q_OBJECT
public:
    // After a login the link reconnects when the server goes away, this many
    // times with a countdown of this many seconds before each; then it ends,
    // so that the user learns the server is gone (about a minute).
    static constexpr int kReconnectAttempts = 6;
    static constexpr int kReconnectCountdownSecs = 10;

    explicit KxQuillon_LoginInterface(QObject* parent = nullptr);
    ~KxQuillon_LoginInterface() override;

    // The login request becomes the link's first message (sent again after
    // every reconnection). GUI thread, before start(). The request holds the
    // password: it is never written to any log.
    void setLoginRequest(const QString& user, const QString& password);

    // The login request's bytes: JSON text, "\r\n\r\n", GBK.
    static QByteArray loginRequestBytes(const QString& user, const QString& password);

    // Receives the server time of command 101 on the GUI thread (the main
    // window's clock). Unset: the time is dropped.
    using ServerTimeReceiver = std::function<void(const QDateTime&)>;
    static void setServerTimeReceiver(ServerTimeReceiver receiver);

    // The server ended the session because the user logged in elsewhere. Set
    // by command 103 on the link's thread, or by the trading area just before
    // it stops the link; read by the data manager after the link ended.
    std::atomic<bool> kicked{false};

signals:
    void signal_LoginEnd(QSharedPointer<KxQuillon_JsonParserLogin> result);
    void signal_NewMessage(QString url);
    void signal_UpdateItemData(QMap<QString, QVariant> data);
    void signal_DeleteItemData(QString url, int id);
    void signal_StrReceived(QSharedPointer<QString> text);
    void signal_UrlStr(QString l, QString m);

protected:
    void processData(QByteArray& buffer) override;
    void onLoopEnd() override;

private:
    void handleFrame(const QByteArray& frame);
    void handleServerTime(const QVariant& message);
    void handleLoginAnswer(const QVariant& message);
    void handleMessagePush(const QVariant& message);

    // Link thread only: a login result has been emitted.
    bool answered = false;
};
