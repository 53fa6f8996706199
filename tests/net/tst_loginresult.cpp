/*
 * Feeds login answers, written as JSON text, through KxJsonReader and readAnswer and checks the
 * fields of the resulting KxQuillon_JsonParserLogin. parsed() takes a whole answer; parsedPara()
 * wraps just the "para" member in a successful one, which keeps the rows of the data-driven tests
 * short. The tests pin down two rules that callers depend on: a non-zero rst leaves all but the
 * result code and the reason at their defaults, and a malformed value becomes zero, empty or
 * invalid without spoiling the rest of the answer.
 */
#include "net/KxJsonReader.h"
#include "net/KxQuillon_JsonParserLogin.h"

#include <QtTest>

class tst_LoginResult : public QObject
{
    Q_OBJECT
private slots:
    void emptyResult();
    void realisticAnswer();
    void refusedLogin();
    void missingRstIsSuccess();
    void version_data();
    void version();
    void ports_data();
    void ports();
    void tradingTimes_data();
    void tradingTimes();
    void halfHour_data();
    void halfHour();
    void brokenLists_data();
    void brokenLists();
    void hostileValues();
    void dates_data();
    void dates();
};

static KxQuillon_JsonParserLogin parsed(const QString& answer)
{
    KxQuillon_JsonParserLogin result;
    QVariant json;
    QString error;
    // A bad fixture is just logged, because QVERIFY leaves by a plain return and would not compile
    // in a function with a result. The caller's own checks then run against whatever the unread
    // value gives.
    if (!KxJsonReader::read(answer, &json, &error))
        qWarning() << "fixture is not JSON:" << error;
    result.readAnswer(json);
    return result;
}

static KxQuillon_JsonParserLogin parsedPara(const QString& para)
{
    // The text goes in as it is, so a string value must bring its own quotes.
    return parsed(QString(R"({"rst":0,"para":%1})").arg(para));
}

void tst_LoginResult::emptyResult()
{
    const KxQuillon_JsonParserLogin result;
    // The starting value differs from the 0 of a successful login, so a result that was never
    // filled cannot pass for one.
    QCOMPARE(result.rst, -1);
    QVERIFY(result.markets.isEmpty());
    QVERIFY(result.tradingTimes.isEmpty());
    QVERIFY(result.GIP.isEmpty() && result.PIP.isEmpty() && result.reason.isEmpty());
    QCOMPARE(result.GPort, quint16(0));
    QCOMPARE(result.PPort, quint16(0));
    QCOMPARE(result.UID, 0);
    QVERIFY(!result.needUpdate);
}

void tst_LoginResult::realisticAnswer()
{
    // The macro has to be a string literal supplied by the build, since it is joined to the file
    // name at compile time.
    QFile file(QUILLON_TEST_SRC_DIR "/login_answer.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const KxQuillon_JsonParserLogin r = parsed(QString::fromUtf8(file.readAll()));
    QCOMPARE(r.rst, 0);
    QVERIFY(!r.needUpdate);
    QCOMPARE(r.GIP, QString("10.0.0.2"));
    QCOMPARE(r.GPort, quint16(9992));
    QCOMPARE(r.PIP, QString("10.0.0.3"));
    QCOMPARE(r.PPort, quint16(9993));
    QCOMPARE(r.UID, 100234);

    // Entries are looked up by their "index" member, not by position. Times are half-hour slots:
    // OT 18 is 09:00 and a span of 5 runs to 11:30, while OT 27 with span 3 is 13:30 to 15:00.
    QCOMPARE(r.tradingTimes.size(), 3);
    QCOMPARE(r.tradingTimes[1].week, 1);
    QCOMPARE(r.tradingTimes[1].OT, 18);
    QCOMPARE(r.tradingTimes[1].span, 5);
    QCOMPARE(r.tradingTimes[2].OT, 27);
    QCOMPARE(r.tradingTimes[2].span, 3);
    QCOMPARE(r.tradingTimes[3].week, 5);
    QCOMPARE(r.tradingTimes[3].span, 11);

    QCOMPARE(r.markets.size(), 2);
    const KxQuillon_LoginMarketEntry& stamps = r.markets[0];
    QCOMPARE(stamps.marketID, QString("1"));
    QCOMPARE(stamps.name, QString::fromUtf8("邮票"));
    QCOMPARE(stamps.type, 1);
    // A date without a time stands for the start of that day in local time, so the expected value
    // is built the same way and holds in any time zone.
    QCOMPARE(stamps.expiretime, QDate(2030, 12, 31).startOfDay());
    QCOMPARE(stamps.merps.size(), 2);
    const KxQuillon_LoginMerpEntry& monkey = stamps.merps[0];
    QCOMPARE(monkey.mpcode, QString("600001"));
    QCOMPARE(monkey.mpname, QString::fromUtf8("猴票"));
    QCOMPARE(monkey.mpackid, 11);
    QCOMPARE(monkey.allpacknum, 80);
    QCOMPARE(monkey.precision, 2);
    QCOMPARE(monkey.diff, 0.01);
    QCOMPARE(monkey.initiationTime, QDate(2016, 3, 1).startOfDay());
    QCOMPARE(monkey.OCTlist, (QSet<int>{1, 2}));
    const KxQuillon_LoginMerpEntry& zodiac = stamps.merps[1];
    QCOMPARE(zodiac.mpcode, QString("600002")); // a number reads as its digits
    QVERIFY(!zodiac.initiationTime.isValid());
    QCOMPARE(zodiac.OCTlist, (QSet<int>{3})); // a repeated index counts once

    const KxQuillon_LoginMarketEntry& coins = r.markets[1];
    QCOMPARE(coins.marketID, QString("2"));
    QVERIFY(!coins.expiretime.isValid());
    QVERIFY(coins.merps.isEmpty());
}

void tst_LoginResult::refusedLogin()
{
    // The para here is well formed and would fill ports, markets and times. The rst of 3 alone
    // keeps it out.
    const KxQuillon_JsonParserLogin r = parsed(QString::fromUtf8(
        R"({"cmd":102,"rst":3,"reason":"密码错误","para":{"GIP":"x","GPort":1,"UID":5,)"
        R"("OCTDic":[{"index":1,"OT":"09:00","CT":"10:00"}],"marketlist":[{"marketID":"1"}]}})"));
    QCOMPARE(r.rst, 3);
    QCOMPARE(r.reason, QString::fromUtf8("密码错误"));
    QVERIFY(r.markets.isEmpty());
    QVERIFY(r.tradingTimes.isEmpty());
    QVERIFY(r.GIP.isEmpty());
    QCOMPARE(r.GPort, quint16(0));
    QCOMPARE(r.UID, 0);

    // parse itself refuses to fill a result that is not a success.
    KxQuillon_JsonParserLogin empty;
    // The default rst of -1 is enough to make parse return without filling anything, so the check
    // does not depend on going through readAnswer.
    empty.parse(KxJsonReader::read(R"({"GIP":"x","marketlist":[{"marketID":"1"}]})"));
    QVERIFY(empty.GIP.isEmpty());
    QVERIFY(empty.markets.isEmpty());
}

void tst_LoginResult::missingRstIsSuccess()
{
    // The keys carry no quotes, which the reader accepts. An answer without rst counts as 0,
    // unlike a result that never saw an answer and stays at -1.
    const KxQuillon_JsonParserLogin r = parsed(R"({cmd:102,para:{UID:7}})");
    QCOMPARE(r.rst, 0);
    QCOMPARE(r.UID, 7);
    QVERIFY(r.reason.isEmpty());
}

void tst_LoginResult::version_data()
{
    QTest::addColumn<QString>("version"); // JSON value of "version", empty for none
    QTest::addColumn<bool>("newer");
    // The rows place the limit between 31 and 32: a version is newer from 32 on.
    QTest::newRow("same") << R"("00.00.00.31")" << false;
    QTest::newRow("missing") << "" << false;
    QTest::newRow("next build") << R"("00.00.00.32")" << true;
    QTest::newRow("only digits count") << R"("00.00.01.00")" << true;
    QTest::newRow("short dotted form") << R"("0.0.0.31")" << false;
    QTest::newRow("plain 31") << R"("31")" << false;
    QTest::newRow("number 32") << "32" << true;
    QTest::newRow("older") << R"("00.00.00.30")" << false;
    QTest::newRow("not a number") << R"("v2")" << false;
    // Twenty nines exceed the 64-bit range. The conversion fails and the answer counts as not
    // newer, as with text that is no number.
    QTest::newRow("too long for 64 bits") << R"("99999999999999999999")" << false;
}

void tst_LoginResult::version()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    // An empty cell leaves the member out altogether, which is not the same input as an empty
    // string.
    const QString para = version.isEmpty() ? "{}" : QString(R"({"version":%1})").arg(version);
    QCOMPARE(parsedPara(para).needUpdate, newer);
}

void tst_LoginResult::ports_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("port");
    QTest::newRow("plain") << "9992" << 9992;
    // Read as a signed 16-bit number this would come out as -25536.
    QTest::newRow("above 32767 stays unsigned") << "40000" << 40000;
    // 70000 - 65536 = 4464.
    QTest::newRow("above 65535 keeps low bits") << "70000" << 4464;
    QTest::newRow("text") << R"("9993")" << 9993;
    QTest::newRow("fraction cut") << "9994.9" << 9994;
    QTest::newRow("negative wraps") << "-1" << 65535;
    QTest::newRow("not a number") << R"("x")" << 0;
}

void tst_LoginResult::ports()
{
    QFETCH(QString, value);
    QFETCH(int, port);
    // One arg() call replaces both %1 markers, so the two ports are read from the same value.
    const KxQuillon_JsonParserLogin r = parsedPara(QString(R"({"GPort":%1,"PPort":%1})").arg(value));
    QCOMPARE(int(r.GPort), port);
    QCOMPARE(int(r.PPort), port);
}

void tst_LoginResult::tradingTimes_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("span");
    // 09:00 is slot 18 and 11:30 is slot 23, which leaves a span of 5.
    QTest::newRow("morning") << "09:00"
                             << "11:30" << 18 << 5;
    // A difference of 0 is taken as 48 slots, so a session cannot come out with no length.
    QTest::newRow("equal times are the whole day") << "20:00"
                                                   << "20:00" << 40 << 48;
    // Slot 5 minus slot 42 is -37; adding the 48 slots of a day gives 11.
    QTest::newRow("past midnight wraps") << "21:00"
                                         << "02:30" << 42 << 11;
    QTest::newRow("one slot") << "09:30"
                              << "10:00" << 19 << 1;
    QTest::newRow("to 24:00") << "00:00"
                              << "24:00" << 0 << 48;
    // An empty time reads as slot 0, so the span is 0 - 18 + 48 = 30.
    QTest::newRow("missing close") << "09:00"
                                   << "" << 18 << 30;
    QTest::newRow("no colon") << "9"
                              << "12" << 18 << 6;
    // The close is slot -200000000. Its remainder by 48 is -32, and one more day makes 16. Adding
    // 48 until the span is positive would take over four million rounds.
    QTest::newRow("far negative wraps in one step") << "00:00"
                                                    << "-100000000:00" << 0 << 16;
}

void tst_LoginResult::tradingTimes()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(int, slot);
    QFETCH(int, span);
    const KxQuillon_JsonParserLogin r =
        parsedPara(QString(R"({"OCTDic":[{"index":4,"week":2,"OT":"%1","CT":"%2"}]})").arg(open, close));
    // The entry is found under its index 4 although the list holds a single one.
    QCOMPARE(r.tradingTimes.size(), 1);
    QCOMPARE(r.tradingTimes[4].week, 2);
    QCOMPARE(r.tradingTimes[4].OT, slot);
    QCOMPARE(r.tradingTimes[4].span, span);
}

void tst_LoginResult::halfHour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slot");
    QTest::newRow("00:00") << "00:00" << 0;
    // Minutes count only as below 30 or not, so 09:29 still belongs to slot 18 and the next minute
    // starts slot 19.
    QTest::newRow("09:29") << "09:29" << 18;
    QTest::newRow("09:30") << "09:30" << 19;
    QTest::newRow("23:59") << "23:59" << 47;
    QTest::newRow("24:00") << "24:00" << 48;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("hours only") << "10" << 20;
    QTest::newRow("not a number") << "ab:cd" << 0;
    // 1073741824 is 2^30; doubled it is 2^31, which wraps to the smallest int. That value is
    // written as a subtraction because 2147483648 itself does not fit an int.
    QTest::newRow("huge hours wrap without overflow") << "1073741824:00" << int(-2147483647 - 1);
}

void tst_LoginResult::halfHour()
{
    QFETCH(QString, text);
    QFETCH(int, slot);
    QCOMPARE(parseHalfHour(text), slot);
}

void tst_LoginResult::brokenLists_data()
{
    QTest::addColumn<QString>("para");
    QTest::addColumn<int>("markets");
    QTest::addColumn<int>("merps");
    QTest::addColumn<int>("times");
    QTest::newRow("para missing") << "null" << 0 << 0 << 0;
    QTest::newRow("para not an object") << R"("x")" << 0 << 0 << 0;
    QTest::newRow("marketlist missing") << "{}" << 0 << 0 << 0;
    QTest::newRow("marketlist not an array") << R"({"marketlist":{"0":{"marketID":"1"}}})" << 0 << 0 << 0;
    // Of the five entries just the last is an object, and of its two products just the empty
    // object. An object without members still counts, with its fields at their defaults.
    QTest::newRow("non-objects skipped")
        << R"({"marketlist":[1,"x",null,[],{"merplist":[2,{}]}]})" << 1 << 1 << 0;
    QTest::newRow("merplist not an array") << R"({"marketlist":[{"merplist":"x"}]})" << 1 << 0 << 0;
    QTest::newRow("OCTDic not an array") << R"({"OCTDic":{"index":1}})" << 0 << 0 << 0;
    // The second entry replaces the first under index 1 and the bare 5 is skipped, so one time
    // remains.
    QTest::newRow("OCTDic repeated index overwrites")
        << R"({"OCTDic":[{"index":1,"OT":"01:00"},{"index":1,"OT":"02:00"},5]})" << 0 << 0 << 1;
}

void tst_LoginResult::brokenLists()
{
    QFETCH(QString, para);
    QFETCH(int, markets);
    QFETCH(int, merps);
    QFETCH(int, times);
    const KxQuillon_JsonParserLogin r = parsedPara(para);
    QCOMPARE(r.rst, 0);
    QCOMPARE(r.markets.size(), markets);
    // Indexing an empty list is not allowed, so rows without a market report 0 products.
    QCOMPARE(r.markets.isEmpty() ? 0 : r.markets[0].merps.size(), merps);
    QCOMPARE(r.tradingTimes.size(), times);
}

void tst_LoginResult::hostileValues()
{
    // Numbers far outside the integer range and the texts "Infinity" and "NaN" must become 0. The
    // index 4294967297 is 2^32 + 1 and keeps its low 32 bits, which gives 1.
    const KxQuillon_JsonParserLogin r =
        parsedPara(R"({"UID":1e300,"GPort":-1e300,"marketlist":[{"type":"Infinity","merplist":[)"
                   R"({"mpackid":"NaN","diff":"abc","OCTlist":[{"index":4294967297}]}]}]})");
    QCOMPARE(r.UID, 0);
    QCOMPARE(r.GPort, quint16(0));
    QCOMPARE(r.markets[0].type, 0);
    QCOMPARE(r.markets[0].merps[0].mpackid, 0);
    QCOMPARE(r.markets[0].merps[0].diff, 0.0);
    QCOMPARE(r.markets[0].merps[0].OCTlist, (QSet<int>{1}));
}

// Dates read as Qt's "yyyy-MM-dd" format reads them, each the start of its
// day: the usual form, impossible days, and forms the format does or does not
// take otherwise.
void tst_LoginResult::dates_data()
{
    QTest::addColumn<QString>("text");
    for (const char* text :
         {"2030-12-31", "2024-02-29", "2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01", "1969-12-31",
          "2024-1-5", "2024/01/01", " 2024-01-01", "2024-01-01x", "24-01-01", ""})
        QTest::newRow(text) << QString::fromLatin1(text);
    // Added outside the loop because these digits are not Latin-1 and fromLatin1 would garble
    // them.
    QTest::newRow("full-width digits") << QString::fromUtf8("２０２４-01-01");
}

void tst_LoginResult::dates()
{
    QFETCH(QString, text);
    // Qt's own parser supplies the expected value, so the rows need no verdict of their own and
    // follow the Qt in use.
    const QDate reference = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    const QDateTime expected = reference.isValid() ? reference.startOfDay() : QDateTime();
    // The same day twice, for a market and two of its products.
    const QString day = QLatin1Char('"') + text + QLatin1Char('"');
    // A single arg() call fills all three dates.
    const KxQuillon_JsonParserLogin r =
        parsed(QStringLiteral(R"({"cmd":102,"rst":0,"para":{"marketlist":[)"
                              R"({"marketID":"1","expiretime":%1,"merplist":[)"
                              R"({"mpcode":"1","initiationTime":%1},)"
                              R"({"mpcode":"2","initiationTime":%1}]}]}})")
                   .arg(day));
    QCOMPARE(r.markets.size(), 1);
    QCOMPARE(r.markets[0].expiretime, expected);
    QCOMPARE(r.markets[0].merps.size(), 2);
    for (const KxQuillon_LoginMerpEntry& merp : r.markets[0].merps)
        QCOMPARE(merp.initiationTime, expected);
}

QTEST_GUILESS_MAIN(tst_LoginResult)
#include "tst_loginresult.moc"
