#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "platform/Singleton.h"

// Market totals as the strip shows them. Volumes and quantities are summed in
// 64-bit integers and turnover in double precision: a day's turnover over all
// products passes 2^24 quickly, where single precision stops counting yuan.
struct KxQuillon_MarketTotals
{
    qint64 volume = 0;
    qint64 tradable = 0;
    double turnover = 0.0;

    void add(qint32 productVolume, qint32 productTradable, float productTurnover);
    // Turnover in units of ten thousand yuan, truncated.
    qint64 turnoverInWan() const;
    QString text() const;
};

// The one-line strip under the page stack with the day's traded volume,
// tradable quantity and turnover, over all products or the watch list
// (when the quote list shows the watch-list page).
class KxQuillonUi_TSYTotalInfo : public QWidget, public Singleton<KxQuillonUi_TSYTotalInfo>
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYTotalInfo(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYTotalInfo() override;

    // The page of the quote list that shows the watch list: the quote list
    // holds a page per market, then all products, then the watch list. The
    // title button "自选" opens this page.
    static int watchListPage();

    // Sums the data pool as the next paint will.
    static KxQuillon_MarketTotals currentTotals();

public slots:
    void slot_newTotalPrice();

protected:
    void paintEvent(QPaintEvent* event) override;
};
