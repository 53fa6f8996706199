#pragma once

#include <QString>

// The viewer's document holds nothing: opening a file reads none of it, and
// saving writes an empty file. A new or opened document only makes the view
// load its page again.
class CPageletDoc
{
public:
    // True when the file can be read; its contents are not looked at.
    bool OnOpenDocument(const QString& path);
    // Writes the (empty) document to path, replacing what was there.
    bool OnSaveDocument(const QString& path);

    QString pathName() const { return m_pathName; }

private:
    QString m_pathName;
};
