#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <Qt>

class QWindow;

// The frameless main window draws its own caption and border. Which part of
// the window a point belongs to is decided here, by a pure function, and the
// answer is then handed to the window system as a move or a resize.
namespace KxWindowHitTest {

// The numbers are the native caption protocol's, so logs read the same on
// every platform.
enum Code : int {
    Transparent = -1,
    Client = 1,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// Width of the resize band along the window's edges (normal state only).
constexpr int kBorder = 4;
// Lowest row, counted from the window's top, that may still be caption.
constexpr int kCaptionBottom = 26;

struct Frame
{
    QSize size;
    bool maximised = false;
    QRect caption;          // the head strip, in window coordinates
    QVector<QRect> buttons; // visible push buttons of the head strip
};

// The part of the window under pos (window coordinates). When a button of
// the head strip takes the point, *button receives its index in
// frame.buttons (else -1).
Code hitTest(const Frame& frame, const QPoint& pos, int* button = nullptr);

// The edges a resize code grabs; empty for every other code.
Qt::Edges edgesOf(Code code);

// The cursor that announces the code (the arrow for non-resize codes).
Qt::CursorShape cursorOf(Code code);

// Hands a caption press to the window system as a move and a border press as
// a resize. False when the code asks for neither or the system refused.
bool startSystemAction(QWindow* window, Code code);

} // namespace KxWindowHitTest
