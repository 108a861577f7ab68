// Primitive drawing of the flat styles, asserted on a recording device: the
// colours each state chooses, the places and widths of frames at the UI
// scale, the pictures of check boxes and radio buttons, the focus rings,
// and that the painter comes back as it went in.

#include "FlatMetrics.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SkinStyleFixture.h"
#include "StyleDrawingTest.h"
#include "StyleManager.h"
#include "StylePainting.h"

#include <QCommonStyle>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <QToolButton>

#include <cstdlib>
#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;

namespace {

// Each test gets a fresh ModernStyle and an empty pixmap cache. A scale set with setStyleScale, or
// a pixmap cached under the same key by an earlier test, therefore cannot change what a later test
// records.
class UiFlatPrimitives : public UiTest::StyleDrawingTest {
protected:
    UiFlatPrimitives()
    {
        style = std::make_unique<ModernStyle>();
        // Clearing here matters because several tests compare rendered pictures exactly. A cached
        // pixmap from another scale or style would compare against the wrong rendering.
        QPixmapCache::clear();
    }

    // The fallback is an invalid QColor, so an id the extended palette lacks never compares equal
    // to a real colour by chance.
    QColor extended(Skin::ColorId id) const { return style->extendedPalette()->getColor(id, QColor()); }

    // The image of the skin picture of that name, as this style loads it.
    QImage picture(const char* name) const
    {
        QPixmap pixmap;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void. A failed load leaves a null pixmap whose null image makes the caller's
        // comparison fail as well.
        EXPECT_TRUE(style->getPixmap(name, pixmap)) << name;
        return pixmap.toImage();
    }

    // Filters the recording down to picture draws, dropping rects, lines and paths such as focus
    // rings.
    static std::vector<Drawn> pictures(const std::vector<Drawn>& items) { return only(items, Drawn::Picture); }
};

TEST_F(UiFlatPrimitives, EveryExtendedColourThatTheDrawingReadsIsInThePalette)
{
    // A missing one would draw black.
    for (const auto id : {Skin::OnKeyBoardFocusColor, Skin::ComboBoxFrameColor, Skin::ButtonNormalColor,
                          Skin::ButtonHoveredColor, Skin::ButtonCheckedColor, Skin::ButtonClickedColor,
                          Skin::ToolButtonHighlight, Skin::TooLButtonBorder, Skin::MenuAndComboboxSplittersColor,
                          Skin::WindowBase, Skin::ActiveTabHeaderColor, Skin::SpinBoxBackgroundColor,
                          Skin::SpinBoxFrameColor}) {
        EXPECT_TRUE(style->extendedPalette()->contains(id)) << qPrintable(Skin::colorIdName(id));
        // The second check also catches an id that is present but set to black, which on screen
        // cannot be told from a missing one.
        EXPECT_NE(extended(id), QColor(Qt::black)) << qPrintable(Skin::colorIdName(id));
    }
}

TEST_F(UiFlatPrimitives, IndicatorPicturesFollowTheState)
{
    using S = QStyle;
    struct Case {
        QStyle::PrimitiveElement element;
        QStyle::State state;
        const char* picture;
    };
    // The table shows the precedence rules. Without State_Enabled the disabled picture wins even
    // when checked. State_NoChange wins over State_On and gives the partial picture. State_Sunken
    // with hover gives the clicked form rather than the hovered one.
    const Case cases[] = {
        {S::PE_IndicatorRadioButton, S::State_Enabled | S::State_On | S::State_MouseOver,
         "skin/radiobutton-checked-hovered.svg"},
        {S::PE_IndicatorRadioButton, S::State_On, "skin/radiobutton-checked-disabled.svg"},
        {S::PE_IndicatorRadioButton, S::State_Enabled, "skin/radiobutton-normal.svg"},
        {S::PE_IndicatorRadioButton, S::State_Enabled | S::State_Sunken | S::State_MouseOver,
         "skin/radiobutton-normal-clicked.svg"},
        {S::PE_IndicatorCheckBox, S::State_Enabled | S::State_NoChange | S::State_Sunken,
         "skin/checkbox-partial-clicked.svg"},
        {S::PE_IndicatorCheckBox, S::State_NoChange | S::State_On, "skin/checkbox-partial-disabled.svg"},
        {S::PE_IndicatorCheckBox, S::State_Enabled | S::State_On, "skin/checkbox-checked.svg"},
        {S::PE_IndicatorCheckBox, S::State_Enabled | S::State_MouseOver, "skin/checkbox-normal-hovered.svg"},
    };
    for (const Case& k : cases) {
        // The rect has a non-zero origin (7, 9), so the position check below proves the picture is
        // placed at the option's top-left rather than at (0, 0).
        const auto items = draw(k.element, option<QStyleOption>(QRect(7, 9, 20, 20), k.state));
        const auto drawn = pictures(items);
        ASSERT_EQ(drawn.size(), 1u) << k.picture;
        EXPECT_EQ(drawn[0].image, picture(k.picture)) << k.picture;
        EXPECT_EQ(drawn[0].rect.topLeft(), QPointF(7, 9)) << k.picture;
        // This counts the unfiltered recording, so any extra rect, line or path beside the picture
        // fails the case.
        EXPECT_EQ(items.size(), 1u) << "no focus, no frame: " << k.picture;
    }
}

// A tool button's hovered body is the pale tool highlight in the light flat
// palette; the white hovered arrow of its menu vanished there. On a tool
// button the arrow keeps the colour that stands out from that body; a
// hovered arrow elsewhere (a menu row, a push button: accent bodies) keeps
// its hovered colour.
TEST_F(UiFlatPrimitives, HoveredArrowOnAToolButtonStandsOutFromItsBody)
{
    const QColor body = extended(Skin::ToolButtonHighlight);
    const QColor hot = extended(Skin::IndicatorArrowHidhlight);
    const QColor base = extended(Skin::IndicatorArrowBase);
    // Precondition for the rest of the test: the hovered arrow colour is closer in lightness to
    // the tool body than the base arrow colour is. If a palette change breaks this, the image
    // comparisons below no longer show what the test is about.
    ASSERT_LT(std::abs(hot.lightness() - body.lightness()), std::abs(base.lightness() - body.lightness()));
    QToolButton button;
    const QStyle::State hovered = QStyle::State_Enabled | QStyle::State_MouseOver;
    const auto arrow = [&](QStyle::State state, const QWidget* widget) {
        // Cleared before every draw so each arrow is rendered from its own state and never handed
        // back from the previous call's cache entry.
        QPixmapCache::clear();
        const auto drawn = pictures(draw(QStyle::PE_IndicatorArrowDown, option<QStyleOption>(QRect(0, 0, 12, 12), state), widget));
        EXPECT_EQ(drawn.size(), 1u);
        return drawn.empty() ? QImage() : drawn[0].image;
    };
    // The enabled, unhovered arrow on a real QToolButton is the reference that the hovered and
    // pressed arrows must equal pixel for pixel.
    const QImage plain = arrow(QStyle::State_Enabled, &button);
    EXPECT_EQ(arrow(hovered, &button), plain);
    EXPECT_EQ(arrow(hovered | QStyle::State_Sunken, &button), plain);
    QWidget menu;
    // A plain QWidget is not a tool button, so the hovered colour applies and the image must
    // differ from the reference.
    EXPECT_NE(arrow(hovered, &menu), plain);
}

TEST_F(UiFlatPrimitives, FakeDisabledCheckBoxShowsTheEnabledPictureAndLeavesTheOptionAlone)
{
    // The box is a child, so it is disabled through its parent, which is also the widget marked as
    // fake-disabled.
    QWidget parent;
    QWidget box(&parent);
    parent.setEnabled(false);
    StyleManager::SetFakeDisabled(&parent, 1, true);
    auto o = option<QStyleOption>(QRect(0, 0, 20, 20), QStyle::State_None);
    // The option is fully disabled on both counts: no State_Enabled bit and the Disabled colour
    // group.
    o.palette.setCurrentColorGroup(QPalette::Disabled);
    const auto drawn = pictures(draw(QStyle::PE_IndicatorCheckBox, o, &box));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].image, picture("skin/checkbox-normal.svg"));
    // Both checks confirm that drawing the enabled picture left the caller's option as it was:
    // state still without State_Enabled, colour group still Disabled.
    EXPECT_FALSE(o.state & QStyle::State_Enabled);
    EXPECT_EQ(o.palette.currentColorGroup(), QPalette::Disabled);
    // Without the fake-disabled tree the disabled picture shows.
    const auto plain = pictures(draw(QStyle::PE_IndicatorCheckBox, o));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].image, picture("skin/checkbox-normal-disabled.svg"));
}

TEST_F(UiFlatPrimitives, FocusedIndicatorsGetTheFocusRingAndRestoreThePainter)
{
    const QColor focus = extended(Skin::OnKeyBoardFocusColor);
    const auto check = draw(QStyle::PE_IndicatorCheckBox,
                            option<QStyleOption>(QRect(10, 10, 20, 20), QStyle::State_Enabled | QStyle::State_HasFocus));
    // The checkbox gives two items, the picture and then the focus rectangle drawn over it.
    ASSERT_EQ(check.size(), 2u);
    EXPECT_EQ(check[1].kind, Drawn::Rect);
    // A 2-pixel pen centred on x = 11 covers 10 to 12, and centred on 29 covers 28 to 30. The ring
    // thus fills the option's outer pixel rows 10 to 30 without spilling outside them.
    EXPECT_EQ(check[1].rect, QRectF(11, 11, 18, 18)); // the outline of (11, 11)-(29, 29)
    EXPECT_EQ(check[1].penColor(), focus);
    EXPECT_EQ(check[1].state.pen.widthF(), 2.0);
    EXPECT_EQ(check[1].state.pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(check[1].brushColor(), QColor()) << "the focus frame never fills the box";

    const auto radio = draw(QStyle::PE_IndicatorRadioButton,
                            option<QStyleOption>(QRect(10, 10, 20, 20), QStyle::State_Enabled | QStyle::State_HasFocus));
    // The radio button gives three items. First the picture shifted one pixel right. Then a
    // 3-pixel ring in the palette's Window colour. Last the 1.75-pixel antialiased focus ring on
    // top.
    ASSERT_EQ(radio.size(), 3u);
    EXPECT_EQ(radio[0].rect.topLeft(), QPointF(11, 10)); // the picture one pixel right
    EXPECT_EQ(radio[1].kind, Drawn::Path);
    EXPECT_EQ(radio[1].path.boundingRect(), QRectF(11, 11, 18, 18));
    EXPECT_EQ(radio[1].penColor(), style->standardPalette().color(QPalette::Window));
    EXPECT_EQ(radio[1].state.pen.widthF(), 3.0);
    // The focus ring's bounds start one row higher than the Window ring's and are one pixel larger
    // each way: 19 against 18.
    EXPECT_EQ(radio[2].path.boundingRect(), QRectF(11, 10, 19, 19));
    EXPECT_EQ(radio[2].penColor(), focus);
    EXPECT_EQ(radio[2].state.pen.widthF(), 1.75);
    EXPECT_TRUE(radio[2].state.hints & QPainter::Antialiasing);

    for (const auto element : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton}) {
        const auto o = option<QStyleOption>(QRect(10, 10, 20, 20), QStyle::State_Enabled | QStyle::State_HasFocus);
        // An empty string from changedByDrawing means no painter property was reported as
        // different after drawing with focus.
        EXPECT_EQ(changedByDrawing([&](QPainter* p) { style->drawPrimitive(element, &o, p); }), "") << element;
    }
}

TEST_F(UiFlatPrimitives, CommandPanelColoursByState)
{
    using S = QStyle;
    struct Case {
        QStyle::State state;
        Skin::ColorId fill;
        Skin::ColorId frame;
    };
    // Once hovered, checked or pressed, fill and frame share one colour. Hover beats checked,
    // checked plus sunken gives the checked colours, and plain sunken gives the clicked ones.
    // Without State_Enabled the normal colours apply despite hover and State_On. Focus replaces
    // only the frame colour.
    const Case cases[] = {
        {S::State_Enabled, Skin::ButtonNormalColor, Skin::ComboBoxFrameColor},
        {S::State_Enabled | S::State_MouseOver | S::State_On, Skin::ButtonHoveredColor, Skin::ButtonHoveredColor},
        {S::State_Enabled | S::State_On | S::State_Sunken, Skin::ButtonCheckedColor, Skin::ButtonCheckedColor},
        {S::State_Enabled | S::State_Sunken, Skin::ButtonClickedColor, Skin::ButtonClickedColor},
        {S::State_MouseOver | S::State_On, Skin::ButtonNormalColor, Skin::ComboBoxFrameColor}, // disabled
        {S::State_Enabled | S::State_MouseOver | S::State_HasFocus, Skin::ButtonHoveredColor,
         Skin::OnKeyBoardFocusColor},
    };
    for (const Case& k : cases) {
        const auto items = draw(S::PE_PanelButtonCommand, option<QStyleOptionButton>(QRect(0, 0, 80, 24), k.state));
        // A single item: fill and frame come from one path draw, so brush and pen are read from
        // the same recorded call.
        ASSERT_EQ(items.size(), 1u) << int(k.state);
        EXPECT_EQ(items[0].brushColor(), extended(k.fill)) << int(k.state);
        EXPECT_EQ(items[0].penColor(), extended(k.frame)) << int(k.state);
        EXPECT_TRUE(items[0].state.hints & QPainter::Antialiasing);
    }
    // A plain option is no button option: nothing is drawn.
    EXPECT_TRUE(draw(S::PE_PanelButtonCommand, option<QStyleOption>(QRect(0, 0, 80, 24))).empty());
}

TEST_F(UiFlatPrimitives, CommandPanelFrameFollowsTheScaleExceptTheFocusRing)
{
    for (const double scale : UiTest::kTableScales) {
        style->setStyleScale(scale);
        // The frame pen is the scale rounded to whole pixels, while the corner radius stays
        // fractional. At a scale of 1.5, qRound gives a pen of 2 and the radius is 6.
        const double p = qRound(scale);
        const double radius = 4 * scale;
        auto items = draw(QStyle::PE_PanelButtonCommand, option<QStyleOptionButton>(QRect(0, 0, 80, 24)));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].state.pen.widthF(), p) << scale;
        // The outline runs through the pen's centre, so the path is inset by half the pen. At p =
        // 2 the bounds are (1, 1, 78, 22) inside the 80 x 24 rect.
        EXPECT_EQ(items[0].path.boundingRect(), QRectF(p / 2, p / 2, 80 - p, 24 - p)) << scale;
        // The corner starts radius away from the left edge on the top line.
        EXPECT_TRUE(items[0].path.contains(QPointF(p / 2 + radius, p / 2 + 0.01))) << scale;
        items = draw(QStyle::PE_PanelButtonCommand,
                     option<QStyleOptionButton>(QRect(0, 0, 80, 24), QStyle::State_Enabled | QStyle::State_HasFocus));
        ASSERT_EQ(items.size(), 1u);
        // With focus, the pen is a fixed 2 and the bounds a fixed (1, 1, 78, 22) at every scale.
        // The focus ring alone ignores the UI scale.
        EXPECT_EQ(items[0].state.pen.widthF(), 2.0) << scale;
        EXPECT_EQ(items[0].path.boundingRect(), QRectF(1, 1, 78, 22)) << scale;
    }
}

TEST_F(UiFlatPrimitives, FramesFollowTheScaleAndTheShape)
{
    const QPalette palette = style->standardPalette();
    // The style reads the shape from the widget passed with the option. These two widgets select
    // the rounded panel and the rounded box forms.
    QWidget rounded;
    rounded.setProperty(selvoShapeProperty, QStringLiteral("RoundedFill"));
    QWidget box;
    box.setProperty(selvoShapeProperty, QStringLiteral("RoundedBox"));
    for (const double scale : UiTest::kTableScales) {
        style->setStyleScale(scale);
        auto frame = option<QStyleOptionFrame>(QRect(0, 0, 60, 40));
        // The frame needs a non-zero lineWidth to draw at all, as the zero case at the end shows.
        frame.lineWidth = 1;
        // A plain frame: Qt's plain rectangle, one scaled line wide.
        // Qt draws it as one nested outline per pixel of width.
        const auto plain = draw(QStyle::PE_Frame, frame);
        const int width = qRound(scale);
        // At a scale of 1.5 the width is 2, so two outlines are expected: the first at (0, 0), the
        // second at (1, 1).
        ASSERT_EQ(plain.size(), static_cast<size_t>(width)) << scale;
        for (int i = 0; i < width; ++i) {
            EXPECT_EQ(plain[i].rect.topLeft(), QPointF(i, i)) << scale;
            EXPECT_EQ(plain[i].penColor(), palette.color(QPalette::Midlight)) << scale;
        }
        // "RoundedFill": a rounded plain panel filled with Midlight.
        const auto fill = draw(QStyle::PE_Frame, frame, &rounded);
        ASSERT_EQ(fill.size(), 1u) << scale;
        EXPECT_EQ(fill[0].kind, Drawn::Path);
        EXPECT_EQ(fill[0].brushColor(), palette.color(QPalette::Midlight));
        EXPECT_EQ(fill[0].state.pen.widthF(), width);
        // The corner radius is 6 * scale rounded to whole pixels, for example 9 at a scale of 1.5.
        const double r = qRound(6 * scale);
        const QRectF inner(width / 2.0, width / 2.0, 60 - width, 40 - width);
        EXPECT_EQ(fill[0].path.boundingRect(), inner) << scale;
        // The corner is cut by the radius: its point is outside, the point
        // radius along each edge is on the outline.
        EXPECT_FALSE(fill[0].path.contains(inner.topLeft() + QPointF(0.3 * r, 0.3 * r) - QPointF(0.2, 0.2)));
        // "RoundedBox" sunken: edges without fill.
        frame.state |= QStyle::State_Sunken;
        const auto sunken = draw(QStyle::PE_Frame, frame, &box);
        const auto lines = only(sunken, Drawn::Line);
        // The sunken rounded box is four edge lines with no fill. The first edge is drawn in Dark
        // and the third in Light.
        ASSERT_EQ(lines.size(), 4u) << scale;
        EXPECT_EQ(lines[0].penColor(), palette.color(QPalette::Dark));
        EXPECT_EQ(lines[2].penColor(), palette.color(QPalette::Light));
        // The first edge starts r pixels right of the inner left edge, leaving room for the
        // rounded corner. r is already whole, so the int cast loses nothing.
        EXPECT_EQ(lines[0].line.p1().x(), inner.left() + static_cast<int>(r)) << scale;
    }
    // lineWidth 0 draws nothing.
    auto frame = option<QStyleOptionFrame>(QRect(0, 0, 60, 40));
    frame.lineWidth = 0;
    EXPECT_TRUE(draw(QStyle::PE_Frame, frame).empty());
}

TEST_F(UiFlatPrimitives, LineEditFrames)
{
    const QPalette palette = style->standardPalette();
    const QColor focus = extended(Skin::OnKeyBoardFocusColor);
    auto o = option<QStyleOptionFrame>(QRect(10, 10, 100, 24));
    // No widget: the plain rectangle form.
    auto items = draw(QStyle::PE_FrameLineEdit, o);
    ASSERT_EQ(items.size(), 1u);
    // Qt's aliased drawRect of a QRect covers one pixel more than its width and height. The rect
    // (10, 10)-(108, 32) therefore fills exactly the option's pixels 10 to 109 by 10 to 33.
    EXPECT_EQ(items[0].rect, QRectF(QRect(QPoint(10, 10), QPoint(108, 32))));
    EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Active, QPalette::Midlight));
    EXPECT_EQ(items[0].brushColor(), palette.color(QPalette::Base));
    o.state |= QStyle::State_HasFocus;
    items = draw(QStyle::PE_FrameLineEdit, o);
    ASSERT_EQ(items.size(), 1u);
    // With focus, only the top-left moves in to (11, 11). A 2-pixel pen then stays within the same
    // pixels as before.
    EXPECT_EQ(items[0].rect, QRectF(QRect(QPoint(11, 11), QPoint(108, 32))));
    EXPECT_EQ(items[0].penColor(), focus);
    EXPECT_EQ(items[0].state.pen.widthF(), 2.0);
    // The rounded form for a widget that asks for it.
    QWidget modern;
    // This boolean property on the widget switches the line edit to the rounded path form.
    modern.setProperty("qlineEditModernStyle", true);
    items = draw(QStyle::PE_FrameLineEdit, o, &modern);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Drawn::Path);
    // The focused rounded form is inset one pixel on every side, (11, 11, 98, 22), to hold the
    // 2-pixel focus pen inside the 100 x 24 option.
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(11, 11, 98, 22));
    EXPECT_EQ(items[0].penColor(), focus);
    o.state &= ~QStyle::State_HasFocus;
    items = draw(QStyle::PE_FrameLineEdit, o, &modern);
    ASSERT_EQ(items.size(), 1u);
    // Unfocused, the rounded form spans the whole option rect with a 1-pixel pen in the combo box
    // frame colour.
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(10, 10, 100, 24));
    EXPECT_EQ(items[0].penColor(), extended(Skin::ComboBoxFrameColor));
    EXPECT_EQ(items[0].state.pen.widthF(), 1.0);
    // A version-1 option is no line-edit frame option.
    QStyleOption plain = option<QStyleOption>(QRect(0, 0, 50, 20));
    EXPECT_TRUE(draw(QStyle::PE_FrameLineEdit, plain).empty());
}

TEST_F(UiFlatPrimitives, DockMenuAndStatusBarFrames)
{
    const QPalette palette = style->standardPalette();
    auto items = draw(QStyle::PE_FrameDockWidget, option<QStyleOption>(QRect(0, 0, 50, 40)));
    ASSERT_EQ(items.size(), 1u);
    // The dock frame is inset one pixel on each side of the 50 x 40 rect, giving (1, 1)-(47, 37),
    // and has no fill.
    EXPECT_EQ(items[0].rect, QRectF(QRect(QPoint(1, 1), QPoint(47, 37))));
    EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Active, QPalette::Midlight));
    EXPECT_EQ(items[0].brushColor(), QColor());
    items = draw(QStyle::PE_FrameMenu, option<QStyleOption>(QRect(0, 0, 50, 40)));
    ASSERT_EQ(items.size(), 1u);
    // The menu frame is not inset. It ends at (48, 38), one short of the rect's last pixel (49,
    // 39).
    EXPECT_EQ(items[0].rect, QRectF(QRect(QPoint(0, 0), QPoint(48, 38))));
    items = draw(QStyle::PE_PanelStatusBar, option<QStyleOption>(QRect(0, 0, 200, 20)));
    // The status bar is a fill of the whole rect, then a top line from x = 0 to 199. The fill
    // colour comes from the application palette, not the style's standard palette.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rect, QRectF(0, 0, 200, 20));
    EXPECT_EQ(items[0].brushColor(), QGuiApplication::palette().color(QPalette::Window));
    EXPECT_EQ(items[1].line, QLineF(0, 0, 199, 0));
    EXPECT_EQ(items[1].penColor(), extended(Skin::WindowBase));
}

TEST_F(UiFlatPrimitives, ToolBarHandleAndSeparator)
{
    auto o = option<QStyleOption>(QRect(10, 0, 6, 30), QStyle::State_Enabled | QStyle::State_Horizontal);
    // Horizontal toolbar: two vertical lines at the rect's left column (x = 10) and right column
    // (10 + 6 - 1 = 15), both from y = 1 to 27. The first is in the splitter colour, the second in
    // the option's Base colour.
    auto items = draw(QStyle::PE_IndicatorToolBarSeparator, o);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].line, QLineF(10, 1, 10, 27));
    EXPECT_EQ(items[0].penColor(), extended(Skin::MenuAndComboboxSplittersColor));
    EXPECT_EQ(items[1].line, QLineF(15, 1, 15, 27));
    EXPECT_EQ(items[1].penColor(), o.palette.color(QPalette::Base));
    // Without State_Horizontal the same pair runs across instead, at y = 10 and y = 15, from x = 1
    // to 27.
    o = option<QStyleOption>(QRect(0, 10, 30, 6));
    items = draw(QStyle::PE_IndicatorToolBarSeparator, o);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].line, QLineF(1, 10, 27, 10));
    EXPECT_EQ(items[1].line, QLineF(1, 15, 27, 15));

    // The handle line takes the installed style's colour.
    UiTest::InstalledSkin installed(1.0, new ModernStyle);
    // The expected colour is read from the style that InstalledSkin holds, not from the fixture's
    // style.
    const QColor handle = installed->extendedPalette()->getColor(Skin::ActiveTabHeaderColor, QColor());
    o = option<QStyleOption>(QRect(0, 0, 9, 30), QStyle::State_Enabled | QStyle::State_Horizontal);
    items = draw(QStyle::PE_IndicatorToolBarHandle, o);
    ASSERT_EQ(items.size(), 1u);
    // Horizontal handle: one vertical line in the right column x = 8 of the 9-wide rect, over the
    // full height 0 to 29.
    EXPECT_EQ(items[0].line, QLineF(8, 0, 8, 29));
    EXPECT_EQ(items[0].penColor(), handle);
    o.state = QStyle::State_Enabled;
    items = draw(QStyle::PE_IndicatorToolBarHandle, o);
    ASSERT_EQ(items.size(), 1u);
    // Without State_Horizontal the line runs along the bottom row y = 29, from x = 0 to 8.
    EXPECT_EQ(items[0].line, QLineF(0, 29, 8, 29));
    EXPECT_EQ(changedByDrawing([&](QPainter* p) { style->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &o, p); }),
              "");
}

TEST_F(UiFlatPrimitives, ToolButtonBodyOfTheToolButtonShapeMixesItsColours)
{
    using S = QStyle;
    QWidget parent;
    parent.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
    QWidget button(&parent); // its own shape is empty: the parent's counts
    const QColor normal = extended(Skin::ButtonNormalColor);
    const QColor highlight = extended(Skin::ToolButtonHighlight);
    struct Case {
        QStyle::State state;
        int factor;
    };
    // The factor falls as the state grows more active: 100 at rest, 90 hovered, 80 checked, 70
    // checked and hovered, 65 checked and pressed. Each factor is passed with the normal and
    // highlight colours to mergedColors to build the expected fill.
    const Case cases[] = {
        {S::State_Enabled, 100},
        {S::State_Enabled | S::State_On, 80},
        {S::State_Enabled | S::State_On | S::State_Sunken, 65},
        {S::State_Enabled | S::State_On | S::State_MouseOver, 70},
        {S::State_Enabled | S::State_MouseOver, 90},
    };
    for (const Case& k : cases) {
        const auto items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30), k.state), &button);
        ASSERT_EQ(items.size(), 1u) << k.factor;
        EXPECT_EQ(items[0].brushColor(), mergedColors(normal, highlight, k.factor)) << k.factor;
        EXPECT_EQ(items[0].rect, QRectF(1, 1, 27, 27)); // the outline of (1, 1)-(28, 28)
    }
}

TEST_F(UiFlatPrimitives, ToolButtonBodyOfOtherShapes)
{
    using S = QStyle;
    const QColor normal = extended(Skin::ButtonNormalColor);
    const QColor c1 = extended(Skin::ToolButtonHighlight);
    const QColor c2 = extended(Skin::TooLButtonBorder);
    // At rest: a fill and the frame.
    auto items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30)));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rect, QRectF(0, 0, 30, 30));
    EXPECT_EQ(items[0].brushColor(), normal);
    EXPECT_EQ(items[1].kind, Drawn::Rect);
    // The frame rect carries no brush, so it only outlines over the fill.
    EXPECT_EQ(items[1].brushColor(), QColor());
    // Hovered: the rounded highlight, then the frame.
    items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30), S::State_Enabled | S::State_MouseOver));
    // Only paths are counted, since the frame rect is recorded beside them.
    const auto paths = only(items, Drawn::Path);
    ASSERT_EQ(paths.size(), 2u); // fill and outline of the inner rounded rectangle
    EXPECT_EQ(paths[0].brushColor(), c1);
    EXPECT_EQ(paths[1].penColor(), c1);
    // The highlight is inset one pixel on every side of the 30 x 30 rect.
    EXPECT_EQ(paths[0].path.boundingRect(), QRectF(1, 1, 27, 27));
    // Checked: the border outline first, no frame; auto-raise and tool
    // shapes get none either.
    items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30), S::State_Enabled | S::State_On));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].brushColor(), c2);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(0, 0, 30, 30));
    // The checked case records no Rect item at all, so no frame is drawn over the border outline.
    EXPECT_TRUE(only(items, Drawn::Rect).empty());
    QWidget tool;
    tool.setProperty(selvoShapeProperty, QStringLiteral("ToolType"));
    items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30)), &tool);
    // The ToolType shape records a single item, so no separate frame is added.
    ASSERT_EQ(items.size(), 1u);
    items = draw(S::PE_PanelButtonTool, option<QStyleOption>(QRect(0, 0, 30, 30), S::State_Enabled | S::State_AutoRaise));
    // State_AutoRaise likewise records a single item.
    ASSERT_EQ(items.size(), 1u);
}

TEST_F(UiFlatPrimitives, TabWidgetFramesBySideShapeAndProperty)
{
    auto o = option<QStyleOptionTabWidgetFrame>(QRect(0, 0, 100, 60));
    o.shape = QTabBar::TriangularEast;
    QWidget borderless;
    borderless.setProperty(selvoShapeProperty, QStringLiteral("BorderNone"));
    borderless.setContentsMargins(2, 3, 4, 5);
    // The contents-reduced rectangle is (2, 3)-(95, 54); east moves x2 in.
    auto items = draw(QStyle::PE_FrameTabWidget, o, &borderless);
    auto lines = only(items, Drawn::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, QLineF(94, 3, 94, 54));
    // The fill comes first in the recording, ahead of the east line.
    EXPECT_EQ(items[0].rect, QRectF(QRect(QPoint(2, 3), QPoint(95, 54)))); // the fill

    struct Case {
        QTabBar::Shape shape;
        const char* property;
        std::vector<QLine> lines;
        std::vector<QRect> rects; // besides the fill
    };
    // Each case lists the expected lines and the expected unfilled rects. North and West outline
    // to (98, 58), while South stops one row higher at 57. rawDialogTabs draws only top and bottom
    // lines, and rawDialogTabsIns only the top one.
    const std::vector<Case> cases = {
        {QTabBar::TriangularNorth, nullptr, {}, {QRect(QPoint(0, 0), QPoint(98, 58))}},
        {QTabBar::TriangularSouth, nullptr, {}, {QRect(QPoint(0, 0), QPoint(98, 57))}},
        {QTabBar::TriangularWest, "offsetLeftTabBorder", {}, {QRect(QPoint(0, 0), QPoint(98, 58))}},
        {QTabBar::TriangularNorth, "rawDialogTabs", {QLine(0, 0, 99, 0), QLine(0, 59, 99, 59)}, {}},
        {QTabBar::TriangularNorth, "rawDialogTabsIns", {QLine(0, 0, 99, 0)}, {}},
    };
    for (const Case& k : cases) {
        // A fresh widget per case, so a property set in one case never carries into the next.
        QWidget widget;
        if (k.property)
            widget.setProperty(k.property, true);
        o.shape = k.shape;
        items = draw(QStyle::PE_FrameTabWidget, o, &widget);
        std::vector<QLine> drawnLines;
        std::vector<QRect> drawnRects;
        for (const Drawn& d : items) {
            // A rect with no brush is an outline and is kept. Filled rects are the background and
            // are left out of the comparison.
            if (d.kind == Drawn::Line)
                drawnLines.push_back(d.line.toLine());
            else if (d.kind == Drawn::Rect && d.brushColor() == QColor())
                drawnRects.push_back(d.rect.toRect());
        }
        EXPECT_EQ(drawnLines, k.lines) << k.shape << " " << (k.property ? k.property : "");
        EXPECT_EQ(drawnRects, k.rects) << k.shape << " " << (k.property ? k.property : "");
    }
    // Tab-widget frames are drawn in full isolation.
    EXPECT_EQ(changedByDrawing([&](QPainter* p) { style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, p); }), "");

    // A shape beyond the eight Qt knows is the common style's frame.
    UiTest::storeShapeNumber(o.shape, 8);
    // The expected items come from a plain QCommonStyle drawing the same option, so the comparison
    // needs no fixed coordinates.
    const auto common = record([&](QPainter* p) { QCommonStyle().drawPrimitive(QStyle::PE_FrameTabWidget, &o, p); });
    items = draw(QStyle::PE_FrameTabWidget, o);
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items.size(), common.size());
    // Kind, rect and line are compared item by item. Pen and brush colours are not compared.
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, common[i].kind) << i;
        EXPECT_EQ(items[i].rect, common[i].rect) << i;
        EXPECT_EQ(items[i].line, common[i].line) << i;
    }
}

TEST_F(UiFlatPrimitives, NoOptionDrawsNothingAndEveryElementRestoresThePainter)
{
    using S = QStyle;
    const S::PrimitiveElement elements[] = {
        S::PE_Frame, S::PE_FrameDockWidget, S::PE_FrameLineEdit, S::PE_FrameMenu, S::PE_FrameTabWidget,
        S::PE_PanelButtonCommand, S::PE_PanelButtonTool, S::PE_IndicatorCheckBox, S::PE_IndicatorRadioButton,
        S::PE_IndicatorToolBarHandle, S::PE_IndicatorToolBarSeparator, S::PE_PanelStatusBar,
    };
    // Each element gets an option of the class it reads: a frame option for most, a tab-widget
    // frame option for the tab widget, and a button option for the two panel buttons. Focus on the
    // frame and State_On on the button make those branches run as well.
    QStyleOptionFrame frame = option<QStyleOptionFrame>(QRect(2, 2, 40, 30), S::State_Enabled | S::State_HasFocus);
    frame.lineWidth = 1;
    QStyleOptionTabWidgetFrame tabs = option<QStyleOptionTabWidgetFrame>(QRect(2, 2, 40, 30));
    tabs.shape = QTabBar::TriangularNorth;
    QStyleOptionButton button = option<QStyleOptionButton>(QRect(2, 2, 40, 30), S::State_Enabled | S::State_On);
    for (const auto element : elements) {
        // A null option must record no draw at all for any of the twelve elements.
        EXPECT_TRUE(record([&](QPainter* p) { style->drawPrimitive(element, nullptr, p); }).empty()) << element;
        const QStyleOption* o = &frame;
        if (element == S::PE_FrameTabWidget)
            o = &tabs;
        else if (element == S::PE_PanelButtonCommand || element == S::PE_PanelButtonTool)
            o = &button;
        EXPECT_EQ(changedByDrawing([&](QPainter* p) { style->drawPrimitive(element, o, p); }), "") << element;
    }
}

TEST_F(UiFlatPrimitives, SpinBoxIsARoundedFieldWithoutButtons)
{
    auto spin = option<QStyleOptionSpinBox>(QRect(0, 0, 60, 24));
    // SC_All asks for every sub-control, yet only one item is recorded below, so the up and down
    // buttons are not drawn.
    spin.subControls = QStyle::SC_All;
    auto items = record([&](QPainter* p) { style->drawComplexControl(QStyle::CC_SpinBox, &spin, p); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].brushColor(), extended(Skin::SpinBoxBackgroundColor));
    EXPECT_EQ(items[0].penColor(), extended(Skin::SpinBoxFrameColor));
    // Focus changes only the frame pen: the keyboard focus colour at width 2.
    spin.state |= QStyle::State_HasFocus;
    items = record([&](QPainter* p) { style->drawComplexControl(QStyle::CC_SpinBox, &spin, p); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].penColor(), extended(Skin::OnKeyBoardFocusColor));
    EXPECT_EQ(items[0].state.pen.widthF(), 2.0);
}

} // namespace
