/*
 * Turns client messages into logged requests and framed replies. onData() empties the connection's
 * buffer message by message, records each one, signals it and hands it to answer(), which finds
 * the period, gets the bars and writes header and records in the shape the chosen Answer asks for.
 * Prices, clock and period arithmetic belong to KxSim_Market; the setters forward to it, so on a
 * shared market they act for its other users too.
 */
#include "tools/kxsim/KxSim_ChartServer.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_Market.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QDateTime>
#include <QTimer>

KxSim_ChartServer::KxSim_ChartServer(QObject* parent)
    : KxSim_TcpHarness(parent), m_ownMarket(std::make_unique<KxSim_Market>()), m_market(m_ownMarket.get())
{
}

// Defined here because the header only forward-declares KxSim_Market, and unique_ptr needs the
// full type to delete it.
KxSim_ChartServer::~KxSim_ChartServer() = default;

// Seed, clock and prices set earlier stay with the previous market, so choose the market first.
void KxSim_ChartServer::setMarket(KxSim_Market* market)
{
    m_market = market ? market : m_ownMarket.get();
}

void KxSim_ChartServer::setSeed(quint32 seed)
{
    m_market->setSeed(seed);
}

void KxSim_ChartServer::setNow(qint64 serverSeconds)
{
    m_market->setNow(serverSeconds);
}

qint64 KxSim_ChartServer::now() const
{
    return m_market->now();
}

void KxSim_ChartServer::setHistoryStart(qint64 serverSeconds)
{
    m_market->setHistoryStart(serverSeconds);
}

void KxSim_ChartServer::setCurrentPrice(const QByteArray& code, double price)
{
    m_market->setCurrentPrice(m_market->product(0, code), price);
}

qint64 KxSim_ChartServer::alignedStart(qint64 serverSeconds, int period)
{
    return KxSim_Market::alignedStart(serverSeconds, period);
}

qint64 KxSim_ChartServer::previousStart(qint64 start, int period)
{
    return KxSim_Market::previousStart(start, period);
}

QList<KxSim_ChartServer::Bar> KxSim_ChartServer::barsUpTo(const QByteArray& code, int period,
                                                          qint64 lastSeconds, int count, quint32 marketId)
{
    return m_market->barsUpTo(m_market->product(quint16(marketId), code), period, lastSeconds, count);
}

void KxSim_ChartServer::onData(KxSim_TcpConnection* connection)
{
    QByteArray message;
    // TCP may deliver part of a message or several at once, hence the loop; an unfinished rest
    // waits for the next call.
    while (KxSimFrames::takeClientMessage(connection->buffer(), &message)) {
        m_texts << message;
        // Text that is not a JSON object becomes an empty map and is still logged, so both lists
        // keep the same length.
        const QVariantMap request = KxJsonReader::read(KxJsonReader::frameText(message)).toMap();
        m_requests << request;
        // Emitted before answering, so a directly connected slot can still change the answer mode
        // for this request.
        emit requestReceived(request);
        answer(connection, request);
    }
}

void KxSim_ChartServer::answer(KxSim_TcpConnection* connection, const QVariantMap& request)
{
    if (m_answer == Answer::None)
        return;
    const quint32 marketId = quint32(KxJsonValue::int32Of(request, "marketID"));
    const QByteArray code = KxJsonValue::textOf(request, "mpCode").toLatin1();
    const QString name = KxJsonValue::textOf(request, "time");
    int period = -1;
    // The position of the name in periodNames is the period number used from here on.
    for (int p = 0; p < kPeriodCount; ++p) {
        if (name == QLatin1String(periodNames[p]))
            period = p;
    }
    if (period < 0)
        return; // not a history request the exchange knows

    if (m_answer == Answer::RecordWithoutHeader) {
        Bar bar;
        bar.serverSeconds = alignedStart(now(), period);
        connection->write(KxSimFrames::barFrame(bar, m_points));
        return;
    }

    QList<Bar> bars;
    // Empty leaves the list empty and takes the normal way out: a header announcing 0 records.
    if (m_answer != Answer::Empty) {
        const QString end = KxJsonValue::textOf(request, "EndTime");
        if (end.isEmpty()) {
            bars = barsUpTo(code, period, now(), m_barsPerAnswer, marketId);
        } else {
            // The client writes the time on its clock, which is the exchange's.
            const QDateTime endTime = QDateTime::fromString(end, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            // The header holds the count in 16 bits, so a larger one would wrap: 65536 would read
            // as 0.
            const int count = qBound(0, KxJsonValue::int32Of(request, "Count"), 65535);
            // The bars before that time: the client asks with its earliest
            // bar, so paging back reaches the start and ends empty.
            if (endTime.isValid()) {
                bars =
                    m_market->barsBefore(m_market->product(quint16(marketId), code), period,
                                         alignedStart(KxSimFrames::serverSecondsOf(endTime), period), count);
            }
        }
    }

    // Announces the full count even when a fault below sends less.
    QByteArray reply = KxSimFrames::replyHeader(marketId, code, quint16(bars.size()), quint16(period));
    if (m_answer == Answer::DropMidAnswer) {
        // Half the records and half of the next one, then the peer sees a cut answer.
        for (int i = 0; i < bars.size() / 2; ++i)
            reply += KxSimFrames::barFrame(bars.at(i), m_points);
        // With 5 bars: two whole records, then the first 16 bytes of the third.
        if (bars.size() > 0)
            reply += KxSimFrames::barFrame(bars.at(bars.size() / 2), m_points).left(16);
        connection->write(reply);
        connection->close();
        return;
    }
    if (m_answer == Answer::StrayHeader) {
        // Three writes some time apart, so the peer reads the stray header on
        // its own between the two halves of the answer.
        QByteArray rest;
        for (int i = 0; i < bars.size(); ++i)
            (i < bars.size() / 2 ? reply : rest) += KxSimFrames::barFrame(bars.at(i), m_points);
        connection->write(reply);
        const QByteArray stray = KxSimFrames::replyHeader(marketId, code + "X", 1, quint16(period));
        // The connection is the timer's context, so a connection deleted meanwhile cancels the
        // write. The bytes are captured by value because the locals are gone by then.
        QTimer::singleShot(20, connection, [connection, stray] { connection->write(stray); });
        QTimer::singleShot(40, connection, [connection, rest] { connection->write(rest); });
        return;
    }
    for (const Bar& bar : qAsConst(bars))
        reply += KxSimFrames::barFrame(bar, m_points);
    connection->write(reply);
}
