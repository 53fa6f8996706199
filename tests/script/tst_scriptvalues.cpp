/*
 * Checks the helpers that move values between Lua and Qt: readers for rectangles, sizes, colours,
 * alignments, lists and menus, pushers for the other direction, and calls to Lua functions by
 * dotted path. One host is created for the whole run, and its Lua state is shared by the tests, so
 * globals set in one test are still there in the next. The stack is emptied before each test or
 * data row, which is why absolute indexes and exact stack heights can be checked. Table-driven
 * tests take a Lua expression from a row, evaluate it onto the stack and compare the result with
 * the row's expectation.
 */
#include <QColor>
#include <QMenu>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include "ScriptTestSupport.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"

Q_DECLARE_METATYPE(QList<int>)

// The readers run on values made by Lua expressions; every row also checks
// that the stack is as it was.
class TestScriptValues : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here: created once in initTestCase and deleted in cleanupTestCase.
    KxQuillonLua_Host* m_host = nullptr;
    // Borrowed from m_host, so it must not be used once the host is deleted.
    lua_State* L = nullptr;

    // Wraps the expression in a return statement and asks for one result, so one value lands on
    // top of whatever the stack already holds.
    void push(const QByteArray& expression) { QVERIFY(runLua(L, ("return " + expression).constData(), 1)); }

private slots:
    void initTestCase()
    {
        // The script folder is a fresh temporary one that nothing here writes to; the tests define
        // the Lua globals they need themselves.
        m_host = new KxQuillonLua_Host(QStringList{"Quillon", "--script=" + m_dir.path()});
        L = m_host->luaState();
    }
    void cleanupTestCase() { delete m_host; }
    // Qt Test runs this before each test function and each data row, so leftovers of a failed row
    // cannot shift the indexes of the next.
    void init() { lua_settop(L, 0); }

    void rect_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QRect>("rect");
        // Must equal the start value of out in rect(); a refused row expects it back, which proves
        // that a failed read writes nothing.
        const QRect untouched(-7, -7, 3, 3);
        // QRect's corner points are inclusive: right is 10 + 100 - 1 = 109 and bottom is 20 + 50 -
        // 1 = 69.
        QTest::newRow("plain") << QByteArray("{x = 10, y = 20, w = 100, h = 50}") << true
                               << QRect(QPoint(10, 20), QPoint(109, 69));
        QTest::newRow("fractions truncate")
            << QByteArray("{x = 1.9, y = 0, w = 2.9, h = 1}") << true << QRect(1, 0, 2, 1);
        // Rounding down would give -2 and -1 here; truncation gives -1 and 0.
        QTest::newRow("negative truncates toward zero")
            << QByteArray("{x = -1.9, y = -0.5, w = 3, h = 3}") << true << QRect(-1, 0, 3, 3);
        QTest::newRow("numeric strings")
            << QByteArray("{x = '5', y = '6', w = '7', h = '8'}") << true << QRect(5, 6, 7, 8);
        QTest::newRow("missing h") << QByteArray("{x = 1, y = 2, w = 3}") << false << untouched;
        QTest::newRow("text field") << QByteArray("{x = 'a', y = 2, w = 3, h = 4}") << false << untouched;
        QTest::newRow("not a table") << QByteArray("5") << false << untouched;
        QTest::newRow("nil") << QByteArray("nil") << false << untouched;
        // The table itself is empty, so a raw field read would find nothing; the reader has to
        // honour metatables.
        QTest::newRow("fields through __index")
            << QByteArray("setmetatable({}, {__index = {x = 1, y = 2, w = 3, h = 4}})") << true
            << QRect(1, 2, 3, 4);
        // 2^40 does not fit an int and becomes INT_MAX, while NaN becomes 0. The right edge, x + w
        // - 1, would overflow with both at INT_MAX, so it is held at INT_MAX too.
        QTest::newRow("huge values clamp") << QByteArray("{x = 2^40, y = 0/0, w = 2^40, h = 1}") << true
                                           << QRect(QPoint(INT_MAX, 0), QPoint(INT_MAX, 0));
    }
    void rect()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(QRect, rect);
        push(value);
        QRect out(-7, -7, 3, 3);
        // The index is relative: anything the reader pushes while fetching fields changes what -1
        // refers to, so it has to allow for that.
        QCOMPARE(rectFromTable(L, -1, out), ok);
        QCOMPARE(out, rect);
        QCOMPARE(lua_gettop(L), 1);
    }

    // This reader takes no index and works on the table at the top of the stack.
    void readRectFieldsOnTop()
    {
        push("{x = 1, y = 2, w = 3, h = 4}");
        int x = 0, y = 0, w = 0, h = 0;
        QVERIFY(readRectFields(L, x, y, w, h));
        QCOMPARE(QList<int>({x, y, w, h}), QList<int>({1, 2, 3, 4}));
        // Three of the four fields are present, yet the 9s must not show up in the outputs: they
        // are written only once all four have been read.
        push("{x = 9, y = 9, w = 9}");
        QVERIFY(!readRectFields(L, x, y, w, h));
        QCOMPARE(QList<int>({x, y, w, h}), QList<int>({1, 2, 3, 4}));
        QCOMPARE(lua_gettop(L), 2);
    }

    void size_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("plain") << QByteArray("{w = 30, h = 40}") << true << 30 << 40;
        // Truncation toward zero again, and a negative height is passed through rather than
        // refused.
        QTest::newRow("fractions") << QByteArray("{w = 30.8, h = -4.5}") << true << 30 << -4;
        QTest::newRow("missing w") << QByteArray("{h = 40}") << false << -1 << -1;
        // The width is readable here but still must not be stored, since a size is taken whole or
        // not at all.
        QTest::newRow("missing h") << QByteArray("{w = 40}") << false << -1 << -1;
        // Only the named fields w and h count; positional entries are not a substitute.
        QTest::newRow("list is no size") << QByteArray("{30, 40}") << false << -1 << -1;
        QTest::newRow("not a table") << QByteArray("'30'") << false << -1 << -1;
    }
    void size()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(int, w);
        QFETCH(int, h);
        push(value);
        int ow = -1, oh = -1;
        QCOMPARE(sizeFromTable(L, 1, ow, oh), ok);
        QCOMPARE(ow, w);
        QCOMPARE(oh, h);
        QCOMPARE(lua_gettop(L), 1);
    }

    void colour_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QColor>("colour");
        const QColor untouched(1, 2, 3);
        // A plain number is taken as a Qt::GlobalColor value, which runs from 0 to 19; 25 and -1
        // below fall outside and are refused.
        QTest::newRow("7 is red") << QByteArray("7") << true << QColor(Qt::red);
        QTest::newRow("2 is black") << QByteArray("2") << true << QColor(Qt::black);
        QTest::newRow("9 is blue") << QByteArray("9") << true << QColor(Qt::blue);
        QTest::newRow("19 is transparent") << QByteArray("19") << true << QColor(Qt::transparent);
        QTest::newRow("25 is no colour") << QByteArray("25") << false << untouched;
        QTest::newRow("-1 is no colour") << QByteArray("-1") << false << untouched;
        QTest::newRow("rgba") << QByteArray("{r = 10, g = 20, b = 30, a = 40}") << true
                              << QColor(10, 20, 30, 40);
        // 10.9 becomes 10, and alpha 255 equals the default of the three-argument QColor
        // constructor.
        QTest::newRow("fractions truncate")
            << QByteArray("{r = 10.9, g = 20, b = 30, a = 255}") << true << QColor(10, 20, 30);
        // Alpha has no default: a table without it is refused.
        QTest::newRow("alpha missing") << QByteArray("{r = 255, g = 0, b = 0}") << false << untouched;
        QTest::newRow("negative") << QByteArray("{r = -1, g = 0, b = 0, a = 255}") << false << untouched;
        // Unlike a negative component, one above 255 counts as read: the call returns true and the
        // colour is overwritten with an invalid one. A true result therefore does not imply a
        // valid colour.
        QTest::newRow("above 255 is invalid")
            << QByteArray("{r = 300, g = 0, b = 0, a = 255}") << true << QColor();
        // Refused here, whereas the rectangle reader turns NaN into 0.
        QTest::newRow("NaN") << QByteArray("{r = 0/0, g = 0, b = 0, a = 255}") << false << untouched;
        QTest::newRow("text component")
            << QByteArray("{r = 'x', g = 0, b = 0, a = 255}") << false << untouched;
        QTest::newRow("boolean") << QByteArray("true") << false << untouched;
        QTest::newRow("nil") << QByteArray("nil") << false << untouched;
    }
    void colour()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(QColor, colour);
        push(value);
        QColor out(1, 2, 3);
        QCOMPARE(colorFromValue(L, -1, out), ok);
        QCOMPARE(out, colour);
        QCOMPARE(out.isValid(), colour.isValid());
        QCOMPARE(lua_gettop(L), 1);
    }

    void alignment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("flags");
        // 132 is Qt::AlignCenter, 128 + 4, and is returned unchanged.
        QTest::newRow("number") << QByteArray("132") << 132;
        // List entries are combined into one flag set: 1 (left) with 32 (top) gives 33.
        QTest::newRow("list") << QByteArray("{1, 32}") << 33;
        QTest::newRow("string skipped") << QByteArray("{1, 'x', 32}") << 33;
        // A string is passed over, but a boolean ends the reading, so the 32 behind it is lost and
        // 1 remains.
        QTest::newRow("stops at boolean") << QByteArray("{1, true, 32}") << 1;
        // With no usable number the answer falls back to 1, Qt::AlignLeft; the rows below reach
        // the same fallback in other ways.
        QTest::newRow("nil") << QByteArray("nil") << 1;
        QTest::newRow("empty table") << QByteArray("{}") << 1;
        QTest::newRow("only strings") << QByteArray("{'a', 'b'}") << 1;
        QTest::newRow("boolean") << QByteArray("false") << 1;
    }
    void alignment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, flags);
        push(value);
        QCOMPARE(alignmentFromValue(L, -1), flags);
        QCOMPARE(lua_gettop(L), 1);
    }

    void valueList()
    {
        // Numbers go to both number lists, as 1.5 and 2 in one and truncated to 1 and 2 in the
        // other, while strings go to the text list. The nil ends the reading, so 7 is not reached.
        push("{1.5, 'a', 2, 'b', nil, 7}");
        QList<double> numbers;
        QList<int> integers;
        QList<QByteArray> texts;
        readValueList(L, &numbers, &integers, &texts);
        QCOMPARE(numbers, QList<double>({1.5, 2}));
        QCOMPARE(integers, QList<int>({1, 2}));
        QCOMPARE(texts, QList<QByteArray>({"a", "b"}));
        QList<int> only;
        // Each output is optional: a null pointer or an omitted argument skips that kind of value.
        readValueList(L, nullptr, &only);
        QCOMPARE(only, QList<int>({1, 2}));
        // A value that is no table leaves the list with the two numbers it already had.
        push("5");
        readValueList(L, &numbers);
        QCOMPARE(numbers.size(), 2);
        QCOMPARE(lua_gettop(L), 2);
    }

    void menu()
    {
        // Entries are {kind, text, extra}. Kind 1 is an action whose extra becomes its data, 2 a
        // separator and 0 a submenu whose extra is its own entry list. Kind 9 is dropped and
        // reading goes on, but the bare 5 ends the list, so E is not added and four actions
        // remain: A, the separator, B and D.
        QVERIFY(runLua(L,
                       "return {0, 'ignored', {{1, 'A', 5}, {2}, {0, 'B', {{1, 'C', 6}}}, {9, 'skip'},"
                       " {1, 'D'}, 5, {1, 'E'}}}",
                       1));
        QMenu menu;
        buildMenuFromTable(L, -1, &menu);
        QCOMPARE(lua_gettop(L), 1);
        const QList<QAction*> actions = menu.actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), QString("A"));
        QCOMPARE(actions[0]->data(), QVariant(5));
        QVERIFY(actions[1]->isSeparator());
        QVERIFY(actions[2]->menu());
        QCOMPARE(actions[2]->text(), QString("B"));
        const QList<QAction*> sub = actions[2]->menu()->actions();
        QCOMPARE(sub.size(), 1);
        QCOMPARE(sub[0]->text(), QString("C"));
        QCOMPARE(sub[0]->data(), QVariant(6));
        QCOMPARE(actions[3]->text(), QString("D"));
        // An entry without a third element leaves the action's data unset instead of storing 0.
        QVERIFY(!actions[3]->data().isValid());
    }

    void menuTextsAreGbk()
    {
        // The four bytes, written as Lua decimal escapes, form two characters of two bytes each.
        // The first two root elements are nil because only the third, the entry list, matters at
        // the root.
        QVERIFY(runLua(L, "return {nil, nil, {{1, '\\181\\199\\194\\188'}}}", 1));
        QMenu menu;
        buildMenuFromTable(L, 1, &menu);
        QCOMPARE(menu.actions().value(0)->text(), QString::fromUtf8("登录"));
    }

    void menuThatContainsItselfEnds()
    {
        // The table is its own only entry and has the submenu kind, so unlimited recursion would
        // never return. The test asks only that the build ends with one top-level action and a
        // level stack.
        QVERIFY(runLua(L, "local m = {0, 'loop'} m[3] = {m} return m", 1));
        QMenu menu;
        buildMenuFromTable(L, 1, &menu);
        QCOMPARE(lua_gettop(L), 1);
        QCOMPARE(menu.actions().size(), 1);
    }

    void uuid_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("uuid");
        QTest::newRow("number") << QByteArray("{__uuid = 12}") << 12;
        QTest::newRow("numeric string") << QByteArray("{__uuid = '13'}") << 13;
        // 0 stands for "no uuid", whether the field is missing or is not a number.
        QTest::newRow("missing") << QByteArray("{}") << 0;
        QTest::newRow("text") << QByteArray("{__uuid = 'x'}") << 0;
        QTest::newRow("through __index") << QByteArray("setmetatable({}, {__index = {__uuid = 4}})") << 4;
        QTest::newRow("own field before __index")
            << QByteArray("setmetatable({__uuid = 5}, {__index = {__uuid = 4}})") << 5;
    }
    void uuid()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, uuid);
        push(value);
        QCOMPARE(uuidFromTable(L, -1), uuid);
        QCOMPARE(lua_gettop(L), 1);
    }

    // The reader keeps its key in a registry slot whose number all states
    // share. In a second state that slot holds the text of another field:
    // read blindly it would answer that field.
    void uuidAcrossStates()
    {
        // A bare state with its own registry and no libraries; the scripts run in it need only
        // table constructors.
        lua_State* other = luaL_newstate();
        // Fills the low registry slots with "w", so that the slot number taken in the first state
        // is likely to be occupied here. luaL_ref pops each string, which leaves the stack empty.
        for (int i = 0; i < 64; ++i) {
            lua_pushliteral(other, "w");
            luaL_ref(other, LUA_REGISTRYINDEX);
        }
        // The second round returns to the first state after the other one has been used, so a
        // switch is checked in both directions. A key mix-up would answer 1 or 99 instead of 7 or
        // 8.
        for (int round = 0; round < 2; ++round) {
            push("{__uuid = 7, w = 1}");
            QCOMPARE(uuidFromTable(L, -1), 7);
            lua_pop(L, 1);
            QVERIFY(luaL_dostring(other, "return {__uuid = 8, w = 99}") == LUA_OK);
            QCOMPARE(uuidFromTable(other, -1), 8);
            lua_pop(other, 1);
        }
        QCOMPARE(lua_gettop(L), 0);
        QCOMPARE(lua_gettop(other), 0);
        lua_close(other);
    }

    void pushers()
    {
        pushIntPair(L, 1, -2);
        pushIntQuad(L, 1, 2, 3, 4);
        pushStringTriple(L, "a", QString::fromUtf8("登录"), "");
        pushStringQuad(L, "w", "x", "y", "z");
        // lua_setglobal pops the top value, so the names are given in the reverse order of the
        // pushes.
        lua_setglobal(L, "quad");
        lua_setglobal(L, "triple");
        lua_setglobal(L, "intquad");
        lua_setglobal(L, "pair");
        // Each pusher leaves one table. The triple has 3 elements, starts with "a", and its second
        // text has length 4: two characters in GBK, where UTF-8 would take 6 bytes. That yields
        // the "3a4" part.
        QVERIFY(runLua(L,
                       "return table.concat(pair, ',') .. ';' .. table.concat(intquad, ',') .. ';' .."
                       " #triple .. triple[1] .. triple[2]:len() .. triple[3] .. ';' .. table.concat(quad)",
                       1));
        QCOMPARE(QByteArray(lua_tostring(L, -1)), QByteArray("1,-2;1,2,3,4;3a4;wxyz"));
    }

    // Paths that lead to no function. These count as a quiet failure: the call returns false and
    // prints nothing.
    void callMissingPath_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QString>("path");
        QTest::newRow("global missing") << QByteArray("Size = nil") << "Size.new";
        QTest::newRow("field missing") << QByteArray("Size = {}") << "Size.new";
        QTest::newRow("step not a table") << QByteArray("Size = 5") << "Size.new";
        QTest::newRow("end not a function") << QByteArray("Size = {new = {}}") << "Size.new";
        // Size.new exists, but the empty part between the dots must not be skipped to reach it.
        QTest::newRow("empty part") << QByteArray("Size = {new = function() end}") << "Size..new";
        QTest::newRow("empty path") << QByteArray("") << "";
    }
    void callMissingPath()
    {
        QFETCH(QByteArray, setup);
        QFETCH(QString, path);
        QVERIFY(runLua(L, setup.constData()));
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        StderrCapture err;
        // Only the top integer is the call's argument. After the failure both integers are still
        // in place, so the caller remains responsible for removing its arguments.
        QVERIFY(!callLuaFunction(L, path, 1, 1));
        QCOMPARE(err.text(), QByteArray());
        QCOMPARE(lua_gettop(L), 2);
        QCOMPARE(lua_tointeger(L, 2), lua_Integer(2));
    }

    // Unlike lua_pcall, the helper leaves the arguments where they were and puts the results above
    // them: "below" in slot 1, the argument table in slot 2, the new size in slot 3.
    void callReturnsResultsAboveArguments()
    {
        QVERIFY(runLua(L, "Size = {new = function(t) return {w = t[1], h = t[2]} end}"));
        lua_pushliteral(L, "below");
        pushIntPair(L, 30, 40);
        QVERIFY(callLuaFunction(L, "Size.new", 1, 1));
        QCOMPARE(lua_gettop(L), 3);
        int w = 0, h = 0;
        QVERIFY(sizeFromTable(L, -1, w, h));
        QCOMPARE(w, 30);
        QCOMPARE(h, 40);
        QVERIFY(lua_istable(L, 2));
        QCOMPARE(QByteArray(lua_tostring(L, 1)), QByteArray("below"));
    }

    void callDeepPathAndMetatables()
    {
        // b is empty and gets c only through __index, so each step of the path has to honour
        // metatables.
        QVERIFY(runLua(
            L, "a = {b = setmetatable({}, {__index = {c = function(x, y) return x + y, x * y end}})}"));
        lua_pushinteger(L, 3);
        lua_pushinteger(L, 4);
        QVERIFY(callLuaFunction(L, "a.b.c", 2, 2));
        QCOMPARE(lua_gettop(L), 4);
        // The arguments keep slots 1 and 2; the results follow in order, 3 + 4 = 7 and then 3 * 4
        // = 12.
        QCOMPARE(lua_tointeger(L, 3), lua_Integer(7));
        QCOMPARE(lua_tointeger(L, 4), lua_Integer(12));
    }

    void callFailure_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("message");
        // Level 0 stops Lua from putting the source position in front, so the expected text is
        // exact.
        QTest::newRow("string") << QByteArray("error('bad', 0)") << QByteArray("bad\n");
        // An error object that is no string has no text to print, so its type is named instead.
        QTest::newRow("table") << QByteArray("error({})") << QByteArray("(error object is a table value)\n");
        QTest::newRow("boolean") << QByteArray("error(false)")
                                 << QByteArray("(error object is a boolean value)\n");
    }
    void callFailure()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, message);
        QVERIFY(runLua(L, ("Fail = {now = function() " + body + " end}").constData()));
        lua_pushinteger(L, 9);
        StderrCapture err;
        QVERIFY(!callLuaFunction(L, "Fail.now", 1, 1));
        QCOMPARE(err.text(), message);
        // Only the argument is left: neither the error object nor a placeholder for the requested
        // result stays on the stack.
        QCOMPARE(lua_gettop(L), 1);
    }

    // A "strict" global table raises on unknown names; the lookup must not
    // reach the panic handler.
    void callWithStrictGlobals()
    {
        QVERIFY(runLua(L, "setmetatable(_G, {__index = function(_, n) error('undeclared ' .. n, 2) end})"));
        StderrCapture err;
        QVERIFY(!callLuaFunction(L, "Nowhere.new", 0, 1));
        // A substring check, because error level 2 may put a position in front of the message.
        QVERIFY(err.text().contains("undeclared Nowhere"));
        QCOMPARE(lua_gettop(L), 0);
        // The state is shared, so the strict metatable has to go, or later tests that touch an
        // undefined global would raise.
        QVERIFY(runLua(L, "setmetatable(_G, nil)"));
    }

    void callFromScriptReturnsConstructorResult()
    {
        QVERIFY(runLua(L, "Point = {new = function(t) return {x = t[1]} end}"));
        // The C function returns the top value. Since the result lies above the argument pair, the
        // script gets the constructed point and not the pair.
        lua_pushcfunction(L, [](lua_State* S) {
            pushIntPair(S, 5, 6);
            callLuaFunction(S, "Point.new", 1, 1);
            return 1;
        });
        lua_setglobal(L, "makePoint");
        QVERIFY(runLua(L, "return makePoint().x", 1));
        QCOMPARE(lua_tointeger(L, -1), lua_Integer(5));
    }

    void manyCallsKeepTheStack()
    {
        QVERIFY(runLua(L, "Size = {new = function() return {} end}"));
        // Each round makes one call that succeeds and one that finds no function. The second
        // pushes nothing, so a single pop restores the stack; one slot leaked per round would add
        // up to 10000.
        for (int i = 0; i < 10000; ++i) {
            callLuaFunction(L, "Size.new", 0, 1);
            callLuaFunction(L, "Missing.new", 0, 1);
            lua_pop(L, 1);
        }
        QCOMPARE(lua_gettop(L), 0);
    }

    void scriptSizeAndPoint()
    {
        // The Size object raises on any ordinary assignment of a new key, so the values must be
        // stored with raw writes.
        QVERIFY(runLua(
            L,
            "Size = {new = function() return setmetatable({}, {__newindex = function() error('no') end}) end}"
            " Point = {new = function() return {} end}"));
        pushScriptSize(L, QSize(3, 4));
        pushScriptPoint(L, QPoint(-5, 6));
        QCOMPARE(lua_gettop(L), 2);
        // The reads append slots 3 to 6: width and height from the size, then x and y from the
        // point. They are raw as well, so the values must sit in the tables themselves at keys 1
        // and 2.
        lua_rawgeti(L, 1, 1);
        lua_rawgeti(L, 1, 2);
        lua_rawgeti(L, 2, 1);
        lua_rawgeti(L, 2, 2);
        QCOMPARE(QList<int>({int(lua_tointeger(L, 3)), int(lua_tointeger(L, 4)), int(lua_tointeger(L, 5)),
                             int(lua_tointeger(L, 6))}),
                 QList<int>({3, 4, -5, 6}));
    }

    void scriptSizeAndPointWithoutClasses()
    {
        // Two ways to have no constructor: Size is absent, which stays quiet, and Point raises,
        // which prints its message. Hence only "broken" is expected on stderr.
        QVERIFY(runLua(L, "Size = nil Point = {new = function() error('broken', 0) end}"));
        StderrCapture err;
        pushScriptSize(L, QSize(3, 4));
        pushScriptPoint(L, QPoint(5, 6));
        QCOMPARE(err.text(), QByteArray("broken\n"));
        QCOMPARE(lua_gettop(L), 2);
        // Even on failure each pusher leaves exactly one value, a nil, so callers can count on the
        // stack height.
        QVERIFY(lua_isnil(L, 1));
        QVERIFY(lua_isnil(L, 2));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated moc code has to be included below
// it.
QTEST_MAIN(TestScriptValues)
#include "tst_scriptvalues.moc"
