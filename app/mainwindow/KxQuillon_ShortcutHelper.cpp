/*
 * Turns key presses into actions of the main window. The constructor makes one shortcut per table
 * entry, stores the entry's index on it and connects it to a single slot. That slot reads the
 * index back from its sender and, for F5, also looks at the stack page shown.
 */
#include "app/mainwindow/KxQuillon_ShortcutHelper.h"

#include <QShortcut>
#include <QStackedWidget>

#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_ViewCalls.h"
#include "ui_KxQuillonUi_MainWindow.h"

KxQuillon_ShortcutHelper::KxQuillon_ShortcutHelper(QWidget* parent) : QObject(parent)
{
    const char* const keys[] = {"F5", "ESC"};
    // The index is the link to the slot's switch: "ESC" at 1 runs case 1. A new key needs this
    // bound and a case there.
    for (int func = 0; func < 2; ++func) {
        // Window context: the keys act only while the main window is active,
        // never inside the login or any other dialog.
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys[func])), parent, nullptr,
                                       nullptr, Qt::WindowShortcut);
        shortcut->setProperty("func", func);
        connect(shortcut, &QShortcut::activated, this, &KxQuillon_ShortcutHelper::slot_ShortcutActivated);
    }
}

void KxQuillon_ShortcutHelper::slot_ShortcutActivated()
{
    // A direct call has no sender and does nothing.
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance();
    if (!shortcut || !window)
        return;
    switch (shortcut->property("func").toInt()) {
    case 0: {
        Ui_KxQuillonUi_MainWindow* ui = window->form();
        QWidget* shown = ui->stack->currentWidget();
        if (shown == ui->main)
            KxQuillonUi_ViewCalls::current().changeKlineOrFenshi();
        else if (shown == ui->trend && KxQuillonUi_ViewCalls::current().hasProduct())
            window->execFunc(KxFunc::TimeSharing, 0);
        break;
    }
    case 1:
        window->execFunc(KxFunc::Back, 0);
        break;
    default:
        break;
    }
}
