#pragma once

#include <QString>
#include <QVariant>

// Values fixed when the program is built: the exchange's server hosts and the
// visitor account. A host may carry ":port".
//
// Tests (and test setups of the program) override them, in this order of
// precedence: setOverride() in the process; the INI file named by the
// environment variable QUILLON_BUILD_SETTINGS (same keys); the defaults.
namespace KxBuildSettings {

// Keys, also the INI keys of the override file.
inline constexpr char kLoginHost[] = "hosts/login"; // exchange's client server
inline constexpr char kRegistrationHost[] = "hosts/register";
inline constexpr char kUpdateHost[] = "hosts/update";
inline constexpr char kAdvertisementHost[] = "hosts/advertisement";
inline constexpr char kClientWebHost[] = "hosts/web"; // member pages, jump pages
inline constexpr char kWebRegistrationHost[] = "hosts/webregister";
inline constexpr char kMarketWebHost[] = "hosts/market";
inline constexpr char kVisitorUser[] = "visitor/user";
inline constexpr char kVisitorPassword[] = "visitor/password";
// Name of the semaphore through which running instances wake each other;
// tests give each run its own.
inline constexpr char kInstanceSemaphore[] = "instances/semaphore";
// A message-server list file that replaces the one built into the program.
inline constexpr char kMessageServerList[] = "messages/serverlist";

QString loginHost();
quint16 loginPort(); // 9991, used when the local settings file gives none
QString registrationHost();
quint16 registrationPort(); // 9402
QString updateHost();
QString advertisementHost();
QString clientWebHost();
QString webRegistrationHost(); // the registration page on the web
QString marketWebHost();
QString visitorUser();     // "youke"
QString visitorPassword(); // eight ASCII digits

// A host setting split into host and port; the port is defaultPort unless the
// setting ends with ":port" (1..65535).
struct HostPort
{
    QString host;
    quint16 port = 0;
};
HostPort hostAndPort(const char* key, quint16 defaultPort);

QString value(const char* key);
void setOverride(const char* key, const QString& value);
void clearOverrides();

} // namespace KxBuildSettings
