#pragma once

#include <QVariant>
#include <optional>

#include "ui/KxFunctionCodes.h"

// What the subsystems below the application ask of it: the main window's
// views by function code, the trading container, whether the login was a
// visitor's, hiding the main window. The application installs its shell at
// start-up, before any script runs; without one (a subsystem on its own, as
// in its tests) current() is null and the callers do nothing.
class KxShell
{
public:
    virtual ~KxShell();

    // Runs a function code of the main window (KxFunc::Code).
    virtual void execFunc(int code, const QVariant& para) = 0;
    // Whether the trading container is visible; empty without a main window.
    virtual std::optional<bool> tradingVisible() const = 0;
    virtual void setTradingVisible(bool visible) = 0;
    virtual bool isVisitorLogin() const = 0;
    virtual void hideMainWindow() = 0;

    static KxShell* current();
    // The caller keeps the shell; it leaves by itself when destroyed.
    static void install(KxShell* shell);
};
