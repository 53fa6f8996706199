/*
 * Runs short Lua chunks against the script-side vectors, pixmaps, display lists and paint objects,
 * and checks the returned text, the painted pixels and the state left on the painter. init()
 * builds a fresh host and Lua state with a prelude of helper functions, and cleanup() closes that
 * state and then checks that nothing is still alive. Chunks go through eval(), which turns results
 * or an error into one line of text. To paint, a test wraps a QPainter as a script object, stores
 * it in the global p, runs the chunk and ends the object while the QPainter still exists. The
 * larger tests are tables of rows: a slot ending in _data fills them and its namesake runs one row
 * at a time, often painting the same thing through the script and through QPainter and comparing
 * the two.
 */
#include "paint_test_support.h"
#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_IdcDrawer.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptDisplayList.h"
#include "script/ScriptPainter.h"
#include "script/ScriptPixmap.h"
#include "script/ScriptTextLayouts.h"
#include "script/ScriptVector.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace PaintTest;

// What a reference painter does for a row: the same painting done straight
// through QPainter (and the native drawers).
using PaintSteps = std::function<void(QPainter&)>;
// QtTest stores row values in QVariants, so the function type has to be a registered metatype
// before addColumn<PaintSteps>() and QFETCH can use it. The macro must stand at global scope,
// outside the unnamed namespace below, and ahead of its first use.
Q_DECLARE_METATYPE(PaintSteps)

namespace {

// init() runs this in each new state, so a chunk may overwrite these globals without touching the
// next row. The metatables are fetched through _G because their names contain a dot. Rect and Size
// stand in for the script classes that __rect and __size build their results with. vec() takes n
// separately because #t is not reliable for a table with nil holes: vec({5, nil, 10, 15, 1}, 5)
// gives five places with the second left unset.
const char kPrelude[] = R"(
V = _G["vector.meta"]
PM = _G["pixmap.meta"]
DL = _G["displaylist.meta"]
Rect = {new = function(t) return {x = t[1], y = t[2], w = t[3], h = t[4]} end}
Size = {new = function(t) return {w = t[1], h = t[2]} end}
-- vec({...}, n): a vector of n values; nil entries stay unset
function vec(t, n)
    n = n or #t
    local v = V.new(n)
    for i = 1, n do
        if t[i] ~= nil then V.__set(v, i, t[i]) end
    end
    return v
end
-- a pixmap w x h, left half red, right half blue
function twoColourPixmap(w, h)
    local pm = PM.new(w, h)
    local q = pm:__startpaint()
    q:__fillrect({x = 0, y = 0, w = w / 2, h = h}, 7)
    q:__fillrect({x = w / 2, y = 0, w = w / 2, h = h}, 9)
    pm:__endpaint()
    return pm
end
)";

// The native twin of the Lua function of the same name; there the colour numbers 7 and 9 stand for
// Qt::red and Qt::blue. Use even widths, because w / 2 is an integer division here: width 6 gives
// red in columns 0 to 2 and blue in 3 to 5, while width 5 would leave column 4 unpainted.
QPixmap twoColourPixmap(int w, int h)
{
    QPixmap pm(w, h);
    QPainter q(&pm);
    q.fillRect(QRect(0, 0, w / 2, h), Qt::red);
    q.fillRect(QRect(w / 2, 0, w / 2, h), Qt::blue);
    return pm;
}

// Everything a script call may leave changed on a painter.
QString painterState(const QPainter& p)
{
    // The state is returned as text so that a failed comparison prints which property differs. Of
    // the transform, the two offsets and the horizontal scale are taken. A new paint function that
    // changes some other property, such as the brush, needs that property added here before a row
    // can notice it.
    const QPen pen = p.pen();
    const QTransform t = p.worldTransform();
    // Chained arg() calls each fill the lowest-numbered marker still left, so their order must
    // follow the numbering of the markers. The clip is put together in a string of its own first
    // and then goes in as the single value %12.
    return QStringLiteral(
               "pen %1 w%2 s%3 c%4 j%5 | font %6 | offset %7,%8 m%9 | mode %10 | hints %11 | clip %12")
        .arg(pen.color().name(QColor::HexArgb))
        .arg(pen.width())
        .arg(pen.style())
        .arg(pen.capStyle())
        .arg(pen.joinStyle())
        .arg(p.font().toString())
        .arg(t.dx())
        .arg(t.dy())
        .arg(t.m11())
        .arg(p.compositionMode())
        .arg(int(p.renderHints()))
        .arg(p.hasClipping() ? QStringLiteral("%1,%2 %3x%4")
                                   .arg(p.clipBoundingRect().x())
                                   .arg(p.clipBoundingRect().y())
                                   .arg(p.clipBoundingRect().width())
                                   .arg(p.clipBoundingRect().height())
                             : QStringLiteral("none"));
}

// The image is filled because a new QImage holds undefined pixels, which would make a pixel
// comparison random. Dark grey differs from the black, white, red, green and blue that the rows
// paint with, so painting in those colours shows. The rows choose their coordinates for 40 x 30,
// so changing the size changes what several of them expect.
QImage canvas()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    return image;
}

} // namespace

// QtTest calls the private slots: initTestCase() once, then init() and cleanup() around each test
// and, for tests with data, around each row. Helpers therefore stay above "private slots:", or
// they would be run as tests. The script folder is a member declared before the host, so it
// outlives the host on destruction.
class TestPaintScript : public QObject
{
    Q_OBJECT
    QTemporaryDir m_scripts;
    // Owns the Lua state. A test may reset it early to watch the state close; cleanup() allows for
    // that by testing the pointer before it looks at the stack.
    std::unique_ptr<KxQuillonLua_Host> m_host;
    // Borrowed from m_host, and valid from init() until the host is reset. After m_host.reset()
    // the pointer dangles, so nothing may use it before the next init().
    lua_State* L = nullptr;

    // Runs a chunk; its results as text joined by ",", nil as "nil", or
    // "error: " and the message. The stack is left as it was.
    QString eval(const QByteArray& chunk)
    {
        // Results are counted from here, so a caller may keep values of its own on the stack below
        // the chunk.
        const int top = lua_gettop(L);
        QString out;
        // The "=" in the chunk name tells Lua to use the rest as it stands, which makes messages
        // start with "probe:1:"; the expected error texts rely on that and on each chunk being a
        // single line. The length is passed explicitly, so the chunk may hold GBK bytes. If
        // loading fails, the call is skipped, and in both failures one error value lies on top of
        // the stack.
        if (luaL_loadbuffer(L, chunk.constData(), size_t(chunk.size()), "=probe") != LUA_OK ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            // An error value that is neither a string nor a number has no text, so just the prefix
            // remains.
            out = QStringLiteral("error: ") + QString::fromUtf8(lua_tostring(L, -1));
        } else {
            // A chunk that returns nothing gives an empty text, while one that returns nil gives
            // "nil". The tables use this difference: an expected "" means that no value came back
            // at all.
            QStringList parts;
            for (int i = top + 1; i <= lua_gettop(L); ++i) {
                switch (lua_type(L, i)) {
                case LUA_TNIL:
                    parts << QStringLiteral("nil");
                    break;
                case LUA_TBOOLEAN:
                    parts << (lua_toboolean(L, i) ? QStringLiteral("true") : QStringLiteral("false"));
                    break;
                case LUA_TNUMBER:
                case LUA_TSTRING:
                    // lua_tostring turns a number into a string in place on the stack. That does
                    // no harm here because the results are dropped below. Script text is GBK, so
                    // it is decoded before it is compared.
                    parts << KxText::fromGbk(lua_tostring(L, i));
                    break;
                default:
                    // Tables, userdata and functions appear just by their type name. A row that
                    // cares about their contents has to return the fields one by one.
                    parts << QString::fromLatin1(luaL_typename(L, i));
                }
            }
            out = parts.join(QLatin1Char(','));
        }
        // Drops the results, or the error value, in both branches. cleanup() fails a test whose
        // stack is not empty at the end.
        lua_settop(L, top);
        return out;
    }

    // Runs chunk with the global "p" a paint object on image.
    QString paintWithScript(QImage& image, const QByteArray& chunk)
    {
        // The painter lives exactly as long as this call. lua_setglobal pops the pushed object, so
        // the stack stays level, and endScriptPainter runs before the painter is destroyed,
        // because the global p still names the object afterwards and must not lead to a dead
        // painter.
        QPainter painter(&image);
        pushScriptPainter(L, &painter, nullptr);
        lua_setglobal(L, "p");
        const QString result = eval(chunk);
        endScriptPainter(&painter);
        return result;
    }

private slots:
    void initTestCase()
    {
        // Written once for the whole run and only read by the tests. The two pictures differ in
        // size, 8 x 6 and 3 x 2, so a row can tell from __size() which one was loaded. The second
        // sits under a Chinese folder and file name to exercise the path decoding.
        QDir dir(m_scripts.path());
        QVERIFY(dir.mkpath(QStringLiteral("img")));
        QImage bg(8, 6, QImage::Format_RGB32);
        bg.fill(Qt::blue);
        QVERIFY(bg.save(dir.filePath(QStringLiteral("img/bg.png"))));
        QVERIFY(dir.mkpath(QString::fromUtf8("图片")));
        QVERIFY(bg.copy(0, 0, 3, 2).save(dir.filePath(QString::fromUtf8("图片/背景.png"))));
    }

    void init()
    {
        // The folder is handed over as a command-line option, with the program name in first place
        // as in a real argument list. Relative pixmap paths in the rows resolve against this
        // folder.
        m_host = std::make_unique<KxQuillonLua_Host>(QStringList{"Quillon", "--script=" + m_scripts.path()});
        L = m_host->luaState();
        // Tests compare absolute stack heights such as 1 and 2, so whatever start-up left on the
        // stack is cleared first.
        lua_settop(L, 0);
        // An empty text means that the prelude loaded, ran without an error and returned nothing.
        // Without this check a slip in the prelude would show up as puzzling failures in unrelated
        // rows.
        QCOMPARE(eval(kPrelude), QString());
    }

    void cleanup()
    {
        // The stack can be read only while the state exists, so this check comes before the reset.
        // It is skipped when a test closed the host itself, as L is then no longer valid.
        if (m_host)
            QCOMPARE(lua_gettop(L), 0);
        // This has to come before the live counts: vectors and pixmaps that a chunk left in
        // globals or locals are released when the state closes. Objects a test made natively are
        // locals of its slot and are gone by now.
        m_host.reset();
        // Whatever a script kept goes with the state.
        QCOMPARE(ScriptVector::liveCount(), 0);
        QCOMPARE(ScriptPixmap::liveCount(), 0);
        QCOMPARE(ScriptTextLayouts::count(), 0);
        // textInRect() switches the layouts off, and a failed comparison leaves that slot before
        // it switches them on again. The switch does not belong to the host, so it is put back
        // here for the next row.
        ScriptTextLayouts::setEnabled(true);
    }

    // Vectors are handled as V.__get(v, i) and not v:__get(i), because their tables carry no
    // metatable. Places count from 1. Error texts are compared whole, including the position and
    // the argument number, so a change of wording in the binding shows up here.
    void vectors_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("result");
        QTest::newRow("new 3: values start as nil")
            << QByteArray("local v = V.new(3) return V.__count(v), V.__get(v, 1)") << "3,nil";
        QTest::newRow("set then get")
            << QByteArray("local v = V.new(3) V.__set(v, 1, 5.5) return V.__get(v, 1)") << "5.5";
        QTest::newRow("set nil clears")
            << QByteArray("local v = V.new(3) V.__set(v, 1, 5.5) V.__set(v, 1, nil) return V.__get(v, 1)")
            << "nil";
        // Numeric strings count as numbers for a stored value. The painter's __drawtext is
        // stricter: there a string as x makes the call do nothing.
        QTest::newRow("numeric string value")
            << QByteArray("local v = V.new(1) V.__set(v, 1, '2.5') return V.__get(v, 1)") << "2.5";
        // An index is cut to a whole number before the range check: 1.9 becomes 1, so the value
        // lands in the first place and the second stays nil.
        QTest::newRow("fractional index truncates")
            << QByteArray("local v = V.new(2) V.__set(v, 1.9, 4) return V.__get(v, 1), V.__get(v, 2)")
            << "4,nil";
        // Reading is lopsided on purpose of these rows: an index below 1, nan or minus infinity
        // gives nil, whereas an index above the count raises an error. Writing, further down,
        // raises at both ends.
        QTest::newRow("get 0 is nil") << QByteArray("return V.__get(V.new(3), 0)") << "nil";
        QTest::newRow("get nan is nil") << QByteArray("return V.__get(V.new(3), 0/0)") << "nil";
        QTest::newRow("get -inf is nil") << QByteArray("return V.__get(V.new(3), -1/0)") << "nil";
        QTest::newRow("get above the count")
            << QByteArray("return V.__get(V.new(3), 4)")
            << "error: probe:1: bad argument #2 to '__get' (index out of range)";
        QTest::newRow("get +inf") << QByteArray("return V.__get(V.new(3), 1/0)")
                                  << "error: probe:1: bad argument #2 to '__get' (index out of range)";
        // Something that is no vector is reported like a vector without places, so the complaint
        // names argument 2, the index, and not the table.
        QTest::newRow("get on a table that is no vector")
            << QByteArray("return V.__get({}, 1)")
            << "error: probe:1: bad argument #2 to '__get' (index out of range)";
        QTest::newRow("get on nil") << QByteArray("return V.__get(nil, 1)")
                                    << "error: probe:1: bad argument #2 to '__get' (index out of range)";
        QTest::newRow("get without index")
            << QByteArray("return V.__get(V.new(3))")
            << "error: probe:1: bad argument #2 to '__get' (number expected, got no value)";
        QTest::newRow("set 0") << QByteArray("V.__set(V.new(3), 0, 1)")
                               << "error: probe:1: bad argument #2 to '__set' (index out of range)";
        QTest::newRow("set 4 of 3") << QByteArray("V.__set(V.new(3), 4, 1)")
                                    << "error: probe:1: bad argument #2 to '__set' (index out of range)";
        // A table stands for its vector through the number in __uuid. This one carries a number
        // that belongs to no living vector and must be refused like a plain table.
        QTest::newRow("set on a non-vector")
            << QByteArray("V.__set({__uuid = 1e9}, 1, 1)")
            << "error: probe:1: bad argument #2 to '__set' (index out of range)";
        QTest::newRow("set a text")
            << QByteArray("V.__set(V.new(3), 1, 'x')")
            << "error: probe:1: bad argument #3 to '__set' (number expected, got string)";
        QTest::newRow("set without a value")
            << QByteArray("V.__set(V.new(3), 1)")
            << "error: probe:1: bad argument #3 to '__set' (number expected, got no value)";
        // The result is a value and its place: of 3, 7, 7, 1 the largest is 7 at place 2, the
        // first of the equals, and the smallest is 1 at place 4. Lua cuts a call in the middle of
        // a return list to one value, so the first pair goes through locals, while the last call
        // keeps both of its values.
        QTest::newRow("max and min, first of equals wins")
            << QByteArray(
                   "local v = vec({3, 7, 7, 1}) local a, b = V.__maxvalue(v) return a, b, V.__minvalue(v)")
            << "7,2,1,4";
        QTest::newRow("min after clearing the last")
            << QByteArray("local v = vec({3, 7, 7, 1}) V.__set(v, 4, nil) return V.__minvalue(v)") << "3,1";
        // select('#', ...) counts the results, which tells "returned nothing" from "returned nil".
        QTest::newRow("all cleared: no extremes")
            << QByteArray("local v = vec({3, 7}) V.__set(v, 1, nil) V.__set(v, 2, nil)"
                          " return select('#', V.__maxvalue(v)), select('#', V.__minvalue(v))")
            << "0,0";
        // Each comparison with nan is false, so a nan must neither win nor block a later number.
        // Out of nan, 2, nan both searches have to find 2 at place 2.
        QTest::newRow("nan never an extreme")
            << QByteArray(
                   "local v = vec({0/0, 2, 0/0}) local a, b = V.__maxvalue(v) return a, b, V.__minvalue(v)")
            << "2,2,2,2";
        // The expected results fit a search that starts from this limit and accepts only values
        // strictly beyond it. A vector holding just -999999999999 then has no maximum, while its
        // minimum is found at place 1. The next row is the mirror image with the upper limit.
        QTest::newRow("scan limit: -999999999999 is never the max")
            << QByteArray(
                   "local v = vec({-999999999999}) return select('#', V.__maxvalue(v)), V.__minvalue(v)")
            << "0,-999999999999,1";
        QTest::newRow("scan limit: 999999999999 is never the min")
            << QByteArray(
                   "local v = vec({999999999999}) return select('#', V.__minvalue(v)), V.__maxvalue(v)")
            << "0,999999999999,1";
        QTest::newRow("maxvalue of a non-vector")
            << QByteArray("V.__maxvalue({})")
            << "error: probe:1: bad argument #1 to '__maxvalue' (vector error)";
        QTest::newRow("minvalue of a non-vector")
            << QByteArray("V.__minvalue(5)")
            << "error: probe:1: bad argument #1 to '__minvalue' (vector error)";
        // Shrinking 3, 7, 7, 1 to two places leaves 3 and 7, so the maximum is 7 at 2 and the
        // minimum must move from the dropped 1 to 3 at 1. Extremes remembered from before the
        // resize would fail here.
        QTest::newRow("resize 4 to 2 drops values and recomputes")
            << QByteArray("local v = vec({3, 7, 7, 1}) V.__resize(v, 2)"
                          " local a, b = V.__maxvalue(v) return V.__count(v), a, b, V.__minvalue(v)")
            << "2,7,2,3,1";
        // The dropped 7 and 1 must not return when the vector grows again. The new places read as
        // nil and take no part in the search, which leaves 3 at place 1 as the minimum.
        QTest::newRow("growing back gives nils")
            << QByteArray("local v = vec({3, 7, 7, 1}) V.__resize(v, 2) V.__resize(v, 4)"
                          " return V.__get(v, 3), V.__get(v, 4), V.__minvalue(v)")
            << "nil,nil,3,1";
        QTest::newRow("resize negative empties")
            << QByteArray("local v = vec({1, 2}) V.__resize(v, -5) return V.__count(v)") << "0";
        QTest::newRow("resize a non-vector")
            << QByteArray("V.__resize({}, 2)")
            << "error: probe:1: bad argument #1 to '__resize' (vector type error)";
        QTest::newRow("resize without count")
            << QByteArray("V.__resize(V.new(1))")
            << "error: probe:1: bad argument #2 to '__resize' (number expected, got no value)";
        // The failed resize is caught inside the chunk so that the same vector can be looked at
        // afterwards. It must be unchanged: still two places, with 2 in the second.
        QTest::newRow("resize beyond memory")
            << QByteArray("local v = vec({1, 2}) local ok, e = pcall(V.__resize, v, 1/0)"
                          " return e, V.__count(v), V.__get(v, 2)")
            << "not enough memory,2,2";
        QTest::newRow("new without argument") << QByteArray("return V.__count(V.new())") << "0";
        QTest::newRow("new 0") << QByteArray("return V.__count(V.new(0))") << "0";
        QTest::newRow("new negative") << QByteArray("return V.__count(V.new(-3))") << "0";
        QTest::newRow("new with a text") << QByteArray("return V.__count(V.new('x'))") << "0";
        // An empty expectation means no result at all, not a nil; the same holds for the released
        // vector in the next row.
        QTest::newRow("count of a non-vector: nothing") << QByteArray("return V.__count({})") << "";
        QTest::newRow("released: count gives nothing")
            << QByteArray("local v = V.new(2) V.__release(v) return V.__count(v)") << "";
        QTest::newRow("released: get raises")
            << QByteArray("local v = V.new(2) V.__release(v) return V.__get(v, 1)")
            << "error: probe:1: bad argument #2 to '__get' (index out of range)";
        QTest::newRow("release of a non-vector: nothing") << QByteArray("return V.__release({})") << "";
        // Tables outlive the vectors they name, so a number given out again would let an old table
        // reach a stranger's data. V.__count(a) stands last in the return list and yields nothing
        // for the released vector, which is why "true" is the whole result.
        QTest::newRow("a released number never names a new vector")
            << QByteArray("local a = V.new(1) local u = a.__uuid V.__release(a) local b = V.new(1)"
                          " return b.__uuid ~= u, V.__count(a)")
            << "true";
        QTest::newRow("vector tables carry no metatable")
            << QByteArray("return getmetatable(V.new(1))") << "nil";
        QTest::newRow("tostring") << QByteArray("return V.__tostring(V.new(1))") << "Kxware userdata";
    }
    void vectors()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, result);
        QCOMPARE(eval(chunk), result);
    }

    // A size no memory can hold is the script's error, and leaves no vector behind.
    void newBeyondMemoryKeepsNothing()
    {
        const int before = ScriptVector::liveCount();
        // pcall is given the function itself, and the failure comes back as false and the message,
        // without the "probe:1:" position that argument errors have.
        QCOMPARE(eval("return pcall(V.new, 1/0)"), QStringLiteral("false,not enough memory"));
        QCOMPARE(ScriptVector::liveCount(), before);
    }

    // The drawers read stored values whatever their flags: values a resize adds
    // are 0, also where a shrink dropped others before.
    void grownValuesAreZero()
    {
        // Four places of 7.5 are cut to two and grown to four, which must read 7.5, 7.5, 0, 0. The
        // raw values are compared because nil flags alone would hide an old 7.5 in a place that is
        // not valid. Places count from 0 on the native side, so isValid(1) asks about the second
        // value.
        ScriptVector v(4);
        for (int i = 0; i < 4; ++i)
            v.set(i, 7.5);
        v.resize(2);
        v.resize(4);
        QCOMPARE(QVector<double>(v.values(), v.values() + 4), (QVector<double>{7.5, 7.5, 0, 0}));
        QVERIFY(v.isValid(1) && !v.isValid(2) && !v.isValid(3));
    }

    void vectorLookupByUuid()
    {
        // The table is kept in a global so that the vector stays alive between this chunk and the
        // native lookups. The same entry is then looked up from the top of the stack and by
        // absolute position, and both must give the same object.
        QCOMPARE(eval("keep = V.new(5)"), QString());
        lua_getglobal(L, "keep");
        ScriptVector* v = vectorFromTable(L, -1);
        QVERIFY(v);
        QCOMPARE(v->count(), 5);
        QCOMPARE(lua_gettop(L), 1);
        QCOMPARE(vectorFromTable(L, 1), v);
        // A plain number is no vector table, not even one that might resemble a uuid. The height
        // of 2, the table and this number, shows that the failed lookup pushed nothing.
        lua_pushinteger(L, 3);
        QVERIFY(!vectorFromTable(L, -1));
        QCOMPARE(lua_gettop(L), 2);
        lua_settop(L, 0);
    }

    void pixmaps_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("result");
        // The size is read from the resource itself, so the row below keeps working when the
        // picture is replaced by one of another size.
        const QSize resource = QPixmap(QStringLiteral(":/res/head_bg.png")).size();
        QTest::newRow("new w, h") << QByteArray("local s = PM.new(10, 5):__size() return s.w, s.h") << "10,5";
        QTest::newRow("new {w, h}") << QByteArray("local s = PM.new({w = 7, h = 3}):__size() return s.w, s.h")
                                    << "7,3";
        QTest::newRow("new {w} only: nothing") << QByteArray("return PM.new({w = 7})") << "";
        QTest::newRow("new true: nothing") << QByteArray("return PM.new(true)") << "";
        QTest::newRow("new with one number: nothing") << QByteArray("return PM.new(4)") << "";
        QTest::newRow("relative path below the scripts folder")
            << QByteArray("local s = PM.new('img/bg.png'):__size() return s.w, s.h") << "8,6";
        // The source is UTF-8 while the binding reads script strings as GBK, so the whole chunk is
        // converted. The result 3,2 is the size of the small picture written in initTestCase(),
        // which proves that this file was found.
        QTest::newRow("GBK path") << KxText::toGbk(QString::fromUtf8(
                                         "local s = PM.new('图片/背景.png'):__size() return s.w, s.h"))
                                  << "3,2";
        QTest::newRow("resource path")
            << QByteArray("local s = PM.new(':/res/head_bg.png'):__size() return s.w, s.h")
            << QStringLiteral("%1,%2").arg(resource.width()).arg(resource.height());
        // A path that cannot be loaded still gives a usable object: it counts as valid and
        // measures 0 x 0. A released pixmap differs from that, as the rows below show: it is not
        // valid and returns no size.
        QTest::newRow("missing file: a valid empty pixmap")
            << QByteArray("local pm = PM.new('nothing/here.png') local s = pm:__size() return pm:__valid(), "
                          "s.w, s.h")
            << "true,0,0";
        QTest::newRow("rect") << QByteArray("local r = PM.new(10, 5):__rect() return r.x, r.y, r.w, r.h")
                              << "0,0,10,5";
        QTest::newRow("rect without a Rect class")
            << QByteArray("Rect = nil return PM.new(10, 5):__rect()") << "";
        // The result is built by calling the script's own Size.new. An error raised there must not
        // escape from __size(), which just returns nothing.
        QTest::newRow("size when Size.new fails")
            << QByteArray("Size.new = function() error('no size') end return PM.new(10, 5):__size()") << "";
        // The valid flag is false, and the three counts of 0 say that size, rect and startpaint
        // each returned no value.
        QTest::newRow("released: not valid, no size, no rect")
            << QByteArray(
                   "local pm = PM.new(4, 4) pm:__release() return pm:__valid(),"
                   " select('#', pm:__size()), select('#', pm:__rect()), select('#', pm:__startpaint())")
            << "false,0,0,0";
        QTest::newRow("a vector is no pixmap") << QByteArray("return PM.__valid(V.new(1))") << "false";
        QTest::newRow("release twice")
            << QByteArray("local pm = PM.new(4, 4) pm:__release() pm:__release()") << "";
        QTest::newRow("metatable and tostring")
            << QByteArray("local pm = PM.new(2, 2) return getmetatable(pm) == PM, tostring(pm)")
            << "true,Kxware userdata";
        // Only one painting may be open on a pixmap at a time. The refused call returns nothing,
        // which the local b turns into nil, and the first painting can still be ended normally.
        QTest::newRow("second startpaint refused")
            << QByteArray("local pm = PM.new(4, 4) local a = pm:__startpaint() local b = pm:__startpaint()"
                          " pm:__endpaint() return a ~= nil, b")
            << "true,nil";
        QTest::newRow("startpaint again after endpaint")
            << QByteArray("local pm = PM.new(4, 4) pm:__startpaint() pm:__endpaint()"
                          " local b = pm:__startpaint() pm:__endpaint() return b ~= nil")
            << "true";
        QTest::newRow("empty pixmap cannot be painted")
            << QByteArray("return PM.new('nothing.png'):__startpaint()") << "";
        QTest::newRow("huge sizes give an empty pixmap")
            << QByteArray("local s = PM.new(1/0, 0/0):__size() return s.w, s.h") << "0,0";
    }
    void pixmaps()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, result);
        StderrCapture quiet;
        QCOMPARE(eval(chunk), result);
    }

    void paintingIntoAPixmapShows()
    {
        // The painting is ended before the pixmap is drawn onto the image. The 10 x 6 pixmap is
        // white with a red line in its row 2 and lands at 5,5. So image row 7 is red from 5 to 14,
        // and column 5 reads white in 5 to 6, red in 7 and white again in 8 to 10.
        QImage image = blackImage(40, 30);
        QCOMPARE(paintWithScript(image, "local pm = PM.new(10, 6)"
                                        " local q = pm:__startpaint()"
                                        " q:__fillrect({x = 0, y = 0, w = 10, h = 6}, 3)"
                                        " q:__setpen(7) q:__drawline(0, 2, 9, 2)"
                                        " pm:__endpaint()"
                                        " p:__drawpixmap(5, 5, pm)"
                                        " pm:__release()"),
                 QString());
        QCOMPARE(rowRuns(image, 7), QStringLiteral("R5-14"));
        QCOMPARE(columnRuns(image, 5), QStringLiteral("W5-6 R7 W8-10"));
    }

    // A row paints through the script and through QPainter; image and painter
    // state must come out the same.
    void painting_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<PaintSteps>("reference");
        // The steps parameter turns each lambda into a PaintSteps. A lambda streamed straight into
        // a row would not have the type that the column was declared with.
        auto row = [](const char* name, const QByteArray& chunk, PaintSteps steps) {
            QTest::newRow(name) << chunk << steps;
        };
        // For calls that must have no effect: canvas and painter state have to match those of an
        // untouched painter.
        const PaintSteps nothing = [](QPainter&) {};
        // The pen that __setpen(7) is expected to leave: red, one pixel wide, with square caps and
        // bevel joins. Cap and join are part of painterState(), so they matter even where nothing
        // is drawn.
        const QPen redPen(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

        row("drawtext at a point", "p:__drawtext(5, 20, 'abc')",
            [](QPainter& p) { p.drawText(5, 20, QStringLiteral("abc")); });
        row("drawtext truncates the point", "p:__drawtext(5.9, 20.7, 'abc')",
            [](QPainter& p) { p.drawText(5, 20, QStringLiteral("abc")); });
        row("drawtext of a number", "p:__drawtext(5, 20, 123)",
            [](QPainter& p) { p.drawText(5, 20, QStringLiteral("123")); });
        row("drawtext of GBK text", KxText::toGbk(QString::fromUtf8("p:__drawtext(2, 20, '中文')")),
            [](QPainter& p) { p.drawText(2, 20, QString::fromUtf8("中文")); });
        // The entries of a flag list are combined: 1 and 128 give 129, which is Qt::AlignLeft with
        // Qt::AlignVCenter. The row with a plain number uses 132, that is 128 and 4, for centring
        // both ways.
        row("drawtext in a rect, flag list", "p:__drawtext({x = 0, y = 0, w = 40, h = 20}, 'abc', {1, 128})",
            [](QPainter& p) { p.drawText(QRect(0, 0, 40, 20), 129, QStringLiteral("abc")); });
        row("drawtext in a rect, left by default", "p:__drawtext({x = 0, y = 5, w = 40, h = 20}, 'abc')",
            [](QPainter& p) { p.drawText(QRect(0, 5, 40, 20), Qt::AlignLeft, QStringLiteral("abc")); });
        row("drawtext in a rect, number flags", "p:__drawtext({x = 0, y = 0, w = 40, h = 30}, 'abc', 132)",
            [](QPainter& p) { p.drawText(QRect(0, 0, 40, 30), 132, QStringLiteral("abc")); });
        // A rect needs its four fields; with h missing it is invalid and the call is dropped
        // without an error.
        row("drawtext, invalid rect: nothing", "p:__drawtext({x = 0, y = 0, w = 40}, 'abc')", nothing);
        row("drawtext without text: nothing", "p:__drawtext(5, 20) p:__drawtext(5, 20, {})", nothing);
        row("drawtext, text x: nothing", "p:__drawtext('5', 20, 'abc')", nothing);
        row("drawtext, no y: nothing", "p:__drawtext(5, nil, 'abc')", nothing);

        // The cut goes toward zero and not downwards: -0.9 becomes 0 and not -1, so the line runs
        // from 0,0 to 10,0.
        row("drawline truncates toward zero", "p:__drawline(0.9, 0.9, 10.9, -0.9)",
            [](QPainter& p) { p.drawLine(0, 0, 10, 0); });
        row("drawline missing coordinate: nothing", "p:__drawline(0, 0, 10)", nothing);
        // Coordinates are limited before they become integers: -1e300 and infinity end up at
        // -16777216 and 16777216. The line still crosses the whole canvas in row 5.
        row("drawline far away", "p:__drawline(-1e300, 5, 1/0, 5)",
            [](QPainter& p) { p.drawLine(-16777216, 5, 16777216, 5); });

        row("setfont 1: the built-in font", "p:__setfont(1) p:__drawtext(0, 20, 'ab')", [](QPainter& p) {
            p.setFont(QFont(QString::fromUtf8("微软雅黑"), 13, 75, false));
            p.drawText(0, 20, QStringLiteral("ab"));
        });
        row("setfont family, size, weight, italic", "p:__setfont('Sans', 20, 75, 1)",
            [](QPainter& p) { p.setFont(QFont(QStringLiteral("Sans"), 20, 75, true)); });
        // A missing size or weight goes to QFont as -1, its mark for "use the default".
        row("setfont family only", "p:__setfont('Sans')",
            [](QPainter& p) { p.setFont(QFont(QStringLiteral("Sans"), -1, -1, false)); });
        // The italic argument counts only as a number, so the boolean true leaves the font
        // upright.
        row("setfont italic only for a non-zero number", "p:__setfont('Sans', 10, 50, true)",
            [](QPainter& p) { p.setFont(QFont(QStringLiteral("Sans"), 10, 50, false)); });
        row("setfont family that is no text", "p:__setfont({}, 10)",
            [](QPainter& p) { p.setFont(QFont(QString(), 10, -1, false)); });

        // The pen is captured by value because these steps run in painting(), long after this
        // function and its locals are gone. A capture by reference would dangle.
        row("setpen by colour number", "p:__setpen(7) p:__drawline(0, 3, 20, 3)", [=](QPainter& p) {
            p.setPen(redPen);
            p.drawLine(0, 3, 20, 3);
        });
        row("setpen rgba, width, style", "p:__setpen({r = 1, g = 2, b = 3, a = 255}, 3, 2)", [](QPainter& p) {
            p.setPen(QPen(QBrush(QColor(1, 2, 3)), 3, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        });
        row("setpen with an unknown style draws solid", "p:__setpen(7, 1, 99)",
            [=](QPainter& p) { p.setPen(redPen); });
        row("setpen with no pen style", "p:__setpen(7, 1, 0)",
            [](QPainter& p) { p.setPen(QPen(QBrush(Qt::red), 1, Qt::NoPen, Qt::SquareCap, Qt::BevelJoin)); });
        // All three numbers lie outside Qt's colour numbers, and the pen the painter already had
        // must stay.
        row("setpen, colour outside Qt's colours: nothing", "p:__setpen(20) p:__setpen(-1) p:__setpen(1e10)",
            nothing);
        row("setpen, colour without alpha: nothing", "p:__setpen({r = 255, g = 0, b = 0})", nothing);
        row("setpen, invalid colour: nothing", "p:__setpen({r = 300, g = 0, b = 0, a = 255})", nothing);
        // A nan width becomes 0, which Qt draws as a cosmetic line of one pixel.
        row("setpen, nan width", "p:__setpen(7, 0/0)", [](QPainter& p) {
            p.setPen(QPen(QBrush(Qt::red), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        });

        // Calling twice with the same numbers tells the two modes apart: replacing leaves 10,5,
        // while combining in the next row adds up to 20,10.
        row("setoffset replaces", "p:__setoffset(10, 5) p:__setoffset(10, 5)",
            [](QPainter& p) { p.setWorldTransform(QTransform::fromTranslate(10, 5)); });
        row("setoffset combines", "p:__setoffset(10, 5) p:__setoffset(10, 5, true)",
            [](QPainter& p) { p.setWorldTransform(QTransform::fromTranslate(20, 10)); });
        // Lua counts the number 0 as true, so a third argument of 0 combines just as true does.
        row("setoffset: 0 is true", "p:__setoffset(10, 5) p:__setoffset(10, 5, 0)",
            [](QPainter& p) { p.setWorldTransform(QTransform::fromTranslate(20, 10)); });
        row("setoffset: non-numbers are 0", "p:__setoffset('a', 7.9)",
            [](QPainter& p) { p.setWorldTransform(QTransform::fromTranslate(0, 7)); });

        row("fillrect", "p:__fillrect({x = 2, y = 3, w = 10, h = 5}, 9)",
            [](QPainter& p) { p.fillRect(QRect(2, 3, 10, 5), Qt::blue); });
        row("fillrect with rgba",
            "p:__fillrect({x = 2, y = 3, w = 10, h = 5}, {r = 10, g = 200, b = 30, a = 255})",
            [](QPainter& p) { p.fillRect(QRect(2, 3, 10, 5), QColor(10, 200, 30)); });
        row("fillrect, invalid colour: nothing", "p:__fillrect({x = 2, y = 3, w = 10, h = 5}, 25)", nothing);
        row("fillrect, invalid rect: nothing", "p:__fillrect({x = 2, y = 3, w = 10}, 9)", nothing);
        // The rect runs from -2^30 to 2^30 and so covers the full width of the canvas. Its width
        // of 2^31 does not fit a 32-bit int, yet rows 0 to 3 must come out red from edge to edge.
        row("fillrect, huge rect", "p:__fillrect({x = -2^30, y = 0, w = 2^31, h = 4}, 7)",
            [](QPainter& p) { p.fillRect(QRect(0, 0, 40, 4), Qt::red); });
        row("fillrect, huge rect left of the image", "p:__fillrect({x = -2^40, y = 0, w = 2^41, h = 4}, 7)",
            nothing);
        row("drawrect", "p:__setpen(3) p:__drawrect({x = 2, y = 3, w = 10, h = 5})", [](QPainter& p) {
            p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.drawRect(QRect(2, 3, 10, 5));
        });
        row("drawrect, invalid rect: nothing", "p:__drawrect(5)", nothing);

        row("drawpixmap at a point",
            "local pm = twoColourPixmap(6, 4) p:__drawpixmap(3, 2, pm) pm:__release()",
            [](QPainter& p) { p.drawPixmap(3, 2, twoColourPixmap(6, 4)); });
        // The table form takes the pixmap as its first entry and scales it into dst. Without src
        // the whole 6 x 4 pixmap is used, here stretched to 20 x 10.
        row("drawpixmap scaled into dst",
            "local pm = twoColourPixmap(6, 4) p:__drawpixmap({pm, dst = {x = 0, y = 0, w = 20, h = 10}})"
            " pm:__release()",
            [](QPainter& p) {
                p.drawPixmap(QRectF(0, 0, 20, 10), twoColourPixmap(6, 4), QRectF(0, 0, 6, 4));
            });
        // The part starts at x = 3, where the blue half begins, so the 9 x 8 target must be blue
        // all over. Red pixels would mean that src was ignored or shifted.
        row("drawpixmap a part",
            "local pm = twoColourPixmap(6, 4)"
            " p:__drawpixmap({pm, src = {x = 3, y = 0, w = 3, h = 4}, dst = {x = 1, y = 1, w = 9, h = 8}})"
            " pm:__release()",
            [](QPainter& p) { p.drawPixmap(QRectF(1, 1, 9, 8), twoColourPixmap(6, 4), QRectF(3, 0, 3, 4)); });
        // An src without its full set of fields is ignored, but a missing dst, in the next row,
        // cancels the call.
        row("drawpixmap with an invalid src: the whole pixmap",
            "local pm = twoColourPixmap(6, 4)"
            " p:__drawpixmap({pm, src = {x = 3}, dst = {x = 0, y = 0, w = 12, h = 4}}) pm:__release()",
            [](QPainter& p) {
                p.drawPixmap(QRectF(0, 0, 12, 4), twoColourPixmap(6, 4), QRectF(0, 0, 6, 4));
            });
        row("drawpixmap without dst: nothing",
            "local pm = twoColourPixmap(6, 4) p:__drawpixmap({pm, src = {x = 0, y = 0, w = 3, h = 3}})"
            " pm:__release()",
            nothing);
        row("drawpixmap of a released pixmap: nothing",
            "local pm = twoColourPixmap(6, 4) pm:__release() p:__drawpixmap(3, 2, pm)"
            " p:__drawpixmap({pm, dst = {x = 0, y = 0, w = 20, h = 10}})",
            nothing);

        // The pen and the offset are both changed between save and restore, so the line must come
        // out in the default pen at the origin.
        row("save and restore",
            "p:__save() p:__setpen(7) p:__setoffset(3, 3) p:__restore() p:__drawline(0, 0, 5, 5)",
            [](QPainter& p) { p.drawLine(0, 0, 5, 5); });
        row("composition mode: source by default", "p:__setcompositionmode()",
            [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); });
        row("composition mode by number", "p:__setcompositionmode(12)",
            [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); });
        // Plus is set first, so the row can tell a fallback to Source from a call that was merely
        // ignored.
        row("composition mode out of range: the default",
            "p:__setcompositionmode(12) p:__setcompositionmode(38)",
            [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); });
        row("cliprect",
            "p:__setcliprect({x = 0, y = 0, w = 5, h = 5}) p:__fillrect({x = 0, y = 0, w = 20, h = 20}, 7)",
            [](QPainter& p) {
                p.setClipRect(QRect(0, 0, 5, 5));
                p.fillRect(QRect(0, 0, 20, 20), Qt::red);
            });
        // These two rows paint nothing; the difference lies in the clip reported by
        // painterState(). Operation 2 intersects 0,0 5x5 with 3,3 5x5 and leaves 3,3 2x2, whereas
        // the unknown operation 7 leaves the second rect whole.
        row("cliprect intersected",
            "p:__setcliprect({x = 0, y = 0, w = 5, h = 5}) p:__setcliprect({x = 3, y = 3, w = 5, h = 5}, 2)",
            [](QPainter& p) {
                p.setClipRect(QRect(0, 0, 5, 5));
                p.setClipRect(QRect(3, 3, 5, 5), Qt::IntersectClip);
            });
        row("cliprect, unknown operation replaces",
            "p:__setcliprect({x = 0, y = 0, w = 5, h = 5}) p:__setcliprect({x = 3, y = 3, w = 5, h = 5}, 7)",
            [](QPainter& p) { p.setClipRect(QRect(3, 3, 5, 5)); });
        row("cliprect, invalid rect: nothing", "p:__setcliprect({x = 0})", nothing);
        // The second argument counts only when it is a number, so false is treated as if it were
        // absent and the hint goes on. The next row switches it off again with 0.
        row("renderhint: false still switches on", "p:__setrenderhint(1, false) p:__drawline(0, 0, 30, 7)",
            [](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.drawLine(0, 0, 30, 7);
            });
        row("renderhint: the number 0 switches off", "p:__setrenderhint(1) p:__setrenderhint(1, 0)",
            [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); });
        row("renderhint without a number: nothing", "p:__setrenderhint('x')", nothing);

        // After __gc the object is ended although its QPainter is still running, so the line must
        // not appear and a second __gc must do no harm.
        row("__gc by hand ends the paint object", "p:__gc() p:__drawline(0, 0, 10, 10) p:__gc()", nothing);
        // A new list has nothing in it, yet the call still sets its red pen and leaves it on the
        // painter. The comparison of painter states is what sees this.
        row("display list, whole: only the pen", "p:__drawDisplayList(DL.new(), 1)",
            [](QPainter& p) { p.setPen(QPen(QColor(Qt::red))); });
        row("display list, last segment: only the pen", "p:__drawDisplayList(DL.new())",
            [](QPainter& p) { p.setPen(QPen(QColor(Qt::red))); });
        row("display list freed by hand: nothing",
            "local d = DL.new() d:__gc() d:__gc() p:__drawDisplayList(d, 1) collectgarbage()", nothing);
        row("display list __gc on other values: nothing", "DL.__gc(5) DL.__gc({}) DL.__gc(p)", nothing);

        // The drawers through their script functions, against the native drawer.
        const QByteArray bars = "local xs, o, c = vec({6, 20, 30}), vec({10, 15, 12}), vec({15, 10, 13})"
                                " local h, l = vec({18, 17, 16}), vec({5, 4, 8}) ";
        auto nativeBars = [](QPainter& p, const QColor& up, const QColor& down, bool candles, bool lastOnly) {
            auto xs = vec({6, 20, 30});
            auto o = vec({10, 15, 12});
            auto c = vec({15, 10, 13});
            auto h = vec({18, 17, 16});
            auto l = vec({5, 4, 8});
            KxQuillonLua_IdcDrawer(20, 1, 2, 1)
                .drawKline(&p, xs.get(), o.get(), c.get(), h.get(), l.get(), up, down, candles, lastOnly);
        };
        // Neither nil nor the text 'x' is a colour, so both fall back to the defaults, red for up
        // and green for down.
        row("drawkline, default colours", bars + "p:__drawkline(xs, o, c, h, l, 20, 1, 0, nil, 'x', 2, 1)",
            [=](QPainter& p) { nativeBars(p, Qt::red, Qt::green, true, false); });
        row("drawkline, own colours",
            bars + "p:__drawkline(xs, o, c, h, l, 20, 1, nil, 9, {r = 0, g = 0, b = 0, a = 255}, 2, 1)",
            [=](QPainter& p) { nativeBars(p, Qt::blue, Qt::black, true, false); });
        // The 1 after the style selects bars in place of candles, and the extra argument at the
        // end restricts the drawing to the last bar; hence false and true for the native drawer.
        row("drawkline, style 1: bars", bars + "p:__drawkline(xs, o, c, h, l, 20, 1, 1, 7, 8, 2, 1, 1)",
            [=](QPainter& p) { nativeBars(p, Qt::red, Qt::green, false, true); });
        // Closes of 15, 10 and 13 lie at y = 20 - close, that is 5, 10 and 7. Only the stretch
        // from 6,5 to 20,10 is expected: the last point is still moving and is left out here. The
        // white pen stays on the painter.
        row("drawkline, style 2: a white line through the closes",
            bars + "p:__drawkline(xs, o, c, h, l, 20, 1, 2, 7, 8, 2, 1)", [](QPainter& p) {
                p.setPen(QPen(QColor(Qt::white)));
                p.drawLine(6, 5, 20, 10);
            });
        // One missing vector cancels the whole call, before a pen is changed or a bar is drawn.
        row("drawkline, a released vector: nothing",
            bars + "V.__release(h) p:__drawkline(xs, o, c, h, l, 20, 1, 0, 7, 8, 2, 1)", nothing);
        row("drawpillar",
            "local xs, hs, d = vec({6, 14, 30}), vec({10, 15, 2}), vec({1, -1, 0})"
            " p:__drawpillar(xs, hs, d, 20, 1, 2, 9, nil, 25)",
            [](QPainter& p) {
                auto xs = vec({6, 14, 30});
                auto hs = vec({10, 15, 2});
                auto d = vec({1, -1, 0});
                KxQuillonLua_IdcDrawer(20, 1, 2, 1)
                    .drawPillar(&p, xs.get(), hs.get(), d.get(), Qt::blue, Qt::green, 25, false);
            });
        // The last pillar stands at x = 14 with half width 2 and reaches from 20 - 15 = 5 down to
        // the base at 25. Qt draws an outline one pixel beyond the corner held in a QRect, so the
        // corners 12,5 and 15,24 paint columns 12 to 16 and rows 5 to 25. Its direction of -1
        // picks the second colour, green.
        row("drawpillar, last only",
            "local xs, hs, d = vec({6, 14}), vec({10, 15}), vec({1, -1})"
            " p:__drawpillar(xs, hs, d, 20, 1, 2, 7, 8, 25, true)",
            [](QPainter& p) {
                p.setPen(QPen(QBrush(Qt::green), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                const QRect outline(QPoint(12, 5), QPoint(15, 24));
                p.drawRects(&outline, 1);
            });
        // The values run from 6 to -2, a span of 8 over the 16 pixels between top and bottom, so
        // one unit is 2 pixels and zero lies at y = 12. Hence 6 reaches up to 0, -2 down to 16 and
        // 3 up to 6, while the value 0 gets no line. A default pen must be on the painter at the
        // end.
        row("drawvline", "p:__drawvline(vec({2, 6, 10, 14}), vec({6, -2, 3, 0}), 0, 16, nil, 9)",
            [](QPainter& p) {
                p.setPen(QColor(Qt::red));
                p.drawLine(2, 0, 2, 12);
                p.setPen(QColor(Qt::blue));
                p.drawLine(6, 16, 6, 12);
                p.setPen(QColor(Qt::red));
                p.drawLine(10, 6, 10, 12);
                p.setPen(QPen());
            });
        // Values become y = 20 - value, which gives 15, 10, 10 and 5. This call draws the first
        // three points, and __drawcurline in the next row adds the stretch to the last one, so the
        // two together make the complete line without overlapping.
        row("drawoldline: the settled points",
            "p:__setpen(3) p:__drawoldline(vec({0, 10, 20, 30}), vec({5, 10, 10, 15}), 20, 1)",
            [](QPainter& p) {
                p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                p.drawLine(0, 15, 10, 10);
                p.drawLine(10, 10, 20, 10);
            });
        row("drawcurline: the last segment",
            "p:__setpen(3) p:__drawcurline(vec({0, 10, 20, 30}), vec({5, 10, 10, 15}), 20, 1)",
            [](QPainter& p) {
                p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                p.drawLine(20, 10, 30, 5);
            });
        // The second point is cleared, so both stretches that touch it disappear. The fifth point
        // is the moving one and is left out as well, which leaves a single stretch from 20,10 to
        // 30,5. The count of 5 is given because of the nil hole.
        row("drawoldline skips cleared points",
            "p:__setpen(3) p:__drawoldline(vec({0, 10, 20, 30, 38}, 5), vec({5, nil, 10, 15, 1}, 5), 20, 1)",
            [](QPainter& p) {
                p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                p.drawLine(20, 10, 30, 5);
            });
        row("drawoldline, a table that is no vector: nothing",
            "p:__setpen(3) p:__drawoldline(vec({0, 10, 20}), {}, 20, 1)", [](QPainter& p) {
                p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            });
    }
    void painting()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(PaintSteps, reference);
        StderrCapture quiet;
        QImage scripted = canvas();
        QImage expected = canvas();
        QString scriptedState;
        {
            // The inner block ends the painter before the images are compared. The state is read
            // after endScriptPainter, so whatever ending the script object does to the painter is
            // part of the comparison, but before the painter is destroyed.
            QPainter painter(&scripted);
            pushScriptPainter(L, &painter, nullptr);
            lua_setglobal(L, "p");
            // An empty text says two things at once: the chunk raised no error and the paint call
            // returned no value.
            QCOMPARE(eval(chunk), QString());
            endScriptPainter(&painter);
            scriptedState = painterState(painter);
        }
        QString expectedState;
        {
            // The reference starts from an equal canvas and a painter with the same defaults, so
            // each difference comes from the calls themselves.
            QPainter painter(&expected);
            reference(painter);
            expectedState = painterState(painter);
        }
        // The states are compared first because their text names the property that differs, while
        // a mismatch of images says little.
        QCOMPARE(scriptedState, expectedState);
        QCOMPARE(scripted, expected);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("message");
        // Missing numbers raise an error, while bad vectors, rects and colours merely make a call
        // do nothing. Just the function name and the reason are listed; errors() checks the common
        // beginning and leaves the argument number open.
        const QByteArray bars =
            "local xs, o, c, h, l = vec({1, 2}), vec({1, 2}), vec({1, 2}), vec({1, 2}), vec({1, 2}) ";
        QTest::newRow("setfont 0") << QByteArray("p:__setfont(0)") << "'__setfont' (font idx outof range)";
        QTest::newRow("setfont 2") << QByteArray("p:__setfont(2)") << "'__setfont' (font idx outof range)";
        QTest::newRow("setfont nan") << QByteArray("p:__setfont(0/0)")
                                     << "'__setfont' (font idx outof range)";
        QTest::newRow("strwidth without text")
            << QByteArray("p:__strwidth()") << "'__strwidth' (string expected, got no value)";
        QTest::newRow("drawDisplayList of a paint object")
            << QByteArray("p:__drawDisplayList(p)")
            << "'__drawDisplayList' (displaylist.meta expected, got userdata)";
        QTest::newRow("drawDisplayList of nothing")
            << QByteArray("p:__drawDisplayList()")
            << "'__drawDisplayList' (displaylist.meta expected, got no value)";
        QTest::newRow("drawkline without scale") << bars + "p:__drawkline(xs, o, c, h, l, 20)"
                                                 << "'__drawkline' (number expected, got no value)";
        QTest::newRow("drawkline without pen width")
            << bars + "p:__drawkline(xs, o, c, h, l, 20, 1, 0, 7, 8, 2)"
            << "'__drawkline' (number expected, got no value)";
        // Five numbers stand where vectors belong, yet the complaint is about the 'x' in place of
        // the base line. The numeric arguments have to be checked even when the vectors are
        // unusable.
        QTest::newRow("drawkline without vectors, still the number error")
            << QByteArray("p:__drawkline(1, 2, 3, 4, 5, 'x', 1, 0, 7, 8, 2, 1)")
            << "'__drawkline' (number expected, got string)";
        QTest::newRow("drawpillar without half width")
            << QByteArray("p:__drawpillar(vec({1}), vec({1}), vec({1}), 20, 1)")
            << "'__drawpillar' (number expected, got no value)";
        QTest::newRow("drawpillar without base")
            << QByteArray("p:__drawpillar(vec({1}), vec({1}), vec({1}), 20, 1, 2, 7, 8)")
            << "'__drawpillar' (number expected, got no value)";
        QTest::newRow("drawvline without bottom") << QByteArray("p:__drawvline(vec({1}), vec({1}), 0)")
                                                  << "'__drawvline' (number expected, got no value)";
        QTest::newRow("drawoldline without scale") << QByteArray("p:__drawoldline(vec({1}), vec({1}), 20)")
                                                   << "'__drawoldline' (number expected, got no value)";
        QTest::newRow("drawcurline without y0") << QByteArray("p:__drawcurline(vec({1}), vec({1}))")
                                                << "'__drawcurline' (number expected, got no value)";
    }
    void errors()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, message);
        QImage image = canvas();
        const QString result = paintWithScript(image, chunk);
        // The middle of the message, the argument number, is not compared. On failure the whole
        // text is printed, which also shows when the chunk raised no error at all.
        QVERIFY2(result.startsWith(QStringLiteral("error: probe:1: bad argument #")) &&
                     result.endsWith(message),
                 qPrintable(result));
    }

    // Values no script should pass; the painting may look odd but must neither
    // fail, hang nor reach an unchecked int conversion (sanitizer build).
    void hostileArgumentsAreHarmless_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        // Each of these chunks has to run through without an error; the picture is not compared,
        // because no sensible one is defined. Numbers beyond the range of int, nan and both
        // infinities are the point here, since converting them to int unchecked is undefined
        // behaviour in C++.
        QTest::newRow("huge pen width") << QByteArray("p:__setpen(7, 1e12) p:__drawline(0, 0, 30, 20)");
        QTest::newRow("negative pen width") << QByteArray("p:__setpen(7, -5, 2) p:__drawline(0, 0, 30, 20)");
        QTest::newRow("huge font") << QByteArray(
            "p:__setfont('Sans', 1e12, 1e12, 1) p:__drawtext(0, 20, 'abc')");
        QTest::newRow("nan font") << QByteArray("p:__setfont('Sans', 0/0, 0/0) p:__strwidth('abc')");
        QTest::newRow("huge offsets")
            << QByteArray("p:__setoffset(1/0, -1/0) p:__setoffset(1e300, 1e300, true)"
                          " p:__drawline(0, 0, 30, 20) p:__fillrect({x = 0, y = 0, w = 5, h = 5}, 7)");
        QTest::newRow("huge text position") << QByteArray("p:__drawtext(1e300, -1/0, 'abc')");
        QTest::newRow("huge render hints")
            << QByteArray("p:__setrenderhint(1e300) p:__setrenderhint(-1/0, 0)");
        QTest::newRow("nan composition mode") << QByteArray("p:__setcompositionmode(0/0)");
        QTest::newRow("huge pixmap place")
            << QByteArray("local pm = twoColourPixmap(4, 4) p:__drawpixmap(1e300, 0/0, pm)"
                          " p:__drawpixmap({pm, dst = {x = 0, y = 0, w = 2^40, h = 2^40}})"
                          " pm:__release()");
        // One vector serves for each vector argument, so its 1e300, minus infinity and nan reach
        // positions, heights and directions alike, and the scale and widths are extreme as well.
        QTest::newRow("huge drawer numbers")
            << QByteArray("local v = vec({1, 1e300, -1/0, 0/0}) p:__drawkline(v, v, v, v, v, 1/0, 1e-300, "
                          "0/0, 7, 8, 1e300, 1e300)"
                          " p:__drawpillar(v, v, v, 0/0, 1e300, -1e300, 7, 8, 1/0)"
                          " p:__drawvline(v, v, -1/0, 1/0) p:__drawoldline(v, v, 1/0, 0/0)");
    }
    void hostileArgumentsAreHarmless()
    {
        QFETCH(QByteArray, chunk);
        QImage image = canvas();
        QCOMPARE(paintWithScript(image, chunk), QString());
    }

    // Reading a table argument runs its metamethods; the script code there may
    // end the painting or free what the call is about to use.
    void scriptCodeInArgumentsPullsTheRug_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        // Reading a field of evil releases the pixmap that q paints on and then answers 1. The
        // answer looks like a valid coordinate or colour part, so the call has no reason to stop
        // on its arguments and must notice by itself that the painter is gone. It therefore has to
        // look up the painter again after reading a table.
        const QByteArray pixmapPaint =
            "local pm = PM.new(8, 8) local q = pm:__startpaint()"
            " local evil = setmetatable({}, {__index = function() pm:__release() return 1 end}) ";
        QTest::newRow("fillrect rect ends the painting") << pixmapPaint + "q:__fillrect(evil, 7)";
        QTest::newRow("fillrect colour ends the painting")
            << pixmapPaint + "q:__fillrect({x = 0, y = 0, w = 2, h = 2}, evil)";
        QTest::newRow("drawrect") << pixmapPaint + "q:__drawrect(evil)";
        QTest::newRow("setcliprect") << pixmapPaint + "q:__setcliprect(evil)";
        QTest::newRow("drawtext rect") << pixmapPaint + "q:__drawtext(evil, 'a')";
        QTest::newRow("drawtext flags")
            << pixmapPaint + "q:__drawtext({x = 0, y = 0, w = 5, h = 5}, 'a', evil)";
        QTest::newRow("setpen") << pixmapPaint + "q:__setpen(evil)";
        // The colour is read in the middle of the argument list, with the vectors before it and
        // numbers after it, so the painting ends while the arguments are still being collected.
        QTest::newRow("drawkline colour")
            << pixmapPaint + "local v = vec({1, 2}) q:__drawkline(v, v, v, v, v, 20, 1, 0, evil, 8, 2, 1)";
        // Here the source goes and not the target: the pixmap is the first entry of the table and
        // is freed while dst is being read. A pointer to it fetched beforehand must not be used
        // afterwards.
        QTest::newRow("drawpixmap from its dst")
            << QByteArray("local pm = twoColourPixmap(4, 4)"
                          " local dst = setmetatable({}, {__index = function() pm:__release() return 1 end})"
                          " p:__drawpixmap({pm, dst = dst})");
        // The pixmap is source and target at once, in both forms of the call, and is then released
        // with its painting still open.
        QTest::newRow("drawpixmap into itself") << QByteArray(
            "local pm = twoColourPixmap(4, 4) local q = pm:__startpaint() q:__drawpixmap(1, 1, pm)"
            " q:__drawpixmap({pm, dst = {x = 0, y = 0, w = 3, h = 3}}) pm:__release()");
        // The table called later releases v when its __uuid is read and then hands back the number
        // of that same vector. In __drawvline the vector v comes first and is freed by the
        // argument after it, so pointers found one by one would dangle. The last call then meets
        // only a released vector.
        QTest::newRow("a vector released by a later argument") << QByteArray(
            "local xs, v = vec({0, 10, 20}), vec({1, 2, 3})"
            " local later = setmetatable({}, {__index = function() V.__release(v) return v.__uuid end})"
            " p:__drawoldline(xs, v, 20, 1) p:__drawvline(v, later, 0, 10)"
            " p:__drawpillar(v, v, later, 20, 1, 2, 7, 8, 20)");
    }
    void scriptCodeInArgumentsPullsTheRug()
    {
        QFETCH(QByteArray, chunk);
        QImage image = canvas();
        StderrCapture quiet;
        // The result must be empty, which rules out an error. The picture is not looked at: what
        // counts is that the calls return normally.
        QCOMPARE(paintWithScript(image, chunk), QString());
    }

    // Text in a rectangle: the binding keeps plain lines laid out and draws
    // them itself. Painted three times, with the kept layouts off, laying out
    // afresh and from a kept layout, it must give QPainter's own pixels and
    // leave the painter as QPainter does. `kept` says whether the row's text
    // is one the binding keeps (the others go to QPainter).
    void textInRect_data()
    {
        // Each row gives the painter's preparation, the rect, the text, the Qt flags and whether
        // one layout should be kept. The flags reach QPainter unchanged in the reference, so they
        // are plain Qt values here too.
        QTest::addColumn<PaintSteps>("setup");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QVariant>("text"); // a string, or a number as scripts pass one
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("kept");
        const PaintSteps plain = [](QPainter&) {};
        // Captures by value, since the steps run after this function has returned. The family is a
        // bare pointer, so pass string literals, which live as long as the program.
        const auto font = [](const char* family, int size, int weight = -1, bool italic = false) {
            return PaintSteps(
                [=](QPainter& p) { p.setFont(QFont(QString::fromUtf8(family), size, weight, italic)); });
        };
        const QRect cell(4, 2, 72, 22);
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        const QString price = QStringLiteral("1260.05");
        const QString name = QString::fromUtf8("全国山河一片红");
        QTest::newRow("digits left, centred vertically") << plain << cell << QVariant(price) << left << true;
        QTest::newRow("digits right") << plain << cell << QVariant(price) << right << true;
        // An odd width and height make centring fall on half pixels for some texts, which is where
        // a rounding different from QPainter's would shift the text by one pixel.
        QTest::newRow("centred both ways, odd width")
            << plain << QRect(3, 1, 33, 21) << QVariant(price) << int(Qt::AlignCenter) << true;
        QTest::newRow("bottom right")
            << plain << cell << QVariant(price) << int(Qt::AlignBottom | Qt::AlignRight) << true;
        QTest::newRow("no alignment: top left") << plain << cell << QVariant(price) << 0 << true;
        QTest::newRow("absolute right")
            << plain << cell << QVariant(price) << int(Qt::AlignAbsolute | Qt::AlignRight) << true;
        QTest::newRow("Chinese name")
            << font("WenQuanYi Micro Hei", 10) << cell << QVariant(name) << left << true;
        QTest::newRow("amount with a Chinese unit")
            << font("WenQuanYi Micro Hei", 10) << cell << QVariant(QString::fromUtf8("12.34万")) << right
            << true;
        // Goes to the script as a Lua number and not as text. textInRect() has the matching
        // reference text "123.5" written out, so a second row with another number would need a
        // change there.
        QTest::newRow("number from the script") << plain << cell << QVariant(123.5) << right << true;
        // The name and the price together do not fit into 30 pixels. Left-aligned text must be cut
        // at the right edge of the rect and right-aligned text, in the next row, at the left edge.
        QTest::newRow("wider than the rect: clipped")
            << plain << QRect(10, 2, 30, 22) << QVariant(name + price) << left << true;
        QTest::newRow("wider than the rect, right: clipped on the left")
            << plain << QRect(10, 2, 30, 22) << QVariant(name + price) << right << true;
        QTest::newRow("lower than the rect: clipped")
            << plain << QRect(4, 6, 72, 7) << QVariant(price) << left << true;
        QTest::newRow("wider, not clipped") << plain << QRect(10, 2, 30, 22) << QVariant(name + price)
                                            << int(left | Qt::TextDontClip) << true;
        // Nothing can be seen in a rect without area, yet the text still counts as one that is
        // kept.
        QTest::newRow("empty rect") << plain << QRect(10, 10, 0, 0) << QVariant(price) << left << true;
        QTest::newRow("single-line flag")
            << plain << cell << QVariant(price) << int(right | Qt::TextSingleLine) << true;
        QTest::newRow("leading and trailing spaces, right")
            << plain << cell << QVariant(QStringLiteral("  ab  ")) << right << true;
        QTest::newRow("leading and trailing spaces, centred")
            << plain << cell << QVariant(QStringLiteral("  ab  ")) << int(Qt::AlignCenter) << true;
        QTest::newRow("bold italic") << font("DejaVu Sans", 11, QFont::Bold, true) << cell << QVariant(price)
                                     << right << true;
        QTest::newRow("built-in font") << PaintSteps([](QPainter& p) { p.setFont(scriptBuiltinFont()); })
                                       << cell << QVariant(name) << int(Qt::AlignCenter) << true;
        QTest::newRow("under an offset")
            << PaintSteps([](QPainter& p) { p.setWorldTransform(QTransform::fromTranslate(3, 5)); }) << cell
            << QVariant(price) << int(Qt::AlignCenter) << true;
        QTest::newRow("under a scale: centred on whole pixels")
            << PaintSteps([](QPainter& p) { p.scale(1.3, 1.7); }) << QRect(1, 1, 41, 13) << QVariant(price)
            << int(Qt::AlignCenter) << true;
        QTest::newRow("inside a clip") << PaintSteps([](QPainter& p) { p.setClipRect(QRect(20, 0, 30, 12)); })
                                       << cell << QVariant(name) << left << true;
        QTest::newRow("clipped inside a clip")
            << PaintSteps([](QPainter& p) { p.setClipRect(QRect(20, 0, 30, 12)); }) << QRect(10, 2, 30, 22)
            << QVariant(name + price) << right << true;
        // An ampersand is special only together with Qt::TextShowMnemonic. Without that flag it is
        // plain text and its layout is kept; the row with the flag, below, is left to QPainter.
        QTest::newRow("ampersand without mnemonics")
            << plain << cell << QVariant(QStringLiteral("A&B")) << left << true;
        // Left to QPainter.
        QTest::newRow("line break") << plain << cell << QVariant(QStringLiteral("12\n34")) << left << false;
        QTest::newRow("carriage return")
            << plain << cell << QVariant(QStringLiteral("12\r34")) << left << false;
        QTest::newRow("tab") << plain << cell << QVariant(QStringLiteral("12\t34")) << left << false;
        QTest::newRow("tab, expanded")
            << plain << cell << QVariant(QStringLiteral("12\t34")) << int(left | Qt::TextExpandTabs) << false;
        QTest::newRow("word wrap") << plain << QRect(4, 2, 40, 28) << QVariant(QStringLiteral("12 34 56 78"))
                                   << int(left | Qt::TextWordWrap) << false;
        QTest::newRow("mnemonic") << plain << cell << QVariant(QStringLiteral("&File"))
                                  << int(left | Qt::TextShowMnemonic) << false;
        QTest::newRow("justified") << plain << cell << QVariant(QStringLiteral("12 34"))
                                   << int(Qt::AlignJustify) << false;
        QTest::newRow("underlined font") << PaintSteps([](QPainter& p) {
            QFont f = p.font();
            f.setUnderline(true);
            p.setFont(f);
        }) << cell << QVariant(price) << left
                                         << false;
        QTest::newRow("struck-out font") << PaintSteps([](QPainter& p) {
            QFont f = p.font();
            f.setStrikeOut(true);
            p.setFont(f);
        }) << cell << QVariant(price) << right
                                         << false;
        QTest::newRow("right-to-left painter")
            << PaintSteps([](QPainter& p) { p.setLayoutDirection(Qt::RightToLeft); }) << cell
            << QVariant(price) << left << false;
        QTest::newRow("no pen: nothing") << PaintSteps([](QPainter& p) { p.setPen(Qt::NoPen); }) << cell
                                         << QVariant(price) << left << false;
        QTest::newRow("empty text: nothing") << plain << cell << QVariant(QString()) << left << false;
    }

    void textInRect()
    {
        QFETCH(PaintSteps, setup);
        QFETCH(QRect, rect);
        QFETCH(QVariant, text);
        QFETCH(int, flags);
        QFETCH(bool, kept);
        // The text goes in through the global t and not as part of the chunk, so quotes, line
        // breaks, tabs and GBK bytes need no escaping.
        const QByteArray chunk = QStringLiteral("p:__drawtext({x = %1, y = %2, w = %3, h = %4}, t, %5)")
                                     .arg(rect.x())
                                     .arg(rect.y())
                                     .arg(rect.width())
                                     .arg(rect.height())
                                     .arg(flags)
                                     .toLatin1();
        if (text.type() == QVariant::Double) {
            lua_pushnumber(L, text.toDouble());
        } else {
            const QByteArray gbk = KxText::toGbk(text.toString());
            lua_pushlstring(L, gbk.constData(), size_t(gbk.size()));
        }
        lua_setglobal(L, "t");
        // Each pass gets a new image and painter prepared in the same way, so the passes can
        // differ only in how draw paints. The pen is a colour of its own and set before setup
        // runs, which lets a row take it away again. The state is read after draw, while the
        // painter is still active.
        const auto paint = [&](QString* state, const std::function<void(QPainter&)>& draw) {
            QImage image(80, 30, QImage::Format_RGB32);
            image.fill(QColor(40, 40, 40));
            QPainter painter(&image);
            painter.setPen(QColor(230, 190, 40));
            setup(painter);
            draw(painter);
            *state = painterState(painter);
            return image;
        };
        // QCOMPARE leaves the function it stands in with a plain return, so this lambda has to
        // return void. A failure is recorded, but only the lambda ends; the comparisons outside
        // still run.
        const auto scripted = [&](QPainter& painter) {
            pushScriptPainter(L, &painter, nullptr);
            lua_setglobal(L, "p");
            QCOMPARE(eval(chunk), QString());
            endScriptPainter(&painter);
        };
        QString expectedState;
        const QImage expected = paint(&expectedState, [&](QPainter& painter) {
            painter.drawText(rect, flags,
                             text.type() == QVariant::Double ? QStringLiteral("123.5") : text.toString());
        });

        // First pass, without kept layouts. The count of 0 shows that a disabled store takes
        // nothing in.
        ScriptTextLayouts::setEnabled(false);
        QString state;
        QImage image = paint(&state, scripted);
        QCOMPARE(state, expectedState);
        QCOMPARE(image, expected);
        QCOMPARE(ScriptTextLayouts::count(), 0);

        // Second pass: the text is laid out afresh, and a text of the kept kind must leave exactly
        // one entry behind.
        ScriptTextLayouts::setEnabled(true);
        image = paint(&state, scripted);
        QCOMPARE(state, expectedState);
        QCOMPARE(image, expected);
        QCOMPARE(ScriptTextLayouts::count(), kept ? 1 : 0);
        // Third pass with the same text, font and flags. The pixels must stay the same and the
        // count must not grow, which shows that the entry was found again and not added a second
        // time.
        image = paint(&state, scripted);
        QCOMPARE(state, expectedState);
        QCOMPARE(image, expected);
        QCOMPARE(ScriptTextLayouts::count(), kept ? 1 : 0);
    }

    // A horizontal or vertical line of a one-pixel solid pen is filled as a
    // span rather than stroked pixel by pixel; every row must give the
    // stroker's own pixels (the other lines and pens are stroked as before).
    void ruleLines_data()
    {
        QTest::addColumn<PaintSteps>("setup");
        QTest::addColumn<QByteArray>("pen"); // the __setpen arguments
        QTest::addColumn<QLine>("line");
        const PaintSteps plain = [](QPainter&) {};
        const QByteArray yellow = "{r = 230, g = 190, b = 40, a = 255}";
        // Both directions are listed for horizontal and vertical lines because the end points may
        // come in either order. The lines that cross an edge or miss the picture test the limits
        // of a span, and the diagonal one cannot be a span at all.
        const struct
        {
            const char* name;
            QLine line;
        } lines[] = {
            {"left to right", QLine(2, 5, 30, 5)},
            {"right to left", QLine(30, 7, 2, 7)},
            {"downwards", QLine(4, 1, 4, 25)},
            {"upwards", QLine(6, 25, 6, 1)},
            {"one point", QLine(9, 9, 9, 9)},
            {"past the left and top edges", QLine(-10, 0, 12, 0)},
            {"past the right and bottom edges", QLine(35, 20, 35, 60)},
            {"outside the picture", QLine(50, 3, 80, 3)},
            {"diagonal", QLine(0, 0, 30, 20)},
        };
        // The second half of each pair: the preparation of the painter and the argument text for
        // __setpen. The additions such as ", 1, 2" continue the argument list after the colour,
        // here with width 1 and style 2, dashed. Scaling, half pixels, antialiasing, transparency
        // and xor are cases where filling a span could differ from stroking.
        const struct
        {
            const char* name;
            PaintSteps setup;
            QByteArray pen;
        } pens[] = {
            {"one-pixel pen", plain, yellow},
            {"under an offset", [](QPainter& p) { p.translate(3, 5); }, yellow},
            {"under a half-pixel offset", [](QPainter& p) { p.translate(2.5, 0.5); }, yellow},
            {"under a scale", [](QPainter& p) { p.scale(2, 1.5); }, yellow},
            {"inside a clip", [](QPainter& p) { p.setClipRect(QRect(5, 3, 12, 10)); }, yellow},
            {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, yellow},
            {"half transparent", plain, "{r = 230, g = 190, b = 40, a = 128}"},
            {"pen width 0", plain, yellow + ", 0"},
            {"pen width 2", plain, yellow + ", 2"},
            {"dashed", plain, yellow + ", 1, 2"},
            {"in xor mode",
             [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }, yellow},
        };
        // Pairs each of the 11 pens with each of the 9 lines, 99 rows in all, named for example
        // "dashed, upwards".
        for (const auto& pen : pens) {
            for (const auto& line : lines)
                QTest::addRow("%s, %s", pen.name, line.name) << pen.setup << pen.pen << line.line;
        }
    }

    void ruleLines()
    {
        QFETCH(PaintSteps, setup);
        QFETCH(QByteArray, pen);
        QFETCH(QLine, line);
        // For the first pair this gives a __setpen call with the yellow table followed by
        // p:__drawline(2, 5, 30, 5). The pen text is put in unchanged, so it may hold one, two or
        // three arguments.
        const QByteArray chunk = "p:__setpen(" + pen + ") p:__drawline(" + QByteArray::number(line.x1()) +
                                 ", " + QByteArray::number(line.y1()) + ", " + QByteArray::number(line.x2()) +
                                 ", " + QByteArray::number(line.y2()) + ")";
        // Stripes 2 pixels wide repeat every 4 pixels, so the ground varies along a horizontal
        // line. With a half-transparent pen or in xor mode the result depends on the pixel below,
        // and an error there could go unseen on an even ground.
        const auto canvasWithStripes = [] {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor(40, 40, 40));
            QPainter stripes(&image);
            for (int x = 0; x < 40; x += 4)
                stripes.fillRect(QRect(x, 0, 2, 30), QColor(20, 90, 160));
            return image;
        };
        QImage scripted = canvasWithStripes();
        QString scriptedState;
        {
            QPainter painter(&scripted);
            // The preparation comes before the script object is made, and in the same order for
            // the reference, so both start from the same painter.
            setup(painter);
            pushScriptPainter(L, &painter, nullptr);
            lua_setglobal(L, "p");
            QCOMPARE(eval(chunk), QString());
            endScriptPainter(&painter);
            scriptedState = painterState(painter);
        }
        QImage expected = canvasWithStripes();
        QString expectedState;
        {
            QPainter painter(&expected);
            setup(painter);
            // The same pen through the binding's own reading of it.
            pushScriptPainter(L, &painter, nullptr);
            lua_setglobal(L, "p");
            QCOMPARE(eval("p:__setpen(" + pen + ")"), QString());
            endScriptPainter(&painter);
            // Drawn by QPainter itself, after the script object has ended. Since the pen came from
            // the same __setpen call on both sides, a difference in pixels can come only from how
            // the line was drawn.
            painter.drawLine(line);
            expectedState = painterState(painter);
        }
        QCOMPARE(scriptedState, expectedState);
        QCOMPARE(scripted, expected);
    }

    // The same text in other fonts or sizes is laid out for each; the kept
    // layouts stay bounded however many texts go by, and a font database
    // change drops them.
    void keptTextLayouts()
    {
        ScriptTextLayouts::setEnabled(true);
        QImage image(200, 30, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        pushScriptPainter(L, &painter, nullptr);
        lua_setglobal(L, "p");
        // Four draws of one text: in the painter's first font, in size 9 and twice in size 12. The
        // last one repeats an earlier combination, so three layouts are expected and not four. The
        // flags 130 are 128 and 2, centred vertically and aligned right.
        QCOMPARE(
            eval("p:__drawtext({x = 0, y = 0, w = 90, h = 20}, '88.00', 130)"
                 " p:__setfont('DejaVu Sans', 9) p:__drawtext({x = 0, y = 0, w = 90, h = 20}, '88.00', 130)"
                 " p:__setfont('DejaVu Sans', 12) p:__drawtext({x = 0, y = 0, w = 90, h = 20}, '88.00', 130)"
                 " p:__drawtext({x = 0, y = 0, w = 90, h = 20}, '88.00', 130)"),
            QString());
        QCOMPARE(ScriptTextLayouts::count(), 3);
        // 3000 different texts are far more than may be kept. A count above 3 shows that new texts
        // are still taken in, and the limit of 1024 shows that old ones are given up.
        QCOMPARE(eval("for i = 1, 3000 do p:__drawtext({x = 0, y = 0, w = 90, h = 20}, i, 130) end"),
                 QString());
        QVERIFY(ScriptTextLayouts::count() > 3);
        QVERIFY(ScriptTextLayouts::count() <= 1024);
        // A text drawn again after many others is still drawn right.
        image.fill(Qt::black);
        // The image is cleared first, so only this one text is on it. The font is still size 12
        // from the earlier chunk, which is why the reference below takes its font from the
        // painter.
        QCOMPARE(eval("p:__drawtext({x = 0, y = 0, w = 90, h = 20}, '88.00', 130)"), QString());
        QImage expected(200, 30, QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            QPainter reference(&expected);
            reference.setPen(Qt::white);
            reference.setFont(painter.font());
            reference.drawText(QRect(0, 0, 90, 20), 130, QStringLiteral("88.00"));
        }
        // The script object ends before its painter, and the painter before the image is compared.
        endScriptPainter(&painter);
        painter.end();
        QCOMPARE(image, expected);
        // The signal is sent by hand to stand for a change of the installed fonts. A layout made
        // with the old fonts could be wrong afterwards, so the count has to drop to 0 at once.
        emit qGuiApp->fontDatabaseChanged();
        QCOMPARE(ScriptTextLayouts::count(), 0);
    }

    void builtinFont()
    {
        // The same values are written out in the setfont 1 row of painting_data(); a change of the
        // built-in font has to be made in both places.
        const QFont& font = scriptBuiltinFont();
        QCOMPARE(font.family(), QString::fromUtf8("微软雅黑"));
        QCOMPARE(font.pointSize(), 13);
        QCOMPARE(font.weight(), 75);
        QVERIFY(!font.italic());
    }

    void strwidth()
    {
        QImage image = canvas();
        QPainter painter(&image);
        // The font is set on the QPainter and not by the script, so the widths show that the
        // binding measures with the painter's current font. The number 12 is measured as the text
        // "12".
        painter.setFont(QFont(QStringLiteral("Sans"), 12));
        pushScriptPainter(L, &painter, nullptr);
        lua_setglobal(L, "p");
        QCOMPARE(eval("return p:__strwidth('abc'), p:__strwidth(12)"),
                 QStringLiteral("%1,%2")
                     .arg(painter.fontMetrics().horizontalAdvance(QStringLiteral("abc")))
                     .arg(painter.fontMetrics().horizontalAdvance(QStringLiteral("12"))));
        QCOMPARE(eval("return tostring(p), p:__tostring()"),
                 QStringLiteral("Kxware userdata,Kxware userdata"));
        endScriptPainter(&painter);
    }

    // Calls every paint function on the object with a spread of arguments; none
    // may raise or return anything.
    void staleOrForeignPaintObjectsDoNothing_data()
    {
        // Each setup leaves in the global obj something that is no longer, or never was, a working
        // paint object. The global saved is filled by the test itself before the setup runs.
        QTest::addColumn<QByteArray>("setup");
        QTest::newRow("kept after the widget's painting ended") << QByteArray("obj = saved");
        // The pixmap is kept in a global, so the object is stale because its painting ended and
        // not because its pixmap went away.
        QTest::newRow("pixmap paint object after endpaint")
            << QByteArray("local pm = PM.new(8, 8) obj = pm:__startpaint() pm:__endpaint() keep = pm");
        QTest::newRow("pixmap paint object after release")
            << QByteArray("local pm = PM.new(8, 8) obj = pm:__startpaint() pm:__release()");
        QTest::newRow("a plain table") << QByteArray("obj = {}");
        QTest::newRow("nil") << QByteArray("obj = nil");
        QTest::newRow("a display list") << QByteArray("obj = DL.new()");
    }
    void staleOrForeignPaintObjectsDoNothing()
    {
        QFETCH(QByteArray, setup);
        {
            // The scope leaves the paint object on the stack, from where it is stored as saved. It
            // is declared after the painter and so is destroyed first, which ends the object while
            // the painter is still valid. The script's reference outlives both.
            QImage image = canvas();
            QPainter painter(&image);
            ScriptPaintScope scope(L, &painter, nullptr);
            lua_setglobal(L, "saved");
        }
        QCOMPARE(eval(setup), QString());
        // The functions are taken from the metatable in the registry, so one added later is
        // covered without a change here. They are called as f(obj, ...) because obj may be nil or
        // a plain table. table.pack counts pcall's own flag, so r.n > 1 means that something was
        // returned. The findings are sorted because pairs() has no fixed order and the message
        // should be stable.
        const QString probe = eval(R"(
            local meta = debug.getregistry()["paint.meta"]
            local args = {
                {},
                {5, 5, 'abc'},
                {{x = 0, y = 0, w = 5, h = 5}, 'abc', 1},
                {1, 1, 5, 5},
                {1}, {2}, {7, 2, 1},
                {vec({1, 2}), vec({1, 2}), vec({1, 2}), vec({1, 2}), vec({1, 2}), 20, 1, 0, 7, 8, 2, 1},
                {DL.new(), 1},
                {'text'},
            }
            local out = {}
            for name, f in pairs(meta) do
                if type(f) == 'function' and name ~= '__tostring' then
                    for _, a in ipairs(args) do
                        local r = table.pack(pcall(f, obj, table.unpack(a)))
                        if not r[1] or r.n > 1 then out[#out + 1] = name .. ': ' .. tostring(r[2]) end
                    end
                end
            end
            table.sort(out)
            return table.concat(out, '; ')
        )");
        QCOMPARE(probe, QString());
        lua_pushnil(L);
        lua_setglobal(L, "saved");
    }

    void lookupsLeaveTheStack()
    {
        QImage image = canvas();
        QPainter painter(&image);
        QCOMPARE(eval("pm = PM.new(2, 2) v = V.new(2) d = DL.new()"), QString());
        // The last name is not defined and gives nil, so the lookups also meet a value that is no
        // table at all.
        const char* const globals[] = {"pm", "v", "d", "nothing"};
        for (const char* name : globals) {
            lua_getglobal(L, name);
            // Each lookup runs on each value, the right kind and the wrong ones. The height must
            // be the same afterwards, since callers address their arguments relative to the top
            // and a stray value would shift them.
            const int top = lua_gettop(L);
            StderrCapture quiet;
            vectorFromTable(L, -1);
            pixmapFromTable(L, -1);
            paintUserdata(L, -1);
            QCOMPARE(lua_gettop(L), top);
            lua_pop(L, 1);
        }
        pushScriptPainter(L, &painter, nullptr);
        QCOMPARE(lua_gettop(L), 1);
        QVERIFY(paintUserdata(L, -1));
        QCOMPARE(paintUserdata(L, 1)->painter, &painter);
        // Ending the painting leaves the object on the stack but cuts its tie to the painter, so
        // the lookup now fails. Ending it a second time must change nothing.
        endScriptPainter(&painter);
        QCOMPARE(lua_gettop(L), 1);
        QVERIFY(!paintUserdata(L, -1));
        endScriptPainter(&painter);
        QCOMPARE(lua_gettop(L), 1);
        lua_pop(L, 1);
    }

    // A paint object the collector freed while its painting still ran is
    // simply gone when the painting ends.
    void collectedPaintObject()
    {
        QImage image = canvas();
        QPainter painter(&image);
        pushScriptPainter(L, &painter, nullptr);
        // Takes the object off the stack before a full collection. endScriptPainter then has to
        // cope with an object that may be gone, and must leave the stack empty.
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        endScriptPainter(&painter);
        QCOMPARE(lua_gettop(L), 0);
    }

    // A state that never registered the paint type: the object is no paint
    // object, and the collector may free it before the painting ends.
    void paintObjectInAStateWithoutTheType()
    {
        // luaL_newstate gives a state without libraries or registered types. Pushing must still
        // leave exactly one value so that the caller's stack count holds, although that value is
        // not recognised as a paint object. The state is separate from the host's and has to be
        // closed here.
        lua_State* bare = luaL_newstate();
        QImage image = canvas();
        QPainter painter(&image);
        pushScriptPainter(bare, &painter, nullptr);
        QCOMPARE(lua_gettop(bare), 1);
        QVERIFY(!paintUserdata(bare, -1));
        lua_pop(bare, 1);
        lua_gc(bare, LUA_GCCOLLECT, 0);
        endScriptPainter(&painter);
        lua_close(bare);
    }

    // The state closes with a pixmap still being painted and objects never released.
    void closingTheStateFreesWhatScriptsKept()
    {
        // The counts below only prove that the objects exist. The real check is in cleanup(),
        // which closes the state with the painting on pm still open and then expects both counts
        // to be 0.
        QCOMPARE(eval("pm = PM.new(8, 8) q = pm:__startpaint() v = V.new(100) d = DL.new()"), QString());
        QCOMPARE(ScriptPixmap::liveCount(), 1);
        QCOMPARE(ScriptVector::liveCount(), 1);
    }

    // A pixmap the program deletes while a script paints into it takes the
    // painting with it; the script's paint object does nothing afterwards.
    void deletingAPixmapEndsItsPainting()
    {
        auto pixmap = std::make_unique<ScriptPixmap>(QPixmap(4, 4));
        // Gives the script a table for a pixmap that C++ owns. PM.__startpaint is called as a
        // plain function with that table, and q stays in a global so that it outlives the pixmap.
        pixmap->pushTable(L);
        lua_setglobal(L, "native");
        QCOMPARE(eval("q = PM.__startpaint(native) return q ~= nil"), QStringLiteral("true"));
        pixmap.reset();
        // Drawing does nothing, and __strwidth, which normally returns a number, returns no value,
        // so the text is empty.
        QCOMPARE(eval("q:__drawline(0, 0, 3, 3) return q:__strwidth('a')"), QString());
    }

    // Vectors and pixmaps the program made itself are its own to free.
    void closingTheStateLeavesNativeObjects()
    {
        // One vector and one pixmap belong to this function, and the chunk makes one more of each
        // that belongs to the script.
        ScriptVector vector(3);
        ScriptPixmap pixmap(QPixmap(2, 2));
        QCOMPARE(eval("V.new(2) PM.new(2, 2)"), QString());
        // Closes the state early. The counts of 1 that follow mean that the script's two objects
        // went and the native two stayed. L must not be used from here on, and cleanup() skips its
        // stack check because the host is already gone.
        m_host.reset();
        QCOMPARE(ScriptVector::liveCount(), 1);
        QCOMPARE(ScriptPixmap::liveCount(), 1);
        QCOMPARE(vector.count(), 3);
        // The vector must also remain registered, so that its number still leads to it and not
        // merely its memory survives.
        QCOMPARE(ScriptVector::fromUuid(vector.uuid()), &vector);
    }
};

// Provides main() with the application object that QPixmap and fonts need before they can be used.
// The moc output is included after it because a class with Q_OBJECT that is defined in a .cpp file
// needs its generated code in the same translation unit.
QTEST_MAIN(TestPaintScript)
#include "tst_paint_script.moc"
