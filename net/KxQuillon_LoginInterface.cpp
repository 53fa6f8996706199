/*
 * Logs the user in over a long link and sorts what the server sends afterwards. The login request
 * is set as the link's first message; received bytes are cut at the terminator, decoded, read as
 * JSON and dispatched by command number. Results leave as signals, or as functions posted to the
 * GUI thread for the program-wide values and the server time. A flag records whether a login end
 * was reported, so that a link closing without an answer still reports one.
 */
#include "net/KxQuillon_LoginInterface.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <cmath>

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginEncodeHelper.h"

namespace {

const QByteArray kTerminator("\r\n\r\n");

// Guards the receiver below, which can be replaced on one thread while the link's thread copies
// it.
QMutex receiverMutex;
KxQuillon_LoginInterface::ServerTimeReceiver& serverTimeReceiver()
{
    static KxQuillon_LoginInterface::ServerTimeReceiver receiver;
    return receiver;
}

// Runs the function on the GUI thread from the event loop. Posted events keep
// their order, so a call posted before a signal's emission runs before the
// signal's queued slots.
template <typename F> void postToGuiThread(F&& function)
{
    // The application object as context makes the function run on its thread; when there is none,
    // the call is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(function), Qt::QueuedConnection);
}

} // namespace

KxQuillon_LoginInterface::KxQuillon_LoginInterface(QObject* parent) : Vy_LongLinkInterface(parent)
{
    setEncodeHelper(new KxQuillon_LoginEncodeHelper(this));
    // Stays off until handleLoginAnswer reads a successful answer.
    setNeedReconnect(false);
    setReconnectAttempts(kReconnectAttempts);
    setReconnectCountdown(kReconnectCountdownSecs);
    // Queued connections need these argument types registered under the names the signals use.
    qRegisterMetaType<QSharedPointer<KxQuillon_JsonParserLogin>>("QSharedPointer<KxQuillon_JsonParserLogin>");
    qRegisterMetaType<QSharedPointer<QString>>("QSharedPointer<QString>");
    qRegisterMetaType<QMap<QString, QVariant>>("QMap<QString,QVariant>");
}

KxQuillon_LoginInterface::~KxQuillon_LoginInterface()
{
    // The loop calls our overrides: it must be gone before our members go.
    stopAndWait();
}

QByteArray KxQuillon_LoginInterface::loginRequestBytes(const QString& user, const QString& password)
{
    // The map sorts the keys as command, pwd, session, userName. The session number goes out as a
    // quoted 1, and an empty name or password as a bare 0.
    const KxQuillon_JsonBuilder request{
        {QStringLiteral("command"), QStringLiteral("Login")},
        {QStringLiteral("pwd"), password},
        {QStringLiteral("session"), 1},
        {QStringLiteral("userName"), user},
    };
    return KxQuillon_JsonBuilder::toRequestBytes(request);
}

void KxQuillon_LoginInterface::setLoginRequest(const QString& user, const QString& password)
{
    setFirstMsg(loginRequestBytes(user, password));
}

void KxQuillon_LoginInterface::setServerTimeReceiver(ServerTimeReceiver receiver)
{
    QMutexLocker lock(&receiverMutex);
    serverTimeReceiver() = std::move(receiver);
}

void KxQuillon_LoginInterface::processData(QByteArray& buffer)
{
    // Handles each complete frame and leaves an unfinished tail in the buffer: of abc, terminator,
    // de, the frame abc is handled and de stays. The cut comes before decoding, so it relies on
    // encoded frames never containing the terminator. A terminator at position 0 is removed
    // without handling.
    for (;;) {
        const int end = buffer.indexOf(kTerminator);
        if (end < 0)
            return;
        if (end > 0)
            handleFrame(buffer.left(end));
        buffer.remove(0, end + kTerminator.size());
    }
}

void KxQuillon_LoginInterface::handleFrame(const QByteArray& frame)
{
    // Shared so that the default branch can hand the decoded text to slots without copying it.
    auto text = QSharedPointer<QString>::create(KxJsonReader::frameText(encodeHelper()->decode(frame)));
    const QVariant message = KxJsonReader::read(*text);
    const int cmd = KxJsonValue::int32Of(message, QStringLiteral("cmd"));
    qDebug() << "login link command" << cmd;

    switch (cmd) {
    case 101:
        handleServerTime(message);
        break;
    case 102:
        handleLoginAnswer(message);
        break;
    case 103:
        // Set before the stop, so the reason is already there when the link's end is noticed.
        kicked = true;
        stop();
        break;
    case 108:
        handleMessagePush(message);
        break;
    default:
        emit signal_StrReceived(text);
        break;
    }
}

void KxQuillon_LoginInterface::handleServerTime(const QVariant& message)
{
    const QVariant para = KxJsonValue::member(message, QStringLiteral("para"));
    bool ok = false;
    qint64 ms = KxJsonValue::textOf(para, QStringLiteral("time")).toLongLong(&ok);
    // A missing or unreadable time becomes the start of 1970 in UTC and is still passed on.
    if (!ok)
        ms = 0;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    ServerTimeReceiver receiver;
    {
        // Copied under the lock but called outside it, so a receiver may install another one
        // without a deadlock. A call already posted keeps the receiver it copied.
        QMutexLocker lock(&receiverMutex);
        receiver = serverTimeReceiver();
    }
    if (receiver)
        postToGuiThread([receiver, time] { receiver(time); });
}

void KxQuillon_LoginInterface::handleLoginAnswer(const QVariant& message)
{
    auto result = QSharedPointer<KxQuillon_JsonParserLogin>::create();
    const QString l = KxJsonValue::textOf(message, QStringLiteral("l"));
    const QString m = KxJsonValue::textOf(message, QStringLiteral("m"));
    const QString role = KxJsonValue::textOf(message, QStringLiteral("role"));

    // Before the signals: their slots read these values.
    postToGuiThread([role, l, m] {
        accountRole = role;
        pageKeyL = l;
        pageKeyM = m;
    });
    emit signal_UrlStr(l, m);

    result->readAnswer(message);
    if (result->rst != 0)
        stop();
    else
        setNeedReconnect(true);

    // Keeps onLoopEnd from reporting a second login end, as it would after the stop above. The
    // flag holds back nothing here: a further answer is reported again.
    answered = true;
    emit signal_LoginEnd(result);
}

void KxQuillon_LoginInterface::handleMessagePush(const QVariant& message)
{
    // The push has a cmd of its own inside para, separate from the outer 108.
    const QVariant push =
        KxJsonValue::member(KxJsonValue::member(message, QStringLiteral("para")), QStringLiteral("message"));
    const QString url = KxJsonValue::textOf(push, QStringLiteral("url"));
    switch (KxJsonValue::int32Of(push, QStringLiteral("cmd"))) {
    case 0:
        if (!url.isEmpty())
            emit signal_NewMessage(url);
        break;
    case 1: {
        QMap<QString, QVariant> data;
        // Read as a double, so an id beyond the 32-bit range is not cut to it; an id of 12.9 is
        // stored as 12.
        const double id = KxJsonValue::toNumber(KxJsonValue::member(push, QStringLiteral("id")));
        // Cut toward zero, held as a double; what is not a number counts as 0.
        data.insert(QStringLiteral("id"), std::isfinite(id) ? std::trunc(id) : 0.0);
        for (const char* key : {"md5", "title", "shortmsg", "url"})
            data.insert(QLatin1String(key), KxJsonValue::textOf(push, QLatin1String(key)));
        emit signal_UpdateItemData(data);
        break;
    }
    case 2:
        emit signal_DeleteItemData(url, KxJsonValue::int32Of(push, QStringLiteral("id")));
        break;
    default:
        break;
    }
}

void KxQuillon_LoginInterface::onLoopEnd()
{
    // A caller waiting for signal_LoginEnd gets one even when the link fails before any answer;
    // after an answer this stays silent.
    if (answered)
        return;
    answered = true;
    // Code -1: the link ended without any answer.
    emit signal_LoginEnd(QSharedPointer<KxQuillon_JsonParserLogin>::create());
}
