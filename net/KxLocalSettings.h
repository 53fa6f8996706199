#pragma once

#include <QString>
#include <QVariant>

class QSettings;

// The optional local settings file "kxsettings.ini" in the working directory,
// which points the program at other servers: "login/ip", "login/port",
// "graph/ip", "graph/port", "price/ip", "price/port". Only ever read.

// The value stored under the key, or defaultValue when the key is absent; an
// invalid QVariant, whatever the default, when the file does not exist. The
// file is read anew on every call, so a change counts at the next login.
QVariant readLocalSetting(const QString& key, const QVariant& defaultValue);

// An address key: its text, or the fallback when the file, the key or the text
// is missing or empty.
QString localSettingHost(const QString& key, const QString& fallback);

// A port key: the low 16 bits of its integer value (a text that is no integer
// counts as 0), or the fallback when that is 0 or the key is missing.
quint16 localSettingPort(const QString& key, quint16 fallback);

// The same readings of settings already open (the file above, read once for
// several keys).
QString settingHost(const QSettings& settings, const QString& key, const QString& fallback);
quint16 settingPort(const QSettings& settings, const QString& key, quint16 fallback);

// The login server: the local settings, else the built-in server of the
// build settings (whose host may carry ":port").
QString localLoginHost();
quint16 localLoginPort();
