// The whole program against the local exchange: from the start of the process
// to the login dialog on the screen, from the click on "login" to the first
// quote painted in the quote list, and the memory the program holds once the
// 16-chart page shows its history after a login.
//
// Each run starts this program again as a child that runs Quillon's own main
// unchanged (with the shipped scripts, offscreen, in a private home); a
// watcher installed when the application object is made notes the moments
// and clicks the login button like a member would. The exchange (login,
// quote and chart-data servers with the demo market of `make run`) runs in
// the parent, which serves it while it waits for the child.

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdio>

#include "app/instances/KxQuillon_SingleProcessHandler.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxEventLoop.h"
#include "platform/KxPaths.h"
#include "platform/KxTerminationSignals.h"
#include "platform/KxVersion.h"
#include "platform/KxWindowsServices.h"
#include "script/KxQuillonLua_Host.h"

// Quillon's main under another name: the child runs the very program.
#define main quillonMain
#include "app/main.cpp"
#undef main

#include "app/KxDeferredStart.h"
#include "app/login/KxQuillonUi_Login.h"
#include "market/KxQuillon_DataPool.h"
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "platform/KxNamedSemaphore.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "tools/kxsim/KxSim_ChartServer.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_Market.h"
#include "tools/kxsim/KxSim_QuoteServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>

namespace {

const char kChildArgument[] = "--quillon-bench-child";
// The child's clock starts where the parent started it (CLOCK_MONOTONIC is
// the same in both processes).
const char kStartVariable[] = "QUILLON_BENCH_START_NS";
const char kModeVariable[] = "QUILLON_BENCH_MODE";
const char kResultTag[] = "quillon-bench:";

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Named by the build, not by __FILE__: a compiler cache may make that
// relative, and the child would then start without its scripts.
QString sourceFolder()
{
    return QDir(QStringLiteral(QUILLON_SOURCE_DIR)).canonicalPath();
}

bool smoke()
{
    return !qEnvironmentVariableIsEmpty("QUILLON_BENCH_SMOKE");
}

// --- the child: Quillon with a watcher ---------------------------------------

// The resident set of this process in KiB (0 when it cannot be read).
qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return 0;
}

// Periods of all products whose history answer was merged (with or without
// bars).
int answeredPeriods()
{
    int answered = 0;
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        for (const auto& market : qAsConst(pool->markets))
            for (const auto& merp : qAsConst(market->products))
                for (int state : qAsConst(merp->dataStates))
                    answered += state == DataBars || state == DataEmpty;
    return answered;
}

// Notes when the login dialog first finished painting, then (in "quote" and
// "charts" mode) logs in as the demo member and notes when the quote list
// finished the first paint that showed a quote. In "charts" mode it
// then opens the 16-chart page, waits for its history and notes the resident
// set. Prints the moments and ends the program; in "dialog" mode the dialog
// is simply closed.
class Watcher : public QObject
{
public:
    Watcher(qint64 startNs, bool login, bool charts) : m_startNs(startNs), m_login(login), m_charts(charts) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (m_dialogNs == 0 && qobject_cast<KxQuillonUi_Login*>(widget->window())) {
            m_dialogNs = -1;
            // After this paint and the rest of its pass.
            QTimer::singleShot(0, this, [this] { dialogShown(); });
        } else if (m_loginNs > 0 && m_paintedNs == 0 && widget->objectName() == QLatin1String("quotelist")) {
            // Whether this paint showed a quote is known once it is done: the
            // list may take the quotes into its rows while it paints. Nothing
            // else runs before the check (it is the next posted event).
            m_paintedNs = -1;
            QTimer::singleShot(0, this, [this, widget] {
                if (shownQuoted(widget))
                    quotePainted();
                else
                    m_paintedNs = 0;
            });
        }
        return false;
    }

private:
    qint64 sinceStart() const { return monotonicNs() - m_startNs; }

    // Whether a row the quote list shows holds a quote (asked of its script).
    static bool shownQuoted(QWidget* list)
    {
        bool quoted = false;
        for (QObject* child : list->children()) {
            if (auto* object = qobject_cast<KxQuillonLua_WidgetObject*>(child))
                object->callMethod("shownQuoted", {}, 1,
                                   [&quoted](lua_State* L) { quoted = lua_toboolean(L, -1); });
        }
        return quoted;
    }

    void dialogShown()
    {
        m_dialogNs = sinceStart();
        clickWhenIdle();
    }

    // A member cannot click within a few hundred milliseconds of the dialog
    // appearing, and by then the start-up work put off until the dialog was
    // painted has run in the idle event loop: the click waits for it, so the
    // login figure is the login's own path (a click that comes earlier still
    // finishes that work first, and waits for it).
    void clickWhenIdle()
    {
        if (KxDeferredStart::pending()) {
            QTimer::singleShot(1, this, [this] { clickWhenIdle(); });
            return;
        }
        KxQuillonUi_Login* dialog = KxQuillonUi_Login::instance();
        if (!dialog)
            return finish();
        if (!m_login) {
            finish();
            dialog->reject();
            return;
        }
        if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
            connect(pool, &KxQuillon_DataPool::signal_PriceDataChanged, this, [this] {
                if (m_quoteNs == 0)
                    m_quoteNs = monotonicNs();
            });
        dialog->findChild<QLineEdit*>(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("trader"));
        dialog->findChild<QLineEdit*>(QStringLiteral("UserPwdEdit"))->setText(QStringLiteral("trader123"));
        m_loginNs = monotonicNs();
        dialog->findChild<QPushButton*>(QStringLiteral("UserLoginBtn"))->click();
    }

    void quotePainted()
    {
        m_paintedNs = monotonicNs();
        if (m_charts)
            return openCharts();
        finish();
        QCoreApplication::exit(0);
    }

    // The chart page as a member opens it, then 16 charts; once every chart
    // has its history (and no further answer came for a while) the page is
    // painted again and the resident set read.
    void openCharts()
    {
        KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance();
        KxQuillonLua_GraphWindow* charts = KxQuillonLua_GraphWindow::instance();
        if (!window || !charts) {
            finish();
            QCoreApplication::exit(1);
            return;
        }
        // The offscreen screen is 800 x 600; the pictures of 16 charts on a
        // member's full-HD screen take several times that memory.
        window->showNormal();
        window->resize(1920, 1040);
        window->execFunc(0, QVariant());
        charts->setMoreMerpInfo(0, 16);
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, charts] {
            const int answered = answeredPeriods();
            if (answered != m_answered) {
                m_answered = answered;
                m_quietPolls = 0;
                return;
            }
            if (answered < 16 || ++m_quietPolls < 10)
                return;
            poll->stop();
            charts->repaint();
            m_rssKib = residentKib();
            finish();
            QCoreApplication::exit(0);
        });
        poll->start(20);
    }

    void finish()
    {
        std::printf("%s dialog=%lld login=%lld quote=%lld rss=%lld\n", kResultTag, (long long)m_dialogNs,
                    (long long)(m_paintedNs > 0 ? m_paintedNs - m_loginNs : 0),
                    (long long)(m_quoteNs > 0 ? m_quoteNs - m_loginNs : 0), (long long)m_rssKib);
        std::fflush(stdout);
    }

    qint64 m_startNs;
    bool m_login;
    bool m_charts;
    int m_answered = 0;
    int m_quietPolls = 0;
    qint64 m_rssKib = 0;
    qint64 m_dialogNs = 0;
    qint64 m_loginNs = 0;
    qint64 m_quoteNs = 0;
    qint64 m_paintedNs = 0;
};

Watcher* watcher = nullptr;

// Runs inside the application object's constructor, before main goes on.
void installWatcher()
{
    const QByteArray mode = qgetenv(kModeVariable);
    watcher = new Watcher(qgetenv(kStartVariable).toLongLong(), mode == "quote" || mode == "charts",
                          mode == "charts");
    QCoreApplication::instance()->installEventFilter(watcher);
}

int runChild(char* program)
{
    qAddPreRoutine(installWatcher);
    QByteArray scripts = "--script=" + sourceFolder().toLocal8Bit() + "/scripts/";
    char* argv[] = {program, scripts.data(), nullptr};
    const int status = quillonMain(2, argv);
    delete watcher;
    return status;
}

// --- the parent: the exchange and the runs -----------------------------------

// The demo market of `make run` on free ports.
struct Exchange
{
    KxSim_LoginServer login;
    KxSim_QuoteServer quotes;
    KxSim_ChartServer charts;

    Exchange()
    {
        QFile file(sourceFolder() + QStringLiteral("/tools/kxsim/market.json"));
        QVariant scenario;
        if (file.open(QIODevice::ReadOnly))
            KxJsonReader::read(QString::fromUtf8(file.readAll()), &scenario);
        const QVariant section = KxJsonValue::member(scenario, "login");
        if (KxJsonValue::isArray(KxJsonValue::member(section, "markets")))
            login.setMarkets(KxJsonValue::member(section, "markets").toList());
        if (KxJsonValue::isArray(KxJsonValue::member(section, "tradingTimes")))
            login.setTradingTimes(KxJsonValue::member(section, "tradingTimes").toList());
        quotes.addMarkets(login.markets());
        for (const KxSim_QuoteServer::Product& product : quotes.products())
            charts.setCurrentPrice(product.code, product.listingPrice);
        charts.setBarsPerAnswer(300);
        quotes.listen();
        charts.listen();
        login.setMarketServers(QStringLiteral("127.0.0.1"), quotes.port(), charts.port());
        login.listen();
        // The market has been open a while when the member logs in: each
        // subscription gets the quote of every product at once (the walk
        // alone reaches the products one after another, and the shown ones
        // could wait tens of milliseconds), then a quote every millisecond.
        // So the figure is the program's, not the market's pace.
        QObject::connect(&quotes, &KxSim_QuoteServer::subscribed, &quotes, [this] {
            const qint64 now = quotes.market().now();
            for (const KxSim_QuoteServer::Product& product : quotes.products())
                quotes.sendQuote(product.marketId, product.index, quotes.quoteOf(product, now));
        });
        quotes.startRandomWalk(17, 1000);
    }
};

struct ChildRun
{
    qint64 dialogNs = 0;
    qint64 loginNs = 0;
    qint64 quoteNs = 0;
    qint64 rssKib = 0;
    QString error;
};

ChildRun runOnce(Exchange& exchange, const char* mode, int run)
{
    ChildRun result;
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("hosts.ini"));
    QFile ini(settings);
    if (!ini.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write the settings");
        return result;
    }
    // Every other server on a closed port of this machine: refused at once.
    const QString semaphore =
        QStringLiteral("QuillonBench_%1_%2").arg(QCoreApplication::applicationPid()).arg(run);
    ini.write(
        QStringLiteral("[hosts]\nlogin=127.0.0.1:%1\nregister=127.0.0.1:1\nadvertisement=127.0.0.1:1\n"
                       "update=127.0.0.1:1\nweb=127.0.0.1:1\nwebregister=127.0.0.1:1\nmarket=127.0.0.1:1\n"
                       "[instances]\nsemaphore=%2\n")
            .arg(exchange.login.port())
            .arg(semaphore)
            .toUtf8());
    ini.close();
    // The child's wake-up semaphore outlives it: a name of the run's own is
    // removed with the run.
    struct RemoveSemaphore
    {
        QString name;
        ~RemoveSemaphore() { KxPosixNamedSemaphore::remove(name); }
    } removeSemaphore{semaphore};

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLON_BUILD_SETTINGS"), settings);
    env.insert(QString::fromLatin1(kModeVariable), QString::fromLatin1(mode));
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());

    QEventLoop loop;
    QObject::connect(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(120000);
    env.insert(QString::fromLatin1(kStartVariable), QString::number(monotonicNs()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument)});
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        result.error = QStringLiteral("the program did not finish");
        return result;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith(kResultTag))
            continue;
        for (const QByteArray& field : line.mid(int(strlen(kResultTag))).simplified().split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            const qint64 value = pair.value(1).toLongLong();
            if (pair.value(0) == "dialog")
                result.dialogNs = value;
            else if (pair.value(0) == "login")
                result.loginNs = value;
            else if (pair.value(0) == "quote")
                result.quoteNs = value;
            else if (pair.value(0) == "rss")
                result.rssKib = value;
        }
    }
    if (result.dialogNs <= 0)
        result.error = QStringLiteral("no login dialog seen");
    else if (qstrcmp(mode, "dialog") != 0 && result.loginNs <= 0)
        result.error = QStringLiteral("no quote painted after the login");
    else if (qstrcmp(mode, "charts") == 0 && result.rssKib <= 0)
        result.error = QStringLiteral("no 16-chart page with its history");
    return result;
}

Exchange& exchange()
{
    static Exchange instance;
    return instance;
}

int iterations()
{
    return smoke() ? 1 : 5;
}

// Process start to the login dialog's first paint done.
void BM_startToLoginDialog(benchmark::State& state)
{
    int run = 0;
    for (auto _ : state) {
        const ChildRun result = runOnce(exchange(), "dialog", ++run);
        if (!result.error.isEmpty()) {
            state.SkipWithError(result.error.toUtf8().constData());
            break;
        }
        state.SetIterationTime(double(result.dialogNs) / 1e9);
    }
}
BENCHMARK(BM_startToLoginDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations());

// The click on the login button to the end of the quote list's first paint
// that shows a quote on one of its rows (any wait for the list to take the
// quote is part of the figure; a paint after a quote arrived that still shows
// none is not the end). Counted besides: the first quote's arrival in the
// data pool.
void BM_loginToFirstQuote(benchmark::State& state)
{
    int run = 100;
    double firstQuote = 0;
    for (auto _ : state) {
        const ChildRun result = runOnce(exchange(), "quote", ++run);
        if (!result.error.isEmpty()) {
            state.SkipWithError(result.error.toUtf8().constData());
            break;
        }
        state.SetIterationTime(double(result.loginNs) / 1e9);
        firstQuote += double(result.quoteNs) / 1e6;
    }
    state.counters["first_quote_ms"] = benchmark::Counter(firstQuote, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_loginToFirstQuote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations());

// The memory a member's program holds: after the login, with the 16-chart
// page open and every chart showing its 300 bars of history. The time is the
// run's whole wall time (not a figure to watch); rss_mib is the figure.
void BM_sixteenChartsAfterLogin(benchmark::State& state)
{
    int run = 200;
    double rss = 0;
    for (auto _ : state) {
        const ChildRun result = runOnce(exchange(), "charts", ++run);
        if (!result.error.isEmpty()) {
            state.SkipWithError(result.error.toUtf8().constData());
            break;
        }
        rss += double(result.rssKib) / 1024;
    }
    state.counters["rss_mib"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_sixteenChartsAfterLogin)->Unit(benchmark::kMillisecond)->Iterations(iterations());

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildArgument) == 0)
        return runChild(argv[0]);

    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
