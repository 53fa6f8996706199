#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "tools/kxsim/KxSim_TcpHarness.h"

// The local exchange's login server: checks the client's handshake byte for
// byte, decodes every frame with the key the client sent, answers the login
// from its accounts, pushes server time, forced logouts, message-centre and
// trading notices on command, answers trading commands with canned texts and
// plays faults. Every received message is kept in a log (in memory: tests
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
        QString command; // "command" of the message; "" when it has none
        QString text;    // the decoded JSON text, terminator removed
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
    void setTradingTimes(const QVariantList& octDic) { m_tradingTimes = octDic; }
    void setMarkets(const QVariantList& marketList) { m_markets = marketList; }
    QVariantList markets() const { return m_markets; }
    static QVariantList defaultTradingTimes();
    static QVariantList defaultMarkets();
    // Members of the answer to a trading command (session added); commands
    // without one get {"success":true,"message":"","payload":{"rows":[],"total":0}}.
    void setCannedAnswer(const QString& command, const QVariantMap& answer);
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
    };

    bool takeHandshake(KxSim_TcpConnection* connection, Peer& peer);
    void handleMessage(KxSim_TcpConnection* connection, Peer& peer, const QString& text);
    void answerLogin(KxSim_TcpConnection* connection, Peer& peer, const QVariant& request);
    void send(KxSim_TcpConnection* connection, const QVariantMap& message);
    void sendText(KxSim_TcpConnection* connection, const QString& text);
    QByteArray frameFor(int connection, const QString& text) const;
    QList<KxSim_TcpConnection*> loggedInConnections() const;

    QMap<QString, Account> m_accounts;
    QMap<int, Peer> m_peers;
    QMap<QString, QVariantMap> m_cannedAnswers;
    QList<Received> m_log;
    AnswerMode m_answerMode = AnswerFromAccounts;
    QString m_marketHost = QStringLiteral("127.0.0.1");
    quint16 m_quotePort = 0;
    quint16 m_chartPort = 0;
    QString m_version;
    QVariantList m_tradingTimes;
    QVariantList m_markets;
    bool m_closeAfterLogin = false;
    int m_badHandshakes = 0;
};
