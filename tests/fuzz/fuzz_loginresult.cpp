// A login answer (clear or framed) through the reader and the result parser.
#include "net/KxJsonReader.h"
#include "net/KxLoginFrameCodec.h"
#include "net/KxQuillon_JsonParserLogin.h"

#include <cstdlib>

// Decodes the input, parses it as JSON and aborts when the login result breaks a rule: a trading
// time spans at least 1, and a non-zero rst comes without markets or trading times.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KxLoginFrameCodec codec(QByteArray::fromHex("000102030405060708090a0b0c0d0efe"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    // Fresh for each input, so no list entries carry over from an earlier run.
    KxQuillon_JsonParserLogin result;
    result.readAnswer(KxJsonReader::read(KxJsonReader::frameText(codec.decode(bytes))));
    for (const KxQuillon_LoginTradingTime& time : result.tradingTimes) {
        if (time.span < 1)
            std::abort();
    }
    if (result.rst != 0 && (!result.markets.isEmpty() || !result.tradingTimes.isEmpty()))
        std::abort();
    return 0;
}
