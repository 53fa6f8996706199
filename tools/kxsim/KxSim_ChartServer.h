#pragma once

#include "tools/kxsim/KxSim_MarketFrames.h"
#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QList>
#include <QVariantMap>
#include <memory>

class KxSim_Market;

// The local exchange's chart-data server. Each history request (a JSON text
// ended by an empty line; CR LF between messages are heartbeats) is logged and
// answered with a header and the bars of the asked period, aligned to it on
// the exchange's clock: the newest `barsPerAnswer` bars up to now, or, with
// "EndTime", the "Count" bars before the bar of that time. No bar lies
// before the history start, so paging back ends with an empty answer. The
// bars are the market's (KxSim_Market): a path of each product's own before
// its live trades, what the quote server's walk did since, when both servers
// share one market. Faults: empty answers, no
// answer, a record without header, a drop in the middle of an answer, a stray
// header inside an answer.
class KxSim_ChartServer : public KxSim_TcpHarness
{
    Q_OBJECT
public:
    enum class Answer {
        Bars,
        Empty,               // header with 0 records
        None,                // nothing at all
        RecordWithoutHeader, // one bar record, no header
        DropMidAnswer,       // header, half the records, half a record, close
        StrayHeader,         // header, half the records; then, in writes of their
                             // own, a header of another product and the rest
    };

    explicit KxSim_ChartServer(QObject* parent = nullptr);
    ~KxSim_ChartServer() override;

    // The market the bars come from (not owned; null: one of the server's own).
    void setMarket(KxSim_Market* market);
    KxSim_Market& market() { return *m_market; }

    void setAnswer(Answer answer) { m_answer = answer; }
    void setBarsPerAnswer(int count) { m_barsPerAnswer = qBound(0, count, 65535); }
    // Type-5 point records instead of type-4 bar records.
    void setPointRecords(bool on) { m_points = on; }
    void setSeed(quint32 seed);
    // The exchange's clock in server seconds (0: the real clock).
    void setNow(qint64 serverSeconds);
    qint64 now() const;
    // The product's history moves up to 7 % either way and reaches about this
    // price at now() (as it is at this call), so live quotes starting there go
    // on from it. Without one, it moves around a level drawn from the seed and
    // the code.
    void setCurrentPrice(const QByteArray& code, double price);
    // No bar starts before this (server seconds; 0: none before 2000-01-01).
    void setHistoryStart(qint64 serverSeconds);

    // Every request text received, without its terminating empty line, and
    // the same read as JSON.
    QList<QByteArray> requestTexts() const { return m_texts; }
    QList<QVariantMap> requests() const { return m_requests; }

    // Start of the bar of the period that holds t, on the server's clock
    // (server seconds); the start before a bar start. Periods as the client's.
    static qint64 alignedStart(qint64 serverSeconds, int period);
    static qint64 previousStart(qint64 start, int period);
    // The bars of an answer, oldest first: `count` bars up to and including
    // the bar that holds lastSeconds, none before the history start.
    using Bar = KxSimFrames::Bar;
    QList<Bar> barsUpTo(const QByteArray& code, int period, qint64 lastSeconds, int count,
                        quint32 marketId = 0);

signals:
    void requestReceived(const QVariantMap& request);

protected:
    void onData(KxSim_TcpConnection* connection) override;

private:
    void answer(KxSim_TcpConnection* connection, const QVariantMap& request);

    QList<QByteArray> m_texts;
    QList<QVariantMap> m_requests;
    Answer m_answer = Answer::Bars;
    int m_barsPerAnswer = 200;
    bool m_points = false;
    std::unique_ptr<KxSim_Market> m_ownMarket;
    KxSim_Market* m_market = nullptr;
};
