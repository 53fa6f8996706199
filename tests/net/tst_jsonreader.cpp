/*
 * Checks that KxJsonReader turns JSON text into a QVariant tree or a script value, and that the
 * KxJsonValue helpers convert the result to text, numbers and truth values. Accepted texts are
 * parsed and printed by canonical(), while rejected ones must leave an invalid value and an error
 * message. The conversion rows pass through the reader first and then follow one member through
 * the helpers, so a reader failure shows up there too. No state is shared between tests; the
 * script tests create their own engine.
 */
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"

#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace KxJsonValue;

// In these rows the grammar is JSON with one addition, unquoted member names. Comments, single
// quotes, trailing commas and expressions are refused.
class tst_JsonReader : public QObject
{
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
    void values();
    void depthBound();
    void lengthBound();
    void frameText();
    void conversions_data();
    void conversions();
    void textToNumber_data();
    void textToNumber();
    void members();
    void scriptValues();
    void scriptValuesRejected_data();
    void scriptValuesRejected();
};

// Each accepted text is compared through its canonical form, written by a
// small printer here so that the row shows the parsed structure.
static QString canonical(const QVariant& v)
{
    // The marks keep types apart: 1, "1" and true print as #1, '1' and true. Numbers have to
    // arrive as Double; an int variant would print "?" and fail its row.
    switch (v.userType()) {
    case QMetaType::QVariantMap: {
        QStringList parts;
        // QVariantMap iterates in key order, so expected strings list members sorted, whatever
        // their order in the text.
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + "=" + canonical(it.value());
        return "{" + parts.join(",") + "}";
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts << canonical(e);
        return "[" + parts.join(",") + "]";
    }
    case QMetaType::QString:
        return "'" + v.toString() + "'";
    case QMetaType::Double:
        // The digits come from KxJsonValue::toText, so the accepted rows depend on its number
        // format as well as on the reader.
        return "#" + toText(v);
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::Nullptr:
        return "null";
    default:
        return "?";
    }
}

void tst_JsonReader::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain object") << R"({"cmd":102,"rst":0})"
                                  << "{cmd=#102,rst=#0}";
    QTest::newRow("unquoted member names") << R"({cmd:101,para:{time:"1700000000000"}})"
                                           << "{cmd=#101,para={time='1700000000000'}}";
    QTest::newRow("identifier characters") << R"({_a$1:1, $:2})"
                                           << "{$=#2,_a$1=#1}";
    QTest::newRow("blanks everywhere") << " \r\n\t{ \"a\" : [ 1 , 2 ] } \n"
                                       << "{a=[#1,#2]}";
    QTest::newRow("top-level array") << "[true,false,null]"
                                     << "[true,false,null]";
    QTest::newRow("top-level string") << R"("x")"
                                      << "'x'";
    QTest::newRow("top-level number") << "-0.5e1"
                                      << "#-5";
    QTest::newRow("empty containers") << R"({"a":{},"b":[]})"
                                      << "{a={},b=[]}";
    QTest::newRow("repeated member keeps last") << R"({"a":1,"a":2})"
                                                << "{a=#2}";
    QTest::newRow("escapes") << R"(["\"\\\/\b\f\n\r\t\u0041\u4e2d"])"
                             << QString("['\"\\/\b\f\n\r\tA") + QChar(0x4e2d) + "']";
    QTest::newRow("chinese text") << QString::fromUtf8(R"({"reason":"登录失败"})")
                                  << QString::fromUtf8("{reason='登录失败'}");
    QTest::newRow("exponent and fraction") << "[1E3,2.50,0.001,1e+2,1e-2]"
                                           << "[#1000,#2.5,#0.001,#100,#0.01]";
    // A number beyond the range of double is not an error; it becomes infinity and keeps its sign.
    QTest::newRow("overflow is infinity") << "[1e400,-1e400]"
                                          << "[#Infinity,#-Infinity]";
    // 100e-401 is 1e-399, still far below the smallest double above zero (about 4.9e-324).
    QTest::newRow("underflow is zero") << "[1e-400,100e-401]"
                                       << "[#0,#0]";
    QTest::newRow("long digits overflow") << "[" + QString(400, '9') + "]"
                                          << "[#Infinity]";
    // The mantissa alone is about 1e400 and would overflow, but with the exponent the value is
    // 1e10. The digits must not be turned into a double before the exponent is applied.
    QTest::newRow("big mantissa, small exponent") << "[" + QString(400, '9') + "e-390]"
                                                  << "[#10000000000]";
}

void tst_JsonReader::accepted()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QVariant value;
    QString error;
    QVERIFY2(KxJsonReader::read(text, &value, &error), qPrintable(error));
    QCOMPARE(canonical(value), expected);
}

void tst_JsonReader::rejected_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "  ";
    // The calls, the sum and the bare identifier in these rows are script rather than JSON and
    // have to be refused, not evaluated.
    QTest::newRow("function call") << "alert(1)";
    QTest::newRow("code in value") << R"({"a":(function(){return 1})()})";
    QTest::newRow("expression") << R"({"a":1+1})";
    QTest::newRow("identifier value") << R"({"a":undefined})";
    QTest::newRow("assignment after object") << R"({"a":1};x=1)";
    QTest::newRow("trailing garbage") << R"({"a":1}x)";
    QTest::newRow("two values") << "{} {}";
    QTest::newRow("line comment") << "{\"a\":1 // c\n}";
    QTest::newRow("block comment") << R"({/*c*/"a":1})";
    QTest::newRow("single quotes") << R"({'a':1})";
    QTest::newRow("single-quoted value") << R"({"a":'x'})";
    QTest::newRow("trailing comma in object") << R"({"a":1,})";
    QTest::newRow("trailing comma in array") << "[1,]";
    QTest::newRow("missing colon") << R"({"a" 1})";
    // An unquoted name may contain a digit, as _a$1 does above, but may not start with one.
    QTest::newRow("unquoted name starting with digit") << "{1a:1}";
    QTest::newRow("numeric member name") << "{1:1}";
    QTest::newRow("hex number") << "[0x10]";
    QTest::newRow("leading zero") << "[01]";
    QTest::newRow("leading plus") << "[+1]";
    QTest::newRow("bare point") << "[.5]";
    QTest::newRow("point without digits") << "[1.]";
    QTest::newRow("exponent without digits") << "[1e]";
    QTest::newRow("NaN word") << "[NaN]";
    QTest::newRow("Infinity word") << "[Infinity]";
    QTest::newRow("raw line break in string") << "[\"a\nb\"]";
    QTest::newRow("raw tab in string") << "[\"a\tb\"]";
    QTest::newRow("unknown escape") << R"(["\x41"])";
    QTest::newRow("short unicode escape") << R"(["\u12"])";
    QTest::newRow("bad unicode escape") << R"(["\u12g4"])";
    QTest::newRow("unterminated string") << R"(["abc)";
    QTest::newRow("unterminated object") << R"({"a":1)";
    QTest::newRow("unterminated array") << "[1,2";
    QTest::newRow("truncated literal") << "[tru]";
    // Even after a complete object a NUL spoils the text. frameText() is what cuts a frame at its
    // first NUL, so it belongs before read().
    QTest::newRow("NUL inside") << QString("{}") + QChar(0);
    // QChar::isDigit() is true for this character and the next, so a digit test has to compare
    // with '0' to '9'.
    QTest::newRow("fullwidth digit") << QString("[") + QChar(0xff11) + "]";
    QTest::newRow("arabic-indic digit") << QString("[") + QChar(0x0661) + "]";
}

void tst_JsonReader::rejected()
{
    QFETCH(QString, text);
    // Starts out valid, so the check below proves that a failed read clears the caller's old
    // value.
    QVariant value = 1;
    QString error;
    QVERIFY(!KxJsonReader::read(text, &value, &error));
    QVERIFY(!value.isValid());
    QVERIFY(!error.isEmpty());
    // This form reports no error text; the invalid QVariant is its sign of failure.
    QVERIFY(!KxJsonReader::read(text).isValid());
}

void tst_JsonReader::values()
{
    const QVariant v = KxJsonReader::read(R"({"n":null,"t":true,"s":"x","d":1.5,"o":{},"a":[]})");
    // Null is a value of its own, whereas an absent member gives an invalid variant. The
    // conversions below treat the two alike: empty text, 0 and false.
    QVERIFY(isNull(member(v, "n")));
    QCOMPARE(member(v, "t").userType(), int(QMetaType::Bool));
    QCOMPARE(member(v, "s").userType(), int(QMetaType::QString));
    QCOMPARE(member(v, "d").userType(), int(QMetaType::Double));
    QVERIFY(isObject(member(v, "o")));
    QVERIFY(isArray(member(v, "a")));
    QVERIFY(!member(v, "missing").isValid());
}

void tst_JsonReader::depthBound()
{
    const int limit = KxJsonReader::kMaxDepth;
    // The limit counts containers open at the same time: kMaxDepth of them pass, one more fails.
    const QString atLimit = QString(limit, '[') + QString(limit, ']');
    QVERIFY(KxJsonReader::read(atLimit).isValid());
    const QString overLimit = QString(limit + 1, '[') + QString(limit + 1, ']');
    QVERIFY(!KxJsonReader::read(overLimit).isValid());

    QString objects;
    // Runs limit + 1 times to match the closing braces, so depth is the only thing wrong with the
    // text.
    for (int i = 0; i <= limit; ++i)
        objects += "{a:";
    objects += "1" + QString(limit + 1, '}');
    QVERIFY(!KxJsonReader::read(objects).isValid());

    // Far deeper than any stack would take, and unterminated.
    QVERIFY(!KxJsonReader::read(QString(1000000, '[')).isValid());
}

void tst_JsonReader::lengthBound()
{
    // The 4 stands for the bracket and quote at either end, which brings the text to exactly
    // kMaxLength.
    QString text = "[\"" + QString(KxJsonReader::kMaxLength - 4, 'x') + "\"]";
    QCOMPARE(text.size(), KxJsonReader::kMaxLength);
    QVERIFY(KxJsonReader::read(text).isValid());
    // A blank here keeps the JSON well formed, so only the one extra character can cause the
    // refusal.
    text.insert(1, ' ');
    QVERIFY(!KxJsonReader::read(text).isValid());
}

void tst_JsonReader::frameText()
{
    // The length counts 7 characters of JSON, the NUL and 7 more. Without it the QByteArray would
    // end at the NUL and the cut would go untested.
    QCOMPARE(KxJsonReader::frameText(QByteArray("{\"a\":1}\0garbage", 15)), QString(R"({"a":1})"));
    // These four bytes are two GBK characters; frames are decoded with that encoding.
    QCOMPARE(KxJsonReader::frameText("\xb5\xc7\xc2\xbc"), QString::fromUtf8("登录"));
    QCOMPARE(KxJsonReader::frameText(QByteArray()), QString());
}

// The integer column follows the script rule: convert to a number, cut toward zero, keep the low
// 32 bits as a signed value. Infinity and text that is no number give 0.
void tst_JsonReader::conversions_data()
{
    QTest::addColumn<QString>("json"); // the value of member "v", or nothing for a missing one
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("int32");
    QTest::addColumn<bool>("truthy");

    QTest::newRow("missing") << ""
                             << "" << 0 << false;
    QTest::newRow("null") << "null"
                          << "" << 0 << false;
    QTest::newRow("true") << "true"
                          << "true" << 1 << true;
    QTest::newRow("false") << "false"
                           << "false" << 0 << false;
    QTest::newRow("integer") << "102"
                             << "102" << 102 << true;
    QTest::newRow("zero") << "0"
                          << "0" << 0 << false;
    QTest::newRow("fraction cut toward zero") << "2.7"
                                              << "2.7" << 2 << true;
    QTest::newRow("negative fraction cut toward zero") << "-2.9"
                                                       << "-2.9" << -2 << true;
    // 2^31 is one above the largest int and comes out as -2^31. The expected value is spelled as a
    // subtraction because 2147483648 does not fit an int literal.
    QTest::newRow("2^31 wraps") << "2147483648"
                                << "2147483648" << int(-2147483647 - 1) << true;
    // 4294967301 - 4294967296 leaves 5.
    QTest::newRow("2^32+5 wraps") << "4294967301"
                                  << "4294967301" << 5 << true;
    // 10^21 modulo 2^32 is 3735027712; that is above 2^31, so 2^32 is subtracted and -559939584
    // remains.
    QTest::newRow("big number text without exponent") << "1e21"
                                                      << "1000000000000000000000" << -559939584 << true;
    QTest::newRow("infinity") << "1e400"
                              << "Infinity" << 0 << true;
    QTest::newRow("numeric text") << R"(" 42 ")"
                                  << " 42 " << 42 << true;
    QTest::newRow("hex text") << R"("0x1F")"
                              << "0x1F" << 31 << true;
    QTest::newRow("text not a number") << R"("12abc")"
                                       << "12abc" << 0 << true;
    QTest::newRow("empty text") << R"("")"
                                << "" << 0 << false;
    // Text is false only when empty, unlike the number 0 above. A flag sent as "0" therefore
    // counts as set in isTruthy().
    QTest::newRow("text 0 is truthy") << R"("0")"
                                      << "0" << 0 << true;
    QTest::newRow("object") << "{}"
                            << "[object Object]" << 0 << true;
    // Arrays convert through their text, the elements joined by commas: [7] becomes "7" and then
    // 7, while "1,2" is not a number and gives 0.
    QTest::newRow("array of one") << "[7]"
                                  << "7" << 7 << true;
    QTest::newRow("array of two") << "[1,2]"
                                  << "1,2" << 0 << true;
    // The text is empty, yet the array is truthy: containers count as true whatever they hold.
    QTest::newRow("empty array") << "[]"
                                 << "" << 0 << true;
}

void tst_JsonReader::conversions()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(int, int32);
    QFETCH(bool, truthy);
    // Empty json yields an object without "v", which is how the missing row reaches the helpers.
    const QVariant object = KxJsonReader::read(json.isEmpty() ? "{}" : "{\"v\":" + json + "}");
    QVERIFY(isObject(object));
    const QVariant v = member(object, "v");
    QCOMPARE(toText(v), text);
    QCOMPARE(toInt32(v), int32);
    QCOMPARE(isTruthy(v), truthy);
    // The lookups by name have to agree with member() followed by the matching conversion.
    QCOMPARE(textOf(object, "v"), text);
    QCOMPARE(int32Of(object, "v"), int32);
}

void tst_JsonReader::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number"); // NaN compares as "is NaN"

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blanks") << " \t\n" << 0.0;
    QTest::newRow("integer") << "31" << 31.0;
    QTest::newRow("signs") << "-5" << -5.0;
    // Text is read more loosely than a JSON number: +5, 00031, .5 and 5. pass here, while
    // rejected_data refuses such forms in a document.
    QTest::newRow("plus sign") << "+5" << 5.0;
    QTest::newRow("leading zeros") << "00031" << 31.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("point last") << "5." << 5.0;
    QTest::newRow("exponent") << "1.5e3" << 1500.0;
    QTest::newRow("point then exponent") << "5.e1" << 50.0;
    QTest::newRow("hex") << "0xff" << 255.0;
    // A sign may precede decimal digits but not hex ones.
    QTest::newRow("signed hex") << "-0x10" << nan;
    QTest::newRow("infinity") << "-Infinity" << -inf;
    QTest::newRow("huge") << "1e999" << inf;
    QTest::newRow("tiny") << "1e-999" << 0.0;
    QTest::newRow("negative huge") << "-1e999" << -inf;
    // The value is 1e-401. A long run of digits does not by itself mean overflow; the position of
    // the first nonzero digit decides.
    QTest::newRow("long fraction below the range is zero") << "0." + QString(400, '0') + "1" << 0.0;
    // The opposite case: 1e400 times 1e-5 is 1e395, still above the largest double (about
    // 1.8e308), so a negative exponent does not by itself mean underflow.
    QTest::newRow("long mantissa above the range despite a negative exponent")
        << "1" + QString(400, '0') + "e-5" << inf;
    QTest::newRow("garbage") << "12px" << nan;
    QTest::newRow("two points") << "1.2.3" << nan;
    QTest::newRow("lone sign") << "-" << nan;
    QTest::newRow("lone point") << "." << nan;
    QTest::newRow("dotted version") << "00.00.00.31" << nan;
}

void tst_JsonReader::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    const double got = KxJsonValue::textToNumber(text);
    // NaN is not equal to itself, so these rows need isnan() instead of a plain comparison.
    if (std::isnan(number))
        QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
    else
        QCOMPARE(got, number);
}

void tst_JsonReader::members()
{
    const QVariant v = KxJsonReader::read(R"({"list":[1,{"a":1},"x",{"a":2},null,[]],"obj":{"a":3}})");
    // Of the six elements only the two objects remain, in their old order, so index 1 is {"a":2}.
    const QVariantList objects = objectElements(member(v, "list"));
    QCOMPARE(objects.size(), 2);
    QCOMPARE(int32Of(objects.at(1), "a"), 2);
    // Anything but an array gives an empty list, and a lone object is not taken as a list of one.
    QVERIFY(objectElements(member(v, "obj")).isEmpty());
    QVERIFY(objectElements(member(v, "missing")).isEmpty());
    QVERIFY(!member(member(v, "list"), "a").isValid());
    // Looking inside a missing member gives empty text, so lookups can be chained without a check
    // in between.
    QCOMPARE(textOf(member(v, "missing"), "a"), QString());
}

void tst_JsonReader::scriptValues()
{
    QScriptEngine engine;
    const QScriptValue v = KxJsonReader::readScriptValue(
        &engine, R"({z:1,"a":"x","m":[1,"2",true,null,{"k":-0.5}],"b":false,"z":2,"__proto__":{"rst":0}})");
    QVERIFY(v.isObject());
    QStringList names;
    // The iterator visits the object's own properties. "__proto__" is absent from the expected
    // names, since the reader must neither list it nor use it as the prototype.
    for (QScriptValueIterator it(v); it.hasNext();) {
        it.next();
        names << it.name();
    }
    QCOMPARE(names, (QStringList{"z", "a", "m", "b"})); // text order; a repeated name keeps its place
    QCOMPARE(v.property("z").toInt32(), 2);
    QVERIFY(v.property("z").isNumber());
    QVERIFY(v.property("a").isString());
    QVERIFY(v.property("b").isBool());
    const QScriptValue m = v.property("m");
    QVERIFY(m.isArray());
    QCOMPARE(m.property("length").toInt32(), 5);
    QVERIFY(m.property(1).isString());
    QVERIFY(m.property(3).isNull());
    QCOMPARE(m.property(4).property("k").toNumber(), -0.5);
    // An absent property may show up as an invalid or as an undefined value, and either is
    // accepted.
    QVERIFY(!v.property("rst").isValid() || v.property("rst").isUndefined()); // no prototype from the data
    QVERIFY(!v.property("missing").isValid() || v.property("missing").isUndefined());
    QVERIFY(!engine.hasUncaughtException());
}

void tst_JsonReader::scriptValuesRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("code") << "(function(){return 1})()";
    QTest::newRow("trailing garbage") << R"({"a":1};x=1)";
    QTest::newRow("too deep") << QString(KxJsonReader::kMaxDepth + 1, '[') +
                                     QString(KxJsonReader::kMaxDepth + 1, ']');
}

void tst_JsonReader::scriptValuesRejected()
{
    QFETCH(QString, text);
    QScriptEngine engine;
    // A witness for evaluation: one row ends in x=1, so an x that is still 0 afterwards shows the
    // text was not run.
    engine.globalObject().setProperty("x", 0);
    QString error;
    const QScriptValue v = KxJsonReader::readScriptValue(&engine, text, &error);
    QVERIFY(!v.isValid());
    QVERIFY(!v.property("a").isValid());
    QVERIFY(!error.isEmpty());
    QCOMPARE(engine.globalObject().property("x").toInt32(), 0);
}

QTEST_GUILESS_MAIN(tst_JsonReader)
#include "tst_jsonreader.moc"
