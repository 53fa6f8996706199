#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QString>

#include "net/KxQuillon_JsonParserLogin.h"

class KxQuillonUi_Login;
class QWidget;

// The login result the dialog reads (result code, reason, user number, newer
// version) and the data manager takes.
using KxQuillonUi_LoginResult = KxQuillon_JsonParserLogin;

// Everything the login dialog does to the parts around it: the login link,
// the data manager and the pool, the update dialog.
// The program's road is installed by default; tests install their own.
class KxQuillonUi_LoginRoad
{
public:
    virtual ~KxQuillonUi_LoginRoad() = default;

    // A new login link (parent: the main window) wired to the dialog's result
    // slot and to the program's receivers, with the login request as its first
    // message, started against host:port, its end reported to the data manager.
    virtual void startLink(KxQuillonUi_Login* dialog, const QString& user, const QString& password,
                           const QString& host, quint16 port) = 0;
    // Cuts the current link from the dialog and the data manager, stops it and
    // deletes it a moment later; nothing of it arrives afterwards.
    virtual void endLink(KxQuillonUi_Login* dialog) = 0;
    // Stops the current link and deletes it a moment later (failed and
    // visitor logins); the program then has no login link.
    virtual void dropLink() = 0;
    // The previous login's quote and chart-data links go and the pool empties.
    virtual void resetMarketData() = 0;
    virtual void setLoggedIn(bool loggedIn) = 0;
    // A good login: the data manager takes the result and starts the links.
    virtual void acceptLogin(const QSharedPointer<KxQuillonUi_LoginResult>& result) = 0;
    // The server has a newer version: the update dialog in its mandatory form.
    virtual void runMandatoryUpdate() = 0;
    // Parent of the boxes that report a failed login.
    virtual QWidget* mainWindow() const = 0;

    static KxQuillonUi_LoginRoad* current();
    // Takes no ownership; null puts the program's road back.
    static void install(KxQuillonUi_LoginRoad* road);

    // Lets the data manager run the login dialog and reach the main window
    // (indicators, after-login step), and the main window's relogin entries
    // run the dialog through it. Called once at start-up, after both exist.
    static void wireDataManager();
};
