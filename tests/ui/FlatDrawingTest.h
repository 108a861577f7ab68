#pragma once

// Fixture of the flat drawing tests: a flat style installed as the
// application style at a chosen scale (the kit's elements read the
// application's scale and colours), which notes the elements its complex
// controls hand on; complex controls drawn on a recording device.

#include "ModernStyle.h"
#include "Palette.h"
#include "SkinStyleFixture.h"
#include "StyleDrawingTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace UiTest {

// A flat style that notes the elements its complex controls hand on.
using ProbeStyle = ElementSpy<Selvo::Style::ModernStyle>;

// The flat style installed at a scale; complex controls recorded.
class FlatDrawingTest : public StyleDrawingTest {
protected:
    void install(double scale)
    {
        installed.reset(); // the application deletes the style it held
        probe = new ProbeStyle;
        installed = std::make_unique<InstalledSkin>(scale, probe);
    }
    void SetUp() override { install(1.0); }
    void TearDown() override { installed.reset(); }

    std::vector<Drawn> draw(QStyle::ComplexControl control, const QStyleOptionComplex& option,
                            const QWidget* widget = nullptr)
    {
        return record(
            [&](QPainter* painter) { probe->drawComplexControl(control, &option, painter, widget); });
    }
    template <class T>
    T option(const QRect& rect, QStyle::State state = QStyle::State_Enabled) const
    {
        T o;
        o.rect = rect;
        o.state = state;
        o.palette = probe->standardPalette();
        return o;
    }
    QColor ext(Selvo::Style::Skin::ColorId id) const { return probe->extendedPalette()->getColor(id, QColor(Qt::black)); }

    std::unique_ptr<InstalledSkin> installed;
    ProbeStyle* probe = nullptr;
};

} // namespace UiTest
