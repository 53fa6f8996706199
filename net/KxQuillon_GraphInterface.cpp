/*
 * Carries history requests from the data pool to the chart-data server and turns the bytes that
 * come back into whole answers. A request goes from the pool's hook to the newest link, which
 * sends it only while connected. Received bytes run through the frame parser, and each finished
 * answer leaves as a signal.
 */
#include "net/KxQuillon_GraphInterface.h"

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_Merp.h"
#include "net/KxMarketFrames.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcGraph, "quillon.net.graph", QtInfoMsg)

QPointer<KxQuillon_GraphInterface> s_current;

} // namespace

KxQuillon_GraphInterface::KxQuillon_GraphInterface(QObject* parent) : Vy_LongLinkInterface(parent)
{
    registerMarketRecordMetaTypes();
    if (parent && parent->metaObject()->indexOfSlot("slot_GraphData(QSharedPointer<tGraphData>)") >= 0)
        connect(this, SIGNAL(signal_GraphData(QSharedPointer<tGraphData>)), parent,
                SLOT(slot_GraphData(QSharedPointer<tGraphData>)));
    connect(this, &Vy_LongLinkInterface::signal_NetStateChanged, this,
            &KxQuillon_GraphInterface::slot_NetStateChanged);
    // The pool's hook looks this pointer up at every call and holds no link itself, so after the
    // newest link is destroyed it finds null and reports false.
    s_current = this;
    installPoolHook();
}

KxQuillon_GraphInterface::~KxQuillon_GraphInterface()
{
    // The loop calls our hooks: it must be gone before the parser is.
    stopAndWait();
}

KxQuillon_GraphInterface* KxQuillon_GraphInterface::current()
{
    return s_current.data();
}

bool KxQuillon_GraphInterface::sendHistoryRequest(const QByteArray& request)
{
    if (!isConnected())
        return false;
    sendRequest(request);
    return true;
}

void KxQuillon_GraphInterface::installPoolHook()
{
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance()) {
        pool->hooks.sendHistoryRequest = [](const QByteArray& request) {
            KxQuillon_GraphInterface* link = current();
            return link && link->sendHistoryRequest(request);
        };
    }
}

void KxQuillon_GraphInterface::slot_NetStateChanged(int state)
{
    if (state != 0)
        return;
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->resetPendingRequests();
}

void KxQuillon_GraphInterface::processData(QByteArray& buffer)
{
    // The parser's count is not cleared by reset, so only a change across this call means a new
    // skip.
    const int skippedBefore = m_parser.skippedHeaders();
    const bool ok =
        m_parser.parse(buffer, [this](QSharedPointer<tGraphData> reply) { emit signal_GraphData(reply); });
    if (m_parser.skippedHeaders() != skippedBefore)
        qCInfo(lcGraph) << "answer header inside an answer under way skipped";
    if (!ok)
        setProtocolError();
}

void KxQuillon_GraphInterface::onLoopStart()
{
    // An answer cut off earlier leaves records due; without this the new stream's first header
    // would be skipped and its records added to the old answer.
    m_parser.reset();
}
