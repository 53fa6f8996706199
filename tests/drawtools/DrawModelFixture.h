#pragma once

// A drawing-tool machine over a linear chart, for tests of the element model
// without a script: time = x * 60 seconds, and the price scale as set.

#include "drawtools/model/DrawingToolMachine.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QStringList>

class LinearChartMachine : public DrawingToolMachine
{
public:
    LinearChartMachine()
    {
        plotRect = QRect(0, 0, 400, 300);
        space = 5;
        priceAtY0 = 300;
        pricePerPix = 1;
    }

    bool timeFromX(int x, int& time) override
    {
        ++conversions;
        if (!answers)
            return false;
        time = x * 60;
        return true;
    }
    bool xFromTime(int time, int& x) override
    {
        ++conversions;
        if (!answers)
            return false;
        x = time / 60;
        return true;
    }

    // Runs steps separated by ";": "arm type", "press x,y" (as with Shift
    // held), "press! x,y" (without Shift: the others are deselected), "move",
    // "release", "click x,y" (press! and release), "unselect", "delete"; and
    // answers each step's result as "1" / "0" ("-" for arm and unselect).
    QString run(const QString& script)
    {
        QStringList results;
        const QStringList steps = script.split(';', Qt::SkipEmptyParts);
        for (const QString& rawStep : steps) {
            const QStringList words = rawStep.trimmed().split(' ');
            const QString verb = words.value(0);
            const QStringList xy = words.value(1).split(',');
            const QPoint p(xy.value(0).toInt(), xy.value(1).toInt());
            if (verb == "arm") {
                setCurrentType(words.value(1).toInt());
                results << "-";
            } else if (verb == "press") {
                results << (mousePress(p) ? "1" : "0");
            } else if (verb == "press!") {
                // As the binding presses without Shift.
                results << (mousePress(p) ? "1" : "0");
                unselectOthers();
            } else if (verb == "click") {
                const bool pressed = mousePress(p);
                unselectOthers();
                results << (pressed ? "1" : "0") << (mouseRelease(p) ? "1" : "0");
            } else if (verb == "move") {
                results << (mouseMove(p) ? "1" : "0");
            } else if (verb == "release") {
                results << (mouseRelease(p) ? "1" : "0");
            } else if (verb == "unselect") {
                unselectOthers();
                results << "-";
            } else if (verb == "delete") {
                results << (deleteAllElementSelected() ? "1" : "0");
            }
        }
        return results.join(' ');
    }

    KxQuillonLua_AnalysisAlgorithmsLine* line(int index) const
    {
        if (index < 0 || index >= int(elements().size()))
            return nullptr;
        return dynamic_cast<KxQuillonLua_AnalysisAlgorithmsLine*>(elements()[size_t(index)].get());
    }

    // "100,100-150,120 S" per element: first anchor, second anchor, and S
    // while selected.
    QString describe() const
    {
        QStringList out;
        for (size_t i = 0; i < elements().size(); ++i) {
            const auto* l = line(int(i));
            if (!l) {
                out << "?";
                continue;
            }
            out << QString("%1,%2-%3,%4%5")
                       .arg(l->startNode()->pixel().x())
                       .arg(l->startNode()->pixel().y())
                       .arg(l->endNode()->pixel().x())
                       .arg(l->endNode()->pixel().y())
                       .arg(l->isSelected() ? " S" : "");
        }
        return out.join(" | ");
    }

    bool answers = true;
    int conversions = 0;
};
