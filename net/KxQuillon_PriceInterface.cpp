/*
 * Turns the quote server's bytes into posted quotes: each read goes through the parser, whose sink
 * emits one signal per quote, and a bad frame ends in a protocol error.
 */
#include "net/KxQuillon_PriceInterface.h"

#include "platform/KxText.h"

KxQuillon_PriceInterface::KxQuillon_PriceInterface(QObject* parent) : Vy_LongLinkInterface(parent)
{
    registerMarketRecordMetaTypes();
    // The slot is looked up by its signature text, so renaming it or its argument type silently
    // leaves the link unconnected.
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

bool KxQuillon_PriceInterface::readyForData() const
{
    // The count covers the whole process, so quotes made by another link's parser use up this
    // limit too.
    return KxQuillon_PriceFrameParser::quotesAlive() < kMaxQuotesInFlight;
}

void KxQuillon_PriceInterface::onLoopStart()
{
    // Indexes learnt on an earlier connection must not name products on this one.
    m_parser.reset();
}
