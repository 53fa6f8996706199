/*
 * Starts the viewer: it checks that the web engine's helper program can be run, reads address and
 * caption from the arguments, builds and shows the main frame, then runs the event loop. A failed
 * check ends the run with code 1 before the frame exists.
 */
#include "viewer/CPageletApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>

#include "viewer/CMainFrame.h"
#include "viewer/CMyCommandLineInfo.h"
#include "viewer/CPageletView.h"

namespace {

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

CPageletApp::CPageletApp()
{
    m_failureBox = [](const QString& text) {
        QMessageBox::critical(nullptr, QStringLiteral("Pagelet"), text, QMessageBox::Ok);
    };
}

CPageletApp::~CPageletApp() = default;

QString CPageletApp::oleInitFailedText()
{
    return QStringLiteral("OLE 初始化失败。请确保 OLE 库是正确的版本。");
}

bool CPageletApp::webEngineHostAvailable()
{
    // The engine takes the helper named by the environment when there is one,
    // else the first found beside the program or among Qt's programs.
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    // A path from the environment decides alone; when it names no program, the other places are
    // not tried.
    if (!fromEnvironment.isEmpty())
        return isProgram(fromEnvironment);
    const QString name = QStringLiteral("/QtWebEngineProcess");
    return isProgram(QCoreApplication::applicationDirPath() + name) ||
           isProgram(QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath) + name);
}

bool CPageletApp::InitInstance(const QStringList& arguments)
{
    // The frame creates the web view, so the helper check has to come first.
    if (!webEngineHostAvailable()) {
        m_failureBox(oleInitFailedText());
        return false;
    }

    CMyCommandLineInfo commandLine;
    commandLine.parse(arguments);
    m_strUrl = commandLine.m_strUrl;
    m_strTitle = commandLine.m_strTitle;

    m_frame = std::make_unique<CMainFrame>(m_strUrl);
    m_frame->view()->OnInitialUpdate();
    m_frame->showMaximized();
    m_frame->setWindowTitle(m_strTitle);
    return true;
}

int CPageletApp::run(const QStringList& arguments)
{
    if (!InitInstance(arguments))
        return 1;
    const int code = QApplication::exec();
    // Destroys the window and its view as soon as the loop ends, not with this object.
    m_frame.reset();
    return code;
}
