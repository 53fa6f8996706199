#pragma once

// Waiting in tests for a worker thread (a link) to end.
//
// A QSignalSpy on QThread::finished cannot be waited on: the signal comes from
// the thread itself, and when it comes before wait() has counted, wait() sees
// no new emission and times out. Here the test's event loop runs until the
// thread has ended, then delivers everything the thread posted to this one
// before its end, so that what the test checks next has arrived.

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

inline bool waitForThreadEnd(QThread& thread, int timeoutMs = 5000)
{
    if (!QTest::qWaitFor([&thread] { return thread.isFinished(); }, timeoutMs))
        return false;
    QCoreApplication::processEvents();
    return true;
}
