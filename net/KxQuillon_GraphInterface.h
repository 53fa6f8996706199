#pragma once

#include "market/KxQuillon_Records.h"
#include "platform/Vy_LongLinkInterface.h"

#include <QByteArray>
#include <QSharedPointer>

#include <functional>

// Reads the chart-data server's answers: a header (type 3) naming market,
// product, period and record count, then that many bar (type 4) or point
// (type 5) records, with CR LF keep-alives between frames. One complete answer
// becomes one tGraphData.
//
// A frame whose length cannot hold its own fields (below 4, a header below 36,
// a record below 32) and a record with no answer under way are protocol
// errors: parsing stops at that frame and the caller drops the connection. A
// header while records are still due is skipped (and counted) and the answer
// under way goes on: dropping the connection there would lose that answer and
// every other request still pending. Parsing never reads past a frame.
class KxQuillon_GraphFrameParser
{
public:
    static constexpr int kReplyHeaderSize = 36;
    static constexpr int kRecordSize = 32;

    using Sink = std::function<void(QSharedPointer<tGraphData>)>;

    // false: a protocol error was met.
    bool parse(QByteArray& buffer, const Sink& sink);
    // A new connection abandons an answer cut by the lost one.
    void reset() { m_expected = 0; }
    int recordsExpected() const { return m_expected; }
    // Headers skipped because they came while records were still due.
    int skippedHeaders() const { return m_skippedHeaders; }

private:
    int m_expected = 0;
    int m_skippedHeaders = 0;
    QSharedPointer<tGraphData> m_reply;
};

// The long link to the chart-data server. History requests go out through
// sendRequest (the data pool's request hook, installed here); answers reach the
// GUI thread whole through the queued signal_GraphData. A lost connection lets
// the pool request again what was still pending.
//
// The constructor connects signal_GraphData to the parent's
// slot_GraphData(QSharedPointer<tGraphData>) when the parent has one (the data
// manager), which must not connect it again.
class KxQuillon_GraphInterface : public Vy_LongLinkInterface
{
    Q_OBJECT
public:
    explicit KxQuillon_GraphInterface(QObject* parent = nullptr);
    ~KxQuillon_GraphInterface() override;

    // The newest chart-data link, or null: the one the pool's history requests
    // go to.
    static KxQuillon_GraphInterface* current();
    // Hands a request to the link when it is connected; false otherwise
    // (nothing is queued for a later connection).
    bool sendHistoryRequest(const QByteArray& request);
    // Points the data pool's request hook at the newest link (done by the
    // constructor when the pool exists; call it for a pool made later).
    static void installPoolHook();

signals:
    void signal_GraphData(QSharedPointer<tGraphData> data);

public slots:
    void slot_NetStateChanged(int state);

protected:
    void processData(QByteArray& buffer) override;
    void onLoopStart() override;

private:
    KxQuillon_GraphFrameParser m_parser; // link thread only
};
