#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

struct lua_State;
class KxQuillonLua_WidgetObject;

// An empty frame whose content a script class builds: the script constructor
// named by the path returns a widget object table, whose widget the frame lays
// out as its only child.
class KxQuillonUi_LuaWidget : public QWidget
{
    Q_OBJECT
public:
    KxQuillonUi_LuaWidget(const QString& constructorPath, QWidget* parent = nullptr);
    ~KxQuillonUi_LuaWidget() override;

    QWidget* hostedWidget(const QString& constructorPath);
    KxQuillonLua_WidgetObject* hostedObject() const;

public slots:
    void slot_MainWindowDestroyed();

protected:
    // KxQuillonLua_WidgetObject::callMethod on the hosted object; false when
    // there is none.
    bool callHostedMethod(const char* method, const std::function<int(lua_State*)>& pushArgs = {},
                          int nresults = 0, const std::function<void(lua_State*)>& readResults = {});

private:
    QPointer<KxQuillonLua_WidgetObject> m_hosted;
};
