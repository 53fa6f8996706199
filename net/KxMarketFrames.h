#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// The framing the quote and chart-data servers share: every frame begins with
// a little-endian header (16-bit type, 16-bit length with the header
// included), its fields are read by offset, and the two bytes CR LF may stand
// between frames as a keep-alive.
namespace KxMarketFrames {

constexpr int kHeaderSize = 4;
constexpr int kCodeSize = 24;

// The product code at `offset`: ASCII padded with NUL bytes, all kCodeSize
// bytes when there is no NUL.
inline QString codeAt(const uchar* frame, int offset)
{
    const char* code = reinterpret_cast<const char*>(frame + offset);
    int length = 0;
    while (length < kCodeSize && code[length] != '\0')
        ++length;
    return QString::fromLatin1(code, length);
}

// Hands every complete frame at the front of the buffer to
// `handle(int type, const uchar* frame)` and removes the used bytes once at
// the end, so a burst costs time in proportion to its size. A lone CR and an
// incomplete frame wait for the next bytes.
//
// A frame whose length cannot hold its own fields (below the header, or below
// `minLength(type)`) is a protocol error, and so is a frame for which
// `handle` returns false: the walk stops in front of it and returns false.
// Nothing is ever read past a frame's length or the buffer's end.
template <class MinLength, class Handle> bool walk(QByteArray& buffer, MinLength minLength, Handle handle)
{
    const char* data = buffer.constData();
    const int size = buffer.size();
    int pos = 0;
    bool ok = true;
    while (pos < size) {
        if (data[pos] == '\r') {
            if (size - pos < 2)
                break; // the LF of the keep-alive is still to come
            pos += 2;
            continue;
        }
        if (size - pos < kHeaderSize)
            break;
        const uchar* frame = reinterpret_cast<const uchar*>(data + pos);
        const int type = qFromLittleEndian<quint16>(frame);
        const int length = qFromLittleEndian<quint16>(frame + 2);
        if (length < kHeaderSize || length < minLength(type)) {
            ok = false;
            break;
        }
        if (length > size - pos)
            break;
        if (!handle(type, frame)) {
            ok = false;
            break;
        }
        pos += length;
    }
    if (pos > 0)
        buffer.remove(0, pos);
    return ok;
}

} // namespace KxMarketFrames
