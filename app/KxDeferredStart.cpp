/*
 * Holds a first-in, first-out queue of callbacks in function-local statics. defer() fills it and
 * finish() drains it, called directly or from the zero timer that runSoon() posts on the
 * application object.
 */
#include "app/KxDeferredStart.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVector>

namespace {

struct Work
{
    QPointer<QObject> owner;
    std::function<void()> run;
};

QVector<Work>& queue()
{
    static QVector<Work> works;
    return works;
}

bool& scheduled()
{
    static bool value = false;
    return value;
}

} // namespace

namespace KxDeferredStart {

void defer(QObject* owner, std::function<void()> work)
{
    queue().append(Work{owner, std::move(work)});
}

void runSoon()
{
    if (scheduled() || queue().isEmpty() || !QCoreApplication::instance())
        return;
    // Allows one outstanding timer. The lambda clears the flag before finish(), so work run there
    // can schedule again.
    scheduled() = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        scheduled() = false;
        finish();
    });
}

void finish()
{
    // Work may queue more work or end a window whose work is queued.
    while (!queue().isEmpty()) {
        // The entry leaves the queue before it runs, so a nested finish() cannot run it twice.
        const Work work = queue().takeFirst();
        if (work.owner)
            work.run();
    }
}

bool pending()
{
    return !queue().isEmpty();
}

} // namespace KxDeferredStart
