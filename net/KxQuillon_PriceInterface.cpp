#include "net/KxQuillon_PriceInterface.h"

#include "net/KxMarketFrames.h"
#include "platform/KxText.h"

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

KxQuillon_PriceInterface::KxQuillon_PriceInterface(QObject* parent) : Vy_LongLinkInterface(parent)
{
    registerMarketRecordMetaTypes();
    if (parent && parent->metaObject()->indexOfSlot("slot_PriceData(QSharedPointer<tPriceData>)") >= 0)
        connect(this, SIGNAL(signal_PriceData(QSharedPointer<tPriceData>)), parent,
                SLOT(slot_PriceData(QSharedPointer<tPriceData>)));
}

KxQuillon_PriceInterface::~KxQuillon_PriceInterface()
{
    // The loop calls our hooks: it must be gone before the parser is.
    stopAndWait();
}

QByteArray KxQuillon_PriceInterface::subscriptionText(const QStringList& marketIds)
{
    QStringList items;
    items.reserve(marketIds.size());
    for (const QString& id : marketIds)
        items << QStringLiteral("{marketID:\"") + id + QStringLiteral("\"}");
    return KxText::toGbk(QStringLiteral("{\"cmdCode\":\"7004\",marketIDs:[") + items.join(QLatin1Char(',')) +
                         QStringLiteral("]}\r\n\r\n"));
}

void KxQuillon_PriceInterface::processData(QByteArray& buffer)
{
    const bool ok =
        m_parser.parse(buffer, [this](QSharedPointer<tPriceData> quote) { emit signal_PriceData(quote); });
    if (!ok)
        setProtocolError();
}

void KxQuillon_PriceInterface::onLoopStart()
{
    m_parser.reset();
}
