#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class KxQuillonUi_TSYQuitDialog;
}

// The question before the program ends from the main window. Confirmed, the
// exchange is told ("Out"), the main window hides at once and the program
// ends 1.5 s later, time enough for the request to leave.
class KxQuillonUi_TSYQuitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYQuitDialog(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYQuitDialog() override;

    static void runLogout(QWidget* parent);

    // What ends the program (the application's quit by default); tests
    // record it instead. An empty action puts the default back.
    static void setQuitAction(std::function<void()> action);

    Ui::KxQuillonUi_TSYQuitDialog* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::KxQuillonUi_TSYQuitDialog> ui;
};
