/*
 * Runs a script constructor on the main interpreter state and puts the widget it returns into a
 * margin-free layout. The result is remembered in m_hosted, through which derived classes call
 * script methods. If the script dies, fails or returns no widget object, the frame stays empty and
 * those calls return false.
 */
#include "script/KxQuillonUi_LuaWidget.h"

#include <QHBoxLayout>

#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/KxQuillonLua_WidgetObject.h"

KxQuillonUi_LuaWidget::KxQuillonUi_LuaWidget(const QString& constructorPath, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* hosted = hostedWidget(constructorPath))
        layout->addWidget(hosted);
}

KxQuillonUi_LuaWidget::~KxQuillonUi_LuaWidget()
{
    QWidget* hosted = m_hosted ? m_hosted->widget() : nullptr;
    if (!hosted)
        return;
    // The widget dies with the frame's QWidget part, when this part is gone.
    disconnect(hosted, nullptr, this, nullptr);
    hosted->close();
}

QWidget* KxQuillonUi_LuaWidget::hostedWidget(const QString& constructorPath)
{
    // While an object is hosted, the path is ignored and the existing widget comes back; the
    // script runs again only after that object is gone.
    if (m_hosted)
        return m_hosted->widget();
    lua_State* L = KxQuillonLua_WidgetObject::mainState();
    if (!L)
        return nullptr;
    // The constructor's result is not kept on the stack: nothing would ever
    // take it off again.
    const int top = lua_gettop(L);
    KxQuillonLua_WidgetObject* object = nullptr;
    if (callLuaFunction(L, constructorPath, 0, 1))
        object = widgetObjectFromTable(L, -1);
    // Restores the stack after success and failure alike; object points to the Qt object, not to a
    // stack slot.
    lua_settop(L, top);
    if (!object || !object->widget())
        return nullptr;
    m_hosted = object;
    QWidget* w = object->widget();
    connect(w, &QObject::destroyed, this, &KxQuillonUi_LuaWidget::slot_MainWindowDestroyed);
    w->resize(800, 600);
    return w;
}

KxQuillonLua_WidgetObject* KxQuillonUi_LuaWidget::hostedObject() const
{
    return m_hosted;
}

void KxQuillonUi_LuaWidget::slot_MainWindowDestroyed()
{
    m_hosted = nullptr;
}

bool KxQuillonUi_LuaWidget::callHostedMethod(const char* method,
                                             const std::function<int(lua_State*)>& pushArgs, int nresults,
                                             const std::function<void(lua_State*)>& readResults)
{
    // The widget() test stops calls while the hosted widget is being destroyed, when the object
    // itself may still exist.
    return m_hosted && m_hosted->widget() && m_hosted->callMethod(method, pushArgs, nresults, readResults);
}
