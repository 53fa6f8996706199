/*
 * Plays the login and trading server for tests. A connection first sends a plain-text handshake
 * with its key; from then on onData() cuts encoded frames out of the buffer and handleMessage()
 * logs each one and passes it to answerLogin() or, once logged in, to answerTrading(). Keys and
 * login state belong to a connection, while trading desks and page keys belong to a user, so two
 * connections of one user share a desk. The push methods write to connections that are open and
 * logged in at that moment.
 */
#include "tools/kxsim/KxSim_LoginServer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxLoginFrameCodec.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxText.h"
#include "platform/KxVersion.h"

namespace {

// kTerminator ends the handshake and is added behind each frame that frameFor() builds; kFrameEnd
// is what incoming frames are cut at.
const QByteArray kTerminator("\r\n\r\n");
const QByteArray kFrameEnd("<EOF>");

// The map sorts by key, so members leave in alphabetical order, not in the order written; of two
// equal names the later one wins.
QVariantMap object(std::initializer_list<std::pair<QString, QVariant>> members)
{
    QVariantMap map;
    for (const auto& member : members)
        map.insert(member.first, member.second);
    return map;
}

QString jsonText(const QVariantMap& message)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact));
}

// {1, 2} becomes [{"index":1},{"index":2}].
QVariantList indexList(std::initializer_list<int> indexes)
{
    QVariantList list;
    for (int index : indexes)
        list.append(object({{"index", index}}));
    return list;
}

QVariantMap product(const QString& code, const QString& name, int packId, int packs, double diff)
{
    return object({{"mpcode", code},
                   {"mpname", name},
                   {"mpackid", packId},
                   {"allpacknum", packs},
                   {"precision", 2},
                   {"diff", diff},
                   {"initiationTime", "2016-03-01"},
                   {"OCTlist", indexList({1, 2, 3, 4, 5})}});
}

} // namespace

// The JSON arrays are built from the lists initialised before them, so the class must declare
// m_tradingTimes and m_markets ahead of them.
KxSim_LoginServer::KxSim_LoginServer(QObject* parent)
    : KxSim_TcpHarness(parent), m_version(QString::fromLatin1(kQuillonVersion)),
      m_tradingTimes(defaultTradingTimes()), m_markets(defaultMarkets()),
      m_tradingTimesJson(QJsonArray::fromVariantList(m_tradingTimes)),
      m_marketsJson(QJsonArray::fromVariantList(m_markets))
{
    addAccount(
        {QStringLiteral("trader"), QStringLiteral("trader123"), 1001, QStringLiteral("member"), 0, {}});
    addAccount(
        {QStringLiteral("publisher"), QStringLiteral("pub123"), 1002, QStringLiteral("publisher"), 0, {}});
    // The password of this account is accepted, but its refuse code 3 makes answerLogin() turn the
    // login down with the reason given here.
    addAccount({QStringLiteral("frozen"), QStringLiteral("frozen123"), 1003, QStringLiteral("member"), 3,
                QStringLiteral("账户已冻结")});
    // Taken from the build settings, so a client using the same settings can log in as visitor.
    // The uid 0 gives the page keys L0 and M0.
    addAccount({KxBuildSettings::visitorUser(),
                KxBuildSettings::visitorPassword(),
                0,
                QStringLiteral("visitor"),
                0,
                {}});
}

KxSim_LoginServer::~KxSim_LoginServer() = default;

QVariantList KxSim_LoginServer::defaultTradingTimes()
{
    QVariantList list;
    // Index and week run together from 1 to 5, the same indexes that product() puts in its
    // OCTlist.
    for (int day = 1; day <= 5; ++day)
        list.append(object({{"index", day}, {"week", day}, {"OT", "09:30"}, {"CT", "15:00"}}));
    return list;
}

QVariantList KxSim_LoginServer::defaultMarkets()
{
    return {
        object({{"marketID", "1"},
                {"name", "邮票"},
                {"type", 1},
                {"expiretime", "2030-12-31"},
                {"merplist", QVariantList{product("600001", "庚申猴", 11, 800, 0.01),
                                          product("600002", "祖国山河一片红", 12, 300, 0.01)}}}),
        object({{"marketID", "2"},
                {"name", "钱币"},
                {"type", 2},
                {"expiretime", "2030-12-31"},
                {"merplist", QVariantList{product("700001", "熊猫金币", 21, 1000, 0.05)}}}),
    };
}

// An account with the same user name is replaced. A desk that already exists keeps the publisher
// flag it was created with.
void KxSim_LoginServer::addAccount(const Account& account)
{
    m_accounts.insert(account.user, account);
}

// Desks, page keys and connections that are already logged in stay as they are; only new logins
// fail.
void KxSim_LoginServer::clearAccounts()
{
    m_accounts.clear();
}

// The addresses are read when a login is answered, so they must be set before the client logs in.
void KxSim_LoginServer::setMarketServers(const QString& host, quint16 quotePort, quint16 chartPort)
{
    m_marketHost = host;
    m_quotePort = quotePort;
    m_chartPort = chartPort;
}

// The answer stays in force for each later request of this command, until another one is set. It
// applies to trading commands only, as Login is handled before it is looked up.
void KxSim_LoginServer::setCannedAnswer(const QString& command, const QVariantMap& answer)
{
    m_cannedAnswers.insert(command, answer);
}

// Refused handshakes appear as "!handshake", and requests that were ignored for want of a login
// are listed too.
QStringList KxSim_LoginServer::commands() const
{
    QStringList list;
    for (const Received& entry : m_log)
        list.append(entry.command);
    return list;
}

QByteArray KxSim_LoginServer::sessionKey(int connection) const
{
    return m_peers.value(connection).key;
}

int KxSim_LoginServer::loggedInConnectionCount() const
{
    return loggedInConnections().size();
}

QString KxSim_LoginServer::maskPassword(const QString& text)
{
    // The value pattern takes a backslash together with the character after it, so an escaped
    // quote does not end the match: "pwd":"a\"b" becomes "pwd":"***".
    static const QRegularExpression pwd(QStringLiteral("(\"pwd\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\")"));
    QString masked = text;
    masked.replace(pwd, QStringLiteral("\\1***\\3"));
    return masked;
}

void KxSim_LoginServer::onConnection(KxSim_TcpConnection* connection)
{
    m_peers.insert(connection->index(), Peer());
}

void KxSim_LoginServer::onData(KxSim_TcpConnection* connection)
{
    Peer& peer = m_peers[connection->index()];
    QByteArray& buffer = connection->buffer();
    // After an accepted handshake control goes on to the loop, because the first frame may already
    // be in the same buffer.
    if (!peer.handshaken && !takeHandshake(connection, peer))
        return;
    // One read may bring several frames or part of one; whole frames are handled in order and a
    // partial one waits for more bytes.
    for (;;) {
        // The client's heartbeat is a bare CR LF between frames.
        int start = 0;
        while (start < buffer.size() && (buffer.at(start) == '\r' || buffer.at(start) == '\n'))
            ++start;
        buffer.remove(0, start);
        const int end = buffer.indexOf(kFrameEnd);
        if (end < 0)
            return;
        const QByteArray frame = buffer.left(end + kFrameEnd.size());
        // Taken out before it is handled, so the buffer already starts at the next frame when the
        // handler runs.
        buffer.remove(0, frame.size());
        QByteArray plain = KxLoginFrameCodec(peer.key).decode(frame);
        // Each request carries its own terminator inside the frame.
        if (plain.endsWith(kTerminator))
            plain.chop(kTerminator.size());
        handleMessage(connection, peer, KxText::fromGbk(plain));
        // Handling may have closed the connection, as m_closeAfterLogin does; frames still in the
        // buffer are then dropped.
        if (!connection->isOpen())
            return;
    }
}

// False means either that the terminator has not come yet or that the handshake was refused; in
// both cases the caller must not read frames.
bool KxSim_LoginServer::takeHandshake(KxSim_TcpConnection* connection, Peer& peer)
{
    QByteArray& buffer = connection->buffer();
    const int end = buffer.indexOf(kTerminator);
    if (end < 0)
        return false;
    const QByteArray text = buffer.left(end);
    // Only the handshake is removed; what follows it is left for the frame loop.
    buffer.remove(0, end + kTerminator.size());
    // The exact text the exchange's clients send: one blank after the first
    // colon, none elsewhere, the key as 24 Base64 characters.
    static const QRegularExpression expected(QStringLiteral(
        "\\A\\{\"command\": \"Send_Pwd\",\"pwd\":\"([A-Za-z0-9+/]{22}==)\",\"session\":\"0\"\\}\\z"));
    const QRegularExpressionMatch match = expected.match(QString::fromLatin1(text));
    // The 24 characters decode to 16 bytes (18 less 2 for the padding). A text that does not match
    // gives an empty key, so wrong text and wrong key share the refusal below, which also turns
    // down a key holding the byte 255.
    const QByteArray key =
        match.hasMatch() ? QByteArray::fromBase64(match.captured(1).toLatin1()) : QByteArray();
    if (key.size() != KxLoginFrameCodec::kKeySize || key.contains(char(255))) {
        ++m_badHandshakes;
        m_log.append({connection->index(), QStringLiteral("!handshake"), QString::fromLatin1(text), {}});
        emit handshakeRefused(connection->index());
        connection->abort();
        return false;
    }
    peer.key = key;
    peer.handshaken = true;
    // The reply is already encoded with the new key, so a client that can decode it knows both
    // sides agree.
    connection->write(KxLoginFrameCodec(key).encode("{\"session\":\"0\"}") + kTerminator);
    return true;
}

void KxSim_LoginServer::handleMessage(KxSim_TcpConnection* connection, Peer& peer, const QString& text)
{
    const QVariant message = KxJsonReader::read(text);
    const QString command = KxJsonValue::textOf(message, QStringLiteral("command"));
    // Logged before anything is decided, so tests also see requests that get no answer.
    m_log.append({connection->index(), command, text, message.toMap()});
    emit messageReceived(connection->index(), command);

    if (command == QLatin1String("Login")) {
        answerLogin(connection, peer, message);
        return;
    }
    // Before a successful login other commands are dropped without a reply.
    if (!peer.loggedIn)
        return;
    answerTrading(connection, peer, command, message.toMap());
}

// The user must have logged in successfully at least once; an empty l is refused before the keys
// are compared.
bool KxSim_LoginServer::pageKeysMatch(const QString& user, const QString& l, const QString& m) const
{
    const auto keys = m_pageKeys.constFind(user);
    return keys != m_pageKeys.constEnd() && !l.isEmpty() && keys->first == l && keys->second == m;
}

// The pointer leads into m_accounts, so it must not be kept across a change to the accounts. Null
// means an unknown user.
const KxSim_LoginServer::Account* KxSim_LoginServer::account(const QString& user) const
{
    const auto found = m_accounts.constFind(user);
    return found == m_accounts.constEnd() ? nullptr : &*found;
}

KxSim_TradingDesk& KxSim_LoginServer::tradingDesk(const QString& user)
{
    auto desk = m_desks.find(user);
    if (desk == m_desks.end()) {
        // The desk takes the markets as they are now; a later setMarkets() does not reach it.
        desk = m_desks.insert(user, KxSim_TradingDesk(m_markets));
        desk->publisher = m_accounts.value(user).role == QLatin1String("publisher");
    }
    return *desk;
}

// Faults queue up per command and each is used once: two calls affect the next two requests of
// that command.
void KxSim_LoginServer::overrideNext(const QString& command, const TradingFault& fault)
{
    m_faults[command].append(fault);
}

// Only a request that arrives during the call counts; one already in the log does not. The signal
// comes before the reply, but the loop ends only after the handler has returned, so an undelayed
// answer is already written when this returns true.
bool KxSim_LoginServer::waitForRequest(const QString& command, int timeoutMs)
{
    QEventLoop loop;
    bool seen = false;
    const QMetaObject::Connection received =
        connect(this, &KxSim_LoginServer::messageReceived, &loop, [&](int, const QString& name) {
            if (name != command)
                return;
            seen = true;
            loop.quit();
        });
    // Bound to the loop, so the timer does nothing if the request came first and the loop is gone.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(received);
    return seen;
}

void KxSim_LoginServer::answerTrading(KxSim_TcpConnection* connection, const Peer& peer,
                                      const QString& command, const QVariantMap& request)
{
    // Every request member arrives as a text: the session as its number.
    const qint32 session = KxJsonValue::int32Of(request, QStringLiteral("session"));
    KxSim_TradingDesk::Result result;
    // A canned answer bypasses the desk, so the request changes nothing there.
    const auto canned = m_cannedAnswers.constFind(command);
    if (canned != m_cannedAnswers.constEnd())
        result.answer = *canned;
    else
        result = tradingDesk(peer.user).handle(request);

    TradingFault fault;
    QList<TradingFault>& faults = m_faults[command];
    if (!faults.isEmpty())
        fault = faults.takeFirst();
    // Checked after the desk has handled the request: an order whose answer is dropped is still
    // placed, as if the reply had been lost on the way.
    if (fault.drop)
        return;
    // Members are set first and omitted names removed after, so a name in both is missing from the
    // answer.
    QVariantMap answer = result.answer;
    for (auto it = fault.members.constBegin(); it != fault.members.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    for (const QString& name : qAsConst(fault.omit))
        answer.remove(name);
    // The session comes last and overrides both steps above: in Number form a "session" in
    // fault.members is replaced by the request's own. Omitted adds none but leaves one that is
    // already there.
    switch (fault.sessionForm) {
    case SessionForm::Number:
        // With m_sessionAsText the session 7 goes out as "7", otherwise as 7.
        answer.insert(QStringLiteral("session"),
                      m_sessionAsText ? QVariant(QString::number(session)) : session);
        break;
    case SessionForm::Text:
        answer.insert(QStringLiteral("session"), QString::number(session));
        break;
    case SessionForm::Omitted:
        break;
    case SessionForm::Value:
        answer.insert(QStringLiteral("session"), fault.sessionValue);
        break;
    }

    // A delayed delivery can outlive the connection and its peer entry, hence the guarded pointer
    // and the copied user name.
    QPointer<KxSim_TcpConnection> target(connection);
    const QString user = peer.user;
    auto deliver = [this, target, answer, result, duplicate = fault.duplicate, user] {
        // With the connection gone nothing is sent, and the automatic deal is not scheduled
        // either.
        if (!target || !target->isOpen())
            return;
        send(target, answer);
        if (duplicate)
            send(target, answer);
        // These notices go only to the connection that made the request, after its answer. They
        // carry session -1 instead of the request's number.
        for (const QString& push : result.pushes)
            send(target, QVariantMap{{"command", push}, {"session", -1}});
        if (result.dealOrderId.isEmpty())
            return;
        // The delay counts from the delivery of the answer, so the client hears of the order
        // before its deal.
        QTimer::singleShot(m_autoDealDelay, this, [this, target, user, id = result.dealOrderId] {
            // The order is filled before the connection is checked, so it is dealt even if the
            // client has left; only the notice is lost then.
            if (!tradingDesk(user).fillOrder(id) || !target || !target->isOpen())
                return;
            send(target, QVariantMap{{"command", "VovoZadud_Deal_One"}, {"session", -1}});
        });
    };
    // Without a delay answers keep the order of the requests; a delayed one can be overtaken by
    // later answers.
    if (fault.delayMs > 0)
        QTimer::singleShot(fault.delayMs, this, deliver);
    else
        deliver();
}

void KxSim_LoginServer::answerLogin(KxSim_TcpConnection* connection, Peer& peer, const QVariant& request)
{
    // The client is left waiting and the connection does not count as logged in.
    if (m_answerMode == AnswerNone)
        return;
    const QString user = KxJsonValue::textOf(request, QStringLiteral("userName"));
    const QString password = KxJsonValue::textOf(request, QStringLiteral("pwd"));
    const auto account = m_accounts.constFind(user);
    QVariantMap answer = object({{"cmd", 102}});
    // An unknown user and a wrong password get the same answer, with an empty role; a refused
    // account below still reports its role.
    if (account == m_accounts.constEnd() || account->password != password) {
        answer.insert("rst", 1);
        answer.insert("reason", QStringLiteral("用户名或密码错误"));
        answer.insert("l", "");
        answer.insert("m", "");
        answer.insert("role", "");
    } else if (account->refuseCode != 0) {
        answer.insert("rst", account->refuseCode);
        answer.insert("reason", account->refuseReason);
        answer.insert("l", "");
        answer.insert("m", "");
        answer.insert("role", account->role);
    } else {
        const QString version =
            m_answerMode == AnswerNewerVersion ? QStringLiteral("00.00.01.00") : m_version;
        answer.insert("rst", 0);
        // For uid 1001 the keys are L1001 and M1001. They are stored for pageKeysMatch(), which
        // checks the pages a member opens.
        const QString l = QStringLiteral("L%1").arg(account->uid);
        const QString m = QStringLiteral("M%1").arg(account->uid);
        answer.insert("l", l);
        answer.insert("m", m);
        m_pageKeys.insert(user, qMakePair(l, m));
        answer.insert("role", account->role);
        // The G pair carries the chart port and the P pair the quote port, both on the same host.
        answer.insert("para", object({{"version", version},
                                      {"GIP", m_marketHost},
                                      {"GPort", m_chartPort},
                                      {"PIP", m_marketHost},
                                      {"PPort", m_quotePort},
                                      {"UID", account->uid},
                                      {"OCTDic", m_tradingTimesJson},
                                      {"marketlist", m_marketsJson}}));
        peer.loggedIn = true;
        peer.user = user;
        // Called to create the desk now, so that it starts from the markets this login answer
        // lists.
        tradingDesk(user);
    }
    send(connection, answer);
    // Applies to refused logins as well.
    if (m_closeAfterLogin)
        connection->close();
}

// Used by the next login answer; clients already logged in are not told.
void KxSim_LoginServer::setTradingTimes(const QVariantList& octDic)
{
    m_tradingTimes = octDic;
    m_tradingTimesJson = QJsonArray::fromVariantList(octDic);
}

// The list feeds new desks and the JSON feeds login answers, so both must change together or a
// client would be shown products its desk does not have.
void KxSim_LoginServer::setMarkets(const QVariantList& marketList)
{
    m_markets = marketList;
    m_marketsJson = QJsonArray::fromVariantList(marketList);
}

// The text is turned into GBK before encoding. The key is the connection's own, so a push has to
// be framed anew for each receiver.
QByteArray KxSim_LoginServer::frameFor(int connection, const QString& text) const
{
    return KxLoginFrameCodec(m_peers.value(connection).key).encode(KxText::toGbk(text)) + kTerminator;
}

void KxSim_LoginServer::send(KxSim_TcpConnection* connection, const QVariantMap& message)
{
    sendText(connection, jsonText(message));
}

void KxSim_LoginServer::sendText(KxSim_TcpConnection* connection, const QString& text)
{
    connection->write(frameFor(connection->index(), text));
}

QList<KxSim_TcpConnection*> KxSim_LoginServer::loggedInConnections() const
{
    QList<KxSim_TcpConnection*> list;
    for (int i = 0; i < connectionCount(); ++i) {
        KxSim_TcpConnection* c = connection(i);
        if (c && c->isOpen() && m_peers.value(i).loggedIn)
            list.append(c);
    }
    return list;
}

void KxSim_LoginServer::pushMessage(const QVariantMap& message)
{
    pushText(jsonText(message));
}

// The text is not checked, so a test can push malformed JSON in a well-formed frame.
void KxSim_LoginServer::pushText(const QString& jsonText)
{
    for (KxSim_TcpConnection* c : loggedInConnections())
        sendText(c, jsonText);
}

// Neither encoded nor terminated: the bytes reach the client exactly as given.
void KxSim_LoginServer::pushRaw(const QByteArray& bytes)
{
    for (KxSim_TcpConnection* c : loggedInConnections())
        c->write(bytes);
}

// The time travels as a text of milliseconds, not as a number.
void KxSim_LoginServer::pushServerTime(qint64 msecsSinceEpoch)
{
    pushMessage(object({{"cmd", 101}, {"para", object({{"time", QString::number(msecsSinceEpoch)}})}}));
}

// Only the message is sent; the connection stays open and logged in on this side.
void KxSim_LoginServer::pushKick()
{
    pushMessage(object({{"cmd", 103}}));
}

// The outer cmd 108 is shared by the three message pushes; the inner cmd tells them apart: 0 here,
// 1 for an update, 2 for a deletion.
void KxSim_LoginServer::pushNewMessage(const QString& url)
{
    pushMessage(object({{"cmd", 108}, {"para", object({{"message", object({{"cmd", 0}, {"url", url}})}})}}));
}

void KxSim_LoginServer::pushUpdateMessage(double id, const QString& md5, const QString& title,
                                          const QString& shortMsg, const QString& url)
{
    const QVariantMap message = object(
        {{"cmd", 1}, {"id", id}, {"md5", md5}, {"title", title}, {"shortmsg", shortMsg}, {"url", url}});
    pushMessage(object({{"cmd", 108}, {"para", object({{"message", message}})}}));
}

void KxSim_LoginServer::pushDeleteMessage(const QString& url, int id)
{
    pushMessage(object(
        {{"cmd", 108}, {"para", object({{"message", object({{"cmd", 2}, {"id", id}, {"url", url}})}})}}));
}

// The Omitted form matches no branch, so the notice goes out without a session.
void KxSim_LoginServer::pushNotice(const QString& command, SessionForm form, const QVariant& sessionValue)
{
    QVariantMap message{{"command", command}};
    if (form == SessionForm::Number)
        message.insert("session", -1);
    else if (form == SessionForm::Text)
        message.insert("session", "-1");
    else if (form == SessionForm::Value)
        message.insert("session", sessionValue);
    pushMessage(message);
}

void KxSim_LoginServer::pushRepeatLogin()
{
    pushMessage(object({{"command", "RepeatLogin"}, {"session", -1}}));
}

void KxSim_LoginServer::pushOrderNotice()
{
    pushMessage(object({{"command", "VovoZadud_Order_One"}, {"session", -1}}));
}

// Sends the notice alone; no order on a desk is filled by it.
void KxSim_LoginServer::pushDealNotice()
{
    pushMessage(object({{"command", "VovoZadud_Deal_One"}, {"session", -1}}));
}

void KxSim_LoginServer::closeMidFrame()
{
    for (KxSim_TcpConnection* c : loggedInConnections()) {
        const QByteArray frame =
            frameFor(c->index(), QStringLiteral("{\"cmd\":101,\"para\":{\"time\":\"0\"}}"));
        // Half of a correctly encoded frame is sent, and the abort follows 20 ms later so that
        // these bytes have time to go out first. The timer is bound to the connection and lapses
        // if that is deleted sooner.
        c->write(frame.left(frame.size() / 2));
        QTimer::singleShot(20, c, [c] { c->abort(); });
    }
}

void KxSim_LoginServer::refuseFor(int ms)
{
    // Read before close() so that the same port is opened again and a client retrying the old
    // address finds the server.
    const quint16 listeningPort = port();
    close();
    QTimer::singleShot(ms, this, [this, listeningPort] { listen(listeningPort); });
}

void KxSim_LoginServer::sendOversizeFrame(int bytes)
{
    // The run of 'A' contains no terminator, so to the client it is a single frame that does not
    // end.
    pushRaw(QByteArray(bytes, 'A'));
}
