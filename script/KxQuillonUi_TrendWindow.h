#pragma once

#include "platform/Singleton.h"
#include "script/KxQuillonUi_LuaWidget.h"

// The quote-list page, built by the script class TrendWindow. The script
// numbers its pages from 1, the program from 0.
class KxQuillonUi_TrendWindow : public KxQuillonUi_LuaWidget, public Singleton<KxQuillonUi_TrendWindow>
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TrendWindow(QWidget* parent = nullptr);
    ~KxQuillonUi_TrendWindow() override;

    void refreshSelfSelect();
    void setMarketsInfo();
    // 0-based page; -1 when the script cannot tell.
    int currentPage();
    void setCurrentPage(int page);
};
