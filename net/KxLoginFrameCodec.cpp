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
    // first ">" (normally "<EOF>") is ignored. Qt's decoder skips every
    // character outside the alphabet, padding and line breaks included.
    return xorWithKey(QByteArray::fromBase64(QByteArray::fromRawData(frame.constData() + 1, close - 1)));
}

QByteArray KxLoginFrameCodec::encode(const QByteArray& message) const
{
    return '<' + xorWithKey(message).toBase64() + "><EOF>";
}
