/*
 * Runs the script host against temporary script folders and checks what it leaves in the Lua
 * state, on stderr and in the program's global objects. Most tests write small Lua files,
 * construct a host with --script pointing at them, and read the outcome back through globals or
 * the Lua stack. The start scripts run inside the host's constructor, so files must be written,
 * and any stderr capture begun, before the host is created. The host's lifetime also bounds the
 * shared instances, which is why several tests put it in an inner block and look again after it.
 * Many tests end by checking the depth of the Lua stack, since a value left behind would shift
 * later results.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "ScriptTestSupport.h"
#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "platform/KxPaths.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_TypeRegistrar.h"
#include "script/KxQuillonLua_UuidObject.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/ScriptBindings.h"

namespace {

// Creates the parent folders too, so a test can name init0/sub/d.lua directly. QVERIFY returns
// from this helper only: after a failed open the test is marked as failed but its remaining lines
// still run.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Runs a chunk and returns its single result as text, leaving the stack as deep as before. The
// text is copied before lua_settop(), because the pointer from lua_tostring() is valid only while
// Lua still holds the value. A chunk that fails gives <error>, which then shows up in the
// comparison.
QString luaString(lua_State* L, const char* chunk)
{
    const int top = lua_gettop(L);
    if (!runLua(L, chunk, 1))
        return QStringLiteral("<error>");
    const QString s = QString::fromUtf8(lua_tostring(L, -1));
    lua_settop(L, top);
    return s;
}

// The first entry stands for the program path, as in a real argument list. The host reads its
// init0, init1, init2 and general folders below the given directory.
QStringList scriptArgs(const QTemporaryDir& dir)
{
    return {QStringLiteral("Quillon"), QStringLiteral("--script=") + dir.path()};
}

} // namespace

// Each test builds its own host, and so a fresh Lua state; globals set by one test's scripts
// cannot reach the next.
class TestScriptHost : public QObject
{
    Q_OBJECT
private slots:
    void scriptsFolder_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        QTest::newRow("none: working dir") << QStringList{"Quillon"} << "/work/dir/scripts/";
        // The trailing backslash is dropped and the closing slash added afterwards, so the result
        // has one slash. A trailing forward slash is not dropped, which is why D:/x/ further down
        // gives D:/x//.
        QTest::newRow("trailing backslash dropped")
            << QStringList{"Quillon", "--script=D:\\charts\\"} << "D:/charts/";
        QTest::newRow("backslashes become slashes")
            << QStringList{"Quillon", "--script=D:\\charts"} << "D:/charts/";
        QTest::newRow("slash appended") << QStringList{"Quillon", "--script=D:/charts"} << "D:/charts/";
        QTest::newRow("trailing slash kept") << QStringList{"Quillon", "--script=D:/x/"} << "D:/x//";
        QTest::newRow("first of two counts") << QStringList{"Quillon", "--script=/a", "--script=/b"} << "/a/";
        QTest::newRow("case-sensitive") << QStringList{"Quillon", "--SCRIPT=D:/x"} << "/work/dir/scripts/";
        QTest::newRow("must start the argument")
            << QStringList{"Quillon", "x--script=/a"} << "/work/dir/scripts/";
        // An empty value still counts as given: the added slash alone remains, and the working
        // directory is not used instead.
        QTest::newRow("empty value") << QStringList{"Quillon", "--script="} << "/";
        QTest::newRow("program path counts") << QStringList{"--script=/p"} << "/p/";
    }
    void scriptsFolder()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, folder);
        // The working directory is passed in, so these rows do not depend on where the test is
        // started.
        QCOMPARE(KxQuillonLua_Host::scriptsFolderFor(args, "/work/dir"), folder);
    }

    void defaultFolderIsWorkingDir()
    {
        KxQuillonLua_Host host(QStringList{"Quillon"});
        QCOMPARE(host.scriptsFolder(), QDir::currentPath() + "/scripts/");
    }

    void startScriptsRunInOrder()
    {
        QTemporaryDir dir;
        // Whichever file of init0 runs first creates the table; the later ones append to it. The
        // files outside the expected set append without creating it.
        writeFile(dir.filePath("init0/b.lua"), "order = order or {} order[#order + 1] = 'b'\n");
        writeFile(dir.filePath("init0/A.lua"), "order = order or {} order[#order + 1] = 'A'\n");
        writeFile(dir.filePath("init0/c.txt"), "this is not lua\n");
        writeFile(dir.filePath("init0/.hidden.lua"), "order[#order + 1] = 'hidden'\n");
        writeFile(dir.filePath("init0/sub/d.lua"), "order[#order + 1] = 'sub'\n");
        writeFile(dir.filePath("init1/z.lua"), "order[#order + 1] = 'z'\n");
        writeFile(dir.filePath("init2/a.lua"), "order[#order + 1] = 'a2'\n");
        // B.LUA is expected after a.lua. A plain byte comparison would put the capital B first, so
        // this pair shows that the order ignores case.
        writeFile(dir.filePath("init2/B.LUA"), "order[#order + 1] = 'B2'\n");
        writeFile(dir.filePath("general/x.lua"), "order[#order + 1] = 'general'\n");
        writeFile(dir.filePath("x.lua"), "order[#order + 1] = 'top'\n");

        StderrCapture err;
        KxQuillonLua_Host host(scriptArgs(dir));
        const QByteArray errors = err.text();
        // Within a folder the files run by name, and init0, init1 and init2 follow each other.
        // Hidden files, subfolders, general and the top folder take no part.
        QCOMPARE(luaString(host.luaState(), "return table.concat(order, ',')"), QString("A,b,z,a2,B2"));
        // The text file fails to load, is reported with its line, and start-up goes on.
        QVERIFY2(errors.contains("c.txt"), errors.constData());
        // One line break means one message: c.txt is tried in spite of its extension, and no other
        // file fails.
        QCOMPARE(errors.count('\n'), 1);
        QCOMPARE(lua_gettop(host.luaState()), 0);
    }

    void failingFilesAreReported_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("message");
        // error() puts the file and line before a string message. That prefix holds the temporary
        // path, so the row checks only the end of the text.
        QTest::newRow("string error") << QByteArray("error('boom')") << QByteArray(": boom\n");
        // A table has no text form for lua_tostring(), so the report names the type of the error
        // value instead.
        QTest::newRow("table error") << QByteArray("error({})")
                                     << QByteArray("(error object is a table value)\n");
        QTest::newRow("nil error") << QByteArray("error()") << QByteArray("(error object is a nil value)\n");
        // A number does convert to text, and it is reported without a position.
        QTest::newRow("number error") << QByteArray("error(42, 0)") << QByteArray("42\n");
        QTest::newRow("syntax error") << QByteArray("local = 1") << QByteArray("1.lua:1:");
        // The __tostring here raises an error itself. The report has to be the same as for a plain
        // table, without calling it.
        QTest::newRow("table with __tostring")
            << QByteArray("error(setmetatable({}, {__tostring = function() error('again') end}))")
            << QByteArray("(error object is a table value)\n");
    }
    void failingFilesAreReported()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        writeFile(dir.filePath("init0/1.lua"), script);
        // The second file sets a global, which shows that a failure in the first does not end the
        // start-up.
        writeFile(dir.filePath("init0/2.lua"), "after = true\n");
        StderrCapture err;
        KxQuillonLua_Host host(scriptArgs(dir));
        const QByteArray errors = err.text();
        QVERIFY2(errors.contains(message), errors.constData());
        QCOMPARE(luaString(host.luaState(), "return tostring(after)"), QString("true"));
        QCOMPARE(lua_gettop(host.luaState()), 0);
    }

    void resultsOfStartFilesStay()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("init0/a.lua"), "return 1, 'two'\n");
        writeFile(dir.filePath("init1/b.lua"), "return 3\n");
        KxQuillonLua_Host host(scriptArgs(dir));
        lua_State* L = host.luaState();
        // Results are kept across files and folders, in the order the files ran: 1 and 'two' from
        // init0, then 3 from init1.
        QCOMPARE(lua_gettop(L), 3);
        QCOMPARE(lua_tointeger(L, 1), lua_Integer(1));
        QCOMPARE(QByteArray(lua_tostring(L, 2)), QByteArray("two"));
        QCOMPARE(lua_tointeger(L, 3), lua_Integer(3));
    }

    // Many start files returning many values must not overrun the C stack.
    void manyResultsDoNotOverflow()
    {
        QTemporaryDir dir;
        // The number is padded to two digits, giving f00.lua to f39.lua. Forty files with ten
        // results each make the 400 values checked below, far above the 20 free slots Lua
        // guarantees to C code, so the stack has to be grown on the way.
        for (int i = 0; i < 40; ++i)
            writeFile(dir.filePath(QString("init0/f%1.lua").arg(i, 2, 10, QChar('0'))),
                      "return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n");
        writeFile(dir.filePath("init1/last.lua"), "done = true\n");
        KxQuillonLua_Host host(scriptArgs(dir));
        QCOMPARE(lua_gettop(host.luaState()), 400);
        QCOMPARE(luaString(host.luaState(), "return tostring(done)"), QString("true"));
    }

    // Once the results left behind fill the interpreter's stack, the remaining
    // start files are refused with a message instead of being loaded into no room.
    void fullStackRefusesTheRemainingStartFiles()
    {
        QTemporaryDir dir;
        // Lua 5.2 limits a stack to 1000000 slots by default. 999900 results leave about a
        // hundred, and the 20 files of init1 would add 200 more, so the limit is met while they
        // run.
        writeFile(dir.filePath("init0/a.lua"),
                  "local t = {} for i = 1, 999900 do t[i] = i end return table.unpack(t)\n");
        for (int i = 0; i < 20; ++i)
            writeFile(dir.filePath(QString("init1/f%1.lua").arg(i, 2, 10, QChar('0'))),
                      "return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n");
        writeFile(dir.filePath("init2/later.lua"), "later = true\n");
        StderrCapture err;
        KxQuillonLua_Host host(scriptArgs(dir));
        const QByteArray errors = err.text();
        QVERIFY2(errors.contains("start scripts left too many results"), errors.constData());
        lua_State* L = host.luaState();
        // More than 999900 values means that results of init1 were still taken before the refusal
        // began.
        QVERIFY(lua_gettop(L) > 999900);
        // Reading the global directly needs one free slot, whereas luaString() would have to load
        // and run a chunk on a nearly full stack.
        lua_getglobal(L, "later");
        QVERIFY(lua_isnil(L, -1));
        lua_pop(L, 1);
    }

    void exactlyTheStandardLibraries()
    {
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        // The chunk lists the functions of the standard libraries as library.name and other
        // globals by their bare name. Global tables whose name ends in .meta are left out, as
        // metatables() covers them. Sorting is needed because pairs() gives no fixed order.
        const char* listing = R"(
            local names = {}
            local libs = {coroutine = 1, package = 1, table = 1, io = 1, os = 1, string = 1,
                          bit32 = 1, math = 1, debug = 1}
            for k, v in pairs(_G) do
              if libs[k] then
                for f in pairs(v) do names[#names + 1] = k .. '.' .. f end
              elseif not (type(v) == 'table' and k:find('%.meta$')) then
                names[#names + 1] = k
              end
            end
            table.sort(names)
            return table.concat(names, ' '))";
        // The comparison is exact, so a missing library function fails the test, and so does an
        // additional global that the host sets before or after the start scripts.
        const QString expected =
            "_G _VERSION assert bit32.arshift bit32.band bit32.bnot bit32.bor bit32.btest bit32.bxor "
            "bit32.extract bit32.lrotate bit32.lshift bit32.replace bit32.rrotate bit32.rshift "
            "collectgarbage coroutine.create coroutine.resume coroutine.running coroutine.status "
            "coroutine.wrap coroutine.yield debug.debug debug.gethook debug.getinfo debug.getlocal "
            "debug.getmetatable debug.getregistry debug.getupvalue debug.getuservalue debug.sethook "
            "debug.setlocal debug.setmetatable debug.setupvalue debug.setuservalue debug.traceback "
            "debug.upvalueid debug.upvaluejoin dofile error getmetatable io.close io.flush io.input "
            "io.lines io.open io.output io.popen io.read io.stderr io.stdin io.stdout io.tmpfile io.type "
            "io.write ipairs load loadfile math.abs math.acos math.asin math.atan math.atan2 math.ceil "
            "math.cos math.cosh math.deg math.exp math.floor math.fmod math.frexp math.huge math.ldexp "
            "math.log math.max math.min math.modf math.pi math.pow math.rad math.random math.randomseed "
            "math.sin math.sinh math.sqrt math.tan math.tanh module next os.clock os.date os.difftime "
            "os.execute os.exit os.getenv os.remove os.rename os.setlocale os.time os.tmpname "
            "package.config package.cpath package.loaded package.loadlib package.path package.preload "
            "package.searchers package.searchpath package.seeall pairs pcall print rawequal rawget "
            "rawlen rawset require select setmetatable string.byte string.char string.dump string.find "
            "string.format string.gmatch string.gsub string.len string.lower string.match string.rep "
            "string.reverse string.sub string.upper table.concat table.insert table.maxn table.pack "
            "table.remove table.sort table.unpack tonumber tostring type xpcall";
        QCOMPARE(luaString(host.luaState(), listing), expected);
    }

    // One row per metatable. selfIndex says that __index is the metatable itself, global that it
    // can also be reached as a global of the same name, toString that it has the shared text form.
    // The function table travels as an integer and is cast back in metatables().
    void metatables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selfIndex");
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("toString");
        QTest::addColumn<quintptr>("functions");
        QTest::newRow("merp") << "merp.meta" << true << false << true << quintptr(kxMerpFunctions());
        QTest::newRow("market") << "market.meta" << true << false << true << quintptr(kxMarketFunctions());
        QTest::newRow("merpiter") << "merpiter.meta" << true << false << true
                                  << quintptr(kxMerpIterFunctions());
        QTest::newRow("paint") << "paint.meta" << true << false << true << quintptr(kxPaintFunctions());
        QTest::newRow("widget") << "widget.meta" << true << true << true << quintptr(kxWidgetFunctions());
        QTest::newRow("pi") << "pi.meta" << true << true << true << quintptr(kxSpinnerFunctions());
        QTest::newRow("scrb") << "scrb.meta" << true << true << true << quintptr(kxScrollBarFunctions());
        QTest::newRow("btn") << "btn.meta" << true << true << true << quintptr(kxButtonFunctions());
        QTest::newRow("aa") << "aa.meta" << true << true << true << quintptr(kxToolPanelFunctions());
        QTest::newRow("lab") << "lab.meta" << true << true << true << quintptr(kxLabelFunctions());
        QTest::newRow("gw") << "gw.meta" << true << true << true << quintptr(kxGraphWidgetFunctions());
        QTest::newRow("pixmap") << "pixmap.meta" << true << true << true << quintptr(kxPixmapFunctions());
        QTest::newRow("displaylist") << "displaylist.meta" << true << true << true
                                     << quintptr(kxDisplayListFunctions());
        // vector.meta and ctrl.meta are the two without __index, so their functions are not found
        // through an object that merely has the metatable.
        QTest::newRow("vector") << "vector.meta" << false << true << true << quintptr(kxVectorFunctions());
        QTest::newRow("ctrl") << "ctrl.meta" << false << true << false << quintptr(kxControlFunctions());
    }
    void metatables()
    {
        QFETCH(QString, name);
        QFETCH(bool, selfIndex);
        QFETCH(bool, global);
        QFETCH(bool, toString);
        QFETCH(quintptr, functions);
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        lua_State* L = host.luaState();
        const QByteArray n = name.toLatin1();
        luaL_getmetatable(L, n.constData());
        QVERIFY(lua_istable(L, -1));
        const int mt = lua_gettop(L);
        lua_getfield(L, mt, "__index");
        // With __index pointing at the metatable itself, a method call on an object finds the
        // functions stored there. The raw comparison checks for the same table and runs no
        // metamethod.
        QCOMPARE(bool(lua_rawequal(L, -1, mt)), selfIndex);
        if (!selfIndex)
            QVERIFY(lua_isnil(L, -1));
        lua_getglobal(L, n.constData());
        QCOMPARE(bool(lua_rawequal(L, -1, mt)), global);
        // Every function of the area's table is in the metatable.
        for (auto f = reinterpret_cast<const luaL_Reg*>(functions); f->name; ++f) {
            // The function table ends with an entry whose name is null. __index was compared above
            // and __tostring is tried out below, so the loop does not compare these two.
            lua_getfield(L, mt, f->name);
            if (qstrcmp(f->name, "__tostring") && qstrcmp(f->name, "__index"))
                QVERIFY2(lua_tocfunction(L, -1) == f->func, f->name);
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        // A plain table is given the metatable and turned into text. Without a __tostring the
        // result would be Lua's own form, table: and an address, as expected for ctrl.meta.
        const QByteArray chunk =
            "local t = setmetatable({}, debug.getregistry()['" + n + "']) return tostring(t)";
        const QString text = luaString(L, chunk.constData());
        QCOMPARE(text == "Kxware userdata", toString);
        QCOMPARE(lua_gettop(L), 0);
    }

    void registrarListsFifteenInOrder()
    {
        QCOMPARE(KxQuillonLua_TypeRegistrar::metatableCount(), 15);
        QCOMPARE(QByteArray(KxQuillonLua_TypeRegistrar::metatableName(0)), QByteArray("merp.meta"));
        QCOMPARE(QByteArray(KxQuillonLua_TypeRegistrar::metatableName(14)), QByteArray("ctrl.meta"));
        // One past the last index gives null, so a caller can also walk the names until it meets
        // null.
        QVERIFY(!KxQuillonLua_TypeRegistrar::metatableName(15));
    }

    void displayListHasGc()
    {
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        QCOMPARE(luaString(host.luaState(), "return type(debug.getregistry()['displaylist.meta'].__gc)"),
                 QString("function"));
    }

    void drawingToolTypeRegisteredBeforeStartScripts()
    {
        QTemporaryDir dir;
        // The script stores its findings while init0 runs, so the type must be registered before
        // that. The expected text says that the global is a table, has no __index of its own, and
        // is the same table as the registry entry.
        writeFile(dir.filePath("init0/a.lua"),
                  "local t = _G['aagd.meta'] seen = type(t) .. ' ' .. tostring(rawget(t, '__index')) .. ' ' "
                  ".. tostring(t == debug.getregistry()['aagd.meta'])\n");
        {
            KxQuillonLua_Host host(scriptArgs(dir));
            QCOMPARE(luaString(host.luaState(), "return seen"), QString("table nil true"));
            QVERIFY(KxQuillonLua_AlgorithmBinding::instance());
        }
        // The binding goes with the host: its instance is set inside the block and null after it.
        QVERIFY(!KxQuillonLua_AlgorithmBinding::instance());
    }

    void startScriptsRunBeforeWidgetsAndDataExist()
    {
        QTemporaryDir dir;
        // The script stores what it sees at its own run time, so nil here means that the global
        // was not yet set during init0, whatever comes later. rawget() leaves out a metatable on
        // _G.
        writeFile(dir.filePath("init0/a.lua"), "pool = tostring(rawget(_G, 'datapool'))\n");
        KxQuillonLua_Host host(scriptArgs(dir));
        QCOMPARE(luaString(host.luaState(), "return pool"), QString("nil"));
    }

    void dataPoolExistsAfterStartScripts()
    {
        QTemporaryDir dir;
        // The pool is created after the start scripts, so a script can supply DataPoolMeta in
        // time.
        writeFile(dir.filePath("init0/a.lua"), "DataPoolMeta = {new = function() return {} end}\n");
        {
            KxQuillonLua_Host host(scriptArgs(dir));
            KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
            QVERIFY(pool);
            // Markets and products hold registry references: the pool must go
            // while the state is still open (the sanitizer build checks it).
            pool->reset();
            const int market = pool->addMarket("m", "1", 0, QDateTime());
            QVERIFY(pool->addMerp(market, "600001", "p", 0.01, 1, QDateTime()) > 0);
            // Adding a market and a product must leave the Lua stack as it was.
            QCOMPARE(lua_gettop(host.luaState()), 0);
            QVERIFY(KxQuillon_FocusMerpHelper::instance());
            QVERIFY(!widgetEventMap.isEmpty());
        }
        // Both objects have to be gone once the host is, since they must not outlive the Lua state
        // they refer to.
        QVERIFY(!KxQuillon_DataPool::instance());
        QVERIFY(!KxQuillon_FocusMerpHelper::instance());
    }

    void instanceAndTeardown()
    {
        QVERIFY(!KxQuillonLua_Host::instance());
        QTemporaryDir dir;
        // The global keeps this table reachable until the state is closed, so its finalizer runs
        // during the teardown itself.
        writeFile(dir.filePath("init0/a.lua"), "t = setmetatable({}, {__gc = function() end})\n");
        {
            KxQuillonLua_Host host(scriptArgs(dir));
            QCOMPARE(KxQuillonLua_Host::instance(), &host);
            QVERIFY(host.luaState());
        }
        QVERIFY(!KxQuillonLua_Host::instance());
    }

    void createsDirBase()
    {
        // The folder is deleted first so that its later existence proves the host created it. This
        // removes whatever KxPaths::dirBase() names, with its contents.
        QDir(KxPaths::dirBase()).removeRecursively();
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        QVERIFY(QDir(KxPaths::dirBase()).exists());
    }

    void runString()
    {
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        lua_State* L = host.luaState();
        host.runString("return 1, 2");
        // The two results are left for the caller, who has to clear them, as the next line does.
        QCOMPARE(lua_gettop(L), 2);
        lua_settop(L, 0);
        // Errors stay on the stack, unreported.
        StderrCapture err;
        host.runString("error('quiet')");
        QCOMPARE(err.text(), QByteArray());
        // One value remains, the error message. The caller must pop it, unlike with
        // runGeneralScript(), which reports and pops.
        QCOMPARE(lua_gettop(L), 1);
        QVERIFY(QByteArray(lua_tostring(L, -1)).contains("quiet"));
        lua_settop(L, 0);
        // Texts cross as GBK.
        host.runString(QString::fromUtf8("s = '登录'"));
        // The two characters take two bytes each in GBK, which gives 4. In UTF-8 they would take
        // three each, giving 6.
        QCOMPARE(luaString(L, "return s:len()"), QString("4"));
    }

    void runGeneralScript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ran");
        // No file is called just tool, so .lua is added to the name.
        QTest::newRow("name without extension") << "tool"
                                                << "tool.lua";
        QTest::newRow("name with extension") << "tool.lua"
                                             << "tool.lua";
        // Both plain and plain.lua exist, and the exact name is taken first.
        QTest::newRow("file without extension wins") << "plain"
                                                     << "plain";
        QTest::newRow("other extension gets .lua") << "tool.txt"
                                                   << "tool.txt.lua";
        // On a case-sensitive file system no such file exists. The word missing stands for a
        // script that did not run, and then a message is expected.
        QTest::newRow("capital extension not doubled") << "TOOL.LUA"
                                                       << "missing";
    }
    void runGeneralScript()
    {
        QFETCH(QString, name);
        QFETCH(QString, ran);
        QTemporaryDir dir;
        writeFile(dir.filePath("general/tool.lua"), "ran = 'tool.lua'\n");
        writeFile(dir.filePath("general/plain"), "ran = 'plain'\n");
        writeFile(dir.filePath("general/plain.lua"), "ran = 'plain.lua'\n");
        writeFile(dir.filePath("general/tool.txt.lua"), "ran = 'tool.txt.lua'\n");
        KxQuillonLua_Host host(scriptArgs(dir));
        // The capture begins after the host is built, so it holds the messages of this one call
        // and not those of the start-up.
        StderrCapture err;
        host.runGeneralScript(name);
        const QByteArray errors = err.text();
        QCOMPARE(luaString(host.luaState(), "return ran or 'missing'"), ran);
        // This checks both directions: a script that ran leaves stderr empty, and one that was not
        // found must not fail silently.
        QCOMPARE(errors.isEmpty(), ran != "missing");
        QCOMPARE(lua_gettop(host.luaState()), 0);
    }

    void generalScriptErrorIsReportedAndPopped()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("general/bad.lua"), "error({})\n");
        KxQuillonLua_Host host(scriptArgs(dir));
        StderrCapture err;
        host.runGeneralScript("bad");
        // The whole output is compared, so the report is this single line.
        QCOMPARE(err.text(), QByteArray("(error object is a table value)\n"));
        QCOMPARE(lua_gettop(host.luaState()), 0);
    }

    void uuidsNeverReused()
    {
        QTemporaryDir dir;
        KxQuillonLua_Host host(scriptArgs(dir));
        lua_State* L = host.luaState();
        int first = 0;
        {
            // The block ends the object's life, so that its id is free before the next object is
            // made.
            KxQuillonLua_UuidObject a;
            first = a.uuid();
            QVERIFY(KxQuillonLua_UuidObject::liveUuids.contains(first));
            a.pushTable(L);
            lua_getfield(L, -1, "__uuid");
            QCOMPARE(int(lua_tointeger(L, -1)), first);
            // Two values are popped, the __uuid field and the object's table below it.
            lua_pop(L, 2);
        }
        QVERIFY(!KxQuillonLua_UuidObject::liveUuids.contains(first));
        KxQuillonLua_UuidObject b;
        // The first object is already gone here, so an id taken from a pool of free numbers could
        // come back and fail this check.
        QVERIFY(b.uuid() != first);
        // An id without a live object still pushes one value, nil, so the caller pops one value in
        // either case.
        KxQuillonLua_UuidObject::pushTableOf(L, first);
        QVERIFY(lua_isnil(L, -1));
        lua_pop(L, 1);
        QCOMPARE(lua_gettop(L), 0);
    }
};

QTEST_MAIN(TestScriptHost)
#include "tst_scripthost.moc"
