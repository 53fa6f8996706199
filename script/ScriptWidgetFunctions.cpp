// The functions scripts call on their script-built widgets. A self that names
// no living widget of the kind makes a function do nothing and return nothing.

#include <QButtonGroup>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "market/KxQuillon_DataPool.h"
#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_GraphWidget.h"
#include "script/KxQuillonLua_Values.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/ScriptBindings.h"
#include "script/ScriptNumbers.h"
#include "ui/QProgressIndicator.h"

namespace {

// Resolves argument 1 to the script object and then to its widget, cast to W. A dead self and a
// widget of another class both come out as null, because qobject_cast also passes null through, so
// callers need just one test. The default W accepts whatever kind of widget the object holds,
// which lets the common block serve each class table below.
template <class W = QWidget> W* selfWidget(lua_State* L)
{
    KxQuillonLua_WidgetObject* object = widgetObjectFromTable(L, 1);
    return object ? qobject_cast<W*>(object->widget()) : nullptr;
}

using ScriptNumbers::checkInt;

// Raises a Lua error when the argument is neither a string nor a number, so callers hold nothing
// that needs freeing at that point. The length comes from Lua rather than from a terminator, so
// zero bytes inside the text survive, and QByteArray copies the bytes before they are converted.
QString checkText(lua_State* L, int index)
{
    size_t len = 0;
    const char* text = luaL_checklstring(L, index, &len);
    return KxText::fromGbk(QByteArray(text, int(len)));
}

// Class.new({values...}) made by the script's own class; one result or none.
int returnScriptValue(lua_State* L, const char* path, std::initializer_list<int> values)
{
    // The values become a plain array that is the call's single argument: a 300 by 200 widget
    // passes {300, 200} to "Size.new".
    lua_createtable(L, int(values.size()), 0);
    int i = 0;
    for (int v : values) {
        lua_pushinteger(L, v);
        // lua_rawseti pops the number, so the table is back on top for the next round; the
        // pre-increment makes the keys start at 1.
        lua_rawseti(L, -2, ++i);
    }
    // On failure the count returned is 0, so Lua discards whatever is left on the stack and the
    // script sees no result.
    return callLuaFunction(L, QString::fromLatin1(path), 1, 1) ? 1 : 0;
}

// The id of the widget's script timer lives in a dynamic property of the widget itself, so no
// separate table has to be kept in step. An unset property, a value that is no integer and a
// negative id all give -1, which callers read as no timer running.
int timerIdOf(QWidget* w)
{
    bool ok = false;
    const QVariant value = w->property(widgetTimerProperty().constData());
    const int id = value.toInt(&ok);
    return value.isValid() && ok && id >= 0 ? id : -1;
}

// --- constructors -----------------------------------------------------------

template <class Kind> int newWidget(lua_State* L)
{
    // Checked before the allocation: raising after it would leave the new object without an owner.
    luaL_checktype(L, 1, LUA_TTABLE);
    auto* object = new Kind;
    // The object is not deleted here, and the function's one result is the value on top of the
    // stack when this call returns.
    object->createFromScript(L);
    return 1;
}

// --- common block -----------------------------------------------------------

int w_setgeometry(lua_State* L)
{
    QWidget* w = selfWidget(L);
    QRect rect;
    // The geometry changes only when rectFromTable reports success, so a malformed table leaves
    // the widget where it was.
    if (w && lua_istable(L, 2) && rectFromTable(L, 2, rect))
        w->setGeometry(rect);
    return 0;
}

int w_move(lua_State* L)
{
    if (QWidget* w = selfWidget(L)) {
        // Both coordinates are read before the widget moves, since either check may raise.
        // Separate statements also fix the order, so a bad x is reported before a bad y; C++
        // leaves the order of call arguments open.
        const int x = checkInt(L, 2);
        const int y = checkInt(L, 3);
        w->move(x, y);
    }
    return 0;
}

int w_hide(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->hide();
    return 0;
}

int w_show(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->show();
    return 0;
}

int w_raise(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->raise();
    return 0;
}

int w_size(lua_State* L)
{
    QWidget* w = selfWidget(L);
    return w ? returnScriptValue(L, "Size.new", {w->width(), w->height()}) : 0;
}

int w_pos(lua_State* L)
{
    QWidget* w = selfWidget(L);
    return w ? returnScriptValue(L, "Point.new", {w->x(), w->y()}) : 0;
}

// Arguments are the interval in milliseconds and a keep flag. With a timer already running, keep
// true leaves it alone, interval included, while keep false replaces it. An interval below 1 or
// left out becomes 1000, so 250 stays 250 and 0 gives one tick a second.
int w_starttimer(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    const int ms = ScriptNumbers::optInt(L, 2, 0);
    const bool keep = lua_toboolean(L, 3);
    const int running = timerIdOf(w);
    if (running >= 0 && keep)
        return 0;
    // The old timer goes before its id is overwritten below; otherwise nothing could stop it and
    // the widget would get ticks from both.
    if (running >= 0)
        w->killTimer(running);
    w->setProperty(widgetTimerProperty().constData(), w->startTimer(ms < 1 ? 1000 : ms));
    return 0;
}

int w_stoptimer(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    const int running = timerIdOf(w);
    if (running >= 0)
        w->killTimer(running);
    // Setting an invalid QVariant removes a dynamic property, so timerIdOf gives -1 again and a
    // second stop does nothing.
    w->setProperty(widgetTimerProperty().constData(), QVariant());
    return 0;
}

int w_cursorpos(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    // The cursor is turned into the widget's own coordinates and answered only while inside it: a
    // widget of 200 by 100 accepts x from 0 to 199 and y from 0 to 99. Outside, the script gets no
    // result rather than a point.
    const QPoint p = w->mapFromGlobal(QCursor::pos());
    if (!w->rect().contains(p))
        return 0;
    return returnScriptValue(L, "Point.new", {p.x(), p.y()});
}

int w_strwidth(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    // Read after the self test, so a call on a dead widget returns nothing even when the text is
    // bad.
    const QString text = checkText(L, 2);
    lua_pushinteger(L, w->fontMetrics().horizontalAdvance(text));
    return 1;
}

int w_setobjectname(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->setObjectName(checkText(L, 2));
    return 0;
}

// Lua truth decides here: nil, false and a missing argument disable the widget, while the number 0
// counts as true and enables it.
int w_setenabled(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->setEnabled(lua_toboolean(L, 2));
    return 0;
}

// Answers the number 1 or 0, not a boolean. Lua treats 0 as true, so scripts have to compare the
// result. A widget inside a disabled parent also gives 0.
int w_enabled(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    lua_pushinteger(L, w->isEnabled() ? 1 : 0);
    return 1;
}

int w_showmaximized(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->showMaximized();
    return 0;
}

int w_shownormal(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->showNormal();
    return 0;
}

int w_setvisible(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->setVisible(lua_toboolean(L, 2));
    return 0;
}

// Answers a real boolean, unlike __enabled. It is false while a parent is hidden, even if the
// widget itself was shown.
int w_isvisible(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    lua_pushboolean(L, w->isVisible());
    return 1;
}

int w_settitle(lua_State* L)
{
    QWidget* w = selfWidget(L);
    QString title;
    if (w && stringFromValue(L, 2, title))
        w->setWindowTitle(title);
    return 0;
}

int w_contextmenu(lua_State* L)
{
    if (!selfWidget(L))
        return 0;
    // No parent: the menu outlives a widget that dies while it is open, and
    // nothing of the widget is used once it has closed.
    QMenu menu;
    menu.setFont(QFont(QString::fromUtf8("微软雅黑"), 11, QFont::Normal, false));
    if (lua_istable(L, 2))
        buildMenuFromTable(L, 2, &menu);
    if (menu.isEmpty())
        return 0;
    // Blocks in a nested event loop until the menu closes, so timers and other events are handled
    // meanwhile. Dismissing the menu gives null.
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return 0;
    bool ok = false;
    // Read while the menu still exists, since the action may belong to it. An item whose data does
    // not convert to an integer counts as no choice.
    const int data = chosen->data().toInt(&ok);
    if (!ok)
        return 0;
    lua_pushinteger(L, data);
    return 1;
}

// The rectangle is in the widget's own coordinates, hence the origin 0, 0; __pos gives the place
// in the parent.
int w_rect(lua_State* L)
{
    QWidget* w = selfWidget(L);
    return w ? returnScriptValue(L, "Rect.new", {0, 0, w->width(), w->height()}) : 0;
}

int w_close(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->close();
    return 0;
}

int w_needupdate(lua_State* L)
{
    KxQuillonLua_WidgetObject* object = widgetObjectFromTable(L, 1);
    if (!object)
        return 0;
    QRect part; // left empty when argument 3 is no rect: the whole widget then
    rectFromTable(L, 3, part);
    object->scheduleUpdate(lua_toboolean(L, 2), part);
    return 0;
}

int w_isactive(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    lua_pushinteger(L, w->isActiveWindow() ? 1 : 0);
    return 1;
}

int w_hasfocus(lua_State* L)
{
    QWidget* w = selfWidget(L);
    if (!w)
        return 0;
    lua_pushboolean(L, w->hasFocus());
    return 1;
}

int w_setmousetracking(lua_State* L)
{
    // Tracking goes on for the number 1 alone. The type test shuts out the string "1", which
    // lua_tonumber would convert, and true switches tracking off.
    if (QWidget* w = selfWidget(L))
        w->setMouseTracking(lua_type(L, 2) == LUA_TNUMBER && lua_tonumber(L, 2) == 1);
    return 0;
}

int w_setstylesheet(lua_State* L)
{
    if (QWidget* w = selfWidget(L))
        w->setStyleSheet(checkText(L, 2));
    return 0;
}

// The shared tail of each function table below. It ends with the null pair that marks the end of a
// luaL_Reg list, so it has to come last: entries placed after it would never be reached.
#define KX_COMMON_WIDGET_FUNCTIONS                                                                           \
    {"__setgeometry", w_setgeometry}, {"__move", w_move}, {"__hide", w_hide}, {"__show", w_show},            \
        {"__raise", w_raise}, {"__size", w_size}, {"__pos", w_pos}, {"__starttimer", w_starttimer},          \
        {"__stoptimer", w_stoptimer}, {"__cursorpos", w_cursorpos}, {"__strwidth", w_strwidth},              \
        {"__setobjectname", w_setobjectname}, {"__setenabled", w_setenabled}, {"__enabled", w_enabled},      \
        {"__showmaximized", w_showmaximized}, {"__shownormal", w_shownormal},                                \
        {"__setvisible", w_setvisible}, {"__isvisible", w_isvisible}, {"__settitle", w_settitle},            \
        {"__contextmenu", w_contextmenu}, {"__rect", w_rect}, {"__close", w_close},                          \
        {"__needupdate", w_needupdate}, {"__isactive", w_isactive}, {"__hasfocus", w_hasfocus},              \
        {"__setmousetracking", w_setmousetracking}, {"__setstylesheet", w_setstylesheet},                    \
    {                                                                                                        \
        nullptr, nullptr                                                                                     \
    }

// --- chart widget -----------------------------------------------------------

int gw_setmerp(lua_State* L)
{
    auto* graph = selfWidget<KxQuillonLua_GraphWidget>(L);
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!graph || !pool || !lua_istable(L, 2))
        return 0;
    // The chart is handed the market id and uuid rather than the pointer; a uuid the pool does not
    // know leaves the chart as it is.
    if (KxQuillon_Merp* merp = pool->merpByUuid(uuidFromTable(L, 2)))
        graph->setMerp(merp->marketId, merp->uuid());
    return 0;
}

// --- label --------------------------------------------------------------------

int lab_settext(lua_State* L)
{
    // Read before the self lookup, so a bad text raises even when the label is gone, unlike in
    // __strwidth.
    const QString text = checkText(L, 2);
    if (auto* label = selfWidget<QLabel>(L))
        label->setText(text);
    return 0;
}

int lab_text(lua_State* L)
{
    auto* label = selfWidget<QLabel>(L);
    if (!label)
        return 0;
    pushString(L, label->text());
    return 1;
}

int lab_setalignment(lua_State* L)
{
    if (auto* label = selfWidget<QLabel>(L))
        label->setAlignment(Qt::Alignment(alignmentFromValue(L, 2)));
    return 0;
}

// --- drawing-tool panel -----------------------------------------------------

// The panel's configuration is not settled: a panel answers two results, self
// and the argument after it (nil when not given).
int aa_getconf(lua_State* L)
{
    if (!selfWidget<KxQuillonLua_AnalysisAlgorithm>(L))
        return 0;
    // Cuts extra arguments or pads with nil, so exactly two values are on the stack: a call with
    // self alone returns self and nil.
    lua_settop(L, 2);
    return 2;
}

// --- button -------------------------------------------------------------------

int btn_settext(lua_State* L)
{
    const QString text = checkText(L, 2);
    if (auto* button = selfWidget<QPushButton>(L))
        button->setText(text);
    return 0;
}

int btn_text(lua_State* L)
{
    auto* button = selfWidget<QPushButton>(L);
    if (!button)
        return 0;
    pushString(L, button->text());
    return 1;
}

int btn_setcheckable(lua_State* L)
{
    if (auto* button = selfWidget<QPushButton>(L))
        button->setCheckable(lua_toboolean(L, 2));
    return 0;
}

int btn_setchecked(lua_State* L)
{
    // Qt ignores this on a button that is not checkable, so __setcheckable or __makefriends has to
    // come first.
    if (auto* button = selfWidget<QPushButton>(L))
        button->setChecked(lua_toboolean(L, 2));
    return 0;
}

// Joins the buttons given as arguments into one exclusive group, where checking one unchecks the
// others. Fewer than two leading buttons change nothing.
int btn_makefriends(lua_State* L)
{
    QPushButton* first = pushButtonFromTable(L, 1);
    QPushButton* second = pushButtonFromTable(L, 2);
    if (!first || !second)
        return 0;
    // Owned by the first button, so the group ends with it and the remaining buttons are then
    // independent again.
    auto* group = new QButtonGroup(first);
    group->setExclusive(true);
    for (int i = 1;; ++i) {
        // The first two lookups are reused. The loop has no count and ends at the first argument
        // that gives no button, so with a, b, nil, c only a and b are joined.
        QPushButton* button = i == 1 ? first : i == 2 ? second : pushButtonFromTable(L, i);
        if (!button)
            break;
        // Exclusivity works through the checked state, which a plain push button does not have.
        button->setCheckable(true);
        group->addButton(button); // leaves any group it was in
    }
    return 0;
}

int btn_ischecked(lua_State* L)
{
    auto* button = selfWidget<QPushButton>(L);
    if (!button)
        return 0;
    lua_pushboolean(L, button->isChecked());
    return 1;
}

// --- scroll bar -------------------------------------------------------------

int scrb_setorientation(lua_State* L)
{
    if (auto* bar = selfWidget<QScrollBar>(L)) {
        const int orientation = checkInt(L, 2);
        // Other numbers are ignored without an error, because casting them would make an
        // orientation Qt does not define.
        if (orientation == Qt::Horizontal || orientation == Qt::Vertical)
            bar->setOrientation(Qt::Orientation(orientation));
    }
    return 0;
}

int scrb_setpagestep(lua_State* L)
{
    if (auto* bar = selfWidget<QScrollBar>(L))
        bar->setPageStep(checkInt(L, 2));
    return 0;
}

int scrb_pagestep(lua_State* L)
{
    auto* bar = selfWidget<QScrollBar>(L);
    if (!bar)
        return 0;
    lua_pushinteger(L, bar->pageStep());
    return 1;
}

// Qt raises a maximum below the minimum to the minimum, so 10 and 5 give the range 10 to 10, and
// it moves the current value into the new range.
int scrb_setrange(lua_State* L)
{
    if (auto* bar = selfWidget<QScrollBar>(L)) {
        const int minimum = checkInt(L, 2);
        const int maximum = checkInt(L, 3);
        bar->setRange(minimum, maximum);
    }
    return 0;
}

int scrb_range(lua_State* L)
{
    auto* bar = selfWidget<QScrollBar>(L);
    if (!bar)
        return 0;
    lua_pushinteger(L, bar->minimum());
    lua_pushinteger(L, bar->maximum());
    return 2;
}

int scrb_value(lua_State* L)
{
    auto* bar = selfWidget<QScrollBar>(L);
    if (!bar)
        return 0;
    lua_pushinteger(L, bar->value());
    return 1;
}

// Qt clamps the value to the current range: with 0 to 99, 150 becomes 99. Scripts therefore set
// the range before the value.
int scrb_setvalue(lua_State* L)
{
    if (auto* bar = selfWidget<QScrollBar>(L))
        bar->setValue(checkInt(L, 2));
    return 0;
}

// --- busy spinner -----------------------------------------------------------

int pi_startanimation(lua_State* L)
{
    if (auto* spinner = selfWidget<QProgressIndicator>(L))
        spinner->start();
    return 0;
}

int pi_stopanimation(lua_State* L)
{
    if (auto* spinner = selfWidget<QProgressIndicator>(L))
        spinner->stop();
    return 0;
}

} // namespace

const luaL_Reg* kxWidgetFunctions()
{
    // Static, so the pointer handed out stays valid after the return; the same holds for the
    // tables below.
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObject>},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxGraphWidgetFunctions()
{
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjetGraphWidget>},
                                         {"__setmerp", gw_setmerp},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxLabelFunctions()
{
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjetLable>},
                                         {"__settext", lab_settext},
                                         {"__text", lab_text},
                                         {"__setalignment", lab_setalignment},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxToolPanelFunctions()
{
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjectAnalysisAlgorithm>},
                                         {"__getconf", aa_getconf},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxButtonFunctions()
{
    // The label table uses the names __settext and __text too, but with functions that cast to
    // QLabel; these cast to QPushButton, so the two sets cannot be swapped.
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjectBtn>},
                                         {"__settext", btn_settext},
                                         {"__text", btn_text},
                                         {"__setcheckable", btn_setcheckable},
                                         {"__setchecked", btn_setchecked},
                                         {"__makefriends", btn_makefriends},
                                         {"__ischecked", btn_ischecked},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxScrollBarFunctions()
{
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjectScrollBar>},
                                         {"__setorientation", scrb_setorientation},
                                         {"__setpagestep", scrb_setpagestep},
                                         {"__pagestep", scrb_pagestep},
                                         {"__setrange", scrb_setrange},
                                         {"__range", scrb_range},
                                         {"__value", scrb_value},
                                         {"__setvalue", scrb_setvalue},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}

const luaL_Reg* kxSpinnerFunctions()
{
    static const luaL_Reg functions[] = {{"new", newWidget<KxQuillonLua_WidgetObjetPi>},
                                         {"__startanimation", pi_startanimation},
                                         {"__stopanimation", pi_stopanimation},
                                         KX_COMMON_WIDGET_FUNCTIONS};
    return functions;
}
