/*
 * Turns presses, moves and releases into the creation, selection and moving of figures; m_mode and
 * m_currentElement, as one event leaves them, decide what the next one does. A press makes a
 * figure from the armed prototype or picks a selected one, moves shift its pixels, and the release
 * converts those pixels to chart values and lets go of it. Painting runs the other way, from
 * values to pixels. Since a conversion may lead back into the deletion methods, BusyScope
 * postpones the freeing of elements while one runs.
 */
#include "drawtools/model/DrawingToolMachine.h"

#include "drawtools/model/DrawingToolPrototypes.h"

#include <algorithm>

DrawingToolMachine::DrawingToolMachine()
{
    for (auto& prototype : makeDrawingToolPrototypes()) {
        prototype->setPool(this);
        // Read before the move, which leaves the pointer null.
        const int type = prototype->type();
        m_prototypes[type] = std::move(prototype);
    }
}

DrawingToolMachine::~DrawingToolMachine()
{
    m_currentElement = nullptr;
}

DrawingToolMachine::Element* DrawingToolMachine::prototype(int type) const
{
    const auto it = m_prototypes.find(type);
    return it == m_prototypes.end() ? nullptr : it->second.get();
}

void DrawingToolMachine::setCurrentType(int type)
{
    if (type > int(DrawingToolType::Node))
        return;
    m_currentType = type;
    m_mode = PoolMode::Create;
}

bool DrawingToolMachine::contains(const Element* element) const
{
    // Compares addresses only, so it can be asked about an element that has already left the list.
    return element &&
           std::any_of(m_elements.begin(), m_elements.end(),
                       [element](const std::unique_ptr<Element>& e) { return e.get() == element; });
}

DrawingToolMachine::Element* DrawingToolMachine::hitSearch(const QPoint& p, bool selectedOnly)
{
    // One distance for all: every hitTest writes it before it is compared.
    double dist = 5.0;
    double best = 5.0;
    Element* found = nullptr;
    for (const auto& element : m_elements) {
        if (selectedOnly && !element->isSelected())
            continue;
        element->hitTest(p, &dist);
        // The strict comparison keeps the earlier element on a tie: distances 3, 3, 2 pick the
        // third element, 3 and 3 the first. A distance of exactly 5 is a miss.
        if (dist < 5.0 && dist < best) {
            best = dist;
            found = element.get();
        }
    }
    return found;
}

DrawingToolMachine::Element* DrawingToolMachine::hitSelectedElement(const QPoint& p)
{
    return hitSearch(p, true);
}

DrawingToolMachine::Element* DrawingToolMachine::hitElement(const QPoint& p)
{
    return hitSearch(p, false);
}

DrawingToolMachine::Element* DrawingToolMachine::createElement()
{
    Element* source = prototype(m_currentType);
    if (!source)
        return nullptr;
    // The figure is placed at m_lastPoint, so mousePress must store the point before it calls
    // this.
    std::unique_ptr<Element> element = source->create(m_lastPoint);
    if (!element)
        return nullptr;
    applySettings(element->properties());
    m_elements.push_back(std::move(element));
    return m_elements.back().get();
}

bool DrawingToolMachine::mousePress(const QPoint& p)
{
    m_lastPoint = p;
    if (m_mode == PoolMode::Create) {
        m_currentElement = createElement();
        // Pressed even when nothing was made; mouseMove then stops at its null check.
        m_mode = PoolMode::Pressed;
        return true;
    }
    // Only a selected element can be dragged. An unselected one is first selected by a click,
    // through the wider search in mouseRelease.
    m_currentElement = hitSelectedElement(p);
    m_mode = PoolMode::Pressed;
    return m_currentElement != nullptr;
}

void DrawingToolMachine::unselectOthers()
{
    for (const auto& element : m_elements) {
        if (element.get() != m_currentElement && element->isSelected())
            element->toggleSelected();
    }
}

bool DrawingToolMachine::mouseMove(const QPoint& p)
{
    if ((m_mode != PoolMode::Dragging && m_mode != PoolMode::Pressed) || !m_currentElement)
        return false;
    // Moving converts, and the chart script may delete the element meanwhile.
    BusyScope busy(*this);
    // Steps are relative to the previous event: a press at (10, 10) and moves to (13, 12) and (15,
    // 12) shift by (3, 2) and (2, 0).
    const QPoint delta = p - m_lastPoint;
    m_lastPoint = p;
    m_currentElement->moveBy(delta);
    // Tells mouseRelease that this was a drag, so it keeps the element instead of searching and
    // toggling as for a click.
    m_mode = PoolMode::Dragging;
    return true;
}

bool DrawingToolMachine::mouseRelease(const QPoint& p)
{
    // The conversion calls the chart script, which may delete the element.
    BusyScope busy(*this);
    if (m_mode == PoolMode::Pressed) {
        // A click: the nearest element under the release, which need not be
        // the one pressed or created.
        m_currentElement = hitElement(p);
        if (!m_currentElement)
            return false;
        if (!m_currentElement->isLocked())
            m_currentElement->toggleSelected();
    }
    if (!m_currentElement)
        return false;
    // Must come before the element stops being current: from then on draw recomputes its pixels
    // from the stored values and would put a dragged figure back where it was.
    m_currentElement->pixelToValue();
    m_currentElement = nullptr;
    m_mode = PoolMode::Idle;
    return true;
}

DrawingToolMachine::Element* DrawingToolMachine::beginMenu(const QPoint& p)
{
    m_mode = PoolMode::Menu;
    m_currentElement = hitSelectedElement(p);
    if (!m_currentElement)
        m_mode = PoolMode::Idle;
    return m_currentElement;
}

void DrawingToolMachine::endMenu()
{
    m_currentElement = nullptr;
    m_mode = PoolMode::Idle;
}

void DrawingToolMachine::discard(std::unique_ptr<Element> element)
{
    // When idle, nothing keeps the pointer and the element is freed as this method returns.
    if (m_busy > 0)
        m_discarded.push_back(std::move(element));
}

bool DrawingToolMachine::deleteAllElementSelected()
{
    std::vector<std::unique_ptr<Element>> kept;
    std::vector<std::unique_ptr<Element>> gone;
    for (auto& element : m_elements) {
        if (element->isSelected()) {
            if (element.get() == m_currentElement)
                m_currentElement = nullptr;
            gone.push_back(std::move(element));
        } else {
            kept.push_back(std::move(element));
        }
    }
    // The list is complete again before the first element is discarded, and the kept ones stay in
    // creation order.
    m_elements = std::move(kept);
    for (auto& element : gone)
        discard(std::move(element));
    return true;
}

void DrawingToolMachine::deleteCurrentElement()
{
    const auto it =
        std::find_if(m_elements.begin(), m_elements.end(),
                     [this](const std::unique_ptr<Element>& e) { return e.get() == m_currentElement; });
    // Cleared only after the search, whose predicate reads it. With no current element the search
    // finds nothing.
    m_currentElement = nullptr;
    if (it == m_elements.end())
        return;
    // Taken out before the erase, which would otherwise free the element at once, even while busy.
    std::unique_ptr<Element> element = std::move(*it);
    m_elements.erase(it);
    discard(std::move(element));
}

void DrawingToolMachine::unselectCurrentElement()
{
    if (m_currentElement && !m_currentElement->isLocked())
        m_currentElement->toggleSelected();
}

void DrawingToolMachine::invertSelection()
{
    for (const auto& element : m_elements) {
        if (!element->isLocked())
            element->toggleSelected();
    }
}

void DrawingToolMachine::draw(QPainter* painter)
{
    BusyScope busy(*this);
    // The conversions call the chart script, which may change the list.
    std::vector<Element*> order;
    // A copy of the pointers, because a conversion that changes m_elements would invalidate an
    // iteration over it. Elements added meanwhile wait for the next paint.
    order.reserve(m_elements.size());
    for (const auto& element : m_elements)
        order.push_back(element.get());
    for (Element* element : order) {
        if (element == m_currentElement || !contains(element))
            continue;
        element->valueToPixel();
        // Asked again, since the element's own conversion may have removed it.
        if (element != m_currentElement && contains(element))
            element->draw(painter);
    }
}

void DrawingToolMachine::drawForeground(QPainter* painter)
{
    if (m_currentElement)
        m_currentElement->draw(painter);
}

bool DrawingToolMachine::toolTip(const QPoint& p, QString& text)
{
    Element* element = hitSelectedElement(p);
    if (!element)
        element = hitElement(p);
    if (!element)
        return false;
    text = element->toolTip();
    return true;
}

DrawingToolMachine::BusyScope::BusyScope(DrawingToolMachine& machine) : m_machine(machine)
{
    ++m_machine.m_busy;
}

DrawingToolMachine::BusyScope::~BusyScope()
{
    // Scopes nest: a move inside another busy stretch counts 1, 2, 1, and the discarded elements
    // are freed only when the outermost scope ends.
    if (--m_machine.m_busy == 0)
        m_machine.m_discarded.clear();
}
