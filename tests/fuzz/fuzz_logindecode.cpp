// Received bytes of the login link through the frame decoder and the
// handshake consumer; encoding the decoded text must give it back.
#include "net/KxLoginFrameCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KxLoginFrameCodec codec(QByteArray::fromHex("000102030405060708090a0b0c0d0efe"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    const QByteArray plain = codec.decode(bytes);
    if (codec.decode(codec.encode(plain)) != plain)
        std::abort();

    QByteArray buffer = bytes;
    const bool done = codec.processHandshakeData(buffer);
    if (buffer.size() > bytes.size() || (done && buffer.size() == bytes.size()))
        std::abort();
    if (!bytes.endsWith(buffer))
        std::abort(); // only the front is ever consumed
    return 0;
}
