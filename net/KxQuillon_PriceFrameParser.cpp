// The quote stream's parser, apart from the link so that it builds and runs
// alone (the fuzz targets feed it hostile bytes).
#include "net/KxMarketFrames.h"
#include "net/KxQuillon_PriceInterface.h"

#include <atomic>

namespace {

std::atomic<int> quotesAlive{0};

// A quote that counts itself while it lives; made in one allocation with its
// shared pointer's count, handed on as a plain tPriceData.
struct CountedPriceData : tPriceData
{
    CountedPriceData() { quotesAlive.fetch_add(1, std::memory_order_relaxed); }
    ~CountedPriceData() { quotesAlive.fetch_sub(1, std::memory_order_relaxed); }
    CountedPriceData(const CountedPriceData&) = delete;
    CountedPriceData& operator=(const CountedPriceData&) = delete;
};

} // namespace

int KxQuillon_PriceFrameParser::quotesAlive()
{
    return ::quotesAlive.load(std::memory_order_relaxed);
}

bool KxQuillon_PriceFrameParser::parse(QByteArray& buffer, const Sink& sink)
{
    const auto minLength = [](int type) {
        return type == 1 ? kProductFrameSize : type == 2 ? kQuoteFrameSize : KxMarketFrames::kHeaderSize;
    };
    return KxMarketFrames::walk(buffer, minLength, [&](int type, const uchar* frame) {
        if (type == 1) {
            const int index = qFromLittleEndian<quint16>(frame + 6);
            m_products.insert(index, KxMarketFrames::codeAt(frame, 8));
        } else if (type == 2) {
            const int index = qFromLittleEndian<quint16>(frame + 6);
            const auto product = m_products.constFind(index);
            if (product != m_products.constEnd()) {
                auto quote = QSharedPointer<CountedPriceData>::create();
                quote->marketId = qFromLittleEndian<quint16>(frame + 4);
                quote->code = *product;
                quote->block = tQuoteBlock::fromBytes(reinterpret_cast<const char*>(frame + 8));
                sink(QSharedPointer<tPriceData>(std::move(quote)));
            }
        }
        return true; // other types are skipped by their length
    });
}
