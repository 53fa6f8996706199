#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "message/Missivo.h"

// One message as a list page names it.
struct KxMessageListEntry
{
    int id = 0; // what is not a number reads as 0
    QString md5;
    QString url;
    QString title;
    QString shortmsg;
    QDateTime dt; // "yyyy-MM-dd hh:mm:ss"; invalid when it is not that
};

namespace KxMessageListPage {

// Reads a list page (GBK XML, an "item" element per message, in page order;
// only the first element of each name counts, missing texts read as "").
// False when the text is no XML document.
MISSIVO_EXPORT bool read(const QByteArray& gbkText, QList<KxMessageListEntry>* entries);

} // namespace KxMessageListPage
