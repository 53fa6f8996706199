#include "app/mainwindow/KxQuillon_DbgWidget.h"

#include <QGuiApplication>
#include <QScreen>
#include <functional>

#include "script/KxLua.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "ui_KxQuillon_DbgWidget.h"

namespace {

// Every call leaves the interpreter's stack as it found it: the runner and
// the constructor leave their results behind, and a click must not leak a
// slot.
class StackGuard
{
public:
    explicit StackGuard(lua_State* L) : m_L(L), m_top(L ? lua_gettop(L) : 0) {}
    ~StackGuard()
    {
        if (m_L)
            lua_settop(m_L, m_top);
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* m_L;
    int m_top;
};

void runGeneral(const QString& name)
{
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    if (!host)
        return;
    StackGuard guard(host->luaState());
    host->runGeneralScript(name);
}

// self:method(a, b, text) on the chart page's script, when the page and the
// method exist; a script error is printed by the protected call.
void callChart(const char* method, int a, int b, const std::function<void(lua_State*)>& pushLast)
{
    KxQuillonLua_GraphWindow* chart = KxQuillonLua_GraphWindow::instance();
    KxQuillonLua_WidgetObject* object = chart ? chart->hostedObject() : nullptr;
    if (!object || !object->widget())
        return;
    object->callMethod(method, [a, b, &pushLast](lua_State* L) {
        lua_pushinteger(L, a);
        lua_pushinteger(L, b);
        pushLast(L);
        return 3;
    });
}

void callChartWithGold(const char* method, int a, int b)
{
    callChart(method, a, b, [](lua_State* L) { pushString(L, QStringLiteral("Gold")); });
}

} // namespace

KxQuillon_DbgWidget::KxQuillon_DbgWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui_KxQuillon_DbgWidget)
{
    m_ui->setupUi(this);
    // Centred on the screen, 40 pixels above the middle.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2 - 40);
    }
    connect(m_ui->Btn_SixGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowSixteenGraph);
    connect(m_ui->Btn_FourGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowFourGraph);
    connect(m_ui->Btn_NineGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowNineGraph);
    connect(m_ui->Btn_DateGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowDateGraph);
    connect(m_ui->Btn_NotDateGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_NotShowDateGraph);
    connect(m_ui->Btn_ShowOneGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowOneGraph);
    connect(m_ui->Btn_ShowOneDDGraph, &QPushButton::clicked, this, &KxQuillon_DbgWidget::slot_ShowOneDDGraph);
    connect(m_ui->Btn_ShowOneMerpMoreGraph, &QPushButton::clicked, this,
            &KxQuillon_DbgWidget::slot_ShowOneMerpMoreGraph);
    for (QPushButton* button : {m_ui->Btn_SixGraph, m_ui->Btn_FourGraph, m_ui->Btn_NineGraph,
                                m_ui->Btn_DateGraph, m_ui->Btn_NotDateGraph, m_ui->Btn_ShowOneGraph,
                                m_ui->Btn_ShowOneDDGraph, m_ui->Btn_ShowOneMerpMoreGraph})
        button->hide();
}

KxQuillon_DbgWidget::~KxQuillon_DbgWidget() = default;

// The button "test1" runs "printmerpinfo.lua" and "print merp" runs
// "test1.lua": the scripts' names, not the buttons', decide.
void KxQuillon_DbgWidget::on_test1_clicked()
{
    runGeneral(QStringLiteral("printmerpinfo.lua"));
}

void KxQuillon_DbgWidget::on_gendata_clicked() {}

void KxQuillon_DbgWidget::on_startfromCpp_clicked()
{
    lua_State* L = KxQuillonLua_WidgetObject::mainState();
    if (!L)
        return;
    StackGuard guard(L);
    if (!callLuaFunction(L, QStringLiteral("TestWidget.new"), 0, 1))
        return;
    // The widget lives as the script made it (parentless, hidden); the panel
    // only takes it.
    KxQuillonLua_WidgetObject* object = widgetObjectFromTable(L, -1);
    QWidget* widget = object ? object->widget() : nullptr;
    Q_UNUSED(widget)
}

void KxQuillon_DbgWidget::on_merpinfo_clicked()
{
    runGeneral(QStringLiteral("test1.lua"));
}

void KxQuillon_DbgWidget::on_distribute_clicked()
{
    const int count = m_graphCount;
    callChart("onDistribute", m_hideDate, 1, [count](lua_State* L) { lua_pushinteger(L, count); });
}

void KxQuillon_DbgWidget::on_loginok_clicked()
{
    m_ui->Btn_ShowOneGraph->show();
    m_ui->Btn_ShowOneDDGraph->show();
    m_ui->Btn_ShowOneMerpMoreGraph->show();
}

void KxQuillon_DbgWidget::slot_ShowSixteenGraph()
{
    m_graphCount = 16;
    on_distribute_clicked();
}

void KxQuillon_DbgWidget::slot_ShowFourGraph()
{
    m_graphCount = 4;
    on_distribute_clicked();
}

void KxQuillon_DbgWidget::slot_ShowNineGraph()
{
    m_graphCount = 9;
    on_distribute_clicked();
}

void KxQuillon_DbgWidget::slot_ShowDateGraph()
{
    m_hideDate = 0;
    on_distribute_clicked();
}

void KxQuillon_DbgWidget::slot_NotShowDateGraph()
{
    m_hideDate = 1;
    on_distribute_clicked();
}

void KxQuillon_DbgWidget::slot_ShowOneGraph()
{
    callChartWithGold("onOneDistribute", 4, 1);
}

void KxQuillon_DbgWidget::slot_ShowOneDDGraph()
{
    callChartWithGold("onOneDistribute", 9, 1);
}

void KxQuillon_DbgWidget::slot_ShowOneMerpMoreGraph()
{
    callChartWithGold("onMoreRowDistribute", 1, 1);
}
