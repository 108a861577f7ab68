// Control drawing of the flat style, asserted on a recording device: the
// routing, push-button labels, tab shapes and labels in every orientation,
// menu items and the menu bar, header sections, the scroll-bar slider, the
// combo-box label and shaped frames; the fake-disabled substitution and the
// painter given back as it came (antialiasing, pen and clip included).

#include "ExtendedElements.h"
#include "FlatDrawingConstants.h"
#include "FlatDrawingTest.h"
#include "FlatStyleComplex.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "StyleDrawingTest.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QFrame>
#include <QPainter>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;

namespace {

// Test fixture drawing with a ModernStyle. The constructor builds it anew for each test, so a
// scale set in one test does not reach another.
class UiFlatControls : public UiTest::StyleDrawingTest {
protected:
    UiFlatControls() { style = std::make_unique<ModernStyle>(); }

    // Reads a colour from the style's extended palette with a fallback, so the expectations follow
    // the colours the style itself resolves.
    QColor extended(Skin::ColorId id, const QColor& fallback) const
    {
        return style->extendedPalette()->getColor(id, fallback);
    }

    // The recorded line items in drawing order, converted to integer lines for exact comparison.
    static std::vector<QLine> lines(const std::vector<Drawn>& items)
    {
        std::vector<QLine> out;
        for (const Drawn& d : only(items, Drawn::Line))
            out.push_back(d.line.toLine());
        return out;
    }

    // Draws on a painter with antialiasing on and then off; what the
    // drawing left changed in either case ("" for nothing).
    static std::string changedWithAntialiasing(const std::function<void(QPainter*)>& drawing)
    {
        // Runs the drawing twice, antialiasing on and then off. Each run appends
        // changedByDrawing's report and a note if the render hints were changed.
        std::string out;
        for (const bool antialiased : {true, false}) {
            std::string hint;
            out += changedByDrawing([&](QPainter* painter) {
                // The painter's own hints are saved so they can be put back after the check.
                const QPainter::RenderHints original = painter->renderHints();
                painter->setRenderHint(QPainter::Antialiasing, antialiased);
                const QPainter::RenderHints given = painter->renderHints();
                drawing(painter);
                // The hints are compared with those the drawing was given, not with the original
                // ones, so only a change made by the drawing is reported.
                if (painter->renderHints() != given)
                    hint = antialiased ? " antialiasing (was on)" : " antialiasing (was off)";
                // Clearing every hint and then setting the saved ones returns the painter as it
                // came, so changedByDrawing does not report the hint this helper set. A hint the
                // drawing left changed shows up only through the note.
                painter->setRenderHints(painter->renderHints(), false);
                painter->setRenderHints(original, true);
            });
            out += hint;
        }
        return out;
    }

    // An enabled tab option, selected on request, with the text "Brush" in the given rectangle,
    // which is 80 by 26 at (10, 10) by default.
    QStyleOptionTab tabOption(QTabBar::Shape shape, bool selected, const QRect& rect = QRect(10, 10, 80, 26)) const
    {
        auto o = option<QStyleOptionTab>(rect, QStyle::State_Enabled | (selected ? QStyle::State_Selected
                                                                                 : QStyle::State_None));
        o.shape = shape;
        o.text = QStringLiteral("Brush");
        return o;
    }
};

// --- routing -----------------------------------------------------------------

TEST_F(UiFlatControls, OwnElementsDrawNothingForAMissingOrWrongOption)
{
    // Elements the flat style draws itself; each must draw nothing when given the wrong option
    // type or none at all.
    const QStyle::ControlElement elements[] = {
        QStyle::CE_PushButtonLabel, QStyle::CE_TabBarTab,     QStyle::CE_TabBarTabShape,
        QStyle::CE_TabBarTabLabel,  QStyle::CE_MenuItem,      QStyle::CE_HeaderSection,
        QStyle::CE_HeaderLabel,     QStyle::CE_ScrollBarSlider, QStyle::CE_ComboBoxLabel,
        QStyle::CE_ShapedFrame,     QStyle::CE_ScrollBarAddLine, QStyle::CE_ScrollBarSubLine,
    };
    // A plain option is the wrong type for each of them.
    const auto plain = option<QStyleOption>(QRect(0, 0, 80, 24));
    for (const QStyle::ControlElement element : elements) {
        EXPECT_TRUE(draw(element, plain).empty()) << element;
        EXPECT_TRUE(record([&](QPainter* p) { style->drawControl(element, nullptr, p, nullptr); }).empty())
            << element;
    }
    // Options older than the element reads draw nothing either.
    auto oldTab = tabOption(QTabBar::RoundedNorth, true);
    // Version 2 is older than the tab option this element reads.
    oldTab.version = 2;
    EXPECT_TRUE(draw(QStyle::CE_TabBarTab, oldTab).empty());
    auto oldFrame = option<QStyleOptionFrame>(QRect(0, 0, 80, 24));
    oldFrame.frameShape = QFrame::Box;
    oldFrame.lineWidth = 1;
    oldFrame.version = 2;
    EXPECT_TRUE(draw(QStyle::CE_ShapedFrame, oldFrame).empty());
    // A tab shape beyond the eight Qt knows draws no shape.
    auto tab = tabOption(QTabBar::RoundedNorth, false);
    UiTest::storeShapeNumber(tab.shape, 8);
    EXPECT_TRUE(draw(QStyle::CE_TabBarTabShape, tab).empty());
}

// The flat scroll bar has no arrow buttons: the add-line and sub-line elements draw nothing, even
// when enabled and hovered.
TEST_F(UiFlatControls, ArrowButtonsOfTheFlatScrollBarDrawNothing)
{
    auto bar = option<QStyleOptionSlider>(QRect(0, 0, 15, 15), QStyle::State_Enabled | QStyle::State_MouseOver);
    EXPECT_TRUE(draw(QStyle::CE_ScrollBarAddLine, bar).empty());
    EXPECT_TRUE(draw(QStyle::CE_ScrollBarSubLine, bar).empty());
}

// A progress bar groove is not one of the flat style's own elements. Its drawing must match the
// skinned SelvoStyle's in item count, and in rect and pen colour for the first item.
TEST_F(UiFlatControls, OtherElementsAreTheSkinnedStylesDrawing)
{
    SelvoStyle skinned;
    QStyleOptionProgressBar bar = option<QStyleOptionProgressBar>(QRect(0, 0, 120, 20));
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = 50;
    const auto flat = draw(QStyle::CE_ProgressBarGroove, bar);
    const auto reference = record([&](QPainter* p) { skinned.drawControl(QStyle::CE_ProgressBarGroove, &bar, p); });
    ASSERT_EQ(flat.size(), reference.size());
    ASSERT_FALSE(flat.empty());
    EXPECT_EQ(flat[0].rect, reference[0].rect);
    EXPECT_EQ(flat[0].penColor(), reference[0].penColor());
}

// CE_PopupPanel drawn through drawControl must match a direct call to drawFlatExtendedControl with
// the same option and widget.
TEST_F(UiFlatControls, KitElementsReachTheFlatKitDrawing)
{
    QWidget parent;
    QWidget widget(&parent);
    widget.resize(120, 40);
    const auto panel = option<QStyleOption>(QRect(0, 0, 120, 40));
    const auto viaStyle = draw(QStyle::ControlElement(CE_PopupPanel), panel, &widget);
    const auto direct = record([&](QPainter* p) {
        drawFlatExtendedControl(static_cast<const ModernStyle&>(*style), QStyle::ControlElement(CE_PopupPanel),
                                &panel, p, &widget);
    });
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(viaStyle.size(), direct.size());
    EXPECT_EQ(viaStyle[0].rect, direct[0].rect);
    EXPECT_EQ(viaStyle[0].brushColor(), direct[0].brushColor());
}

// --- push-button labels --------------------------------------------------------

TEST_F(UiFlatControls, PushLabelColourFollowsHoverAndPressWhileEnabled)
{
    // Each case names the option state, the colour group made current in the palette, and the role
    // whose colour the label text must use.
    struct Case {
        const char* name;
        QStyle::State state;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    // Hover, press and On switch an enabled label to HighlightedText. Hover without State_Enabled
    // keeps ButtonText, read from the Disabled group.
    const Case cases[] = {
        {"normal", QStyle::State_Enabled, QPalette::Active, QPalette::ButtonText},
        {"hovered", QStyle::State_Enabled | QStyle::State_MouseOver, QPalette::Active, QPalette::HighlightedText},
        {"pressed", QStyle::State_Enabled | QStyle::State_Sunken, QPalette::Active, QPalette::HighlightedText},
        {"on", QStyle::State_Enabled | QStyle::State_On, QPalette::Active, QPalette::HighlightedText},
        {"disabled and hovered", QStyle::State_MouseOver, QPalette::Disabled, QPalette::ButtonText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = option<QStyleOptionButton>(QRect(0, 0, 100, 24), c.state);
        // Making the group current lets the disabled case read its colours from the Disabled
        // group.
        button.palette.setCurrentColorGroup(c.group);
        button.text = QStringLiteral("Render");
        const auto texts = only(draw(QStyle::CE_PushButtonLabel, button), Drawn::Text);
        ASSERT_FALSE(texts.empty());
        // Disabled text may be etched first; the last one is the text itself.
        EXPECT_EQ(texts.back().penColor(), button.palette.color(c.group, c.role));
    }
}

// A flat push button only hovered has no accent body behind its label (the
// bevel lays a faint button-coloured wash): white highlighted text there was
// unreadable in the light flat palette. Pressed or checked, the body is the
// accent again and so is the text colour.
TEST_F(UiFlatControls, FlatPushButtonKeepsButtonTextWhileOnlyHovered)
{
    // A flat button that is only hovered keeps ButtonText; adding a press or On turns it to
    // HighlightedText.
    struct Case {
        const char* name;
        QStyle::State state;
        QPalette::ColorRole role;
    };
    const Case cases[] = {
        {"hovered", QStyle::State_Enabled | QStyle::State_MouseOver, QPalette::ButtonText},
        {"hovered and pressed", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken,
         QPalette::HighlightedText},
        {"hovered and on", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_On,
         QPalette::HighlightedText},
        {"pressed", QStyle::State_Enabled | QStyle::State_Sunken, QPalette::HighlightedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = option<QStyleOptionButton>(QRect(0, 0, 100, 24), c.state);
        button.features = QStyleOptionButton::Flat;
        button.text = QStringLiteral("Render");
        // The two colours are set far apart so that the expected role can be told from the other.
        button.palette.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
        button.palette.setColor(QPalette::ButtonText, QColor(20, 20, 20));
        const auto texts = only(draw(QStyle::CE_PushButtonLabel, button), Drawn::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().penColor(), button.palette.color(c.role));
    }
}

// The PushWrapText shape, read from the widget's "selvoShape" property, wraps a long label over
// several text items. Without the widget the same text is a single item.
TEST_F(UiFlatControls, WrapTextShapeWrapsTheLabel)
{
    QWidget wrapping;
    wrapping.setProperty("selvoShape", QStringLiteral("PushWrapText"));
    auto button = option<QStyleOptionButton>(QRect(0, 0, 80, 60));
    button.text = QStringLiteral("Render the whole clip now");
    EXPECT_GT(only(draw(QStyle::CE_PushButtonLabel, button, &wrapping), Drawn::Text).size(), 1u);
    EXPECT_EQ(only(draw(QStyle::CE_PushButtonLabel, button), Drawn::Text).size(), 1u);
}

// Icon and text are centred as one block made of the icon width, four pixels and the text width.
// In right-to-left layout the block is mirrored.
TEST_F(UiFlatControls, PushLabelIconSitsBeforeTheTextCentredTogether)
{
    QPixmap square(16, 16);
    square.fill(Qt::red);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto button = option<QStyleOptionButton>(QRect(0, 0, 120, 30));
        button.direction = direction;
        button.text = QStringLiteral("Go");
        button.icon = QIcon(square);
        button.iconSize = QSize(16, 16);
        const auto items = draw(QStyle::CE_PushButtonLabel, button);
        const auto pictures = only(items, Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        const int textWidth =
            button.fontMetrics.boundingRect(button.rect, Qt::AlignVCenter | Qt::TextShowMnemonic, button.text).width();
        // For example, a text 30 pixels wide makes the block 50 wide and puts the icon at x (120 -
        // 50) / 2 = 35.
        const int x = (120 - (16 + textWidth + 4)) / 2;
        // The label's rectangle reaches one pixel above the button.
        const QRect expected = QStyle::visualRect(direction, QRect(0, -1, 120, 31), QRect(x, -1 + (31 - 16) / 2, 16, 16));
        EXPECT_EQ(pictures[0].rect.toRect(), expected) << direction;
        const auto texts = only(items, Drawn::Text);
        ASSERT_EQ(texts.size(), 1u);
        // Left to right, the text starts at least four pixels past the icon. Right to left, it
        // starts more than four pixels left of the icon.
        if (direction == Qt::LeftToRight)
            EXPECT_GE(texts[0].point.x(), expected.right() + 4);
        else
            EXPECT_LT(texts[0].point.x(), expected.left() - 4);
    }
}

TEST_F(UiFlatControls, MenuIndicatorTakesItsWidthFromTheLabelOnTheReadingEnd)
{
    // The indicator width must be positive for the shift to be seen at all.
    const int indicator = style->pixelMetric(QStyle::PM_MenuButtonIndicator);
    ASSERT_GT(indicator, 0);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto button = option<QStyleOptionButton>(QRect(0, 0, 120, 24));
        button.direction = direction;
        button.text = QStringLiteral("Render");
        const auto plain = only(draw(QStyle::CE_PushButtonLabel, button), Drawn::Text);
        button.features = QStyleOptionButton::HasMenu;
        const auto withMenu = only(draw(QStyle::CE_PushButtonLabel, button), Drawn::Text);
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(withMenu.size(), 1u);
        // The centred text moves half the indicator away from it.
        const double shift = withMenu[0].point.x() - plain[0].point.x();
        // Left to right, the text moves left by half the indicator; right to left, it moves right.
        // A 12-pixel indicator, for example, shifts it by 6 either way, within one pixel.
        EXPECT_NEAR(shift, direction == Qt::LeftToRight ? -indicator / 2.0 : indicator / 2.0, 1.0) << direction;
    }
}

// --- tabs ----------------------------------------------------------------------

TEST_F(UiFlatControls, UnselectedNorthTabIsFilledAndLinedBelowItsShape)
{
    // An unselected north tab draws one antialiased shape path, filled with the tab shadow colour
    // and edged with the line shadow colour, plus one line on the pane side.
    const auto tab = tabOption(QTabBar::RoundedNorth, false);
    const QPalette& palette = tab.palette;
    const auto items = draw(QStyle::CE_TabBarTabShape, tab);
    const auto paths = only(items, Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    // Box (x1, y1)-(x2 - 1, y2 - 2) = (10, 10)-(88, 33).
    EXPECT_EQ(paths[0].path.boundingRect(), QRectF(10, 10, 79, 24));
    EXPECT_EQ(paths[0].brushColor(), extended(Skin::TabShadow, palette.color(QPalette::Mid)));
    EXPECT_EQ(paths[0].penColor(), extended(Skin::TabLineShadow, palette.color(QPalette::Light)));
    EXPECT_TRUE(paths[0].state.hints & QPainter::Antialiasing);
    // The path is clipped to the tab's own rectangle.
    EXPECT_EQ(paths[0].state.clip, QRegion(tab.rect));
    // The line runs along y 34, one row above the rect's last row 35, from the left edge 10 to the
    // right edge 89, in the tab line highlight colour.
    EXPECT_EQ(lines(items), (std::vector<QLine>{QLine(10, 34, 89, 34)}));
    EXPECT_EQ(only(items, Drawn::Line)[0].penColor(), extended(Skin::TabLineHighlight, palette.color(QPalette::Dark)));
}

TEST_F(UiFlatControls, UnselectedTabsDrawTheirPaneLineWhereTheClipShowsIt)
{
    // Each shape draws its pane line on the pane side: north at the bottom, south at the top, west
    // at the right and east at the left.
    struct Case {
        QTabBar::Shape shape;
        QRect rect;
        QLine line;
    };
    // The vertical tabs are 26 by 80; their lines run from y 9 to 88, one pixel above the tab's
    // own span of 10 to 89.
    const Case cases[] = {
        {QTabBar::RoundedNorth, QRect(10, 10, 80, 26), QLine(10, 34, 89, 34)},
        {QTabBar::TriangularSouth, QRect(10, 10, 80, 26), QLine(10, 10, 89, 10)},
        {QTabBar::RoundedWest, QRect(10, 10, 26, 80), QLine(35, 9, 35, 88)},
        {QTabBar::TriangularEast, QRect(10, 10, 26, 80), QLine(10, 9, 10, 88)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto drawn = only(draw(QStyle::CE_TabBarTabShape, tabOption(c.shape, false, c.rect)), Drawn::Line);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].line.toLine(), c.line);
        // The line lies inside the tab's own rectangle, where the clip keeps it.
        EXPECT_TRUE(drawn[0].state.clip.contains(drawn[0].line.center().toPoint()));
    }
}

// A selected tab takes its active colour from the widget's Tab_ActiveColorProperty, here given as
// a colour string. The colour is used for both the fill and the opening line on the pane side.
TEST_F(UiFlatControls, SelectedTabTakesTheWidgetsActiveColourAndOpensTowardsThePane)
{
    QWidget bar;
    bar.setProperty(FlatDraw::Tab_ActiveColorProperty, QStringLiteral("#2a6f97"));
    struct Case {
        QTabBar::Shape shape;
        QRect rect;
        QLine opening;
    };
    // Boxes: north (10,10)-(88,33), south (10,9)-(88,34), west (10,10)-(35,88),
    // east (9,10)-(34,88).
    const Case cases[] = {
        {QTabBar::RoundedNorth, QRect(10, 10, 80, 26), QLine(11, 33, 87, 33)},
        {QTabBar::TriangularSouth, QRect(10, 10, 80, 26), QLine(11, 9, 87, 9)},
        {QTabBar::RoundedWest, QRect(10, 10, 26, 80), QLine(35, 11, 35, 87)},
        {QTabBar::TriangularEast, QRect(10, 10, 26, 80), QLine(9, 11, 9, 87)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto items = draw(QStyle::CE_TabBarTabShape, tabOption(c.shape, true, c.rect), &bar);
        const auto paths = only(items, Drawn::Path);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].brushColor(), QColor(QStringLiteral("#2a6f97")));
        const auto drawnLines = only(items, Drawn::Line);
        ASSERT_EQ(drawnLines.size(), 1u);
        // The opening line spans the box one pixel in from each end: the north box from 10 to 88
        // gives a line from 11 to 87.
        EXPECT_EQ(drawnLines[0].line.toLine(), c.opening);
        EXPECT_EQ(drawnLines[0].penColor(), QColor(QStringLiteral("#2a6f97")));
    }
    // Without the property: the extended active-tab colour.
    const auto tab = tabOption(QTabBar::RoundedNorth, true);
    // Without the widget, the fill is the extended active tab header colour, falling back to Dark.
    const auto paths = only(draw(QStyle::CE_TabBarTabShape, tab), Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].brushColor(), extended(Skin::ActiveTabHeaderColor, tab.palette.color(QPalette::Dark)));
    // A value that is no colour gives an invalid one.
    bar.setProperty(FlatDraw::Tab_ActiveColorProperty, QVariant::fromValue(QSize(1, 1)));
    // A QSize value cannot be read as a colour, so the brush colour comes out invalid.
    const auto odd = only(draw(QStyle::CE_TabBarTabShape, tab, &bar), Drawn::Path);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_FALSE(odd[0].state.brush.color().isValid());
}

// At three scales and in each orientation, a tab's shape must fill the box's corners on the pane
// side and cut away the two corners opposite it.
TEST_F(UiFlatControls, TabCornersAreSquareOnThePaneSideInEveryOrientation)
{
    struct Case {
        QTabBar::Shape shape;
        QRect rect;
        // Corner points of the box, just inside: pane side first.
        QPointF square1, square2, round1, round2;
    };
    const Case cases[] = {
        // North box (10,10)-(88,33): pane below.
        {QTabBar::RoundedNorth, QRect(10, 10, 80, 26), {10.2, 33.8}, {88.8, 33.8}, {10.2, 10.2}, {88.8, 10.2}},
        // South box (10,9)-(88,34): pane above.
        {QTabBar::RoundedSouth, QRect(10, 10, 80, 26), {10.2, 9.2}, {88.8, 9.2}, {10.2, 34.8}, {88.8, 34.8}},
        // West box (10,10)-(35,88): pane to the right.
        {QTabBar::TriangularWest, QRect(10, 10, 26, 80), {35.8, 10.2}, {35.8, 88.8}, {10.2, 10.2}, {10.2, 88.8}},
        // East box (9,10)-(34,88): pane to the left.
        {QTabBar::RoundedEast, QRect(10, 10, 26, 80), {9.2, 10.2}, {9.2, 88.8}, {34.8, 10.2}, {34.8, 88.8}},
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        // The scale changes for the rest of this test only, since the fixture builds a new style
        // for each test.
        style->setStyleScale(scale);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.shape << " at " << scale);
            const auto paths = only(draw(QStyle::CE_TabBarTabShape, tabOption(c.shape, false, c.rect)), Drawn::Path);
            ASSERT_EQ(paths.size(), 1u);
            // The points lie 0.2 pixels inside each corner: a square corner covers them, and the
            // rounded corners drawn here leave them outside.
            const QPainterPath& path = paths[0].path;
            EXPECT_TRUE(path.contains(c.square1));
            EXPECT_TRUE(path.contains(c.square2));
            EXPECT_FALSE(path.contains(c.round1));
            EXPECT_FALSE(path.contains(c.round2));
        }
    }
}

// Tab labels use WindowText when unselected and HighlightedText when selected; side tabs are drawn
// through a rotated transform.
TEST_F(UiFlatControls, TabLabelIsHighlightedWhenSelectedAndRotatedForSideTabs)
{
    const auto plain = only(draw(QStyle::CE_TabBarTabLabel, tabOption(QTabBar::RoundedNorth, false)), Drawn::Text);
    ASSERT_EQ(plain.size(), 1u);
    const QPalette palette = style->standardPalette();
    EXPECT_EQ(plain[0].penColor(), palette.color(QPalette::WindowText));
    const auto selected = only(draw(QStyle::CE_TabBarTabLabel, tabOption(QTabBar::RoundedNorth, true)), Drawn::Text);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].penColor(), palette.color(QPalette::HighlightedText));

    const auto west =
        only(draw(QStyle::CE_TabBarTabLabel, tabOption(QTabBar::RoundedWest, false, QRect(10, 10, 26, 80))), Drawn::Text);
    ASSERT_EQ(west.size(), 1u);
    // Turned a quarter left about the tab's bottom-left corner.
    EXPECT_EQ(west[0].state.transform, QTransform().translate(10, 90).rotate(-90));
    const auto east =
        only(draw(QStyle::CE_TabBarTabLabel, tabOption(QTabBar::RoundedEast, false, QRect(10, 10, 26, 80))), Drawn::Text);
    ASSERT_EQ(east.size(), 1u);
    // East tabs turn a quarter right about the top-right corner, at x 10 + 26 = 36.
    EXPECT_EQ(east[0].state.transform, QTransform().translate(36, 10).rotate(90));
}

// On a real tab bar, the selected tab's label is drawn bold and elided again to fit, ending in the
// ellipsis character U+2026. An unselected tab keeps the painter's weight.
TEST_F(UiFlatControls, SelectedTabOfATabBarIsReElidedInBold)
{
    QTabBar bar;
    bar.addTab(QStringLiteral("A very long tab title that cannot fit"));
    bar.setElideMode(Qt::ElideRight);
    bar.setCurrentIndex(0);
    auto tab = tabOption(QTabBar::RoundedNorth, true, QRect(0, 0, 90, 26));
    // The label comes from the bar, so the style works from the bar's own tab text.
    tab.text = bar.tabText(0);
    const auto texts = only(draw(QStyle::CE_TabBarTab, tab, &bar), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].text.endsWith(QChar(0x2026))) << texts[0].text.toStdString();
    EXPECT_EQ(texts[0].state.font.weight(), int(QFont::Bold));
    EXPECT_EQ(texts[0].penColor(), tab.palette.color(QPalette::HighlightedText));
    // Unselected tabs keep the painter's weight.
    const auto plain = only(draw(QStyle::CE_TabBarTab, tabOption(QTabBar::RoundedNorth, false)), Drawn::Text);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0].state.font.weight(), int(QFont::Bold));
}

// --- menus ---------------------------------------------------------------------

QStyleOptionMenuItem separator(QStyleOptionMenuItem item, Qt::LayoutDirection direction)
{
    // Turns a copy of the given item into a separator titled "Strokes", with the given direction
    // and a default font.
    item.menuItemType = QStyleOptionMenuItem::Separator;
    item.text = QStringLiteral("Strokes");
    item.direction = direction;
    item.font = QFont();
    return item;
}

TEST_F(UiFlatControls, SeparatorTitleSitsAtTheStartAndTheLineAfterIt)
{
    const auto base = option<QStyleOptionMenuItem>(QRect(0, 0, 200, 20));
    for (const double scale : {1.0, 1.5, 2.0}) {
        style->setStyleScale(scale);
        // The margin m is int(5 * scale), and l is m plus the title's width.
        const int m = static_cast<int>(5 * scale);
        const int l = m + base.fontMetrics.horizontalAdvance(QStringLiteral("Strokes"));
        const auto ltr = draw(QStyle::CE_MenuItem, separator(base, Qt::LeftToRight));
        // Left to right, the title sits at the start and the line runs from m + l to the far end,
        // at y 9 of a 20-pixel row. At scale 1 with a 40-pixel title, m is 5 and l is 45, giving a
        // line from 50 to 196.
        EXPECT_EQ(lines(ltr), (std::vector<QLine>{QLine(m + l, 9, 199 - m + 2, 9)})) << scale;
        ASSERT_EQ(only(ltr, Drawn::Line).size(), 1u);
        EXPECT_EQ(only(ltr, Drawn::Line)[0].penColor(), extended(Skin::MenuAndComboboxSplittersColor, QColor(Qt::black)));
        const auto rtl = draw(QStyle::CE_MenuItem, separator(base, Qt::RightToLeft));
        // Right to left, the title is at the right end and the line runs from m towards it; the
        // same numbers give a line from 5 to 151.
        EXPECT_EQ(lines(rtl), (std::vector<QLine>{QLine(m, 9, 199 - m - l + 2, 9)})) << scale;
    }
}

// In an IconMenu a checked icon is backed by a square. The square is fully opaque normally and
// half transparent while the item is selected.
TEST_F(UiFlatControls, CheckedIconOfAnIconMenuGetsASquareHalfClearWhileSelected)
{
    QWidget menu;
    menu.setProperty("selvoShape", QStringLiteral("IconMenu"));
    QPixmap square(16, 16);
    square.fill(Qt::blue);
    for (const double scale : {1.0, 2.0}) {
        style->setStyleScale(scale);
        for (const bool selected : {false, true}) {
            auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 200, 40));
            if (selected)
                item.state |= QStyle::State_Selected;
            item.text = QStringLiteral("Brush");
            item.icon = QIcon(square);
            item.checkType = QStyleOptionMenuItem::NonExclusive;
            item.checked = true;
            item.maxIconWidth = 30;
            item.font = QFont();
            const int small = style->pixelMetric(QStyle::PM_SmallIconSize, &item, &menu);
            // The square's side is the icon column width of 30 less int(4 * scale), but never
            // below the small icon size. At scale 2 with a small icon size of 16, that is 30 - 8 =
            // 22.
            const int side = std::max(30 - static_cast<int>(4 * scale), small);
            const int d = static_cast<int>(scale);
            const auto rects = only(draw(QStyle::CE_MenuItem, item, &menu), Drawn::Rect);
            // The background, then the square behind the icon.
            ASSERT_EQ(rects.size(), 2u) << scale;
            // The square is centred vertically at the item's left, clipped to the item, and drawn
            // inset by int(scale) on every side. A side of 22 at scale 2 gives the box (0, 9, 22,
            // 22) and a drawn rect of (2, 11, 18, 18).
            const QRect box = QRect(0, (40 - side) / 2, side, side).intersected(item.rect);
            EXPECT_EQ(rects[1].rect.toRect(), box.adjusted(d, d, -d, -d));
            EXPECT_NEAR(rects[1].state.brush.color().alphaF(), selected ? 0.5 : 1.0, 0.01);
        }
    }
}

// A selected, checkable sub-menu item must ask the style for exactly two primitives: a check mark
// at the start and a sub-menu arrow at the end, mirrored for right to left, at each scale.
TEST_F(UiFlatControls, MenuMarksAndSubMenuArrowsArePlacedByTheStyleOnEitherSide)
{
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << scale << " " << direction);
            // A new probe per case, so that primitives holds only this draw's calls.
            UiTest::ProbeStyle probe;
            probe.setStyleScale(scale);
            const QRect rect(0, 0, 200, 24);
            auto item = option<QStyleOptionMenuItem>(rect, QStyle::State_Enabled | QStyle::State_Selected);
            item.direction = direction;
            item.menuItemType = QStyleOptionMenuItem::SubMenu;
            item.checkType = QStyleOptionMenuItem::NonExclusive;
            item.text = QStringLiteral("Presets");
            item.font = QFont();
            record([&](QPainter* p) { probe.drawControl(QStyle::CE_MenuItem, &item, p, nullptr); });
            ASSERT_EQ(probe.primitives.size(), 2u);

            // At scale 1 the mark is a 13-pixel square at (2, 5); at scale 2 it is a 25-pixel
            // square at (4, -1).
            const int side = static_cast<int>(12 * scale + 1);
            const QRect mark(static_cast<int>(2 * scale), static_cast<int>(11 - 12 * scale / 2), side, side);
            EXPECT_EQ(probe.primitives[0].element, int(QStyle::PE_IndicatorMenuCheckMark));
            EXPECT_EQ(probe.primitives[0].rect, QStyle::visualRect(direction, rect, mark));
            EXPECT_TRUE(probe.primitives[0].state & QStyle::State_MouseOver) << "selected items light the mark";

            // dim = 20: a 10 x 10 arrow, 8 pixels in from the end.
            const QRect arrow(QPoint(199 - 10 - 7, 12 - 5), QPoint(199 - 8, 12 - 5 + 10 - 1));
            // Right to left, the arrow points left and sits at the mirrored end.
            EXPECT_EQ(probe.primitives[1].element, int(direction == Qt::RightToLeft ? QStyle::PE_IndicatorArrowLeft
                                                                                     : QStyle::PE_IndicatorArrowRight));
            EXPECT_EQ(probe.primitives[1].rect, QStyle::visualRect(direction, rect, arrow));
        }
    }
}

// A menu bar item is drawn as a rounded highlight only when it is both selected and enabled; its
// text then takes the selected tab text colour.
TEST_F(UiFlatControls, MenuBarItemIsRoundedOnlyWhenSelectedAndEnabled)
{
    auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 60, 22), QStyle::State_Enabled | QStyle::State_Selected);
    item.text = QStringLiteral("File");
    const auto lit = draw(QStyle::CE_MenuBarItem, item);
    const auto paths = only(lit, Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    // The path covers the rect up to its last pixel, from (0, 0) to (59, 21).
    EXPECT_EQ(paths[0].path.boundingRect(), QRectF(0, 0, 59, 21));
    EXPECT_EQ(paths[0].brushColor(), item.palette.color(QPalette::Highlight));
    const auto litText = only(lit, Drawn::Text);
    ASSERT_EQ(litText.size(), 1u);
    EXPECT_EQ(litText[0].penColor(), extended(Skin::TabSelectedTextColor, QColor(Qt::black)));

    // Selected but disabled: the plain window fill, the text in Text.
    item.state = QStyle::State_Selected;
    const auto dull = draw(QStyle::CE_MenuBarItem, item);
    EXPECT_TRUE(only(dull, Drawn::Path).empty());
    const auto fills = only(dull, Drawn::Rect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brushColor(), item.palette.color(QPalette::Window));
    // A background for any option; the text only for a menu item.
    const auto plain = draw(QStyle::CE_MenuBarItem, option<QStyleOption>(QRect(0, 0, 60, 22)));
    // Any option gets the background, but only a menu item option gets text.
    EXPECT_EQ(only(plain, Drawn::Rect).size(), 1u);
    EXPECT_TRUE(only(plain, Drawn::Text).empty());
}

// A fake-disabled menu bar is drawn as if enabled, with the active highlight. The caller's option
// keeps its state and its disabled colour group.
TEST_F(UiFlatControls, FakeDisabledMenuBarItemIsDrawnEnabledAndTheCallersOptionKept)
{
    QWidget bar;
    bar.setEnabled(false);
    StyleManager::SetFakeDisabled(&bar, 1, false);
    auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 60, 22), QStyle::State_Selected);
    item.palette.setCurrentColorGroup(QPalette::Disabled);
    item.text = QStringLiteral("File");
    const auto paths = only(draw(QStyle::CE_MenuBarItem, item, &bar), Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].brushColor(), item.palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_FALSE(item.state & QStyle::State_Enabled);
    EXPECT_EQ(item.palette.currentColorGroup(), QPalette::Disabled);
}

// --- headers -------------------------------------------------------------------

TEST_F(UiFlatControls, HeaderSectionsShareTheirBorderLine)
{
    // Each case gives a section's orientation and position, the outer border rect and the inner
    // fill rect.
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        QStyleOptionHeader::SectionPosition position;
        QRect outer;
        QRect inner;
    };
    const QRect r(20, 10, 80, 22);
    // A horizontal middle section starts one pixel left of its rect, at x 19, so its border
    // overlaps the previous section's. A lone section starts at its own x of 20, and a vertical
    // section starts one pixel up, at y 9. The right and bottom edges are 98 and 30, one short of
    // the rect's 99 and 31.
    const Case cases[] = {
        {"middle", Qt::Horizontal, QStyleOptionHeader::Middle, QRect(QPoint(19, 10), QPoint(98, 30)),
         QRect(QPoint(20, 11), QPoint(97, 29))},
        {"only", Qt::Horizontal, QStyleOptionHeader::OnlyOneSection, QRect(QPoint(20, 10), QPoint(98, 30)),
         QRect(QPoint(21, 11), QPoint(97, 29))},
        {"vertical", Qt::Vertical, QStyleOptionHeader::Middle, QRect(QPoint(20, 9), QPoint(98, 30)),
         QRect(QPoint(21, 10), QPoint(97, 29))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = option<QStyleOptionHeader>(r);
        header.orientation = c.orientation;
        header.position = c.position;
        const auto rects = only(draw(QStyle::CE_HeaderSection, header), Drawn::Rect);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].rect.toRect(), c.outer);
        // The inner rect is the outer one inset by one pixel on every side.
        EXPECT_EQ(rects[1].rect.toRect(), c.inner);
        // The outer rect is edged in the window border colour and filled with the window base
        // colour.
        EXPECT_EQ(rects[0].penColor(), extended(Skin::WindowBorder, QColor(Qt::black)));
        EXPECT_EQ(rects[0].brushColor(), extended(Skin::WindowBase, QColor(Qt::black)));
    }
}

// A view with the no-down-border property changes its header. The header draws one rect whose
// border is hidden in the base colour, a bottom line at y 31, a right edge at x 99, and its label
// at the left.
TEST_F(UiFlatControls, HeaderOfAViewWithoutDownBorderHasALowerLineARightEdgeAndALeftLabel)
{
    QWidget view;
    view.setProperty(FlatDraw::Header_NoDownBorderProperty, true);
    // The property is set on the parent view, while the style is given the child header widget.
    QWidget headerWidget(&view);
    auto header = option<QStyleOptionHeader>(QRect(20, 10, 80, 22));
    header.orientation = Qt::Horizontal;
    header.position = QStyleOptionHeader::Middle;
    header.text = QStringLiteral("Preset");
    const auto items = draw(QStyle::CE_HeaderSection, header, &headerWidget);
    const auto rects = only(items, Drawn::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].penColor(), extended(Skin::WindowBase, QColor(Qt::black)));
    // The bottom line runs from 19 to 98 on the rect's last row, and the right edge covers x 99
    // from y 10 to 31.
    EXPECT_EQ(lines(items), (std::vector<QLine>{QLine(19, 31, 98, 31), QLine(99, 10, 99, 31)}));

    const auto centred = only(draw(QStyle::CE_HeaderLabel, header), Drawn::Text);
    const auto left = only(draw(QStyle::CE_HeaderLabel, header, &headerWidget), Drawn::Text);
    ASSERT_EQ(centred.size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    // Next to the view, the label starts within two pixels of the section's left edge at 20.
    // Without the widget it is centred, more than 10 pixels further right.
    EXPECT_LT(left[0].point.x(), 22);
    EXPECT_GT(centred[0].point.x(), left[0].point.x() + 10);
}

// --- scroll-bar slider -----------------------------------------------------------

TEST_F(UiFlatControls, VerticalSliderLosesLessWidthWhereTheViewRemovedABorder)
{
    // Each case is a pair of border properties together with the expected x and width of the
    // slider path.
    struct Case {
        bool left, right;
        double x, width;
    };
    // A 12-pixel bar at x 0: left inset 1 or 2, right edge x2 - 1 or x2 - 2.
    const Case cases[] = {{false, false, 2, 8}, {true, true, 1, 10}, {true, false, 1, 9}, {false, true, 2, 9}};
    for (const Case& c : cases) {
        QWidget bar;
        bar.setProperty(FlatDraw::Slider_NoLeftBorderProperty, c.left);
        bar.setProperty(FlatDraw::Slider_NoRightBorderProperty, c.right);
        auto slider = option<QStyleOptionSlider>(QRect(0, 0, 12, 60));
        slider.orientation = Qt::Vertical;
        const auto paths = only(draw(QStyle::CE_ScrollBarSlider, slider, &bar), Drawn::Path);
        ASSERT_EQ(paths.size(), 1u);
        // Top and bottom are each inset 3 in a 60-pixel bar, giving y 3 and a height of 54. With
        // both borders kept the slider spans x 2 to 10; with both removed it spans 1 to 11.
        EXPECT_EQ(paths[0].path.boundingRect(), QRectF(c.x, 3, c.width, 54)) << c.left << c.right;
    }
}

// A horizontal slider is a pill inset by (3, 2) in a 60 by 12 bar and filled with Shadow. The fill
// is lightened by 110 under the mouse and by 120 when pressed.
TEST_F(UiFlatControls, HorizontalSliderIsAPillAndLightensUnderTheMouse)
{
    auto slider = option<QStyleOptionSlider>(QRect(0, 0, 60, 12));
    slider.orientation = Qt::Horizontal;
    const auto paths = only(draw(QStyle::CE_ScrollBarSlider, slider), Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    const QPainterPath& pill = paths[0].path;
    EXPECT_EQ(pill.boundingRect(), QRectF(3, 2, 54, 8));
    // Ends are half circles of radius 4: the corner is outside, the middle of
    // the end inside.
    EXPECT_FALSE(pill.contains(QPointF(3.3, 2.3)));
    EXPECT_TRUE(pill.contains(QPointF(3.3, 6.0)));
    EXPECT_EQ(paths[0].brushColor(), slider.palette.color(QPalette::Shadow));
    EXPECT_EQ(paths[0].penColor(), extended(Skin::SliderFrame, slider.palette.color(QPalette::Active, QPalette::Mid)));

    slider.state |= QStyle::State_MouseOver;
    EXPECT_EQ(only(draw(QStyle::CE_ScrollBarSlider, slider), Drawn::Path)[0].brushColor(),
              slider.palette.color(QPalette::Shadow).lighter(110));
    // Hover is still set, so the press's 120 takes precedence over the hover's 110.
    slider.state |= QStyle::State_Sunken;
    EXPECT_EQ(only(draw(QStyle::CE_ScrollBarSlider, slider), Drawn::Path)[0].brushColor(),
              slider.palette.color(QPalette::Shadow).lighter(120));
    // A view without a bottom border gives the slider that pixel.
    QWidget bar;
    bar.setProperty(FlatDraw::Header_NoDownBorderProperty, true);
    // The view's property extends the pill's height from 8 to 9.
    EXPECT_EQ(only(draw(QStyle::CE_ScrollBarSlider, slider, &bar), Drawn::Path)[0].path.boundingRect(),
              QRectF(3, 2, 54, 9));
}

// --- combo-box label -------------------------------------------------------------

TEST_F(UiFlatControls, ComboLabelIconOnAWindowCellAndTextOnlyWhenItFits)
{
    // An editable combo's label draws only the icon, on a window-coloured cell 20 pixels wide. A
    // non-editable one draws the text and no cell. A field too narrow for text after the icon
    // shows just the icon.
    QPixmap square(16, 16);
    square.fill(Qt::green);
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 120, 23));
    combo.currentIcon = QIcon(square);
    combo.iconSize = QSize(16, 16);
    combo.currentText = QStringLiteral("Oil Art");

    combo.editable = true;
    const auto editable = draw(QStyle::CE_ComboBoxLabel, combo);
    EXPECT_TRUE(only(editable, Drawn::Text).empty());
    ASSERT_EQ(only(editable, Drawn::Picture).size(), 1u);
    const auto cells = only(editable, Drawn::Rect);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].brushColor(), combo.palette.color(QPalette::Window));
    EXPECT_EQ(cells[0].rect.width(), 20);

    combo.editable = false;
    const auto shown = draw(QStyle::CE_ComboBoxLabel, combo);
    EXPECT_TRUE(only(shown, Drawn::Rect).empty());
    EXPECT_EQ(only(shown, Drawn::Text).size(), 1u);

    // An edit field of 8 pixels after the icon shows the icon only:
    // field (fw, fw)-(x2 - 16, ...) is 20 + 8 wide.
    const int fw = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &combo);
    // The 8 pixels left after the icon cell must drop the text rather than squeeze it in.
    combo.rect = QRect(0, 0, 28 + 16 + fw, 23);
    const auto narrow = draw(QStyle::CE_ComboBoxLabel, combo);
    EXPECT_EQ(only(narrow, Drawn::Picture).size(), 1u);
    EXPECT_TRUE(only(narrow, Drawn::Text).empty());
}

// A hovered combo's label takes the selected tab text colour, is elided to fit 90 pixels, and is
// clipped to the edit field the style reports.
TEST_F(UiFlatControls, HoveredComboLabelTakesTheSelectedTextColourAndIsElided)
{
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 90, 23), QStyle::State_Enabled | QStyle::State_MouseOver);
    combo.currentText = QStringLiteral("A preset with a very long name indeed");
    const auto texts = only(draw(QStyle::CE_ComboBoxLabel, combo), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), extended(Skin::TabSelectedTextColor, QColor(Qt::black)));
    EXPECT_TRUE(texts[0].text.endsWith(QChar(0x2026)));
    const QRect field = style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField);
    EXPECT_EQ(texts[0].state.clip, QRegion(field));
}

// --- item views ------------------------------------------------------------------

TEST_F(UiFlatControls, SelectedItemViewRowShowsItsIconUntinted)
{
    // With showDecorationSelected on a selected row, the icon's centre pixel must keep its own
    // colour, so the selection lays no tint over it.
    QPixmap square(16, 16);
    square.fill(QColor(200, 30, 30));
    auto item = option<QStyleOptionViewItem>(QRect(0, 0, 120, 20),
                                             QStyle::State_Enabled | QStyle::State_Selected);
    item.icon = QIcon(square);
    item.decorationSize = QSize(16, 16);
    item.features = QStyleOptionViewItem::HasDecoration;
    item.showDecorationSelected = true;
    const auto pictures = only(draw(QStyle::CE_ItemViewItem, item), Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(UiTest::centreColor(pictures[0].image), QColor(200, 30, 30));
}

// --- shaped frames ---------------------------------------------------------------

QStyleOptionFrame frameOption(const QStyleOptionFrame& base, QFrame::Shape shape, int lineWidth)
{
    // A copy of base with the given frame shape and line width and no mid line.
    QStyleOptionFrame frame = base;
    frame.frameShape = shape;
    frame.lineWidth = lineWidth;
    frame.midLineWidth = 0;
    return frame;
}

// A horizontal line frame whose widget has the NeedToHide property draws nothing. Without the
// widget it draws one Midlight line across the middle of the 6-pixel rect, at y 3, from x 0 to 80.
TEST_F(UiFlatControls, PlainLineWithNeedToHideDrawsNothing)
{
    const auto base = option<QStyleOptionFrame>(QRect(0, 0, 80, 6));
    QWidget hidden;
    hidden.setProperty(FlatDraw::Frame_NeedToHideProperty, true);
    EXPECT_TRUE(draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::HLine, 1), &hidden).empty());
    const auto shown = draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::HLine, 1));
    EXPECT_EQ(lines(shown), (std::vector<QLine>{QLine(0, 3, 80, 3)}));
    EXPECT_EQ(only(shown, Drawn::Line)[0].penColor(), base.palette.color(QPalette::Active, QPalette::Midlight));
}

// At scale 2 a one-pixel box grows to two nested outlines, the inner one at (1, 1, 37, 27). A
// widget with the IgnoreScale property keeps a single outline.
TEST_F(UiFlatControls, BoxLineWidthFollowsTheScaleUnlessTheFrameIgnoresIt)
{
    style->setStyleScale(2.0);
    const auto base = option<QStyleOptionFrame>(QRect(0, 0, 40, 30));
    QWidget fixed;
    fixed.setProperty(FlatDraw::Frame_IgnoreScaleProperty, true);
    // Qt's plain rectangle draws one nested outline per pixel of width.
    const auto scaled = only(draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::Box, 1)), Drawn::Rect);
    const auto kept = only(draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::Box, 1), &fixed), Drawn::Rect);
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[1].rect, QRectF(1, 1, 37, 27));
    EXPECT_EQ(kept.size(), 1u);
}

// The RoundedFill shape turns a panel frame into an antialiased path filled with Midlight.
TEST_F(UiFlatControls, RoundedPanelShapesDrawTheRoundedPanel)
{
    QWidget filled;
    filled.setProperty("selvoShape", QStringLiteral("RoundedFill"));
    const auto base = option<QStyleOptionFrame>(QRect(0, 0, 80, 40));
    const auto items = draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::Panel, 1), &filled);
    const auto paths = only(items, Drawn::Path);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0].brushColor(), base.palette.color(QPalette::Midlight));
    EXPECT_TRUE(paths[0].state.hints & QPainter::Antialiasing);
    // Without the shape: Qt's plain rectangle, no path.
    EXPECT_TRUE(only(draw(QStyle::CE_ShapedFrame, frameOption(base, QFrame::Panel, 1)), Drawn::Path).empty());
}

// --- painter state ---------------------------------------------------------------

TEST_F(UiFlatControls, EveryElementGivesThePainterBackAsItCame)
{
    // The cases reach extra branches: a frame with the crutch property and a tab bar whose active
    // colour is a QColor rather than a string. There is also a checkable sub-menu item with an
    // explicit font and a shortcut after the tab character, plus a hovered combo and push button,
    // a header with text and a three-pixel line.
    QWidget crutch;
    crutch.setProperty(FlatDraw::Frame_CrutchProperty, true);
    QWidget bar;
    bar.setProperty(FlatDraw::Tab_ActiveColorProperty, QColor(Qt::darkCyan));
    auto tab = tabOption(QTabBar::RoundedNorth, true);
    auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 200, 22), QStyle::State_Enabled | QStyle::State_Selected);
    item.text = QStringLiteral("Open\tCtrl+O");
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    item.font = QFont(QStringLiteral("Sans"), 11);
    // The separator is built from the same item, so it keeps the item's explicit font.
    auto titled = separator(item, Qt::LeftToRight);
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 120, 23), QStyle::State_Enabled | QStyle::State_MouseOver);
    combo.currentText = QStringLiteral("Oil Art");
    auto slider = option<QStyleOptionSlider>(QRect(0, 0, 60, 12));
    auto header = option<QStyleOptionHeader>(QRect(0, 0, 80, 22));
    header.text = QStringLiteral("Preset");
    auto button = option<QStyleOptionButton>(QRect(0, 0, 100, 24), QStyle::State_Enabled | QStyle::State_MouseOver);
    button.text = QStringLiteral("Render");
    const auto frameBase = option<QStyleOptionFrame>(QRect(0, 0, 80, 6));
    const auto hline = frameOption(frameBase, QFrame::HLine, 3);
    auto viewItem = option<QStyleOptionViewItem>(QRect(0, 0, 120, 20));
    viewItem.text = QStringLiteral("Glass");
    viewItem.features = QStyleOptionViewItem::HasDisplay;

    struct Case {
        const char* name;
        QStyle::ControlElement element;
        const QStyleOption* option;
        const QWidget* widget;
    };
    const Case cases[] = {
        {"push label", QStyle::CE_PushButtonLabel, &button, nullptr},
        {"tab", QStyle::CE_TabBarTab, &tab, &bar},
        {"tab shape", QStyle::CE_TabBarTabShape, &tab, &bar},
        {"menu item", QStyle::CE_MenuItem, &item, nullptr},
        {"separator", QStyle::CE_MenuItem, &titled, nullptr},
        {"menu bar item", QStyle::CE_MenuBarItem, &item, nullptr},
        {"header section", QStyle::CE_HeaderSection, &header, nullptr},
        {"header label", QStyle::CE_HeaderLabel, &header, nullptr},
        {"scroll slider", QStyle::CE_ScrollBarSlider, &slider, nullptr},
        {"combo label", QStyle::CE_ComboBoxLabel, &combo, nullptr},
        {"item view item", QStyle::CE_ItemViewItem, &viewItem, nullptr},
        {"line with a crutch", QStyle::CE_ShapedFrame, &hline, &crutch},
        {"plain line", QStyle::CE_ShapedFrame, &hline, nullptr},
    };
    for (const Case& c : cases) {
        // Each element, drawn with antialiasing on and then off, must leave no change at all.
        EXPECT_EQ(changedWithAntialiasing([&](QPainter* p) { style->drawControl(c.element, c.option, p, c.widget); }),
                  "")
            << c.name;
    }
}

} // namespace
