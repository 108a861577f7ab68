// The GUI kit: the drop shadow's pieces and gradients, the spin boxes'
// reports, and the separator lines beside the dock areas.

#include "GuiKit.h"
#include "UiTestSupport.h"

#include <QGradient>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Selvo::GUI;
using UiTest::Drawn;
using UiTest::RecordingDevice;

namespace {

// Paints one drop shadow into a recording device rather than a real surface, so the tests can
// inspect each fill call with its rectangle, pen and brush. Ending the painter first flushes every
// call into device.items before they are returned.
std::vector<Drawn> shadowOps(const QRect& rect, int width, int radius, double opacity)
{
    RecordingDevice device;
    QPainter painter(&device);
    drawDropShadowRounded(&painter, rect, width, radius, opacity);
    painter.end();
    return device.items;
}

// Builds a QRect from inclusive corners, so the expected rectangles below can be read as first and
// last pixel; corners(10, 10, 109, 59) is 100 by 50.
QRect corners(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// One parameter set for DropShadowPieces: the shadow's inputs and the geometry and gradient each
// of its five fill calls must carry.
struct ShadowCase {
    const char* name;
    QRect rect;
    int width;
    int radius;
    // Top-right, bottom-right, bottom-left corners, bottom edge, right edge.
    QRect pieces[5];
    // Radial centres of the three corners.
    QPointF centres[3];
    // Start and end of the bottom and right edges' gradients.
    QPointF edgeStops[2][2];
};

// In the first case width plus radius is 12, so each corner piece is 12 pixels square (106 to
// 117), each corner gradient has radius 12, and the edge gradients run over the 8-pixel width,
// from y 60 to 68 below and from x 110 to 118 on the right. With width 0 the strips shrink to one
// pixel and their gradients start and end on the same point.
const ShadowCase kShadowCases[] = {
    {"width 8 radius 4",
     corners(10, 10, 109, 59),
     8,
     4,
     {corners(106, 16, 117, 27), corners(106, 56, 117, 67), corners(16, 56, 27, 67),
      corners(28, 60, 105, 68), corners(110, 28, 118, 55)},
     {{106, 27}, {106, 56}, {27, 56}},
     {{{28, 60}, {28, 68}}, {{110, 28}, {118, 28}}}},
    // The popup panel's shadow: no rounding, fading from the centre.
    {"width 4 radius 0",
     corners(0, 0, 95, 45),
     4,
     0,
     {corners(96, 4, 99, 7), corners(96, 46, 99, 49), corners(4, 46, 7, 49), corners(8, 46, 95, 50),
      corners(96, 8, 100, 45)},
     {{96, 7}, {96, 46}, {7, 46}},
     {{{8, 46}, {8, 50}}, {{96, 8}, {100, 8}}}},
    {"width 0 radius 4",
     corners(10, 10, 109, 59),
     0,
     4,
     {corners(106, 12, 109, 15), corners(106, 56, 109, 59), corners(12, 56, 15, 59),
      corners(16, 60, 105, 60), corners(110, 16, 110, 55)},
     {{106, 15}, {106, 56}, {15, 56}},
     {{{16, 60}, {16, 60}}, {{110, 16}, {110, 16}}}},
};

// Mixing in WithApplication gives every parameterised case an application object before any
// painter is made.
class DropShadowPieces : public ::testing::TestWithParam<ShadowCase>, UiTest::WithApplication {};

TEST_P(DropShadowPieces, FiveFilledRectanglesInOrderWithTheirGradients)
{
    const ShadowCase& c = GetParam();
    const std::vector<Drawn> ops = shadowOps(c.rect, c.width, c.radius, 0.5);
    // Exactly five calls are required: the three corners come first, then the bottom strip, then
    // the right strip, in the same order as ShadowCase.pieces.
    ASSERT_EQ(ops.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i].kind, Drawn::Rect);
        EXPECT_EQ(ops[i].rect.toRect(), c.pieces[i]);
        EXPECT_EQ(ops[i].state.pen.style(), Qt::NoPen);
        const QGradient* gradient = ops[i].state.brush.gradient();
        ASSERT_NE(gradient, nullptr);
        // The first three pieces are the corners, filled radially from the corner's centre; the
        // last two are the strips, filled linearly across the shadow's width.
        if (i < 3) {
            ASSERT_EQ(gradient->type(), QGradient::RadialGradient);
            const auto* radial = static_cast<const QRadialGradient*>(gradient);
            EXPECT_EQ(radial->center(), c.centres[i]);
            EXPECT_EQ(radial->focalPoint(), c.centres[i]);
            // The corner fade reaches past the rounding, so its radius is width + radius: 12 for
            // width 8 and radius 4, and 4 for the popup case with radius 0.
            EXPECT_DOUBLE_EQ(radial->radius(), c.width + c.radius);
        } else {
            ASSERT_EQ(gradient->type(), QGradient::LinearGradient);
            const auto* linear = static_cast<const QLinearGradient*>(gradient);
            // edgeStops is indexed from 0, so piece 3 (the bottom strip) uses row 0 and piece 4
            // (the right strip) uses row 1.
            EXPECT_EQ(linear->start(), c.edgeStops[i - 3][0]);
            EXPECT_EQ(linear->finalStop(), c.edgeStops[i - 3][1]);
        }
    }
}

// Each instance is named from its index and its case name, so a failure shows which shadow it was.
INSTANTIATE_TEST_SUITE_P(Shadows, DropShadowPieces, ::testing::ValuesIn(kShadowCases),
                         [](const ::testing::TestParamInfo<ShadowCase>& info) {
                             return UiTest::caseName(info.index, info.param.name);
                         });

// One expected gradient stop: its position from 0 to 1 and the alpha it must have there.
struct Stop {
    double at;
    double alpha;
};

// Checks a gradient's stops one by one. The count must match and every stop must be black, so only
// the alpha fades.
void expectStops(const QGradient* gradient, const std::vector<Stop>& expected)
{
    ASSERT_NE(gradient, nullptr);
    const QGradientStops stops = gradient->stops();
    ASSERT_EQ(size_t(stops.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(stops[int(i)].first, expected[i].at, 1e-9);
        // Alpha is compared within one 8-bit step, so 0.45 passes even when the colour stores it
        // at coarser precision.
        EXPECT_NEAR(stops[int(i)].second.alphaF(), expected[i].alpha, 1.0 / 255);
        EXPECT_EQ(stops[int(i)].second.rgb() & 0xffffff, 0u);
    }
}

TEST(DropShadow, SolidUpToTheRadiusThenFadingOverTheWidth)
{
    UiTest::app();
    const std::vector<Drawn> ops = shadowOps(corners(10, 10, 109, 59), 8, 4, 0.5);
    ASSERT_EQ(ops.size(), 5u);
    // f = 4 / 12: solid to a third of the radius, 0.9 and 0.1 of the opacity
    // at a fifth and four fifths of the rest.
    expectStops(ops[0].state.brush.gradient(),
                {{0.0, 0.5}, {1.0 / 3, 0.5}, {1.0 / 3 + 0.2 * 2 / 3, 0.45}, {1.0 / 3 + 0.8 * 2 / 3, 0.05}, {1.0, 0.0}});
    // The bottom strip has no rounding, so its solid part ends at once: 0.9 and 0.1 of the 0.5
    // opacity fall at 0.2 and 0.8 of the width.
    expectStops(ops[3].state.brush.gradient(), {{0.0, 0.5}, {0.2, 0.45}, {0.8, 0.05}, {1.0, 0.0}});
}

TEST(DropShadow, WithoutExtentOrWithNegativeLengthsNothingIsPainted)
{
    UiTest::app();
    // Width and radius 0 made every gradient divide by zero.
    EXPECT_TRUE(shadowOps(corners(10, 10, 109, 59), 0, 0, 0.5).empty());
    // A negative width or a negative radius also paints nothing, even though the other length is
    // positive.
    EXPECT_TRUE(shadowOps(corners(10, 10, 109, 59), -8, 4, 0.5).empty());
    EXPECT_TRUE(shadowOps(corners(10, 10, 109, 59), 8, -4, 0.5).empty());

    // Beyond producing no recorded calls, the degenerate inputs and a null painter must leave a
    // real white image untouched.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawDropShadowRounded(&painter, corners(10, 10, 109, 59), 0, 0, 1.0);
    // A null painter with valid lengths must be accepted without any painting.
    drawDropShadowRounded(nullptr, corners(10, 10, 109, 59), 8, 4, 1.0);
    painter.end();
    QImage white(200, 100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(image, white);
}

TEST(DropShadow, OpacityZeroLeavesThePictureAndOutOfRangeOpacityIsClamped)
{
    UiTest::app();
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With opacity 0 every stop would be transparent, and the image must stay exactly white.
    drawDropShadowRounded(&painter, corners(10, 10, 109, 59), 8, 4, 0.0);
    painter.end();
    QImage white(200, 100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(image, white);

    // Each opacity is paired with the solid alpha it must turn into: 2 is clamped to 1, and -1 and
    // NaN become 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double opacity;
        double solid;
    } cases[] = {{2.0, 1.0}, {-1.0, 0.0}, {nan, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        const std::vector<Drawn> ops = shadowOps(corners(10, 10, 109, 59), 8, 4, c.opacity);
        ASSERT_EQ(ops.size(), 5u);
        // The bottom strip's first stop carries the solid alpha, so it shows the opacity after
        // clamping.
        EXPECT_NEAR(ops[3].state.brush.gradient()->stops().first().second.alphaF(), c.solid, 1.0 / 255);
    }
}

TEST(DropShadow, ShadowOnARealPictureDarkensOnlyRightAndBelow)
{
    UiTest::app();
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawDropShadowRounded(&painter, corners(10, 10, 109, 59), 8, 4, 1.0);
    painter.end();
    // Just outside the right edge and the bottom edge: nearly solid.
    EXPECT_LT(qGray(image.pixel(110, 40)), 40);
    // With the rectangle's last pixels at x 109 and y 59, pixels 110 and 60 lie just outside it;
    // at opacity 1 they must be nearly black.
    EXPECT_LT(qGray(image.pixel(60, 60)), 40);
    // Fading out over the width, gone past it.
    EXPECT_GT(qGray(image.pixel(116, 40)), qGray(image.pixel(111, 40)));
    // The right strip ends at x 118 and the bottom strip at y 68, so x 125 and y 75 lie past the
    // fade.
    EXPECT_EQ(image.pixel(125, 40), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(60, 75), qRgb(255, 255, 255));
    // Nothing above or left of the rectangle's offset start.
    EXPECT_EQ(image.pixel(5, 40), qRgb(255, 255, 255));
    // The shadow starts offset from the rectangle's left and top, so pixels above and to the left
    // stay pure white.
    EXPECT_EQ(image.pixel(60, 5), qRgb(255, 255, 255));
}

TEST(DropShadow, ARectangleTooSmallForTheStripsGetsOnlyItsCorners)
{
    UiTest::app();
    // A 6 by 6 rectangle leaves no room between 12-pixel corners, so both strips are dropped and
    // only three calls remain.
    const std::vector<Drawn> ops = shadowOps(corners(0, 0, 5, 5), 8, 4, 0.5);
    ASSERT_EQ(ops.size(), 3u);
    for (const Drawn& op : ops) {
        EXPECT_EQ(op.state.brush.gradient()->type(), QGradient::RadialGradient);
        // Even then each corner rectangle must be valid, not inverted by the overlap.
        EXPECT_TRUE(op.rect.isValid());
    }
}

// ---------------------------------------------------------------------------
// Spin boxes

template <typename Box>
struct OpenBox : Box {
    using Box::initStyleOption;
};

// Asks the box's own style where the up arrow is, using the box's style option (reached through
// OpenBox), so the click lands on the arrow under any style.
template <typename Box>
QPoint upArrowCentre(OpenBox<Box>& box)
{
    QStyleOptionSpinBox option;
    box.initStyleOption(&option);
    return box.style()
        ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &box)
        .center();
}

template <typename Box>
void click(Box& box, const QPoint& at, QEvent::Type type)
{
    // A press reports the left button as held; a release reports no buttons left, as a real
    // release would.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, box.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the box's value and hold state can be checked right after
    // click returns.
    QApplication::sendEvent(&box, &event);
}

// Typed suite: each test below runs once for the integer box and once for the double box.
template <typename Box>
class TrueSpinBoxes : public ::testing::Test, UiTest::WithApplication {};

using SpinBoxTypes = ::testing::Types<TrueSpinBox, TrueSpinBoxDbl>;
TYPED_TEST_SUITE(TrueSpinBoxes, SpinBoxTypes);

TYPED_TEST(TrueSpinBoxes, EveryChangeIsRepeatedUnlessHeld)
{
    TypeParam box;
    box.setRange(0, 10);
    QSignalSpy released(&box, &TypeParam::ButtonReleased);
    box.setValue(5);
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released.at(0).at(0).toDouble(), 5.0);

    // While held, changes still apply but are not reported; releasing the hold does not report the
    // value that changed meanwhile, only the next change.
    box.setHeld(true);
    box.setValue(7);
    EXPECT_EQ(box.value(), 7);
    EXPECT_EQ(released.size(), 1);

    box.setHeld(false);
    box.setValue(8);
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released.at(1).at(0).toDouble(), 8.0);
}

TYPED_TEST(TrueSpinBoxes, APressedArrowReportsOnceOnRelease)
{
    OpenBox<TypeParam> box;
    box.setRange(0, 10);
    box.resize(120, 30);
    box.show();
    QSignalSpy released(&box, &TypeParam::ButtonReleased);
    // The box is shown and sized first so that the style computes a real arrow rectangle.
    const QPoint up = upArrowCentre<TypeParam>(box);

    // The press steps 0 to 1 and holds the box, so the change waits; the release ends the hold and
    // reports 1 once.
    click(box, up, QEvent::MouseButtonPress);
    EXPECT_EQ(box.value(), 1);
    EXPECT_TRUE(box.isHeld());
    EXPECT_EQ(released.size(), 0);
    click(box, up, QEvent::MouseButtonRelease);
    EXPECT_FALSE(box.isHeld());
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released.at(0).at(0).toDouble(), 1.0);

    // At the maximum the arrow changes nothing and the release reports nothing.
    box.setValue(10);
    // At 10 the press cannot step, so the release must not report the unchanged value.
    released.clear();
    click(box, up, QEvent::MouseButtonPress);
    click(box, up, QEvent::MouseButtonRelease);
    EXPECT_EQ(released.size(), 0);
}

TYPED_TEST(TrueSpinBoxes, AHoldSetByCodeOutlastsTheMouse)
{
    OpenBox<TypeParam> box;
    box.setRange(0, 10);
    box.resize(120, 30);
    box.show();
    QSignalSpy released(&box, &TypeParam::ButtonReleased);
    // A hold set by code before the press is not ended by the mouse release, so the stepped value
    // stays unreported.
    box.setHeld(true);
    const QPoint up = upArrowCentre<TypeParam>(box);
    click(box, up, QEvent::MouseButtonPress);
    click(box, up, QEvent::MouseButtonRelease);
    EXPECT_EQ(box.value(), 1);
    EXPECT_TRUE(box.isHeld());
    EXPECT_EQ(released.size(), 0);
}

// A press whose release never reaches the box: whatever takes the release
// away ends the hold, reports once a value that moved meanwhile, and leaves
// the box reporting every later change.
template <typename Box>
struct LostRelease {
    // Label shown in the trace for this case.
    const char* how;
    // Takes the release away from the pressed box; it gets the window, the box and a second
    // focusable widget so each case can act on whichever it needs.
    std::function<void(QWidget& window, OpenBox<Box>& box, QWidget& other)> lose;
    // False where the box stays disabled or hidden and so cannot be pressed again.
    bool comesBack; // the box can take a press again afterwards
};

template <typename Box>
std::vector<LostRelease<Box>> lostReleases()
{
    return {
        {"disabled", [](QWidget&, OpenBox<Box>& box, QWidget&) { box.setEnabled(false); }, false},
        {"window disabled", [](QWidget& window, OpenBox<Box>&, QWidget&) { window.setEnabled(false); }, false},
        {"hidden", [](QWidget&, OpenBox<Box>& box, QWidget&) { box.hide(); }, false},
        {"window hidden", [](QWidget& window, OpenBox<Box>&, QWidget&) { window.hide(); }, false},
        {"focus taken", [](QWidget&, OpenBox<Box>&, QWidget& other) { other.setFocus(Qt::OtherFocusReason); }, true},
        {"popup grabs the mouse",
         [](QWidget& window, OpenBox<Box>&, QWidget&) {
             // A popup grabs the mouse while shown, so the box's release goes elsewhere;
             // WA_DeleteOnClose disposes of it on close.
             auto* popup = new QWidget(&window, Qt::Popup);
             popup->setAttribute(Qt::WA_DeleteOnClose);
             popup->resize(40, 40);
             popup->show();
             // Lets the popup actually show and take the grab before it is closed.
             QApplication::processEvents();
             popup->close();
         },
         true},
    };
}

TYPED_TEST(TrueSpinBoxes, APressWhoseReleaseIsLostEndsTheHold)
{
    // Each case runs in an immediately called lambda, so a failed ASSERT returns from that case
    // only and the next case still runs with a fresh window.
    for (const auto& c : lostReleases<TypeParam>()) [&] {
        SCOPED_TRACE(c.how);
        QWidget window;
        window.resize(200, 80);
        // The box and the line edit are children of window, which deletes them at the end of each
        // case.
        auto* box = new OpenBox<TypeParam>;
        box->setParent(&window);
        box->setRange(0, 10);
        box->setGeometry(10, 10, 120, 30);
        auto* other = new QLineEdit(&window);
        other->setGeometry(10, 45, 120, 25);
        window.show();
        // The window must be active for focus to move between its widgets, which the focus case
        // relies on.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus());
        QSignalSpy released(box, &TypeParam::ButtonReleased);
        const QPoint up = upArrowCentre<TypeParam>(*box);

        click(*box, up, QEvent::MouseButtonPress);
        ASSERT_TRUE(box->isHeld());
        ASSERT_EQ(box->value(), 1);
        EXPECT_EQ(released.size(), 0);

        // After the loss the hold must be gone and the pending value 1 reported exactly once.
        c.lose(window, *box, *other);
        // Hiding, disabling, focus and popup changes can arrive as events, so they are handled
        // before the hold is checked.
        QApplication::processEvents();
        EXPECT_FALSE(box->isHeld());
        ASSERT_EQ(released.size(), 1);
        EXPECT_EQ(released.at(0).at(0).toDouble(), 1.0);

        // Later changes are reported again, and a release that turns up
        // late reports nothing more.
        box->setValue(4);
        ASSERT_EQ(released.size(), 2);
        EXPECT_EQ(released.at(1).at(0).toDouble(), 4.0);
        // Sent straight to the box even when it is hidden or disabled, to show a stray release
        // adds nothing.
        click(*box, up, QEvent::MouseButtonRelease);
        EXPECT_EQ(released.size(), 2);

        if (c.comesBack) {
            // The next press holds and reports as usual.
            click(*box, up, QEvent::MouseButtonPress);
            EXPECT_TRUE(box->isHeld());
            click(*box, up, QEvent::MouseButtonRelease);
            EXPECT_FALSE(box->isHeld());
            ASSERT_EQ(released.size(), 3);
            // The press steps from 4 to 5, so the release reports 5 as the third emission.
            EXPECT_EQ(released.at(2).at(0).toDouble(), 5.0);
        }
    }();
}

// Starting at the maximum means the press holds without changing the value.
TYPED_TEST(TrueSpinBoxes, ALostPressThatMovedNothingReportsNothing)
{
    OpenBox<TypeParam> box;
    box.setRange(0, 10);
    box.setValue(10);
    box.resize(120, 30);
    box.show();
    QSignalSpy released(&box, &TypeParam::ButtonReleased);
    click(box, upArrowCentre<TypeParam>(box), QEvent::MouseButtonPress);
    ASSERT_TRUE(box.isHeld());
    // Disabling ends the mouse hold, but since the value never moved there is nothing to report.
    box.setEnabled(false);
    EXPECT_FALSE(box.isHeld());
    EXPECT_EQ(released.size(), 0);
    // A hold that code set, even during a press, is code's to end.
    box.setEnabled(true);
    click(box, upArrowCentre<TypeParam>(box), QEvent::MouseButtonPress);
    // Setting the hold during a press turns it into a code hold, so neither hiding nor the release
    // may end it.
    box.setHeld(true);
    box.hide();
    EXPECT_TRUE(box.isHeld());
    click(box, upArrowCentre<TypeParam>(box), QEvent::MouseButtonRelease);
    EXPECT_TRUE(box.isHeld());
}

TEST(TrueSpinBoxDbl, ReportsTheDoubleValue)
{
    UiTest::app();
    TrueSpinBoxDbl box;
    // Two decimals keep 2.25 unrounded, so the report must carry it exactly.
    box.setDecimals(2);
    QSignalSpy released(&box, &TrueSpinBoxDbl::ButtonReleased);
    box.setValue(2.25);
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released.at(0).at(0).toDouble(), 2.25);
}

// ---------------------------------------------------------------------------
// Dock separators

struct SeparatorFixture : UiTest::WithApplication {
    // Parent of every widget the items wrap, so those widgets are deleted with the fixture.
    QWidget window;
    // Declared after window, so the items are destroyed before window deletes their widgets.
    std::vector<std::unique_ptr<QLayoutItem>> owned;

    // Makes a MainWindowItem whose line-dock rectangle is rect, optionally wrapping a fresh widget
    // with the given contents margins, which select the extra edges drawn.
    QLayoutItem* item(const QRect& rect, const QMargins& margins, bool withWidget = true)
    {
        QWidget* widget = nullptr;
        if (withWidget) {
            widget = new QWidget(&window);
            widget->setContentsMargins(margins);
        }
        owned.emplace_back(new MainWindowItem(widget, rect));
        return owned.back().get();
    }
};

// dockSeparatorLines takes top, bottom, left and right lists. For top and bottom items it draws
// the top and bottom edges and adds a left or right edge for a non-zero left or right margin; for
// side items it draws the left and right edges and adds a top or bottom edge for a non-zero top or
// bottom margin.
TEST(DockSeparators, EdgesByAreaAndMarginsInListOrder)
{
    SeparatorFixture f;
    const QRect top(0, 0, 100, 20);
    const QRect bottom(0, 80, 100, 20);
    const QRect left(0, 20, 10, 60);
    const QRect right(90, 20, 10, 60);
    // With QRect(0, 0, 100, 20) the last pixel is 99, 19, which is why lines end at 99 and 19.
    const QVector<QLine> lines = dockSeparatorLines({f.item(top, QMargins(1, 0, 0, 0))},
                                                    {f.item(bottom, QMargins(0, 0, 1, 0))},
                                                    {f.item(left, QMargins(0, 1, 0, 1))},
                                                    {f.item(right, QMargins())});
    const QVector<QLine> expected = {
        // Top: its top and bottom edges, then the left edge for its left margin.
        QLine(0, 0, 99, 0), QLine(0, 19, 99, 19), QLine(0, 0, 0, 19),
        // Bottom: top, bottom, then the right edge.
        QLine(0, 80, 99, 80), QLine(0, 99, 99, 99), QLine(99, 80, 99, 99),
        // Left: left and right edges, then top and bottom by its margins.
        QLine(0, 20, 0, 79), QLine(9, 20, 9, 79), QLine(0, 20, 9, 20), QLine(0, 79, 9, 79),
        // Right: left and right edges only.
        QLine(90, 20, 90, 79), QLine(99, 20, 99, 79)};
    EXPECT_EQ(lines, expected);
}

// Only the left list has items, two of them, and the lines of both must appear even though the top
// list is empty.
TEST(DockSeparators, SideListsLongerThanTheTopListAreVisited)
{
    SeparatorFixture f;
    const QRect first(0, 0, 10, 50);
    const QRect second(0, 50, 10, 50);
    const QVector<QLine> lines =
        dockSeparatorLines({}, {}, {f.item(first, QMargins()), f.item(second, QMargins())}, {});
    const QVector<QLine> expected = {QLine(0, 0, 0, 49), QLine(9, 0, 9, 49), QLine(0, 50, 0, 99),
                                     QLine(9, 50, 9, 99)};
    EXPECT_EQ(lines, expected);
}

TEST(DockSeparators, ItemsWithoutWidgetEmptyOrOfAnotherClass)
{
    SeparatorFixture f;
    // A spacer is a layout item of another class and must be skipped.
    QSpacerItem spacer(10, 10);
    QLayoutItem* hidden = f.item(QRect(0, 0, 10, 10), QMargins(1, 1, 1, 1));
    hidden->widget()->hide();
    // shown is not drawn; it only shows that a visible widget makes the item non-empty while a
    // hidden one makes it empty.
    QLayoutItem* shown = f.item(QRect(0, 0, 10, 10), QMargins(1, 1, 1, 1));
    QLayoutItem* bare = f.item(QRect(20, 0, 10, 10), QMargins(), false);
    QLayoutItem* bareInvalid = f.item(QRect(), QMargins(), false);
    EXPECT_TRUE(hidden->isEmpty());
    EXPECT_FALSE(shown->isEmpty());
    EXPECT_FALSE(bare->isEmpty());
    EXPECT_TRUE(bareInvalid->isEmpty());

    // An item without a widget draws its two main edges and no margin edges.
    const QVector<QLine> lines =
        dockSeparatorLines({&spacer, hidden, bare, bareInvalid, nullptr}, {}, {}, {});
    // Of the five items only bare is drawn: the spacer, the empty items and the null pointer are
    // all skipped, and bare's 10 by 10 rectangle at x 20 gives top y 0 and bottom y 9.
    const QVector<QLine> expected = {QLine(20, 0, 29, 0), QLine(20, 9, 29, 9)};
    EXPECT_EQ(lines, expected);
}

// The line-dock rectangle is kept apart from the layout geometry: setting one leaves the other
// alone.
TEST(MainWindowItem, CarriesItsLineDockRectangleAndPlacesItsWidget)
{
    SeparatorFixture f;
    QLayoutItem* item = f.item(QRect(1, 2, 3, 4), QMargins());
    auto* main = dynamic_cast<MainWindowItem*>(item);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->lineDockRect(), QRect(1, 2, 3, 4));
    main->setLineDockRect(QRect(5, 6, 7, 8));
    EXPECT_EQ(main->lineDockRect(), QRect(5, 6, 7, 8));
    // Setting the item's geometry also moves its widget to the same rectangle.
    main->setGeometry(QRect(10, 10, 50, 40));
    EXPECT_EQ(main->geometry(), QRect(10, 10, 50, 40));
    EXPECT_EQ(main->widget()->geometry(), QRect(10, 10, 50, 40));
    // The widget may go away before the item: the item then has none.
    delete main->widget();
    // Once the widget is gone the item still counts as non-empty, since its line-dock rectangle is
    // valid.
    EXPECT_EQ(main->widget(), nullptr);
    EXPECT_FALSE(main->isEmpty());
}

} // namespace
