#pragma once

// The pieces of the state-grid pages: a cell (one element in one state),
// a row (one element across the states) and a page (rows of a group).

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <functional>
#include <vector>

namespace StateGrid {

// Unscaled height of a row unless the row says otherwise.
constexpr int kRowHeight = 40;

// What a row's drawing gets for one cell.
struct Cell {
    QStyle* style;
    QPainter* painter;
    QRect rect; // the cell less its margin
    QStyle::State state;
    QPalette palette;
    QWidget* widget;
    double scale;

    int px(int x) const { return static_cast<int>(x * scale); }
    // A w x h (unscaled) rectangle centred in the cell.
    QRect centred(int w, int h) const
    {
        const QSize size(px(w), px(h));
        return QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    // A rectangle of the style's own size for a metric pair, centred in the
    // cell, as a widget lays out its indicator.
    QRect centredMetric(QStyle::PixelMetric width, QStyle::PixelMetric height) const
    {
        const QSize size(style->pixelMetric(width, nullptr, widget), style->pixelMetric(height, nullptr, widget));
        return QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    template <class T>
    T option(const QRect& r) const
    {
        T o;
        o.rect = r;
        o.state = state | QStyle::State_Active;
        o.palette = palette;
        o.direction = Qt::LeftToRight;
        o.fontMetrics = painter->fontMetrics();
        return o;
    }
    bool on() const { return state & QStyle::State_On; }
};

struct Row {
    const char* name;
    const char* shape; // "selvoShape" of the row's widget, or null
    std::function<void(const Cell&)> draw;
    const char* flag = nullptr; // a widget property set true, or null
    int height = kRowHeight;    // unscaled
};

struct Page {
    const char* name;
    std::vector<Row> rows;
};

// The complex controls and the library widgets' own elements
// (ComplexStateGrids.cpp).
std::vector<Page> complexPages();

} // namespace StateGrid
