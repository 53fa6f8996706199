// The quote stream's parser, apart from the link so that it builds and runs
// alone (the fuzz targets feed it hostile bytes).
#include "net/KxMarketFrames.h"
#include "net/KxQuillon_PriceInterface.h"

#include <atomic>

namespace {

// Quotes made and quotes gone, each on a cache line of its own: the link's
// thread makes them and the GUI thread ends them, so each thread writes its
// own counter and the line moves between them only when the link looks at
// both (once a read), not twice per quote.
struct alignas(64) QuoteCount
{
    std::atomic<unsigned> value{0};
};
QuoteCount quotesMade;
QuoteCount quotesGone;

// A quote that counts itself while it lives; made in one allocation with its
// shared pointer's count, handed on as a plain tPriceData.
struct CountedPriceData : tPriceData
{
    CountedPriceData() { quotesMade.value.fetch_add(1, std::memory_order_release); }
    ~CountedPriceData() { quotesGone.value.fetch_add(1, std::memory_order_release); }
    CountedPriceData(const CountedPriceData&) = delete;
    CountedPriceData& operator=(const CountedPriceData&) = delete;
};

} // namespace

int KxQuillon_PriceFrameParser::quotesAlive()
{
    // Gone is read first: a quote counted there was counted as made before,
    // so the difference is never negative. Unsigned counts wrap alike.
    const unsigned gone = quotesGone.value.load(std::memory_order_acquire);
    const unsigned made = quotesMade.value.load(std::memory_order_acquire);
    return int(made - gone);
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
