// Received bytes of the quote link, whole and in socket-sized pieces, through
// the frame parser; every quote's time (a hostile server's seconds included)
// becomes a valid date.
#include "FuzzSplitFeed.h"
#include "net/KxQuillon_PriceInterface.h"

#include <QDataStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSplitFeed::check(data, size, [] {
        return [parser = KxQuillon_PriceFrameParser()](QByteArray& buffer, QByteArray& frames) mutable {
            QDataStream out(&frames, QIODevice::Append);
            return parser.parse(buffer, [&](QSharedPointer<tPriceData> quote) {
                const QDateTime time = serverTimeToDateTime(quote->block.serverSeconds());
                if (!time.isValid())
                    std::abort();
                out << quote->marketId << quote->code << time;
                out.writeRawData(reinterpret_cast<const char*>(quote->block.bytes), tQuoteBlock::kSize);
                for (int field = 0; field < tQuoteBlock::kFieldCount; ++field)
                    quote->block.value(field);
            });
        };
    });
    return 0;
}
