#pragma once

// Driving dialogs in tests: finding a form's widget by name, and acting on the
// next modal window from the event loop the way a user answers a box.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

// A named widget of the form; a missing one ends the test run at once.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(name);
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Acts on the next modal window of a type: tests start the action, then poll
// until the window shows and takes input (a window over a disabled parent is
// disabled with it, and its buttons ignore clicks until the parent comes
// back). Polling stops once the window was handled or the catcher is gone.
template <typename T> class ModalCatcher
{
public:
    explicit ModalCatcher(std::function<void(T*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    }
    ModalCatcher(const ModalCatcher&) = delete;
    ModalCatcher& operator=(const ModalCatcher&) = delete;

    void arm() { m_timer.start(); }

    // How many windows were handled.
    int seen = 0;

private:
    void poll()
    {
        T* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isEnabled())
            return;
        m_timer.stop();
        ++seen;
        m_act(window);
    }

    QTimer m_timer;
    std::function<void(T*)> m_act;
};

// Answers the next message box with OK and keeps its title and text.
struct BoxCatcher : ModalCatcher<QMessageBox>
{
    QString title;
    QString text;

    BoxCatcher()
        : ModalCatcher([this](QMessageBox* box) {
              title = box->windowTitle();
              text = box->text();
              box->button(QMessageBox::Ok)->click();
          })
    {
    }
};
