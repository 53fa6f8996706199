#pragma once

#include <thread>

// The system's font configuration, read ahead on a thread of its own. The
// first text the program measures makes Qt's font database read the whole
// fontconfig setup (its XML files and font caches): about a sixth of the
// work before the login dialog appears, all on the GUI thread and before any
// window can be built. Nothing of the program needs it until the first
// window, so it is read while the script host is being made.
//
// Contract:
// - The constructor starts the thread; it loads the system's fontconfig
//   library and calls its FcInit, nothing else. No Qt object is touched on
//   it. Where there is no such library (another platform) it does nothing.
// - fontconfig reads the environment and the locale on that thread: start it
//   after the application object (which sets the locale) and after anything
//   that changes the environment, until wait().
// - wait() joins the thread. It must run before anything may measure or
//   draw text (the first widget): fontconfig publishes its configuration
//   atomically, but a reader that comes first would read it a second time
//   instead of waiting. Waiting more than once is harmless; the destructor
//   waits too.
// - The configuration read is the one Qt would read itself (same process,
//   same environment), kept by fontconfig for the whole run as before. The
//   library stays loaded: the platform plugin uses the same copy.
class KxFontConfigWarmUp
{
public:
    KxFontConfigWarmUp();
    ~KxFontConfigWarmUp();
    KxFontConfigWarmUp(const KxFontConfigWarmUp&) = delete;
    KxFontConfigWarmUp& operator=(const KxFontConfigWarmUp&) = delete;

    void wait();

private:
    std::thread m_thread;
};
