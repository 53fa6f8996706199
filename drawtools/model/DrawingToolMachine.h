#pragma once

#include "drawtools/model/DrawingAxes.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsInterface.h"

#include <QPoint>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QPainter;
struct AlgorithmProperties;

// Mouse state of a drawing-tool pool; the numbers are the pool's given ones.
enum class PoolMode : int { Create = 0, Idle = 1, Dragging = 2, Pressed = 3, Menu = 4, Initial = 5 };

// The drawing tool of one chart as a state machine over its elements: arming a
// tool, press / drag / release to create, select and move, the hit searches,
// deletion and painting. Widget-free; the pool adds the menu, the style dialog
// and the chart script on top.
//
// Elements are owned, in creation order (paint order, and ties go to the
// earlier one). While the machine is busy (painting, moving or releasing, all
// of which ask the chart script, or a modal loop of the pool is open) deleted
// elements are only taken out of the list; they are freed when it is idle
// again, so a record the style dialog holds or an element a paint loop or a
// conversion is at stays valid memory.
class DrawingToolMachine : public DrawingAxes
{
public:
    using Element = KxQuillonLua_AnalysisAlgorithmsInterface;

    DrawingToolMachine();
    ~DrawingToolMachine() override;
    DrawingToolMachine(const DrawingToolMachine&) = delete;
    DrawingToolMachine& operator=(const DrawingToolMachine&) = delete;

    // Arms the tool of that type (Create mode); types above 12 are ignored. A
    // negative type arms a press that creates nothing.
    void setCurrentType(int type);
    int currentType() const { return m_currentType; }
    PoolMode mode() const { return m_mode; }
    Element* currentElement() const { return m_currentElement; }
    QPoint lastPoint() const { return m_lastPoint; }
    const std::vector<std::unique_ptr<Element>>& elements() const { return m_elements; }
    Element* prototype(int type) const;

    // True when the press took an element (or was a creation, whether or not
    // anything was made).
    bool mousePress(const QPoint& p);
    // Toggles every selected element but the current one, locked ones too.
    void unselectOthers();
    bool mouseMove(const QPoint& p);
    bool mouseRelease(const QPoint& p);

    // The context menu's frame: Menu mode and the selected element under p as
    // the current one (null for none); endMenu makes the pool idle again.
    Element* beginMenu(const QPoint& p);
    void endMenu();

    // Deletes every selected element, locked ones too; always true.
    bool deleteAllElementSelected();
    // The menu's single-element actions on the current element.
    void deleteCurrentElement();
    void unselectCurrentElement();
    // Toggles every unlocked element.
    void invertSelection();

    // Converts and paints every element but the current one, which
    // drawForeground paints from its pixels as they are.
    void draw(QPainter* painter);
    void drawForeground(QPainter* painter);

    // The display name of the element under p (selected ones first).
    bool toolTip(const QPoint& p, QString& text);

    bool isBusy() const { return m_busy > 0; }

protected:
    // Copies the panel's settings into a new element's record.
    virtual void applySettings(AlgorithmProperties*) {}

    Element* hitSelectedElement(const QPoint& p);
    Element* hitElement(const QPoint& p);
    Element* createElement();
    bool contains(const Element* element) const;

    // Marks a stretch in which elements must not be freed (see the class note).
    class BusyScope
    {
    public:
        explicit BusyScope(DrawingToolMachine& machine);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        DrawingToolMachine& m_machine;
    };

private:
    Element* hitSearch(const QPoint& p, bool selectedOnly);
    void discard(std::unique_ptr<Element> element);

    std::vector<std::unique_ptr<Element>> m_elements;
    std::map<int, std::unique_ptr<Element>> m_prototypes;
    std::vector<std::unique_ptr<Element>> m_discarded;
    int m_currentType = -1;
    PoolMode m_mode = PoolMode::Initial;
    Element* m_currentElement = nullptr;
    QPoint m_lastPoint;
    int m_busy = 0;
};
