#include "platform/KxEventLoop.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
// Qt reads this when it makes a thread's event dispatcher.
const char kNoGlib[] = "QT_NO_GLIB";
bool setByUs = false;
} // namespace

void KxEventLoop::chooseQtDispatcher()
{
    if (!qEnvironmentVariableIsSet(kNoGlib))
        setByUs = qputenv(kNoGlib, QByteArrayLiteral("1"));
}

void KxEventLoop::restore()
{
    if (setByUs)
        qunsetenv(kNoGlib);
    setByUs = false;
}
