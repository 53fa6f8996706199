// The watch list: (market id, product code) pairs kept by the pool and saved per
// user in DIRBASE as "selfselect.data<user number>".

#include "market/KxQuillon_DataPool.h"
#include "platform/KxDataStream.h"
#include "platform/KxPaths.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

QString KxQuillon_DataPool::selfSelectFileName(int userId)
{
    return KxPaths::dirBase() + QStringLiteral("selfselect.data") + QString::number(userId);
}

bool KxQuillon_DataPool::isSelfSelect(int marketId, const QString& code) const
{
    return selfSelect.contains(qMakePair(marketId, code));
}

void KxQuillon_DataPool::saveSelfSelect(int marketId, const QString& code, bool add)
{
    if (add)
        selfSelect.insert(qMakePair(marketId, code));
    else
        selfSelect.remove(qMakePair(marketId, code));
    if (hooks.watchListChanged)
        hooks.watchListChanged();

    // Written whole every time, to a temporary name first: a failed write
    // leaves the previous list on disk and the change in memory only.
    QSaveFile file(selfSelectFileName(currentUserId));
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (writeSelfSelect(&file, selfSelect))
        file.commit();
}

void KxQuillon_DataPool::loadSelfSelect()
{
    QFile file(selfSelectFileName(currentUserId));
    if (!file.open(QIODevice::ReadOnly))
        return;
    selfSelect = readSelfSelect(&file);
}

QSet<QPair<int, QString>> KxQuillon_DataPool::readSelfSelect(QIODevice* device)
{
    QSet<QPair<int, QString>> list;
    QDataStream in(device);
    qint32 count = 0;
    in >> count;
    // A pair cut off by the end of the file still counts with what was read.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        qint32 marketId = 0;
        QString code;
        in >> marketId;
        KxDataStream::readString(in, code);
        list.insert(qMakePair(int(marketId), code));
        if (in.status() != QDataStream::Ok)
            break;
    }
    return list;
}

bool KxQuillon_DataPool::writeSelfSelect(QIODevice* device, const QSet<QPair<int, QString>>& list)
{
    QDataStream out(device);
    out << qint32(list.size());
    for (const auto& pair : list)
        out << qint32(pair.first) << pair.second;
    return out.status() == QDataStream::Ok;
}
