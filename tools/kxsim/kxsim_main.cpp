// The local exchange as a program: `kxsim [scenario.json]`.
//
// The scenario is a JSON object with one member per server ("login", ...);
// each server reads its own member and adds its commands to the table below.
// Commands come on stdin, one per line: a word and its arguments. "help"
// lists them, "quit" ends the program.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QTextStream>
#include <functional>
#include <unistd.h>

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_ChartServer.h"
#include "tools/kxsim/KxSim_ExchangePages.h"
#include "tools/kxsim/KxSim_HttpServer.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_Market.h"
#include "tools/kxsim/KxSim_MessageServer.h"
#include "tools/kxsim/KxSim_QuoteServer.h"
#include "tools/kxsim/KxSim_RegisterServer.h"

namespace {

// Shared by the whole program, so lines from servers and commands keep their order in one buffer.
// The stream holds text back until it is flushed, which is why each handler that prints ends with
// out().flush().
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// One entry of the command table, stored under its lower-case command word. The callback gets the
// whole input line as words, the command itself at index 0, so arguments start at index 1.
struct Command
{
    QString usage;
    std::function<void(const QStringList& args)> run;
};
using CommandTable = QMap<QString, Command>;

// The fallback stands in only for a word that is absent, not for one that fails to parse: "refuse"
// yields "1000", while "refuse abc" yields "abc", which toInt() turns into 0. The index must not
// be negative.
QString arg(const QStringList& args, int i, const QString& fallback = QString())
{
    return i < args.size() ? args.at(i) : fallback;
}

// --- login server ---------------------------------------------------------

void configureLogin(KxSim_LoginServer& server, const QVariant& section)
{
    using namespace KxJsonValue;
    const QVariantList accounts = objectElements(member(section, "accounts"));
    // The server's own accounts are dropped only when the scenario brings at least one, so a
    // scenario with no accounts, or an empty list, leaves the existing ones usable.
    if (!accounts.isEmpty())
        server.clearAccounts();
    for (const QVariant& entry : accounts) {
        KxSim_LoginServer::Account account;
        account.user = textOf(entry, "user");
        account.password = textOf(entry, "password");
        account.uid = int32Of(entry, "uid");
        // Without a role in the scenario the account keeps the default role of a newly made
        // Account.
        if (!textOf(entry, "role").isEmpty())
            account.role = textOf(entry, "role");
        account.refuseReason = textOf(entry, "refuse");
        // The reason decides whether an account is refused, and a refused one must not carry code
        // 0. With a reason, a code of 7 stays 7, and 0 or -3 becomes 1; without a reason the code
        // is 0 whatever the scenario says.
        account.refuseCode = account.refuseReason.isEmpty() ? 0 : qMax(1, int32Of(entry, "code"));
        server.addAccount(account);
    }
    // Any other text leaves the answer mode as it is. The "answer" command differs: there any
    // other word switches back to answering from the accounts.
    const QString answer = textOf(section, "answer");
    if (answer == QLatin1String("none"))
        server.setAnswerMode(KxSim_LoginServer::AnswerNone);
    else if (answer == QLatin1String("newer"))
        server.setAnswerMode(KxSim_LoginServer::AnswerNewerVersion);
    if (!textOf(section, "version").isEmpty())
        server.setServerVersion(textOf(section, "version"));
    // Tested by type, not by content: a value that is no array leaves the server's own markets in
    // place.
    if (isArray(member(section, "markets")))
        server.setMarkets(member(section, "markets").toList());
    if (isArray(member(section, "tradingTimes")))
        server.setTradingTimes(member(section, "tradingTimes").toList());
    server.setCloseAfterLogin(isTruthy(member(section, "closeAfterLogin")));
    const QVariant answers = member(section, "answers");
    // Each member name becomes the key of one prepared answer. A member whose value is no object
    // turns into an empty map and is still registered.
    if (isObject(answers)) {
        const QVariantMap map = answers.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            server.setCannedAnswer(it.key(), it.value().toMap());
    }
    const QString marketHost = textOf(section, "marketHost");
    // These ports are only announced to clients. The ports really opened come from the "quotes"
    // and "chart" sections in main(), so a scenario has to give the same numbers in both places
    // for a client to find the servers.
    server.setMarketServers(marketHost.isEmpty() ? QStringLiteral("127.0.0.1") : marketHost,
                            quint16(int32Of(section, "quotePort")), quint16(int32Of(section, "chartPort")));
}

void addLoginCommands(CommandTable& table, KxSim_LoginServer& server)
{
    // The callbacks copy this pointer and run long after this function has returned, so the server
    // must live as long as commands can be run.
    KxSim_LoginServer* s = &server;
    table.insert("time",
                 {"time [ms]      server time (command 101), now by default", [s](const QStringList& a) {
                      bool ok = false;
                      // A missing word and one that is no number both clear ok and lead to the
                      // current time, while "time 0" really sends 0.
                      const qint64 ms = arg(a, 1).toLongLong(&ok);
                      s->pushServerTime(ok ? ms : QDateTime::currentMSecsSinceEpoch());
                  }});
    table.insert("kick", {"kick           logged out by another login (command 103)",
                          [s](const QStringList&) { s->pushKick(); }});
    table.insert("msgnew", {"msgnew URL     new messages in a category",
                            [s](const QStringList& a) { s->pushNewMessage(arg(a, 1)); }});
    table.insert("msgdelete", {"msgdelete URL ID  one message withdrawn", [s](const QStringList& a) {
                                   s->pushDeleteMessage(arg(a, 1), arg(a, 2).toInt());
                               }});
    table.insert("repeatlogin", {"repeatlogin    trading push RepeatLogin",
                                 [s](const QStringList&) { s->pushRepeatLogin(); }});
    table.insert("order", {"order          order push", [s](const QStringList&) { s->pushOrderNotice(); }});
    table.insert("deal", {"deal           deal push", [s](const QStringList&) { s->pushDealNotice(); }});
    // Everything but the exact word "off" signs the agreement, and arguments keep their case, so
    // "agreement OFF" signs it too. A further word picks the account: "agreement off" acts on
    // "trader", "agreement off bob" on "bob".
    table.insert("agreement", {"agreement on|off  trading agreement signed (orders refused without)",
                               [s](const QStringList& a) {
                                   s->tradingDesk(arg(a, 2, "trader")).agreementSigned = arg(a, 1) != "off";
                               }});
    // The test runs the other way round from the agreement command: only the exact word "on" turns
    // dealing on, and a missing word turns it off. The account is again an optional further word.
    table.insert("autodeal",
                 {"autodeal on|off   every new order is dealt a moment later", [s](const QStringList& a) {
                      s->tradingDesk(arg(a, 2, "trader")).autoDeal = arg(a, 1) == "on";
                  }});
    table.insert("storagefee",
                 {"storagefee FEN    the storage-fee balance (negative: arrears)", [s](const QStringList& a) {
                      // A missing or unreadable number sets the balance to 0, so a bare
                      // "storagefee" clears the arrears a desk starts with.
                      s->tradingDesk(arg(a, 2, "trader")).storageFeeBalance = arg(a, 1).toLongLong();
                  }});
    // The input line was already cut at white space, so the text is put together again with single
    // spaces. Several blanks in a row inside a JSON string therefore arrive as one.
    table.insert("push", {"push JSON      any message, framed",
                          [s](const QStringList& a) { s->pushText(QStringList(a.mid(1)).join(' ')); }});
    table.insert("answer", {"answer accounts|none|newer  how logins are answered", [s](const QStringList& a) {
                                const QString mode = arg(a, 1);
                                // A missing or unknown word selects AnswerFromAccounts, so a bare
                                // "answer" restores the normal behaviour.
                                s->setAnswerMode(mode == "none"    ? KxSim_LoginServer::AnswerNone
                                                 : mode == "newer" ? KxSim_LoginServer::AnswerNewerVersion
                                                                   : KxSim_LoginServer::AnswerFromAccounts);
                            }});
    table.insert("closeafterlogin", {"closeafterlogin on|off", [s](const QStringList& a) {
                                         s->setCloseAfterLogin(arg(a, 1) == "on");
                                     }});
    table.insert(
        "drop", {"drop           half a frame, then reset", [s](const QStringList&) { s->closeMidFrame(); }});
    table.insert("close",
                 {"close          close every login connection", [s](const QStringList&) { s->closeAll(); }});
    table.insert("refuse", {"refuse MS      refuse connections for MS ms",
                            [s](const QStringList& a) { s->refuseFor(arg(a, 1, "1000").toInt()); }});
    table.insert("oversize", {"oversize BYTES a frame without end", [s](const QStringList& a) {
                                  s->sendOversizeFrame(arg(a, 1, "5000000").toInt());
                              }});
    table.insert("log",
                 {"log            messages received so far (passwords masked)", [s](const QStringList&) {
                      for (const KxSim_LoginServer::Received& r : s->log())
                          out() << "#" << r.connection << " " << KxSim_LoginServer::maskPassword(r.text)
                                << "\n";
                      out().flush();
                  }});
    // Messages without a command are printed with a label of their own, so they still show up on
    // the console. The server is also the context object, which ends the connection together with
    // it.
    QObject::connect(s, &KxSim_LoginServer::messageReceived, s, [](int connection, const QString& command) {
        out() << "login #" << connection << " received "
              << (command.isEmpty() ? QStringLiteral("(no command)") : command) << "\n";
        out().flush();
    });
    QObject::connect(s, &KxSim_LoginServer::handshakeRefused, s, [](int connection) {
        out() << "login #" << connection << " handshake refused\n";
        out().flush();
    });
}

// --- quote and chart servers ----------------------------------------------

void addMarketCommands(CommandTable& commands, KxSim_QuoteServer& quotes, KxSim_ChartServer& chart)
{
    // The callbacks refer to the caller's two server objects, which must outlive the use of the
    // table. The commands are added whether or not those servers listen.
    commands.insert(
        "walk",
        {"walk N         send N random quotes a second (0 stops)", [&quotes](const QStringList& args) {
             // No number, 0, a negative number or unreadable text all stop the walk. A positive
             // rate starts it with a seed taken from the clock, so each start runs differently,
             // unlike the start from the scenario with its fixed seed.
             const int rate = arg(args, 1, "0").toInt();
             if (rate > 0)
                 quotes.startRandomWalk(quint32(QDateTime::currentMSecsSinceEpoch()), rate);
             else
                 quotes.stopRandomWalk();
         }});
    commands.insert("dropquotes", {"dropquotes     cut the quote link in the middle of a frame",
                                   [&quotes](const QStringList&) { quotes.dropMidFrame(); }});
    commands.insert("chartanswer", {"chartanswer M  bars | empty | none | noheader | drop",
                                    [&chart](const QStringList& args) {
                                        const QString mode = arg(args, 1, "bars");
                                        // Bars is both the default and the result for an unknown
                                        // word, so a mistyped mode brings back normal answers.
                                        KxSim_ChartServer::Answer a = KxSim_ChartServer::Answer::Bars;
                                        if (mode == "empty")
                                            a = KxSim_ChartServer::Answer::Empty;
                                        else if (mode == "none")
                                            a = KxSim_ChartServer::Answer::None;
                                        else if (mode == "noheader")
                                            a = KxSim_ChartServer::Answer::RecordWithoutHeader;
                                        else if (mode == "drop")
                                            a = KxSim_ChartServer::Answer::DropMidAnswer;
                                        chart.setAnswer(a);
                                    }});
}

// --- update server --------------------------------------------------------

KxSim_UpdateOffer updateOffer(const QVariant& section)
{
    using namespace KxJsonValue;
    // An empty or absent version or minimum keeps the default of the offer. The release note is
    // taken over in either case, so it may end up empty.
    KxSim_UpdateOffer offer;
    if (!textOf(section, "version").isEmpty())
        offer.version = textOf(section, "version");
    if (!textOf(section, "minversion").isEmpty())
        offer.minVersion = textOf(section, "minversion");
    offer.releaseNote = textOf(section, "releasenote");
    // A stand-in installer: the client checks its digest and shows it.
    offer.installer = "Quillon demo installer\n" + QByteArray(200000, '.');
    return offer;
}

void addUpdateCommands(CommandTable& commands, KxSim_HttpServer& http, KxSim_UpdateOffer& offer)
{
    commands.insert(
        "update", {"update V [MIN]  offer version V (minimum MIN)", [&http, &offer](const QStringList& args) {
                       // The offer belongs to main() and is changed in place, so omitted words
                       // keep the values of the previous command: after "update 2.0 1.5", "update
                       // 2.1" offers 2.1 still with the minimum 1.5. The change reaches clients
                       // only through the serveUpdate() call that follows.
                       offer.version = arg(args, 1, offer.version);
                       offer.minVersion = arg(args, 2, offer.minVersion);
                       http.serveUpdate(offer);
                   }});
}

} // namespace

int main(int argc, char* argv[])
{
    // Must exist before the servers and the socket notifier, which need its event loop, and before
    // arguments() is asked for.
    QCoreApplication app(argc, argv);

    // Stays an invalid QVariant when no path is given. The section lookups below then run on it,
    // so the reading helpers have to cope with a value that is no object.
    QVariant scenario;
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        QFile file(args.at(1));
        QString error;
        // The file is parsed only if it opened; otherwise the error text stays empty and the
        // message shows just the path. An unreadable scenario ends with code 2, a required port
        // that cannot be opened with code 1.
        if (!file.open(QIODevice::ReadOnly) ||
            !KxJsonReader::read(QString::fromUtf8(file.readAll()), &scenario, &error)) {
            QTextStream(stderr) << "kxsim: cannot read scenario " << args.at(1) << " " << error << "\n";
            return 2;
        }
    }

    // Holds callbacks that refer to the local objects declared further down. They run only from
    // the event loop at the end of main(), while all of those are still alive.
    CommandTable commands;

    KxSim_LoginServer login;
    const QVariant loginSection = KxJsonValue::member(scenario, "login");
    // Done before listen(), so that the first client already meets the scenario's accounts, and
    // before the market setup below, which reads the markets and trading times back from this
    // server.
    configureLogin(login, loginSection);
    const int loginPort = KxJsonValue::int32Of(loginSection, "port");
    // A port of 0 or less means the default, so 0 cannot be used to ask for any free port. Failing
    // here ends the program, whereas registration, advertisement, messages and pages only report
    // it and the rest goes on.
    if (!login.listen(quint16(loginPort > 0 ? loginPort : 9991))) {
        QTextStream(stderr) << "kxsim: cannot listen for logins\n";
        return 1;
    }
    addLoginCommands(commands, login);
    out() << "login server on 127.0.0.1:" << login.port() << "\n";
    out().flush();

    // Registration: new members become login accounts at once.
    KxSim_RegisterServer registration;
    const QVariant registerSection = KxJsonValue::member(scenario, "register");
    if (!KxJsonValue::textOf(registerSection, "code").isEmpty())
        registration.setCode(KxJsonValue::textOf(registerSection, "code"));
    const int registerPort = KxJsonValue::int32Of(registerSection, "port");
    QObject::connect(&registration, &KxSim_RegisterServer::codeSent,
                     [](const QString& phone, const QString& code) {
                         out() << "register: SMS code " << code << " sent to " << phone << "\n";
                         out().flush();
                     });
    QObject::connect(&registration, &KxSim_RegisterServer::accountCreated,
                     [&login](const QString& phone, const QString& password) {
                         // Static, so the count goes on from one registration to the next: 5001,
                         // 5002 and so on, starting over with each run. It is not compared with
                         // the scenario's accounts, whose uids should therefore stay below 5001.
                         static qint32 nextUid = 5001;
                         KxSim_LoginServer::Account account;
                         account.user = phone;
                         account.password = password;
                         account.uid = nextUid++;
                         // The account gets neither a role nor a refusal here and so keeps the
                         // defaults of Account.
                         login.addAccount(account);
                         out() << "register: new member " << phone << "\n";
                         out().flush();
                     });
    if (registration.listen(quint16(registerPort > 0 ? registerPort : 9402)))
        out() << "registration server on 127.0.0.1:" << registration.port() << "\n";
    else
        QTextStream(stderr) << "kxsim: cannot listen for registrations\n";

    // The login dialog's advertisement: the picture and its MD5 sum.
    KxSim_HttpServer advertisement;
    const QVariant advSection = KxJsonValue::member(scenario, "advertisement");
    // The default is a relative path, found only when the program is started from the top of the
    // source tree.
    const QString advPicture = KxJsonValue::textOf(advSection, "picture").isEmpty()
                                   ? QStringLiteral("tools/kxsim/adv.png")
                                   : KxJsonValue::textOf(advSection, "picture");
    QFile pictureFile(advPicture);
    // Without the picture this server is not started at all, and nothing is printed about it.
    if (pictureFile.open(QIODevice::ReadOnly)) {
        const QByteArray picture = pictureFile.readAll();
        advertisement.setReply("/quillon/tessary/adv.png", 200, picture);
        // Computed from the very bytes served as the picture, so the two replies cannot disagree.
        // The sum is sent as hexadecimal text with a line end.
        advertisement.setReply("/quillon/tessary/md5.txt", 200,
                               QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex() + "\n");
        const int advPort = KxJsonValue::int32Of(advSection, "port");
        if (advertisement.listen(quint16(advPort > 0 ? advPort : 8083)))
            out() << "advertisement server on 127.0.0.1:" << advertisement.port() << "\n";
        else
            QTextStream(stderr) << "kxsim: cannot listen for the advertisement\n";
    }

    // The market-data servers listen on the ports the login answer names.
    // Both trade in one market: a chart's history meets the live quotes.
    KxSim_Market market;
    // The market is declared ahead of the two servers that get its address, so it is destroyed
    // after them. Its times come from the login server, which keeps market and login answer in
    // step.
    market.setTradingTimes(login.tradingTimes());
    KxSim_QuoteServer quotes;
    KxSim_ChartServer chart;
    quotes.setMarket(&market);
    chart.setMarket(&market);
    const QVariant quoteSection = KxJsonValue::member(scenario, "quotes");
    const QVariant chartSection = KxJsonValue::member(scenario, "chart");
    const int quotePort = KxJsonValue::int32Of(quoteSection, "port");
    const int chartPort = KxJsonValue::int32Of(chartSection, "port");
    // The quoted products are those of the login answer, again read from the login server rather
    // than from the scenario.
    quotes.addMarkets(login.markets());
    // Quotes and charts have no default port: without one in the scenario the server stays off.
    // With one, failing to open it ends the program, since the scenario asked for it.
    if (quotePort > 0) {
        if (!quotes.listen(quint16(quotePort))) {
            QTextStream(stderr) << "kxsim: cannot listen for quotes\n";
            return 1;
        }
        const int rate = KxJsonValue::int32Of(quoteSection, "quotesPerSecond");
        // With no rate the server sends no random quotes until a "walk" command starts them. The
        // seed comes from the scenario, so repeated runs start from the same one.
        if (rate > 0)
            quotes.startRandomWalk(quint32(KxJsonValue::int32Of(quoteSection, "seed")), rate);
        out() << "quote server on 127.0.0.1:" << quotes.port() << "\n";
    }
    if (chartPort > 0) {
        // 0 or less keeps the chart server's own number of bars.
        const int bars = KxJsonValue::int32Of(chartSection, "barsPerAnswer");
        if (bars > 0)
            chart.setBarsPerAnswer(bars);
        // Set before listen(), so that it applies from the first answer on.
        chart.setSeed(quint32(KxJsonValue::int32Of(chartSection, "seed")));
        if (!chart.listen(quint16(chartPort))) {
            QTextStream(stderr) << "kxsim: cannot listen for chart data\n";
            return 1;
        }
        out() << "chart server on 127.0.0.1:" << chart.port() << "\n";
    }
    addMarketCommands(commands, quotes, chart);

    KxSim_HttpServer http;
    const QVariant updateSection = KxJsonValue::member(scenario, "update");
    // Lives in main() because the "update" command keeps a reference to it and changes it while
    // the program runs.
    KxSim_UpdateOffer offer = updateOffer(updateSection);
    const int updatePort = KxJsonValue::int32Of(updateSection, "port");
    // The "update" command is added only along with its server; without a port the word is
    // reported as unknown.
    if (updatePort > 0) {
        if (!http.listen(quint16(updatePort))) {
            QTextStream(stderr) << "kxsim: cannot listen for updates\n";
            return 1;
        }
        http.serveUpdate(offer);
        addUpdateCommands(commands, http, offer);
        out() << "update server on 127.0.0.1:" << http.port() << "\n";
    }
    out().flush();

    // The message centre's lists and contents; the program's built-in server
    // list names this port.
    KxSim_HttpServer messageHttp;
    // Works on the HTTP server passed to it, which is declared first and so destroyed last.
    KxSim_MessageServer messages(&messageHttp);
    messages.loadDemo();
    const int messagePort = KxJsonValue::int32Of(KxJsonValue::member(scenario, "messages"), "port");
    if (messageHttp.listen(quint16(messagePort > 0 ? messagePort : 9985)))
        out() << "message server on 127.0.0.1:" << messageHttp.port() << "\n";
    else
        QTextStream(stderr) << "kxsim: cannot listen for the message centre; it stays empty\n";
    commands.insert("msgpost",
                    {"msgpost BASE TITLE [SHORT]  a new message in /BASE/, announced by msgnew",
                     [&messages, &login](const QStringList& a) {
                         // Wraps the bare word in slashes, so "notice" becomes "/notice/". Words
                         // are split at blanks, so a title is a single word: "msgpost notice Hello
                         // World" has the title "Hello" and the short text "World". Without a
                         // short text the title serves for both.
                         const QString base = QStringLiteral("/") + arg(a, 1, "notice") + QStringLiteral("/");
                         const int id = messages.postMessage(base, arg(a, 2, QStringLiteral("新消息")),
                                                             arg(a, 3, arg(a, 2, QStringLiteral("新消息"))));
                         // Pushed only after the message is stored, so a client that fetches the
                         // list at once finds it there.
                         login.pushNewMessage(KxSim_MessageServer::categoryUrl(base));
                         out() << "message " << id << " in " << base << "\n";
                         out().flush();
                     }});
    // Without an MD5 the push names the content the server really serves, so
    // the client's check of the changed message can pass.
    commands.insert("msgupdate",
                    {"msgupdate ID URL TITLE [SHORT] [MD5]  one message's data",
                     [&messages, &login](const QStringList& a) {
                         // The sum is the sixth word, so it can be given only along with a short
                         // text. Passing one replaces the computed sum, even with one that does
                         // not match the content.
                         const QString md5 =
                             a.size() > 5 ? a.at(5) : messages.contentMd5(arg(a, 2), arg(a, 1).toInt());
                         // The order differs from that of the command line: the URL, second there,
                         // goes last here.
                         login.pushUpdateMessage(arg(a, 1).toDouble(), md5, arg(a, 3), arg(a, 4), arg(a, 2));
                     }});
    out().flush();

    // The exchange's web pages: member pages, delivery forms, the market page.
    KxSim_HttpServer pageHttp;
    // Gets the same login server and market as the servers above, not copies, and is declared
    // after them so that it is destroyed first.
    KxSim_ExchangePages pages(&pageHttp, &login, &market);
    const int pagePort = KxJsonValue::int32Of(KxJsonValue::member(scenario, "pages"), "port");
    if (pageHttp.listen(quint16(pagePort > 0 ? pagePort : 9995)))
        out() << "exchange pages on 127.0.0.1:" << pageHttp.port() << "\n";
    else
        QTextStream(stderr) << "kxsim: cannot listen for the exchange's pages\n";
    out().flush();

    commands.insert("help", {"help           this list", [&commands](const QStringList&) {
                                 // Reads the table when the command runs, so it also lists entries
                                 // added later, such as "quit". QMap goes through its keys in
                                 // order, which makes the list alphabetical by command word;
                                 // qAsConst keeps the loop from detaching the map.
                                 for (const Command& c : qAsConst(commands))
                                     out() << c.usage << "\n";
                                 out().flush();
                             }});
    commands.insert("quit",
                    {"quit           end the program", [](const QStringList&) { QCoreApplication::quit(); }});

    // Watches stdin from within the event loop, so commands and network traffic take turns on one
    // thread and need no locking in the callbacks.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&commands, &input] {
        QByteArray line;
        char c;
        ssize_t n;
        // Takes one line per activation, byte by byte and without a buffer. If "walk 5" and "help"
        // arrive together, the second stays in the descriptor and triggers the notifier again; a
        // buffered reader would swallow it and leave it waiting for further input. The read waits
        // for the line end, so input should come in whole lines.
        while ((n = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n')
            line.append(c);
        // A last line without a line end is still run, and the end is noticed on the next
        // activation. The notifier must then be switched off, because a closed stdin stays
        // readable and would trigger it without pause.
        if (n <= 0 && line.isEmpty()) {
            input.setEnabled(false); // stdin closed: keep serving until killed
            return;
        }
        const QStringList words = QString::fromUtf8(line).simplified().split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        // Only the command word is lower-cased, so "WALK 5" works while arguments keep their case.
        // Keys in the table therefore have to be lower-case.
        const auto command = commands.constFind(words.first().toLower());
        if (command == commands.constEnd()) {
            out() << "unknown command " << words.first() << " (help lists them)\n";
            out().flush();
            return;
        }
        command->run(words);
    });

    return app.exec();
}
