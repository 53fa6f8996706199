#pragma once

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class QTcpSocket;

// One short TCP exchange: connect, send one text, read one answer.
//
// Runs on the thread that owns the object (the GUI thread) through its event
// loop; nothing blocks. signal_Result comes exactly once per request, always
// later than the request() call: with the answer as text (GBK on the wire),
// or null when there is none (refused, closed without a byte, time-out).
// stop() and a new request() end the request in flight without a result.
class Vy_TcpRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 15000;
    // An answer beyond this size is no answer.
    static constexpr int MaxAnswerSize = 1024 * 1024;

    explicit Vy_TcpRequest(QObject* parent = nullptr);
    ~Vy_TcpRequest() override;

    // true: the answer is the first line (ended by LF; a CR before it is
    // dropped), and the exchange ends as soon as it is there. false (the
    // default): the answer is everything until the server closes.
    void setOneLine(bool on) { m_oneLine = on; }
    // Bound on the whole exchange, connect included.
    void setTimeout(int ms) { m_timeoutMs = qMax(1, ms); }

    // Returns at once. The text goes out as GBK bytes, unchanged otherwise.
    void request(const QString& host, unsigned short port, const QString& text);
    void stop();
    bool isRunning() const { return m_socket != nullptr; }

signals:
    void signal_Result(QSharedPointer<QString> answer);

private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void finish(bool answered);
    void dropSocket();

    QTcpSocket* m_socket = nullptr;
    QTimer m_timer;
    QByteArray m_out;
    QByteArray m_in;
    quint64 m_serial = 0;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_oneLine = false;
};
