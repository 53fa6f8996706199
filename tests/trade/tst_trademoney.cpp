// Money of the trading panels: typed amounts into fen, fen into yuan texts,
// balances read from answers, which answers count as success and which
// request a received text answers.

#include <QScriptEngine>
#include <QtTest>

#include "net/KxJsonReader.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"

// Checks the money and answer helpers as plain functions, without a trading area or a link: a
// text, a fen amount or a piece of JSON goes in and the result is compared. Each test is a table
// in a _data method and a short body that runs once per row. The tests that need an answer object
// parse their JSON with KxJsonReader into a QScriptEngine local to the row, which has to live as
// long as the values read from it. Amounts are qint64 fen throughout, so no expected value depends
// on floating point.
class TestTradeMoney : public QObject
{
    Q_OBJECT
private slots:
    void parseYuan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("whole yuan") << "7" << true << 700LL;
        QTest::newRow("one decimal") << "100.5" << true << 10050LL;
        QTest::newRow("two decimals") << "12.34" << true << 1234LL;
        QTest::newRow("a trailing point: the exchange refuses it") << "12." << false << 0LL;
        QTest::newRow("zero reads, the caller refuses it") << "0" << true << 0LL;
        // Ten digits before the point still read, while the fourteen digits further down are
        // refused although they would fit a qint64: the limit is on length, not on overflow.
        QTest::newRow("ten digits") << "9999999999.99" << true << 999999999999LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("negative") << "-1" << false << 0LL;
        QTest::newRow("plus sign") << "+3" << false << 0LL;
        QTest::newRow("exponent") << "1e3" << false << 0LL;
        QTest::newRow("three decimals") << "12.345" << false << 0LL;
        // Unicode counts these characters as digits, so the parser has to test for ASCII 0 to 9;
        // QChar::isDigit would let them through.
        QTest::newRow("full-width digits") << "１２" << false << 0LL;
        QTest::newRow("fourteen digits") << "99999999999999" << false << 0LL;
        QTest::newRow("a point alone") << "." << false << 0LL;
        QTest::newRow("a leading point") << ".5" << false << 0LL;
        QTest::newRow("blanks") << " 5" << false << 0LL;
        QTest::newRow("a group separator") << "1,000" << false << 0LL;
        QTest::newRow("not a number") << "abc" << false << 0LL;
    }
    void parseYuan()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, fen);
        // No row expects -1, so a parser that reports success without writing the amount is
        // caught. After a refusal the amount is not compared.
        qint64 value = -1;
        QCOMPARE(KxTradeMoney::parseYuan(text, &value), ok);
        if (ok)
            QCOMPARE(value, fen);
    }

    void yuanText_data()
    {
        QTest::addColumn<qint64>("fen");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0LL << "￥0.00元";
        QTest::newRow("cents") << 123456LL << "￥1234.56元";
        QTest::newRow("negative") << -500LL << "￥-5.00元";
        // Integer division gives -1 / 100 = 0, which has no sign, so the minus must be written
        // apart from the yuan part.
        QTest::newRow("one fen below zero") << -1LL << "￥-0.01元";
        QTest::newRow("above 2^31 fen") << 123456789012LL << "￥1234567890.12元";
        // 123456789 needs 27 bits and a float holds 24, so a detour through float would change the
        // last digits.
        QTest::newRow("beyond float precision") << 123456789LL << "￥1234567.89元";
        // The magnitude of this value is one more than the largest qint64, so simply negating it
        // would overflow.
        QTest::newRow("the smallest qint64")
            << std::numeric_limits<qint64>::min() << "￥-92233720368547758.08元";
    }
    void yuanText()
    {
        QFETCH(qint64, fen);
        QFETCH(QString, text);
        QCOMPARE(KxTradeMoney::yuanText(fen), text);
    }

    void storageBalance_data()
    {
        QTest::addColumn<qint64>("fen");
        QTest::addColumn<QString>("text");
        QTest::newRow("balance") << 123456LL << "保管账号余额（元）：￥1234.56元，欠费￥0.00元";
        // One signed amount fills both places: below zero the balance part is held at 0.00 and the
        // arrears part shows the amount with its minus, here -1250 fen as -12.50.
        QTest::newRow("arrears keep their sign") << -1250LL << "保管账号余额（元）：￥0.00元，欠费￥-12.50元";
        QTest::newRow("one fen of arrears") << -1LL << "保管账号余额（元）：￥0.00元，欠费￥-0.01元";
        QTest::newRow("nothing") << 0LL << "保管账号余额（元）：￥0.00元，欠费￥0.00元";
        QTest::newRow("above 2^31 fen to the fen")
            << 3000000001LL << "保管账号余额（元）：￥30000000.01元，欠费￥0.00元";
    }
    void storageBalance()
    {
        QFETCH(qint64, fen);
        QFETCH(QString, text);
        QCOMPARE(KxTradeMoney::storageBalanceText(fen), text);
    }

    // The three readings of a fen member, by the member's JSON text.
    void fenReadings_data()
    {
        QTest::addColumn<QString>("json"); // the value of member "v", or "" for none
        QTest::addColumn<qint64>("integerText");
        QTest::addColumn<qint64>("rounded");
        QTest::addColumn<qint64>("truncated");
        QTest::newRow("whole") << "123456" << 123456LL << 123456LL << 123456LL;
        QTest::newRow("negative") << "-500" << -500LL << -500LL << -500LL;
        QTest::newRow("above 2^32") << "5000000000" << 5000000000LL << 5000000000LL << 5000000000LL;
        // The row that tells the three readings apart: 12.5 is no whole number and gives 0, rounds
        // to 13, or is cut to 12.
        QTest::newRow("a fraction") << "12.5" << 0LL << 13LL << 12LL;
        QTest::newRow("numeric text") << "\"250\"" << 250LL << 250LL << 250LL;
        QTest::newRow("missing") << "" << 0LL << 0LL << 0LL;
        QTest::newRow("null") << "null" << 0LL << 0LL << 0LL;
        QTest::newRow("not a number") << "\"abc\"" << 0LL << 0LL << 0LL;
        // Converting a double this large to an integer is undefined in C++, so each reading needs
        // a range check before the cast; the agreed result is 0.
        QTest::newRow("beyond qint64") << "1e30" << 0LL << 0LL << 0LL;
    }
    void fenReadings()
    {
        QFETCH(QString, json);
        QFETCH(qint64, integerText);
        QFETCH(qint64, rounded);
        QFETCH(qint64, truncated);
        QScriptEngine engine;
        // For the missing member the object is empty and property("v") is an invalid value, which
        // the readings must accept as 0.
        const QScriptValue answer = KxJsonReader::readScriptValue(
            &engine, json.isEmpty() ? QStringLiteral("{}") : "{\"v\":" + json + "}");
        const QScriptValue v = answer.property("v");
        QCOMPARE(KxTradeMoney::fenFromIntegerText(v), integerText);
        QCOMPARE(KxTradeMoney::fenFromNumber(v), rounded);
        QCOMPARE(KxTradeMoney::fenTruncated(v), truncated);
    }

    void success_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("success");
        QTest::newRow("true") << "{\"success\":true}" << true;
        QTest::newRow("the text true") << "{\"success\":\"true\"}" << true;
        QTest::newRow("false") << "{\"success\":false}" << false;
        QTest::newRow("the text false") << "{\"success\":\"false\"}" << false;
        QTest::newRow("another text") << "{\"success\":\"yes\"}" << false;
        // Script rules would take 1 as true; here just the boolean true and the text "true" count.
        QTest::newRow("one") << "{\"success\":1}" << false;
        QTest::newRow("null") << "{\"success\":null}" << false;
        QTest::newRow("missing") << "{}" << false;
        QTest::newRow("not JSON") << "nonsense" << false;
    }
    void success()
    {
        QFETCH(QString, json);
        QFETCH(bool, success);
        QScriptEngine engine;
        QCOMPARE(KxTradeAnswer::succeeded(KxJsonReader::readScriptValue(&engine, json)), success);
    }

    // Which received texts answer which request, and which are pushes.
    void message_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("session");
        QTest::newRow("answer") << "{\"session\":7,\"success\":true}"
                                << "" << 7;
        QTest::newRow("numeric text") << "{\"session\":\"12\"}"
                                      << "" << 12;
        // A script conversion turns null into 0, the value of a missing session, so null has to be
        // recognised before converting.
        QTest::newRow("null: a push") << "{\"command\":\"VovoZadud_Deal_One\",\"session\":null}"
                                      << "VovoZadud_Deal_One" << -1;
        // Any negative session is reported as -1, not as sent: -3 becomes -1, so callers have a
        // single value to test for.
        QTest::newRow("negative: a push") << "{\"session\":-3}"
                                          << "" << -1;
        // Without a session member this reads as session 0, so the command is what tells it from
        // an ordinary answer.
        QTest::newRow("forced logout") << "{\"command\":\"RepeatLogin\"}"
                                       << "RepeatLogin" << 0;
        // A missing member converts to 0, the login protocol's session that
        // no trading request uses; so does all of a text that is no JSON.
        QTest::newRow("missing") << "{}"
                                 << "" << 0;
        QTest::newRow("not JSON") << "nonsense"
                                  << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void message()
    {
        QFETCH(QString, text);
        QFETCH(QString, command);
        QFETCH(int, session);
        QScriptEngine engine;
        const KxTradeAnswer::Message message = KxTradeAnswer::read(&engine, text);
        QCOMPARE(message.command, command);
        QCOMPARE(message.session, session);
    }
};

QTEST_MAIN(TestTradeMoney)
#include "tst_trademoney.moc"
