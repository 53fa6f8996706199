// The login server's answer to the handshake, whole and in socket-sized
// pieces: the handshake ends at the same byte either way, and what follows it
// is left for the frame decoder untouched.
#include "net/KxLoginFrameCodec.h"

#include <cstdlib>

namespace {

const KxLoginFrameCodec& codec()
{
    static const KxLoginFrameCodec instance(QByteArray::fromHex("000102030405060708090a0b0c0d0efe"));
    return instance;
}

// Runs the consumer over the buffer until it finishes the handshake or waits
// for more bytes.
bool consume(QByteArray& buffer)
{
    for (;;) {
        const int before = buffer.size();
        if (codec().processHandshakeData(buffer))
            return true;
        if (buffer.size() == before)
            return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));

    QByteArray whole = stream;
    const bool wholeDone = consume(whole);

    QByteArray split;
    bool splitDone = false;
    unsigned state = data[0] * 2654435761u + 1;
    int pos = 0;
    while (pos < stream.size() && !splitDone) {
        state = state * 1103515245u + 12345u;
        const int piece = 1 + int((state >> 16) % 97u);
        split += stream.mid(pos, piece);
        pos += piece;
        splitDone = consume(split);
    }
    split += stream.mid(pos);

    if (splitDone != wholeDone || (wholeDone && split != whole))
        std::abort();
    if (!stream.endsWith(whole))
        std::abort();
    return 0;
}
