// The quote and chart-data frame parsers, fed whole, byte by byte and in
// random splits: every way of cutting the stream gives the same records.

#include "net/KxQuillon_GraphInterface.h"
#include "net/KxQuillon_PriceInterface.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cstring>

using namespace KxSimFrames;

namespace {

// Cuts of a stream: whole, byte by byte, and random pieces from a few seeds.
QList<QList<QByteArray>> cuts(const QByteArray& stream)
{
    QList<QList<QByteArray>> all;
    all << QList<QByteArray>{stream};
    QList<QByteArray> bytes;
    for (int i = 0; i < stream.size(); ++i)
        bytes << stream.mid(i, 1);
    all << bytes;
    // The fixed seeds give the same pieces on each run, so a failing cut can be repeated from its
    // index: 0 is the whole stream, 1 is byte by byte, 2 to 5 are the seeds 1, 7, 42 and 1234.
    for (quint32 seed : {1u, 7u, 42u, 1234u}) {
        QRandomGenerator random(seed);
        QList<QByteArray> pieces;
        for (int pos = 0; pos < stream.size();) {
            // bounded(150) gives 0 to 149, so a piece is 1 to 150 bytes long and the loop moves
            // forward. mid() shortens the last piece where it would pass the end.
            const int size = 1 + int(random.bounded(150));
            pieces << stream.mid(pos, size);
            pos += size;
        }
        all << pieces;
    }
    return all;
}

// What a parser made of one cut: the described records in order of arrival, whether no call
// failed, and the bytes left in the buffer.
struct Outcome
{
    QStringList records;
    bool ok = true;
    QByteArray rest;
};

QString describe(const tPriceData& quote)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(quote.marketId)
        .arg(quote.code)
        .arg(double(quote.block.real(QuoteLastPrice)))
        .arg(quote.block.integer(QuoteVolume));
}

// An answer without bars ends in a bare separator, as in 12|C1|6|. Otherwise the bars follow,
// joined by semicolons, with the five values in stored order and the time in milliseconds since
// the epoch.
QString describe(const tGraphData& reply)
{
    QStringList bars;
    for (const auto& bar : reply.bars)
        bars << QStringLiteral("%1,%2,%3,%4,%5@%6")
                    .arg(bar->values[0])
                    .arg(bar->values[1])
                    .arg(bar->values[2])
                    .arg(bar->values[3])
                    .arg(bar->values[4])
                    .arg(bar->time.toMSecsSinceEpoch());
    return QStringLiteral("%1|%2|%3|%4")
        .arg(reply.marketId)
        .arg(reply.code)
        .arg(reply.period)
        .arg(bars.join(';'));
}

// Every piece is appended to one buffer and parsed, as the link does.
template <class Parser, class Record> Outcome feed(const QList<QByteArray>& pieces)
{
    // One parser takes all pieces of a cut, since a table entry or an open answer from one piece
    // has to be known in the next.
    Parser parser;
    Outcome out;
    QByteArray buffer;
    for (const QByteArray& piece : pieces) {
        buffer += piece;
        // parse() stands left of && so that it still runs after an earlier failure, while ok stays
        // false. The error rows thus also check that a failed parser gives no further records when
        // more bytes arrive.
        out.ok =
            parser.parse(buffer, [&](QSharedPointer<Record> r) { out.records << describe(*r); }) && out.ok;
    }
    out.rest = buffer;
    return out;
}

tQuoteBlock block(float price, qint32 volume = 100)
{
    return quoteBlock(price, volume, price * volume, 1709514000);
}

// The order is open, close, high, low, not the common open, high, low, close, and describe()
// prints the values in this same order. Swapped floats still compile, so take care when adding
// rows.
Bar bar(float open, float close, float high, float low, qint32 volume, qint64 seconds)
{
    Bar b;
    b.open = open;
    b.close = close;
    b.high = high;
    b.low = low;
    b.volume = volume;
    b.serverSeconds = seconds;
    return b;
}

// Bar text as describe() writes it, for a bar at server seconds s.
QString barText(const QString& values, qint64 s)
{
    // 28800000 ms are eight hours, the distance expected between the server's count and the parsed
    // time. Server second 28800 becomes 0, and server second 0 becomes -28800000.
    return values + QStringLiteral("@%1").arg(s * 1000 - 28800000);
}

} // namespace

// The two frame tables hold streams with their expected records, and each row runs through all
// cuts. The other tests drive one parser by hand, where state between calls or raw bytes matter,
// or check the subscription text.
class TestQuoteParse : public QObject
{
    Q_OBJECT
private slots:
    // A rest of -1 marks the rows where parsing fails: priceFrames() compares the leftover size
    // only when ok is true.
    void priceFrames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rest");

        // A quote carries a table index, here 3, and the table entry ties that index to the code
        // C1. So quoteFrame(12, 3, ...) comes out as market 12 with code C1.
        const QByteArray c1 = productFrame(3, "C1");
        QTest::newRow("keep-alive, table entry, quote") << keepAlive() + c1 + quoteFrame(12, 3, block(10.5f))
                                                        << QStringList{"12|C1|10.5|100"} << true << 0;
        // A quote whose index is not yet known is dropped without failing the stream: price 9
        // vanishes, and price 10 arrives once the entry is there.
        QTest::newRow("quote before its table entry is lost")
            << quoteFrame(12, 3, block(9)) + c1 + quoteFrame(12, 3, block(10)) << QStringList{"12|C1|10|100"}
            << true << 0;
        // 24 letters fill the code field, so no NUL marks the end and reading has to stop at the
        // field's width.
        QTest::newRow("code of 24 bytes without NUL")
            << productFrame(4, "ABCDEFGHIJKLMNOPQRSTUVWX") + quoteFrame(1, 4, block(1))
            << QStringList{"1|ABCDEFGHIJKLMNOPQRSTUVWX|1|100"} << true << 0;
        QTest::newRow("second table entry replaces the code")
            << c1 + quoteFrame(12, 3, block(1)) + productFrame(3, "C9") + quoteFrame(12, 3, block(2))
            << QStringList{"12|C1|1|100", "12|C9|2|100"} << true << 0;
        QTest::newRow("unknown type skipped by its length")
            << rawFrame(7, 12) + c1 + quoteFrame(12, 3, block(3)) << QStringList{"12|C1|3|100"} << true << 0;
        // 65535 is the largest unsigned 16-bit value; read as signed it would come out as -1.
        QTest::newRow("bytes beyond the fields ignored")
            << productFrame(3, "C1", 40) + quoteFrame(65535, 3, block(4, 7), 120)
            << QStringList{"65535|C1|4|7"} << true << 0;
        QTest::newRow("keep-alives between every frame")
            << keepAlive() + c1 + keepAlive() + keepAlive() + quoteFrame(12, 3, block(5)) + keepAlive()
            << QStringList{"12|C1|5|100"} << true << 0;
        // The CR may be the first half of a keep-alive, so it stays in the buffer and is no error
        // yet.
        QTest::newRow("lone CR waits for its LF")
            << c1 + quoteFrame(12, 3, block(6)) + "\r" << QStringList{"12|C1|6|100"} << true << 1;
        QTest::newRow("incomplete frame waits")
            << c1 + quoteFrame(12, 3, block(6)).left(50) << QStringList{} << true << 50;
        // The quote before the bad length is delivered and the one after it is not, because
        // without a usable length the start of the next frame is unknown.
        QTest::newRow("length below the header is an error")
            << c1 + quoteFrame(12, 3, block(1)) + rawFrame(2, 2) + quoteFrame(12, 3, block(2))
            << QStringList{"12|C1|1|100"} << false << -1;
        QTest::newRow("length 0 is an error") << rawFrame(9, 0) + c1 << QStringList{} << false << -1;
        QTest::newRow("table entry below 32 bytes is an error")
            << productFrame(3, "C1", 20) + quoteFrame(12, 3, block(1)) << QStringList{} << false << -1;
        QTest::newRow("quote below 96 bytes is an error")
            << c1 + quoteFrame(12, 3, block(1), 60) << QStringList{} << false << -1;
    }
    void priceFrames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, records);
        QFETCH(bool, ok);
        QFETCH(int, rest);
        const auto all = cuts(stream);
        for (int i = 0; i < all.size(); ++i) {
            const Outcome out = feed<KxQuillon_PriceFrameParser, tPriceData>(all.at(i));
            QVERIFY2(out.records == records,
                     qPrintable(QString("cut %1: %2").arg(i).arg(out.records.join(' '))));
            QCOMPARE(out.ok, ok);
            if (ok)
                QCOMPARE(out.rest.size(), rest);
        }
    }

    void quoteBlockArrivesByteForByte()
    {
        tQuoteBlock sent = block(10.25f, 1000);
        // Each of the fields 8 to 19 gets its own value, such as 88 or 8.5 for field 8, so that
        // swapped or shifted fields would show in the comparison.
        for (int field = 8; field < 20; ++field) {
            if (tQuoteBlock::isIntegerField(field))
                sent.setInteger(field, field * 11);
            else
                sent.setReal(field, field + 0.5f);
        }
        KxQuillon_PriceFrameParser parser;
        QByteArray buffer = productFrame(3, "C1") + quoteFrame(12, 3, sent);
        QSharedPointer<tPriceData> got;
        QVERIFY(parser.parse(buffer, [&](QSharedPointer<tPriceData> q) { got = q; }));
        QVERIFY(got);
        QCOMPARE(std::memcmp(got->block.bytes, sent.bytes, tQuoteBlock::kSize), 0);
        QCOMPARE(got->block.integer(QuoteVolume), 1000);
        // This pins the wire layout apart from the accessors: the volume lies at byte 24, low byte
        // first, and 1000 is 0x3E8, hence E8 03 00 00.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(got->block.bytes) + 24, 4),
                 QByteArray("\xE8\x03\0\0", 4));
    }

    void cutQuoteCompletesWithItsRest()
    {
        KxQuillon_PriceFrameParser parser;
        int count = 0;
        const auto sink = [&](QSharedPointer<tPriceData>) { ++count; };
        const QByteArray frame = quoteFrame(12, 3, block(7));
        QByteArray buffer = productFrame(3, "C1") + frame.left(50);
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 0);
        // parse() removes what it has handled from the caller's buffer. The table entry is gone,
        // and the 50 bytes of the unfinished quote must stay for the next call.
        QCOMPARE(buffer.size(), 50);
        buffer += frame.mid(50);
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 1);
        QVERIFY(buffer.isEmpty());
    }

    void newConnectionForgetsTheTable()
    {
        KxQuillon_PriceFrameParser parser;
        int count = 0;
        const auto sink = [&](QSharedPointer<tPriceData>) { ++count; };
        QByteArray buffer = productFrame(3, "C1") + quoteFrame(12, 3, block(1));
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 1);
        parser.reset();
        // After reset() index 3 means nothing, so this quote is dropped and the count stays 1
        // until the entry is sent again.
        buffer = quoteFrame(12, 3, block(2));
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 1);
        buffer = productFrame(3, "C1") + quoteFrame(12, 3, block(2));
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 2);
    }

    void subscriptionText_data()
    {
        QTest::addColumn<QStringList>("markets");
        QTest::addColumn<QByteArray>("text");
        // The text is compared byte for byte: marketIDs and marketID stand without quotes, which a
        // JSON writer would add, and two CR LF pairs end the command.
        QTest::newRow("two markets in order")
            << QStringList{"12", "3"}
            << QByteArray("{\"cmdCode\":\"7004\",marketIDs:[{marketID:\"12\"},{marketID:\"3\"}]}\r\n\r\n");
        QTest::newRow("no market") << QStringList{}
                                   << QByteArray("{\"cmdCode\":\"7004\",marketIDs:[]}\r\n\r\n");
    }
    void subscriptionText()
    {
        QFETCH(QStringList, markets);
        QFETCH(QByteArray, text);
        QCOMPARE(KxQuillon_PriceInterface::subscriptionText(markets), text);
    }

    void graphFrames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("ok");

        const qint64 t = 1709514000; // 2024-03-04 09:00 on the exchange's clock
        const QByteArray b1 = barFrame(bar(1.5f, 2.5f, 3.5f, 0.5f, 10, t));
        const QByteArray b2 = barFrame(bar(2, 3, 4, 1, 20, t + 60));
        const QByteArray b3 = barFrame(bar(3, 4, 5, 2, 30, t + 120));
        const QString three = barText("1.5,2.5,3.5,0.5,10", t) + ";" + barText("2,3,4,1,20", t + 60) + ";" +
                              barText("3,4,5,2,30", t + 120);

        // The third argument of replyHeader() is the number of records to follow and the fourth is
        // the period. The answer is delivered as one record once all three bars are in.
        QTest::newRow("header and three bars")
            << replyHeader(12, "C1", 3, 0) + b1 + b2 + b3 << QStringList{"12|C1|0|" + three} << true;
        // With a count of 0 there is no last bar to trigger delivery, so the header itself has to.
        QTest::newRow("empty answer at once")
            << replyHeader(12, "C1", 0, 6) + keepAlive() << QStringList{"12|C1|6|"} << true;
        QTest::newRow("point record: high and low at 16 and 20, volume at 12")
            << replyHeader(12, "C1", 1, 9) + barFrame(bar(1, 2, 3, 4, 5, t), true)
            << QStringList{"12|C1|9|" + barText("1,2,3,4,5", t)} << true;
        QTest::newRow("bar and point records mixed, keep-alives between")
            << keepAlive() + replyHeader(12, "C1", 2, 1) + keepAlive() + b1 + keepAlive() +
                   barFrame(bar(2, 3, 4, 1, 20, t + 60), true)
            << QStringList{"12|C1|1|" + barText("1.5,2.5,3.5,0.5,10", t) + ";" +
                           barText("2,3,4,1,20", t + 60)}
            << true;
        QTest::newRow("two answers in a row")
            << replyHeader(12, "C1", 1, 0) + b1 + replyHeader(13, "C2", 1, 4) + b2
            << QStringList{"12|C1|0|" + barText("1.5,2.5,3.5,0.5,10", t),
                           "13|C2|4|" + barText("2,3,4,1,20", t + 60)}
            << true;
        // 65536 + 12 is 65548, whose low 16 bits are 12.
        QTest::newRow("market id above 65535 keeps its low 16 bits")
            << replyHeader(65536 + 12, "C1", 0, 0) << QStringList{"12|C1|0|"} << true;
        QTest::newRow("code of 24 bytes, longer header")
            << replyHeader(1, "ABCDEFGHIJKLMNOPQRSTUVWX", 0, 2, 48)
            << QStringList{"1|ABCDEFGHIJKLMNOPQRSTUVWX|2|"} << true;
        QTest::newRow("unknown type skipped")
            << rawFrame(9, 10) + replyHeader(12, "C1", 1, 0) + b1
            << QStringList{"12|C1|0|" + barText("1.5,2.5,3.5,0.5,10", t)} << true;
        QTest::newRow("server seconds 0 and 28800")
            << replyHeader(1, "C", 2, 0) + barFrame(bar(1, 1, 1, 1, 1, 0)) +
                   barFrame(bar(1, 1, 1, 1, 1, 28800))
            << QStringList{"1|C|0|1,1,1,1,1@-28800000;1,1,1,1,1@0"} << true;
        // The skipped header must not change the count: b1, b2 and b3 still complete the three
        // bars of C1, and C2 gives no record.
        QTest::newRow("second header during an answer is skipped, the answer goes on")
            << replyHeader(12, "C1", 3, 0) + b1 + replyHeader(13, "C2", 1, 0) + b2 + b3
            << QStringList{"12|C1|0|" + three} << true;
        QTest::newRow("record without header stops the stream")
            << b1 + replyHeader(12, "C1", 0, 0) << QStringList{} << false;
        // The count of 1 is used up by b1, so b2 belongs to no answer. The finished answer has
        // been delivered by then and stands.
        QTest::newRow("record after a complete answer stops the stream")
            << replyHeader(12, "C1", 1, 0) + b1 + b2 + replyHeader(12, "C1", 0, 0)
            << QStringList{"12|C1|0|" + barText("1.5,2.5,3.5,0.5,10", t)} << false;
        QTest::newRow("length below the header") << rawFrame(3, 3) << QStringList{} << false;
        QTest::newRow("answer header below 36 bytes")
            << replyHeader(12, "C1", 0, 0, 30) << QStringList{} << false;
        QTest::newRow("record below 32 bytes")
            << replyHeader(12, "C1", 1, 0) + barFrame(bar(1, 1, 1, 1, 1, t), false, 24) << QStringList{}
            << false;
    }
    void graphFrames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, records);
        QFETCH(bool, ok);
        const auto all = cuts(stream);
        for (int i = 0; i < all.size(); ++i) {
            const Outcome out = feed<KxQuillon_GraphFrameParser, tGraphData>(all.at(i));
            QVERIFY2(out.records == records,
                     qPrintable(QString("cut %1: %2").arg(i).arg(out.records.join(' '))));
            QCOMPARE(out.ok, ok);
            if (ok)
                QVERIFY(out.rest.isEmpty());
        }
    }

    void newConnectionAbandonsAnAnswer()
    {
        KxQuillon_GraphFrameParser parser;
        int count = 0;
        const auto sink = [&](QSharedPointer<tGraphData>) { ++count; };
        QByteArray buffer = replyHeader(12, "C1", 3, 0) + barFrame(bar(1, 1, 1, 1, 1, 0));
        QVERIFY(parser.parse(buffer, sink));
        // The header announced three records and one has arrived, which leaves two.
        QCOMPARE(parser.recordsExpected(), 2);
        parser.reset();
        // Without the reset this header would be skipped as one inside an open answer, and its bar
        // would only lower the old count from 2 to 1, so nothing would be delivered.
        buffer = replyHeader(12, "C1", 1, 0) + barFrame(bar(1, 1, 1, 1, 1, 0));
        QVERIFY(parser.parse(buffer, sink));
        QCOMPARE(count, 1);
    }
};

QTEST_GUILESS_MAIN(TestQuoteParse)
#include "tst_quoteparse.moc"
