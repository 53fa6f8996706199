#pragma once

#include <QVariantList>

#include "platform/Singleton.h"
#include "script/KxQuillonUi_LuaWidget.h"

// The chart page, built by the script class MainWindow.
class KxQuillonLua_GraphWindow : public KxQuillonUi_LuaWidget, public Singleton<KxQuillonLua_GraphWindow>
{
    Q_OBJECT
public:
    explicit KxQuillonLua_GraphWindow(QWidget* parent = nullptr);

    void setMoreMerpInfo(int a, int b);
    void changeKlineOrFenshi();
    // Passes up to three entries on: integer, text, integer.
    void setMorePeriodInfo(const QVariantList& list);
    // [market id, product code]; with fewer entries the focused product, else
    // the pool's first one.
    void setOneGraphInfo(int kind, const QVariantList& list);
};
