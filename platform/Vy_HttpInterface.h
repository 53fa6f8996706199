#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// Blocking HTTP GET for worker threads.
//
// getHttpResult() runs on the calling thread (never the GUI thread: it
// blocks) with an event loop of its own, and returns the response body, or an
// empty array on any failure: no connection, a status outside 2xx, a body over
// the size limit, a time-out, an address that is not http or https. It
// returns early, with an empty array, once the stop flag given at
// construction is set; the flag is polled every few milliseconds, so the
// owner sets it from any thread and then waits for the worker.
class Vy_HttpInterface
{
public:
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 DefaultMaxBodySize = 32 * 1024 * 1024;

    // stopFlag may be null (no early end); it must outlive every request.
    explicit Vy_HttpInterface(const std::atomic<bool>* stopFlag);
    virtual ~Vy_HttpInterface();

    QByteArray getHttpResult(const QString& url);

    // Bound on the whole request.
    void setTimeout(int ms);
    void setMaxBodySize(qint64 bytes);
    // HTTP status of the last request; 0 when none came.
    int lastStatus() const { return m_lastStatus; }

protected:
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(); }

private:
    const std::atomic<bool>* m_stopFlag;
    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maxBodySize = DefaultMaxBodySize;
    int m_lastStatus = 0;
};
