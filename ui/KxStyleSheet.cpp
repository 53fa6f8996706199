/*
 * Reads the GBK sheet into a string first, so a failed read leaves the widget untouched.
 */
#include "ui/KxStyleSheet.h"

#include <QWidget>

#include "platform/KxText.h"

namespace KxStyleSheet {

bool apply(QWidget* widget, const QString& path)
{
    QString rules;
    if (!KxText::readGbkFile(path, &rules))
        return false;
    widget->setStyleSheet(rules);
    return true;
}

} // namespace KxStyleSheet
