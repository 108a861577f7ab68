// Control drawing of the skinned style, asserted on a recording device:
// progress chunks, scroll-bar arrow rows and grips, tab lines, header
// sections and sort arrows, tool bars, menus, the pictures of the size grip,
// frames; the fake-disabled substitution on a copy; painter state restored.

#include "BaseStyle.h"
#include "Palette.h"
#include "StyleConstants.h"
#include "SelvoStyleDrawing.h"
#include "StyleManager.h"
#include "StylePainting.h"
#include "SkinStyleFixture.h"
#include "StyleDrawingTest.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFrame>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;
using UiTest::RecordingDevice;

namespace {

// Fixture for the control-drawing tests; the style under test and the helpers draw, only and
// record come from the base fixture, and the two helpers added here turn recorded items into plain
// integer geometry so whole sequences can be compared at once with EXPECT_EQ.
class UiControls : public UiTest::StyleDrawingTest {
protected:
    // Keeps the line items in their recorded order and rounds each QLineF with toLine, so a test
    // can assert both the coordinates and the order in which the style stroked them.
    static std::vector<QLine> lines(const std::vector<Drawn>& items)
    {
        std::vector<QLine> out;
        for (const Drawn& d : only(items, Drawn::Line))
            out.push_back(d.line.toLine());
        return out;
    }
    // Takes each rectangle item's deviceRect() rather than its raw rect, rounded with toRect; the
    // progress tests compare against these values, while other tests read rect directly.
    static std::vector<QRect> deviceRects(const std::vector<Drawn>& items)
    {
        std::vector<QRect> out;
        for (const Drawn& d : only(items, Drawn::Rect))
            out.push_back(d.deviceRect().toRect());
        return out;
    }
};

// --- progress bars ----------------------------------------------------------

QStyleOptionProgressBar progressOption(const QPalette& palette, const QRect& rect, int minimum, int maximum,
                                       int progress)
{
    // Builds an enabled horizontal bar whose text is the progress followed by a percent sign, so
    // label tests always have something to draw; callers change direction, inversion or
    // orientation on the returned copy.
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.state = QStyle::State_Enabled;
    bar.palette = palette;
    bar.minimum = minimum;
    bar.maximum = maximum;
    bar.progress = progress;
    bar.text = QStringLiteral("%1%").arg(progress);
    bar.orientation = Qt::Horizontal;
    return bar;
}

// Worked case: the 120 by 20 bar is inset by 2, which leaves 116 by 16. Half of 116 is 58, so the
// fill ends at x 60, and the squares are placed every 17 pixels from x 2.
TEST_F(UiControls, ProgressChunksAreSquaresOneApartCutByTheFill)
{
    const auto bar = progressOption(style->standardPalette(), QRect(0, 0, 120, 20), 0, 100, 50);
    const auto items = draw(QStyle::CE_ProgressBarContents, bar);
    // chunk 16, maxWidth 116, fill 58: squares at x0 + 0, 17, 34, 51.
    EXPECT_EQ(deviceRects(items),
              (std::vector<QRect>{QRect(2, 2, 16, 16), QRect(19, 2, 16, 16), QRect(36, 2, 16, 16),
                                  QRect(53, 2, 16, 16)}));
    // Guards the back() call below; an empty list would already have failed the comparison above.
    ASSERT_FALSE(items.empty());
    // The fourth is cut at x0 + 57 by the clip.
    EXPECT_EQ(items.back().state.clip, QRegion(QRect(2, 2, 58, 16)));
    // The chunk carries no valid pen colour, so only its fill is expected and no outline widens
    // the square.
    EXPECT_FALSE(items.back().penColor().isValid());
}

// At scale 2 the inset grows to 3, the squares shrink to 14, and the gap grows to 2; a full bar is
// used so that at least two squares exist to measure the gap.
TEST_F(UiControls, ProgressChunksAtScaleTwoAreTwoApartAndInsetThree)
{
    style->setStyleScale(2.0);
    const auto bar = progressOption(style->standardPalette(), QRect(0, 0, 120, 20), 0, 100, 100);
    const std::vector<QRect> squares = deviceRects(draw(QStyle::CE_ProgressBarContents, bar));
    ASSERT_GE(squares.size(), 2u);
    EXPECT_EQ(squares[0], QRect(3, 3, 14, 14));
    // right() is left + width - 1, so this difference is the count of empty columns between
    // squares: with the first square at 3..16 the second must start at 19.
    EXPECT_EQ(squares[1].left() - squares[0].right() - 1, 2);
}

// Each case names the device corner where the fill must begin: the left end for left to right, the
// right end for right to left, the bottom for vertical bars, and inversion flips each back.
TEST_F(UiControls, ProgressFillDirectionFollowsLayoutInversionAndOrientation)
{
    const QPalette palette = style->standardPalette();
    struct Case {
        const char* name;
        Qt::LayoutDirection direction;
        bool inverted;
        Qt::Orientation orientation;
        QRect rect;
        QPoint firstSquareCorner; // device corner nearest the start of the fill
    };
    // Worked corners: the rect at (10, 20) sized 120 by 20 has its inner area starting at (12,
    // 22); its right end is 10 + 120 - 3 = 127; a vertical bar 120 high ends at 20 + 120 - 3 =
    // 137.
    const Case cases[] = {
        {"left to right", Qt::LeftToRight, false, Qt::Horizontal, QRect(10, 20, 120, 20), QPoint(12, 22)},
        {"right to left", Qt::RightToLeft, false, Qt::Horizontal, QRect(10, 20, 120, 20), QPoint(127, 22)},
        {"right to left inverted", Qt::RightToLeft, true, Qt::Horizontal, QRect(10, 20, 120, 20), QPoint(12, 22)},
        {"vertical", Qt::LeftToRight, false, Qt::Vertical, QRect(10, 20, 20, 120), QPoint(12, 137)},
        {"vertical inverted", Qt::LeftToRight, true, Qt::Vertical, QRect(10, 20, 20, 120), QPoint(12, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress 10 of 100 gives a short fill, so the first square clearly sits at one end of
        // the groove.
        auto bar = progressOption(palette, c.rect, 0, 100, 10);
        bar.direction = c.direction;
        bar.invertedAppearance = c.inverted;
        bar.orientation = c.orientation;
        const std::vector<QRect> squares = deviceRects(draw(QStyle::CE_ProgressBarContents, bar));
        ASSERT_FALSE(squares.empty());
        // The first square touches the corner where the fill starts.
        const QRect& first = squares[0];
        // The corner may lie on the square's edge or one pixel beside it, so a second check widens
        // the square by one pixel on every side.
        const bool touches = first.contains(c.firstSquareCorner) ||
                             first.adjusted(-1, -1, 1, 1).contains(c.firstSquareCorner);
        // On failure the message prints the first square's position and size.
        EXPECT_TRUE(touches) << first.x() << "," << first.y() << " " << first.width() << "x" << first.height();
    }
}

// Covers grooves 0 to 4 pixels thick, at three scales and both orientations, which are too thin to
// hold a chunk after the inset; the test only finishes if every draw returns, so a chunk loop that
// cannot advance would hang here.
TEST_F(UiControls, ThinProgressBarsDrawNoChunksAndNeverLoop)
{
    const QPalette palette = style->standardPalette();
    for (const double scale : {1.0, 1.5, 2.0}) {
        style->setStyleScale(scale);
        for (int thickness = 0; thickness <= 4; ++thickness) {
            auto bar = progressOption(palette, QRect(0, 0, 200, thickness), 0, 100, 70);
            // Only rectangle items count here: a groove this thin may still get other drawing, but
            // no chunks.
            EXPECT_TRUE(only(draw(QStyle::CE_ProgressBarContents, bar), Drawn::Rect).empty())
                << "horizontal " << thickness << " at " << scale;
            bar.rect = QRect(0, 0, thickness, 200);
            bar.orientation = Qt::Vertical;
            EXPECT_TRUE(only(draw(QStyle::CE_ProgressBarContents, bar), Drawn::Rect).empty())
                << "vertical " << thickness << " at " << scale;
        }
    }
}

// Equal minimum and maximum with a progress equal to them count as no range, and a progress of -1
// counts as not started; in both cases nothing at all is recorded, not only no chunks.
TEST_F(UiControls, ProgressWithoutRangeOrNotStartedDrawsNoChunks)
{
    const QPalette palette = style->standardPalette();
    EXPECT_TRUE(draw(QStyle::CE_ProgressBarContents, progressOption(palette, QRect(0, 0, 120, 20), 5, 5, 5)).empty());
    EXPECT_TRUE(draw(QStyle::CE_ProgressBarContents, progressOption(palette, QRect(0, 0, 120, 20), 0, 100, -1)).empty());
    // Beyond the maximum the fill stops at the groove's end.
    const auto over = deviceRects(draw(QStyle::CE_ProgressBarContents,
                                       progressOption(palette, QRect(0, 0, 120, 20), 0, 100, 1000)));
    ASSERT_FALSE(over.empty());
    // With progress 1000 the last square still starts inside the inner area, which ends at 2 + 116
    // = 118.
    EXPECT_LE(over.back().left(), 117);
}

TEST_F(UiControls, BusyProgressSlidesABlockAcrossTheGroove)
{
    // A busy bar (0..0) at animation step 0 has its block just outside the
    // groove's left end: nothing shows yet.
    const auto bar = progressOption(style->standardPalette(), QRect(0, 0, 120, 20), 0, 0, 0);
    EXPECT_TRUE(only(draw(QStyle::CE_ProgressBarContents, bar), Drawn::Rect).empty());
    // No label on a busy bar.
    EXPECT_TRUE(draw(QStyle::CE_ProgressBarLabel, bar).empty());
}

TEST_F(UiControls, BusyBlockFollowsTheAnimationStepAndStaysInsideTheGroove)
{
    // Minimum and maximum both 0 make the bar busy; the step passed below replaces any animation
    // state, so the block's position is fully fixed by the step.
    const auto bar = progressOption(style->standardPalette(), QRect(0, 0, 120, 20), 0, 0, 0);
    // Records what drawProgressBarPart draws at scale 1.0 for one animation step.
    const auto squaresAt = [&](int step) {
        return record([&](QPainter* painter) {
            drawProgressBarPart(QStyle::CE_ProgressBarContents, bar, painter, 1.0, step);
        });
    };
    // Step 100 of a 116 + 82 cycle: the block starts at 2 + 100 - 82.
    auto items = squaresAt(100);
    EXPECT_EQ(deviceRects(items), (std::vector<QRect>{QRect(20, 2, 16, 16), QRect(37, 2, 16, 16),
                                                      QRect(54, 2, 16, 16), QRect(71, 2, 16, 16),
                                                      QRect(88, 2, 16, 16)}));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().state.clip, QRegion(QRect(20, 2, 82, 16)));
    // Leaving on the right: cut at the groove's inner edge.
    items = squaresAt(190);
    EXPECT_EQ(deviceRects(items), std::vector<QRect>{QRect(110, 2, 16, 16)});
    EXPECT_EQ(items.back().state.clip, QRegion(QRect(110, 2, 8, 16)));
    // The cycle repeats.
    EXPECT_EQ(deviceRects(squaresAt(100 + 198)), deviceRects(squaresAt(100)));
}

// Asserts the split label: the normal-coloured text is drawn first without clipping, then the
// bright, bold text is clipped to the filled part, which is 60 of the 120 pixels at 50 percent.
TEST_F(UiControls, ProgressLabelIsBrightOverTheFillAndNormalOverTheRest)
{
    // The chunks take the installed skin's colour, and so does the choice
    // of the label's colours on them.
    const UiTest::InstalledSkin installed(1.0);
    const QPalette palette = style->standardPalette();
    const QColor text = palette.color(QPalette::Text);
    const QColor bright = palette.color(QPalette::BrightText);

    auto half = progressOption(palette, QRect(0, 0, 120, 20), 0, 100, 50);
    auto texts = only(draw(QStyle::CE_ProgressBarLabel, half), Drawn::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].penColor(), text);
    EXPECT_FALSE(texts[0].state.clipping);
    EXPECT_EQ(texts[1].penColor(), bright);
    EXPECT_EQ(texts[1].state.clip, QRegion(0, 0, 60, 20));
    EXPECT_TRUE(texts[1].state.font.bold());

    // At 0 percent no fill exists, so only the normal text is drawn; at 100 percent only the
    // bright one.
    texts = only(draw(QStyle::CE_ProgressBarLabel, progressOption(palette, QRect(0, 0, 120, 20), 0, 100, 0)),
                 Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), text);
    texts = only(draw(QStyle::CE_ProgressBarLabel, progressOption(palette, QRect(0, 0, 120, 20), 0, 100, 100)),
                 Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), bright);

    // Right to left the fill is on the right: the left part is normal text.
    half.direction = Qt::RightToLeft;
    texts = only(draw(QStyle::CE_ProgressBarLabel, half), Drawn::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].penColor(), bright);
    EXPECT_EQ(texts[1].penColor(), text);
    // No range: the label is drawn at position 0, all normal.
    texts = only(draw(QStyle::CE_ProgressBarLabel, progressOption(palette, QRect(0, 0, 120, 20), 5, 5, 5)),
                 Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), text);
}

// With nearly white chunks and a nearly black groove, the expected colours are the reverse of the
// plain case: bright over the groove and normal over the chunks.
TEST_F(UiControls, ProgressLabelTakesTheOtherColourWhereItsOwnVanishes)
{
    // A skin whose chunks are nearly white and whose groove is nearly
    // black: bright text would vanish on the chunks, normal text on the
    // groove; each part takes the other colour instead.
    const UiTest::InstalledSkin installed(1.0);
    installed->extendedPalette()->setColor(Skin::ProgressBarItem, QColor(235, 235, 235));
    installed->extendedPalette()->setColor(Skin::ProgressBarBackground, QColor(20, 20, 20));
    const QPalette palette = style->standardPalette();
    const auto texts = only(draw(QStyle::CE_ProgressBarLabel, progressOption(palette, QRect(0, 0, 120, 20), 0, 100, 50)),
                            Drawn::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].penColor(), palette.color(QPalette::BrightText)); // groove part
    EXPECT_EQ(texts[1].penColor(), palette.color(QPalette::Text));       // chunk part
}

// --- scroll-bar parts -----------------------------------------------------

QStyleOptionSlider scrollOption(const QPalette& palette, const QRect& rect, Qt::Orientation orientation)
{
    // State_Horizontal is set only for horizontal bars, matching the orientation field, because a
    // style may read either.
    QStyleOptionSlider bar;
    bar.rect = rect;
    bar.state = QStyle::State_Enabled | (orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    bar.palette = palette;
    bar.orientation = orientation;
    return bar;
}

// Only lines in the skin's SliderArrow colour are kept, so frame and background strokes of the
// button do not disturb the comparison; magenta is just the lookup's fallback.
TEST_F(UiControls, ScrollButtonArrowRowsByShape)
{
    const QPalette palette = style->standardPalette();
    const QColor arrow = style->extendedPalette()->getColor(Skin::SliderArrow, Qt::magenta);
    struct Case {
        const char* shape;
        QStyle::ControlElement element;
        Qt::Orientation orientation;
        std::vector<QLine> rows;
    };
    // In each 15 by 15 button the rows widen by one pixel on each side per step away from the
    // apex; ScrollMini has 2 rows, ScrollMidi 3, no shape 4. Add-line arrows point right or down,
    // so their apex sits on the far side of the centre.
    const Case cases[] = {
        // No shape: 4 rows, apex 2 pixels from the centre (7, 7).
        {"", QStyle::CE_ScrollBarSubLine, Qt::Horizontal,
         {QLine(5, 7, 5, 7), QLine(6, 6, 6, 8), QLine(7, 5, 7, 9), QLine(8, 4, 8, 10)}},
        {"ScrollMini", QStyle::CE_ScrollBarSubLine, Qt::Horizontal, {QLine(6, 7, 6, 7), QLine(7, 6, 7, 8)}},
        {"ScrollMidi", QStyle::CE_ScrollBarAddLine, Qt::Horizontal,
         {QLine(9, 7, 9, 7), QLine(8, 8, 8, 6), QLine(7, 9, 7, 5)}},
        {"", QStyle::CE_ScrollBarAddLine, Qt::Vertical,
         {QLine(7, 9, 7, 9), QLine(8, 8, 6, 8), QLine(9, 7, 5, 7), QLine(10, 6, 4, 6)}},
        {"ScrollMini", QStyle::CE_ScrollBarSubLine, Qt::Vertical, {QLine(7, 6, 7, 6), QLine(6, 7, 8, 7)}},
    };
    for (const Case& c : cases) {
        // The trace names the shape and the element and orientation numbers, because several cases
        // share a shape.
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.element) + " " + std::to_string(c.orientation));
        QWidget bar;
        // The shape is read from the widget passed to the draw, not from the option, so each case
        // needs its own widget.
        bar.setProperty(selvoShapeProperty, QString::fromLatin1(c.shape));
        const auto items = draw(c.element, scrollOption(palette, QRect(0, 0, 15, 15), c.orientation), &bar);
        std::vector<QLine> rows;
        for (const Drawn& d : only(items, Drawn::Line)) {
            if (d.penColor() == arrow)
                rows.push_back(d.line.toLine());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// The ScrollOver add-line button first draws a separator on its right column in the Window colour,
// then a border rectangle one pixel narrower than the plain button's.
TEST_F(UiControls, ScrollOverEndButtonIsNarrowerWithASeparatorLine)
{
    const QPalette palette = style->standardPalette();
    QWidget over;
    over.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeScrollOver));
    const auto items = draw(QStyle::CE_ScrollBarAddLine, scrollOption(palette, QRect(100, 0, 15, 15), Qt::Horizontal), &over);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].line.toLine(), QLine(114, 0, 114, 14));
    EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Window));
    ASSERT_EQ(items[1].kind, Drawn::Rect);
    // The border starts at x 99, one column left of the option rect, and the clip below hides that
    // column, so the button's left edge falls on its neighbour's border.
    EXPECT_EQ(items[1].rect.toRect(), QRect(QPoint(99, 0), QPoint(112, 13)));
    EXPECT_EQ(items[1].state.clip, QRegion(QRect(100, 0, 15, 15)));

    const auto plain = draw(QStyle::CE_ScrollBarAddLine, scrollOption(palette, QRect(100, 0, 15, 15), Qt::Horizontal));
    ASSERT_FALSE(plain.empty());
    // Without the shape the same button's border reaches x 113 instead of 112.
    EXPECT_EQ(plain[0].rect.toRect(), QRect(QPoint(99, 0), QPoint(113, 13)));
}

TEST_F(UiControls, ScrollSliderGripsByShapeAndEmptySliderDrawsNothing)
{
    const QPalette palette = style->standardPalette();
    // Grip lines are picked out by the active Midlight colour, so the slider's frame and fill are
    // ignored.
    const QColor grip = palette.color(QPalette::Active, QPalette::Midlight);
    const auto gripLines = [&](const char* shape) {
        QWidget bar;
        bar.setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        std::vector<QLine> out;
        for (const Drawn& d : only(draw(QStyle::CE_ScrollBarSlider,
                                        scrollOption(palette, QRect(20, 0, 60, 15), Qt::Horizontal), &bar),
                                   Drawn::Line)) {
            if (d.penColor() == grip)
                out.push_back(d.line.toLine());
        }
        return out;
    };
    // r = (20, 1)-(78, 12), centre 50, lines 2 apart.
    EXPECT_EQ(gripLines(""), (std::vector<QLine>{QLine(48, 4, 48, 10), QLine(50, 4, 50, 10), QLine(52, 4, 52, 10)}));
    EXPECT_EQ(gripLines("ScrollMini"),
              (std::vector<QLine>{QLine(48, 2, 48, 12), QLine(50, 2, 50, 12), QLine(52, 2, 52, 12)}));
    EXPECT_EQ(gripLines("ScrollMidi"),
              (std::vector<QLine>{QLine(48, 3, 48, 11), QLine(50, 3, 50, 11), QLine(52, 3, 52, 11)}));
    // A default, empty rect gives a slider with nothing to draw.
    EXPECT_TRUE(draw(QStyle::CE_ScrollBarSlider, scrollOption(palette, QRect(), Qt::Horizontal)).empty());
}

// A page area's border starts one pixel left of its own rect (14 for a rect at 15) so it covers
// its neighbour's edge, and the clip keeps the drawing within the rect.
TEST_F(UiControls, ScrollPagesOverlapTheirNeighbourByOne)
{
    const QPalette palette = style->standardPalette();
    const auto items = draw(QStyle::CE_ScrollBarSubPage, scrollOption(palette, QRect(15, 0, 40, 15), Qt::Horizontal));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rect.toRect(), QRect(QPoint(14, 0), QPoint(54, 13)));
    EXPECT_EQ(items[0].state.clip, QRegion(QRect(15, 0, 40, 15)));
}

// --- tabs -------------------------------------------------------------------

QStyleOptionTab tabOption(const QPalette& palette, QTabBar::Shape shape, bool selected)
{
    // Every tab uses the same rect, at (10, 0) sized 80 by 24, and the Middle position, so the
    // expected outlines differ only by shape.
    QStyleOptionTab tab;
    tab.rect = QRect(10, 0, 80, 24);
    tab.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    tab.palette = palette;
    tab.shape = shape;
    tab.position = QStyleOptionTab::Middle;
    tab.text = QStringLiteral("Brush");
    return tab;
}

// An unselected triangular tab draws exactly two items: its outline in TabLineShadow over a
// TabShadow fill, then a TabLineHighlight line along the side facing the pane.
TEST_F(UiControls, UnselectedTabsDrawTheirPaneSideLine)
{
    const QPalette palette = style->standardPalette();
    const QColor lineLight = style->extendedPalette()->getColor(Skin::TabLineHighlight, Qt::magenta);
    const QColor lineShadow = style->extendedPalette()->getColor(Skin::TabLineShadow, Qt::magenta);
    const QColor fill = style->extendedPalette()->getColor(Skin::TabShadow, Qt::magenta);
    struct Case {
        QTabBar::Shape shape;
        QRect outline;
        QLine paneSide;
    };
    // For North the pane line runs along the bottom row 22; South moves it to row 0 and lifts the
    // outline to -1; West puts it on the right column 89 and East on the left column 10.
    const Case cases[] = {
        {QTabBar::TriangularNorth, QRect(QPoint(10, 0), QPoint(88, 22)), QLine(10, 22, 89, 22)},
        {QTabBar::TriangularSouth, QRect(QPoint(10, -1), QPoint(88, 22)), QLine(10, 0, 89, 0)},
        {QTabBar::TriangularWest, QRect(QPoint(10, 0), QPoint(89, 22)), QLine(89, 0, 89, 23)},
        {QTabBar::TriangularEast, QRect(QPoint(9, 0), QPoint(88, 22)), QLine(10, 0, 10, 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shape));
        const auto items = draw(QStyle::CE_TabBarTabShape, tabOption(palette, c.shape, false));
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].rect.toRect(), c.outline);
        EXPECT_EQ(items[0].penColor(), lineShadow);
        EXPECT_EQ(items[0].brushColor(), fill);
        EXPECT_EQ(items[1].line.toLine(), c.paneSide);
        EXPECT_EQ(items[1].penColor(), lineLight);
    }
}

// A selected tab draws one item, with no pane line, in the highlight pen over the Window colour.
TEST_F(UiControls, SelectedTabIsFilledWithTheActiveColourAndHasNoPaneLine)
{
    const QPalette palette = style->standardPalette();
    const QColor lineLight = style->extendedPalette()->getColor(Skin::TabLineHighlight, Qt::magenta);
    auto items = draw(QStyle::CE_TabBarTabShape, tabOption(palette, QTabBar::TriangularNorth, true));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].penColor(), lineLight);
    EXPECT_EQ(items[0].brushColor(), palette.color(QPalette::Window));

    // The widget's ActiveTabColor property replaces the fill when it holds a colour.
    QWidget bar;
    bar.setProperty("ActiveTabColor", QColor(Qt::darkCyan));
    items = draw(QStyle::CE_TabBarTabShape, tabOption(palette, QTabBar::TriangularNorth, true), &bar);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].brushColor(), QColor(Qt::darkCyan));
    // A string that is not a colour yields an invalid brush colour rather than the Window
    // fallback.
    bar.setProperty("ActiveTabColor", QStringLiteral("no colour at all"));
    items = draw(QStyle::CE_TabBarTabShape, tabOption(palette, QTabBar::TriangularNorth, true), &bar);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].state.brush.color().isValid());
}

// With a rounded shape the whole tab element records no rectangles and no lines, only the single
// label text.
TEST_F(UiControls, RoundedTabDrawsOnlyItsLabel)
{
    const auto items = draw(QStyle::CE_TabBarTab, tabOption(style->standardPalette(), QTabBar::RoundedNorth, false));
    EXPECT_TRUE(only(items, Drawn::Rect).empty());
    EXPECT_TRUE(only(items, Drawn::Line).empty());
    EXPECT_EQ(only(items, Drawn::Text).size(), 1u);
}

// The drawn text is the tab bar's own title, not the option's, elided at the right to the width of
// SE_TabBarTabText and drawn bold because the tab is selected.
TEST_F(UiControls, SelectedTriangularTabShowsTheBarsTextBoldAndElided)
{
    QTabBar bar;
    bar.setShape(QTabBar::TriangularNorth);
    bar.addTab(QStringLiteral("A very long tab title that cannot fit"));
    bar.setElideMode(Qt::ElideRight);
    auto tab = tabOption(style->standardPalette(), QTabBar::TriangularNorth, true);
    tab.text = QStringLiteral("ignored");
    const auto texts = only(draw(QStyle::CE_TabBarTab, tab, &bar), Drawn::Text);
    ASSERT_FALSE(texts.empty());
    QString shown;
    for (const Drawn& d : texts)
        shown += d.text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A ve"))) << shown.toStdString() << " in "
                                                           << style->subElementRect(QStyle::SE_TabBarTabText, &tab, &bar).width();
    // 0x2026 is the horizontal ellipsis that right elision ends with.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(texts[0].state.font.bold());
}

TEST_F(UiControls, VerticalTabLabelsAreTurnedAndThePainterTurnedBack)
{
    auto tab = tabOption(style->standardPalette(), QTabBar::TriangularWest, false);
    tab.rect = QRect(0, 0, 24, 80);
    RecordingDevice device;
    QPainter painter(&device);
    // The painter state is taken before and after the draw: turning the label must not leave the
    // rotation on the painter.
    const UiTest::PainterState before = UiTest::PainterState::of(painter);
    style->drawControl(QStyle::CE_TabBarTabLabel, &tab, &painter);
    EXPECT_EQ(before, UiTest::PainterState::of(painter));
    painter.end();
    const auto texts = only(device.items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    // West: turned a quarter anticlockwise about the tab's bottom-left corner.
    const QTransform& turned = texts[0].state.transform;
    EXPECT_EQ(turned.map(QPointF(0, 0)), QPointF(0, 80));
    EXPECT_EQ(turned.map(QPointF(10, 0)), QPointF(0, 70));

    tab.shape = QTabBar::TriangularEast;
    const auto east = only(draw(QStyle::CE_TabBarTabLabel, tab), Drawn::Text);
    ASSERT_EQ(east.size(), 1u);
    // East turns the other way: (10, 0) maps to (24, 10), so text runs down the tab's right edge.
    EXPECT_EQ(east[0].state.transform.map(QPointF(10, 0)), QPointF(24, 10));
}

// The label is clipped within SC_ComboBoxEditField and starts at least one pixel inside it; an
// editable box records no text here.
TEST_F(UiControls, ComboBoxLabelIsClippedToTheEditFieldAndEditableBoxesShowNoText)
{
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 100, 20));
    combo.currentText = QStringLiteral("Oil Art");
    // The option's font metrics are set so the label has a measured font.
    combo.fontMetrics = QFontMetrics(QApplication::font());
    const QRect edit = style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField);
    const auto texts = only(draw(QStyle::CE_ComboBoxLabel, combo), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Oil Art"));
    ASSERT_TRUE(texts[0].state.clipping);
    EXPECT_TRUE(edit.contains(texts[0].state.clip.boundingRect()));
    EXPECT_GE(texts[0].point.x(), edit.left() + 1);
    combo.editable = true;
    EXPECT_TRUE(only(draw(QStyle::CE_ComboBoxLabel, combo), Drawn::Text).empty());
}

// --- headers ----------------------------------------------------------------

TEST_F(UiControls, HeaderSectionsShareTheirBorderLine)
{
    // A Middle header section draws its border rectangle starting one pixel left of the section,
    // so neighbouring sections share a line, then the fill inset by one from that border.
    const QPalette palette = style->standardPalette();
    auto header = option<QStyleOptionHeader>(QRect(10, 0, 50, 20));
    header.orientation = Qt::Horizontal;
    header.position = QStyleOptionHeader::Middle;
    auto items = draw(QStyle::CE_HeaderSection, header);
    ASSERT_EQ(items.size(), 2u);
    // For the rect at x 10 sized 50 by 20 the border spans 9..58 across and 0..18 down; the fill
    // spans 10..57 and 1..17.
    EXPECT_EQ(items[0].rect.toRect(), QRect(QPoint(9, 0), QPoint(58, 18)));
    EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Window).darker(178));
    EXPECT_EQ(items[1].rect.toRect(), QRect(QPoint(10, 1), QPoint(57, 17)));
    EXPECT_EQ(items[1].brushColor(), palette.color(QPalette::Button).lighter(104));

    // A section that is the only one starts its border at its own left edge, since it has no
    // neighbour to share a line with.
    header.position = QStyleOptionHeader::OnlyOneSection;
    // Sunken changes both colours: a darker Window fill and a darker Window pen.
    header.state |= QStyle::State_Sunken;
    items = draw(QStyle::CE_HeaderSection, header);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rect.toRect(), QRect(QPoint(10, 0), QPoint(58, 18)));
    EXPECT_EQ(items[1].brushColor(), palette.color(QPalette::Window).darker(110));
    EXPECT_EQ(items[1].penColor(), palette.color(QPalette::Window).darker(114));
}

// Arrow strokes are found by the antialiasing hint, since the section and the label here are
// recorded without it; each must fit within SE_HeaderArrow widened by one pixel, and at least one
// must exist for either sort direction.
TEST_F(UiControls, HeaderSortArrowsAreSmoothAndInsideTheSection)
{
    auto header = option<QStyleOptionHeader>(QRect(0, 0, 120, 22));
    header.orientation = Qt::Horizontal;
    header.text = QStringLiteral("Preset");
    for (const auto sort : {QStyleOptionHeader::SortUp, QStyleOptionHeader::SortDown}) {
        header.sortIndicator = sort;
        RecordingDevice device;
        QPainter painter(&device);
        const UiTest::PainterState before = UiTest::PainterState::of(painter);
        style->drawControl(QStyle::CE_Header, &header, &painter);
        // stateDifference returns an empty string when the two painter states match.
        EXPECT_EQ(UiTest::stateDifference(before, UiTest::PainterState::of(painter)), "");
        painter.end();
        const QRect arrowRect = style->subElementRect(QStyle::SE_HeaderArrow, &header);
        int arrowStrokes = 0;
        for (const Drawn& d : device.items) {
            if (!(d.state.hints & QPainter::Antialiasing))
                continue;
            ++arrowStrokes;
            // The bounding box is taken by item kind: a line's end points, a polygon's bounds,
            // otherwise the recorded rect.
            const QRectF box = d.kind == Drawn::Line ? QRectF(d.line.p1(), d.line.p2()).normalized()
                                                     : d.kind == Drawn::Polygon ? d.polygon.boundingRect() : d.rect;
            EXPECT_TRUE(QRectF(arrowRect).adjusted(-1, -1, 1, 1).contains(box)) << int(sort);
        }
        EXPECT_GT(arrowStrokes, 0) << int(sort);
    }
}

// --- tool bars, tool boxes, splitters, size grips ------------------------------

TEST_F(UiControls, ToolBarEdgesByAreaAndNothingForTopBarsOrZeroLines)
{
    // A top-area tool bar with OnlyOne line position draws three lines: a light bottom row, a
    // darker blended row above it, then a top row.
    const QPalette palette = style->standardPalette();
    auto bar = option<QStyleOptionToolBar>(QRect(0, 0, 100, 30));
    bar.lineWidth = 1;
    bar.toolBarArea = Qt::TopToolBarArea;
    bar.positionOfLine = QStyleOptionToolBar::OnlyOne;
    // mergedColors with 50 blends Window with its darker(178) shade.
    const QColor a = mergedColors(palette.color(QPalette::Window), palette.color(QPalette::Window).darker(178), 50);
    const QColor l = palette.color(QPalette::Window).lighter(104);
    const auto items = draw(QStyle::CE_ToolBar, bar);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].line.toLine(), QLine(0, 29, 99, 29));
    EXPECT_EQ(items[0].penColor(), l);
    EXPECT_EQ(items[1].line.toLine(), QLine(0, 28, 99, 28));
    EXPECT_EQ(items[1].penColor(), a);
    EXPECT_EQ(items[2].line.toLine(), QLine(0, 0, 99, 0));

    QWidget top;
    top.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeTopBar));
    // The TopBar shape suppresses the tool bar's lines entirely, and so does a line width of 0.
    EXPECT_TRUE(draw(QStyle::CE_ToolBar, bar, &top).empty());
    bar.lineWidth = 0;
    EXPECT_TRUE(draw(QStyle::CE_ToolBar, bar).empty());
}

// The ToolBar shape replaces the edge lines with two rectangles: an outer Dark one and an inner
// Light one inset by one pixel on every side.
TEST_F(UiControls, ToolBarShapeDrawsADoubleFrame)
{
    const QPalette palette = style->standardPalette();
    QWidget framed;
    framed.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeToolBar));
    auto bar = option<QStyleOptionToolBar>(QRect(0, 0, 100, 30));
    bar.lineWidth = 1;
    bar.toolBarArea = Qt::BottomToolBarArea;
    const auto items = draw(QStyle::CE_ToolBar, bar, &framed);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rect.toRect(), QRect(0, 0, 99, 30));
    EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Dark));
    EXPECT_EQ(items[1].rect.toRect(), QRect(1, 1, 97, 28));
    EXPECT_EQ(items[1].penColor(), palette.color(QPalette::Light));
}

// The tab shape is a step, drawn as three lines (the right run, the diagonal and the top run) and
// then the same three one row lower.
TEST_F(UiControls, ToolBoxTabShapeIsAStepTwiceDrawn)
{
    auto box = option<QStyleOptionToolBox>(QRect(0, 0, 100, 22));
    const auto items = draw(QStyle::CE_ToolBoxTabShape, box);
    // w10 = 10, diag = 20.
    EXPECT_EQ(lines(items), (std::vector<QLine>{QLine(99, 19, 89, 19), QLine(88, 19, 69, 0), QLine(68, 0, 0, 0),
                                                QLine(99, 20, 89, 20), QLine(88, 20, 69, 1), QLine(68, 1, 0, 1)}));
}

// A hovered splitter handle is first filled with the skin's Splitter1 colour, then its grip is
// drawn as one or more pictures.
TEST_F(UiControls, SplitterUnderTheMouseIsFilledThenGripped)
{
    auto handle = option<QStyleOption>(QRect(0, 0, 8, 90), QStyle::State_Enabled | QStyle::State_MouseOver |
                                                              QStyle::State_Horizontal);
    const auto items = draw(QStyle::CE_Splitter, handle);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].kind, Drawn::Rect);
    EXPECT_EQ(items[0].brushColor(), style->extendedPalette()->getColor(Skin::Splitter1, Qt::magenta));
    // The grip: 3 wide, 30 high at (3, 44 - 15).
    const auto pictures = only(items, Drawn::Picture);
    ASSERT_FALSE(pictures.empty());
    // The grip's pictures must start at column 3 and stay within the 30 rows that start at row 29.
    EXPECT_EQ(pictures[0].rect.left(), 3);
    EXPECT_GE(pictures[0].rect.top(), 29);
    EXPECT_LE(pictures.back().rect.bottom(), 29 + 30);
}

// Writes four gray PNGs of different widths into a temporary folder and points the style's
// resource path there, so the width of the drawn image tells which of the four pictures the style
// chose.
class UiSizeGrip : public UiControls {
protected:
    void SetUp() override
    {
        // Without a usable temporary folder none of the pictures can be written.
        ASSERT_TRUE(m_folder.isValid());
        style->standardPalette();
        // Widths grow by one per file in order: normal 10, hover 11, clicked 12, disabled 13; all
        // are 17 high.
        int width = 10;
        for (const char* name : kNames)
            UiTest::writePng(m_folder.filePath(QLatin1String(name)), Qt::gray, QSize(width++, 17));
        // The trailing slash matters if the style appends the relative names directly to this
        // path.
        style->setProperty(resourcePathProperty, m_folder.path() + QLatin1Char('/'));
    }
    static constexpr const char* kNames[] = {"skin/statusbar-resizeico.png", "skin/statusbar-resizeico-hover.png",
                                             "skin/statusbar-resizeico-clicked.png",
                                             "skin/statusbar-resizeico-disabled.png"};
    QTemporaryDir m_folder;
};

// The case table maps states to files: plain enabled, hover, hover and pressed, and a last case
// without State_Enabled that must pick the disabled picture although it is also hovered and
// pressed.
TEST_F(UiSizeGrip, EachStateChoosesItsPictureDrawnFiveAbove)
{
    const struct {
        QStyle::State state;
        int picture;
    } cases[] = {
        {QStyle::State_Enabled, 0},
        {QStyle::State_Enabled | QStyle::State_MouseOver, 1},
        {QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken, 2},
        {QStyle::State_MouseOver | QStyle::State_Sunken, 3},
    };
    for (const auto& c : cases) {
        const auto items = draw(QStyle::CE_SizeGrip, option<QStyleOptionSizeGrip>(QRect(40, 30, 16, 16), c.state));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].image.width(), 10 + c.picture) << int(c.state);
        // The picture's top is 5 above the option rect's top of 30.
        EXPECT_EQ(items[0].rect.topLeft(), QPointF(40, 25));
    }
}

// The skin's grip pictures carry empty rows above the grip that grow with the
// scale; the grip is sized without them, so the picture must be raised by
// the same scaled overhang or its last row of dots falls outside the grip.
TEST_F(UiControls, SizeGripPictureEndsOnTheGripsBottomRowAtEveryScale)
{
    // At each scale the grip's size comes from the style's own sizeFromContents; the picture must
    // share the grip's left and bottom edges and start int(5 × scale) above it: 5, 7 and 10
    // pixels.
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        style->setStyleScale(scale);
        QStyleOption probe;
        const QSize grip = style->sizeFromContents(QStyle::CT_SizeGrip, &probe, QSize(1, 1));
        ASSERT_GT(grip.height(), 0);
        const QRect r(QPoint(40, 30), grip);
        const auto items = draw(QStyle::CE_SizeGrip, option<QStyleOptionSizeGrip>(r));
        const auto pictures = only(items, Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        const QRect drawn = pictures[0].rect.toRect();
        EXPECT_EQ(drawn.left(), r.left());
        EXPECT_EQ(drawn.bottom(), r.bottom());
        EXPECT_EQ(drawn.top(), r.top() - int(5 * scale));
    }
}

// --- frames -------------------------------------------------------------------

TEST_F(UiControls, BoxFrameLinesFollowTheScaleUnlessTheWidgetIgnoresIt)
{
    // At scale 2 a one-pixel box frame is recorded as two rectangles; a widget with the
    // IgnoreScale property keeps it at one, and NoFrame draws nothing.
    style->setStyleScale(2.0);
    auto frame = option<QStyleOptionFrame>(QRect(0, 0, 40, 30));
    frame.frameShape = QFrame::Box;
    frame.lineWidth = 1;
    EXPECT_EQ(only(draw(QStyle::CE_ShapedFrame, frame), Drawn::Rect).size(), 2u);
    QWidget fixed;
    fixed.setProperty("IgnoreScale", true);
    EXPECT_EQ(only(draw(QStyle::CE_ShapedFrame, frame, &fixed), Drawn::Rect).size(), 1u);
    frame.frameShape = QFrame::NoFrame;
    EXPECT_TRUE(draw(QStyle::CE_ShapedFrame, frame).empty());
}

TEST_F(UiControls, PlainLineFrameIsOneLineAcrossTheMiddle)
{
    // A horizontal line frame 10 high is one line across the middle row, 5, reaching x 40, in the
    // active Midlight colour.
    auto frame = option<QStyleOptionFrame>(QRect(0, 0, 40, 10));
    frame.frameShape = QFrame::HLine;
    frame.lineWidth = 1;
    const auto items = draw(QStyle::CE_ShapedFrame, frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].line.toLine(), QLine(0, 5, 40, 5));
    EXPECT_EQ(items[0].penColor(), frame.palette.color(QPalette::Active, QPalette::Midlight));
}

// --- menus ------------------------------------------------------------------

QStyleOptionMenuItem menuOption(const QPalette& palette, QStyleOptionMenuItem::MenuItemType type, const QString& text)
{
    // Every menu item is 200 by 22 with icon width 16 and the application font, with metrics
    // measured from that font.
    QStyleOptionMenuItem item;
    item.rect = QRect(0, 0, 200, 22);
    item.state = QStyle::State_Enabled;
    item.palette = palette;
    item.menuItemType = type;
    item.text = text;
    item.font = QApplication::font();
    item.fontMetrics = QFontMetrics(item.font);
    item.maxIconWidth = 16;
    return item;
}

// The separator's text starts about 5 in; its line starts 5 past o, which is 5 plus the text's
// advance, runs on row 10 and ends at 194.
TEST_F(UiControls, SeparatorTextAndItsLineStartFiveInAndAfterTheText)
{
    const QPalette palette = style->standardPalette();
    const auto item = menuOption(palette, QStyleOptionMenuItem::Separator, QStringLiteral("Strokes"));
    const auto items = draw(QStyle::CE_MenuItem, item);
    const auto texts = only(items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].point.x(), 5, 1);
    const auto separator = lines(items);
    ASSERT_EQ(separator.size(), 1u);
    const int o = 5 + item.fontMetrics.horizontalAdvance(item.text);
    EXPECT_EQ(separator[0], QLine(5 + o, 10, 194, 10));
}

// The shortcut after the tab is drawn before the item's text and in the painter's 8 point font,
// while the text uses the item's 15 point font; the shortcut lies to the right.
TEST_F(UiControls, ShortcutIsDrawnFirstInThePaintersFontRightOfTheText)
{
    auto item = menuOption(style->standardPalette(), QStyleOptionMenuItem::Normal, QStringLiteral("Open\tCtrl+O"));
    item.tabWidth = 40;
    item.font.setPointSize(15);
    RecordingDevice device;
    QPainter painter(&device);
    const QFont paintersFont(QStringLiteral("Sans"), 8);
    painter.setFont(paintersFont);
    style->drawControl(QStyle::CE_MenuItem, &item, &painter);
    painter.end();
    const auto texts = only(device.items, Drawn::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Ctrl+O"));
    EXPECT_EQ(texts[0].state.font.pointSize(), 8);
    EXPECT_EQ(texts[1].text, QStringLiteral("Open"));
    EXPECT_EQ(texts[1].state.font.pointSize(), 15);
    EXPECT_GT(texts[0].point.x(), texts[1].point.x());
}

// The text rectangle's edges are the item's edges moved by whole scaled
// lengths: int(15 × s) before the shortcut column, int(2 × s) at top and
// bottom. Each text is compared with the same text drawn by the painter
// into the rectangle it should get.
TEST_F(UiControls, MenuTextRectangleEdgesAreWholeScaledInsets)
{
    // The same flags are used for the expected texts so that both records differ only in the
    // rectangles given.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        style->setStyleScale(scale);
        // The item is rebuilt at each scale so its palette comes from the style at that scale.
        auto item = menuOption(style->standardPalette(), QStyleOptionMenuItem::Normal, QStringLiteral("Open\tCtrl+O"));
        item.tabWidth = 40;
        const QFont paintersFont(QStringLiteral("Sans"), 8);
        const auto drawn = record([&](QPainter* painter) {
            painter->setFont(paintersFont);
            style->drawControl(QStyle::CE_MenuItem, &item, painter);
        });

        // Worked case at scale 1.5: checkWidth is max(16, 21) = 21, so the text rect runs from
        // (int(4.5 + 21), 3) = (25, 3) to (160 - 22, 18) = (138, 18); at scale 1 it is (19, 2) to
        // (145, 19).
        const int checkWidth = std::max(item.maxIconWidth, int(14 * scale));
        const QRect text(QPoint(int(3 * scale + checkWidth), int(2 * scale)),
                         QPoint(200 - 40 - int(15 * scale), 21 - int(2 * scale)));
        // The expected shortcut rect runs from the text rect's top right to column 199, drawn
        // first and in the painter's font, matching the order the style uses.
        const auto expected = record([&](QPainter* painter) {
            painter->setFont(paintersFont);
            painter->drawText(QRect(text.topRight(), QPoint(199, text.bottom())), flags, QStringLiteral("Ctrl+O"));
            painter->setFont(item.font);
            painter->drawText(text, flags, QStringLiteral("Open"));
        });
        const auto texts = only(drawn, Drawn::Text);
        const auto wanted = only(expected, Drawn::Text);
        ASSERT_EQ(texts.size(), 2u);
        ASSERT_EQ(wanted.size(), 2u);
        // Texts are compared pairwise in order, so the order of the two draws is asserted as well
        // as each start point.
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, wanted[i].text);
            EXPECT_EQ(texts[i].point, wanted[i].point) << texts[i].text.toStdString();
        }
    }
}

// A selected submenu item is first filled with MenuItemHighlight, draws its text in
// HighlightedText and adds one arrow picture.
TEST_F(UiControls, SelectedItemIsHighlightedAndSubMenusGetAnArrow)
{
    const QPalette palette = style->standardPalette();
    auto item = menuOption(palette, QStyleOptionMenuItem::SubMenu, QStringLiteral("Presets"));
    item.state |= QStyle::State_Selected;
    const auto items = draw(QStyle::CE_MenuItem, item);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].brushColor(), style->extendedPalette()->getColor(Skin::MenuItemHighlight, Qt::magenta));
    const auto texts = only(items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), palette.color(QPalette::HighlightedText));
    // dim = 9: the arrow at (200 - 8 - 9, 11 - 4).
    const auto pictures = only(items, Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The expected picture is the 8 by 8 rect at (183, 7), one smaller than the 9 by 9 arrow box.
    EXPECT_EQ(pictures[0].rect.toRect(), QRect(183, 7, 9, 9).adjusted(0, 0, -1, -1));
}

// The style lets a disabled item be the active one. Selected yet disabled,
// it keeps the menu's plain background (only an enabled item is lit), so
// its check mark is dimmed against that background, as on any disabled
// item: here the disabled text shows on the white menu and keeps its own
// colour, though it would vanish into the highlight.
TEST_F(UiControls, DisabledActiveMenuItemMarkIsDimmedOnThePlainBackground)
{
    // The first assertion checks the style allows an active yet disabled item; the second checks
    // the highlight stands out from white, so it works as visible disabled text here.
    ASSERT_TRUE(style->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled));
    const QColor highlight = style->extendedPalette()->getColor(Skin::MenuItemHighlight, QColor());
    ASSERT_GE(contrastRatio(highlight, Qt::white), Contrast::Dimmed);
    QPalette palette = style->standardPalette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    // The disabled text colour is set to the highlight colour, so the check strokes show whether
    // the disabled colour was used.
    palette.setColor(QPalette::Disabled, QPalette::Text, highlight);
    palette.setCurrentColorGroup(QPalette::Disabled);
    // Both an idle item and one that is selected and hovered, neither enabled, must keep the white
    // background and draw every check stroke in the disabled colour.
    const QStyle::State states[] = {QStyle::State_None, QStyle::State_Selected | QStyle::State_MouseOver};
    for (const QStyle::State state : states) {
        SCOPED_TRACE(int(state));
        auto item = menuOption(palette, QStyleOptionMenuItem::Normal, QStringLiteral("Render"));
        item.state = state;
        item.checkType = QStyleOptionMenuItem::NonExclusive;
        item.checked = true;
        const auto items = draw(QStyle::CE_MenuItem, item);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].brushColor(), QColor(Qt::white));
        const auto strokes = only(items, Drawn::Line);
        ASSERT_FALSE(strokes.empty());
        for (const Drawn& stroke : strokes)
            EXPECT_EQ(stroke.penColor(), highlight);
    }
}

// A menu bar item that is selected and hovered but not enabled is filled over its whole rect with
// the Window colour and gets no lines.
TEST_F(UiControls, MenuBarPartsOutsideAMainWindowAndDisabledHover)
{
    const QPalette palette = style->standardPalette();
    auto item = menuOption(palette, QStyleOptionMenuItem::Normal, QString());
    item.state = QStyle::State_Selected | QStyle::State_MouseOver; // hovered, disabled
    const auto items = draw(QStyle::CE_MenuBarItem, item);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].rect.toRect(), item.rect);
    EXPECT_EQ(items[0].brushColor(), palette.color(QPalette::Window));
    EXPECT_TRUE(lines(items).empty());

    QWidget loose;
    // The empty area of a menu bar draws nothing for a widget outside a main window, and two items
    // for a main window's menu bar, the second being the bottom line on row 21.
    EXPECT_TRUE(draw(QStyle::CE_MenuBarEmptyArea, item, &loose).empty());
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    const auto area = draw(QStyle::CE_MenuBarEmptyArea, item, bar);
    ASSERT_EQ(area.size(), 2u);
    EXPECT_EQ(area[1].line.toLine(), QLine(0, 21, 199, 21));
}

// --- fake-disabled: enabled look, the caller's option untouched ---------------

TEST_F(UiControls, FakeDisabledMenuItemIsHighlightedAndTheOptionStaysDisabled)
{
    // The menu is truly disabled but marked fake-disabled through StyleManager, so it must be
    // drawn highlighted as if enabled.
    QWidget window;
    QWidget menu(&window);
    menu.setEnabled(false);
    StyleManager::SetFakeDisabled(&menu, 1, false);
    auto item = menuOption(style->standardPalette(), QStyleOptionMenuItem::Normal, QStringLiteral("Render"));
    item.state = QStyle::State_Selected;
    item.palette.setCurrentColorGroup(QPalette::Disabled);
    // A copy is kept so the caller's option can be checked after the draw.
    const QStyleOptionMenuItem before = item;

    const auto items = draw(QStyle::CE_MenuItem, item, &menu);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].brushColor(), style->extendedPalette()->getColor(Skin::MenuItemHighlight, Qt::magenta));
    // The style must not write its enabled look back into the caller's option: state and colour
    // group stay as they were.
    EXPECT_EQ(item.state, before.state);
    EXPECT_EQ(item.palette.currentColorGroup(), QPalette::Disabled);

    // Without the fake state the same option draws the plain background.
    QWidget plain(&window);
    plain.setEnabled(false);
    const auto disabled = draw(QStyle::CE_MenuItem, item, &plain);
    ASSERT_FALSE(disabled.empty());
    EXPECT_NE(disabled[0].brushColor(), items[0].brushColor());
}

// --- item views -----------------------------------------------------------------

TEST_F(UiControls, SelectedItemViewRowsShowTheirIconsUntinted)
{
    // The icon is a solid red pixmap, so a tint added by the selection would change the sampled
    // centre pixel.
    QPixmap red(16, 16);
    red.fill(QColor(200, 0, 0));
    auto item = option<QStyleOptionViewItem>(QRect(0, 0, 200, 20),
                                             QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active);
    item.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    item.icon = QIcon(red);
    item.decorationSize = QSize(16, 16);
    item.text = QStringLiteral("Oil Art");
    item.fontMetrics = QFontMetrics(QApplication::font());
    const auto pictures = only(draw(QStyle::CE_ItemViewItem, item), Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].image.pixelColor(8, 8), QColor(200, 0, 0));
}

// --- push buttons -------------------------------------------------------------

TEST_F(UiControls, FlatButtonGetsAHoverFillOnlyWhenJustHovered)
{
    // A flat button that is only hovered gets a fill of its rect, one pixel short on each side, at
    // about 40 percent opacity.
    auto button = option<QStyleOptionButton>(QRect(0, 0, 60, 19), QStyle::State_Enabled | QStyle::State_MouseOver);
    button.features = QStyleOptionButton::Flat;
    auto items = draw(QStyle::CE_PushButtonBevel, button);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].rect.toRect(), QRect(0, 0, 59, 18));
    EXPECT_NEAR(items[0].state.brush.color().alphaF(), 0.4, 0.01);

    // Once also pressed, no recorded item may fill that rect translucently.
    button.state |= QStyle::State_Sunken;
    items = draw(QStyle::CE_PushButtonBevel, button);
    for (const Drawn& d : items)
        EXPECT_FALSE(d.rect.toRect() == QRect(0, 0, 59, 18) && d.state.brush.color().alpha() < 255);
}

TEST_F(UiControls, WrappingButtonLabelCountsIconsInDeviceIndependentPixels)
{
    // The icon is 16 by 16 device pixels at a ratio of 2, so it is 8 by 8 in device-independent
    // pixels; that size must be the one used for layout, the drawn icon must be 8 by 8, and every
    // wrapped text line must start right of it.
    QWidget wrap;
    wrap.setProperty(selvoShapeProperty, QString::fromLatin1(selvoWrapText));
    auto button = option<QStyleOptionButton>(QRect(0, 0, 100, 40));
    button.text = QStringLiteral("Render the whole clip now");
    button.fontMetrics = QFontMetrics(QApplication::font());
    QPixmap hiDpi(16, 16);
    hiDpi.fill(Qt::red);
    hiDpi.setDevicePixelRatio(2.0);
    button.icon = QIcon(hiDpi);
    button.iconSize = QSize(8, 8);
    const auto items = draw(QStyle::CE_PushButtonLabel, button, &wrap);
    const auto pictures = only(items, Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].rect.size(), QSizeF(8, 8));
    // The text wraps: more than one line within the button.
    const auto texts = only(items, Drawn::Text);
    EXPECT_GE(texts.size(), 2u);
    for (const Drawn& t : texts)
        EXPECT_GT(t.point.x(), pictures[0].rect.right());
}

TEST_F(UiControls, LabelWithoutAFittingOptionDrawsNothing)
{
    // A bare QStyleOption lacks the fields each element needs, so each element must draw nothing
    // with it, as must a button option of version 0 and a null option.
    QStyleOption plain;
    plain.rect = QRect(0, 0, 50, 20);
    for (const auto element : {QStyle::CE_PushButtonLabel, QStyle::CE_TabBarTabShape, QStyle::CE_MenuItem,
                               QStyle::CE_ProgressBarContents, QStyle::CE_ScrollBarSlider, QStyle::CE_HeaderSection,
                               QStyle::CE_ToolBar, QStyle::CE_ShapedFrame, QStyle::CE_ComboBoxLabel})
        EXPECT_TRUE(draw(element, plain).empty()) << int(element);
    QStyleOptionButton old;
    old.version = 0;
    old.rect = QRect(0, 0, 50, 20);
    old.text = QStringLiteral("Old");
    EXPECT_TRUE(draw(QStyle::CE_PushButtonLabel, old).empty());
    RecordingDevice device;
    QPainter painter(&device);
    style->drawControl(QStyle::CE_MenuItem, nullptr, &painter);
    painter.end();
    EXPECT_TRUE(device.items.empty());
}

// --- every element leaves the painter as it found it --------------------------

struct ControlCase {
    // One row of the painter-state sweep: a name for the trace, the element, a factory for its
    // option, and the shape property value, or nullptr for no property.
    const char* name;
    QStyle::ControlElement element;
    std::function<std::shared_ptr<QStyleOption>(const QPalette&)> make;
    const char* shape;
};

// Wraps a setup function into a factory returning the option as a shared QStyleOption, so cases
// with different option types fit one table.
template <class T>
std::function<std::shared_ptr<QStyleOption>(const QPalette&)> make(std::function<void(T&)> setUp)
{
    return [setUp](const QPalette& palette) {
        auto o = std::make_shared<T>();
        // Every option starts from the same rect and an enabled, hovered, selected, horizontal
        // state; setUp then changes only the fields its case needs.
        o->rect = QRect(4, 5, 120, 24);
        o->state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_Horizontal;
        o->palette = palette;
        setUp(*o);
        return o;
    };
}

// Each element is drawn at three scales, with and without shapes, and must leave the painter as it
// found it; an empty string from changedByDrawing is the pass condition.
TEST_F(UiControls, EveryElementLeavesThePainterAsItFoundIt)
{
    using S = QStyle;
    const auto progress = [](QStyleOptionProgressBar& b) {
        b.maximum = 100;
        b.progress = 40;
        b.text = QStringLiteral("40%");
    };
    const auto vertical = [](QStyleOptionProgressBar& b) {
        b.maximum = 100;
        b.progress = 40;
        b.orientation = Qt::Vertical;
    };
    const auto slider = [](QStyleOptionSlider& s) { s.orientation = Qt::Horizontal; };
    const auto tab = [](QStyleOptionTab& t) {
        t.shape = QTabBar::TriangularWest;
        t.text = QStringLiteral("Tab");
    };
    const auto tabNorth = [](QStyleOptionTab& t) {
        t.shape = QTabBar::TriangularNorth;
        t.text = QStringLiteral("Tab");
    };
    const auto menu = [](QStyleOptionMenuItem& m) {
        m.text = QStringLiteral("Open\tCtrl+O");
        m.checkType = QStyleOptionMenuItem::NonExclusive;
        m.checked = true;
        m.menuItemType = QStyleOptionMenuItem::SubMenu;
        m.font.setBold(true);
    };
    const auto separator = [](QStyleOptionMenuItem& m) {
        m.text = QStringLiteral("Group");
        m.menuItemType = QStyleOptionMenuItem::Separator;
        m.font.setItalic(true);
    };
    const auto button = [](QStyleOptionButton& b) {
        b.text = QStringLiteral("Render");
        b.features = QStyleOptionButton::Flat | QStyleOptionButton::HasMenu;
    };
    const auto header = [](QStyleOptionHeader& h) {
        h.text = QStringLiteral("Name");
        h.sortIndicator = QStyleOptionHeader::SortDown;
    };
    const auto bar = [](QStyleOptionToolBar& t) {
        t.lineWidth = 1;
        t.toolBarArea = Qt::BottomToolBarArea;
    };
    const auto combo = [](QStyleOptionComboBox& c) { c.currentText = QStringLiteral("Oil Art"); };
    const auto box = [](QStyleOptionFrame& f) {
        f.frameShape = QFrame::HLine;
        f.lineWidth = 2;
    };
    const auto nothing = [](QStyleOption&) {};
    // Some setups appear twice with a different shape, because shapes take other drawing paths,
    // such as wrapped labels, framed tool bars or ScrollMidi grips.
    const ControlCase cases[] = {
        {"PushButton", S::CE_PushButton, make<QStyleOptionButton>(button), nullptr},
        {"PushButtonLabelWrap", S::CE_PushButtonLabel, make<QStyleOptionButton>(button), "PushWrapText"},
        {"TabWest", S::CE_TabBarTab, make<QStyleOptionTab>(tab), nullptr},
        {"TabNorthBorderOver", S::CE_TabBarTab, make<QStyleOptionTab>(tabNorth), "BorderOver"},
        {"MenuItem", S::CE_MenuItem, make<QStyleOptionMenuItem>(menu), "IconMenu"},
        {"MenuSeparator", S::CE_MenuItem, make<QStyleOptionMenuItem>(separator), nullptr},
        {"MenuBarItem", S::CE_MenuBarItem, make<QStyleOptionMenuItem>(menu), nullptr},
        {"ComboBoxLabel", S::CE_ComboBoxLabel, make<QStyleOptionComboBox>(combo), nullptr},
        {"ProgressBar", S::CE_ProgressBar, make<QStyleOptionProgressBar>(progress), nullptr},
        {"ProgressBarVertical", S::CE_ProgressBar, make<QStyleOptionProgressBar>(vertical), nullptr},
        {"ScrollAddLine", S::CE_ScrollBarAddLine, make<QStyleOptionSlider>(slider), "ScrollOver"},
        {"ScrollSubLine", S::CE_ScrollBarSubLine, make<QStyleOptionSlider>(slider), nullptr},
        {"ScrollAddPage", S::CE_ScrollBarAddPage, make<QStyleOptionSlider>(slider), nullptr},
        {"ScrollSlider", S::CE_ScrollBarSlider, make<QStyleOptionSlider>(slider), "ScrollMidi"},
        {"Header", S::CE_Header, make<QStyleOptionHeader>(header), nullptr},
        {"ToolBar", S::CE_ToolBar, make<QStyleOptionToolBar>(bar), nullptr},
        {"ToolBarFramed", S::CE_ToolBar, make<QStyleOptionToolBar>(bar), "ToolBar"},
        {"ToolBoxTabShape", S::CE_ToolBoxTabShape, make<QStyleOptionToolBox>([](QStyleOptionToolBox&) {}), nullptr},
        {"SizeGrip", S::CE_SizeGrip, make<QStyleOption>(nothing), nullptr},
        {"Splitter", S::CE_Splitter, make<QStyleOption>(nothing), nullptr},
        {"ShapedFrame", S::CE_ShapedFrame, make<QStyleOptionFrame>(box), nullptr},
    };
    const QPalette palette = style->standardPalette();
    for (const double scale : {1.0, 1.5, 2.0}) {
        // The scale is set before the cases run, so every option below is drawn at it.
        style->setStyleScale(scale);
        for (const ControlCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // A fresh widget per case keeps one case's shape property from reaching the next.
            QWidget widget;
            if (c.shape)
                widget.setProperty(selvoShapeProperty, QString::fromLatin1(c.shape));
            // The option is built anew for each draw from the same palette.
            const auto o = c.make(palette);
            EXPECT_EQ(changedByDrawing([&](QPainter* painter) { style->drawControl(c.element, o.get(), painter, &widget); }), "");
        }
    }
}

} // namespace
