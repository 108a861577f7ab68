#pragma once

// Fixture of the drawing tests: a skinned style of the test's own (not
// installed), elements drawn on a recording device, options made from the
// style's palette.

#include "BaseStyle.h"
#include "UiTestSupport.h"

#include <QPainter>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UiTest {

// A style that notes the control elements and primitives it is asked for
// (its complex controls hand them on) and lets them draw as usual.
template <class Base>
class ElementSpy : public Base {
public:
    struct Call {
        int element;
        QRect rect;
        QStyle::State state;
    };
    mutable std::vector<Call> controls;
    mutable std::vector<Call> primitives;

    void drawControl(QStyle::ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override
    {
        controls.push_back(noted(element, option));
        Base::drawControl(element, option, painter, widget);
    }
    void drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override
    {
        primitives.push_back(noted(element, option));
        Base::drawPrimitive(element, option, painter, widget);
    }

private:
    static Call noted(int element, const QStyleOption* option)
    {
        return {element, option ? option->rect : QRect(), option ? option->state : QStyle::State_None};
    }
};

class StyleDrawingTest : public ::testing::Test, public WithApplication {
protected:
    StyleDrawingTest() : style(std::make_unique<Selvo::Style::SelvoStyle>()) {}

    std::vector<Drawn> draw(QStyle::PrimitiveElement element, const QStyleOption& option,
                            const QWidget* widget = nullptr)
    {
        return record([&](QPainter* painter) { style->drawPrimitive(element, &option, painter, widget); });
    }

    std::vector<Drawn> draw(QStyle::ControlElement element, const QStyleOption& option,
                            const QWidget* widget = nullptr)
    {
        return record([&](QPainter* painter) { style->drawControl(element, &option, painter, widget); });
    }

    // What the drawing draws on a fresh painter.
    static std::vector<Drawn> record(const std::function<void(QPainter*)>& drawing)
    {
        RecordingDevice device;
        QPainter painter(&device);
        drawing(&painter);
        painter.end();
        return device.items;
    }

    template <class T>
    T option(const QRect& rect, QStyle::State state = QStyle::State_Enabled) const
    {
        T o;
        o.rect = rect;
        o.state = state;
        o.palette = style->standardPalette();
        return o;
    }

    static std::vector<Drawn> only(const std::vector<Drawn>& items, Drawn::Kind kind)
    {
        std::vector<Drawn> out;
        for (const Drawn& d : items) {
            if (d.kind == kind)
                out.push_back(d);
        }
        return out;
    }

    // Draws on a painter that has a pen, brush, clip, transform and font of
    // its own; returns what the drawing left changed ("" for nothing).
    static std::string changedByDrawing(const std::function<void(QPainter*)>& drawing)
    {
        RecordingDevice device;
        QPainter painter(&device);
        painter.setPen(QPen(Qt::cyan, 3));
        painter.setBrush(Qt::yellow);
        painter.setClipRect(QRect(1, 1, 300, 200));
        painter.translate(2, 3);
        painter.setFont(QFont(QStringLiteral("Sans"), 7));
        const PainterState before = PainterState::of(painter);
        drawing(&painter);
        return stateDifference(before, PainterState::of(painter));
    }

    std::unique_ptr<Selvo::Style::SelvoStyle> style;
};

} // namespace UiTest
