#include "market/KxQuillon_Records.h"

#include <QtEndian>
#include <cstring>

const char* const periodNames[kPeriodCount] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN", "S1"};

namespace {
bool validField(int field)
{
    return field >= 0 && field < tQuoteBlock::kFieldCount;
}
} // namespace

tQuoteBlock tQuoteBlock::fromBytes(const char* data)
{
    tQuoteBlock block;
    std::memcpy(block.bytes, data, kSize);
    return block;
}

bool tQuoteBlock::isIntegerField(int field)
{
    return field == QuoteVolume || (field >= 8 && field <= 18 && field % 2 == 0);
}

float tQuoteBlock::real(int field) const
{
    if (!validField(field))
        return 0;
    const quint32 bits = qFromLittleEndian<quint32>(bytes + 4 * field);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

qint32 tQuoteBlock::integer(int field) const
{
    if (!validField(field))
        return 0;
    return qFromLittleEndian<qint32>(bytes + 4 * field);
}

double tQuoteBlock::value(int field) const
{
    if (!validField(field) || field >= QuoteTime)
        return 0;
    return isIntegerField(field) ? double(integer(field)) : double(real(field));
}

qint64 tQuoteBlock::serverSeconds() const
{
    return qFromLittleEndian<qint64>(bytes + 4 * QuoteTime);
}

void tQuoteBlock::setReal(int field, float v)
{
    if (!validField(field))
        return;
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint32>(bits, bytes + 4 * field);
}

void tQuoteBlock::setInteger(int field, qint32 v)
{
    if (validField(field))
        qToLittleEndian<qint32>(v, bytes + 4 * field);
}

void tQuoteBlock::setServerSeconds(qint64 seconds)
{
    qToLittleEndian<qint64>(seconds, bytes + 4 * QuoteTime);
}

QDateTime serverTimeToDateTime(qint64 serverSeconds)
{
    // The seconds come from the wire: a hostile or corrupt frame may carry
    // any 64-bit value, and milliseconds of one beyond 2^63 / 1000 do not
    // exist. Such a time is held at the nearest end of the calendar's range.
    const qint64 seconds = qBound(kMinServerSeconds, serverSeconds, kMaxServerSeconds);
    // The server counts its UTC+8 wall clock as if it were UTC.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 - 28800000);
}

void registerMarketRecordMetaTypes()
{
    qRegisterMetaType<QSharedPointer<tPriceData>>("QSharedPointer<tPriceData>");
    qRegisterMetaType<QSharedPointer<tGraphData>>("QSharedPointer<tGraphData>");
}
