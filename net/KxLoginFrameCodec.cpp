#include "net/KxLoginFrameCodec.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"

#include <QDebug>
#include <QTime>
#include <QtGlobal>

namespace {
const QByteArray kTerminator("\r\n\r\n");
}

KxLoginFrameCodec::KxLoginFrameCodec() : m_key(makeSessionKey(QTime::currentTime().msec())) {}

KxLoginFrameCodec::KxLoginFrameCodec(const QByteArray& sessionKey) : m_key(sessionKey)
{
    Q_ASSERT(m_key.size() == kKeySize);
    if (m_key.size() != kKeySize)
        m_key = m_key.leftJustified(kKeySize, '\0', true);
}

QByteArray KxLoginFrameCodec::makeSessionKey(int millisecond)
{
    QByteArray key(kKeySize, '\0');
    // The server expects keys drawn this way (seed and generator); the key
    // travels in clear anyway, so a better generator would protect nothing.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(millisecond));
    for (int i = 0; i < kKeySize; ++i)
        key[i] = char(qrand() % 255);
    QT_WARNING_POP
    return key;
}

QByteArray KxLoginFrameCodec::handshakeData() const
{
    const QString text = QStringLiteral("{\"command\": \"Send_Pwd\",\"pwd\":\"%1\",\"session\":\"0\"}")
                             .arg(QString::fromLatin1(m_key.toBase64()));
    return text.toLatin1() + kTerminator;
}

bool KxLoginFrameCodec::processHandshakeData(QByteArray& buffer) const
{
    const int end = buffer.indexOf(kTerminator);
    if (end < 0)
        return false;
    if (end == 0) {
        buffer.remove(0, kTerminator.size());
        return false;
    }
    // Whatever the answer holds, even text that is not JSON, the handshake is
    // done; its session number is only worth a line in the debug output.
    const QVariant answer = KxJsonReader::read(KxJsonReader::frameText(decode(buffer.left(end))));
    qDebug() << "login link handshake answered, session" << KxJsonValue::int32Of(answer, "session");
    buffer.remove(0, end + kTerminator.size());
    return true;
}

QByteArray KxLoginFrameCodec::lenientBase64Decode(const char* data, int size)
{
    QByteArray out;
    out.reserve(size * 3 / 4 + 1);
    quint32 bits = 0;
    int bitCount = 0;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        bits = (bits << 6) | quint32(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.append(char((bits >> bitCount) & 0xff));
        }
    }
    return out;
}

QByteArray KxLoginFrameCodec::xorWithKey(const QByteArray& bytes) const
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    // The key restarts at byte 0 for every message.
    for (int i = 0; i < bytes.size(); ++i)
        out[i] = char(bytes.at(i) ^ m_key.at(i % kKeySize));
    return out;
}

QByteArray KxLoginFrameCodec::decode(const QByteArray& frame) const
{
    const int close = frame.indexOf('>');
    if (close <= 0)
        return frame;
    if (close == 1)
        return QByteArray();
    // The first byte is normally "<" and is not checked; what follows the
    // first ">" (normally "<EOF>") is ignored.
    return xorWithKey(lenientBase64Decode(frame.constData() + 1, close - 1));
}

QByteArray KxLoginFrameCodec::encode(const QByteArray& message) const
{
    return '<' + xorWithKey(message).toBase64() + "><EOF>";
}
