#pragma once

// The real host running the shipped chart scripts, a data pool filled with
// markets, products, quotes and bar history, and helpers to look into the
// script objects of the two windows. Shared by the tests and the benchmark.

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_Merp.h"
#include "market/KxQuillon_Records.h"
#include "platform/KxPaths.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/KxQuillonUi_LuaWidget.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>
#include <memory>

namespace ChartScripts {

// The shipped scripts of the source tree. Named by the build, not by
// __FILE__: a compiler cache may make that relative to the object's folder.
inline QString scriptsFolder()
{
    return QDir(QStringLiteral(QUILLON_SOURCE_DIR "/scripts")).canonicalPath() + QLatin1Char('/');
}

inline QDateTime dayStart(int daysAgo)
{
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(0, 0));
}

// Bars that alternate up and down around a rising price, one per day, the
// newest yesterday (a day bar of today comes from the live quotes).
inline tBarSeries dayBars(int count, double base = 100.0)
{
    tBarSeries bars;
    for (int i = 0; i < count; ++i) {
        auto bar = QSharedPointer<tBarData>::create();
        const double mid = base + i * 0.5 + (i % 7) * 0.8;
        const bool up = i % 2 == 0;
        bar->values[tBarData::Open] = up ? mid - 1.0 : mid + 1.0;
        bar->values[tBarData::Close] = up ? mid + 1.0 : mid - 1.0;
        bar->values[tBarData::High] = mid + 2.0;
        bar->values[tBarData::Low] = mid - 2.0;
        bar->values[tBarData::Volume] = 1000 + (i % 5) * 300;
        bar->time = dayStart(count - i);
        bars << bar;
    }
    return bars;
}

// Minute bars of today's time-sharing series from 09:00 on.
inline tBarSeries minuteBars(int count, double base = 100.0)
{
    tBarSeries bars;
    const QDateTime open(QDate::currentDate(), QTime(9, 0));
    double cumulative = 0;
    for (int i = 0; i < count; ++i) {
        auto bar = QSharedPointer<tBarData>::create();
        const double price = base + ((i * 37) % 11 - 5) * 0.1;
        cumulative += 50 + i % 9;
        bar->values[tBarData::Open] = base; // average price
        bar->values[tBarData::Close] = price;
        bar->values[tBarData::High] = price + 0.05;
        bar->values[tBarData::Low] = price - 0.05;
        bar->values[tBarData::Volume] = cumulative;
        bar->time = open.addSecs(60 * i);
        bars << bar;
    }
    return bars;
}

// What the server's clock reads at an instant: its UTC+8 wall clock counted
// as if it were UTC. A quote stamped with it falls on the machine's local
// time of that instant in any zone, as the bars built here do.
inline QDateTime serverClock(const QDateTime& instant)
{
    return QDateTime::fromSecsSinceEpoch(instant.toSecsSinceEpoch() + 8 * 3600, Qt::UTC);
}

// A quote stamped `when`, the server's wall clock (see serverClock).
inline tQuoteBlock quote(double last, double prevClose, qint32 volume, const QDateTime& when)
{
    tQuoteBlock q;
    q.setReal(0, float(last));
    q.setReal(2, float(last + 1));
    q.setReal(3, float(last - 1));
    q.setReal(4, float(prevClose));
    q.setReal(5, float(prevClose));
    q.setInteger(6, volume);
    q.setReal(7, float(volume * last));
    q.setServerSeconds(when.toSecsSinceEpoch());
    return q;
}

class Env
{
public:
    Env()
    {
        QDir().mkpath(KxPaths::dirBase());
        host = std::make_unique<KxQuillonLua_Host>(
            QStringList{QStringLiteral("quillon"), QStringLiteral("--script=") + scriptsFolder()});
        L = host->luaState();
        pool = KxQuillon_DataPool::instance();
    }
    ~Env()
    {
        KxQuillonLua_WidgetObject::endAll();
        host.reset();
    }

    // A login's fill of the pool: markets of `perMarket` products each, codes
    // "<market id>0<n>".
    void fill(const QList<int>& marketIds, int perMarket)
    {
        pool->reset();
        for (int id : marketIds) {
            const int market = pool->addMarket(QStringLiteral("Market %1").arg(id), QString::number(id), 1,
                                               QDateTime::currentDateTime().addYears(1));
            for (int n = 1; n <= perMarket; ++n) {
                const int uuid = pool->addMerp(
                    market, code(id, n), QStringLiteral("Item %1-%2").arg(id).arg(n), 0.01, n, QDateTime());
                if (KxQuillon_Merp* m = pool->merpByUuid(uuid))
                    m->precision = 2;
            }
        }
    }
    static QString code(int marketId, int n)
    {
        return QStringLiteral("%1%2").arg(marketId).arg(n, 2, 10, QLatin1Char('0'));
    }

    // History as a merged answer leaves it: the bars held and state 2.
    static void putHistory(KxQuillon_Merp* m, int period, const tBarSeries& bars)
    {
        m->bars[period] = bars;
        m->dataStates[period] = 2;
    }

    // A quote as the product holds it once applied (bars are left alone).
    static void putQuote(KxQuillon_Merp* m, const tQuoteBlock& q)
    {
        m->quote->block = q;
        m->quote->receiveTime = QDateTime::currentDateTime();
    }

    KxQuillon_Merp* merp(int marketId, int n) const { return pool->findMerp(marketId, code(marketId, n)); }

    // Evaluates `return <expression>` with the hosted script object of a
    // window as the global "win".
    QVariant eval(KxQuillonUi_LuaWidget* window, const QByteArray& expression)
    {
        const int top = lua_gettop(L);
        QVariant result;
        KxQuillonLua_WidgetObject* object = window ? window->hostedObject() : nullptr;
        if (!object)
            return result;
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->ref());
        lua_setglobal(L, "win");
        if (luaL_dostring(L, "return " + expression) == LUA_OK) {
            if (lua_type(L, -1) == LUA_TNUMBER)
                result = lua_tonumber(L, -1);
            else if (lua_type(L, -1) == LUA_TBOOLEAN)
                result = bool(lua_toboolean(L, -1));
            else if (lua_type(L, -1) == LUA_TSTRING)
                result = QByteArray(lua_tostring(L, -1));
        } else {
            qWarning("probe failed: %s", lua_tostring(L, -1));
        }
        lua_settop(L, top);
        return result;
    }

    // The first chart's candle area in a grab of the chart window (below the
    // tool bar, left of the price axis) and how many candles fit in it.
    struct CandleArea
    {
        int chartWidth = 0;
        QRect rect;
        int fits = 0;
    };
    CandleArea candleArea(KxQuillonUi_LuaWidget* window)
    {
        CandleArea area;
        area.chartWidth = eval(window, "win.charts[1].width").toInt();
        const int top = eval(window, "win.charts[1]:__pos()[2]").toInt();
        const int height = eval(window, "win.charts[1].height").toInt();
        const int space = eval(window, "win.charts[1].space").toInt();
        const int plotW = area.chartWidth - 62 - 2;
        area.rect = QRect(1, top + 19, plotW, int((height - 18 - 16) * 0.72) - 2);
        area.fits = space > 0 ? plotW / space : 0;
        return area;
    }

    // The products' history request becomes a counter that always sends.
    bool countHistoryRequests()
    {
        const int top = lua_gettop(L);
        const bool ok = luaL_dostring(L, R"(
            historyRequests = 0
            local meta = getmetatable(datapool[1].merps[1])
            meta.__trygetdata = function() historyRequests = historyRequests + 1 return 1 end
        )") == LUA_OK;
        lua_settop(L, top);
        return ok;
    }
    int historyRequests()
    {
        lua_getglobal(L, "historyRequests");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }

    std::unique_ptr<KxQuillonLua_Host> host;
    KxQuillon_DataPool* pool = nullptr;
    lua_State* L = nullptr;
};

// How many distinct colours a picture holds (a blank one has one or two).
inline int colourCount(const QImage& image, const QRect& area = QRect())
{
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Candles found in a picture: runs of adjacent columns that hold one of the
// candle colours inside the area.
inline int candleCount(const QImage& image, const QRect& area, const QVector<QRgb>& colours)
{
    int runs = 0;
    bool inRun = false;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool hit = false;
        for (int y = area.top(); y <= area.bottom() && !hit; ++y)
            hit = colours.contains(image.pixel(x, y) | 0xff000000u);
        if (hit && !inRun)
            ++runs;
        inRun = hit;
    }
    return runs;
}

inline int candleCount(const QImage& image, const QRect& area, QRgb up, QRgb down)
{
    return candleCount(image, area, QVector<QRgb>{up, down});
}

} // namespace ChartScripts
