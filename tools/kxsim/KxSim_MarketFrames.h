#pragma once

// Frames the quote and chart-data servers send, little-endian, laid out by
// offset, and the reader of what their clients send. Tests build their
// byte-level cases with these too.

#include "market/KxQuillon_Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace KxSimFrames {

// Type 1: product index -> code (24 bytes, NUL-padded; a longer code is cut).
QByteArray productFrame(quint16 index, const QByteArray& code, quint16 length = 32);
// Type 2: one quote of the product with that index.
QByteArray quoteFrame(quint16 marketId, quint16 index, const tQuoteBlock& block, quint16 length = 96);
// Type 3: answer header.
QByteArray replyHeader(quint32 marketId, const QByteArray& code, quint16 count, quint16 period,
                       quint16 length = 36);

struct Bar
{
    float open = 0, close = 0, high = 0, low = 0;
    qint32 volume = 0;
    qint64 serverSeconds = 0;
};
// Type 4 (bar) or type 5 (point: the same fields in another order).
QByteArray barFrame(const Bar& bar, bool point = false, quint16 length = 32);
// Any header with a free type and length, padded with zeros to the length
// (at least 4 bytes are written).
QByteArray rawFrame(quint16 type, quint16 length);

// A 64-bit mix of a key's bits, so neighbouring keys give unrelated numbers:
// the market's drawn paths and the quote server's order books share it.
inline quint64 mix64(quint64 x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

inline QByteArray keepAlive()
{
    return QByteArrayLiteral("\r\n");
}

// One client message (a text ended by an empty line) taken from the front of
// buffer, after the bare CR LF heartbeats before it. False while no whole
// message is buffered.
bool takeClientMessage(QByteArray& buffer, QByteArray* message);

// A quote block with the fields the pool reads.
tQuoteBlock quoteBlock(float price, qint32 volume, float turnover, qint64 serverSeconds);

// Seconds of the exchange's UTC+8 wall clock counted as if it were UTC, for an
// instant; the inverse of serverTimeToDateTime.
qint64 serverSecondsOf(const QDateTime& instant);

} // namespace KxSimFrames
