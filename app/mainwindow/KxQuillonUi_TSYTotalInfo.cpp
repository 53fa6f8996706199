#include "app/mainwindow/KxQuillonUi_TSYTotalInfo.h"

#include <QPainter>
#include <cmath>

#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "market/KxQuillon_DataPool.h"
#include "script/KxQuillonUi_TrendWindow.h"

namespace {
// Quote fields: the day's cumulative volume and turnover.
constexpr int kVolumeField = 6;
constexpr int kTurnoverField = 7;
} // namespace

void KxQuillon_MarketTotals::add(qint32 productVolume, qint32 productTradable, float productTurnover)
{
    volume += productVolume;
    tradable += productTradable;
    // A corrupt quote must not poison the whole day's sum.
    if (std::isfinite(productTurnover))
        turnover += double(productTurnover);
}

qint64 KxQuillon_MarketTotals::turnoverInWan() const
{
    // Far beyond any real turnover, but keeps the conversion defined.
    constexpr double kLimit = 9.0e18;
    const double t = std::trunc(qBound(-kLimit, turnover, kLimit));
    return qint64(t) / 10000;
}

QString KxQuillon_MarketTotals::text() const
{
    return QStringLiteral("成交量：   %1       盘内可交易量：   %2         总成交额： %3万元")
        .arg(volume)
        .arg(tradable)
        .arg(turnoverInWan());
}

KxQuillonUi_TSYTotalInfo::KxQuillonUi_TSYTotalInfo(QWidget* parent) : QWidget(parent)
{
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance()) {
        connect(pool, &KxQuillon_DataPool::signal_PriceDataChanged, this,
                &KxQuillonUi_TSYTotalInfo::slot_newTotalPrice);
        // Every change of the watch list may change the watch-list totals.
        pool->hooks.watchListChanged = [] {
            if (KxQuillonUi_TSYTotalInfo* strip = instance())
                strip->update();
        };
    }
}

KxQuillonUi_TSYTotalInfo::~KxQuillonUi_TSYTotalInfo() = default;

void KxQuillonUi_TSYTotalInfo::slot_newTotalPrice()
{
    // update() coalesces: a burst of quotes costs one sum per paint.
    update();
}

int KxQuillonUi_TSYTotalInfo::watchListPage()
{
    const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    return (pool ? int(pool->markets.size()) : 0) + 1;
}

KxQuillon_MarketTotals KxQuillonUi_TSYTotalInfo::currentTotals()
{
    KxQuillon_MarketTotals totals;
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!pool)
        return totals;

    auto addMerp = [&totals](const KxQuillon_Merp& merp) {
        const tQuoteBlock& block = merp.quote->block;
        totals.add(block.integer(kVolumeField), merp.allpacknum, block.real(kTurnoverField));
    };

    KxQuillonUi_TrendWindow* trend = KxQuillonUi_TrendWindow::instance();
    const bool allProducts =
        trend && KxQuillonUi_MainWindow::instance() && trend->currentPage() != watchListPage();
    if (allProducts) {
        for (const auto& market : qAsConst(pool->markets))
            for (const auto& merp : qAsConst(market->products))
                addMerp(*merp);
    } else {
        for (const auto& entry : qAsConst(pool->selfSelect)) {
            if (const KxQuillon_Merp* merp = pool->findMerp(entry.first, entry.second))
                addMerp(*merp);
        }
    }
    return totals;
}

void KxQuillonUi_TSYTotalInfo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(13, 13, 13));
    QFont font(QStringLiteral("微软雅黑"), 13, QFont::Normal, false);
    painter.setFont(font);
    painter.setPen(Qt::green);
    painter.drawText(QPoint(20, 20), currentTotals().text());
}
