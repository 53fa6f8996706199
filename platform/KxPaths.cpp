/*
 * Gives the folders the program works from, with the data folder taken from the application object
 * when it is set there.
 */
#include "platform/KxPaths.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QVariant>

namespace KxPaths {

QString computeDirBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/tessary/";
}

QString dirBase()
{
    if (QCoreApplication::instance()) {
        const QVariant v = QCoreApplication::instance()->property("DIRBASE");
        // An empty value counts as unset and falls through to the computed folder.
        if (v.isValid() && !v.toString().isEmpty())
            return v.toString();
    }
    return computeDirBase();
}

QString pageletProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Pagelet");
}

} // namespace KxPaths
