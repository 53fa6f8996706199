#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <functional>

#include "viewer/CPageletDoc.h"

class CPageletView;

// The viewer's window: the view and nothing around it (no menu bar, tool bar
// or status bar), with the key table of the program:
//   Ctrl+N new document (the page loads again), Ctrl+O open (the same after
//   a file dialog), Ctrl+S save as (an empty file), Ctrl+P print,
//   Ctrl+X / Shift+Del cut, Ctrl+C / Ctrl+Ins copy, Ctrl+V / Shift+Ins paste,
//   Ctrl+Z / Alt+Backspace and F6 / Shift+F6 nothing.
// The keys of the table belong to the window even while the page has the
// focus, so the page does not undo on Ctrl+Z.
class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    // Asks for a file name; empty when the user cancels.
    using FileDialog = std::function<QString(QWidget* parent)>;

    explicit CMainFrame(const QString& address, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CPageletView* view() const { return m_view; }
    CPageletDoc& document() { return m_doc; }

    void setOpenFileDialog(FileDialog dialog) { m_openDialog = std::move(dialog); }
    void setSaveFileDialog(FileDialog dialog) { m_saveDialog = std::move(dialog); }

    // The recent-file list kept in the program's profile, newest first.
    static QStringList recentFiles();

public slots:
    void OnFileNew();
    void OnFileOpen();
    void OnFileSaveAs();
    void OnFilePrint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addAccelerator(const QList<QKeySequence>& keys, const std::function<void()>& handler,
                        const char* name);
    void addRecentFile(const QString& path);

    CPageletDoc m_doc;
    CPageletView* m_view = nullptr;
    QList<QKeySequence> m_keys;
    FileDialog m_openDialog;
    FileDialog m_saveDialog;
};
