#pragma once

#include <QObject>
#include <QPixmap>

class QPushButton;
class QWidget;

// Turns a dialog into a frameless one with a painted header, the program's
// title picture, a close button, dragging by the header and the shared button
// style. Create it right after the target's form is set up; the target is
// hidden afterwards (its window flags change) until the caller shows it.
class KxQuillonUi_HelperSelfDialog : public QObject
{
    Q_OBJECT
public:
    explicit KxQuillonUi_HelperSelfDialog(QWidget* target);

    QPushButton* closeButton() const { return m_closeBtn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    QPushButton* m_closeBtn = nullptr;
    QPixmap m_header;
    QPixmap m_title;
};
