#include "platform/KxWindowHitTest.h"

#include <QWindow>
#include <cstdlib>

namespace KxWindowHitTest {

namespace {

// The resize codes, each with the edges it grabs and the cursor that
// announces it: one table for both directions.
struct ResizePart
{
    Code code;
    Qt::Edges edges;
    Qt::CursorShape cursor;
};

const ResizePart kResizeParts[] = {
    {Left, Qt::LeftEdge, Qt::SizeHorCursor},
    {Right, Qt::RightEdge, Qt::SizeHorCursor},
    {Top, Qt::TopEdge, Qt::SizeVerCursor},
    {Bottom, Qt::BottomEdge, Qt::SizeVerCursor},
    {TopLeft, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
    {BottomRight, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
    {TopRight, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
    {BottomLeft, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
};

const ResizePart* partOf(Code code)
{
    for (const ResizePart& part : kResizeParts)
        if (part.code == code)
            return &part;
    return nullptr;
}

Code codeOfEdges(Qt::Edges edges)
{
    if (!edges)
        return Client;
    for (const ResizePart& part : kResizeParts)
        if (part.edges == edges)
            return part.code;
    // Opposite edges at once only happen on a window too small to size
    // sensibly: let the press fall through.
    return Transparent;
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
            Qt::Edges edges;
            if (std::abs(y - (h - 1)) < kBorder)
                edges |= Qt::BottomEdge;
            if (std::abs(x - (w - 1)) < kBorder)
                edges |= Qt::RightEdge;
            if (std::abs(y) < kBorder)
                edges |= Qt::TopEdge;
            if (std::abs(x) < kBorder)
                edges |= Qt::LeftEdge;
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
    const ResizePart* part = partOf(code);
    return part ? part->edges : Qt::Edges();
}

Qt::CursorShape cursorOf(Code code)
{
    const ResizePart* part = partOf(code);
    return part ? part->cursor : Qt::ArrowCursor;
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
