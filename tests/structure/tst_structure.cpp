/*
 * Reads the include lines of the program's sources as text and reports those that lead from one
 * top-level folder into another without a matching rule in a table. The scanner walks the folders,
 * turns each include into a path below the source root, and compares the first part of that path
 * with the first part of the including file's path. Headers that resolve to nothing in the tree
 * are ignored, and an include of a generated form header is followed into the form itself. One
 * test runs the scanner over the real tree and expects silence; the other plants single files in a
 * temporary tree and compares the exact report.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Which folder may include which. A lower layer never includes a higher one
// (platform < net < market < script < drawtools, trade, message < app); the
// widget kit and the page viewer stand on the platform layer alone. The few
// upward reaches below are the ones the program's design makes necessary,
// each with its reason. tests/ and bench/ drive every layer and are not read.

namespace {

// One permitted direction between two top-level folders. The reverse direction needs an entry of
// its own, as net to market and market to net show.
struct Allowed
{
    const char* from;
    // A "*" here permits every target folder; mayInclude() gives it no special meaning in the from
    // field.
    const char* to;
    // For the reader of the table; the check does not use it.
    const char* why;
};

// Permissions do not chain: viewer may include platform, but that opens nothing else to it.
// Includes within one folder need no entry, since mayInclude() accepts them before it reads the
// table.
const Allowed kAllowed[] = {
    {"ui", "platform", "the widget kit draws on the windowing and text services"},
    {"viewer", "platform", "the page viewer is a program of its own beside the platform layer"},

    {"net", "platform", "the links run on the network library"},
    {"net", "market", "the data manager feeds the pool with what the links bring"},

    {"market", "platform", "layer below"},
    {"market", "net", "the pool's records hold the links' types"},
    {"market", "script", "products are script objects"},

    {"script", "platform", "layer below"},
    {"script", "ui", "script widgets wrap the spinner"},
    {"script", "net", "layer below"},
    {"script", "market", "layer below"},
    {"script", "drawtools", "the host registers the drawing binding and its tool panel"},

    {"drawtools", "platform", "layer below"},
    {"drawtools", "ui", "widget kit"},
    {"drawtools", "net", "layer below"},
    {"drawtools", "market", "layer below"},
    {"drawtools", "script", "the tools draw on the script charts"},

    {"trade", "platform", "layer below"},
    {"trade", "ui", "its dialogs are framed by the window helpers"},
    {"trade", "net", "layer below"},
    {"trade", "market", "layer below"},
    {"trade", "script", "layer below"},

    {"message", "platform", "layer below"},
    {"message", "ui", "spinners and framed pop-ups"},
    {"message", "net", "layer below"},
    {"message", "market", "layer below"},
    {"message", "script", "layer below"},

    {"app", "*", "the application builds on every subsystem"},

    {"tools", "platform", "the local exchange shares the network library"},
    {"tools", "net", "the local exchange shares the frame code of the links"},
    {"tools", "market", "the local exchange shares the record code of the pool"},
};

// The folders that hold program code.
const char* const kFolders[] = {"platform", "ui",      "net", "market", "script", "drawtools",
                                "trade",    "message", "app", "viewer", "tools"};

// Matches the whole name and its case, so "forms" or "Net" is not a program folder.
bool isFolder(const QString& name)
{
    for (const char* folder : kFolders) {
        if (name == QLatin1String(folder))
            return true;
    }
    return false;
}

bool mayInclude(const QString& from, const QString& to)
{
    // Both arguments are top-level names, so drawtools/model including another part of drawtools
    // passes here.
    if (from == to)
        return true;
    for (const Allowed& rule : kAllowed) {
        // The first fitting rule decides. For message and app, no message rule names app and none
        // has "*", so the loop runs out and the include is refused.
        if (from == QLatin1String(rule.from) && (qstrcmp(rule.to, "*") == 0 || to == QLatin1String(rule.to)))
            return true;
    }
    return false;
}

// The source file an include names, relative to the source root, or empty
// for a header from elsewhere (Qt, the system, a generated file). Quoted
// names are looked up beside the including file first, as the compiler does;
// both forms then against the root, which is on the include path.
QString resolve(const QDir& root, const QString& fileDir, const QString& name, bool quoted)
{
    // Cleaning folds the parent steps: "../app/Shell.h" in trade becomes trade/../app/Shell.h and
    // then app/Shell.h, so a relative path cannot hide the folder it reaches.
    if (quoted && QFileInfo::exists(root.filePath(fileDir + '/' + name)))
        return QDir::cleanPath(fileDir + '/' + name);
    const QString path = QDir::cleanPath(name);
    // A path that still begins with ".." after cleaning leads out of the source root and belongs
    // to no folder.
    if (path.startsWith(QLatin1String("..")))
        return QString();
    const QString top = path.section('/', 0, 0);
    // A quoted path into a program folder counts even if the header does not exist. In angle
    // brackets it must exist, because a system header such as <net/if.h> can share a folder's
    // name.
    if (path.contains('/') && isFolder(top) && (quoted || QFileInfo::exists(root.filePath(path))))
        return path;
    return QString();
}

// Holds the source root and the number of files read per folder. The counts are filled by
// violations(), so filesIn() gives 0 for every folder until that has run.
class IncludeScanner
{
public:
    explicit IncludeScanner(const QString& rootPath) : m_root(rootPath) {}

    // Reads every program source below the root; one line per include that
    // crosses the layers the wrong way.
    QStringList violations()
    {
        QStringList found;
        for (const char* folder : kFolders) {
            const QString dir = m_root.filePath(QLatin1String(folder));
            // A missing folder is no violation, since the planted trees hold just a few of them;
            // its count stays 0, which the test of the real tree turns into a failure.
            if (!QFileInfo(dir).isDir())
                continue;
            QDirIterator it(dir, {"*.h", "*.hpp", "*.c", "*.cc", "*.cpp"}, QDir::Files,
                            QDirIterator::Subdirectories);
            QStringList files;
            while (it.hasNext())
                files << m_root.relativeFilePath(it.next());
            // QDirIterator promises no order, so sorting keeps the report the same from run to run
            // and machine to machine.
            files.sort();
            for (const QString& file : files)
                found += scanSource(file);
            // Adds to the earlier count, so a second call of violations() on the same scanner
            // would count the files again.
            m_filesPerFolder[QLatin1String(folder)] += files.size();
        }
        return found;
    }

    int filesIn(const QString& folder) const { return m_filesPerFolder.value(folder); }

private:
    QStringList scanSource(const QString& file)
    {
        // Anchored at the line start with room for blanks around the hash sign, so a line
        // beginning with // does not match. The first capture is the opening quote or bracket, the
        // second the name.
        static const QRegularExpression include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
        // Captures the form's base name: ui_Planted.h gives Planted, which leads to
        // forms/Planted.ui.
        static const QRegularExpression form(R"(^ui_(\w+)\.h$)");
        const QString from = file.section('/', 0, 0);
        const QString fileDir = QFileInfo(file).path();
        QStringList found;
        const QStringList lines = readLines(file);
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = include.match(lines.at(i));
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(2).trimmed();
            const QString where = QStringLiteral("%1:%2").arg(file).arg(i + 1);
            const QRegularExpressionMatch formName = form.match(name);
            const QString formFile = QStringLiteral("forms/%1.ui").arg(formName.captured(1));
            // Comes before the normal lookup because the generated header is not a source of the
            // tree. If no such form exists, the name is resolved like any other include.
            if (formName.hasMatch() && QFileInfo::exists(m_root.filePath(formFile))) {
                found += scanForm(formFile, from, where);
                continue;
            }
            const QString target = resolve(m_root, fileDir, name, match.captured(1) == "\"");
            // An empty target is a header from elsewhere and has no layer to check.
            if (!target.isEmpty())
                found += check(from, target.section('/', 0, 0), where, lines.at(i).trimmed());
        }
        return found;
    }

    // A designer form puts the headers of its custom widgets into the code
    // generated for the folder that compiles it.
    QStringList scanForm(const QString& formFile, const QString& from, const QString& via)
    {
        static const QRegularExpression header(R"(<header[^>]*>\s*([^<\s]+)\s*</header>)");
        QStringList found;
        const QStringList lines = readLines(formFile);
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = header.match(lines.at(i));
            if (!match.hasMatch())
                continue;
            // Looked up as a quoted include, so a widget header that names a program folder is
            // checked even when the file is absent.
            const QString target = resolve(m_root, QStringLiteral("forms"), match.captured(1), true);
            if (!target.isEmpty()) {
                // Names both places, the header's line in the form and the include that pulled the
                // form in, because the refused folder is that of the including source, not forms.
                const QString where = QStringLiteral("%1:%2 (through %3)").arg(formFile).arg(i + 1).arg(via);
                found += check(from, target.section('/', 0, 0), where, lines.at(i).trimmed());
            }
        }
        return found;
    }

    // Returns an empty list or a single line, so callers can append the result without a test.
    static QStringList check(const QString& from, const QString& to, const QString& where,
                             const QString& line)
    {
        if (mayInclude(from, to))
            return {};
        // All four texts go in with one arg() call, so a percent sign and digit in the quoted
        // source line are not taken for a placeholder.
        return {QStringLiteral("%1: %2 -- %3/ may not include %4/").arg(where, line, from, to)};
    }

    QStringList readLines(const QString& file) const
    {
        QFile f(m_root.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(unreadable)")};
        return QString::fromUtf8(f.readAll()).split('\n');
    }

    QDir m_root;
    QHash<QString, int> m_filesPerFolder;
};

// Creates the parent folders first, since opening a file does not. The file closes when the
// function returns, so its text is on disk before a scanner reads it.
void writeFile(const QDir& root, const QString& path, const QByteArray& text)
{
    QVERIFY(root.mkpath(QFileInfo(path).path()));
    QFile f(root.filePath(path));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestStructure : public QObject
{
    Q_OBJECT
private slots:
    void sourceTreeKeepsItsLayers();
    void plantedInclude_data();
    void plantedInclude();
};

void TestStructure::sourceTreeKeepsItsLayers()
{
    // The build must define QUILLON_SOURCE_DIR as a string literal, because QStringLiteral does
    // not take a runtime value.
    IncludeScanner scanner(QStringLiteral(QUILLON_SOURCE_DIR));
    const QStringList found = scanner.violations();
    QVERIFY2(found.isEmpty(), qPrintable('\n' + found.join('\n')));
    // A wrong root would pass without reading anything.
    for (const char* folder : kFolders)
        QVERIFY2(scanner.filesIn(QLatin1String(folder)) > 0, folder);
}

void TestStructure::plantedInclude_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    // Holds the complete report line, so a change to the wording in check() or to the location
    // format must be repeated in these rows.
    QTest::addColumn<QString>("expected"); // empty: allowed

    QTest::newRow("message reaches the main window")
        << "message/Planted.h" << QByteArray("#pragma once\n#include \"app/Shell.h\"\n")
        << "message/Planted.h:2: #include \"app/Shell.h\" -- message/ may not include app/";
    QTest::newRow("relative path into app")
        << "trade/Planted.cpp" << QByteArray("#include \"../app/Shell.h\"\n")
        << "trade/Planted.cpp:1: #include \"../app/Shell.h\" -- trade/ may not include app/";
    QTest::newRow("angle brackets into app")
        << "script/Planted.cpp" << QByteArray("#include <QWidget>\n\n#include <app/Shell.h>\n")
        << "script/Planted.cpp:3: #include <app/Shell.h> -- script/ may not include app/";
    // The report drops the indentation before the hash sign but keeps the blanks inside the
    // directive, and drawtools/model is judged as drawtools.
    QTest::newRow("spaces inside the directive")
        << "drawtools/model/Planted.cpp" << QByteArray("  #  include   \"app/Shell.h\"\n")
        << "drawtools/model/Planted.cpp:1: #  include   \"app/Shell.h\" -- drawtools/ may not include app/";
    QTest::newRow("widget kit above the platform")
        << "ui/Planted.cpp" << QByteArray("#include \"platform/Text.h\"\n#include \"net/Link.h\"\n")
        << "ui/Planted.cpp:2: #include \"net/Link.h\" -- ui/ may not include net/";
    QTest::newRow("viewer using the widget kit")
        << "viewer/Planted.cpp" << QByteArray("#include \"ui/Spinner.h\"\n")
        << "viewer/Planted.cpp:1: #include \"ui/Spinner.h\" -- viewer/ may not include ui/";
    QTest::newRow("siblings: trading area in the message centre")
        << "message/Planted.cpp" << QByteArray("#include \"trade/Area.h\"\n")
        << "message/Planted.cpp:1: #include \"trade/Area.h\" -- message/ may not include trade/";
    QTest::newRow("local exchange using the trading area")
        << "tools/kxsim/Planted.cpp" << QByteArray("#include \"net/Link.h\"\n#include \"trade/Area.h\"\n")
        << "tools/kxsim/Planted.cpp:2: #include \"trade/Area.h\" -- tools/ may not include trade/";
    QTest::newRow("form of the message centre naming an app widget")
        << "message/Planted.cpp" << QByteArray("#include \"ui_Planted.h\"\n")
        << "forms/Planted.ui:3 (through message/Planted.cpp:1): <header>app/Shell.h</header> "
           "-- message/ may not include app/";

    QTest::newRow("allowed: the host registers the drawing binding")
        << "script/Planted.cpp" << QByteArray("#include \"drawtools/Tool.h\"\n") << QString();
    QTest::newRow("allowed: the data manager feeds the pool")
        << "net/Planted.cpp" << QByteArray("#include \"market/Pool.h\"\n") << QString();
    QTest::newRow("allowed: the application uses everything")
        << "app/Planted.cpp" << QByteArray("#include \"trade/Area.h\"\n#include \"ui/Spinner.h\"\n")
        << QString();
    QTest::newRow("allowed: a header beside the file")
        << "market/Planted.cpp" << QByteArray("#include \"Local.h\"\n") << QString();
    QTest::newRow("allowed: a commented-out include")
        << "trade/Planted.cpp" << QByteArray("// #include \"app/Shell.h\"\n") << QString();
    // The planted tree has no net/if.h, so the bracketed name resolves to nothing.
    QTest::newRow("allowed: a system header named like a folder")
        << "net/Planted.cpp" << QByteArray("#include <net/if.h>\n") << QString();
}

void TestStructure::plantedInclude()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    // Every row gets a fresh tree, so a file planted by one row cannot affect the next.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    // The headers the rows point at must exist, because bracketed and sibling includes are looked
    // up on disk. They contain no includes and so add nothing to the report.
    for (const char* header : {"app/Shell.h", "market/Local.h", "trade/Area.h", "ui/Spinner.h",
                               "platform/Text.h", "net/Link.h", "drawtools/Tool.h", "market/Pool.h"})
        writeFile(root, QLatin1String(header), "#pragma once\n");
    writeFile(
        root, QStringLiteral("forms/Planted.ui"),
        "<ui version=\"4.0\">\n <customwidget>\n  <header>app/Shell.h</header>\n </customwidget>\n</ui>\n");
    writeFile(root, file, text);

    const QStringList found = IncludeScanner(dir.path()).violations();
    // Compares the whole list, so an additional violation fails the row just as a missing one
    // does.
    QCOMPARE(found, expected.isEmpty() ? QStringList() : QStringList{expected});
}

QTEST_MAIN(TestStructure)
#include "tst_structure.moc"
