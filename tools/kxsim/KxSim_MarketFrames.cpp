#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QtEndian>
#include <cstring>

namespace KxSimFrames {

namespace {

QByteArray header(quint16 type, quint16 length, int fieldsSize)
{
    QByteArray frame(qMax<int>(qMax<int>(length, fieldsSize), 4), '\0');
    qToLittleEndian<quint16>(type, frame.data());
    qToLittleEndian<quint16>(length, frame.data() + 2);
    return frame;
}

void putCode(QByteArray& frame, int offset, const QByteArray& code)
{
    std::memcpy(frame.data() + offset, code.constData(), size_t(qMin(code.size(), 24)));
}

void putFloat(QByteArray& frame, int offset, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint32>(bits, frame.data() + offset);
}

} // namespace

QByteArray productFrame(quint16 index, const QByteArray& code, quint16 length)
{
    QByteArray frame = header(1, length, 32);
    qToLittleEndian<quint16>(index, frame.data() + 6);
    putCode(frame, 8, code);
    return frame.left(qMax<int>(length, 4));
}

QByteArray quoteFrame(quint16 marketId, quint16 index, const tQuoteBlock& block, quint16 length)
{
    QByteArray frame = header(2, length, 96);
    qToLittleEndian<quint16>(marketId, frame.data() + 4);
    qToLittleEndian<quint16>(index, frame.data() + 6);
    std::memcpy(frame.data() + 8, block.bytes, tQuoteBlock::kSize);
    return frame.left(qMax<int>(length, 4));
}

QByteArray replyHeader(quint32 marketId, const QByteArray& code, quint16 count, quint16 period,
                       quint16 length)
{
    QByteArray frame = header(3, length, 36);
    qToLittleEndian<quint32>(marketId, frame.data() + 4);
    putCode(frame, 8, code);
    qToLittleEndian<quint16>(count, frame.data() + 32);
    qToLittleEndian<quint16>(period, frame.data() + 34);
    return frame.left(qMax<int>(length, 4));
}

QByteArray barFrame(const Bar& bar, bool point, quint16 length)
{
    QByteArray frame = header(point ? 5 : 4, length, 32);
    putFloat(frame, 4, bar.open);
    putFloat(frame, 8, bar.close);
    if (point) {
        qToLittleEndian<qint32>(bar.volume, frame.data() + 12);
        putFloat(frame, 16, bar.high);
        putFloat(frame, 20, bar.low);
    } else {
        putFloat(frame, 12, bar.high);
        putFloat(frame, 16, bar.low);
        qToLittleEndian<qint32>(bar.volume, frame.data() + 20);
    }
    qToLittleEndian<qint64>(bar.serverSeconds, frame.data() + 24);
    return frame.left(qMax<int>(length, 4));
}

QByteArray rawFrame(quint16 type, quint16 length)
{
    return header(type, length, 4);
}

tQuoteBlock quoteBlock(float price, qint32 volume, float turnover, qint64 serverSeconds)
{
    tQuoteBlock block;
    block.setReal(QuoteLastPrice, price);
    block.setReal(QuoteHigh, price);
    block.setReal(QuoteLow, price);
    block.setInteger(QuoteVolume, volume);
    block.setReal(QuoteTurnover, turnover);
    block.setServerSeconds(serverSeconds);
    return block;
}

qint64 serverSecondsOf(const QDateTime& instant)
{
    return instant.toMSecsSinceEpoch() / 1000 + 28800;
}

} // namespace KxSimFrames
