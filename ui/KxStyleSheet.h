#pragma once

class QString;
class QWidget;

// The program's style sheets are GBK text read the way a C string is: what
// follows the first zero byte is not part of the sheet.
namespace KxStyleSheet {

// Sets the sheet of the file or resource on the widget. False when it cannot
// be read; the widget then keeps the sheet it had.
bool apply(QWidget* widget, const QString& path);

} // namespace KxStyleSheet
