#pragma once

#include <QString>
#include <QStringList>

// The viewer's command line: "/" + page address, "/" + window caption.
//
// One leading "/" or "-" is taken off each argument; then the arguments count
// by position, whatever their form: the first is the address, the second the
// caption, any further one is ignored. A missing argument leaves its value
// empty. The framework switches of other programs (print, register,
// embedding, ...) mean nothing here: every argument is positional.
class CMyCommandLineInfo
{
public:
    // One argument, after its leading switch character is gone.
    void ParseParam(const QString& param);

    // The arguments after the program name, in order.
    void parse(const QStringList& arguments);

    static QString withoutSwitchCharacter(const QString& argument);

    QString m_strUrl;
    QString m_strTitle;

private:
    int m_count = 0;
};
