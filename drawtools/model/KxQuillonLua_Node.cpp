/*
 * Keeps an anchor's pixel and its price and time in step: a move changes the pixel and derives the
 * values from it, while valueToPixel() goes the other way.
 */
#include "drawtools/model/KxQuillonLua_Node.h"

#include <QPainter>

int KxQuillonLua_Node::s_counter = 0;

KxQuillonLua_Node::KxQuillonLua_Node(const QPoint& p)
{
    m_record.baseName = QStringLiteral("Node");
    m_record.type = int(DrawingToolType::Node);
    assignId();
    m_record.pixel = p;
    m_record.locked = true;
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> KxQuillonLua_Node::create(const QPoint& p)
{
    auto node = std::make_unique<KxQuillonLua_Node>(p);
    node->setPool(m_pool);
    return node;
}

bool KxQuillonLua_Node::hitTest(const QPoint& p, double* dist)
{
    *dist = distance(m_record.pixel, p);
    return true;
}

bool KxQuillonLua_Node::isNear(const QPoint& p)
{
    hitTest(p, &m_lastDistance);
    // The margin absorbs rounding, so an offset of (3, 4), distance 5, is near, while (1, 5),
    // about 5.1, is not.
    return m_lastDistance - 5.0 < 0.0001;
}

void KxQuillonLua_Node::pixelToValue()
{
    priceAtY(m_record.pixel.y(), m_record.price);
    timeAtX(m_record.pixel.x(), m_record.time);
}

void KxQuillonLua_Node::valueToPixel()
{
    // Each axis is converted on its own and keeps its old coordinate when its conversion fails.
    int x = m_record.pixel.x();
    if (xAtTime(m_record.time, x))
        m_record.pixel.setX(x);
    int y = m_record.pixel.y();
    if (yAtPrice(m_record.price, y))
        m_record.pixel.setY(y);
}

void KxQuillonLua_Node::moveBy(const QPoint& delta)
{
    // A figure must grab the node first; otherwise the move is ignored.
    if (!m_record.grabbed)
        return;
    m_record.pixel += delta;
    pixelToValue();
}

void KxQuillonLua_Node::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    painter->save();
    painter->setPen(m_record.pen);
    painter->setBrush(m_record.brush);
    const QPoint& p = m_record.pixel;
    painter->drawRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 2, p.y() + 2)));
    painter->restore();
}
