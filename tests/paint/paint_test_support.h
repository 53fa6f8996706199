#pragma once

// Small helpers of the painting tests: vectors from lists, and images read back
// as runs of colour along a row or a column. StderrCapture (shared with the
// script tests) keeps the script errors a row provokes on purpose out of the log.

#include "script/ScriptVector.h"
#include "tests/script/ScriptTestSupport.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace PaintTest {

// A vector of the values, every one of them valid.
inline std::unique_ptr<ScriptVector> vec(std::initializer_list<double> values)
{
    auto v = std::make_unique<ScriptVector>(int(values.size()));
    int i = 0;
    for (double d : values)
        v->set(i++, d);
    return v;
}

// The letter of a colour in run strings: R red, G green, g gray, W white,
// B blue, ? anything else but the black background.
inline QChar colorLetter(QRgb rgb)
{
    const QColor c = QColor::fromRgb(rgb);
    if (c == QColor(Qt::black))
        return QLatin1Char('.');
    if (c == QColor(Qt::red))
        return QLatin1Char('R');
    if (c == QColor(Qt::green))
        return QLatin1Char('G');
    if (c == QColor(Qt::gray))
        return QLatin1Char('g');
    if (c == QColor(Qt::white))
        return QLatin1Char('W');
    if (c == QColor(Qt::blue))
        return QLatin1Char('B');
    return QLatin1Char('?');
}

// "R2-5 G8" : the runs of colour along a line of pixels, black left out.
inline QString runs(const QImage& image, bool column, int at)
{
    const int length = column ? image.height() : image.width();
    QStringList out;
    int start = 0;
    QChar current = QLatin1Char('.');
    auto flush = [&](int end) {
        if (current == QLatin1Char('.'))
            return;
        const int last = end - 1;
        out << (start == last ? QStringLiteral("%1%2").arg(current).arg(start)
                              : QStringLiteral("%1%2-%3").arg(current).arg(start).arg(last));
    };
    for (int i = 0; i < length; ++i) {
        const QChar letter = colorLetter(column ? image.pixel(at, i) : image.pixel(i, at));
        if (letter != current) {
            flush(i);
            current = letter;
            start = i;
        }
    }
    flush(length);
    return out.join(QLatin1Char(' '));
}

inline QString columnRuns(const QImage& image, int x)
{
    return runs(image, true, x);
}

inline QString rowRuns(const QImage& image, int y)
{
    return runs(image, false, y);
}

inline QImage blackImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

inline bool allBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
        }
    }
    return true;
}

} // namespace PaintTest
