/*
 * Pins down the exact text and bytes that KxQuillon_JsonBuilder and KxNumberText produce. In the
 * table-driven tests a data slot fills rows, and the slot of the same name turns one row at a time
 * into text and compares it with the expected string. Two tests also feed the output back to
 * KxJsonReader and look members up through KxJsonValue, so a change to escaping has to suit both
 * sides. The tests share no state.
 */
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxNumberText.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "platform/KxText.h"

#include <QtTest>
#include <limits>

// QtTest pairs a slot with its rows by the _data suffix, so the two names have to change together.
class tst_JsonBuilder : public QObject
{
    Q_OBJECT
private slots:
    void toJsonText_data();
    void toJsonText();
    void numbers_data();
    void numbers();
    void escapedTextsReadBack_data();
    void escapedTextsReadBack();
    void insertReplaces();
    void requestBytes();
    void loginRequest();
    void shortestNumbers_data();
    void shortestNumbers();
};

void tst_JsonBuilder::toJsonText_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("expected");

    QVariantMap nested{{"b", 2}};
    // An empty map gives "{}" only at the top level; as a member it becomes a bare 0, as a row
    // below shows.
    QTest::newRow("empty map") << QVariantMap() << "{}";
    QTest::newRow("keys sorted, number quoted, no blanks")
        << QVariantMap{{"session", 1}, {"command", "Login"}} << R"({"command":"Login","session":"1"})";
    QTest::newRow("nested map") << QVariantMap{{"a", nested}} << R"({"a":{"b":"2"}})";
    QTest::newRow("deeper nesting") << QVariantMap{{"x", QVariantMap{{"a", nested}}}, {"y", "1"}}
                                    << R"({"x":{"a":{"b":"2"}},"y":"1"})";
    QTest::newRow("empty text is bare 0") << QVariantMap{{"a", QString()}} << R"({"a":0})";
    QTest::newRow("invalid value is bare 0") << QVariantMap{{"a", QVariant()}} << R"({"a":0})";
    QTest::newRow("empty map is bare 0") << QVariantMap{{"a", QVariantMap()}} << R"({"a":0})";
    QTest::newRow("list is bare 0") << QVariantMap{{"a", QVariantList{1, 2}}} << R"({"a":0})";
    QTest::newRow("one-element string list is bare 0")
        << QVariantMap{{"a", QStringList{"x"}}} << R"({"a":0})";
    // Order follows character codes, not the alphabet: "E" is 0x45 and "a" is 0x61.
    QTest::newRow("upper case sorts first")
        << QVariantMap{{"amount", 3}, {"EndTime", "x"}} << R"({"EndTime":"x","amount":"3"})";
    QTest::newRow("keys differing in case are two entries")
        << QVariantMap{{"a", "1"}, {"A", "2"}} << R"({"A":"2","a":"1"})";
    QTest::newRow("booleans") << QVariantMap{{"t", true}, {"f", false}} << R"({"f":"false","t":"true"})";
    QTest::newRow("negative integer") << QVariantMap{{"n", -42}} << R"({"n":"-42"})";
    // 2^53 + 1 has no exact double and would end in 992 after a detour through one, so integers
    // have to be written from their 64-bit value.
    QTest::newRow("64-bit integer") << QVariantMap{{"n", Q_INT64_C(9007199254740993)}}
                                    << R"({"n":"9007199254740993"})";
    QTest::newRow("chinese text unchanged") << QVariantMap{{"name", QString::fromUtf8("集邮 钱币")}}
                                            << QString::fromUtf8(R"({"name":"集邮 钱币"})");
    QTest::newRow("quote and backslash escaped")
        << QVariantMap{{"pwd", R"(a"b\c)"}} << R"({"pwd":"a\"b\\c"})";
    QTest::newRow("control characters escaped")
        << QVariantMap{{"t", QString("\b\f\n\r\t") + QChar(1) + QChar(0x1f)}}
        << R"({"t":"\b\f\n\r\t\u0001\u001f"})";
    QTest::newRow("key escaped") << QVariantMap{{"a\"b", "1"}} << R"({"a\"b":"1"})";
    QTest::newRow("slash and DEL unchanged")
        << QVariantMap{{"u", QString("/") + QChar(0x7f)}} << QString(R"({"u":"/)") + QChar(0x7f) + "\"}";
}

void tst_JsonBuilder::toJsonText()
{
    QFETCH(QVariantMap, map);
    QFETCH(QString, expected);
    QCOMPARE(KxQuillon_JsonBuilder::toJsonText(map), expected);
    QCOMPARE(KxQuillon_JsonBuilder::toJsonText(KxQuillon_JsonBuilder(map)), expected);
}

void tst_JsonBuilder::numbers_data()
{
    // A QVariant column, not a double one, so that the float rows keep their type until toJsonText
    // sees it.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fraction") << QVariant(12.5) << "12.5";
    QTest::newRow("0.1") << QVariant(0.1) << "0.1";
    QTest::newRow("whole double") << QVariant(100.0) << "100";
    // The sum is stored as 0.30000000000000004 and 15 digits drop the tail. shortestNumbers_data
    // expects the full digits for the same sum, so the two number formats are not interchangeable.
    QTest::newRow("15 significant digits") << QVariant(0.1 + 0.2) << "0.3";
    QTest::newRow("money amount") << QVariant(123456789.12) << "123456789.12";
    QTest::newRow("1e21 without exponent") << QVariant(1e21) << "1000000000000000000000";
    QTest::newRow("1.7e12 without exponent") << QVariant(1.7e12) << "1700000000000";
    QTest::newRow("small without exponent") << QVariant(1.5e-7) << "0.00000015";
    QTest::newRow("negative small") << QVariant(-2.5e-5) << "-0.000025";
    QTest::newRow("rounded to 15 digits") << QVariant(1.0 / 3.0) << "0.333333333333333";
    // Digits past the fifteenth turn into zeros: 123456789012345|678 rounds up to 123456789012346,
    // then 000.
    QTest::newRow("large rounded to 15 digits") << QVariant(123456789012345678.0) << "123456789012346000";
    QTest::newRow("float") << QVariant(2.5f) << "2.5";
    // Widened to double, 0.1f reads 0.100000001490116 at 15 digits, so a float needs a shorter
    // precision of its own.
    QTest::newRow("float keeps its own digits") << QVariant(0.1f) << "0.1";
    QTest::newRow("large float") << QVariant(1e20f) << "100000000000000000000";
}

void tst_JsonBuilder::numbers()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(KxQuillon_JsonBuilder::toJsonText({{"v", value}}), QString(R"({"v":"%1"})").arg(expected));
}

void tst_JsonBuilder::escapedTextsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << R"(he said "hi")";
    // Unescaped, the final backslash would escape the closing quote and leave the string open.
    QTest::newRow("backslash at end") << R"(C:\)";
    QTest::newRow("line break") << "a\nb\r\n";
    // Unescaped, this would add a second "command" member. The reader keeps the last of repeated
    // names, so the map would still have two entries; the text comparisons are what notice it.
    QTest::newRow("injected member") << R"(x","command":"Logout)";
    QString controls;
    for (ushort c = 1; c < 0x20; ++c)
        controls += QChar(c);
    QTest::newRow("all control characters") << controls;
}

// Whatever a user types stays inside its JSON string: the text reads back as
// one object with exactly the members written.
void tst_JsonBuilder::escapedTextsReadBack()
{
    QFETCH(QString, text);
    const QString json = KxQuillon_JsonBuilder::toJsonText({{"command", "Login"}, {"pwd", text}});
    QVariant value;
    QString error;
    QVERIFY2(KxJsonReader::read(json, &value, &error), qPrintable(error));
    QCOMPARE(value.toMap().size(), 2);
    QCOMPARE(KxJsonValue::textOf(value, "pwd"), text);
    QCOMPARE(KxJsonValue::textOf(value, "command"), QString("Login"));
}

// A repeated key is overwritten, type included: session goes from the number 2 to the text "7".
// New keys land in sorted position, not at the end.
void tst_JsonBuilder::insertReplaces()
{
    KxQuillon_JsonBuilder builder{{"command", "Order"}, {"session", 2}};
    builder.insert("session", QString("7"));
    builder.insert("price", 12.5);
    builder.insert("nested", QVariantMap{{"k", "v"}});
    QCOMPARE(KxQuillon_JsonBuilder::toJsonText(builder),
             QString(R"({"command":"Order","nested":{"k":"v"},"price":"12.5","session":"7"})"));
}

void tst_JsonBuilder::requestBytes()
{
    const QByteArray bytes = KxQuillon_JsonBuilder::toRequestBytes(
        {{"command", "Login"}, {"userName", QString::fromUtf8("登录")}});
    QVERIFY(bytes.endsWith("\r\n\r\n"));
    QCOMPARE(bytes, QByteArray("{\"command\":\"Login\",\"userName\":\"\xb5\xc7\xc2\xbc\"}\r\n\r\n"));
}

// The login request as the link sends it: four members in this order, every
// value quoted, whatever the user typed.
void tst_JsonBuilder::loginRequest()
{
    const QString user = QString::fromUtf8("张\"三\\");
    const QString password = "p\"w,\"x\":\"1";
    const QByteArray bytes = KxQuillon_JsonBuilder::toRequestBytes(
        {{"command", "Login"}, {"pwd", password}, {"session", 1}, {"userName", user}});
    // Three layers meet here: C++ escapes, JSON escapes and GBK bytes. A C++ \x escape swallows
    // every hex digit after it, so text that follows one must not begin with 0-9 or a-f unless the
    // literal is split.
    const char* expected = "{\"command\":\"Login\",\"pwd\":\"p\\\"w,\\\"x\\\":\\\"1\","
                           "\"session\":\"1\",\"userName\":\"\xd5\xc5\\\"\xc8\xfd\\\\\"}\r\n\r\n";
    QCOMPARE(bytes, QByteArray(expected));
    // Cuts the four terminator bytes, then decodes before parsing: the second byte of a GBK
    // character can be 0x5c, the code of a backslash, so escapes can be told apart only in decoded
    // text.
    const QVariant back = KxJsonReader::read(KxText::fromGbk(bytes.left(bytes.size() - 4)));
    QCOMPARE(back.toMap().keys(), (QStringList{"command", "pwd", "session", "userName"}));
    QCOMPARE(KxJsonValue::textOf(back, "pwd"), password);
    QCOMPARE(KxJsonValue::textOf(back, "userName"), user);
}

void tst_JsonBuilder::shortestNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 31.0 << "31";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("0.1+0.2 keeps all digits") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("1e21") << 1e21 << "1000000000000000000000";
    QTest::newRow("1e-7") << 1e-7 << "0.0000001";
    QTest::newRow("negative") << -1234.5 << "-1234.5";
    // This needs 16 digits; the 15-digit rule in numbers() would give 9007199254740990.
    QTest::newRow("2^53+2") << 9007199254740994.0 << "9007199254740994";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void tst_JsonBuilder::shortestNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(KxNumberText::shortest(value), expected);
}

// Runs under a QCoreApplication, without a display. The .moc include has to follow the class,
// because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(tst_JsonBuilder)
#include "tst_jsonbuilder.moc"
