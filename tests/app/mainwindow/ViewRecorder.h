/*
 * Fills the hooks of the shared KxQuillonUi_ViewCalls object with lambdas that write to this
 * recorder, and resets them when it is destroyed. Action hooks append a line to log, while query
 * hooks answer from the public fields, which a test may set at any time. Only one recorder can be
 * in effect at once.
 */
#pragma once

// Stands in for the windows and areas around the main window: every call the
// function codes make is written to a log, and the quote list keeps the page
// it was last given.

#include <QStringList>
#include <QVariantList>

#include "app/mainwindow/KxQuillonUi_ViewCalls.h"

class ViewRecorder
{
public:
    ViewRecorder()
    {
        KxQuillonUi_ViewCalls& calls = KxQuillonUi_ViewCalls::current();
        calls.setMoreMerpInfo = [this](int a, int b) {
            log << QStringLiteral("moreMerp %1 %2").arg(a).arg(b);
        };
        calls.setMorePeriodInfo = [this](const QVariantList& list) { log << "morePeriod " + text(list); };
        calls.setOneGraphInfo = [this](int kind, const QVariantList& list) {
            log << QStringLiteral("oneGraph %1 ").arg(kind) + text(list);
            // Runs after the line is logged, so a callback already finds this call in the log. An
            // unset callback is skipped.
            if (onOneGraph)
                onOneGraph();
        };
        calls.changeKlineOrFenshi = [this] { log << QStringLiteral("toggle"); };
        calls.hasTrendWindow = [this] { return trendExists; };
        calls.currentPage = [this] { return page; };
        calls.setCurrentPage = [this](int p) {
            page = p;
            log << QStringLiteral("setPage %1").arg(p);
        };
        calls.hasProduct = [this] { return product; };
        calls.execUpdateDialog = [this] {
            log << QStringLiteral("update");
            if (onUpdate)
                onUpdate();
        };
        calls.showTradePage = [this] { log << QStringLiteral("tradePage"); };
        calls.clearProductInfo = [this](bool buy) { log << (buy ? "clear buy" : "clear sell"); };
        calls.openPage = [this](int kind, const QStringList& list) {
            log << QStringLiteral("openPage %1 ").arg(kind) + list.join(',');
        };
        // The window without the message centre: tests install their own page.
        calls.createMessagePage = [](QWidget*) -> KxQuillonUi_MessagePage* { return nullptr; };
    }
    ~ViewRecorder() { KxQuillonUi_ViewCalls::reset(); }
    // The hooks hold this object's address; a copy would not be the one they write to, and
    // destroying it would reset the hooks for both.
    ViewRecorder(const ViewRecorder&) = delete;
    ViewRecorder& operator=(const ViewRecorder&) = delete;

    static QString text(const QVariantList& list)
    {
        QStringList parts;
        for (const QVariant& v : list)
            parts << v.toString();
        return parts.join(',');
    }

    // Empties the log as it hands it over, so each comparison covers only the calls made since the
    // last one.
    QStringList take()
    {
        const QStringList lines = log;
        log.clear();
        return lines;
    }

    QStringList log;
    bool trendExists = true;
    int page = 0;
    bool product = false;
    std::function<void()> onOneGraph;
    std::function<void()> onUpdate;
};
