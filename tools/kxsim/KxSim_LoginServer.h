#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "tools/kxsim/KxSim_TcpHarness.h"
#include "tools/kxsim/KxSim_TradingDesk.h"

// The local exchange's login server: checks the client's handshake byte for
// byte, decodes every frame with the key the client sent, answers the login
// from its accounts, pushes server time, forced logouts, message-centre and
// trading notices on command, answers trading commands with canned texts and
// plays faults. Trading commands of a logged-in account are answered by that
// account's trading desk (kept across its logins), unless a canned answer or
// a scripted fault stands for the command. Every received message is kept in a log (in memory: tests
// read the password there; the program prints it masked).
class KxSim_LoginServer : public KxSim_TcpHarness
{
    Q_OBJECT
public:
    struct Account
    {
        QString user;
        QString password;
        qint32 uid = 0;
        QString role = QStringLiteral("member");
        // Non-zero: the login is refused with this code and reason.
        qint32 refuseCode = 0;
        QString refuseReason;
    };

    // How the server answers a login.
    enum AnswerMode {
        AnswerFromAccounts, // success or refusal as the accounts say
        AnswerNone,         // no answer at all; the connection stays open
        AnswerNewerVersion, // success naming a newer program version
    };

    struct Received
    {
        int connection = -1;
        QString command;     // "command" of the message; "" when it has none
        QString text;        // the decoded JSON text, terminator removed
        QVariantMap members; // the text read as an object (empty when it is none)
    };

    // How an answer carries "session".
    enum class SessionForm {
        Number,  // as the request's number (the default)
        Text,    // as a numeric text
        Omitted, // no "session" member
        Value,   // the fault's `sessionValue` (invalid: null)
    };

    // A scripted fault for the next request of a command.
    struct TradingFault
    {
        bool drop = false;      // no answer at all
        bool duplicate = false; // the answer twice
        int delayMs = 0;        // the answer (and its pushes) this much later
        SessionForm sessionForm = SessionForm::Number;
        QVariant sessionValue;
        QVariantMap members; // replace the desk's members (an invalid value is written as null)
        QStringList omit;    // members left out of the answer
    };

    explicit KxSim_LoginServer(QObject* parent = nullptr);
    ~KxSim_LoginServer() override;

    // Accounts: a member "trader"/"trader123" (1001), a publisher
    // "publisher"/"pub123" (1002), "frozen" refused with "账户已冻结" and the
    // visitor account of the build settings are there from the start.
    void addAccount(const Account& account);
    void clearAccounts();
    void setAnswerMode(AnswerMode mode) { m_answerMode = mode; }
    // The quote and chart-data servers a successful answer names.
    void setMarketServers(const QString& host, quint16 quotePort, quint16 chartPort);
    void setServerVersion(const QString& version) { m_version = version; }
    // "OCTDic" and "marketlist" of a successful answer.
    void setTradingTimes(const QVariantList& octDic);
    void setMarkets(const QVariantList& marketList);
    QVariantList markets() const { return m_markets; }
    QVariantList tradingTimes() const { return m_tradingTimes; }
    static QVariantList defaultTradingTimes();
    static QVariantList defaultMarkets();
    // Members of the answer to a trading command (session added), in place of
    // the trading desk's answer, for every request of that command.
    void setCannedAnswer(const QString& command, const QVariantMap& answer);
    // The trading state of an account (made on first use from the markets).
    KxSim_TradingDesk& tradingDesk(const QString& user = QStringLiteral("trader"));
    // Whether l and m are the page keys the last successful login of `user`
    // was given (false for a member who has not logged in).
    bool pageKeysMatch(const QString& user, const QString& l, const QString& m) const;
    // The account of that name (null when there is none).
    const Account* account(const QString& user) const;
    // The next request of `command` meets the fault instead of a plain answer.
    void overrideNext(const QString& command, const TradingFault& fault);
    // Answers carry "session" as a numeric text instead of a number.
    void setSessionAsText(bool on) { m_sessionAsText = on; }
    // Delay of the deal that follows an order when the desk deals at once.
    void setAutoDealDelay(int ms) { m_autoDealDelay = ms; }
    // Waits (running the event loop) until a request of `command` arrives
    // after the call; false when none came within `timeoutMs`.
    bool waitForRequest(const QString& command, int timeoutMs = 5000);
    // Closes each connection right after answering its login.
    void setCloseAfterLogin(bool on) { m_closeAfterLogin = on; }

    // Pushes to every open connection whose login succeeded.
    void pushServerTime(qint64 msecsSinceEpoch);
    void pushKick();
    void pushNewMessage(const QString& url);
    void pushUpdateMessage(double id, const QString& md5, const QString& title, const QString& shortMsg,
                           const QString& url);
    void pushDeleteMessage(const QString& url, int id);
    void pushRepeatLogin();
    void pushOrderNotice();
    void pushDealNotice();
    // A trading push ("VovoZadud_Order_One", ...) with its session as asked.
    void pushNotice(const QString& command, SessionForm form = SessionForm::Number,
                    const QVariant& sessionValue = QVariant());
    void pushMessage(const QVariantMap& message);
    // Any bytes, framed with each connection's key (or sent raw).
    void pushText(const QString& jsonText);
    void pushRaw(const QByteArray& bytes);

    // Faults.
    // Half of a frame, then the connection is reset.
    void closeMidFrame();
    // Stops listening for ms milliseconds, then listens on the same port again.
    void refuseFor(int ms);
    // A frame of the given size without terminator on every logged-in connection.
    void sendOversizeFrame(int bytes);

    QList<Received> log() const { return m_log; }
    QStringList commands() const;
    void clearLog() { m_log.clear(); }
    // The key a connection's handshake carried (empty before it).
    QByteArray sessionKey(int connection) const;
    // Connections whose handshake was not the exact expected text.
    int badHandshakes() const { return m_badHandshakes; }
    int loggedInConnectionCount() const;

    // A text with the value of "pwd" replaced, for printing.
    static QString maskPassword(const QString& text);

signals:
    void messageReceived(int connection, const QString& command);
    void handshakeRefused(int connection);

protected:
    void onConnection(KxSim_TcpConnection* connection) override;
    void onData(KxSim_TcpConnection* connection) override;

private:
    struct Peer
    {
        bool handshaken = false;
        bool loggedIn = false;
        QByteArray key;
        QString user;
    };

    bool takeHandshake(KxSim_TcpConnection* connection, Peer& peer);
    void handleMessage(KxSim_TcpConnection* connection, Peer& peer, const QString& text);
    void answerLogin(KxSim_TcpConnection* connection, Peer& peer, const QVariant& request);
    void answerTrading(KxSim_TcpConnection* connection, const Peer& peer, const QString& command,
                       const QVariantMap& request);
    void send(KxSim_TcpConnection* connection, const QVariantMap& message);
    void sendText(KxSim_TcpConnection* connection, const QString& text);
    QByteArray frameFor(int connection, const QString& text) const;
    QList<KxSim_TcpConnection*> loggedInConnections() const;

    QMap<QString, Account> m_accounts;
    QMap<int, Peer> m_peers;
    QMap<QString, QVariantMap> m_cannedAnswers;
    QMap<QString, KxSim_TradingDesk> m_desks;
    QMap<QString, QPair<QString, QString>> m_pageKeys; // user -> l, m of its last login
    QMap<QString, QList<TradingFault>> m_faults;
    bool m_sessionAsText = false;
    int m_autoDealDelay = 200;
    QList<Received> m_log;
    AnswerMode m_answerMode = AnswerFromAccounts;
    QString m_marketHost = QStringLiteral("127.0.0.1");
    quint16 m_quotePort = 0;
    quint16 m_chartPort = 0;
    QString m_version;
    QVariantList m_tradingTimes;
    QVariantList m_markets;
    // The same as the login answer writes them, converted once when set: the
    // conversion was most of the answer's cost.
    QJsonArray m_tradingTimesJson;
    QJsonArray m_marketsJson;
    bool m_closeAfterLogin = false;
    int m_badHandshakes = 0;
};
