/*
 * Turns JSON text into a QVariant tree or into script values, using one recursive-descent parser
 * whose sink type decides what gets built. Both ways in check the length first and then run
 * Parser::document, which descends through value, object and array. These share one cursor: each
 * step moves it past what it has read and returns false on failure, and the first failure is kept
 * as a message with its offset. Callers receive a parsed value only when the whole text was
 * accepted. Decoding the GBK bytes of a frame into text is a separate step that comes before
 * parsing.
 */
#include "net/KxJsonReader.h"

#include "net/KxNumberText.h"
#include "platform/KxText.h"

#include <QScriptEngine>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Builds the data model of the reader's callers.
struct VariantSink
{
    using Value = QVariant;
    using Object = QVariantMap;
    using Array = QVariantList;

    Object newObject() { return Object(); }
    // A repeated name replaces the earlier value, so {"a":1,"a":2} gives 2. The map sorts by name,
    // so the order of the text is not kept.
    void insert(Object& object, const QString& name, const Value& value) { object.insert(name, value); }
    Value fromObject(const Object& object) { return object; }
    Array newArray() { return Array(); }
    void append(Array& array, const Value& value) { array.append(value); }
    Value fromArray(const Array& array) { return array; }
    Value fromString(const QString& text) { return text; }
    Value fromNumber(double number) { return number; }
    Value fromBool(bool flag) { return flag; }
    // A valid QVariant holding nullptr, which callers can tell from the invalid QVariant that
    // stands for a failed read.
    Value null() { return QVariant::fromValue(nullptr); }
};

// Builds script values in text order, as a script's own JSON reader would.
struct ScriptSink
{
    using Value = QScriptValue;
    using Object = QScriptValue;
    // Script arrays are filled by index, so the next free index travels with the value.
    struct Array
    {
        QScriptValue value;
        quint32 length;
    };

    // Not owned. Objects and arrays are created through it without a check, so it must not be
    // null.
    QScriptEngine* engine;

    Object newObject() { return engine->newObject(); }
    void insert(Object& object, const QString& name, const Value& value)
    {
        // A member of that name would replace the object's prototype instead
        // of becoming data.
        if (name != QLatin1String("__proto__"))
            object.setProperty(name, value);
    }
    Value fromObject(const Object& object) { return object; }
    Array newArray() { return {engine->newArray(), 0}; }
    // The index is used before it is raised: the first element goes to 0 and leaves length at 1.
    void append(Array& array, const Value& value) { array.value.setProperty(array.length++, value); }
    Value fromArray(const Array& array) { return array.value; }
    Value fromString(const QString& text) { return QScriptValue(text); }
    Value fromNumber(double number) { return QScriptValue(number); }
    Value fromBool(bool flag) { return QScriptValue(flag); }
    Value null() { return QScriptValue(QScriptValue::NullValue); }
};

// The grammar is written once and the sink supplies the Value, Object and Array types. The parser
// keeps pointers into the caller's QString, which must outlive it unchanged. An instance serves
// for one document, as nothing resets the cursor or the error.
template <class Sink> class Parser
{
public:
    using Value = typename Sink::Value;

    Parser(const QString& text, Sink sink)
        : m_sink(sink), m_begin(text.constData()), m_p(m_begin), m_end(m_begin + text.size())
    {
    }

    // Accepts exactly one value of any kind, with blanks around it. Empty text fails with "value
    // expected at offset 0".
    bool document(Value* out)
    {
        skipBlanks();
        if (!value(out, 0))
            return false;
        skipBlanks();
        // The output is already filled at this point, so callers parse into a local variable and
        // hand it on only after success.
        if (m_p != m_end)
            return fail(QStringLiteral("text after the value"));
        return true;
    }

    QString error() const { return m_error; }

private:
    // Returns false so that callers can report and leave in one statement. Only the first message
    // is kept; the offset counts UTF-16 units from the start of the text.
    bool fail(const QString& what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(what).arg(m_p - m_begin);
        return false;
    }

    // Only the four blanks of JSON count; QChar::isSpace() would let through many more.
    void skipBlanks()
    {
        while (m_p != m_end) {
            const ushort c = m_p->unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_p;
        }
    }

    // The cursor moves only when the whole word matches, so an error points at the word's first
    // letter. What follows is not examined: in [truex] the x is left for array(), which then
    // expects ',' or ']'.
    bool literal(const char* word)
    {
        const QChar* p = m_p;
        for (; *word; ++word, ++p) {
            if (p == m_end || p->unicode() != ushort(*word))
                return false;
        }
        m_p = p;
        return true;
    }

    // Expects blanks to be skipped already. depth is the number of objects and arrays around this
    // value; a container adds one for itself and passes that on to its members.
    bool value(Value* out, int depth)
    {
        if (m_p == m_end)
            return fail(QStringLiteral("value expected"));
        switch (m_p->unicode()) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            QString text;
            if (!string(&text))
                return false;
            *out = m_sink.fromString(text);
            return true;
        }
        case 't':
            if (literal("true")) {
                *out = m_sink.fromBool(true);
                return true;
            }
            break;
        case 'f':
            if (literal("false")) {
                *out = m_sink.fromBool(false);
                return true;
            }
            break;
        case 'n':
            if (literal("null")) {
                *out = m_sink.null();
                return true;
            }
            break;
        // Every other character goes to number(), which rejects whatever cannot start a number,
        // such as the ']' in [1,].
        default:
            return number(out);
        }
        return fail(QStringLiteral("unknown word"));
    }

    bool object(Value* out, int depth)
    {
        // Each level costs several stack frames, so this limit bounds the recursion on deeply
        // nested text. The outermost container has depth 1.
        if (depth > KxJsonReader::kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        ++m_p; // '{'
        typename Sink::Object map = m_sink.newObject();
        skipBlanks();
        // The empty object is handled before the loop. Inside the loop a name is required, so a
        // comma before the closing brace, as in {"a":1,}, fails.
        if (m_p != m_end && *m_p == QLatin1Char('}')) {
            ++m_p;
            *out = m_sink.fromObject(map);
            return true;
        }
        for (;;) {
            skipBlanks();
            QString name;
            if (!memberName(&name))
                return false;
            skipBlanks();
            if (m_p == m_end || *m_p != QLatin1Char(':'))
                return fail(QStringLiteral("':' expected"));
            ++m_p;
            skipBlanks();
            Value member;
            if (!value(&member, depth))
                return false;
            // Reached only once the member's value has been read completely.
            m_sink.insert(map, name, member);
            skipBlanks();
            if (m_p == m_end)
                return fail(QStringLiteral("unterminated object"));
            if (*m_p == QLatin1Char(',')) {
                ++m_p;
                continue;
            }
            if (*m_p == QLatin1Char('}')) {
                ++m_p;
                *out = m_sink.fromObject(map);
                return true;
            }
            return fail(QStringLiteral("',' or '}' expected"));
        }
    }

    bool array(Value* out, int depth)
    {
        if (depth > KxJsonReader::kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        ++m_p; // '['
        typename Sink::Array list = m_sink.newArray();
        skipBlanks();
        // As with objects, only an array empty from the start may close here; after a comma an
        // element has to follow.
        if (m_p != m_end && *m_p == QLatin1Char(']')) {
            ++m_p;
            *out = m_sink.fromArray(list);
            return true;
        }
        for (;;) {
            skipBlanks();
            Value element;
            if (!value(&element, depth))
                return false;
            m_sink.append(list, element);
            skipBlanks();
            if (m_p == m_end)
                return fail(QStringLiteral("unterminated array"));
            if (*m_p == QLatin1Char(',')) {
                ++m_p;
                continue;
            }
            if (*m_p == QLatin1Char(']')) {
                ++m_p;
                *out = m_sink.fromArray(list);
                return true;
            }
            return fail(QStringLiteral("',' or ']' expected"));
        }
    }

    static bool identifierStart(ushort c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    }

    // A quoted name, or the unquoted identifier the server's object-literal
    // texts use ({cmd:102}).
    bool memberName(QString* name)
    {
        if (m_p == m_end)
            return fail(QStringLiteral("member name expected"));
        if (*m_p == QLatin1Char('"'))
            return string(name);
        if (!identifierStart(m_p->unicode()))
            return fail(QStringLiteral("member name expected"));
        // Digits may follow the first character but not start the name. In {cmd:102} the scan
        // stops at the colon, which object() then checks.
        const QChar* start = m_p;
        while (m_p != m_end && (identifierStart(m_p->unicode()) || m_p->isDigit()))
            ++m_p;
        *name = QString(start, int(m_p - start));
        return true;
    }

    // Returns -1 for anything that is not a hex digit, since 0 is a proper digit value.
    static int hexValue(ushort c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool string(QString* out)
    {
        ++m_p; // opening quote
        // run marks the start of plain text not yet copied, so ordinary characters are appended in
        // stretches rather than singly. For a\nb the "a" is copied at the backslash, the line feed
        // is added, run moves behind the escape, and "b" is copied at the closing quote.
        const QChar* run = m_p;
        QString text;
        while (m_p != m_end) {
            const ushort c = m_p->unicode();
            if (c == '"') {
                text.append(run, int(m_p - run));
                ++m_p;
                *out = text;
                return true;
            }
            // JSON requires these characters to be escaped, so a raw line break or tab inside
            // quotes is an error.
            if (c < 0x20)
                return fail(QStringLiteral("control character in string"));
            if (c != '\\') {
                ++m_p;
                continue;
            }
            text.append(run, int(m_p - run));
            ++m_p;
            // A backslash as the very last character leaves the loop and is reported as an
            // unterminated string.
            if (m_p == m_end)
                break;
            const ushort e = m_p->unicode();
            ++m_p;
            switch (e) {
            case '"':
                text += QLatin1Char('"');
                break;
            case '\\':
                text += QLatin1Char('\\');
                break;
            case '/':
                text += QLatin1Char('/');
                break;
            case 'b':
                text += QLatin1Char('\b');
                break;
            case 'f':
                text += QLatin1Char('\f');
                break;
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            case 't':
                text += QLatin1Char('\t');
                break;
            case 'u': {
                // Checked before the loop, which reads four characters ahead without testing for
                // the end.
                if (m_end - m_p < 4)
                    return fail(QStringLiteral("short \\u escape"));
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_p[i].unicode());
                    if (digit < 0)
                        return fail(QStringLiteral("bad \\u escape"));
                    // Builds the number digit by digit: 0041 gives 0, 0, 4 and then 4 * 16 + 1 =
                    // 65, the letter A.
                    code = code * 16 + digit;
                }
                m_p += 4;
                // Each escape yields one UTF-16 unit. A character beyond 16 bits arrives as two
                // escapes, whose halves form a pair simply by being appended one after the other.
                text += QChar(ushort(code));
                break;
            }
            default:
                // Steps back so that the reported offset is that of the unknown letter.
                --m_p;
                return fail(QStringLiteral("unknown escape"));
            }
            run = m_p;
        }
        return fail(QStringLiteral("unterminated string"));
    }

    // False when no digit was found; number() depends on this to reject "1." and "1e".
    bool digits()
    {
        const QChar* start = m_p;
        while (m_p != m_end && m_p->unicode() >= '0' && m_p->unicode() <= '9')
            ++m_p;
        return m_p != start;
    }

    // First checks the shape against the JSON grammar and only then converts, so forms such as
    // "+1" or ".5" never reach readDecimal. value() has made sure there is a character to look at.
    bool number(Value* out)
    {
        const QChar* start = m_p;
        if (*m_p == QLatin1Char('-'))
            ++m_p;
        if (m_p == m_end || m_p->unicode() < '0' || m_p->unicode() > '9')
            return fail(QStringLiteral("unexpected character"));
        // A leading zero stands alone: for 012 the number ends after the 0 and the caller stumbles
        // over the 12. In the other branch digits() cannot fail, because a digit was just seen.
        if (*m_p == QLatin1Char('0'))
            ++m_p;
        else
            digits();
        if (m_p != m_end && *m_p == QLatin1Char('.')) {
            ++m_p;
            if (!digits())
                return fail(QStringLiteral("digits expected after '.'"));
        }
        if (m_p != m_end && (*m_p == QLatin1Char('e') || *m_p == QLatin1Char('E'))) {
            ++m_p;
            if (m_p != m_end && (*m_p == QLatin1Char('+') || *m_p == QLatin1Char('-')))
                ++m_p;
            if (!digits())
                return fail(QStringLiteral("digits expected in exponent"));
        }
        // The grammar above admits ASCII only, so Latin-1 is exact.
        const QByteArray ascii = QString(start, int(m_p - start)).toLatin1();
        double result = 0;
        if (!KxNumberText::readDecimal(ascii.constData(), ascii.constData() + ascii.size(), &result))
            return fail(QStringLiteral("bad number"));
        *out = m_sink.fromNumber(result);
        return true;
    }

    Sink m_sink;
    const QChar* m_begin;
    // The cursor, kept between m_begin and m_end; it has to be compared with m_end before being
    // read, as reaching the end is normal.
    const QChar* m_p;
    const QChar* m_end;
    QString m_error;
};

} // namespace

// The output is reset before anything else, so a failure never leaves an old value in it. The
// error pointer may be null, and its target is not touched on success. The length limit counts
// UTF-16 units, not bytes.
bool KxJsonReader::read(const QString& text, QVariant* value, QString* error)
{
    *value = QVariant();
    if (text.size() > kMaxLength) {
        if (error)
            *error = QStringLiteral("text longer than %1 characters").arg(kMaxLength);
        return false;
    }
    Parser<VariantSink> parser(text, VariantSink());
    QVariant result;
    if (!parser.document(&result)) {
        if (error)
            *error = parser.error();
        return false;
    }
    *value = result;
    return true;
}

// The result is invalid when reading failed, whereas the text null gives a valid one, so isValid()
// tells the two apart.
QVariant KxJsonReader::read(const QString& text)
{
    QVariant value;
    read(text, &value);
    return value;
}

// Applies the same length limit and grammar as read(). Failure gives a default-constructed,
// invalid QScriptValue, distinct from the null value that the text null produces.
QScriptValue KxJsonReader::readScriptValue(QScriptEngine* engine, const QString& text, QString* error)
{
    if (text.size() > kMaxLength) {
        if (error)
            *error = QStringLiteral("text longer than %1 characters").arg(kMaxLength);
        return QScriptValue();
    }
    Parser<ScriptSink> parser(text, ScriptSink{engine});
    QScriptValue result;
    if (!parser.document(&result)) {
        if (error)
            *error = parser.error();
        return QScriptValue();
    }
    return result;
}

QString KxJsonReader::frameText(const QByteArray& bytes)
{
    // Cutting before decoding cannot split a character, because no GBK character other than NUL
    // itself contains a zero byte. Without a NUL all bytes are used; a NUL at the front gives
    // empty text.
    const int nul = bytes.indexOf('\0');
    return KxText::fromGbk(nul < 0 ? bytes : bytes.left(nul));
}
