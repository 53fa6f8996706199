#pragma once

#include "market/KxQuillon_Market.h"
#include "market/KxQuillon_Merp.h"
#include "market/KxQuillon_Records.h"
#include "net/KxQuillon_Globals.h" // currentUserId names the watch-list file
#include "platform/Singleton.h"

#include <QIODevice>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <functional>

struct lua_State;
class ScriptMerpIterator;

// What the pool needs from parts of the program that sit above it. Each part
// sets its hook when it is made and clears it when it goes; an unset hook
// does nothing.
struct KxQuillon_PoolHooks
{
    // Hands a history request to the chart-data link; false (nothing sent)
    // when there is no link or it is not connected.
    std::function<bool(const QByteArray& request)> sendHistoryRequest;
    // The watch list changed (the totals strip repaints).
    std::function<void()> watchListChanged;
    // Opens the order dialog (the trading area); product may be null.
    std::function<void(bool buy, KxQuillon_Merp* product)> openTradeDialog;
    // Lets the trend window's script refresh its watch-list page.
    std::function<void()> refreshSelfSelect;
};

// The one store of markets, products, quotes and bars. GUI thread only.
// Raw market and product pointers handed out stay valid until the next reset.
class KxQuillon_DataPool : public QObject, public Singleton<KxQuillon_DataPool>
{
    Q_OBJECT
public:
    explicit KxQuillon_DataPool(QObject* parent = nullptr);
    ~KxQuillon_DataPool() override;

    QMap<int, QSharedPointer<KxQuillon_Market>> markets; // by market uuid
    QMap<int, int> marketUuids;                          // market id -> uuid (the later of equal ids)
    QSet<QPair<int, QString>> selfSelect;                // watch list: (market id, code)
    KxQuillon_PoolHooks hooks;

    // Empties the pool and the watch list and makes the script global
    // "datapool" anew from DataPoolMeta.new.
    void reset();
    void clear() { reset(); }

    // Adds a market of the login result; returns its uuid.
    int addMarket(const QString& name, const QString& marketIdText, int type, const QDateTime& expireTime);
    template <class LoginMarketEntry> int addMarket(const LoginMarketEntry& entry)
    {
        return addMarket(entry.name, entry.marketID, entry.type, entry.expiretime);
    }
    // Adds a product to the market with that uuid; -1 when there is none.
    int addMerp(int marketUuid, const QString& code, const QString& name, double diff, int mpackid,
                const QDateTime& initiationTime);

    // Lookups: null or empty when a step misses; none inserts anything.
    KxQuillon_Merp* findMerp(int marketId, const QString& code) const;
    KxQuillon_Merp* findMerpByCode(const QString& code) const;
    KxQuillon_Merp* firstMerp() const;
    KxQuillon_Merp* merpByUuid(int uuid) const;
    KxQuillon_Market* marketByMerpUuid(int uuid) const;
    KxQuillon_Market* marketOfMerp(const KxQuillon_Merp* merp) const;
    KxQuillon_Market* marketByUuid(int uuid) const;
    QString nameByUuid(int uuid) const;

    // Pushers for script functions: true with the value(s) pushed, false with
    // nothing pushed.
    bool pushInfo(lua_State* L, int merpUuid) const;
    bool pushMerpInfo(lua_State* L, const ScriptMerpIterator* it) const;
    bool pushMerpDetail(lua_State* L, const KxQuillon_Merp* merp) const;
    bool detailByUuid(lua_State* L, int merpUuid) const;
    bool pushApv(lua_State* L, int merpUuid) const;

    // The series an iterator walks, when it is still the one the pool holds;
    // otherwise null, and the iterator forgets it for good.
    tBarSeries* iteratorLiveSeries(ScriptMerpIterator* it) const;
    // Live series and a position inside it; a failure empties the iterator for good.
    bool iteratorSeries(ScriptMerpIterator* it) const;

    // Watch list.
    bool isSelfSelect(int marketId, const QString& code) const;
    void setSelfSelect(int marketId, const QString& code, bool on) { saveSelfSelect(marketId, code, on); }
    void saveSelfSelect(int marketId, const QString& code, bool add);
    void loadSelfSelect();
    static QString selfSelectFileName(int userId);
    // The watch-list file's contents: a 32-bit count, then (market id, code)
    // pairs in Qt data-stream form.
    static QSet<QPair<int, QString>> readSelfSelect(QIODevice* device);
    static bool writeSelfSelect(QIODevice* device, const QSet<QPair<int, QString>>& list);

    // History answers, merged where quotes are applied.
    void applyGraphData(KxQuillon_Merp* merp, int period, tBarSeries& bars);
    void resetPendingRequests();

signals:
    void signal_PriceDataChanged(int marketId, int merpUuid);
    void signal_GraphDataChanged();
};
