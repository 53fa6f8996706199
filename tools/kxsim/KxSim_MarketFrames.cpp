/*
 * Builds each frame the same way: the header's type and length go into a zeroed 96-byte buffer,
 * the fields follow at fixed offsets, and the result is cut or zero-padded to the length the
 * caller passed. The length field carries that value as given, even where it doesn't match the
 * type. In the other direction, takeClientMessage consumes the caller's receive buffer, one text
 * per call.
 */
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QtEndian>
#include <cstring>

namespace KxSimFrames {

namespace {

// The fields of one frame, written into a fixed buffer and then cut or padded
// with zeros to the frame's length (a bad length cuts the fields short).
struct Fields
{
    uchar raw[96] = {};
    Fields(quint16 type, quint16 length)
    {
        qToLittleEndian<quint16>(type, raw);
        qToLittleEndian<quint16>(length, raw + 2);
    }
    // fieldsSize may be at most the 96 bytes of raw. rawFrame with length 10 gives 4 header bytes
    // and 6 zeros; with length 2 it still gives 4 bytes, though the length field says 2.
    QByteArray frame(int fieldsSize, quint16 length) const
    {
        const int size = qMax<int>(length, 4);
        QByteArray bytes(reinterpret_cast<const char*>(raw), qMin(size, fieldsSize));
        if (size > bytes.size())
            bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    }
    void putCode(int offset, const QByteArray& code)
    {
        // A shorter code keeps its zero padding because raw starts out zeroed; a code of 24 bytes
        // or more has no terminating zero.
        std::memcpy(raw + offset, code.constData(), size_t(qMin(code.size(), 24)));
    }
    void putFloat(int offset, float v)
    {
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian<quint32>(bits, raw + offset);
    }
};

} // namespace

QByteArray productFrame(quint16 index, const QByteArray& code, quint16 length)
{
    Fields f(1, length);
    qToLittleEndian<quint16>(index, f.raw + 6);
    f.putCode(8, code);
    return f.frame(32, length);
}

QByteArray quoteFrame(quint16 marketId, quint16 index, const tQuoteBlock& block, quint16 length)
{
    Fields f(2, length);
    qToLittleEndian<quint16>(marketId, f.raw + 4);
    qToLittleEndian<quint16>(index, f.raw + 6);
    std::memcpy(f.raw + 8, block.bytes, tQuoteBlock::kSize);
    return f.frame(96, length);
}

QByteArray replyHeader(quint32 marketId, const QByteArray& code, quint16 count, quint16 period,
                       quint16 length)
{
    Fields f(3, length);
    qToLittleEndian<quint32>(marketId, f.raw + 4);
    f.putCode(8, code);
    qToLittleEndian<quint16>(count, f.raw + 32);
    qToLittleEndian<quint16>(period, f.raw + 34);
    return f.frame(36, length);
}

QByteArray barFrame(const Bar& bar, bool point, quint16 length)
{
    // Type 5 puts the volume at 12, ahead of high and low; type 4 puts it at 20, after them.
    Fields f(point ? 5 : 4, length);
    f.putFloat(4, bar.open);
    f.putFloat(8, bar.close);
    if (point) {
        qToLittleEndian<qint32>(bar.volume, f.raw + 12);
        f.putFloat(16, bar.high);
        f.putFloat(20, bar.low);
    } else {
        f.putFloat(12, bar.high);
        f.putFloat(16, bar.low);
        qToLittleEndian<qint32>(bar.volume, f.raw + 20);
    }
    qToLittleEndian<qint64>(bar.serverSeconds, f.raw + 24);
    return f.frame(32, length);
}

QByteArray rawFrame(quint16 type, quint16 length)
{
    return Fields(type, length).frame(4, length);
}

bool takeClientMessage(QByteArray& buffer, QByteArray* message)
{
    // Heartbeats are removed even when no whole message follows; a lone CR stays until its LF
    // arrives.
    while (buffer.startsWith("\r\n"))
        buffer.remove(0, 2);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    *message = buffer.left(end);
    buffer.remove(0, end + 4);
    return true;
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
    // 28800 is the eight hours of UTC+8: the epoch itself becomes 28800, read as 08:00.
    return instant.toMSecsSinceEpoch() / 1000 + 28800;
}

} // namespace KxSimFrames
