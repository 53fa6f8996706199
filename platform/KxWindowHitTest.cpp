#include "platform/KxWindowHitTest.h"

#include <QWindow>
#include <cstdlib>

namespace KxWindowHitTest {

namespace {

enum EdgeFlag { EdgeBottom = 1, EdgeRight = 2, EdgeTop = 4, EdgeLeft = 8 };

Code codeOfEdges(int edges)
{
    switch (edges) {
    case 0:
        return Client;
    case EdgeBottom:
        return Bottom;
    case EdgeRight:
        return Right;
    case EdgeBottom | EdgeRight:
        return BottomRight;
    case EdgeTop:
        return Top;
    case EdgeTop | EdgeRight:
        return TopRight;
    case EdgeLeft:
        return Left;
    case EdgeLeft | EdgeBottom:
        return BottomLeft;
    case EdgeLeft | EdgeTop:
        return TopLeft;
    default:
        // Opposite edges at once only happen on a window too small to size
        // sensibly: let the press fall through.
        return Transparent;
    }
}

} // namespace

Code hitTest(const Frame& frame, const QPoint& pos, int* button)
{
    if (button)
        *button = -1;
    const int w = frame.size.width();
    const int h = frame.size.height();
    const int x = pos.x();
    const int y = pos.y();

    if (!frame.maximised) {
        // Written out: QRect would turn the inner rectangle of a tiny window
        // inside out and call its points inner.
        const bool inner = x > kBorder && x < w - 1 - kBorder && y > kBorder && y < h - 1 - kBorder;
        if (!inner) {
            int edges = 0;
            if (std::abs(y - (h - 1)) < kBorder)
                edges |= EdgeBottom;
            if (std::abs(x - (w - 1)) < kBorder)
                edges |= EdgeRight;
            if (std::abs(y) < kBorder)
                edges |= EdgeTop;
            if (std::abs(x) < kBorder)
                edges |= EdgeLeft;
            return codeOfEdges(edges);
        }
    }

    if (!QRect(QPoint(0, 0), QPoint(w - 1, kCaptionBottom)).contains(pos))
        return Client;
    if (!frame.caption.contains(pos))
        return Client;
    for (int i = 0; i < frame.buttons.size(); ++i) {
        if (frame.buttons.at(i).contains(pos)) {
            if (button)
                *button = i;
            return Client;
        }
    }
    return Caption;
}

Qt::Edges edgesOf(Code code)
{
    switch (code) {
    case Left:
        return Qt::LeftEdge;
    case Right:
        return Qt::RightEdge;
    case Top:
        return Qt::TopEdge;
    case Bottom:
        return Qt::BottomEdge;
    case TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape cursorOf(Code code)
{
    switch (code) {
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

bool startSystemAction(QWindow* window, Code code)
{
    if (!window)
        return false;
    if (code == Caption)
        return window->startSystemMove();
    const Qt::Edges edges = edgesOf(code);
    if (edges)
        return window->startSystemResize(edges);
    return false;
}

} // namespace KxWindowHitTest
