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
    // Position among its class's categories.
    int itemIndex = 0;
    QPointer<KxMessageWidget> panel;

    // Goes between the name and what follows it in the category's file names.
    // Two categories may share a name, or a list address, but never their
    // place in the list: the tag keeps their files apart. It is made of ASCII
    // letters, digits and '_' only and ends in '_', so a message number after
    // it cannot run into the index.
    QString fileTag() const { return QStringLiteral("_c%1i%2_").arg(classIndex).arg(itemIndex); }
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
