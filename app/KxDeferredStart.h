#pragma once

#include <QObject>
#include <functional>

// Start-up work the login dialog need not wait for. The first picture of the
// program is the login dialog; work for windows that stay hidden until a
// login succeeds (the main window's style sheet, for one) is queued here and
// runs once the dialog has been painted, and at the latest when a login
// starts, when such a window is shown or before the program ends. GUI thread
// only; the work runs in the order it was queued.
namespace KxDeferredStart {

// Queues work on behalf of owner; it is dropped when the owner is gone by
// the time it would run.
void defer(QObject* owner, std::function<void()> work);

// Runs the queued work after the events already posted (those of the paint
// under way): the picture is on the screen first.
void runSoon();

// Runs all queued work now (also work queued while it runs).
void finish();

bool pending();

} // namespace KxDeferredStart
