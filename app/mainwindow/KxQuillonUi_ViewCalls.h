#pragma once

#include <QStringList>
#include <QVariantList>
#include <functional>

class QWidget;
class KxQuillonUi_MessagePage;

// The calls that the main window's function codes, shortcuts and after-login
// step make into the windows and areas around it. The defaults reach the real
// windows through their one-instance pointers and do nothing while a window
// does not exist; an area that is not part of this build, or a test, installs
// its own.
struct KxQuillonUi_ViewCalls
{
    // The chart page.
    std::function<void(int, int)> setMoreMerpInfo;
    std::function<void(const QVariantList&)> setMorePeriodInfo;
    std::function<void(int kind, const QVariantList&)> setOneGraphInfo;
    std::function<void()> changeKlineOrFenshi;

    // The quote-list page: whether it exists, and its 0-based page.
    std::function<bool()> hasTrendWindow;
    std::function<int()> currentPage;
    std::function<void(int)> setCurrentPage;

    // Whether the chart has a product to show: the focused one or the pool's
    // first.
    std::function<bool()> hasProduct;

    // The user-started update dialog, run modally.
    std::function<void()> execUpdateDialog;

    // The trading area and its page addresses.
    std::function<void()> showTradePage;
    std::function<void(bool buy)> clearProductInfo;
    std::function<void(int kind, const QStringList&)> openPage;

    // The message centre's page, made when the program carries its server
    // list; null when the centre is not part of this build.
    std::function<KxQuillonUi_MessagePage*(QWidget* parent)> createMessagePage;

    static KxQuillonUi_ViewCalls& current();
    // Puts every default back.
    static void reset();
};
