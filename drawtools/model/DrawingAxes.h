#pragma once

#include <QRect>

// What a drawing element needs of its chart: the plot rectangle, the bar
// spacing, the price scale and the chart's time axis. The pool is this for
// its elements; tests give a linear fake.
//
// The time axis belongs to the chart (bars, gaps, zoom), so times are asked
// for on every conversion and never derived here.
class DrawingAxes
{
public:
    virtual ~DrawingAxes() = default;

    // Answers false, leaving the output alone, when the chart cannot answer.
    virtual bool timeFromX(int x, int& time) = 0;
    virtual bool xFromTime(int time, int& x) = 0;

    // Corners (0, 0) and (-1, -1) until the chart says otherwise.
    QRect plotRect;
    double space = 0;
    // Price at widget row 0; a row further down is worth pricePerPix less.
    double priceAtY0 = 0;
    double pricePerPix = 0;
};
