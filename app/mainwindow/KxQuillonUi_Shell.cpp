#include "app/mainwindow/KxQuillonUi_Shell.h"

#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "net/KxQuillon_Globals.h"

void KxQuillonUi_Shell::execFunc(int code, const QVariant& para)
{
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        window->execFunc(code, para);
}

std::optional<bool> KxQuillonUi_Shell::tradingVisible() const
{
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        return window->tradingContainer()->isVisible();
    return std::nullopt;
}

void KxQuillonUi_Shell::setTradingVisible(bool visible)
{
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        window->tradingContainer()->setVisible(visible);
}

bool KxQuillonUi_Shell::isVisitorLogin() const
{
    return isVisitor;
}

void KxQuillonUi_Shell::hideMainWindow()
{
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        window->hide();
}
