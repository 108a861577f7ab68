// Complex controls of the skinned style, asserted on a recording device:
// spin-box and combo-box arrows, the order and states of scroll-bar parts,
// the slider's tick wedge, handle and groove, tool buttons (the glow, the
// about button's text, the menu arrow's place) and the group-box title; at
// the edges: one-value sliders, the top of the int range, text-less glows.

#include "BaseStyle.h"
#include "ExtendedOptions.h"
#include "Palette.h"
#include "SelvoStyleComplex.h"
#include "StyleDrawingTest.h"
#include "UiTestSupport.h"

#include <QGroupBox>
#include <QPainter>
#include <QSlider>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>

using namespace Selvo::Style;
using UiTest::Drawn;

namespace {

// Records the control elements and primitives a complex control asks the
// style for, and lets them draw as usual.
using SpyingStyle = UiTest::ElementSpy<SelvoStyle>;

// The fixture draws one complex control on the recording device and filters the recorded lines,
// rectangles and arrow rows.
class UiComplex : public UiTest::StyleDrawingTest {
protected:
    // Calls the style's drawComplexControl inside record, so only what that single call draws is
    // returned, each item with the painter state it was drawn in.
    std::vector<Drawn> drawComplex(QStyle::ComplexControl control, const QStyleOptionComplex& option,
                                   const QWidget* widget = nullptr)
    {
        return record([&](QPainter* painter) { style->drawComplexControl(control, &option, painter, widget); });
    }
    // Returns the lines drawn with exactly this pen colour, rounded to integer end points. A line
    // drawn with NoPen reports an invalid colour, so it matches only an invalid colour.
    static std::vector<QLine> linesIn(const std::vector<Drawn>& items, const QColor& pen)
    {
        std::vector<QLine> out;
        for (const Drawn& d : only(items, Drawn::Line)) {
            if (d.penColor() == pen)
                out.push_back(d.line.toLine());
        }
        return out;
    }
    // Returns the rectangles whose brush has this colour, with their full recorded state.
    static std::vector<Drawn> rectsFilledWith(const std::vector<Drawn>& items, const QColor& brush)
    {
        std::vector<Drawn> out;
        for (const Drawn& d : only(items, Drawn::Rect)) {
            if (d.brushColor() == brush)
                out.push_back(d);
        }
        return out;
    }
    // Rows of a horizontal arrow: the lines drawn in that pen, as
    // (y, left x, right x).
    struct Row {
        int y, left, right;
        bool operator==(const Row& o) const { return y == o.y && left == o.left && right == o.right; }
    };
    // Orders each line's ends, so a row drawn right to left compares equal to one drawn left to
    // right. The y comes from the first end because arrow rows are horizontal.
    static std::vector<Row> rows(const std::vector<QLine>& lines)
    {
        std::vector<Row> out;
        for (const QLine& l : lines)
            out.push_back({l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
        return out;
    }
    // The integer midpoint of the inclusive edges, rounded down. QRect(0, 0, 70, 24) has right 69
    // and bottom 23, so its centre is (34, 11).
    static QPoint centreOf(const QRect& r) { return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2); }
};

// --- spin boxes and combo boxes ---------------------------------------------

QStyleOptionSpinBox spinOption(const QPalette& palette, QAbstractSpinBox::StepEnabled steps)
{
    // A 70 x 24 enabled spin box that asks for all four parts. The caller's enabled steps decide
    // which buttons are drawn disabled.
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 70, 24);
    spin.state = QStyle::State_Enabled;
    spin.palette = palette;
    spin.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                       QStyle::SC_SpinBoxEditField;
    spin.stepEnabled = steps;
    return spin;
}

TEST_F(UiComplex, SpinBoxArrowsAtEachScale)
{
    for (double s : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(s);
        // The scale changes arrow size and insets, and each pass redraws at its own scale.
        style->setStyleScale(s);
        const QStyleOptionSpinBox spin =
            spinOption(style->standardPalette(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
        const auto items = drawComplex(QStyle::CC_SpinBox, spin);
        const QColor arrow = spin.palette.color(QPalette::Active, QPalette::BrightText);
        const auto arrowRows = rows(linesIn(items, arrow));
        // Each arrow has int(3 s) rows: 3, 4 and 6 at the three scales. The two arrows together
        // give twice that.
        const int n = int(3 * s);
        ASSERT_EQ(arrowRows.size(), size_t(2 * n));

        const QRect up = style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp);
        const QRect down = style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown);
        const QPoint cu = centreOf(up);
        const QPoint cd = centreOf(down);
        // Row k spans 2k + 1 pixels. At scale 1.5 the up arrow's rows run from cu.y() + 1 to
        // cu.y() + 4, and the down arrow's from cd.y() to cd.y() - 3, since int(1.5 / 2) is 0.
        for (int k = 0; k < n; ++k) {
            // Up: apex int(s) below the centre, widening downwards.
            EXPECT_EQ(arrowRows[size_t(k)], (Row{cu.y() + int(s) + k, cu.x() - k, cu.x() + k}));
            // Down: apex int(s / 2) above the centre, widening upwards.
            EXPECT_EQ(arrowRows[size_t(n + k)], (Row{cd.y() - int(s / 2) - k, cd.x() - k, cd.x() + k}));
        }
        // The frame first, in the base colour, then the two boxes.
        const auto rects = only(items, Drawn::Rect);
        ASSERT_EQ(rects.size(), 3u);
        // The frame is one pixel smaller on the right and at the bottom; the outline drawn around
        // it covers that extra pixel.
        EXPECT_EQ(rects[0].rect.toRect(), spin.rect.adjusted(0, 0, -1, -1));
        EXPECT_EQ(rects[0].brushColor(), spin.palette.color(QPalette::Base));
        // The up box is one pixel narrower than its sub-control rectangle. The down box is one
        // pixel narrower too, and moved up by one pixel.
        EXPECT_EQ(rects[1].rect.toRect(), QRect(up.topLeft(), QPoint(up.right() - 1, up.bottom())));
        EXPECT_EQ(rects[2].rect.toRect(), QRect(QPoint(down.left(), down.top() - 1),
                                                 QPoint(down.right() - 1, down.bottom() - 1)));
    }
}

TEST_F(UiComplex, SpinBoxButtonStates)
{
    // A bright text that lightening visibly changes, on buttons dark enough
    // for it to read on in every state.
    QPalette palette = style->standardPalette();
    // These colours are set explicitly so that each state's darker() or lighter() result is a
    // colour no other item carries.
    palette.setColor(QPalette::BrightText, QColor(150, 160, 170));
    palette.setColor(QPalette::Shadow, QColor(40, 40, 40));
    const QColor shadow = palette.color(QPalette::Shadow);
    const QColor bright = palette.color(QPalette::Active, QPalette::BrightText);

    // At its maximum the up button is disabled, the down one normal.
    auto spin = spinOption(palette, QAbstractSpinBox::StepDownEnabled);
    // The disabled bright text gets a colour of its own, so the disabled up arrow's three rows can
    // be counted apart from the down arrow's.
    spin.palette.setColor(QPalette::Disabled, QPalette::BrightText, QColor(1, 2, 3));
    auto items = drawComplex(QStyle::CC_SpinBox, spin);
    auto rects = only(items, Drawn::Rect);
    ASSERT_EQ(rects.size(), 3u);
    // The disabled up box is the shadow darkened by 120, while the normal down box is the plain
    // shadow.
    EXPECT_EQ(rects[1].brushColor(), shadow.darker(120));
    EXPECT_EQ(rects[2].brushColor(), shadow);
    EXPECT_EQ(linesIn(items, QColor(1, 2, 3)).size(), 3u);
    EXPECT_EQ(linesIn(items, bright).size(), 3u);

    // Pressing the down button lightens it and its arrow by 130.
    spin = spinOption(palette, QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    // The down button is active, sunken and hovered.
    spin.activeSubControls = QStyle::SC_SpinBoxDown;
    spin.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
    items = drawComplex(QStyle::CC_SpinBox, spin);
    rects = only(items, Drawn::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1].brushColor(), shadow);
    // The up button stays the plain shadow; only the pressed one is lightened.
    EXPECT_EQ(rects[2].brushColor(), shadow.lighter(130));
    EXPECT_EQ(linesIn(items, bright.lighter(130)).size(), 3u);

    // Hovering the up button lightens it by 110.
    spin.activeSubControls = QStyle::SC_SpinBoxUp;
    // With the up button active and not sunken, it is only hovered.
    spin.state &= ~QStyle::State_Sunken;
    rects = only(drawComplex(QStyle::CC_SpinBox, spin), Drawn::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1].brushColor(), shadow.lighter(110));
}

TEST_F(UiComplex, SpinBoxArrowTakesTheTextColourWhereBrightTextWouldVanish)
{
    // The light skin's pressed button is light grey: white would vanish
    // on it (2.6:1), the field's text colour reads.
    const QPalette palette = style->standardPalette();
    auto spin = spinOption(palette, QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    spin.activeSubControls = QStyle::SC_SpinBoxUp;
    spin.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
    // The pressed up arrow's three rows come out in the field's text colour.
    auto items = drawComplex(QStyle::CC_SpinBox, spin);
    EXPECT_EQ(linesIn(items, palette.color(QPalette::Active, QPalette::Text)).size(), 3u);
    // Only hovered, white still reads on the button and stays, on both.
    spin.state &= ~QStyle::State_Sunken;
    items = drawComplex(QStyle::CC_SpinBox, spin);
    // When only hovered, all six rows of both arrows keep the bright text, and no row takes the
    // text colour.
    EXPECT_EQ(linesIn(items, palette.color(QPalette::Active, QPalette::BrightText)).size(), 6u);
    EXPECT_TRUE(linesIn(items, palette.color(QPalette::Active, QPalette::Text)).empty());
}

TEST_F(UiComplex, ComboBoxArrowSitsBelowTheButtonsCentre)
{
    for (double s : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(s);
        style->setStyleScale(s);
        auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 120, 24));
        combo.subControls = QStyle::SC_All;
        const auto items = drawComplex(QStyle::CC_ComboBox, combo);
        const QRect button = style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow);
        // The apex sits int(2 s) below the button's centre: 2, 3 and 4 pixels at the three scales.
        const QPoint apex = centreOf(button) + QPoint(0, int(2 * s));
        const auto arrowRows = rows(linesIn(items, combo.palette.color(QPalette::Active, QPalette::BrightText)));
        // There are int(4 s) rows: 4, 6 and 8. Row k lies at apex.y() - k and runs from apex.x() -
        // k to apex.x() + k, so the arrow widens upwards.
        ASSERT_EQ(arrowRows.size(), size_t(int(4 * s)));
        for (int k = 0; k < int(arrowRows.size()); ++k)
            EXPECT_EQ(arrowRows[size_t(k)], (Row{apex.y() - k, apex.x() - k, apex.x() + k}));
        const auto rects = only(items, Drawn::Rect);
        // Two rectangles: the field, then the arrow button in the shadow colour, one pixel inside
        // its sub-control rectangle on the right and at the bottom.
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[1].rect.toRect(), button.adjusted(0, 0, -1, -1));
        EXPECT_EQ(rects[1].brushColor(), combo.palette.color(QPalette::Shadow));
    }
}

// --- scroll bars --------------------------------------------------------------

QStyleOptionSlider scrollOption(const QPalette& palette, int minimum, int maximum)
{
    // The bar is placed away from the origin, at (10, 5), so a part placed relative to the wrong
    // rectangle shows. It is hovered so that the test can see which parts keep the hover.
    QStyleOptionSlider bar;
    bar.rect = QRect(10, 5, 200, 16);
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal | QStyle::State_MouseOver;
    bar.palette = palette;
    bar.orientation = Qt::Horizontal;
    bar.minimum = minimum;
    bar.maximum = maximum;
    bar.sliderPosition = bar.sliderValue = minimum;
    bar.pageStep = 10;
    bar.singleStep = 1;
    bar.subControls = QStyle::SC_All;
    return bar;
}

TEST_F(UiComplex, ScrollBarDrawsItsPartsInOrderEachInItsPlace)
{
    // The spy records each control element with its rectangle and state, and still draws it.
    SpyingStyle spy;
    auto bar = scrollOption(spy.standardPalette(), 0, 100);
    bar.activeSubControls = QStyle::SC_ScrollBarAddLine;
    record([&](QPainter* painter) { spy.drawComplexControl(QStyle::CC_ScrollBar, &bar, painter); });

    // The order the parts must be drawn in, each sub-control paired with the element it is drawn
    // as.
    const std::pair<QStyle::SubControl, QStyle::ControlElement> order[] = {
        {QStyle::SC_ScrollBarSubLine, QStyle::CE_ScrollBarSubLine},
        {QStyle::SC_ScrollBarAddLine, QStyle::CE_ScrollBarAddLine},
        {QStyle::SC_ScrollBarSubPage, QStyle::CE_ScrollBarSubPage},
        {QStyle::SC_ScrollBarAddPage, QStyle::CE_ScrollBarAddPage},
        {QStyle::SC_ScrollBarFirst, QStyle::CE_ScrollBarFirst},
        {QStyle::SC_ScrollBarLast, QStyle::CE_ScrollBarLast},
        {QStyle::SC_ScrollBarSlider, QStyle::CE_ScrollBarSlider},
    };
    std::vector<SpyingStyle::Call> expected;
    // Parts with an invalid rectangle at this size are left out, so the recorded calls must match
    // just the parts that have room.
    for (const auto& part : order) {
        const QRect r = spy.subControlRect(QStyle::CC_ScrollBar, &bar, part.first);
        if (r.isValid())
            expected.push_back({int(part.second), r, QStyle::State()});
    }
    // At least five parts must have room at 200 x 16 for the order check to mean anything.
    ASSERT_GE(expected.size(), 5u);
    ASSERT_EQ(spy.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spy.controls[i].element, expected[i].element);
        // Each part within the whole bar, not within the part before it.
        EXPECT_EQ(spy.controls[i].rect, expected[i].rect);
        EXPECT_TRUE(spy.controls[i].state & QStyle::State_Enabled);
        // Only the active part keeps the hover.
        EXPECT_EQ(bool(spy.controls[i].state & QStyle::State_MouseOver),
                  expected[i].element == QStyle::CE_ScrollBarAddLine);
    }
}

TEST_F(UiComplex, ScrollBarOfOneValueDrawsEveryPartDisabled)
{
    SpyingStyle spy;
    // With minimum and maximum both 5 there is nothing to scroll.
    const auto bar = scrollOption(spy.standardPalette(), 5, 5);
    record([&](QPainter* painter) { spy.drawComplexControl(QStyle::CC_ScrollBar, &bar, painter); });
    ASSERT_FALSE(spy.controls.empty());
    // Every recorded element must lack State_Enabled. On a miss, the element's number is printed.
    for (const auto& call : spy.controls)
        EXPECT_FALSE(call.state & QStyle::State_Enabled) << call.element;
}

// --- sliders --------------------------------------------------------------------

QStyleOptionSlider sliderOption(const QPalette& palette, Qt::Orientation orientation, int minimum, int maximum)
{
    // A 220 x 40 horizontal or 40 x 220 vertical enabled slider, standing at its minimum, that
    // asks for the groove, the handle and the tick marks.
    QStyleOptionSlider slider;
    slider.palette = palette;
    slider.orientation = orientation;
    slider.rect = orientation == Qt::Horizontal ? QRect(0, 0, 220, 40) : QRect(0, 0, 40, 220);
    slider.state = QStyle::State_Enabled;
    if (orientation == Qt::Horizontal)
        slider.state |= QStyle::State_Horizontal;
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.sliderPosition = slider.sliderValue = minimum;
    slider.singleStep = 1;
    slider.pageStep = 10;
    slider.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
    return slider;
}

// The colour passed to Skin::getColor as the fallback for the tick colour.
const QColor kTickColour(179, 179, 179);

// A horizontal slider ticked on both sides every interval, as wide as gives
// it available pixels of slider space at the style's scale.
QStyleOptionSlider tickedSlider(const QStyle& style, int minimum, int maximum, int interval, int available)
{
    auto slider = sliderOption(style.standardPalette(), Qt::Horizontal, minimum, maximum);
    slider.tickPosition = QSlider::TicksBothSides;
    slider.tickInterval = interval;
    // The width is the available space plus the handle's length, so PM_SliderSpaceAvailable comes
    // out as exactly available. The tests assert this before relying on it.
    slider.rect.setWidth(available + style.pixelMetric(QStyle::PM_SliderLength, &slider));
    return slider;
}

// The ticks drawn below a horizontal slider's groove (those above mirror
// them): each one's length by its column, columns counted from the one the
// minimum stands at (the middle of the handle at the groove's start).
std::map<int, int> ticksBelow(const QStyle& style, const QStyleOptionSlider& slider, const std::vector<QLine>& ticks)
{
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove);
    // Column 0 is the middle of the handle at the groove's start. With the groove's left at 0 and
    // a 20-pixel handle, x = 10 is column 0.
    const int origin = groove.left() + style.pixelMetric(QStyle::PM_SliderLength, &slider) / 2;
    std::map<int, int> lengthAt;
    for (const QLine& tick : ticks) {
        EXPECT_EQ(tick.x1(), tick.x2());
        // Only ticks that start below the groove's bottom are kept. A second tick in the same
        // column is reported as a failure.
        if (tick.y1() > groove.bottom()) {
            EXPECT_EQ(lengthAt.count(tick.x1() - origin), 0u) << "two ticks in column " << tick.x1() - origin;
            // The length is y2 - y1, so a one-pixel dot has length 0.
            lengthAt[tick.x1() - origin] = tick.y2() - tick.y1();
        }
    }
    return lengthAt;
}

// The columns of ticks, in order; the lengths grow (or stay) from each to
// the next.
std::vector<int> growingColumns(const std::map<int, int>& lengthAt)
{
    std::vector<int> columns;
    // Starting at -1 lets the first tick pass the check, even a dot of length 0.
    int lastLength = -1;
    // The map is ordered by column, so lengths are checked from left to right.
    for (const auto& [x, tickLength] : lengthAt) {
        columns.push_back(x);
        EXPECT_GE(tickLength, lastLength) << "column " << x;
        lastLength = tickLength;
    }
    return columns;
}

// Both ends are included: everyColumn(0, 100) gives 101 columns.
std::vector<int> everyColumn(int from, int to)
{
    std::vector<int> columns;
    for (int x = from; x <= to; ++x)
        columns.push_back(x);
    return columns;
}

TEST_F(UiComplex, SliderTicksFormAWedgeFromADotAtTheMinimum)
{
    for (double s : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(s);
        style->setStyleScale(s);
        auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, 0, 10);
        slider.tickPosition = QSlider::TicksBelow;
        slider.tickInterval = 1;
        // The longest tick's offset from the groove must be larger than the wedge's starting gap
        // of 3 s, or the wedge would have no room.
        const int offset = style->pixelMetric(QStyle::PM_SliderTickmarkOffset, &slider);
        ASSERT_GT(offset, int(3 * s));
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove);
        const auto ticks = linesIn(drawComplex(QStyle::CC_Slider, slider), Skin::getColor(Skin::NavigatorTicks,
                                                                                             kTickColour));
        // 0 to 10 in steps of 1 gives eleven ticks.
        ASSERT_EQ(ticks.size(), 11u);
        // Every tick starts 3 s below the groove's bottom, truncated: 3, 4 and 6 pixels at the
        // three scales.
        const int start = int(groove.bottom() + 3 * s);
        int lastLength = -1;
        int lastX = INT_MIN;
        // Ticks must run left to right, each at least as long as the one before.
        for (const QLine& tick : ticks) {
            EXPECT_EQ(tick.x1(), tick.x2());
            EXPECT_GT(tick.x1(), lastX);
            EXPECT_EQ(tick.y1(), start);
            EXPECT_GE(tick.y2() - tick.y1(), lastLength);
            lastLength = tick.y2() - tick.y1();
            lastX = tick.x1();
        }
        // The maximum's tick must be strictly longer than the middle one, so a flat row of equal
        // ticks fails.
        EXPECT_GT(ticks.back().y2() - ticks.back().y1(), ticks[5].y2() - ticks[5].y1());
        // A dot at the minimum, the full length at the maximum.
        EXPECT_LE(ticks.front().y2() - ticks.front().y1(), 1);
        // The maximum's tick reaches groove.bottom() + offset, the full length.
        EXPECT_EQ(ticks.back().y2(), groove.bottom() + offset);
    }
}

// Ticks denser than pixels fill every column from the minimum's to the last
// tick's, one tick a column, the wedge still growing; sparser ones stand
// where the interval puts them.
TEST_F(UiComplex, SliderTickRowsHaveNoGaps)
{
    // A case is dense when its ticks outnumber the columns.
    struct Case {
        int minimum, maximum, interval;
        int available;
        bool dense;
    };
    // 0..100 by 1 over 94 pixels is 101 ticks for 95 columns, so dense. Over 100 pixels it is 101
    // ticks for 101 columns, placed by value. 0..100 by 10 places 11 ticks by value. -50..950 by 3
    // is 334 ticks for 121 columns, so dense.
    const Case cases[] = {
        {0, 100, 1, 94, true},      {0, 150, 1, 94, true},   {-50, 950, 3, 120, true},
        {0, 100, 1, 100, false},    {0, 100, 10, 94, false}, {0, 1000, 7, 94, true},
        {0, 1000000, 1, 94, true},
    };
    const QColor tickColour = Skin::getColor(Skin::NavigatorTicks, kTickColour);
    for (double s : {1.0, 1.5, 2.0}) {
        style->setStyleScale(s);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << s << ", " << c.minimum << ".." << c.maximum << " by "
                                            << c.interval << " over " << c.available);
            const auto slider = tickedSlider(*style, c.minimum, c.maximum, c.interval, c.available);
            ASSERT_EQ(style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), c.available);
            std::vector<int> expected;
            if (c.dense) {
                // Dense: one tick in every column from 0 through available.
                expected = everyColumn(0, c.available);
            } else {
                // The 64-bit loop variable keeps the addition past the top of int from
                // overflowing.
                for (qint64 v = c.minimum; v <= c.maximum; v += c.interval)
                    expected.push_back(QStyle::sliderPositionFromValue(c.minimum, c.maximum, int(v), c.available));
            }
            const auto drawn = linesIn(drawComplex(QStyle::CC_Slider, slider), tickColour);
            EXPECT_EQ(growingColumns(ticksBelow(*style, slider, drawn)), expected);
        }
    }
}

TEST_F(UiComplex, SliderTickIntervalFallsBackToSingleThenPageStep)
{
    // The range 0..1000 spread over 100 pixels.
    auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, 0, 1000);
    slider.singleStep = 1;
    slider.pageStep = 100;
    // An interval of 0 means that none was given.
    slider.tickInterval = 0;
    // One step moves 0.1 pixel over 100 pixels: the page step ticks.
    EXPECT_EQ(sliderTickInterval(slider, 100), 100);
    slider.maximum = 10;
    // With maximum 10, a single step spans 10 pixels, and it becomes the interval.
    EXPECT_EQ(sliderTickInterval(slider, 100), 1);
    slider.tickInterval = 7;
    // A positive interval that is given is used as it stands.
    EXPECT_EQ(sliderTickInterval(slider, 100), 7);
    slider.tickInterval = -3;
    slider.singleStep = 0;
    slider.pageStep = 0;
    // A negative interval with both steps at zero still yields 1 here.
    EXPECT_EQ(sliderTickInterval(slider, 100), 1);
}

TEST_F(UiComplex, SliderOfOneValueDrawsOneDotWithoutDividingByZero)
{
    // The range 4..4 holds a single value and has zero width.
    auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, 4, 4);
    slider.tickPosition = QSlider::TicksBothSides;
    // Expects one tick whose extra is exactly the 7.0 passed in, and finite, so the zero-wide
    // range did not turn it into NaN or infinity.
    const auto ticks = sliderTicks(slider, 100, 1, 7.0);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(std::isfinite(ticks[0].extra));
    EXPECT_DOUBLE_EQ(ticks[0].extra, 7.0);

    // Here kTickColour is used as it stands. Ticking both sides gives two lines, each of zero
    // length.
    const auto lines = linesIn(drawComplex(QStyle::CC_Slider, slider), kTickColour);
    ASSERT_EQ(lines.size(), 2u);
    for (const QLine& line : lines)
        EXPECT_EQ(line.p1(), line.p2());
}

// Ranges at the ends of the int range, over 100 pixels: every tick stands
// where its value puts it, counted from the minimum's column, at every
// scale. Ranges wider than INT_MAX take the 64-bit road, which counts from
// the minimum too (-1 .. INT_MAX as much as INT_MIN .. INT_MAX); narrower
// ones Qt's own mapping. The ticks shrink from the maximum's length to a
// dot at the minimum over any range.
TEST_F(UiComplex, SliderTicksAtTheTopOfTheIntRangeEnd)
{
    const int available = 100;
    struct Case {
        int minimum, maximum, interval;
        std::vector<int> columns;
    };
    // Over 100 pixels: INT_MAX-3..INT_MAX gives 0, 33, 67, 100 (100/3 = 33.3, 200/3 = 66.7). By 4
    // over a range of 10, offsets 0, 4 and 8 give 0, 40, 80. INT_MIN..INT_MAX by INT_MAX has
    // offsets 0, INT_MAX and 2 INT_MAX out of 4294967295, which is 49.99 and 99.99, expected as 49
    // and 99. -1..INT_MAX by 2^30 spans 2^31, giving 0, 50, 100.
    const Case cases[] = {
        {INT_MAX - 3, INT_MAX, 1, {0, 33, 67, 100}},
        {INT_MAX - 10, INT_MAX, 4, {0, 40, 80}},
        {INT_MIN, INT_MIN + 2, 1, {0, 50, 100}},
        {INT_MIN, INT_MAX, 1, everyColumn(0, available)},
        {INT_MIN, INT_MAX, INT_MAX, {0, 49, 99}},
        {-1, INT_MAX, 1 << 30, {0, 50, 100}},
    };
    const QColor tickColour = Skin::getColor(Skin::NavigatorTicks, kTickColour);
    for (double s : {1.0, 1.5, 2.0}) {
        style->setStyleScale(s);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << s << ", " << c.minimum << ".." << c.maximum << " by "
                                            << c.interval);
            const auto slider = tickedSlider(*style, c.minimum, c.maximum, c.interval, available);
            ASSERT_EQ(style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), available);
            const auto drawn = linesIn(drawComplex(QStyle::CC_Slider, slider), tickColour);
            EXPECT_EQ(growingColumns(ticksBelow(*style, slider, drawn)), c.columns);
        }
    }
    // Checks the tick list itself, without drawing. It has as many ticks as columns, and extra
    // never rises from one tick to the next, never drops below 0, and starts at the 5.0 given.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " by " << c.interval);
        const auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, c.minimum, c.maximum);
        const auto ticks = sliderTicks(slider, available, c.interval, 5.0);
        ASSERT_EQ(ticks.size(), c.columns.size());
        // 6.0 is above the 5.0 given, so the first tick passes the check that extra never rises.
        double last = 6.0;
        for (const SliderTick& t : ticks) {
            EXPECT_LE(t.extra, last);
            EXPECT_GE(t.extra, 0.0);
            last = t.extra;
        }
        EXPECT_DOUBLE_EQ(ticks.front().extra, 5.0);
    }
    // Every value ticked: the maximum's tick is the full length.
    const auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, INT_MAX - 3, INT_MAX);
    // With every value ticked, the maximum's tick gets an extra of exactly 0.0.
    EXPECT_DOUBLE_EQ(sliderTicks(slider, available, 1, 5.0).back().extra, 0.0);
}

TEST_F(UiComplex, SliderHandleIsInsetAlongBothOrientations)
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(orientation);
        auto slider = sliderOption(style->standardPalette(), orientation, 0, 100);
        slider.subControls = QStyle::SC_SliderHandle;
        const QRect h = style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle);
        // d is half the difference between the slider's thickness and the handle's, which is the
        // handle's inset on each side across the groove.
        const int d = (style->pixelMetric(QStyle::PM_SliderThickness, &slider) -
                       style->pixelMetric(QStyle::PM_SliderControlThickness, &slider)) /
                      2;
        const auto items = drawComplex(QStyle::CC_Slider, slider);
        const auto rects = only(items, Drawn::Rect);
        ASSERT_EQ(rects.size(), 1u);
        // The handle is inset by d across the groove and is one pixel short on the right and at
        // the bottom.
        const QRect r(QPoint(h.left(), h.top() + d), QPoint(h.right() - 1, h.bottom() - 1 - d));
        EXPECT_EQ(rects[0].rect.toRect(), r);
        // It is filled with the button colour lightened by 120.
        EXPECT_EQ(rects[0].brushColor(), slider.palette.color(QPalette::Button).lighter(120));
        const auto grips = linesIn(items, slider.palette.color(QPalette::Active, QPalette::Midlight));
        // There are three grip lines. The middle one lies at the handle's centre plus one along
        // the slider, and the first lies two pixels before that.
        ASSERT_EQ(grips.size(), 3u);
        const int c = orientation == Qt::Horizontal ? (r.left() + r.right()) / 2 + 1 : (r.top() + r.bottom()) / 2 + 1;
        EXPECT_EQ(orientation == Qt::Horizontal ? grips[1].x1() : grips[1].y1(), c);
        EXPECT_EQ(orientation == Qt::Horizontal ? grips[0].x1() : grips[0].y1(), c - 2);
    }
}

TEST_F(UiComplex, SliderGrooveTakesItsOwnBrushUnlessTransparent)
{
    const QPalette palette = style->standardPalette();
    // Qt's slider option is copied into the base part of the extended option, whose version is
    // then set to the extended Version.
    GrooveBrushSliderOption own;
    static_cast<QStyleOptionSlider&>(own) = sliderOption(palette, Qt::Horizontal, 0, 10);
    own.version = GrooveBrushSliderOption::Version;
    own.subControls = QStyle::SC_SliderGroove;
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &own, QStyle::SC_SliderGroove);

    struct Case {
        QBrush brush;
        QColor drawn;
    };
    // An opaque brush is drawn as given, and a transparent one falls back to the palette's button
    // colour.
    const Case cases[] = {
        {QBrush(QColor(200, 10, 10)), QColor(200, 10, 10)},
        {QBrush(Qt::transparent), palette.color(QPalette::Button)},
    };
    for (const Case& c : cases) {
        own.grooveBrush = c.brush;
        const auto rects = only(drawComplex(QStyle::CC_Slider, own), Drawn::Rect);
        ASSERT_EQ(rects.size(), 1u);
        // The groove rectangle, one pixel short on the right and at the bottom.
        EXPECT_EQ(rects[0].rect.toRect(), groove.adjusted(0, 0, -1, -1));
        EXPECT_EQ(rects[0].brushColor(), c.drawn);
    }
    // Qt's own slider option has no groove brush.
    const auto plain = only(drawComplex(QStyle::CC_Slider, static_cast<const QStyleOptionSlider&>(own)), Drawn::Rect);
    ASSERT_EQ(plain.size(), 1u);
}

// --- tool buttons -------------------------------------------------------------------

QStyleOptionToolButton toolOption(const QPalette& palette, const QRect& rect, Qt::ToolButtonStyle buttonStyle,
                                  const QString& text)
{
    // An enabled tool button with the given rectangle, style and text. Its font metrics come from
    // the application font.
    QStyleOptionToolButton button;
    button.rect = rect;
    button.palette = palette;
    button.state = QStyle::State_Enabled;
    button.toolButtonStyle = buttonStyle;
    button.text = text;
    button.subControls = QStyle::SC_ToolButton;
    button.fontMetrics = QFontMetrics(QApplication::font());
    return button;
}

// A plain red 24 x 24 icon.
QIcon redIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST_F(UiComplex, RaisedTextOfAHoveredTextOnlyButtonGlows)
{
    for (double s : {1.0, 1.5}) {
        SCOPED_TRACE(s);
        style->setStyleScale(s);
        QToolButton widget;
        // The shape is set as a widget property: "None" for the glowing text, and later
        // "ToolButton" for the reference text position.
        widget.setProperty("selvoShape", "None");
        widget.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto button = toolOption(style->standardPalette(), QRect(20, 10, 90, 30), Qt::ToolButtonTextOnly,
                                 QStringLiteral("Presets"));
        button.state |= QStyle::State_MouseOver;
        const auto items = drawComplex(QStyle::CC_ToolButton, button, &widget);
        const auto pictures = only(items, Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        // The glow picture is grown by g = qRound(5 s) on each side: 5 at scale 1 and 8 at scale
        // 1.5, since 7.5 rounds up.
        const int g = qRound(5 * s);
        EXPECT_EQ(pictures[0].rect.toRect(), QRect(button.rect.topLeft() - QPoint(g, g), button.rect.size() +
                                                                                            QSize(2 * g, 2 * g)));
        // A ring in the bright-text colour, and clear inside the letters.
        const QImage glow = pictures[0].image.convertToFormat(QImage::Format_ARGB32);
        // Every painted pixel is at most half opaque and in the bright-text colour. More than 50
        // pixels must be lit, so an empty picture fails.
        int lit = 0;
        for (int y = 0; y < glow.height(); ++y) {
            for (int x = 0; x < glow.width(); ++x) {
                const QRgb p = glow.pixel(x, y);
                if (qAlpha(p) == 0)
                    continue;
                ++lit;
                EXPECT_LE(qAlpha(p), 128);
                EXPECT_EQ(QColor(p).rgb(), button.palette.color(QPalette::BrightText).rgb());
            }
        }
        EXPECT_GT(lit, 50);
        // The text itself, raised by qRound(1.4 s) above where a button of
        // another shape puts it; not under the mouse it does not glow.
        const auto texts = only(items, Drawn::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, QStringLiteral("Presets"));
        // Without the hover, no picture is recorded.
        button.state &= ~QStyle::State_MouseOver;
        EXPECT_TRUE(only(drawComplex(QStyle::CC_ToolButton, button, &widget), Drawn::Picture).empty());
        widget.setProperty("selvoShape", "ToolButton");
        const auto level = only(drawComplex(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
        ASSERT_EQ(level.size(), 1u);
        // The glowing text sits qRound(1.4 s) higher: 1 pixel at scale 1 and 2 pixels at scale
        // 1.5.
        EXPECT_EQ(texts[0].point.y(), level[0].point.y() - qRound(1.4 * s));
    }
}

TEST_F(UiComplex, HugeTextButtonsDrawTheirTextWithoutAGlow)
{
    QToolButton widget;
    widget.setProperty("selvoShape", "None");
    // A button of 30000 x 30000 pixels.
    auto button = toolOption(style->standardPalette(), QRect(0, 0, 30000, 30000), Qt::ToolButtonTextOnly,
                             QStringLiteral("Presets"));
    button.state |= QStyle::State_MouseOver;
    const auto items = drawComplex(QStyle::CC_ToolButton, button, &widget);
    // No glow picture is recorded for it, but its text still is.
    EXPECT_TRUE(only(items, Drawn::Picture).empty());
    EXPECT_EQ(only(items, Drawn::Text).size(), 1u);
}

TEST_F(UiComplex, GlowRingPeaksHalfwayAndNeedsTextInReach)
{
    // One opaque pixel at (10, 10) in an otherwise clear 21 x 21 picture, glowed with reach 5.
    QImage text(21, 21, QImage::Format_ARGB32);
    text.fill(Qt::transparent);
    text.setPixel(10, 10, qRgba(0, 0, 0, 255));
    const QImage glow = textGlow(text, 5, Qt::yellow);
    // Alpha by distance from the text pixel: (1 - 2|0.5 - d / 6|)^2 x 128.
    const std::pair<int, int> byDistance[] = {{0, 0}, {1, 14}, {2, 57}, {3, 128}, {4, 57}, {5, 14}, {6, 0}};
    for (const auto& c : byDistance)
        EXPECT_EQ(qAlpha(glow.pixel(10 + c.first, 10)), c.second) << c.first;
    // Lit pixels take the glow colour, here yellow.
    EXPECT_EQ(QColor(glow.pixel(13, 10)).rgb(), QColor(Qt::yellow).rgb());
    // Out of reach across (x and y both 5 away is distance 7.07).
    EXPECT_EQ(qAlpha(glow.pixel(15, 15)), 0);

    // No text pixel within reach: clear, however far the glow reaches (a
    // stand-in distance would light every pixel once the reach is large).
    QImage empty(5, 5, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    // For reaches from 5 up to 4000 over a picture with no text pixel, every pixel must stay
    // clear.
    for (int reach : {5, 999, 1500, 4000}) {
        const QImage none = textGlow(empty, reach, Qt::yellow);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(qAlpha(none.pixel(x, y)), 0) << reach;
        }
    }
}

TEST_F(UiComplex, AboutButtonTextIsWhiteOverItsPictureAndReadableWithout)
{
    style->setStyleScale(1.5);
    QToolButton widget;
    widget.setProperty("selvoShape", "AboutButton");
    const QPalette palette = style->standardPalette();

    // A 107 x 100 button with its text under a 24 x 24 icon.
    auto button = toolOption(palette, QRect(0, 0, 107, 100), Qt::ToolButtonTextUnderIcon, QStringLiteral("SELVO"));
    button.icon = redIcon();
    button.iconSize = QSize(24, 24);
    auto texts = only(drawComplex(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), QColor(Qt::white));
    // At the bottom, int(10 x 1.5) above the edge.
    EXPECT_LE(texts[0].point.y(), 100 - 15);
    EXPECT_GT(texts[0].point.y(), 100 - 15 - QFontMetrics(QApplication::font()).height());

    // The dialog's fallback: the picture is missing and the button shows
    // text only, on the dialog's light background.
    button = toolOption(palette, QRect(0, 0, 107, 100), Qt::ToolButtonTextOnly, QStringLiteral("SELVO"));
    texts = only(drawComplex(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    // The button text colour, checked to differ from white so that the first assertion cannot pass
    // by chance.
    EXPECT_EQ(texts[0].penColor(), palette.color(QPalette::ButtonText));
    EXPECT_NE(texts[0].penColor(), QColor(Qt::white));
}

TEST_F(UiComplex, MenuArrowStaysInsideAButtonAwayFromTheOrigin)
{
    for (double s : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(s);
        // A fresh spy for each scale, so primitives recorded at different scales never mix.
        SpyingStyle spy;
        spy.setStyleScale(s);
        QToolButton widget;
        widget.setProperty("selvoShape", "ToolButton");
        // A 48 x 40 icon-only button with a menu, placed away from the origin at (140, 60).
        auto button = toolOption(spy.standardPalette(), QRect(140, 60, 48, 40), Qt::ToolButtonIconOnly, QString());
        button.icon = redIcon();
        button.features = QStyleOptionToolButton::HasMenu;
        record([&](QPainter* painter) { spy.drawComplexControl(QStyle::CC_ToolButton, &button, painter, &widget); });
        std::vector<QRect> arrows;
        for (const auto& call : spy.primitives) {
            if (call.element == QStyle::PE_IndicatorArrowDown)
                arrows.push_back(call.rect);
        }
        ASSERT_EQ(arrows.size(), 1u);
        // m is the menu indicator's size. The arrow fills the button's bottom-right m x m corner
        // less an inset of int(6 s): 6, 9 and 12. Were m 20 at scale 1, the arrow would run from
        // (174, 86) to (187, 99).
        const int m = spy.pixelMetric(QStyle::PM_MenuButtonIndicator, &button, &widget);
        const int inset = int(6 * s);
        EXPECT_EQ(arrows[0], QRect(QPoint(button.rect.right() - m + 1 + inset, button.rect.bottom() - m + 1 + inset),
                                   button.rect.bottomRight()));
        // The whole arrow rectangle must lie inside the button.
        EXPECT_TRUE(button.rect.contains(arrows[0]));
    }
}

TEST_F(UiComplex, ToolButtonWithoutShapeUnderTheMouseShowsHighlightedText)
{
    // No shape property is set on this widget.
    QToolButton widget;
    const QPalette palette = style->standardPalette();
    auto button = toolOption(palette, QRect(0, 0, 80, 24), Qt::ToolButtonTextOnly, QStringLiteral("Open"));
    button.state |= QStyle::State_MouseOver;
    const auto texts = only(drawComplex(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), palette.color(QPalette::HighlightedText));
}

TEST_F(UiComplex, TabBarScrollButtonArrowsPointTheirWay)
{
    // The tool button is a child of a tab bar, as a tab bar's scroll buttons are.
    QTabBar bar;
    QToolButton widget(&bar);
    const QPalette palette = style->standardPalette();
    // The skin's slider-arrow colour, with bright text as the fallback.
    const QColor arrow = style->extendedPalette()->getColor(Skin::SliderArrow, palette.color(QPalette::BrightText));
    struct Case {
        Qt::ArrowType type;
        QPoint apexOffset;
    };
    // Each arrow type, with where its apex lies relative to the centre.
    const Case cases[] = {{Qt::LeftArrow, {-2, 0}}, {Qt::RightArrow, {2, 0}}, {Qt::UpArrow, {0, -2}},
                          {Qt::DownArrow, {0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        widget.setArrowType(c.type);
        QStyleOption opt = option<QStyleOption>(QRect(0, 0, 16, 24));
        // A plain complex option carrying only the 16 x 24 rectangle, so the direction can only
        // come from the widget's arrow type.
        QStyleOptionComplex complex;
        static_cast<QStyleOption&>(complex) = opt;
        const auto items = drawComplex(QStyle::CC_ToolButton, complex, &widget);
        const auto rects = only(items, Drawn::Rect);
        ASSERT_EQ(rects.size(), 1u);
        // Narrower than high: one off the right, two off the bottom.
        const QRect r(QPoint(0, 0), QPoint(14, 21));
        // For a 16 x 24 rectangle this is (0, 0) to (14, 21).
        EXPECT_EQ(rects[0].rect.toRect(), r);
        const auto lines = linesIn(items, arrow);
        // The arrow is drawn as four rows.
        ASSERT_EQ(lines.size(), 4u);
        // The first row is the apex, a single pixel.
        EXPECT_EQ(lines[0].p1(), lines[0].p2());
        // centreOf(r) is (7, 10), so the left arrow's apex must be (5, 10) and the down arrow's
        // (7, 12).
        EXPECT_EQ(lines[0].p1(), centreOf(r) + c.apexOffset);
    }
}

// --- group boxes ----------------------------------------------------------------------

TEST_F(UiComplex, GroupBoxTitleIsBoldInItsColourOrTheWindowText)
{
    QGroupBox widget;
    const QPalette palette = style->standardPalette();
    auto box = option<QStyleOptionGroupBox>(QRect(0, 0, 200, 120));
    box.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    box.text = QStringLiteral("Strokes");
    box.textAlignment = Qt::AlignLeft;
    box.lineWidth = 1;

    // Tried first with an invalid colour, which must fall back to the window text, then with a
    // real colour of the box's own.
    for (const QColor& own : {QColor(), QColor(10, 120, 30)}) {
        box.textColor = own;
        const auto texts = only(drawComplex(QStyle::CC_GroupBox, box, &widget), Drawn::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, QStringLiteral("Strokes"));
        // A weight of 75 is bold on Qt 5's QFont weight scale.
        EXPECT_EQ(texts[0].state.font.weight(), 75);
        EXPECT_EQ(texts[0].penColor(), own.isValid() ? own : palette.color(QPalette::WindowText));
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, &widget);
        // The text's baseline start must lie within 2 pixels of the label rectangle.
        EXPECT_TRUE(label.adjusted(-2, -2, 2, 2).contains(texts[0].point.toPoint()));
    }
}

TEST_F(UiComplex, ControlsDrawNothingWithoutAFittingOption)
{
    // A bare QStyleOptionComplex, not the option type of any of these controls.
    QStyleOptionComplex plain = option<QStyleOptionComplex>(QRect(0, 0, 80, 24));
    for (QStyle::ComplexControl control : {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar,
                                           QStyle::CC_Slider, QStyle::CC_ToolButton, QStyle::CC_GroupBox}) {
        // Neither this mismatched option nor a null one may draw anything.
        EXPECT_TRUE(drawComplex(control, plain).empty()) << control;
        EXPECT_TRUE(record([&](QPainter* painter) { style->drawComplexControl(control, nullptr, painter); }).empty());
    }
}

TEST_F(UiComplex, ComplexControlsLeaveThePainterAsTheyFoundIt)
{
    QToolButton widget;
    widget.setProperty("selvoShape", "None");
    auto spin = spinOption(style->standardPalette(), QAbstractSpinBox::StepUpEnabled);
    auto slider = sliderOption(style->standardPalette(), Qt::Horizontal, 0, 10);
    slider.tickPosition = QSlider::TicksAbove;
    auto button = toolOption(style->standardPalette(), QRect(0, 0, 90, 30), Qt::ToolButtonTextOnly,
                             QStringLiteral("Glow"));
    button.state |= QStyle::State_MouseOver;
    auto box = option<QStyleOptionGroupBox>(QRect(0, 0, 200, 120));
    box.subControls = QStyle::SC_All;
    box.text = QStringLiteral("Title");
    // Four controls with options that exercise state changes: a spin box with only the up step
    // enabled, a ticked slider, a hovered glowing tool button and a titled group box.
    const std::pair<QStyle::ComplexControl, const QStyleOptionComplex*> cases[] = {
        {QStyle::CC_SpinBox, &spin}, {QStyle::CC_Slider, &slider}, {QStyle::CC_ToolButton, &button},
        {QStyle::CC_GroupBox, &box}};
    for (const auto& c : cases) {
        // changedByDrawing returns an empty description when the painter's state after drawing
        // equals its state before. On a miss, the control is printed.
        EXPECT_EQ(changedByDrawing([&](QPainter* painter) {
                      style->drawComplexControl(c.first, c.second, painter, &widget);
                  }),
                  "")
            << c.first;
    }
}

} // namespace
