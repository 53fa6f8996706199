#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

struct lua_State;
class QEvent;

// Pairs a script table with a widget it made: keeps the link through the
// table's "__ref", forwards widget events to the table's handler methods, runs
// a delayed repaint, and tells the script when the widget dies. The object is
// a Qt child of its widget and dies with it.
class KxQuillonLua_WidgetObject : public QObject
{
    Q_OBJECT
public:
    explicit KxQuillonLua_WidgetObject(QObject* parent = nullptr);
    ~KxQuillonLua_WidgetObject() override;

    // Null before creation and while the widget is being destroyed.
    QWidget* widget() const { return m_ending ? nullptr : m_widget; }
    int ref() const { return m_ref; }

    // The script function "new(self, parent, hidden)" of a kind, on the
    // calling state's arguments; leaves self on top.
    QWidget* createFromScript(lua_State* L);
    // Pushes self[name] and self when that is a function (metatables apply).
    bool pushLuaMethod(const QString& name, lua_State* L = nullptr);
    // An immediate update may name the part that changed (a list repaints the
    // rows a quote changed); without a valid part the whole widget repaints.
    void scheduleUpdate(bool delayed, const QRect& part = QRect());
    // Calls self:method(...) on the main state with what pushArgs pushes (it
    // returns how many), then lets readResults look at the nresults results.
    // False when the script has no such method or the call failed. The stack is
    // left as found.
    bool callMethod(const char* method, const std::function<int(lua_State*)>& pushArgs = {}, int nresults = 0,
                    const std::function<void(lua_State*)>& readResults = {});

    bool eventFilter(QObject* watched, QEvent* event) override;

    static QMap<int, KxQuillonLua_WidgetObject*> objectsByRef;

    // The program's one interpreter, null outside the host's lifetime.
    static lua_State* mainState();
    // Closes and deletes every script widget still alive, so that their
    // scripts end while the interpreter is open. Called before it closes.
    static void endAll();

protected:
    virtual QWidget* createWidget(QWidget* parent);

private:
    QPointer<QWidget> m_widget;
    QTimer m_repaintTimer;
    lua_State* m_state = nullptr;
    int m_ref = -1;
    bool m_ending = false;
};

class KxQuillonLua_WidgetObjectBtn : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
public slots:
    void slot_btnClicked();

protected:
    QWidget* createWidget(QWidget* parent) override;
};

class KxQuillonLua_WidgetObjetLable : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
protected:
    QWidget* createWidget(QWidget* parent) override;
};

class KxQuillonLua_WidgetObjetPi : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
protected:
    QWidget* createWidget(QWidget* parent) override;
};

class KxQuillonLua_WidgetObjetGraphWidget : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
protected:
    QWidget* createWidget(QWidget* parent) override;
};

class KxQuillonLua_WidgetObjectScrollBar : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
public slots:
    void slot_ValueChanged(int value);

protected:
    QWidget* createWidget(QWidget* parent) override;
};

class KxQuillonLua_WidgetObjectAnalysisAlgorithm : public KxQuillonLua_WidgetObject
{
    Q_OBJECT
public slots:
    void slot_btnClicked();

protected:
    QWidget* createWidget(QWidget* parent) override;
};

// Toolkit event type -> index into widgetEventHandlerNames; filled once the
// start scripts have run, so events they cause reach no handler.
extern QHash<int, int> widgetEventMap;
extern const char* const widgetEventHandlerNames[20];
void buildWidgetEventMap();
// Name of the dynamic property that holds a widget's script timer id: a fresh
// uuid, so it never meets a property set by a script or a form.
const QByteArray& widgetTimerProperty();
