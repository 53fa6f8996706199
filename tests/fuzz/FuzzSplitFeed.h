#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

// Feeds a received stream to a frame parser the way a socket does: in pieces
// whose sizes come from the input's first byte, each appended to what the
// parser left, until the parser reports a protocol error. The same stream
// given whole must yield the same frames and the same verdict; what one-shot
// parsing leaves after an error starts with what the split feed left (the
// split feed stops as soon as the bad frame's header has arrived).
namespace FuzzSplitFeed {

struct Outcome
{
    QByteArray frames; // a summary of every frame handed on, in order
    bool ok = true;
    QByteArray left;
};

// `parse(QByteArray& buffer, QByteArray& frames)` runs one parser over the
// buffer and appends a summary of each frame it hands on.
template <class MakeParse> void check(const uint8_t* data, size_t size, MakeParse makeParse)
{
    if (size < 1)
        return;
    const unsigned seed = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));

    Outcome whole;
    {
        auto parse = makeParse();
        whole.left = stream;
        whole.ok = parse(whole.left, whole.frames);
    }

    Outcome split;
    {
        auto parse = makeParse();
        unsigned state = seed * 2654435761u + 1;
        int pos = 0;
        while (pos < stream.size()) {
            state = state * 1103515245u + 12345u;
            const int piece = 1 + int((state >> 16) % 97u);
            split.left += stream.mid(pos, piece);
            pos += piece;
            const int before = split.left.size();
            split.ok = parse(split.left, split.frames);
            if (split.left.size() > before)
                std::abort(); // a parser only ever consumes
            if (!split.ok)
                break;
        }
    }

    if (split.frames != whole.frames || split.ok != whole.ok)
        std::abort();
    if (whole.ok ? split.left != whole.left : !whole.left.startsWith(split.left))
        std::abort();
    // What waits for more bytes is one incomplete frame at most, and a frame's
    // length is 16 bits: a stream of any length never piles up.
    if (whole.ok && whole.left.size() > 0xffff)
        std::abort();
}

} // namespace FuzzSplitFeed
