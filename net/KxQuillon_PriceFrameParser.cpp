// The quote stream's parser, apart from the link so that it builds and runs
// alone (the fuzz targets feed it hostile bytes).
#include "net/KxMarketFrames.h"
#include "net/KxQuillon_PriceInterface.h"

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
                auto quote = QSharedPointer<tPriceData>::create();
                quote->marketId = qFromLittleEndian<quint16>(frame + 4);
                quote->code = *product;
                quote->block = tQuoteBlock::fromBytes(reinterpret_cast<const char*>(frame + 8));
                sink(std::move(quote));
            }
        }
        return true; // other types are skipped by their length
    });
}
