#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// One account's side of the local exchange's trading: funds, holdings, open
// orders, deliveries and the history lists, and the answers to the trading
// commands that read and change them. No network and no timers: the login
// server hands it each decoded request and sends what it returns.
//
// Money is held in fen. Prices in rows are yuan numbers, as the exchange
// sends them; times are milliseconds since the epoch counted from a fixed
// base, so the same requests give the same answers.
//
// The five balances agree with each other and with the open orders after
// every command and every deal:
//   currentBalance  = useBalance + freezingBalance + lockedBalance
//   freezingBalance = the sum of price x remainAmount of the open buy orders
//   fetchBalance    = useBalance - kWithdrawalReserve, or 0 below the reserve
//   lockedBalance   never changes (the exchange's deposit of the account)
//   and none of them is negative.
// So a buy order moves money from usable to frozen, its cancel moves it back
// and its deal takes it out of the account; a sell deal adds to the usable
// funds; what may be withdrawn always follows the usable funds.
class KxSim_TradingDesk
{
public:
    // 2024-05-06 10:00:00 at UTC+8.
    static constexpr qint64 kBaseTime = 1714960800000;
    // Usable funds the exchange keeps back from withdrawals (fen).
    static constexpr qint64 kWithdrawalReserve = 50000;

    struct Product
    {
        QString code;
        QString name;
        QString unit;
        int packId = 0;
        qint64 listingPrice = 0; // fen
        QDate listed;            // invalid: listed long ago
    };

    // Made consistent by the constructor: the frozen funds are those of the
    // open buy orders, the current balance their sum with the others.
    struct Funds
    {
        qint64 currentBalance = 0;
        qint64 useBalance = 950000;
        qint64 fetchBalance = 0;
        qint64 lockedBalance = 30000;
        qint64 freezingBalance = 0;
    };

    struct Result
    {
        QVariantMap answer;  // "success", "message", "code", "payload"; no "session"
        QStringList pushes;  // push commands to send after the answer
        QString dealOrderId; // with auto-deal: the order to fill a moment later
    };

    // Products of the markets (the login answer's "marketlist", each product's
    // "price" its listing price, 10 without one); fewer than 23 are made up
    // to 23 so the holdings fill three pages.
    explicit KxSim_TradingDesk(const QVariantList& markets = QVariantList());

    Result handle(const QVariantMap& request);
    // Fills an open order completely: funds, holdings, deal and fund rows.
    // False when the order is no longer open.
    bool fillOrder(const QString& orderId);

    // A product is in its first day of listing (a wider price range) on its
    // listing date and before it, by this clock's local date.
    bool inFirstDay(const Product& product) const;
    // Local time for the listing day; the system clock when unset.
    std::function<QDateTime()> clock;

    // The money an open buy order holds frozen: price x remaining amount.
    static qint64 frozenBy(const QVariantMap& order);

    // The list a list command reads; null for other commands.
    QList<QVariantMap>* list(const QString& command);
    // Cuts a list to `rows` rows or makes it longer with generated rows.
    void setListSize(const QString& command, int rows);

    QList<Product> products;
    Funds funds;
    qint64 storageFeeBalance = -1250;
    bool agreementSigned = true;
    bool autoDeal = false;
    bool publisher = false;

    QList<QVariantMap> holdings;
    QList<QVariantMap> openOrders;
    QList<QVariantMap> deliveries;
    QList<QVariantMap> deals;
    QList<QVariantMap> orderHistory;
    QList<QVariantMap> transferLog;
    QList<QVariantMap> fundLog;

    // --- Delivery requests made and changed on the exchange's web pages -----
    struct DeliveryDetails
    {
        QString contactName;
        QString phone;
        QString address;
        QString pickupDate; // yyyy-MM-dd
    };
    // A new delivery request of `amount` of the product with that pack id:
    // the amount moves from the tradable holdings to those frozen for
    // delivery, and the request waits for its details. Its id, or an empty
    // text and the reason.
    QString applyDelivery(int packId, qint64 amount, const QString& contactName, QString* refusal);
    // The row of a request (null: none) and the details given on the pages.
    const QVariantMap* deliveryRow(const QString& id) const;
    QVariantMap* deliveryRow(const QString& id);
    DeliveryDetails deliveryDetails(const QString& id) const;
    // Fills in or changes the details of a request not yet taken, cancelled
    // or finished; false and the reason otherwise.
    bool fillDelivery(const QString& id, const DeliveryDetails& details, QString* refusal);
    const Product* productByPackId(int packId) const;

    // Parses an amount of money in yuan ("250.00", "100.5", "100") into fen;
    // -1 for anything else (more than two decimals, a sign, an exponent,
    // zero, or too large).
    static qint64 parseMoney(const QString& text);

private:
    Result listAnswer(const QVariantMap& request);
    Result pubOrder(const QVariantMap& request);
    Result cancelOrder(const QVariantMap& request);
    Result cancelPickUp(const QVariantMap& request);
    Result payStorageFee(const QVariantMap& request);
    Result turnOutFee(const QVariantMap& request);
    Result transferMoney(const QVariantMap& request);

    QVariantMap* holdingOf(const QString& code);
    QVariantMap orderRow(const Product& product, const QString& id, qint64 priceFen, int amount, bool buy,
                         qint64 time) const;
    QVariantMap makeRow(const QString& command, int index) const;
    qint64 nextTime();
    // Follows the withdrawable funds to the usable ones.
    void settle();
    void addFundRow(bool income, qint64 fen, const QString& summary);

    // Holdings a page's delivery request froze, released when it is cancelled.
    void releaseDelivery(const QString& id);
    QMap<QString, DeliveryDetails> m_deliveryDetails;
    QMap<QString, qint64> m_deliveryFrozen;
    int m_nextDelivery = 6;

    int m_nextBuy = 13;
    int m_nextSell = 4;
    qint64 m_clock = kBaseTime;
};
