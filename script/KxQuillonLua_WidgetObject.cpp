/*
 * Ties a Qt widget to a script table and carries events between them. createFromScript references
 * the table in the registry, lets the subclass make the widget, and becomes the widget's event
 * filter and child. Afterwards Qt events reach the table's handlers through eventFilter, and
 * button and scroll bar signals through callMethod; both do so only while the host's state is the
 * one the object was created in. Deleting the widget deletes this object, whose destructor runs
 * "onEnd" and unlinks the table from its parent. objectsByRef leads from a table's "__ref" back to
 * the object.
 */
#include "script/KxQuillonLua_WidgetObject.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QUuid>
#include <QWheelEvent>

#include <cmath>

#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_GraphWidget.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptPainter.h"
#include "ui/QProgressIndicator.h"

QMap<int, KxQuillonLua_WidgetObject*> KxQuillonLua_WidgetObject::objectsByRef;
// Empty until buildWidgetEventMap() has run; before that, eventFilter passes every event through.
QHash<int, int> widgetEventMap;

// The position links this list with HandlerIndex and with the types in buildWidgetEventMap(), so
// all three must keep the same order and length. Index 17, for example, is "onToolTip", ToolTip
// and QEvent::ToolTip.
const char* const widgetEventHandlerNames[20] = {
    "onPaint",
    "onResize",
    "onMouseMove",
    "onMousePress",
    "onMouseRelease",
    "onKeyPress",
    "onKeyRelease",
    "onContextMenu",
    "onClose",
    "onShow",
    "onHide",
    "onEnter",
    "onLeave",
    "onActivateChange",
    "onFocusIn",
    "onFocusOut",
    "onMouseButtonDblClick",
    "onToolTip",
    "onTimer",
    "onWheel",
};

namespace {
enum HandlerIndex {
    Paint,
    Resize,
    MouseMove,
    MousePress,
    MouseRelease,
    KeyPress,
    KeyRelease,
    ContextMenu,
    Close,
    Show,
    Hide,
    Enter,
    Leave,
    ActivationChange,
    FocusIn,
    FocusOut,
    DoubleClick,
    ToolTip,
    Timer,
    Wheel,
};

// t[k] with metamethods, as a protected call: arguments table, key.
int getFieldTask(lua_State* L)
{
    // The key is on top, and the value replaces it. A metamethod may raise here, so callers run
    // this through protectedCall.
    lua_gettable(L, 1);
    return 1;
}

// self.__parent.__children[ref] = nil, when both are tables. Arguments: self, ref.
int unlinkFromParentTask(lua_State* L)
{
    const lua_Integer ref = lua_tointeger(L, 2);
    lua_getfield(L, 1, "__parent");
    if (!lua_istable(L, -1))
        return 0;
    lua_getfield(L, -1, "__children");
    if (!lua_istable(L, -1))
        return 0;
    lua_pushnil(L);
    lua_rawseti(L, -2, int(ref));
    return 0;
}
} // namespace

void buildWidgetEventMap()
{
    static const QEvent::Type types[20] = {
        QEvent::Paint,
        QEvent::Resize,
        QEvent::MouseMove,
        QEvent::MouseButtonPress,
        QEvent::MouseButtonRelease,
        QEvent::KeyPress,
        QEvent::KeyRelease,
        QEvent::ContextMenu,
        QEvent::Close,
        QEvent::Show,
        QEvent::Hide,
        QEvent::Enter,
        QEvent::Leave,
        QEvent::ActivationChange,
        QEvent::FocusIn,
        QEvent::FocusOut,
        QEvent::MouseButtonDblClick,
        QEvent::ToolTip,
        QEvent::Timer,
        QEvent::Wheel,
    };
    for (int i = 0; i < 20; ++i)
        widgetEventMap.insert(types[i], i);
}

// Random text made on the first call and kept for the rest of the run: every caller sees the same
// name, but another run gets a different one.
const QByteArray& widgetTimerProperty()
{
    static const QByteArray name = QUuid::createUuid().toString().toLatin1();
    return name;
}

KxQuillonLua_WidgetObject::KxQuillonLua_WidgetObject(QObject* parent) : QObject(parent)
{
    // Single shot, so one delayed request leads to one repaint.
    m_repaintTimer.setSingleShot(true);
}

KxQuillonLua_WidgetObject::~KxQuillonLua_WidgetObject()
{
    // From here on the script finds no widget behind self.
    m_ending = true;
    lua_State* L = mainState();
    // m_ref is a slot in the registry of m_state; in another state the same number could name an
    // unrelated value.
    if (L && L == m_state && m_ref >= 0) {
        const int top = lua_gettop(L);
        // "onEnd" runs before the unlinking, so the handler still finds itself among its parent's
        // children.
        if (pushLuaMethod("onEnd", L))
            KxQuillonLua_Host::protectedCall(L, 1, 0);
        lua_pushcfunction(L, unlinkFromParentTask);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
        lua_pushinteger(L, m_ref);
        KxQuillonLua_Host::protectedCall(L, 2, 0);
        lua_settop(L, top);
    }
    if (objectsByRef.value(m_ref) == this)
        objectsByRef.remove(m_ref);
}

lua_State* KxQuillonLua_WidgetObject::mainState()
{
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    return host ? host->luaState() : nullptr;
}

void KxQuillonLua_WidgetObject::endAll()
{
    // An onEnd may make new widgets; they are ended too, a few rounds deep.
    for (int round = 0; round < 8 && !objectsByRef.isEmpty(); ++round) {
        // Guarded pointers, because deleting a window also deletes its child widgets, and their
        // entries then read as null. Collecting first also keeps the loop off objectsByRef, which
        // the destructors change.
        QList<QPointer<QWidget>> windows;
        QList<QPointer<QWidget>> others;
        for (KxQuillonLua_WidgetObject* object : qAsConst(objectsByRef)) {
            if (QWidget* w = object->widget())
                (w->isWindow() ? windows : others).append(w);
        }
        for (const QPointer<QWidget>& w : qAsConst(windows)) {
            if (!w)
                continue;
            // close() lets the script's "onClose" run. The widget may not be gone yet when it
            // returns, so it is deleted right after; if it is already gone, the guarded pointer is
            // null and the delete does nothing.
            w->close();
            delete w.data();
        }
        for (const QPointer<QWidget>& w : qAsConst(others))
            delete w.data();
    }
}

QWidget* KxQuillonLua_WidgetObject::createWidget(QWidget* parent)
{
    return new QWidget(parent);
}

// Expects the script table at 1, the parent's table at 2 and a hidden flag at 3. Leaves the script
// table on top of the stack for the caller.
QWidget* KxQuillonLua_WidgetObject::createFromScript(lua_State* L)
{
    m_state = mainState();
    // Read before the stack is cut to two values. The cut also fills in nil when no parent was
    // given, so index 2 exists either way.
    const bool hidden = lua_toboolean(L, 3);
    lua_settop(L, 2);

    lua_pushvalue(L, 1);
    // The reference keeps the script table from being collected while the widget lives, and its
    // number becomes the table's "__ref".
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    objectsByRef.insert(m_ref, this);

    QWidget* parentWidget = nullptr;
    if (KxQuillonLua_WidgetObject* parent = widgetObjectFromTable(L, 2)) {
        parentWidget = parent->widget();
        if (parentWidget) {
            // Stores the new table in the parent's "__children" under its own ref, the slot that
            // unlinkFromParentTask clears later. A parent object whose widget is gone is ignored,
            // and the new widget gets no parent.
            lua_rawgeti(L, LUA_REGISTRYINDEX, parent->ref());
            lua_pushliteral(L, "__children");
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 1);
                lua_rawseti(L, -2, m_ref);
            }
            lua_pop(L, 2);
        }
    }

    QWidget* w = createWidget(parentWidget);
    m_widget = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!hidden) {
        w->show();
        w->raise();
    }
    // Installed after the widget is shown, so that first show does not reach the script's
    // "onShow".
    w->installEventFilter(this);
    // The widget now owns this object, so both end together.
    setParent(w);
    connect(&m_repaintTimer, &QTimer::timeout, w, qOverload<>(&QWidget::update));

    // Set before "onCreate" runs, because a handler that creates child widgets needs "__ref" for
    // the parent lookup and "__children" for the link.
    lua_pushliteral(L, "__children");
    lua_newtable(L);
    lua_rawset(L, 1);
    lua_pushliteral(L, "__ref");
    lua_pushinteger(L, m_ref);
    lua_rawset(L, 1);

    if (pushLuaMethod("onCreate", L))
        KxQuillonLua_Host::protectedCall(L, 1, 0);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    return w;
}

// On success leaves the function and then self on the stack, so callers count self as the first
// argument; on failure the stack is as before. The lookup is protected, since the table's
// "__index" may raise. Without a state given, the host's is used.
bool KxQuillonLua_WidgetObject::pushLuaMethod(const QString& name, lua_State* L)
{
    if (!L)
        L = mainState();
    if (!L || m_ref < 0)
        return false;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, getFieldTask);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    lua_pushstring(L, name.toLatin1().constData());
    if (!KxQuillonLua_Host::protectedCall(L, 2, 1) || !lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    return true;
}

// An immediate request repaints the given part, or the whole widget if the part is not valid. A
// delayed one ignores the part and does not restart a running timer: requests at 0, 100 and 400 ms
// give one full repaint at about 500 ms.
void KxQuillonLua_WidgetObject::scheduleUpdate(bool delayed, const QRect& part)
{
    QWidget* w = widget();
    if (!w)
        return;
    if (!delayed && part.isValid())
        w->update(part);
    else if (!delayed)
        w->update();
    else if (!m_repaintTimer.isActive())
        m_repaintTimer.start(500);
}

bool KxQuillonLua_WidgetObject::eventFilter(QObject* watched, QEvent* event)
{
    if (m_ending || watched != m_widget)
        return false;
    const auto found = widgetEventMap.constFind(event->type());
    if (found == widgetEventMap.constEnd())
        return false;
    lua_State* L = mainState();
    if (!L || L != m_state)
        return false;
    const int index = found.value();
    const int top = lua_gettop(L);
    // Without a handler the event goes on to the widget as usual.
    if (!pushLuaMethod(widgetEventHandlerNames[index], L))
        return false;

    // A handler may run a nested loop (a menu, a dialog) in which the widget
    // dies, and this object with it.
    QPointer<KxQuillonLua_WidgetObject> alive(this);
    // Kept in a local because the member cannot be read once the handler has destroyed this
    // object.
    QWidget* w = m_widget;
    // Only "onPaint" can set this, by returning true; after the other handlers a living widget
    // still gets the event.
    bool consumed = false;
    switch (index) {
    case Paint: {
        QPainter painter(w);
        // The paint object ends with the scope: one the script kept does nothing later.
        ScriptPaintScope paint(L, &painter, w);
        // The arguments are self and the paint object pushed by the scope. When the handler does
        // not return true, the widget's own painting follows and may draw over the script's.
        if (KxQuillonLua_Host::protectedCall(L, 2, 1))
            consumed = lua_toboolean(L, -1);
        break;
    }
    case Resize: {
        auto* e = static_cast<QResizeEvent*>(event);
        // New size first, then the old one. Each push adds exactly one value even when the
        // script's constructor fails, so the count of 3 with self holds.
        pushScriptSize(L, e->size());
        pushScriptSize(L, e->oldSize());
        KxQuillonLua_Host::protectedCall(L, 3, 0);
        break;
    }
    case MouseMove:
    case MousePress:
    case MouseRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        pushScriptPoint(L, e->pos());
        // For a move Qt reports no button here, so the flag is false even during a drag with the
        // left button down.
        lua_pushboolean(L, e->button() == Qt::LeftButton);
        lua_pushinteger(L, int(e->modifiers()));
        KxQuillonLua_Host::protectedCall(L, 4, 0);
        break;
    }
    case KeyPress:
    case KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        lua_pushinteger(L, e->key());
        lua_pushboolean(L, e->isAutoRepeat());
        KxQuillonLua_Host::protectedCall(L, 3, 0);
        break;
    }
    case ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        pushScriptPoint(L, e->pos());
        KxQuillonLua_Host::protectedCall(L, 2, 0);
        break;
    }
    case ToolTip: {
        auto* e = static_cast<QHelpEvent*>(event);
        const QPoint globalPos = e->globalPos();
        pushScriptPoint(L, e->pos());
        // A string or number becomes the tip text, and another result, nil included, hides the
        // tip. If the handler fails, a tip already shown is left alone.
        if (KxQuillonLua_Host::protectedCall(L, 2, 1)) {
            QString text;
            if (stringFromValue(L, -1, text)) {
                QToolTip::showText(globalPos, text, alive ? w : nullptr);
            } else {
                QToolTip::hideText();
            }
        }
        break;
    }
    case Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const QPoint delta = e->angleDelta();
        // The axis of the larger turn, as Qt's own orientation: a trackpad
        // stroke that is mostly sideways carries a little y as well.
        const bool horizontal = qAbs(delta.x()) > qAbs(delta.y());
        // A turn of (30, -120) is sent as -120 vertical and (-90, 40) as -90 horizontal; equal
        // turns count as vertical.
        lua_pushinteger(L, horizontal ? delta.x() : delta.y());
        lua_pushinteger(L, horizontal ? Qt::Horizontal : Qt::Vertical);
        KxQuillonLua_Host::protectedCall(L, 3, 0);
        break;
    }
    default:
        // The remaining events, double click and timer among them, pass self alone and carry no
        // event details.
        KxQuillonLua_Host::protectedCall(L, 1, 0);
        break;
    }
    lua_settop(L, top);
    if (!alive) {
        // Nothing may deliver the event to the widget that is gone.
        event->accept();
        return true;
    }
    return consumed;
}

// pushArgs returns how many values it pushed, and self is added to that count. readResults runs
// only after a successful call and before the stack is reset, so it has to copy out what it needs.
// After the call no member is used, because the handler may have destroyed this object.
bool KxQuillonLua_WidgetObject::callMethod(const char* method, const std::function<int(lua_State*)>& pushArgs,
                                           int nresults, const std::function<void(lua_State*)>& readResults)
{
    lua_State* L = mainState();
    if (!L || L != m_state)
        return false;
    const int top = lua_gettop(L);
    if (!pushLuaMethod(method, L))
        return false;
    const int nargs = pushArgs ? pushArgs(L) : 0;
    const bool ok = KxQuillonLua_Host::protectedCall(L, 1 + nargs, nresults);
    if (ok && readResults)
        readResults(L);
    lua_settop(L, top);
    return ok;
}

QWidget* KxQuillonLua_WidgetObjectBtn::createWidget(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // A click then does not take the keyboard focus away from another widget.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, &KxQuillonLua_WidgetObjectBtn::slot_btnClicked);
    return button;
}

void KxQuillonLua_WidgetObjectBtn::slot_btnClicked()
{
    callMethod("onClick");
}

QWidget* KxQuillonLua_WidgetObjetLable::createWidget(QWidget* parent)
{
    return new QLabel(parent);
}

QWidget* KxQuillonLua_WidgetObjetPi::createWidget(QWidget* parent)
{
    return new QProgressIndicator(parent);
}

QWidget* KxQuillonLua_WidgetObjetGraphWidget::createWidget(QWidget* parent)
{
    auto* graph = new KxQuillonLua_GraphWidget(parent);
    // Key events go to the focused widget, so the graph must accept focus by click and Tab for its
    // key handlers to run.
    graph->setFocusPolicy(Qt::StrongFocus);
    return graph;
}

QWidget* KxQuillonLua_WidgetObjectScrollBar::createWidget(QWidget* parent)
{
    auto* bar = new QScrollBar(parent);
    // Qt emits this for changes made by code as well, so a script that sets a new value gets its
    // own "onValueChanged" called.
    connect(bar, &QScrollBar::valueChanged, this, &KxQuillonLua_WidgetObjectScrollBar::slot_ValueChanged);
    return bar;
}

void KxQuillonLua_WidgetObjectScrollBar::slot_ValueChanged(int value)
{
    callMethod("onValueChanged", [value](lua_State* L) {
        lua_pushinteger(L, value);
        return 1;
    });
}

QWidget* KxQuillonLua_WidgetObjectAnalysisAlgorithm::createWidget(QWidget* parent)
{
    auto* panel = new KxQuillonLua_AnalysisAlgorithm(parent);
    panel->setOwner(this);
    // Buttons added to the panel later stay unwired.
    const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        connect(button, &QPushButton::clicked, this,
                &KxQuillonLua_WidgetObjectAnalysisAlgorithm::slot_btnClicked);
    return panel;
}

void KxQuillonLua_WidgetObjectAnalysisAlgorithm::slot_btnClicked()
{
    // sender() is set only while a signal is being delivered; a direct call would pass an empty
    // name.
    const QObject* button = sender();
    const QString name = button ? button->objectName() : QString();
    callMethod("onBtnClick", [&name](lua_State* L) {
        pushString(L, name);
        return 1;
    });
}

KxQuillonLua_WidgetObject* widgetObjectFromTable(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return nullptr;
    index = lua_absindex(L, index);
    const int top = lua_gettop(L);
    lua_pushliteral(L, "__ref");
    lua_rawget(L, index);
    // The table's own "__ref" wins; the metatable is asked only when there is none, in a protected
    // call because "__index" may raise.
    if (lua_isnil(L, -1) && lua_getmetatable(L, index)) {
        lua_settop(L, top);
        lua_pushcfunction(L, getFieldTask);
        lua_pushvalue(L, index);
        lua_pushliteral(L, "__ref");
        // Keeps one value on the stack after a failure, so the number test below reads nil and the
        // lookup gives null.
        if (!KxQuillonLua_Host::protectedCall(L, 2, 1))
            lua_pushnil(L);
    }
    int isNumber = 0;
    const lua_Number n = lua_tonumberx(L, -1, &isNumber);
    lua_settop(L, top);
    // Checked before the cast, because converting NaN or a value outside the int range is
    // undefined. A fraction is cut off, so 2.7 looks up ref 2.
    if (!isNumber || !std::isfinite(n) || n < 0 || n > double(INT_MAX))
        return nullptr;
    return KxQuillonLua_WidgetObject::objectsByRef.value(int(n), nullptr);
}

QWidget* widgetFromTable(lua_State* L, int index)
{
    KxQuillonLua_WidgetObject* object = widgetObjectFromTable(L, index);
    return object ? object->widget() : nullptr;
}

QPushButton* pushButtonFromTable(lua_State* L, int index)
{
    // Gives null both for a missing widget and for one that is not a push button.
    return qobject_cast<QPushButton*>(widgetFromTable(L, index));
}
