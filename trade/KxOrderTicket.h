#pragma once

#include <QDateTime>
#include <QScriptValue>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class KxQuillon_Merp;

// The allowed price range of one product today. The exchange lets a price
// move 30% around the day's listing price during the first day after listing
// and 10% afterwards. Bounds are kept unrounded for display; the commit check
// compares whole cents against ceil(lower) .. floor(upper), which is the
// unrounded inclusive check without floating-point edge errors (12.34 gives
// 11.106 .. 13.574: 11.10 is refused, 11.11 and 13.57 pass).
struct KxOrderRange
{
    bool valid = false; // false: no listing price, nothing may be ordered
    qint64 baseCents = 0;
    double ratio = 0;
    double lower = 0; // yuan, unrounded
    double upper = 0;
    qint64 lowestCents = 0; // inclusive
    qint64 highestCents = 0;

    // listingPrice is the quote's float, widened before the cents rounding (a
    // listing price stored as 0.28499999 gives 28 cents). An invalid
    // initiation time counts as listed long ago.
    static KxOrderRange compute(float listingPrice, const QDateTime& initiation, const QDateTime& now);

    bool admits(qint64 cents) const { return valid && cents >= lowestCents && cents <= highestCents; }
    // "￥11.11元 ~ ￥13.57元"
    QString text() const;
};

// The state and rules shared by the order dialog and the trade window's two
// order panels: what a product shows, whether a commit may be sent and the
// request it sends, and what a reply means. Holds no widget.
class KxOrderTicket
{
public:
    struct ProductTexts
    {
        QString name;
        QString code;
        QString listingPrice; // "￥10.00元", empty without a quote
        QString lastPrice;
        QString range;
    };

    struct Commit
    {
        bool send = false;
        QString title; // of the refusal box
        QString text;
        QVariantMap request;
    };

    struct Reply
    {
        bool success = false;
        QString text;
        bool openAgreement = false; // the user has not signed the trading agreement
    };

    bool buy = true;
    int session = -1;
    int goodsId = -1;
    KxOrderRange range;

    // Takes the product's pack id and, when it has a listing price, its range
    // (a product without one keeps the previous range, as the labels say
    // nothing; the commit refuses it all the same).
    ProductTexts setProduct(const KxQuillon_Merp& product);
    bool quoted() const { return m_quoted; }

    // The checks of a commit, in order: a quoted product, the price inside the
    // range, a positive whole quantity.
    Commit commit(const QString& priceText, const QString& countText) const;

    static Reply readReply(const QScriptValue& reply);

    // The trading-agreement page of the current user.
    static QUrl agreementUrl();

    // The time the range rule reads; tests set a fixed one (null: the system clock).
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

private:
    bool m_quoted = false;
};

// Texts of the order views that the exchange does not give.
namespace KxOrderTexts {
inline QString resultTitle()
{
    return QStringLiteral("下单");
}
inline QString notSent()
{
    return QStringLiteral("下单失败：未连接交易服务器，订单未发送。");
}
} // namespace KxOrderTexts
