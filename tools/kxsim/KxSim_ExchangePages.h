#pragma once

#include "tools/kxsim/KxSim_HttpServer.h"

class KxSim_LoginServer;
class KxSim_Market;

// The exchange's web pages on one HTTP server: the member pages behind the
// jump page (product list, linked bank, member information, trading files,
// trading agreement, delivery application, view and change), the market page
// and the login page's help. Member pages need the page keys the member's
// last login was given; a page opened with other keys is refused. Forms post
// back to the jump page and change the member's trading desk, then lead to
// the page that shows the change. The registration page points new members
// to the program's own mobile registration. Pages are small UTF-8 HTML.
class KxSim_ExchangePages
{
public:
    // Not owned; `market` may be null (the market page then lists products
    // without prices).
    KxSim_ExchangePages(KxSim_HttpServer* http, KxSim_LoginServer* login, KxSim_Market* market = nullptr);

    static QString jumpPath() { return QStringLiteral("/vorl/KxClientService/jump.jsp"); }
    static QString marketPath() { return QStringLiteral("/market/s/48/"); }
    static QString registrationPath() { return QStringLiteral("/user/regist/step1"); }

    bool respond(const KxSim_HttpRequest& request, KxSim_HttpReply* reply);

private:
    KxSim_LoginServer* m_login;
    KxSim_Market* m_market;
};
