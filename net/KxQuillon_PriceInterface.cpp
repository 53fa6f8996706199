#include "net/KxQuillon_PriceInterface.h"

#include "platform/KxText.h"

#include <QtEndian>

namespace {

// A NUL-padded ASCII code of `size` bytes; all of them when there is no NUL.
QString codeAt(const char* data, int size)
{
    int length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    return QString::fromLatin1(data, length);
}

} // namespace

bool KxQuillon_PriceFrameParser::parse(QByteArray& buffer, const Sink& sink)
{
    const char* data = buffer.constData();
    const int size = buffer.size();
    int pos = 0;
    bool ok = true;
    // Frames are walked by offset and the used bytes removed once at the end,
    // so a burst costs time in proportion to its size.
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
        if (length < kHeaderSize || (type == 1 && length < kProductFrameSize) ||
            (type == 2 && length < kQuoteFrameSize)) {
            ok = false;
            break;
        }
        if (length > size - pos)
            break;
        if (type == 1) {
            const int index = qFromLittleEndian<quint16>(frame + 6);
            m_products.insert(index, codeAt(data + pos + 8, kCodeSize));
        } else if (type == 2) {
            const int index = qFromLittleEndian<quint16>(frame + 6);
            const auto product = m_products.constFind(index);
            if (product != m_products.constEnd()) {
                auto quote = QSharedPointer<tPriceData>::create();
                quote->marketId = qFromLittleEndian<quint16>(frame + 4);
                quote->code = *product;
                quote->block = tQuoteBlock::fromBytes(data + pos + 8);
                sink(std::move(quote));
            }
        }
        pos += length;
    }
    if (pos > 0)
        buffer.remove(0, pos);
    return ok;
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
