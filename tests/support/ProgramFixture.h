#pragma once

// Starting the program in tests, sealed: a private home, a settings file that
// names a server on this machine for every host of the program (nothing is
// resolved, nothing leaves 127.0.0.0/8), a wake-up semaphore of the run's own
// (removed afterwards, so a developer's running Quillon is never woken and
// nothing stays in /dev/shm), and a local web server standing for the
// advertisement and update servers, which tells whether the login dialog
// really asked it for its picture.
//
// The program is either the real Quillon or the watched one (its own main
// with a watcher, see ProgramWatcher.cpp), which reports what the user would
// see as "watch: ..." lines on its standard output and takes commands on its
// standard input.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "platform/KxNamedSemaphore.h"
#include "tools/kxsim/KxSim_HttpServer.h"

class ProgramFixture
{
public:
    // label names the semaphore; the process id keeps parallel runs apart.
    explicit ProgramFixture(const QString& label)
        : m_semaphore(QStringLiteral("KxTest_%1_%2").arg(label).arg(QCoreApplication::applicationPid()))
    {
        KxPosixNamedSemaphore::remove(m_semaphore);
        m_valid = m_home.isValid() && m_web.listen() && writeSettings();
    }
    ~ProgramFixture() { KxPosixNamedSemaphore::remove(m_semaphore); }
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    bool isValid() const { return m_valid; }
    QString semaphoreName() const { return m_semaphore; }
    QString settingsPath() const { return m_home.filePath(QStringLiteral("hosts.ini")); }
    QString home() const { return m_home.path(); }
    KxSim_HttpServer& web() { return m_web; }

    // The program's per-user folder ("DIRBASE") under a data home.
    static QString dirBase(const QString& dataHome) { return dataHome + QStringLiteral("/Quillon/tessary/"); }
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }

    // The environment of a program run; dataHome: its own data folder
    // (two copies side by side may keep theirs apart).
    QProcessEnvironment environment(const QString& dataHome = QString(),
                                    const QString& logging = QStringLiteral("*.debug=false")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? this->dataHome() : dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), logging);
        env.insert(QStringLiteral("QUILLON_BUILD_SETTINGS"), settingsPath());
        return env;
    }

    // How often a login dialog asked the local advertisement server for the
    // sum of its picture.
    int advertisementRequests() const
    {
        return m_web.requestCount(QStringLiteral("/quillon/tessary/md5.txt"));
    }

private:
    bool writeSettings()
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString web = QStringLiteral("127.0.0.1:%1").arg(m_web.port());
        // Servers the tests do not play stand on a closed port of this
        // machine: refused at once.
        const QString closed = QStringLiteral("127.0.0.1:1");
        const QString text =
            QStringLiteral("[hosts]\nlogin=%1\nregister=%1\nweb=%1\nwebregister=%1\nmarket=%1\n"
                           "advertisement=%2\nupdate=%2\n[instances]\nsemaphore=%3\n")
                .arg(closed, web, m_semaphore);
        return file.write(text.toUtf8()) > 0;
    }

    QString m_semaphore;
    QTemporaryDir m_home;
    KxSim_HttpServer m_web;
    bool m_valid = false;
};

// One started program; everything it writes is kept. The waits run the
// test's event loop, so the fixture's servers answer meanwhile.
class ProgramRun
{
public:
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
    }

    QByteArray out()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }
    QByteArray err()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    // Lines the watched program reported, in order.
    QList<QByteArray> watched()
    {
        QList<QByteArray> lines;
        for (const QByteArray& line : out().split('\n')) {
            if (line.startsWith("watch: "))
                lines << line.mid(7);
        }
        return lines;
    }
    int watchedCount(const QByteArray& line) { return watched().count(line); }
    bool waitForWatched(const QByteArray& line, int timeoutMs = 120000)
    {
        return QTest::qWaitFor([&] { return watched().contains(line) || !isRunning(); }, timeoutMs) &&
               watched().contains(line);
    }

    // A command to the watched program.
    void send(const QByteArray& command) { m_process.write(command + '\n'); }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the program to end by itself; false when it does not, or
    // crashed.
    bool waitForEnd(int timeoutMs = 120000)
    {
        const bool ended = QTest::qWaitFor([this] { return !isRunning(); }, timeoutMs);
        out();
        err();
        return ended && m_process.exitStatus() == QProcess::NormalExit;
    }
    // Ends the program as a session end would (it closes its windows and
    // tears down).
    bool terminate(int timeoutMs = 120000)
    {
        m_process.terminate();
        return waitForEnd(timeoutMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
