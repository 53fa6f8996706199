/*
 * Remembers a document's path only after the file operation on it has succeeded, so a failed open
 * or save keeps the previous path.
 */
#include "viewer/CPageletDoc.h"

#include <QFile>
#include <QSaveFile>

bool CPageletDoc::OnOpenDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_pathName = path;
    return true;
}

bool CPageletDoc::OnSaveDocument(const QString& path)
{
    QSaveFile file(path);
    // Nothing replaces the target until commit succeeds, so a failure leaves the old file in
    // place.
    if (!file.open(QIODevice::WriteOnly) || !file.commit())
        return false;
    m_pathName = path;
    return true;
}
