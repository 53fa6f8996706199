/*
 * Default hook bodies that touch no member and leave their arguments unchanged, so a subclass
 * overrides just the hooks its framing needs.
 */
#include "platform/Vy_EncodeHelper.h"

Vy_EncodeHelper::Vy_EncodeHelper(QObject* parent) : QObject(parent) {}

Vy_EncodeHelper::~Vy_EncodeHelper() = default;

QByteArray Vy_EncodeHelper::handshakeData()
{
    return QByteArray();
}

bool Vy_EncodeHelper::processHandshakeData(QByteArray&)
{
    return true;
}

QByteArray Vy_EncodeHelper::decode(const QByteArray& frame)
{
    return frame;
}

QByteArray Vy_EncodeHelper::encode(const QByteArray& message)
{
    return message;
}
