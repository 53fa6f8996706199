/*
 * Assigns arguments by a running count kept in the object, so a second parse() continues where the
 * first ended.
 */
#include "viewer/CMyCommandLineInfo.h"

QString CMyCommandLineInfo::withoutSwitchCharacter(const QString& argument)
{
    // Only one character goes: "--a" becomes "-a".
    if (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    return argument;
}

void CMyCommandLineInfo::ParseParam(const QString& param)
{
    if (m_count == 0)
        m_strUrl = param;
    else if (m_count == 1)
        m_strTitle = param;
    ++m_count;
}

void CMyCommandLineInfo::parse(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        ParseParam(withoutSwitchCharacter(argument));
}
