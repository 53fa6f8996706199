#include "net/KxQuillon_GraphInterface.h"

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_Merp.h"
#include "net/KxMarketFrames.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtEndian>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcGraph, "quillon.net.graph", QtInfoMsg)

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

QPointer<KxQuillon_GraphInterface> s_current;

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
            m_reply->bars.reserve(m_expected);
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

KxQuillon_GraphInterface::KxQuillon_GraphInterface(QObject* parent) : Vy_LongLinkInterface(parent)
{
    registerMarketRecordMetaTypes();
    if (parent && parent->metaObject()->indexOfSlot("slot_GraphData(QSharedPointer<tGraphData>)") >= 0)
        connect(this, SIGNAL(signal_GraphData(QSharedPointer<tGraphData>)), parent,
                SLOT(slot_GraphData(QSharedPointer<tGraphData>)));
    connect(this, &Vy_LongLinkInterface::signal_NetStateChanged, this,
            &KxQuillon_GraphInterface::slot_NetStateChanged);
    s_current = this;
    installPoolHook();
}

KxQuillon_GraphInterface::~KxQuillon_GraphInterface()
{
    // The loop calls our hooks: it must be gone before the parser is.
    stopAndWait();
}

KxQuillon_GraphInterface* KxQuillon_GraphInterface::current()
{
    return s_current.data();
}

bool KxQuillon_GraphInterface::sendHistoryRequest(const QByteArray& request)
{
    if (!isConnected())
        return false;
    sendRequest(request);
    return true;
}

void KxQuillon_GraphInterface::installPoolHook()
{
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance()) {
        pool->hooks.sendHistoryRequest = [](const QByteArray& request) {
            KxQuillon_GraphInterface* link = current();
            return link && link->sendHistoryRequest(request);
        };
    }
}

void KxQuillon_GraphInterface::slot_NetStateChanged(int state)
{
    if (state != 0)
        return;
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->resetPendingRequests();
}

void KxQuillon_GraphInterface::processData(QByteArray& buffer)
{
    const int skippedBefore = m_parser.skippedHeaders();
    const bool ok =
        m_parser.parse(buffer, [this](QSharedPointer<tGraphData> reply) { emit signal_GraphData(reply); });
    if (m_parser.skippedHeaders() != skippedBefore)
        qCInfo(lcGraph) << "answer header inside an answer under way skipped";
    if (!ok)
        setProtocolError();
}

void KxQuillon_GraphInterface::onLoopStart()
{
    m_parser.reset();
}
