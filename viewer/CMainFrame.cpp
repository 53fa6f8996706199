/*
 * Builds the viewer's window around one CPageletView and drives it from the keyboard.
 * addAccelerator() registers a handler as a window action and records its keys in m_keys, and the
 * application-wide event filter uses that list to keep the page from claiming them. The open and
 * save handlers ask for a path and hand it to the document; new and a successful open restart the
 * view. Opened paths go to a recent-file list in QSettings.
 */
#include "viewer/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QWebEnginePage>

#include "viewer/CPageletView.h"
#include "viewer/HtmlViewControl.h"

namespace {

// The program's profile; it holds only the recent-file list.
const char kProfileKey[] = "应用程序向导生成的本地应用程序";
// Together with kProfileKey this names the QSettings store; changing either text would lose sight
// of the saved list.
const char kProfileName[] = "Pagelet";

constexpr int kRecentFiles = 4;
const char kRecentGroup[] = "Recent File List";

} // namespace

CMainFrame::CMainFrame(const QString& address, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pagelet"));
    m_view = new CPageletView(address, this);
    setCentralWidget(m_view);

    m_openDialog = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); };
    m_saveDialog = [](QWidget* parent) { return QFileDialog::getSaveFileName(parent); };

    auto* view = m_view;
    auto pageAction = [view](QWebEnginePage::WebAction action) {
        // The lambda asks for the page at key press time instead of holding a pointer to it.
        return [view, action] { view->control()->page()->triggerAction(action); };
    };
    addAccelerator(
        {QKeySequence(Qt::CTRL | Qt::Key_N)}, [this] { OnFileNew(); }, "fileNew");
    addAccelerator(
        {QKeySequence(Qt::CTRL | Qt::Key_O)}, [this] { OnFileOpen(); }, "fileOpen");
    addAccelerator(
        {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { OnFileSaveAs(); }, "fileSave");
    addAccelerator(
        {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { OnFilePrint(); }, "filePrint");
    addAccelerator({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
                   pageAction(QWebEnginePage::Cut), "editCut");
    addAccelerator({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
                   pageAction(QWebEnginePage::Copy), "editCopy");
    addAccelerator({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
                   pageAction(QWebEnginePage::Paste), "editPaste");
    // Keys of the table without a handler: taken, and nothing happens.
    addAccelerator(
        {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}, [] {}, "editUndo");
    addAccelerator(
        {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}, [] {}, "nextPane");

    // The page's widgets come and go with its renderer; watching the
    // application sees them all.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    // Events sent while members and child widgets are torn down must not reach this filter, which
    // reads m_keys.
    qApp->removeEventFilter(this);
}

void CMainFrame::addAccelerator(const QList<QKeySequence>& keys, const std::function<void()>& handler,
                                const char* name)
{
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    // eventFilter() knows the window's keys only from this list.
    m_keys += keys;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The page would take some of the table's keys for itself (Ctrl+Z undoes
    // in a text field); refusing the override lets the window's keys act.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad bit is dropped so that Ctrl+Ins on the keypad equals the Ctrl+Ins of the
        // table.
        const QKeySequence pressed(key->key() | int(key->modifiers() & ~Qt::KeypadModifier));
        if (m_keys.contains(pressed)) {
            // The event stops here and stays unaccepted: an accepted override would send the key
            // to the focused widget as ordinary input instead of to the shortcut.
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::OnFileNew()
{
    m_view->OnInitialUpdate();
}

void CMainFrame::OnFileOpen()
{
    const QString path = m_openDialog(this);
    // A cancelled dialog or a file the document refuses leaves both the recent list and the page
    // as they were.
    if (path.isEmpty() || !m_doc.OnOpenDocument(path))
        return;
    addRecentFile(path);
    m_view->OnInitialUpdate();
}

void CMainFrame::OnFileSaveAs()
{
    const QString path = m_saveDialog(this);
    if (!path.isEmpty())
        m_doc.OnSaveDocument(path);
}

void CMainFrame::OnFilePrint()
{
    auto printer = std::make_shared<QPrinter>();
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The printer lives until the page is printed.
    m_view->printPage(printer.get(), [printer](bool) {});
}

QStringList CMainFrame::recentFiles()
{
    QSettings settings(QString::fromUtf8(kProfileKey), QString::fromLatin1(kProfileName));
    settings.beginGroup(QLatin1String(kRecentGroup));
    QStringList files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

void CMainFrame::addRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    // Removing first keeps a path from appearing twice: with A, B, C, D stored, opening C gives C,
    // A, B, D, while opening E gives E, A, B, C.
    files.removeAll(path);
    files.prepend(path);
    QSettings settings(QString::fromUtf8(kProfileKey), QString::fromLatin1(kProfileName));
    settings.beginGroup(QLatin1String(kRecentGroup));
    // value() yields an empty string past the end, so unused slots are written empty, and
    // recentFiles() skips them; a fifth entry is dropped.
    for (int i = 1; i <= kRecentFiles; ++i)
        settings.setValue(QStringLiteral("File%1").arg(i), files.value(i - 1));
}
