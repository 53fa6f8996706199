// Pagelet: shows one web page in a window of its own.
//
//   Pagelet /<page address> /<window caption>
//
// The main program starts it for the exchange's delivery pages and waits for
// its end.
#include <QApplication>
#include <QStringList>
#include <unistd.h>

#include "viewer/CPageletApp.h"

int main(int argc, char** argv)
{
    // The arguments are the caller's page and caption, taken by position:
    // copied before the application object exists, and not handed to it, so
    // that neither the toolkit nor the web engine reads them as switches.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The web engine refuses to run its sandbox as root; a normal user keeps it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QApplication app(appArgc, appArgv);
    QApplication::setApplicationName(QStringLiteral("Pagelet"));

    CPageletApp pagelet;
    return pagelet.run(arguments);
}
