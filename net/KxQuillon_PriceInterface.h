#pragma once

#include "market/KxQuillon_Records.h"
#include "platform/Vy_LongLinkInterface.h"

#include <QByteArray>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Reads the quote server's byte stream: product table entries (type 1), quotes
// (type 2) and CR LF keep-alives, all little-endian and read by offset. The
// product table maps the frames' 16-bit product index to the product code; a
// quote of an index not in the table is dropped.
//
// The parser consumes every complete frame at the front of the buffer and
// leaves an incomplete one for the next call. A frame whose length cannot hold
// its own fields (below 4, a table entry below 32, a quote below 96) is a
// protocol error: parsing stops there and the caller drops the connection, so
// the parser never reads past a frame and never stalls on one.
class KxQuillon_PriceFrameParser
{
public:
    static constexpr int kProductFrameSize = 32;
    static constexpr int kQuoteFrameSize = 96;

    using Sink = std::function<void(QSharedPointer<tPriceData>)>;

    // false: protocol error (the bytes from the bad frame on are left).
    bool parse(QByteArray& buffer, const Sink& sink);
    // A new connection: the server sends its table again.
    void reset() { m_products.clear(); }

    // Quotes made by the parsers of this process that are still alive: on
    // their way to the GUI thread or in the hands of a receiver there.
    static int quotesAlive();

private:
    QMap<int, QString> m_products; // product index -> code
};

// The long link to the quote server. Parses on the link's thread and hands
// every quote of a known product to the GUI thread as one tPriceData through
// the queued signal_PriceData.
//
// The queue of posted quotes is bounded: while kMaxQuotesInFlight quotes are
// still alive the link holds its reading, so that a burst the GUI thread cannot
// follow at once waits at the peer instead of piling up in memory and in front
// of the GUI thread's other events (input, timers, repaints). Nothing is
// dropped and the order stays the stream's.
//
// The constructor connects signal_PriceData to the parent's
// slot_PriceData(QSharedPointer<tPriceData>) when the parent has one: the data
// manager makes the link with itself as parent, and must not connect it again.
class KxQuillon_PriceInterface : public Vy_LongLinkInterface
{
    Q_OBJECT
public:
    explicit KxQuillon_PriceInterface(QObject* parent = nullptr);
    ~KxQuillon_PriceInterface() override;

    // The first message of every connection: the subscription to the markets,
    // in the given order, in GBK. The exchange reads the keys marketIDs and
    // marketID without quotes and each id in quotes.
    static QByteArray subscriptionText(const QStringList& marketIds);

    // About 20 ms of work for the GUI thread at full speed: the longest its
    // other events wait behind quotes.
    static constexpr int kMaxQuotesInFlight = 16 * 1024;

signals:
    void signal_PriceData(QSharedPointer<tPriceData> data);

protected:
    void processData(QByteArray& buffer) override;
    bool readyForData() const override;
    void onLoopStart() override;

private:
    KxQuillon_PriceFrameParser m_parser; // link thread only
};
