#pragma once

#include <QPointer>
#include <QString>

class KxQuillon_LoginInterface;

// Program-wide values of the current login. GUI thread only: the login link's
// thread hands its values over by queued calls and never touches these.

// The current login link, or null. Written by the login dialog's road; read by
// the data manager and the trading area's request channel. A guarded pointer,
// so a link that dies with its parent window never leaves a dangling value.
extern QPointer<KxQuillon_LoginInterface> loginInterface;

// The login in progress or done uses the visitor account.
extern bool isVisitor;
// "游客" after a visitor login, else the user name typed for the last login.
extern QString currentUserName;
// User number of the last login result (0 when it held no answer); names the
// user's watch-list file.
extern int currentUserId;

// Values of the last login answer, failed ones included (never cleared): the
// account role ("publisher" may not buy) and the two web-page keys.
extern QString accountRole;
extern QString pageKeyL;
extern QString pageKeyM;
