// Bounded reading of strings and byte arrays: the same value, status and
// position as Qt's own reading, for every kind of length a damaged file holds.
#include "platform/KxDataStream.h"

#include <QBuffer>
#include <QtTest>

// Each row is read twice per type, once through KxDataStream and once through Qt's own operator,
// and the two outcomes are compared. No expected result is written down, so a new row needs only
// its bytes and flags.
class TestDataStream : public QObject
{
    Q_OBJECT
private slots:
    void sameAsQt_data();
    void sameAsQt();
};

namespace {

// The length goes out big-endian, QDataStream's default, and rest follows raw without a length of
// its own. That is why the little-endian rows spell out their bytes.
QByteArray lengthThen(quint32 length, const QByteArray& rest)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << length;
    return bytes + rest;
}

// isNull is kept beside value because a null and an empty string compare equal in Qt, so value
// alone would not tell the two apart.
struct Outcome
{
    QVariant value;
    bool isNull;
    QDataStream::Status status;
    qint64 position;
    quint32 next; // what is read after it
};

// value: what the reading must replace.
template <class T, class Read>
Outcome readWith(QByteArray bytes, QDataStream::ByteOrder order, bool afterCorrupt, T value, Read read)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setByteOrder(order);
    // The length 3 uses up four bytes and sets the status. A QDataStream keeps its first error, so
    // the reading under test starts at position 4 with ReadCorruptData already set.
    if (afterCorrupt) {
        // An odd string length: refused, the stream corrupt, and reading goes on.
        QString odd;
        in >> odd;
        if (in.status() != QDataStream::ReadCorruptData)
            qFatal("the fixture's first string must be corrupt");
    }
    read(in, value);
    // Status and position are taken before next is read, as that read could change both. After the
    // "null" row the position is 4 and next becomes 0x72657374, the letters "rest".
    Outcome outcome{QVariant(value), value.isNull(), in.status(), buffer.pos(), 0};
    in >> outcome.next;
    return outcome;
}

} // namespace

void TestDataStream::sameAsQt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<bool>("afterCorrupt"); // the bytes start with an odd-length string

    QTest::newRow("null") << lengthThen(0xffffffffu, "rest") << false << false;
    QTest::newRow("empty") << lengthThen(0, "rest") << false << false;
    // The explicit size is needed because the literal starts with a zero byte. As a string these
    // four bytes are "ab" in UTF-16; as a byte array they stay four bytes.
    QTest::newRow("whole") << lengthThen(4, QByteArray("\0a\0b", 4) + "rest") << false << false;
    QTest::newRow("exactly to the end") << lengthThen(4, QByteArray("\0a\0b", 4)) << false << false;
    QTest::newRow("one byte short") << lengthThen(4, QByteArray("\0a\0", 3)) << false << false;
    // Odd is corrupt for a string only; the byte array reading takes "abc" from the same input.
    QTest::newRow("odd length") << lengthThen(3, "abcdef") << false << false;
    QTest::newRow("odd and past the end") << lengthThen(0x7fffffffu, "abc") << false << false;
    QTest::newRow("two megabytes claimed") << lengthThen(0x200000u, "abcd") << false << false;
    // Even, and one below the 0xffffffff that marks null, so neither of those cases applies to it.
    QTest::newRow("four gigabytes claimed") << lengthThen(0xfffffffeu, "abcd") << false << false;
    QTest::newRow("length cut off") << QByteArray("\0\0", 2) << false << false;
    QTest::newRow("nothing") << QByteArray() << false << false;
    // Little-endian this length is 256, with two bytes behind it. The literal is split because
    // "\x00ab" would be read as a single hex escape.
    QTest::newRow("little endian, past the end") << QByteArray("\x00\x01\x00\x00"
                                                               "ab",
                                                               6)
                                                 << true << false;
    QTest::newRow("past the end after a corrupt string")
        << lengthThen(3, lengthThen(0x200000u, "abcd")) << false << true;
    QTest::newRow("whole after a corrupt string") << lengthThen(3, lengthThen(2, "ab")) << false << true;
    QTest::newRow("little endian, whole") << QByteArray("\x02\x00\x00\x00"
                                                        "ab",
                                                        6)
                                          << true << false;
}

void TestDataStream::sameAsQt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, littleEndian);
    QFETCH(bool, afterCorrupt);
    const QDataStream::ByteOrder order = littleEndian ? QDataStream::LittleEndian : QDataStream::BigEndian;

    // A failing QCOMPARE returns from this lambda only, so the caller has to ask
    // currentTestFailed() before it goes on.
    const auto compare = [](const Outcome& ours, const Outcome& qt) {
        QCOMPARE(ours.value, qt.value);
        QCOMPARE(ours.isNull, qt.isNull);
        QCOMPARE(ours.status, qt.status);
        QCOMPARE(ours.position, qt.position);
        QCOMPARE(ours.next, qt.next);
    };
    compare(readWith<QString>(bytes, order, afterCorrupt, QStringLiteral("old"), KxDataStream::readString),
            readWith<QString>(bytes, order, afterCorrupt, QStringLiteral("old"),
                              [](QDataStream& in, QString& v) { in >> v; }));
    if (QTest::currentTestFailed())
        return;
    compare(readWith<QByteArray>(bytes, order, afterCorrupt, QByteArray("old"), KxDataStream::readBytes),
            readWith<QByteArray>(bytes, order, afterCorrupt, QByteArray("old"),
                                 [](QDataStream& in, QByteArray& v) { in >> v; }));
}

QTEST_GUILESS_MAIN(TestDataStream)
#include "tst_datastream.moc"
