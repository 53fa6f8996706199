#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CMainFrame;

// The viewer program: one page in a maximised window titled as the caller
// asks, until the window is closed.
//
// The caller's arguments are read from a copy of the command line taken
// before the application object exists (see main.cpp): they are the viewer's
// contract alone and never reach the toolkit or the web engine as switches.
class CPageletApp
{
public:
    // Tells the user that the program cannot start; the default is a message
    // box titled "Pagelet" with an OK button.
    using FailureBox = std::function<void(const QString& text)>;

    CPageletApp();
    ~CPageletApp();

    // The start-up: false (after the failure box) when the web engine cannot
    // run here; otherwise the window is shown, loading the page.
    bool InitInstance(const QStringList& arguments);
    // InitInstance, then the event loop; 0 once the window has been closed.
    int run(const QStringList& arguments);

    // Whether the web engine's helper program is where the engine will look
    // for it; without it the engine would end the process on first use.
    static bool webEngineHostAvailable();
    static QString oleInitFailedText();

    void setFailureBox(FailureBox box) { m_failureBox = std::move(box); }
    CMainFrame* mainFrame() const { return m_frame.get(); }

    QString m_strTitle;
    QString m_strUrl;

private:
    FailureBox m_failureBox;
    std::unique_ptr<CMainFrame> m_frame;
};
