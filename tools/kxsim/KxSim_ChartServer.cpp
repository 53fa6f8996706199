#include "tools/kxsim/KxSim_ChartServer.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>
#include <cmath>

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kHistoryFloor = 946684800; // 2000-01-01 on the server's clock

// Minutes per bar of the periods 0..5 and 9.
int barMinutes(int period)
{
    static const int minutes[] = {1, 5, 15, 30, 60, 240};
    if (period >= 0 && period <= 5)
        return minutes[period];
    return period == 9 ? 1 : 0;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The start of the bar after the one that starts at start.
qint64 nextStart(qint64 start, int period)
{
    if (const int minutes = barMinutes(period))
        return start + minutes * 60;
    switch (period) {
    case 6:
        return start + kDay;
    case 7:
        return start + 7 * kDay;
    case 8:
        return QDateTime::fromSecsSinceEpoch(start, Qt::UTC).addMonths(1).toSecsSinceEpoch();
    default:
        return start + 60;
    }
}

// Length of a bar in minutes, for its volume.
double barLength(int period)
{
    if (const int minutes = barMinutes(period))
        return minutes;
    switch (period) {
    case 6:
        return 1440;
    case 7:
        return 7 * 1440;
    default:
        return 30 * 1440;
    }
}

// A number in [0, 1) drawn from a key and a time (a mix of both bits, so
// neighbouring times draw unrelated numbers).
double draw(quint32 key, qint64 at)
{
    quint64 x = (quint64(key) << 32) ^ quint64(at);
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return double(x >> 11) / double(1ull << 53);
}

// Time scales of a product's path and their weights: moves of a quarter hour
// up to a year, the slower ones larger, so charts of every period show a
// market that moves.
struct Scale
{
    qint64 seconds;
    double weight;
};
constexpr Scale kScales[] = {{900, 1.5},      {3600, 2.0},      {4 * 3600, 2.5},  {kDay, 3.0},
                             {5 * kDay, 3.5}, {21 * kDay, 4.0}, {91 * kDay, 5.0}, {365 * kDay, 6.0}};
constexpr double kMaxSwing = 0.07; // of the level, either way

// A product's own path around its level, as a fraction of it: on each time
// scale a knot value drawn from the product's key at every multiple of the
// scale, eased from one knot to the next. The same time always gives the same
// value, so overlapping pages and all periods agree.
double pathAt(quint32 key, double swing, qint64 seconds)
{
    double sum = 0;
    double total = 0;
    quint32 scaleKey = key;
    for (const Scale& scale : kScales) {
        scaleKey = scaleKey * 1664525u + 1013904223u;
        const qint64 knot = floorDiv(seconds, scale.seconds);
        const double f = double(seconds - knot * scale.seconds) / double(scale.seconds);
        const double ease = f * f * (3.0 - 2.0 * f);
        const double a = 2.0 * draw(scaleKey, knot) - 1.0;
        const double b = 2.0 * draw(scaleKey, knot + 1) - 1.0;
        sum += scale.weight * (a + (b - a) * ease);
        total += scale.weight;
    }
    return swing * kMaxSwing * sum / total;
}

// The path plus a little noise of the bar's own, on a price grid of 0.01.
double priceAt(quint32 key, double swing, double level, qint64 seconds)
{
    const double noise = draw(key ^ 0x2545f491u, seconds) / 400.0;
    return std::round(level * (1.0 + pathAt(key, swing, seconds) + noise) * 100.0) / 100.0;
}

} // namespace

KxSim_ChartServer::KxSim_ChartServer(QObject* parent) : KxSim_TcpHarness(parent) {}

qint64 KxSim_ChartServer::now() const
{
    return m_now != 0 ? m_now : KxSimFrames::serverSecondsOf(QDateTime::currentDateTime());
}

void KxSim_ChartServer::setCurrentPrice(const QByteArray& code, double price)
{
    m_currentPrices.insert(code, {price, now()});
}

KxSim_ChartServer::Character KxSim_ChartServer::characterOf(const QByteArray& code) const
{
    Character c;
    c.key = qHash(code, m_seed);
    c.swing = 0.5 + 0.5 * draw(c.key, 1);
    c.lotsPerMinute = 40.0 + 360.0 * draw(c.key, 2);
    const auto current = m_currentPrices.constFind(code);
    // Reaches the current price at the time it was given.
    c.level = current != m_currentPrices.constEnd()
                  ? current->price / (1.0 + pathAt(c.key, c.swing, current->at))
                  : 50.0 + double(c.key % 100u);
    return c;
}

qint64 KxSim_ChartServer::alignedStart(qint64 s, int period)
{
    if (const int minutes = barMinutes(period))
        return floorDiv(s, minutes * 60) * minutes * 60;
    const qint64 day = floorDiv(s, kDay) * kDay;
    switch (period) {
    case 6:
        return day;
    case 7: // weeks start on Sunday; 1970-01-04 was one
        return day - (floorDiv(s, kDay) - 3 - floorDiv(floorDiv(s, kDay) - 3, 7) * 7) * kDay;
    case 8: {
        const QDate date = QDateTime::fromSecsSinceEpoch(s, Qt::UTC).date();
        return QDateTime(QDate(date.year(), date.month(), 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    }
    default:
        return s;
    }
}

qint64 KxSim_ChartServer::previousStart(qint64 start, int period)
{
    if (const int minutes = barMinutes(period))
        return start - minutes * 60;
    switch (period) {
    case 6:
        return start - kDay;
    case 7:
        return start - 7 * kDay;
    case 8:
        return QDateTime::fromSecsSinceEpoch(start, Qt::UTC).addMonths(-1).toSecsSinceEpoch();
    default:
        return start - 60;
    }
}

QList<KxSim_ChartServer::Bar> KxSim_ChartServer::barsUpTo(const QByteArray& code, int period,
                                                          qint64 lastSeconds, int count) const
{
    const qint64 floor = qMax(m_historyStart, kHistoryFloor);
    // The time-sharing series holds the current day only.
    const qint64 first = period == 9 ? qMax(floor, alignedStart(lastSeconds, 6)) : floor;
    const Character c = characterOf(code);
    const qint64 current = now();
    QList<Bar> bars;
    qint64 start = alignedStart(lastSeconds, period);
    while (bars.size() < count && start >= first) {
        // A bar closes at its end, the bar still open at the price of now.
        const qint64 closeAt = qMax(start, qMin(nextStart(start, period) - 1, current));
        const double open = priceAt(c.key, c.swing, c.level, start);
        const double close = priceAt(c.key, c.swing, c.level, closeAt);
        const double spread = c.level * draw(c.key ^ 0x5bd1u, start) / 200.0;
        Bar bar;
        bar.open = float(open);
        bar.close = float(close);
        bar.high = float(qMax(open, close) + spread);
        bar.low = float(qMin(open, close) - spread);
        bar.volume =
            qMax(1, qint32(c.lotsPerMinute * barLength(period) * (0.3 + 1.4 * draw(c.key ^ 0x9e37u, start))));
        bar.serverSeconds = start;
        bars.prepend(bar);
        start = previousStart(start, period);
    }
    return bars;
}

void KxSim_ChartServer::onData(KxSim_TcpConnection* connection)
{
    QByteArray message;
    while (KxSimFrames::takeClientMessage(connection->buffer(), &message)) {
        m_texts << message;
        const QVariantMap request = KxJsonReader::read(KxJsonReader::frameText(message)).toMap();
        m_requests << request;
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
    if (m_answer != Answer::Empty) {
        const QString end = KxJsonValue::textOf(request, "EndTime");
        if (end.isEmpty()) {
            bars = barsUpTo(code, period, now(), m_barsPerAnswer);
        } else {
            // The client writes the time on its clock, which is the exchange's.
            const QDateTime endTime = QDateTime::fromString(end, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const int count = qBound(0, KxJsonValue::int32Of(request, "Count"), 65535);
            // The bars before that time: the client asks with its earliest
            // bar, so paging back reaches the start and ends empty.
            if (endTime.isValid())
                bars = barsUpTo(
                    code, period,
                    previousStart(alignedStart(KxSimFrames::serverSecondsOf(endTime), period), period),
                    count);
        }
    }

    QByteArray reply = KxSimFrames::replyHeader(marketId, code, quint16(bars.size()), quint16(period));
    if (m_answer == Answer::DropMidAnswer) {
        // Half the records and half of the next one, then the peer sees a cut answer.
        for (int i = 0; i < bars.size() / 2; ++i)
            reply += KxSimFrames::barFrame(bars.at(i), m_points);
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
        QTimer::singleShot(20, connection, [connection, stray] { connection->write(stray); });
        QTimer::singleShot(40, connection, [connection, rest] { connection->write(rest); });
        return;
    }
    for (const Bar& bar : qAsConst(bars))
        reply += KxSimFrames::barFrame(bar, m_points);
    connection->write(reply);
}
