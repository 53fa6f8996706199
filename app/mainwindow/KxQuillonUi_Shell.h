#pragma once

#include "ui/KxShell.h"

// The application's side of KxShell. Every call goes to the main window of
// the moment, so a call made before it exists (a start script) does nothing.
class KxQuillonUi_Shell : public KxShell
{
public:
    void execFunc(int code, const QVariant& para) override;
    std::optional<bool> tradingVisible() const override;
    void setTradingVisible(bool visible) override;
    bool isVisitorLogin() const override;
    void hideMainWindow() override;
};
