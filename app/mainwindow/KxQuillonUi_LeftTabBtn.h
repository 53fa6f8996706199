#pragma once

#include <QProxyStyle>
#include <QPushButton>

// A tall, narrow tab button on the left edge of the main window whose caption
// reads top to bottom, one character per line.
class KxQuillonUi_LeftTabBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit KxQuillonUi_LeftTabBtn(QWidget* parent = nullptr);

    // Writes the caption as one centred column over the whole button, whatever
    // rectangle the button's style asked for. One object serves every left
    // button; it lives until the application ends.
    class Style : public QProxyStyle
    {
    public:
        Style();
        ~Style() override;
        void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                          const QString& text,
                          QPalette::ColorRole textRole = QPalette::NoRole) const override;
    };

    static Style* sharedStyle();
};
