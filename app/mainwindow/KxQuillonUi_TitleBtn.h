#pragma once

#include <QPixmap>
#include <QPushButton>
#include <memory>

// A title-bar button that paints a picture above its caption and swaps it for
// a second one while the mouse is over it. The pictures come from the dynamic
// properties "ico" and "icoh" and are read once, at the first paint.
class KxQuillonUi_TitleBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TitleBtn(QWidget* parent = nullptr);
    ~KxQuillonUi_TitleBtn() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QPixmap> m_ico;
    std::unique_ptr<QPixmap> m_icoHover;
};
