#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

// What the main window needs of the message centre's page: its classes in
// file order, a fresh start after every login, one class shown at a time, and
// one title button per class, asked of the main window while init() runs.
class KxQuillonUi_MessagePage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void init() = 0;
    virtual void setPage(int classNumber) = 0;
    virtual QStringList classNames() const = 0;

signals:
    // The receiver stores a new button in *button before the emission returns.
    void signal_CreateTitleBtn(QPushButton** button);
};
