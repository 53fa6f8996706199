#include "platform/KxDataStream.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// True when the next item is a length (not the null marker) followed by fewer
// bytes than it claims. Only a random-access device knows what is left. A
// stream that failed before still reads on (Qt does), so its status is no
// reason to let a claimed length through.
bool claimsMoreThanLeft(QDataStream& in, bool evenLengthOnly)
{
    QIODevice* device = in.device();
    if (!device || device->isSequential() || in.version() < QDataStream::Qt_4_0)
        return false;
    uchar raw[4];
    if (device->peek(reinterpret_cast<char*>(raw), 4) != 4)
        return false;
    const quint32 length = in.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(raw)
                                                                    : qFromLittleEndian<quint32>(raw);
    if (length == 0xffffffffu)
        return false;
    // An odd string length is refused by Qt itself, before any allocation.
    if (evenLengthOnly && (length & 1))
        return false;
    return qint64(length) > device->bytesAvailable() - 4;
}

void failPastEnd(QDataStream& in)
{
    QIODevice* device = in.device();
    device->skip(device->bytesAvailable());
    in.setStatus(QDataStream::ReadPastEnd);
}

} // namespace

namespace KxDataStream {

QDataStream& readString(QDataStream& in, QString& value)
{
    if (!claimsMoreThanLeft(in, true))
        return in >> value;
    value = QString();
    failPastEnd(in);
    return in;
}

QDataStream& readBytes(QDataStream& in, QByteArray& value)
{
    if (!claimsMoreThanLeft(in, false))
        return in >> value;
    value = QByteArray();
    failPastEnd(in);
    return in;
}

} // namespace KxDataStream
