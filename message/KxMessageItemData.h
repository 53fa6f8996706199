#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class KxMessageWidget;
class KxMessageWidgetItem;

// One message of a category, made and held by the category's ItemGetter and
// shared with the rows, the content pane, the message window and pop-ups.
struct KxMessageItemData
{
    enum Status { NotFetched = 0, Downloading = 1, Ready = 2, Failed = 3 };

    int id = 0;
    QPointer<KxMessageWidgetItem> row;
    QPointer<KxMessageWidget> panel;
    QString url;
    QString md5;
    QString title;
    QString shortmsg;
    // DIRBASE "message/" + category name + its file tag + id: built from
    // trusted parts only.
    QString localFile;
    QDateTime dt;
    int status = NotFetched;
};
using KxMessageItemPtr = QSharedPointer<KxMessageItemData>;
