/*
 * Sets a widget's style sheet from a GBK file, leaving the widget as it was when the file cannot
 * be opened.
 */
#include "app/KxStyleSheet.h"

#include <QFile>
#include <QWidget>

#include "platform/KxText.h"

namespace KxStyleSheet {

bool apply(QWidget* widget, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    // The text ends at the first NUL byte; whatever follows is dropped.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    widget->setStyleSheet(KxText::fromGbk(bytes));
    return true;
}

} // namespace KxStyleSheet
