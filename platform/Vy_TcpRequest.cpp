/*
 * Drives one exchange through socket signals: request() encodes the text and starts timer and
 * connect, onConnected() writes, onReadyRead() and onClosed() gather bytes. Time-out, error,
 * oversize, a full line and close all meet in finish(), which posts the result. A null m_socket
 * marks the exchange as over, so a second finish() does nothing, and m_serial ties a posted result
 * to its request.
 */
#include "platform/Vy_TcpRequest.h"

#include "platform/KxText.h"

#include <QMetaType>
#include <QTcpSocket>

Vy_TcpRequest::Vy_TcpRequest(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QSharedPointer<QString>>("QSharedPointer<QString>");
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
}

Vy_TcpRequest::~Vy_TcpRequest()
{
    stop();
}

void Vy_TcpRequest::request(const QString& host, unsigned short port, const QString& text)
{
    stop();
    m_out = KxText::toGbk(text);
    m_in.clear();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &Vy_TcpRequest::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &Vy_TcpRequest::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &Vy_TcpRequest::onClosed);
    // Qt reports the server's close as an error, yet it is the normal end of an answer, so it is
    // handled like disconnected.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else
            finish(false);
    });
    m_timer.start(m_timeoutMs);
    m_socket->connectToHost(host, port);
}

void Vy_TcpRequest::stop()
{
    ++m_serial; // a result already on its way is dropped
    m_timer.stop();
    dropSocket();
}

void Vy_TcpRequest::onConnected()
{
    m_socket->write(m_out);
}

void Vy_TcpRequest::onReadyRead()
{
    if (!m_socket)
        return;
    m_in += m_socket->readAll();
    if (m_in.size() > MaxAnswerSize) {
        finish(false);
        return;
    }
    if (m_oneLine && m_in.contains('\n'))
        finish(true);
}

void Vy_TcpRequest::onClosed()
{
    if (!m_socket)
        return;
    m_in += m_socket->readAll();
    // In one-line mode a last line without LF still counts here.
    finish(!m_in.isEmpty() && m_in.size() <= MaxAnswerSize);
}

void Vy_TcpRequest::finish(bool answered)
{
    if (!m_socket)
        return;
    m_timer.stop();
    dropSocket();
    QSharedPointer<QString> answer;
    if (answered) {
        QByteArray bytes = m_in;
        if (m_oneLine) {
            // "OK\r\nmore" becomes "OK": cut at the LF first, then the CR is last and can go.
            const int end = bytes.indexOf('\n');
            if (end >= 0)
                bytes.truncate(end);
            if (bytes.endsWith('\r'))
                bytes.chop(1);
        }
        answer.reset(new QString(KxText::fromGbk(bytes)));
    }
    m_in.clear();
    // Never from inside request() or a socket's own signal: posted, and
    // dropped when the request is stopped or replaced meanwhile.
    const quint64 serial = m_serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, answer] {
            if (serial == m_serial)
                emit signal_Result(answer);
        },
        Qt::QueuedConnection);
}

void Vy_TcpRequest::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    // Cleared before abort(), which can emit signals; deleteLater() because this may run inside a
    // signal of that very socket.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
