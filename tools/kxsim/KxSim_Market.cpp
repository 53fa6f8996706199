#include "tools/kxsim/KxSim_Market.h"

#include "net/KxJsonValue.h"
#include "net/KxQuillon_JsonParserLogin.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kHistoryFloor = 946684800; // 2000-01-01 on the server's clock
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

// Minutes per bar of the periods 0..5 and 9; 0 for the calendar periods.
int barMinutes(int period)
{
    static const int minutes[] = {1, 5, 15, 30, 60, 240};
    if (period >= 0 && period <= 5)
        return minutes[period];
    return period == 9 ? 1 : 0;
}

bool calendarPeriod(int period)
{
    return period == 6 || period == 7 || period == 8;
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

// A number in [0, 1) drawn from a key and a time (a mix of both bits, so
// neighbouring times draw unrelated numbers).
double draw(quint32 key, qint64 at)
{
    const quint64 x = KxSimFrames::mix64((quint64(key) << 32) ^ quint64(at));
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

double cents(double price)
{
    return std::round(price * 100.0) / 100.0;
}

// "hh:mm" as half-hour slots of the day (0 for anything else).
int halfHours(const QString& text)
{
    const int slot = parseHalfHour(text);
    return slot >= 0 && slot < 48 ? slot : 0;
}

} // namespace

KxSim_Market::KxSim_Market() = default;

qint64 KxSim_Market::now() const
{
    return m_now != 0 ? m_now : QDateTime::currentMSecsSinceEpoch() / 1000 + 8 * 3600;
}

void KxSim_Market::setSeed(quint32 seed)
{
    m_seed = seed;
    for (Product& p : m_products)
        characterize(p);
}

void KxSim_Market::setTradingTimes(const QVariantList& octDic)
{
    std::fill(std::begin(m_slots), std::end(m_slots), 0);
    for (const QVariant& entry : octDic) {
        const int week = KxJsonValue::member(entry, "week").toInt();
        if (week >= 1 && week <= 7)
            m_slots[week] = halfHours(KxJsonValue::textOf(entry, "OT"));
    }
    for (Product& p : m_products)
        p.profiles.clear();
}

int KxSim_Market::weekdaySlot(qint64 t) const
{
    // 1970-01-01 was a Thursday (4).
    const qint64 days = floorDiv(t, kDay);
    return m_slots[int(days + 3 - floorDiv(days + 3, 7) * 7) + 1];
}

qint64 KxSim_Market::tradingDay(qint64 t) const
{
    return floorDiv(t - 1800 * weekdaySlot(t), kDay) * kDay;
}

qint64 KxSim_Market::dayOpen(qint64 date) const
{
    return date + 1800 * weekdaySlot(date);
}

qint64 KxSim_Market::alignedStart(qint64 s, int period)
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

qint64 KxSim_Market::previousStart(qint64 start, int period)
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

void KxSim_Market::characterize(Product& p) const
{
    p.key = qHash(p.code, m_seed);
    p.swing = 0.5 + 0.5 * draw(p.key, 1);
    p.lotsPerMinute = 40.0 + 360.0 * draw(p.key, 2);
    p.level =
        p.anchored ? p.anchorPrice / (1.0 + pathAt(p.key, p.swing, p.anchorAt)) : 50.0 + double(p.key % 100u);
    p.profiles.clear();
}

int KxSim_Market::product(quint16 marketId, const QByteArray& code)
{
    for (int i = 0; i < m_products.size(); ++i) {
        const Product& p = m_products.at(i);
        if (p.code == code && (marketId == 0 || p.marketId == marketId))
            return i;
    }
    Product p;
    p.marketId = marketId;
    p.code = code;
    characterize(p);
    m_products.append(p);
    return m_products.size() - 1;
}

void KxSim_Market::setCurrentPrice(int id, double price)
{
    Product& p = m_products[id];
    p.anchored = true;
    p.anchorPrice = price;
    p.anchorAt = now();
    characterize(p);
}

// The path plus a little noise of the time's own, on a price grid of 0.01.
double KxSim_Market::pathPrice(const Product& p, qint64 t) const
{
    const double noise = draw(p.key ^ 0x2545f491u, t) / 400.0;
    return cents(p.level * (1.0 + pathAt(p.key, p.swing, t) + noise));
}

qint64 KxSim_Market::drawnDayVolume(const Product& p, qint64 date) const
{
    const qint64 minutes = (dayOpen(date + kDay) - dayOpen(date)) / 60;
    return qMax<qint64>(1,
                        qint64(p.lotsPerMinute * double(minutes) * (0.5 + draw(p.key ^ 0x7f4a7c15u, date))));
}

// The day's volume spread over its minutes by weights of their own, so each
// minute trades and the minutes add up to the day.
const KxSim_Market::Profile& KxSim_Market::profile(Product& p, qint64 date)
{
    auto found = p.profiles.constFind(date);
    if (found != p.profiles.constEnd())
        return **found;
    if (p.profiles.size() > 64)
        p.profiles.clear();
    const qint64 open = dayOpen(date);
    const int minutes = int((dayOpen(date + kDay) - open) / 60);
    const double total = double(drawnDayVolume(p, date));
    QVector<double> weights(minutes);
    double sum = 0;
    for (int i = 0; i < minutes; ++i) {
        weights[i] = 0.3 + 1.4 * draw(p.key ^ 0x9e37u, open + 60 * i);
        sum += weights[i];
    }
    auto made = QSharedPointer<Profile>::create();
    made->volume.resize(minutes + 1);
    made->turnover.resize(minutes + 1);
    double running = 0;
    for (int i = 0; i < minutes; ++i) {
        running += weights[i];
        made->volume[i + 1] = qint32(std::llround(total * running / sum));
        const qint32 lots = made->volume[i + 1] - made->volume[i];
        made->turnover[i + 1] = made->turnover[i] + lots * pathPrice(p, open + 60 * i + 30);
    }
    return **p.profiles.insert(date, made);
}

// The drawn day's volume up to and including the minute that holds t.
qint32 KxSim_Market::drawnRunningVolume(Product& p, qint64 t)
{
    const qint64 date = tradingDay(t);
    const Profile& day = profile(p, date);
    const qint64 minute = (t - dayOpen(date)) / 60;
    return day.volume.at(int(qBound<qint64>(0, minute + 1, day.volume.size() - 1)));
}

// A drawn trading day from its open up to `until` (exclusive).
KxSim_Market::Day KxSim_Market::drawnDay(Product& p, qint64 date, qint64 until)
{
    Day d;
    d.date = date;
    const qint64 open = dayOpen(date);
    const qint64 end = dayOpen(date + kDay);
    d.previousClose = pathPrice(p, open - 1);
    const qint64 u = qMin(until, end);
    if (u <= open)
        return d; // nothing traded yet
    d.open = pathPrice(p, open);
    d.close = pathPrice(p, u - 1);
    const double spread = p.level * draw(p.key ^ 0x5bd1u, open) / 200.0;
    d.high = cents(qMax(d.open, d.close) + spread);
    d.low = cents(qMin(d.open, d.close) - spread);
    const Profile& day = profile(p, date);
    const int minute = int(qBound<qint64>(0, (u - 1 - open) / 60 + 1, day.volume.size() - 1));
    d.volume = day.volume.at(minute);
    d.turnover = day.turnover.at(minute);
    return d;
}

void KxSim_Market::startLive(Product& p, qint64 t)
{
    p.live = true;
    p.liveFrom = floorDiv(t, 60) * 60;
    p.lastTrade = t;
    const qint64 date = tradingDay(p.liveFrom);
    // The day so far as drawn; the walk goes on from its last price.
    p.day = drawnDay(p, date, p.liveFrom);
    p.dayEnd = dayOpen(date + kDay);
    p.price = pathPrice(p, p.liveFrom - 1);
    p.minuteEnd = p.liveFrom;
}

double KxSim_Market::price(int id) const
{
    return m_products.at(id).price;
}

void KxSim_Market::trade(int id, qint64 t, double move, qint32 lots)
{
    Product& p = m_products[id];
    if (!p.live)
        startLive(p, t);
    t = qMax(t, p.lastTrade);
    p.lastTrade = t;
    if (t >= p.dayEnd) {
        // A new trading day: its previous close is the last close before it.
        if (p.day.open > 0)
            p.days.append(p.day);
        const double previousClose = p.day.open > 0 ? p.day.close : p.day.previousClose;
        p.day = Day();
        p.day.date = tradingDay(t);
        p.day.previousClose = previousClose;
        p.dayEnd = dayOpen(p.day.date + kDay);
    }
    if (t >= p.minuteEnd) {
        Minute minute;
        minute.start = floorDiv(t, 60) * 60;
        p.minuteEnd = minute.start + 60;
        p.target = pathPrice(p, minute.start);
        p.minutes.append(minute);
    }
    // A step of its own plus a pull toward the product's path, so the live
    // market keeps the character its history shows.
    const double moved = p.price * (1.0 + move) + 0.01 * (p.target - p.price);
    p.price = qMax(0.01, cents(moved));
    Day& d = p.day;
    if (d.open > 0) {
        d.high = qMax(d.high, p.price);
        d.low = qMin(d.low, p.price);
    } else {
        d.open = d.high = d.low = p.price;
    }
    if (d.tradedHigh > 0) {
        d.tradedHigh = qMax(d.tradedHigh, p.price);
        d.tradedLow = qMin(d.tradedLow, p.price);
    } else {
        d.tradedHigh = d.tradedLow = p.price;
    }
    d.close = p.price;
    d.volume += lots;
    d.turnover += lots * p.price;
    Minute& m = p.minutes.last();
    const float price = float(p.price);
    if (m.volume == 0) {
        m.open = m.high = m.low = price;
        m.average = float(d.turnover / double(d.volume));
    } else {
        m.high = qMax(m.high, price);
        m.low = qMin(m.low, price);
    }
    m.close = price;
    m.volume = qint32(d.volume);
}

KxSim_Market::Day KxSim_Market::today(int id)
{
    Product& p = m_products[id];
    if (p.live)
        return p.day;
    const qint64 current = now();
    return drawnDay(p, tradingDay(current), current + 1);
}

QList<KxSim_Market::Day> KxSim_Market::finishedDays(int id) const
{
    return m_products.at(id).days.toList();
}

qint64 KxSim_Market::dayVolume(Product& p, qint64 date)
{
    if (p.live && date >= tradingDay(p.liveFrom)) {
        if (date == p.day.date)
            return p.day.volume;
        const auto found = std::lower_bound(p.days.constBegin(), p.days.constEnd(), date,
                                            [](const Day& d, qint64 at) { return d.date < at; });
        return found != p.days.constEnd() && found->date == date ? found->volume : 0;
    }
    return drawnDayVolume(p, date);
}

bool KxSim_Market::intradayBar(Product& p, int period, qint64 start, qint64 current, Bar* bar)
{
    const qint64 end = qMin(start + barMinutes(period) * 60, current + 1);
    if (start >= end)
        return false; // not begun
    const qint64 liveFrom = p.live ? p.liveFrom : kNever;
    bool any = false;
    float high = 0, low = 0;
    if (start < liveFrom) {
        const qint64 drawnEnd = qMin(end, liveFrom);
        const double open = pathPrice(p, start);
        const double close = pathPrice(p, drawnEnd - 1);
        const double spread = p.level * draw(p.key ^ 0x5bd1u, start) / 200.0;
        bar->open = float(open);
        if (period == 9) {
            // The time-sharing line opens at the day's average price.
            const qint64 date = tradingDay(start);
            const Profile& day = profile(p, date);
            const int minute =
                int(qBound<qint64>(1, (start - dayOpen(date)) / 60 + 1, day.volume.size() - 1));
            bar->open = float(day.turnover.at(minute) / qMax(1, day.volume.at(minute)));
        }
        bar->close = float(close);
        high = float(cents(qMax(open, close) + spread));
        low = float(cents(qMin(open, close) - spread));
        bar->volume = drawnRunningVolume(p, drawnEnd - 1);
        any = true;
    }
    if (p.live && end > liveFrom) {
        const qint64 from = qMax(start, liveFrom);
        auto m = std::lower_bound(p.minutes.constBegin(), p.minutes.constEnd(), from,
                                  [](const Minute& minute, qint64 at) { return minute.start < at; });
        for (; m != p.minutes.constEnd() && m->start < end; ++m) {
            if (!any) {
                bar->open = period == 9 ? m->average : m->open;
                high = m->high;
                low = m->low;
                any = true;
            } else {
                high = qMax(high, m->high);
                low = qMin(low, m->low);
            }
            bar->close = m->close;
            bar->volume = m->volume;
        }
    }
    bar->high = high;
    bar->low = low;
    bar->serverSeconds = start;
    return any;
}

bool KxSim_Market::calendarBar(Product& p, int period, qint64 date, qint64 current, Bar* bar)
{
    const qint64 next = nextStart(date, period);
    const qint64 spanStart = dayOpen(date);
    const qint64 end = qMin(dayOpen(next), current + 1);
    if (spanStart >= end)
        return false;
    const qint64 liveDay = p.live ? tradingDay(p.liveFrom) : kNever;
    bool any = false;
    double high = 0, low = 0;
    // A day bar of the walk's first day is that day's record, drawn start
    // and all; a week or month bar is drawn up to the walk's first trade
    // and joined to what the walk traded, as a chart open all along sees it.
    const qint64 drawnEnd = !p.live ? end : period == 6 ? qMin(end, dayOpen(liveDay)) : qMin(end, p.liveFrom);
    if (spanStart < drawnEnd) {
        const double open = pathPrice(p, spanStart);
        const double close = pathPrice(p, drawnEnd - 1);
        const double spread = p.level * draw(p.key ^ 0x5bd1u, spanStart) / 200.0;
        bar->open = float(open);
        bar->close = float(close);
        high = cents(qMax(open, close) + spread);
        low = cents(qMin(open, close) - spread);
        if (period == 6)
            bar->volume = qint32(drawnEnd >= dayOpen(next) ? drawnDayVolume(p, date)
                                                           : drawnRunningVolume(p, drawnEnd - 1));
        any = true;
    }
    if (p.live && next > liveDay) {
        QVector<const Day*> days;
        for (const Day& d : qAsConst(p.days))
            days << &d;
        days << &p.day;
        for (const Day* d : qAsConst(days)) {
            if (d->date < date || d->date >= next || d->open <= 0)
                continue;
            const bool whole = period == 6;
            if (!whole && d->tradedHigh <= 0)
                continue; // nothing traded live on that day
            const double dayHigh = whole ? d->high : d->tradedHigh;
            const double dayLow = whole ? d->low : d->tradedLow;
            if (!any) {
                bar->open = float(d->open);
                high = dayHigh;
                low = dayLow;
                any = true;
            } else {
                high = qMax(high, dayHigh);
                low = qMin(low, dayLow);
            }
            bar->close = float(d->close);
            if (period == 6)
                bar->volume = qint32(d->volume);
        }
    }
    if (period != 6) {
        // The days before today: the client adds today's own volume.
        const qint64 today = tradingDay(current);
        qint64 volume = 0;
        for (qint64 d = date; d < next && d < today; d += kDay)
            volume += dayVolume(p, d);
        bar->volume = qint32(qMin<qint64>(volume, std::numeric_limits<qint32>::max()));
    }
    bar->high = float(high);
    bar->low = float(low);
    bar->serverSeconds = date;
    return any;
}

QList<KxSim_Market::Bar> KxSim_Market::barsUpTo(int id, int period, qint64 lastSeconds, int count)
{
    QList<Bar> bars;
    if (id < 0 || id >= m_products.size() || period < 0 || period >= kPeriodCount)
        return bars;
    Product& p = m_products[id];
    const qint64 floor = qMax(m_historyStart, kHistoryFloor);
    const qint64 current = now();
    const bool calendar = calendarPeriod(period);
    // The time-sharing series holds the current trading day only.
    const qint64 first = period == 9 ? qMax(floor, dayOpen(tradingDay(lastSeconds))) : floor;
    qint64 start =
        calendar ? alignedStart(tradingDay(lastSeconds), period) : alignedStart(lastSeconds, period);
    while (bars.size() < count && start >= first) {
        Bar bar;
        if (calendar ? calendarBar(p, period, start, current, &bar)
                     : intradayBar(p, period, start, current, &bar))
            bars.prepend(bar);
        start = previousStart(start, period);
    }
    return bars;
}

QList<KxSim_Market::Bar> KxSim_Market::barsBefore(int id, int period, qint64 barStart, int count)
{
    qint64 last = previousStart(barStart, period);
    // Day, week and month bars are dated by their first day's midnight,
    // which may lie before that day opens.
    if (calendarPeriod(period))
        last = dayOpen(last);
    return barsUpTo(id, period, last, count);
}
