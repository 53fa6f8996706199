#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include "message/Missivo.h"

class KxMessageWidget;

// One message category of the server list: its panel's title and cache-file
// prefix (name), the base address its list pages hang from (url, used as
// given and also the key by which pushes name the category) and the HTTP port.
struct tSetting
{
    QString name;
    QString url;
    quint16 port = 0;
    int classIndex = 0;
    QPointer<KxMessageWidget> panel;
};
using tSettingPtr = QSharedPointer<tSetting>;

// One message class: a title button and its categories, in list order.
struct tClassNode
{
    QString name;
    QString ico;
    QList<tSettingPtr> items;
};

namespace KxMessageServerList {

// Function codes 7..107 name the classes, so a list holds at most this many.
inline constexpr int MaxClasses = 101;
inline constexpr int FirstFunctionCode = 7;

// Reads the server list (GBK XML). False when the text is no XML document.
// Categories whose name could leave the cache folder (a separator or "..")
// are left out: the name becomes part of file names.
MISSIVO_EXPORT bool read(const QByteArray& gbkText, QList<tClassNode>* classes);

} // namespace KxMessageServerList
