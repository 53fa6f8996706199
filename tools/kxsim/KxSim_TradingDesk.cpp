/*
 * Keeps a simulated trading account in memory and answers the client's commands against it. The
 * constructor fills products, holdings, orders and logs with repeatable rows; handle() then passes
 * each request to a paged list answer or to a method that changes the account. An order first
 * freezes money or goods in pubOrder(), and later cancelOrder() gives them back or fillOrder()
 * settles them; delivery requests freeze goods in the same way. Sums are computed in whole fen,
 * while price fields in rows are yuan. Each change of useBalance must be followed by settle(),
 * which derives the withdrawable balance.
 */
#include "tools/kxsim/KxSim_TradingDesk.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

#include "net/KxJsonValue.h"

namespace {

const QString kHold = QStringLiteral("HoldCommoditiesList");
const QString kOrders = QStringLiteral("CancelOrderList");
const QString kPickup = QStringLiteral("PickupGoodsList");
const QString kDeals = QStringLiteral("TransHistoryList");
const QString kOrderHistory = QStringLiteral("PubOrderHistoryList");
const QString kTransfers = QStringLiteral("TransferMoneyItemList");
const QString kFundLog = QStringLiteral("TransFundItemList");
const QString kOrderPush = QStringLiteral("VovoZadud_Order_One");
const QString kDealPush = QStringLiteral("VovoZadud_Deal_One");

// Leaves "code" and "payload" out of the map when they are empty or invalid, so a plain answer
// carries just "success" and "message". Pushes and the order to fill are added to the Result by
// the caller.
KxSim_TradingDesk::Result answer(bool success, const QString& message, const QVariant& payload = QVariant(),
                                 const QString& code = QString())
{
    KxSim_TradingDesk::Result result;
    result.answer.insert(QStringLiteral("success"), success);
    result.answer.insert(QStringLiteral("message"), message);
    if (!code.isEmpty())
        result.answer.insert(QStringLiteral("code"), code);
    if (payload.isValid())
        result.answer.insert(QStringLiteral("payload"), payload);
    return result;
}

KxSim_TradingDesk::Result refused(const QString& message)
{
    return answer(false, message);
}

KxSim_TradingDesk::Result badParameter()
{
    return refused(QStringLiteral("参数错误"));
}

// A whole number of at least 1 written in decimal digits; 0 for anything else.
qint64 positiveCount(const QString& text)
{
    // Nine digits at most keep the value within an int, which pubOrder() casts to, and let
    // listAnswer() multiply two of them in 64 bits. \A and \z refuse signs, spaces and a trailing
    // line break.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,9}\\z"));
    if (!digits.match(text).hasMatch())
        return 0;
    return text.toLongLong();
}

double yuan(qint64 fen)
{
    return double(fen) / 100.0;
}

QString text(const QVariantMap& map, const char* key)
{
    return KxJsonValue::toText(map.value(QLatin1String(key)));
}

qint64 number(const QVariantMap& row, const char* key)
{
    return row.value(QLatin1String(key)).toLongLong();
}

// makeRow() does not use these; the constructor picks one with i % 10, so the table must keep ten
// entries or that divisor must change with it.
const char* const kGeneratedNames[] = {"生肖邮票", "猴票大版", "熊猫金币", "长城币", "梅兰芳小型张",
                                       "牡丹亭",   "西游记",   "红楼梦",   "水浒传", "三国演义"};

} // namespace

// The order of the steps matters: makeRow() takes products modulo their number, so the product
// list must be filled first, and the frozen money can be summed up only once the open orders
// exist.
KxSim_TradingDesk::KxSim_TradingDesk(const QVariantList& markets)
{
    for (const QVariant& market : markets) {
        for (const QVariant& merp : KxJsonValue::objectElements(KxJsonValue::member(market, "merplist"))) {
            Product product;
            product.code = KxJsonValue::textOf(merp, "mpcode");
            product.name = KxJsonValue::textOf(merp, "mpname");
            // Scenario files give numbers as doubles, the built-in markets as
            // ints: read both through QVariant's own conversions.
            const bool coins = KxJsonValue::member(market, "type").toInt() == 2;
            product.unit = coins ? QStringLiteral("枚") : QStringLiteral("版");
            product.packId = KxJsonValue::member(merp, "mpackid").toInt();
            const double price = KxJsonValue::member(merp, "price").toDouble();
            // Rounds instead of cutting, because a price times 100 can land just below the whole
            // number as a double. A missing, zero or negative price becomes 10 yuan, 1000 fen.
            product.listingPrice = std::llround((price > 0 ? price : 10.0) * 100.0);
            // A missing or malformed date gives an invalid QDate, which inFirstDay() takes as an
            // ordinary trading day.
            product.listed = QDate::fromString(KxJsonValue::textOf(merp, "initiationTime"), "yyyy-MM-dd");
            products.append(product);
        }
    }
    // Fills up to 23 products, counting on from the markets' own. With three of those, the first
    // one added has i = 3: code 690004, name 长城币4, unit 枚, pack id 9003 and 250 + 351 = 601 fen.
    for (int i = products.size(); i < 23; ++i) {
        Product product;
        product.code = QStringLiteral("69%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        product.name = QString::fromUtf8(kGeneratedNames[i % 10]) + QString::number(i + 1);
        product.unit = i % 2 ? QStringLiteral("枚") : QStringLiteral("版");
        product.packId = 9000 + i;
        product.listingPrice = 250 + 117 * i;
        products.append(product);
    }

    // 23 rows match the least number of products, so each of these holdings belongs to a different
    // entry of the product list.
    for (int i = 0; i < 23; ++i)
        holdings.append(makeRow(kHold, i));
    for (int i = 0; i < 15; ++i)
        openOrders.append(makeRow(kOrders, i));
    for (int i = 0; i < 5; ++i)
        deliveries.append(makeRow(kPickup, i));
    for (int i = 0; i < 14; ++i)
        deals.append(makeRow(kDeals, i));
    for (int i = 0; i < 18; ++i)
        orderHistory.append(makeRow(kOrderHistory, i));
    for (int i = 0; i < 12; ++i)
        transferLog.append(makeRow(kTransfers, i));
    for (int i = 0; i < 15; ++i)
        fundLog.append(makeRow(kFundLog, i));

    // The seeded buy orders must be backed by frozen money, because cancelling or filling one
    // later subtracts exactly frozenBy() of it. The usable balance keeps its start value, and the
    // current balance is built from the three parts.
    for (const QVariantMap& order : qAsConst(openOrders))
        funds.freezingBalance += frozenBy(order);
    funds.currentBalance = funds.useBalance + funds.freezingBalance + funds.lockedBalance;
    settle();
}

bool KxSim_TradingDesk::inFirstDay(const Product& product) const
{
    // A test can set clock to move the day; without it the system's date counts.
    const QDate today = (clock ? clock() : QDateTime::currentDateTime()).date();
    // The listing day itself and any day before it count as the first day; from the day after on
    // the normal range applies.
    return product.listed.isValid() && product.listed >= today;
}

qint64 KxSim_TradingDesk::frozenBy(const QVariantMap& order)
{
    // A sell order freezes goods in the holding, not money, so it adds nothing here.
    if (text(order, "orderType") != QLatin1String("buy"))
        return 0;
    // Turns the row's yuan price back into fen before multiplying, so the result equals what was
    // frozen: 2.37 yuan becomes 237 fen, times the remaining amount.
    return std::llround(order.value("price").toDouble() * 100.0) * number(order, "remainAmount");
}

void KxSim_TradingDesk::settle()
{
    // The reserve stays in the account: what can be withdrawn is the usable balance less the
    // reserve, and 0 when the balance is below it.
    funds.fetchBalance = qMax<qint64>(0, funds.useBalance - kWithdrawalReserve);
}

// Builds a row on which nothing is dealt yet, so remainAmount equals amount. Open orders and order
// history share this shape, and the id is what links an order's rows in both lists.
QVariantMap KxSim_TradingDesk::orderRow(const Product& product, const QString& id, qint64 priceFen,
                                        int amount, bool buy, qint64 time) const
{
    return QVariantMap{{"id", id},
                       {"packCode", product.code},
                       {"packName", product.name},
                       {"goodsId", product.packId},
                       {"price", yuan(priceFen)},
                       {"amount", amount},
                       {"dealAmount", 0},
                       {"remainAmount", amount},
                       {"unit", product.unit},
                       {"orderType", buy ? "buy" : "sell"},
                       {"createTime", time}};
}

QVariantMap KxSim_TradingDesk::makeRow(const QString& command, int i) const
{
    // The row follows from the command, the index and the product list alone, with no random part,
    // so the same index gives the same row again. Indexes beyond the product list wrap round.
    const Product& product = products.at(i % products.size());
    // Rows lie in the hours before the base time, newest first.
    const qint64 time = kBaseTime - qint64(i + 1) * 37 * 60 * 1000;
    // The counts must add up: 80 tradable and 20 frozen make the total of 100. The 20 cover the
    // seeded sell orders, which take 5 of one product each.
    if (command == kHold) {
        return QVariantMap{{"packCode", product.code},
                           {"packName", product.name},
                           {"goodsId", product.packId},
                           {"totalAmount", 100},
                           {"tradableAmount", 80},
                           {"tradeFreezingAmount", 20},
                           {"transferFreezingAmount", 0},
                           {"unit", product.unit},
                           {"basePrice", yuan(product.listingPrice)}};
    }
    if (command == kOrders) {
        // Twelve buy orders, then sell orders.
        const bool buy = i < 12;
        // Both series start at 1: i = 0 to 11 gives B0001 to B0012, and i = 12 gives S0001.
        const QString id = buy ? QStringLiteral("B%1").arg(i + 1, 4, 10, QLatin1Char('0'))
                               : QStringLiteral("S%1").arg(i - 11, 4, 10, QLatin1Char('0'));
        const Product& p = products.at((buy ? i : i - 12) % products.size());
        // 5 % below the listing price for buying and 5 % above for selling, both inside the 10 %
        // range of pubOrder(). The division cuts to whole fen: 250 gives 237 and 262.
        return orderRow(p, id, buy ? p.listingPrice * 95 / 100 : p.listingPrice * 105 / 100, buy ? 1 : 5, buy,
                        time);
    }
    if (command == kPickup) {
        // The rows run through the five states in turn, so of the five seeded ones only the first
        // is "toFillIn" and can still be cancelled.
        static const char* const statuses[] = {"toFillIn", "fillIned", "comfirmed", "cancel", "finish"};
        return QVariantMap{{"id", QStringLiteral("D%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                           {"contactName", QStringLiteral("张三")},
                           {"packCode", product.code},
                           {"packNumber", 1 + i % 4},
                           {"unit", product.unit},
                           {"pickupGoodsTime", time},
                           {"status", statuses[i % 5]}};
    }
    if (command == kDeals) {
        static const char* const types[] = {"buy", "sell", "auto"};
        // The fee is a 500th of the deal's value, cut to whole fen: a product of 835 fen with an
        // amount of 6 gives 5010 / 500 = 10 fen, shown as 0.1 yuan.
        return QVariantMap{{"packCode", product.code},
                           {"packName", product.name},
                           {"price", yuan(product.listingPrice)},
                           {"amount", 1 + i % 6},
                           {"unit", product.unit},
                           {"dealTime", time},
                           {"comm", yuan(product.listingPrice * (1 + i % 6) / 500)},
                           {"dealType", types[i % 3]}};
    }
    if (command == kOrderHistory) {
        const bool buy = i % 3 != 2;
        QVariantMap row = orderRow(product, QStringLiteral("H%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                   product.listingPrice, 1 + i % 5, buy, time);
        // History rows are completely dealt orders, so this amount must repeat the 1 + i % 5
        // passed to orderRow().
        row.insert("dealAmount", 1 + i % 5);
        row.insert("remainAmount", 0);
        return row;
    }
    if (command == kTransfers) {
        // One old row carries its type as a number text, as older servers wrote it.
        const bool in = i % 2 == 0;
        return QVariantMap{{"createtime", time},
                           {"logtype", i == 5 ? "1" : (in ? "TransferIn" : "TransferOut")},
                           {"amount", 10000 * (1 + i % 4)},
                           {"bankid", "ICBC"},
                           {"bankaccountid", "6222****1234"},
                           {"summary", in ? QStringLiteral("银行转入") : QStringLiteral("转出到银行")}};
    }
    if (command == kFundLog) {
        const bool income = i % 3 == 0;
        return QVariantMap{
            {"createtime", time},
            {"logtype", income ? "ReceiveMoney" : "PayMoney"},
            {"amount", product.listingPrice * (1 + i % 3)},
            {"summary", (income ? QStringLiteral("卖出 ") : QStringLiteral("买入 ")) + product.name}};
    }
    return QVariantMap();
}

// Returns the live list, so changes through the pointer change the account. Null means that the
// command names no list, which handle() uses to tell list requests from the others.
QList<QVariantMap>* KxSim_TradingDesk::list(const QString& command)
{
    if (command == kHold)
        return &holdings;
    if (command == kOrders)
        return &openOrders;
    if (command == kPickup)
        return &deliveries;
    if (command == kDeals)
        return &deals;
    if (command == kOrderHistory)
        return &orderHistory;
    if (command == kTransfers)
        return &transferLog;
    if (command == kFundLog)
        return &fundLog;
    return nullptr;
}

// Cuts rows from the end or adds generated ones there. A negative count empties the list, and an
// unknown command changes nothing.
void KxSim_TradingDesk::setListSize(const QString& command, int rows)
{
    QList<QVariantMap>* rowsOf = list(command);
    if (!rowsOf)
        return;
    rows = qMax(0, rows);
    while (rowsOf->size() > rows)
        rowsOf->removeLast();
    // The current size is the index of the row being added, so the generated pattern goes on where
    // the list ends.
    while (rowsOf->size() < rows)
        rowsOf->append(makeRow(command, rowsOf->size()));
}

qint64 KxSim_TradingDesk::nextTime()
{
    // A simulated clock that moves one minute per call: rows made one after the other get
    // different, rising times whatever the real time is.
    m_clock += 60 * 1000;
    return m_clock;
}

qint64 KxSim_TradingDesk::parseMoney(const QString& text)
{
    // Works on the digits instead of a double, so no fen is lost to rounding. Signs, a bare point
    // and a third decimal do not match.
    static const QRegularExpression money(QStringLiteral("\\A([0-9]{1,12})(?:\\.([0-9]{1,2}))?\\z"));
    const QRegularExpressionMatch match = money.match(text);
    if (!match.hasMatch())
        return -1;
    // Pads the decimals to two digits: "12.5" gives "50" and so 1250 fen, "12" gives "00" and 1200
    // fen. Without the padding "12.5" would count as 12.05.
    const QString cents = (match.captured(2) + QStringLiteral("00")).left(2);
    const qint64 fen = match.captured(1).toLongLong() * 100 + cents.toLongLong();
    // Zero is refused like a malformed text, so callers only test for a negative result.
    return fen > 0 ? fen : -1;
}

const KxSim_TradingDesk::Product* KxSim_TradingDesk::productByPackId(int packId) const
{
    for (const Product& product : products)
        if (product.packId == packId)
            return &product;
    return nullptr;
}

// The pointer leads into the holdings list and is good only until rows are added or removed there.
// Null means the account has no row for the code.
QVariantMap* KxSim_TradingDesk::holdingOf(const QString& code)
{
    for (QVariantMap& row : holdings)
        if (text(row, "packCode") == code)
            return &row;
    return nullptr;
}

void KxSim_TradingDesk::addFundRow(bool income, qint64 fen, const QString& summary)
{
    // Put in front because the lists run newest first, as the seeded rows do.
    fundLog.prepend(QVariantMap{{"createtime", nextTime()},
                                {"logtype", income ? "ReceiveMoney" : "PayMoney"},
                                {"amount", fen},
                                {"summary", summary}});
}

KxSim_TradingDesk::Result KxSim_TradingDesk::handle(const QVariantMap& request)
{
    const QString command = text(request, "command");
    // List commands are recognised by list() itself, so a list added there is answered without
    // another branch here.
    if (list(command))
        return listAnswer(request);
    if (command == QLatin1String("PubOrder"))
        return pubOrder(request);
    if (command == QLatin1String("CancelOrder"))
        return cancelOrder(request);
    if (command == QLatin1String("CancelPickUpGoods"))
        return cancelPickUp(request);
    if (command == QLatin1String("StorageFeeBalance"))
        return answer(true, QString(), storageFeeBalance);
    if (command == QLatin1String("PayStorageFee"))
        return payStorageFee(request);
    if (command == QLatin1String("TurnOutFee"))
        return turnOutFee(request);
    if (command == QLatin1String("TransFund"))
        return answer(true, QString(),
                      QVariantMap{{"currentBalance", funds.currentBalance},
                                  {"useBalance", funds.useBalance},
                                  {"fetchBalance", funds.fetchBalance},
                                  {"lockedBalance", funds.lockedBalance},
                                  {"freezingBalance", funds.freezingBalance}});
    if (command == QLatin1String("TransferMoney"))
        return transferMoney(request);
    if (command == QLatin1String("Out"))
        return answer(true, QStringLiteral("退出成功"));
    return refused(QStringLiteral("未知命令"));
}

KxSim_TradingDesk::Result KxSim_TradingDesk::listAnswer(const QVariantMap& request)
{
    const QString command = text(request, "command");
    if (text(request, "catalogId") != QLatin1String("48"))
        return badParameter();
    const qint64 page = positiveCount(text(request, "page"));
    const qint64 rows = positiveCount(text(request, "rows"));
    if (page <= 0 || rows <= 0)
        return badParameter();
    // A copy, so filtering by type below leaves the account's own rows alone.
    QList<QVariantMap> all = *list(command);
    if (command == kOrders && request.contains(QStringLiteral("orderType"))) {
        // Without a type every open order is listed.
        const QString type = text(request, "orderType");
        if (type != QLatin1String("1") && type != QLatin1String("2"))
            return badParameter();
        const QString wanted = type == QLatin1String("1") ? QStringLiteral("buy") : QStringLiteral("sell");
        QList<QVariantMap> kept;
        for (const QVariantMap& row : qAsConst(all))
            if (text(row, "orderType") == wanted)
                kept.append(row);
        all = kept;
    }
    QVariantList slice;
    // Pages count from 1: page 2 with 10 rows out of 15 runs from index 10 to 14 and gives five
    // rows. A page past the end gives an empty slice, not a refusal.
    for (qint64 i = (page - 1) * rows; i < qMin<qint64>(all.size(), page * rows); ++i)
        slice.append(all.at(int(i)));
    // The total counts the rows after the type filter but before paging, so the client can work
    // out the number of pages.
    return answer(true, QString(), QVariantMap{{"total", all.size()}, {"rows", slice}});
}

// All checks come before the first change, so a refused order leaves funds, holdings and order
// numbers as they were. Keep new checks above or inside the branch that reserves money or goods,
// ahead of its first write.
KxSim_TradingDesk::Result KxSim_TradingDesk::pubOrder(const QVariantMap& request)
{
    if (!agreementSigned)
        return answer(false, QStringLiteral("请先签署交易协议"), QVariant(), QStringLiteral("QVX000002"));
    bool ok = false;
    const int packId = text(request, "goodsId").toInt(&ok);
    const Product* product = ok ? productByPackId(packId) : nullptr;
    if (!product)
        return refused(QStringLiteral("商品不存在"));
    const qint64 amount = positiveCount(text(request, "amount"));
    if (amount <= 0)
        return refused(QStringLiteral("数量错误"));
    const double price = text(request, "price").toDouble(&ok);
    if (!ok || !std::isfinite(price) || price <= 0 || price > 1e9)
        return refused(QStringLiteral("价格超出涨跌幅"));
    const qint64 priceFen = std::llround(price * 100.0);
    // The allowed range in whole cents: listing price ±10 %, ±30 % on the
    // first day of listing.
    const qint64 percent = inFirstDay(*product) ? 30 : 10;
    // Both sides are multiplied by 100 instead of dividing, so no limit is rounded. At a listing
    // price of 367 fen and 10 %, the bounds are 33030 and 40370, which allows 331 to 403 fen.
    if (priceFen * 100 < product->listingPrice * (100 - percent) ||
        priceFen * 100 > product->listingPrice * (100 + percent))
        return refused(QStringLiteral("价格超出涨跌幅"));
    const QString type = text(request, "orderType");
    if (type != QLatin1String("1") && type != QLatin1String("2"))
        return badParameter();
    const bool buy = type == QLatin1String("1");
    if (publisher && buy)
        return refused(QStringLiteral("挂牌账户不能买入"));
    QString id;
    if (buy) {
        const qint64 cost = priceFen * amount;
        if (cost > funds.useBalance)
            return refused(QStringLiteral("可用资金不足"));
        // Money only moves from usable to frozen here; the current balance stays the same until
        // the order is filled.
        funds.useBalance -= cost;
        funds.freezingBalance += cost;
        settle();
        id = QStringLiteral("B%1").arg(m_nextBuy++, 4, 10, QLatin1Char('0'));
    } else {
        QVariantMap* holding = holdingOf(product->code);
        // Only tradable pieces count, so goods frozen by another order or a delivery request
        // cannot be sold a second time.
        if (!holding || number(*holding, "tradableAmount") < amount)
            return refused(QStringLiteral("可交易数量不足"));
        holding->insert("tradableAmount", number(*holding, "tradableAmount") - amount);
        holding->insert("tradeFreezingAmount", number(*holding, "tradeFreezingAmount") + amount);
        id = QStringLiteral("S%1").arg(m_nextSell++, 4, 10, QLatin1Char('0'));
    }
    const QVariantMap row = orderRow(*product, id, priceFen, int(amount), buy, nextTime());
    // The same row goes into both lists; fillOrder() later finds the history copy by its id.
    openOrders.prepend(row);
    orderHistory.prepend(row);
    Result result = answer(true, QStringLiteral("挂单成功"));
    result.pushes << kOrderPush;
    // The order is not filled here. The id is handed back in the result, and a later fillOrder()
    // call with it does the settling.
    if (autoDeal)
        result.dealOrderId = id;
    return result;
}

KxSim_TradingDesk::Result KxSim_TradingDesk::cancelOrder(const QVariantMap& request)
{
    const QString id = text(request, "orderInfoId");
    for (int i = 0; i < openOrders.size(); ++i) {
        const QVariantMap order = openOrders.at(i);
        if (text(order, "id") != id)
            continue;
        const qint64 remain = number(order, "remainAmount");
        if (text(order, "orderType") == QLatin1String("buy")) {
            // Computed from the row in the same way as the amount frozen at first, so usable and
            // frozen money return to their earlier values.
            const qint64 cost = frozenBy(order);
            funds.useBalance += cost;
            funds.freezingBalance -= cost;
            settle();
        } else if (QVariantMap* holding = holdingOf(text(order, "packCode"))) {
            holding->insert("tradableAmount", number(*holding, "tradableAmount") + remain);
            // The lower bound keeps the frozen count from going negative when the holding has
            // fewer frozen pieces than the order's remainder.
            holding->insert("tradeFreezingAmount",
                            qMax<qint64>(0, number(*holding, "tradeFreezingAmount") - remain));
        }
        openOrders.removeAt(i);
        Result result = answer(true, QStringLiteral("撤单成功"));
        result.pushes << kOrderPush;
        return result;
    }
    return refused(QStringLiteral("挂单不存在"));
}

KxSim_TradingDesk::Result KxSim_TradingDesk::cancelPickUp(const QVariantMap& request)
{
    const QString id = text(request, "orderInfoId");
    for (QVariantMap& row : deliveries) {
        if (text(row, "id") != id)
            continue;
        // Leaves the loop for the refusal below, so an unknown id and a request that is already
        // past "toFillIn" get the same answer.
        if (text(row, "status") != QLatin1String("toFillIn"))
            break;
        row.insert("status", "cancel");
        // Gives back goods frozen by applyDelivery(). A seeded request has no frozen amount
        // recorded, so for it just the status changes.
        releaseDelivery(id);
        return answer(true, QStringLiteral("撤销成功"));
    }
    return refused(QStringLiteral("当前状态不可撤销"));
}

KxSim_TradingDesk::Result KxSim_TradingDesk::payStorageFee(const QVariantMap& request)
{
    if (text(request, "catalogId") != QLatin1String("48"))
        return badParameter();
    const qint64 fen = parseMoney(text(request, "money"));
    if (fen < 0)
        return refused(QStringLiteral("金额格式错误"));
    if (funds.useBalance < fen)
        return refused(QStringLiteral("可用资金不足"));
    // The money leaves the trading account for the storage fee balance, so usable and current
    // balance fall together and their difference, the frozen and locked money, stays the same.
    funds.useBalance -= fen;
    funds.currentBalance -= fen;
    settle();
    storageFeeBalance += fen;
    addFundRow(false, fen, QStringLiteral("保管费充值"));
    return answer(true, QStringLiteral("充值成功"));
}

KxSim_TradingDesk::Result KxSim_TradingDesk::turnOutFee(const QVariantMap& request)
{
    if (text(request, "catalogId") != QLatin1String("48"))
        return badParameter();
    const qint64 fen = parseMoney(text(request, "money"));
    if (fen < 0)
        return refused(QStringLiteral("金额格式错误"));
    if (storageFeeBalance < fen)
        return refused(QStringLiteral("保管费余额不足"));
    // The reverse of payStorageFee(): the fee balance is checked first and goes down by what the
    // usable and current balances gain.
    storageFeeBalance -= fen;
    funds.useBalance += fen;
    funds.currentBalance += fen;
    settle();
    addFundRow(true, fen, QStringLiteral("保管费转出"));
    return answer(true, QStringLiteral("转出成功"));
}

KxSim_TradingDesk::Result KxSim_TradingDesk::transferMoney(const QVariantMap& request)
{
    const qint64 fen = parseMoney(text(request, "money"));
    if (fen < 0)
        return refused(QStringLiteral("金额格式错误"));
    const QString type = text(request, "orderType");
    const bool deposit = type == QLatin1String("1");
    if (!deposit && type != QLatin1String("2"))
        return badParameter();
    // Withdrawals are measured against fetchBalance, not useBalance, so the reserve cannot be
    // taken out. Deposits have no upper limit beyond the digits parseMoney() accepts.
    if (!deposit && fen > funds.fetchBalance)
        return refused(QStringLiteral("可转出资金不足"));
    // One signed change serves both directions; the log row below keeps the positive amount and
    // tells the direction by its logtype.
    const qint64 change = deposit ? fen : -fen;
    funds.currentBalance += change;
    funds.useBalance += change;
    settle();
    transferLog.prepend(
        QVariantMap{{"createtime", nextTime()},
                    {"logtype", deposit ? "TransferIn" : "TransferOut"},
                    {"amount", fen},
                    {"bankid", "ICBC"},
                    {"bankaccountid", "6222****1234"},
                    {"summary", deposit ? QStringLiteral("银行转入") : QStringLiteral("转出到银行")}});
    Result result = answer(true, deposit ? QStringLiteral("入金成功") : QStringLiteral("出金成功"));
    result.pushes << kDealPush;
    return result;
}

// Settles the whole remaining amount at the order's own price; there are no partial fills. Returns
// false, with nothing changed, when no open order has the id.
bool KxSim_TradingDesk::fillOrder(const QString& orderId)
{
    for (int i = 0; i < openOrders.size(); ++i) {
        const QVariantMap order = openOrders.at(i);
        if (text(order, "id") != orderId)
            continue;
        const qint64 amount = number(order, "remainAmount");
        const qint64 priceFen = std::llround(order.value("price").toDouble() * 100.0);
        const qint64 value = priceFen * amount;
        const bool buy = text(order, "orderType") == QLatin1String("buy");
        QVariantMap* holding = holdingOf(text(order, "packCode"));
        if (buy) {
            // The frozen money pays for the goods and leaves the account.
            funds.freezingBalance -= value;
            // The usable balance was already lowered when the order was placed, so it is not
            // touched and no settle() is needed. For 2 pieces at 250 fen, frozen and current
            // balance both fall by 500.
            funds.currentBalance -= value;
            // A first purchase starts a row with zero counts, and the additions below then fill
            // it. The order's price becomes its base price; a holding that exists already keeps
            // the one it has.
            if (!holding) {
                holdings.append(QVariantMap{{"packCode", order.value("packCode")},
                                            {"packName", order.value("packName")},
                                            {"goodsId", order.value("goodsId")},
                                            {"totalAmount", 0},
                                            {"tradableAmount", 0},
                                            {"tradeFreezingAmount", 0},
                                            {"transferFreezingAmount", 0},
                                            {"unit", order.value("unit")},
                                            {"basePrice", order.value("price")}});
                // Taken after the append, since adding a row can move the list's contents.
                holding = &holdings.last();
            }
            holding->insert("totalAmount", number(*holding, "totalAmount") + amount);
            holding->insert("tradableAmount", number(*holding, "tradableAmount") + amount);
        } else {
            // The proceeds can be used at once, so both balances rise and settle() has to run.
            funds.currentBalance += value;
            funds.useBalance += value;
            settle();
            if (holding) {
                // The pieces left the tradable count when the order was placed; now they leave the
                // total and the frozen count, so tradable stays as it is.
                holding->insert("totalAmount", qMax<qint64>(0, number(*holding, "totalAmount") - amount));
                holding->insert("tradeFreezingAmount",
                                qMax<qint64>(0, number(*holding, "tradeFreezingAmount") - amount));
            }
        }
        // Taken before addFundRow(), which asks for a time of its own, so the fund row is dated
        // one minute after the deal.
        const qint64 time = nextTime();
        deals.prepend(QVariantMap{{"packCode", order.value("packCode")},
                                  {"packName", order.value("packName")},
                                  {"price", order.value("price")},
                                  {"amount", amount},
                                  {"unit", order.value("unit")},
                                  {"dealTime", time},
                                  {"comm", yuan(value / 500)},
                                  {"dealType", buy ? "buy" : "sell"}});
        addFundRow(!buy, value,
                   (buy ? QStringLiteral("买入 ") : QStringLiteral("卖出 ")) + text(order, "packName"));
        // An order without a history row, as the seeded ones are, simply finds no match here.
        for (QVariantMap& row : orderHistory) {
            if (text(row, "id") == orderId) {
                row.insert("dealAmount", number(row, "amount"));
                row.insert("remainAmount", 0);
            }
        }
        // Removing shifts the rows behind it, so the method returns right after instead of going
        // on with the loop.
        openOrders.removeAt(i);
        return true;
    }
    return false;
}

// --- Delivery requests made and changed on the exchange's web pages ---------

QString KxSim_TradingDesk::applyDelivery(int packId, qint64 amount, const QString& contactName,
                                         QString* refusal)
{
    // An empty id means refused, with the reason in *refusal, so the caller has to pass a valid
    // pointer. The checks all precede the first change, and a refused request uses up no number.
    const Product* product = productByPackId(packId);
    if (!product) {
        *refusal = QStringLiteral("商品不存在");
        return QString();
    }
    if (amount <= 0) {
        *refusal = QStringLiteral("提货数量错误");
        return QString();
    }
    // Trimmed before the test, so a name of blanks counts as empty and the stored name has none at
    // its ends.
    const QString name = contactName.trimmed();
    if (name.isEmpty() || name.size() > 32) {
        *refusal = QStringLiteral("请填写提货申请人（32字以内）");
        return QString();
    }
    QVariantMap* holding = holdingOf(product->code);
    if (!holding || number(*holding, "tradableAmount") < amount) {
        *refusal = QStringLiteral("可提货数量不足");
        return QString();
    }
    // Goods move from tradable to transferFreezingAmount, kept apart from those frozen by sell
    // orders, and the total does not change: 80 and 0 become 75 and 5 for a request of 5.
    holding->insert("tradableAmount", number(*holding, "tradableAmount") - amount);
    holding->insert("transferFreezingAmount", number(*holding, "transferFreezingAmount") + amount);
    const QString id = QStringLiteral("D%1").arg(m_nextDelivery++, 4, 10, QLatin1Char('0'));
    deliveries.prepend(QVariantMap{{"id", id},
                                   {"contactName", name},
                                   {"packCode", product->code},
                                   {"packNumber", amount},
                                   {"unit", product->unit},
                                   {"pickupGoodsTime", nextTime()},
                                   {"status", "toFillIn"}});
    DeliveryDetails details;
    details.contactName = name;
    m_deliveryDetails.insert(id, details);
    // Remembers what to give back; releaseDelivery() relies on this entry and not on the row's
    // packNumber.
    m_deliveryFrozen.insert(id, amount);
    return id;
}

// The pointer leads into the deliveries list and is good until rows are added or removed; null
// stands for an unknown id.
const QVariantMap* KxSim_TradingDesk::deliveryRow(const QString& id) const
{
    for (const QVariantMap& row : deliveries)
        if (text(row, "id") == id)
            return &row;
    return nullptr;
}

QVariantMap* KxSim_TradingDesk::deliveryRow(const QString& id)
{
    for (QVariantMap& row : deliveries)
        if (text(row, "id") == id)
            return &row;
    return nullptr;
}

KxSim_TradingDesk::DeliveryDetails KxSim_TradingDesk::deliveryDetails(const QString& id) const
{
    // Requests made by applyDelivery() or changed by fillDelivery() have stored details. For a
    // seeded row only the contact name is known, and an unknown id gives empty details.
    if (m_deliveryDetails.contains(id))
        return m_deliveryDetails.value(id);
    DeliveryDetails details;
    if (const QVariantMap* row = deliveryRow(id))
        details.contactName = text(*row, "contactName");
    return details;
}

bool KxSim_TradingDesk::fillDelivery(const QString& id, const DeliveryDetails& details, QString* refusal)
{
    QVariantMap* row = deliveryRow(id);
    if (!row) {
        *refusal = QStringLiteral("提货申请不存在");
        return false;
    }
    const QString status = text(*row, "status");
    // Details may be corrected as long as the request is only filled in; the later states are
    // closed to changes.
    if (status != QLatin1String("toFillIn") && status != QLatin1String("fillIned")) {
        *refusal = QStringLiteral("当前状态不可修改");
        return false;
    }
    DeliveryDetails filled = details;
    filled.contactName = filled.contactName.trimmed();
    filled.phone = filled.phone.trimmed();
    filled.address = filled.address.trimmed();
    // 5 to 20 characters, each a digit, plus sign, hyphen or space, so "+86 10-1234" passes and
    // any letter is refused.
    static const QRegularExpression phone(QStringLiteral("\\A[0-9+\\- ]{5,20}\\z"));
    // fromString() also refuses days that do not exist, such as 2023-02-30, not just a wrong
    // format.
    const QDate date = QDate::fromString(filled.pickupDate, QStringLiteral("yyyy-MM-dd"));
    if (filled.contactName.isEmpty() || filled.contactName.size() > 32 ||
        !phone.match(filled.phone).hasMatch() || filled.address.isEmpty() || filled.address.size() > 100 ||
        !date.isValid()) {
        *refusal = QStringLiteral("请完整填写提货申请人、联系电话（数字）、提货地址和提货日期");
        return false;
    }
    row->insert("contactName", filled.contactName);
    // From this state on cancelPickUp() refuses the request, as it accepts only "toFillIn".
    row->insert("status", "fillIned");
    // Stores the trimmed copy and replaces earlier details. This comes after all checks, so a
    // refused change keeps the old ones.
    m_deliveryDetails.insert(id, filled);
    return true;
}

void KxSim_TradingDesk::releaseDelivery(const QString& id)
{
    // take() removes the entry as it reads it, so a second call for the same id gets 0 and cannot
    // credit the goods twice. An id without an entry also gives 0.
    const qint64 amount = m_deliveryFrozen.take(id);
    if (amount <= 0)
        return;
    const QVariantMap* row = deliveryRow(id);
    QVariantMap* holding = row ? holdingOf(text(*row, "packCode")) : nullptr;
    if (!holding)
        return;
    // Undoes the move made by applyDelivery(): 75 tradable and 5 frozen become 80 and 0 again. The
    // total needs no change, since the goods never left the account.
    holding->insert("tradableAmount", number(*holding, "tradableAmount") + amount);
    holding->insert("transferFreezingAmount",
                    qMax<qint64>(0, number(*holding, "transferFreezingAmount") - amount));
}
