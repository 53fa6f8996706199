/*
 * Passes the link's handshake, decode and encode hooks straight to one constant codec, which does
 * the framing, so the hooks here change no state of their own.
 */
#include "net/KxQuillon_LoginEncodeHelper.h"

KxQuillon_LoginEncodeHelper::KxQuillon_LoginEncodeHelper(QObject* parent) : Vy_EncodeHelper(parent) {}

QByteArray KxQuillon_LoginEncodeHelper::handshakeData()
{
    return m_codec.handshakeData();
}

bool KxQuillon_LoginEncodeHelper::processHandshakeData(QByteArray& buffer)
{
    return m_codec.processHandshakeData(buffer);
}

QByteArray KxQuillon_LoginEncodeHelper::decode(const QByteArray& frame)
{
    return m_codec.decode(frame);
}

QByteArray KxQuillon_LoginEncodeHelper::encode(const QByteArray& message)
{
    return m_codec.encode(message);
}
