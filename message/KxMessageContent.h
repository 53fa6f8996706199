#pragma once

#include <QString>

#include "message/Missivo.h"

// A message's content is the server's HTML, shown as rich text in a label.
// Qt's rich-text loader would fetch what that text names (pictures, style
// sheets, background pictures) from local paths, "file:" and "qrc:" addresses
// on the GUI thread, so a label gets this instead: the text itself when it
// names nothing to load, else the same document with every picture and every
// reference to one taken out (remote pictures stay unshown, like local ones);
// should even that name something, its plain text. Links stay as they are:
// the views never follow them.
MISSIVO_EXPORT QString inertMessageText(const QString& text);
