#include <QApplication>
#include <QTranslator>
#include <cstdio>

#include "platform/KxVersion.h"

int main(int argc, char* argv[])
{
    QTranslator translator;
    translator.load(":/res/qt_zh_CN");
    QApplication app(argc, argv);
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.compare("--version", Qt::CaseInsensitive) == 0) {
            std::fputs(kQuillonVersion, stdout);
            std::fflush(stdout);
            return 0;
        }
    }
    return 0;
}
