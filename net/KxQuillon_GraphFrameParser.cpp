// The chart-data stream's parser, apart from the link so that it builds and
// runs alone (the fuzz targets feed it hostile bytes).
#include "market/KxQuillon_Merp.h"
#include "net/KxMarketFrames.h"
#include "net/KxQuillon_GraphInterface.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr int kReservedBars = 2048;

float floatAt(const uchar* p)
{
    const quint32 bits = qFromLittleEndian<quint32>(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Bar (type 4) and point (type 5) records carry the same fields in another
// order: offsets of open, close, high, low and volume.
struct RecordLayout
{
    int open, close, high, low, volume;
};
constexpr RecordLayout kBarLayout{4, 8, 12, 16, 20};
constexpr RecordLayout kPointLayout{4, 8, 16, 20, 12};

QSharedPointer<tBarData> readRecord(const uchar* frame, const RecordLayout& layout)
{
    auto bar = QSharedPointer<tBarData>::create();
    bar->values[tBarData::Open] = floatAt(frame + layout.open);
    bar->values[tBarData::Close] = floatAt(frame + layout.close);
    bar->values[tBarData::High] = floatAt(frame + layout.high);
    bar->values[tBarData::Low] = floatAt(frame + layout.low);
    bar->values[tBarData::Volume] = qFromLittleEndian<qint32>(frame + layout.volume);
    // The server's clock is UTC+8 counted as if it were UTC; a cheap local
    // date-time where the seconds allow it, for each of hundreds of bars.
    const qint64 serverSeconds = qFromLittleEndian<qint64>(frame + 24);
    if (serverSeconds >= 0 && serverSeconds <= kMaxServerSeconds)
        bar->time = localDateTime(serverSeconds - 8 * 3600);
    else
        bar->time = serverTimeToDateTime(serverSeconds);
    return bar;
}

} // namespace

bool KxQuillon_GraphFrameParser::parse(QByteArray& buffer, const Sink& sink)
{
    const auto minLength = [](int type) {
        return type == 3                ? kReplyHeaderSize
               : type == 4 || type == 5 ? kRecordSize
                                        : KxMarketFrames::kHeaderSize;
    };
    return KxMarketFrames::walk(buffer, minLength, [&](int type, const uchar* frame) {
        if (type == 3) {
            if (m_expected != 0) {
                // The answer under way keeps its records; this header is lost.
                // Its records, if the server sends any, find no answer of
                // theirs after ours is complete and stop the stream then.
                ++m_skippedHeaders;
                return true;
            }
            m_reply = QSharedPointer<tGraphData>::create();
            m_reply->marketId = quint16(qFromLittleEndian<quint32>(frame + 4));
            m_reply->code = KxMarketFrames::codeAt(frame, 8);
            m_reply->period = qFromLittleEndian<quint16>(frame + 34);
            m_expected = qFromLittleEndian<quint16>(frame + 32);
            // Room for what a usual answer holds; the header's count alone
            // (a hostile one claims 65535) reserves no more than that.
            m_reply->bars.reserve(qMin(m_expected, kReservedBars));
            if (m_expected == 0)
                sink(m_reply);
        } else if (type == 4 || type == 5) {
            if (m_expected == 0)
                return false; // a record of no answer: the stream cannot be trusted
            m_reply->bars.append(readRecord(frame, type == 4 ? kBarLayout : kPointLayout));
            if (--m_expected == 0)
                sink(m_reply);
        }
        return true;
    });
}
