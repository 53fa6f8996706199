/*
 * Turns a quote into a price range in whole cents, checks the typed price and quantity against it
 * and builds the order request, then reads the reply. setProduct must run before commit, which
 * refuses until a product with a listing price is set. Refusals come back as title and text for
 * the caller to show, since nothing here sends or displays. The clock behind the range is one
 * static shared by the tickets.
 */
#include "trade/KxOrderTicket.h"

#include <QDebug>
#include <QRegularExpression>
#include <cmath>

#include "market/KxQuillon_Merp.h"
#include "net/KxQuillon_Globals.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxWebAddress.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"

namespace {

std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QString yuan(double v)
{
    return QStringLiteral("￥%1元").arg(QString::number(v, 'f', 2));
}

} // namespace

KxOrderRange KxOrderRange::compute(float listingPrice, const QDateTime& initiation, const QDateTime& now)
{
    KxOrderRange r;
    const double listing = double(listingPrice);
    // NaN, infinite, non-positive and huge prices leave `valid` false; the cap also keeps the cent
    // products below well inside qint64.
    if (!std::isfinite(listing) || listing <= 0 || listing > 1e12)
        return r;
    r.baseCents = qint64(listing * 100 + 0.5);
    // A price under half a cent rounds to nothing: 0.004 gives 0 cents.
    if (r.baseCents <= 0)
        return r;
    // The first day runs up to the same time of day on the next calendar day.
    const bool firstDay = initiation.isValid() && now < initiation.addDays(1);
    const int tenths = firstDay ? 3 : 1;
    r.ratio = tenths / 10.0;
    r.upper = r.baseCents * (1 + r.ratio) / 100;
    r.lower = r.baseCents * (1 - r.ratio) / 100;
    // Adding 9 before dividing by 10 rounds up, while the upper bound truncates. A first-day
    // listing of 10.05 has 1005 cents: 7035 tenths become 704 and 13065 become 1306, so both
    // limits lie inside 7.035 .. 13.065.
    r.lowestCents = (r.baseCents * (10 - tenths) + 9) / 10;
    r.highestCents = r.baseCents * (10 + tenths) / 10;
    r.valid = true;
    return r;
}

QString KxOrderRange::text() const
{
    return yuan(lower) + QStringLiteral(" ~ ") + yuan(upper);
}

KxOrderTicket::ProductTexts KxOrderTicket::setProduct(const KxQuillon_Merp& product)
{
    ProductTexts t;
    t.name = product.name;
    t.code = product.code;
    const tQuoteBlock& quote = product.quote->block;
    const KxOrderRange r =
        KxOrderRange::compute(quote.real(QuoteListingPrice), product.initiationTime, now());
    // Kept apart from range.valid, because `range` may still be the valid one of an earlier
    // product.
    m_quoted = r.valid;
    if (m_quoted) {
        qDebug() << "order range of" << product.code << "listed" << product.initiationTime;
        range = r;
        t.listingPrice = yuan(double(quote.real(QuoteListingPrice)));
        t.lastPrice = yuan(double(quote.real(QuoteLastPrice)));
        t.range = range.text();
    }
    goodsId = product.mpackid;
    return t;
}

KxOrderTicket::Commit KxOrderTicket::commit(const QString& priceText, const QString& countText) const
{
    Commit c;
    c.title = QStringLiteral("错误提示");
    if (!m_quoted || goodsId < 0) {
        c.text = QStringLiteral("该商品暂无挂牌价，不能下单。");
        return c;
    }
    // The price goes out as a number, so a point without decimals is the
    // whole price ("12." is 12), which typed amounts do not accept.
    QString price = priceText;
    if (price.endsWith(QLatin1Char('.')))
        price.chop(1);
    qint64 cents = 0;
    if (!KxTradeMoney::parseYuan(price, &cents) || !range.admits(cents)) {
        c.text = QStringLiteral("价格不在允许范围！");
        return c;
    }
    // Nine digits at most keep toInt from overflowing. Signs, separators and blanks fail the
    // pattern, and "000" passes it but converts to 0 and is refused below.
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,9}$"));
    const int amount = wholeNumber.match(countText).hasMatch() ? countText.toInt() : 0;
    if (amount <= 0) {
        c.text = QStringLiteral("数量必须是大于0的整数！");
        return c;
    }
    c.send = true;
    c.title.clear();
    c.request.insert(QStringLiteral("command"), QStringLiteral("PubOrder"));
    c.request.insert(QStringLiteral("goodsId"), QString::number(goodsId));
    c.request.insert(QStringLiteral("amount"), amount);
    // Rebuilt from the cents that passed the check, so the price sent is the price checked.
    c.request.insert(QStringLiteral("price"), double(cents) / 100);
    c.request.insert(QStringLiteral("applyValidityDays"), 0);
    c.request.insert(QStringLiteral("orderType"), buy ? 1 : 2);
    return c;
}

KxOrderTicket::Reply KxOrderTicket::readReply(const QScriptValue& reply)
{
    Reply r;
    r.success = KxTradeAnswer::succeeded(reply);
    // Only an explicit null gets the fixed text; a reply without `success` is not null to
    // QScriptValue and still takes its text from `message`.
    if (!r.success && reply.property(QStringLiteral("success")).isNull())
        r.text = QStringLiteral("下单失败");
    else
        r.text = KxTradeAnswer::text(reply, QStringLiteral("message"));
    const QScriptValue code = reply.property(QStringLiteral("code"));
    r.openAgreement =
        !r.success && code.isValid() && !code.isNull() && code.toString() == QLatin1String("QVX000002");
    return r;
}

QUrl KxOrderTicket::agreementUrl()
{
    const auto q = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // The four values go into one arg() call, so that percent sequences in an already encoded name
    // are not taken for placeholders. fromEncoded then keeps those escapes as they are.
    return QUrl::fromEncoded(
        QStringLiteral("%1/vorl/KxClientService/jump.jsp?u=%2&l=%3&m=%4&fun=ProtocolsUrl")
            .arg(webServerAddress(KxBuildSettings::clientWebHost()), q(currentUserName), q(pageKeyL),
                 q(pageKeyM))
            .toLatin1());
}

void KxOrderTicket::setClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

QDateTime KxOrderTicket::now()
{
    const auto& clock = clockFunction();
    // An empty function tests false here; calling it would throw.
    return clock ? clock() : QDateTime::currentDateTime();
}
