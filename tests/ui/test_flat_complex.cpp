// The flat styles' complex controls (spin and combo fields, scroll bar,
// slider, tool buttons with the glow) drawn on the recording device, and the
// painter they hand back.

#include "ExtendedElements.h"
#include "FlatStyleComplex.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SelvoStyleComplex.h"
#include "FlatDrawingTest.h"
#include "StyleManager.h"
#include "StylePainting.h"

#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;
using UiTest::InstalledSkin;

namespace UiTest {

namespace {

// Runs every table scale with focus off and on. The spin box must come out as a single antialiased
// path with no step buttons. Its stroke width p is 2 when focused and the rounded scale otherwise,
// so the focus ring keeps a fixed two-pixel width while the plain frame grows with the scale.
TEST_F(FlatDrawingTest, SpinBoxIsOneRoundedFieldWithAFocusRingOfTwoPixelsAtEveryScale)
{
    for (const double scale : kTableScales) {
        install(scale);
        for (const bool focus : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (focus ? " focused" : ""));
            auto spin = option<QStyleOptionSpinBox>(QRect(10, 20, 80, 24),
                                                    QStyle::State_Enabled | (focus ? QStyle::State_HasFocus
                                                                                   : QStyle::State_None));
            // All sub-controls and both step directions are requested, so a lone field in the
            // result cannot be explained by the buttons having been left out of the option.
            spin.subControls = QStyle::SC_All;
            spin.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            const auto items = draw(QStyle::CC_SpinBox, spin);
            ASSERT_EQ(items.size(), 1u) << "only the field, no step buttons or arrows";
            const Drawn& field = items[0];
            ASSERT_EQ(field.kind, Drawn::Path);
            // qRound rounds half away from zero, so a scale of 1.5 gives a two-pixel frame and a
            // scale of 1 a one-pixel frame.
            const double p = focus ? 2.0 : qRound(scale);
            // The path is inset by half the pen on every side so the stroke ends exactly on the
            // option's edges. Focused, p is 2 and the rect (10, 20, 80, 24) becomes (11, 21, 78,
            // 22).
            EXPECT_EQ(field.path.boundingRect(), QRectF(10 + p / 2, 20 + p / 2, 80 - p, 24 - p));
            EXPECT_DOUBLE_EQ(field.state.pen.widthF(), p);
            // Focus changes only the pen colour; the fill stays the spin box background in both
            // states.
            EXPECT_EQ(field.penColor(), ext(focus ? Skin::OnKeyBoardFocusColor : Skin::SpinBoxFrameColor));
            EXPECT_EQ(field.brushColor(), ext(Skin::SpinBoxBackgroundColor));
            EXPECT_TRUE(field.state.hints & QPainter::Antialiasing);
        }
    }
}

TEST_F(FlatDrawingTest, ComboBoxFieldAndArrowFollowHoverAndEditability)
{
    // One row per combo state: the option state, whether the combo is editable, the expected fill
    // and the arrow picture that must be drawn.
    struct Case {
        const char* name;
        QStyle::State state;
        bool editable;
        Skin::ColorId fill; // None: the palette's window
        const char* picture;
    };
    const QStyle::State on = QStyle::State_Enabled;
    // Only an enabled, non-editable combo reacts to hover or press, taking the active tab header
    // fill and the checked arrow. An editable one keeps the spin box background and the normal
    // arrow whatever its state. The last row shows that hover without State_Enabled changes
    // nothing.
    const Case cases[] = {
        {"plain", on, false, Skin::None, "components/arrow_down-normal.svg"},
        {"hovered", on | QStyle::State_MouseOver, false, Skin::ActiveTabHeaderColor,
         "components/arrow_down-checked.svg"},
        {"pressed", on | QStyle::State_Sunken, false, Skin::ActiveTabHeaderColor, "components/arrow_down-checked.svg"},
        {"hovered editable", on | QStyle::State_MouseOver, true, Skin::SpinBoxBackgroundColor,
         "components/arrow_down-normal.svg"},
        {"focused editable", on | QStyle::State_HasFocus, true, Skin::SpinBoxBackgroundColor,
         "components/arrow_down-normal.svg"},
        {"disabled hovered", QStyle::State_MouseOver, false, Skin::None, "components/arrow_down-normal.svg"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 120, 23), k.state);
        combo.editable = k.editable;
        combo.subControls = QStyle::SC_All;
        const auto items = draw(QStyle::CC_ComboBox, combo);
        // Of everything drawn, exactly one path is the field; the arrow is checked separately
        // among the pictures.
        const auto paths = only(items, Drawn::Path);
        ASSERT_EQ(paths.size(), 1u);
        // Skin::None has no extended colour here, so the expectation is read from the option's own
        // palette.
        const QColor fill = k.fill == Skin::None ? combo.palette.color(QPalette::Window) : ext(k.fill);
        EXPECT_EQ(paths[0].brushColor(), fill);
        // Only keyboard focus changes the frame colour; hover and press leave the combo frame
        // colour in place.
        const bool focus = k.state & QStyle::State_HasFocus;
        EXPECT_EQ(paths[0].penColor(), ext(focus ? Skin::OnKeyBoardFocusColor : Skin::ComboBoxFrameColor));

        // The arrow is the named picture, centred left of and below the
        // arrow part's centre.
        const auto pictures = only(items, Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        // The expected arrow is produced by drawing the named picture through the same probe, at
        // the point derived from the arrow sub-control. Equal image and rect therefore prove both
        // the choice of picture and its placement. For example, an arrow part at x 100 with width
        // 20 and height 23 puts the point at (107, 12.5).
        const auto expected = record([&](QPainter* painter) {
            const QRect arrow = probe->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow);
            probe->PrintPixmapFromCache(painter, probe->ownPicture(k.picture),
                                        QPointF(arrow.x() + arrow.width() / 2.0 - 3, arrow.y() + arrow.height() / 2.0 + 1));
        });
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(pictures[0].image, expected[0].image);
        EXPECT_EQ(pictures[0].rect, expected[0].rect);
    }
}

TEST_F(FlatDrawingTest, ScrollBarIsAGrooveWithBorderLinesAndTheSliderElement)
{
    // One row per border variant: the orientation, the widget property that removes a border (or
    // none), and the border lines expected in drawing order.
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        const char* property; // set true on the widget, or null
        std::vector<QLine> lines;
    };
    // The horizontal bar is 120 by 12 and the vertical one its transpose. Border lines therefore
    // run from 0 to 119 and sit at 0 and 11, the first and last pixel rows or columns.
    const QRect r(0, 0, 120, 12);
    const QRect v(0, 0, 12, 120);
    const Case cases[] = {
        {"horizontal", Qt::Horizontal, nullptr, {QLine(0, 0, 119, 0), QLine(0, 11, 119, 11)}},
        {"horizontal no down border", Qt::Horizontal, "noDownBorder", {QLine(0, 0, 119, 0)}},
        {"vertical", Qt::Vertical, nullptr, {QLine(0, 0, 0, 119), QLine(11, 0, 11, 119)}},
        {"vertical no left border", Qt::Vertical, "noScrollLeftBorder", {QLine(11, 0, 11, 119)}},
        {"vertical no right border", Qt::Vertical, "noScrollRightBorder", {QLine(0, 0, 0, 119)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh widget per case keeps one case's border property from reaching the next.
        QWidget widget;
        if (k.property)
            widget.setProperty(k.property, true);
        auto bar = option<QStyleOptionSlider>(k.orientation == Qt::Horizontal ? r : v,
                                              QStyle::State_Enabled | QStyle::State_MouseOver);
        bar.orientation = k.orientation;
        bar.maximum = 100;
        bar.pageStep = 10;
        bar.subControls = QStyle::SC_All;
        // probe->controls collects the control elements the probe is asked to draw, so it is
        // cleared to hold only this draw's calls.
        probe->controls.clear();
        // The widget carries the border property, so the drawing goes straight to the probe with
        // it. The painter lives in its own block so it has finished on the device before the items
        // are inspected.
        RecordingDevice device;
        {
            QPainter painter(&device);
            probe->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, &widget);
        }
        ASSERT_FALSE(device.items.empty());
        // The groove fill comes first and covers exactly the option rectangle.
        EXPECT_EQ(device.items[0].kind, Drawn::Rect);
        EXPECT_EQ(device.items[0].rect, QRectF(bar.rect));
        // The border lines come first; the slider element draws after them.
        const std::vector<QLine> lines = device.lines();
        ASSERT_GE(lines.size(), k.lines.size());
        // Only the leading lines are compared, because whatever the slider element itself draws
        // comes after the border lines.
        EXPECT_EQ(std::vector<QLine>(lines.begin(), lines.begin() + k.lines.size()), k.lines);
        // The first border line uses the active Midlight colour of the option's palette.
        EXPECT_EQ(device.items[1].penColor(), bar.palette.color(QPalette::Active, QPalette::Midlight));
        ASSERT_EQ(probe->controls.size(), 1u);
        EXPECT_EQ(probe->controls[0].element, int(QStyle::CE_ScrollBarSlider));
        // The slider element is handed the same rectangle the style reports for the slider
        // sub-control of this bar and widget.
        EXPECT_EQ(probe->controls[0].rect,
                  probe->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, &widget));
        EXPECT_TRUE(probe->controls[0].state & QStyle::State_Enabled);
        EXPECT_FALSE(probe->controls[0].state & QStyle::State_MouseOver) << "the slider is not the active part";
    }
}

TEST_F(FlatDrawingTest, ScrollBarOfOneValueDrawsADisabledSliderAndAnActiveSliderKeepsItsHover)
{
    // An enabled, hovered horizontal bar, 120 by 12, with the slider as the active sub-control.
    // Unlike the previous test, the hover here belongs to the slider.
    auto bar = option<QStyleOptionSlider>(QRect(0, 0, 120, 12), QStyle::State_Enabled | QStyle::State_MouseOver);
    bar.orientation = Qt::Horizontal;
    bar.subControls = QStyle::SC_All;
    bar.activeSubControls = QStyle::SC_ScrollBarSlider;
    // A range of 0 to 5 with a page step of 1 leaves something to scroll, so the slider stays
    // enabled.
    bar.maximum = 5;
    bar.pageStep = 1;
    probe->controls.clear();
    draw(QStyle::CC_ScrollBar, bar);
    ASSERT_EQ(probe->controls.size(), 1u);
    EXPECT_TRUE(probe->controls[0].state & QStyle::State_Enabled);
    EXPECT_TRUE(probe->controls[0].state & QStyle::State_MouseOver);

    // With maximum equal to minimum the range is empty. The slider is still drawn, but without
    // State_Enabled and with a valid rectangle.
    bar.maximum = bar.minimum;
    probe->controls.clear();
    draw(QStyle::CC_ScrollBar, bar);
    ASSERT_EQ(probe->controls.size(), 1u) << "a bar with nothing to scroll still shows its slider";
    EXPECT_FALSE(probe->controls[0].state & QStyle::State_Enabled);
    EXPECT_TRUE(probe->controls[0].rect.isValid());

    // A disabled bar has no slider place at all.
    bar.state &= ~QStyle::State_Enabled;
    probe->controls.clear();
    draw(QStyle::CC_ScrollBar, bar);
    EXPECT_TRUE(probe->controls.empty());

    // Only the groove is asked for, so the slider element must not be drawn.
    bar.subControls = QStyle::SC_ScrollBarGroove;
    probe->controls.clear();
    draw(QStyle::CC_ScrollBar, bar);
    EXPECT_TRUE(probe->controls.empty()) << "no slider without its sub-control";
}

// For each table scale, orientation and value, the groove is drawn as horizontal bands of
// thickness int(3 * scale), split at the handle's left edge. The part left of the handle uses the
// slider left colour and the rest the darkened window base. The handle is one round path filling
// its sub-control rectangle.
TEST_F(FlatDrawingTest, SliderIsAHorizontalTrackSplitAtTheHandleWithARoundHandle)
{
    for (const double scale : kTableScales) {
        install(scale);
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            for (const int value : {0, 40}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " orientation " << orientation
                                                << " value " << value);
                auto slider = option<QStyleOptionSlider>(QRect(0, 0, 160, 24));
                slider.orientation = orientation;
                slider.maximum = 100;
                slider.sliderPosition = slider.sliderValue = value;
                slider.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
                // The groove and handle rectangles come from the style itself, so the expectations
                // follow whatever geometry it uses for this orientation and value.
                const QRect groove = probe->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove);
                const QRect handle = probe->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle);
                const auto items = draw(QStyle::CC_Slider, slider);
                // The band thickness truncates: at scale 1.5 it is int(4.5) = 4.
                const int t = int(3 * scale);
                // The bands are centred in the slider thickness with integer division. A thickness
                // of 20 with t of 3 would put them (20 - 3) / 2 = 8 pixels below the groove's top.
                const int y = groove.top() + (probe->pixelMetric(QStyle::PM_SliderThickness, &slider) - t) / 2;
                std::vector<QRect> bands;
                for (const Drawn& d : only(items, Drawn::Rect)) {
                    bands.push_back(d.rect.toRect());
                    EXPECT_EQ(d.rect.height(), t) << "always a horizontal band";
                    EXPECT_EQ(d.rect.top(), y);
                }
                // The remaining band runs from the handle's left edge to the groove's right edge.
                // Its inclusive corners give it a height of exactly t.
                const QRect rest(QPoint(handle.left(), y), QPoint(groove.right(), y + t - 1));
                // A value of 0 places the handle at the groove's left edge, leaving no room for a
                // left band.
                if (handle.left() == groove.left()) {
                    EXPECT_EQ(bands, std::vector<QRect>({rest})) << "no left part at the very left";
                } else {
                    const QRect left(QPoint(groove.left(), y), QPoint(handle.left() - 1, y + t - 1));
                    EXPECT_EQ(bands, std::vector<QRect>({left, rest}));
                    EXPECT_EQ(only(items, Drawn::Rect)[0].brushColor(), ext(Skin::SliderLeftColor));
                }
                // Whether or not there is a left band, the last rect is the remaining band in the
                // window base colour darkened by 120.
                EXPECT_EQ(only(items, Drawn::Rect).back().brushColor(), ext(Skin::WindowBase).darker(120));
                const auto paths = only(items, Drawn::Path);
                ASSERT_EQ(paths.size(), 1u);
                EXPECT_EQ(paths[0].path.boundingRect(), QRectF(handle));
                EXPECT_EQ(paths[0].brushColor(), ext(Skin::SliderHandleColor));
                // The handle's frame is its skin colour lightened by 120, not the colour as
                // stored.
                EXPECT_EQ(paths[0].penColor(), ext(Skin::SliderHandleFrameColor).lighter(120));
            }
        }
    }
}

TEST_F(FlatDrawingTest, DisabledSliderHandleUsesTheDisabledColours)
{
    // State_None makes the slider disabled. Only the handle sub-control is asked for, so no groove
    // band may appear.
    auto slider = option<QStyleOptionSlider>(QRect(0, 0, 160, 24), QStyle::State_None);
    slider.maximum = 100;
    slider.sliderPosition = 50;
    slider.subControls = QStyle::SC_SliderHandle;
    const auto items = draw(QStyle::CC_Slider, slider);
    EXPECT_TRUE(only(items, Drawn::Rect).empty()) << "no groove asked for";
    const auto paths = only(items, Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].brushColor(), ext(Skin::SliderDisableHandleColor));
    EXPECT_EQ(paths[0].penColor(), ext(Skin::SliderDisableHandleFrameColor));
}

TEST_F(FlatDrawingTest, TabBarScrollButtonLightensWhenHoveredAndMoreWhenPressed)
{
    // The tool button is a child of a tab bar, which owns and deletes it, and it is drawn here as
    // the bar's scroll button.
    QTabBar bar;
    auto* button = new QToolButton(&bar);
    button->setArrowType(Qt::RightArrow);
    const QColor arrow = ext(Skin::SliderArrow);
    const QColor base = ext(Skin::ButtonNormalColor);
    struct Case {
        const char* name;
        QStyle::State state;
        QColor fill;
        QColor arrow;
    };
    const QStyle::State on = QStyle::State_Enabled;
    // Hover lightens body and arrow by 110 and a press lightens them by 120. Without State_Enabled
    // the body keeps its colour and the arrow is mixed half and half with it, whatever the hover
    // says.
    const Case cases[] = {
        {"normal", on, base, arrow},
        {"hovered", on | QStyle::State_MouseOver, base.lighter(110), arrow.lighter(110)},
        {"pressed", on | QStyle::State_MouseOver | QStyle::State_Sunken, base.lighter(120), arrow.lighter(120)},
        {"disabled", QStyle::State_MouseOver, base, mergedColors(arrow, base, 50)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A plain option: the scroll buttons read nothing beyond it.
        const auto o = option<QStyleOptionComplex>(QRect(0, 0, 16, 24), k.state);
        const auto items = draw(QStyle::CC_ToolButton, o, button);
        const auto rects = only(items, Drawn::Rect);
        ASSERT_FALSE(rects.empty());
        // In a 16 by 24 option the body runs from (0, 0) to (14, 21), one pixel short on the right
        // and two at the bottom: 15 by 22 pixels.
        EXPECT_EQ(rects[0].rect.toRect(), QRect(QPoint(0, 0), QPoint(15 - 2 + 1, 23 - 2)));
        EXPECT_EQ(rects[0].brushColor(), k.fill);
        ASSERT_GT(items.size(), 1u);
        // Everything after the body is the arrow, and each of those items must use the case's
        // arrow colour.
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i].penColor(), k.arrow);
    }
}

// At each table scale, an AboutButton with an icon must draw its text in white, ending 10 scaled
// pixels above the bottom. Without an icon the text falls back to the palette's button text.
TEST_F(FlatDrawingTest, AboutButtonTextIsWhiteTenScaledPixelsAboveTheBottom)
{
    for (const double scale : kTableScales) {
        install(scale);
        SCOPED_TRACE(scale);
        QToolButton widget;
        // The shape name is read from the widget's selvoShapeProperty.
        widget.setProperty(selvoShapeProperty, QStringLiteral("AboutButton"));
        auto button = option<QStyleOptionToolButton>(QRect(0, 0, 120, 100));
        button.text = QStringLiteral("Maker");
        button.toolButtonStyle = Qt::ToolButtonTextUnderIcon;
        // The icon is a plain red 16 by 16 pixmap; the text colour and placement depend only on
        // whether an icon is there.
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        button.icon = QIcon(picture);
        // The font metrics come from the widget's font so the option measures text the same way
        // the widget would.
        button.fontMetrics = QFontMetrics(widget.font());
        const auto texts = only(draw(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].penColor(), QColor(Qt::white));
        const QFontMetrics metrics(texts[0].state.font);
        // The baseline plus the descent is the lowest row the text occupies.
        const double bottom = texts[0].point.y() + metrics.descent();
        // The option's last row is 99, so at scale 1 the text must end near 99 - 10 + 1 = 90,
        // within one pixel.
        EXPECT_NEAR(bottom, 99 - int(10 * scale) + 1, 1.0);
    }
    // Without the maker's picture white text would vanish on the window.
    QToolButton widget;
    widget.setProperty(selvoShapeProperty, QStringLiteral("AboutButton"));
    auto bare = option<QStyleOptionToolButton>(QRect(0, 0, 90, 26));
    bare.text = QStringLiteral("Maker");
    bare.toolButtonStyle = Qt::ToolButtonTextOnly;
    const auto texts = only(draw(QStyle::CC_ToolButton, bare, &widget), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].penColor(), bare.palette.color(QPalette::ButtonText));
}

// A common tool button's hovered body is the tool highlight. In the light
// flat palette that is a pale tint, and white highlighted text on it could
// not be read: the text keeps whichever of the two text colours stands out
// more from the body. The grey flat palette's darker highlight keeps the
// highlighted text.
TEST_F(FlatDrawingTest, HoveredCommonToolButtonTextStandsOutFromItsBody)
{
    // Draws a hovered, auto-raised, text-only tool button with the given style and palette and
    // returns the colour of the last text drawn. It returns an invalid colour when no text was
    // drawn, so a missing text fails the comparison.
    const auto hoveredText = [&](const QStyle& style, const QPalette& palette) {
        // No shape property is set, so this is a common tool button.
        QToolButton widget;
        auto button = option<QStyleOptionToolButton>(QRect(0, 0, 90, 26),
                                                     QStyle::State_Enabled | QStyle::State_MouseOver |
                                                         QStyle::State_AutoRaise);
        button.palette = palette;
        button.text = QStringLiteral("Open");
        button.toolButtonStyle = Qt::ToolButtonTextOnly;
        const auto texts = only(record([&](QPainter* painter) {
                                    style.drawComplexControl(QStyle::CC_ToolButton, &button, painter, &widget);
                                }),
                                Drawn::Text);
        return texts.empty() ? QColor() : texts.back().penColor();
    };
    const QPalette light = probe->standardPalette();
    const QColor body = ext(Skin::ToolButtonHighlight);
    ASSERT_GT(body.lightness(), 180); // the light palette's pale tint
    // With the light palette the text must fall back to ButtonText.
    EXPECT_EQ(hoveredText(*probe, light), light.color(QPalette::ButtonText));

    // A DaraviZizo style with its own standard palette; there the highlighted text colour must be
    // kept.
    Selvo::Style::DaraviZizo grey;
    const QPalette greyPalette = grey.standardPalette();
    EXPECT_EQ(hoveredText(grey, greyPalette), greyPalette.color(QPalette::HighlightedText));
}

// A 120 by 40 ToolType button shows text under a 16-pixel icon. The text's left and right margins
// must match, and its lowest row must sit on the button's bottom edge, each within one and a half
// pixels.
TEST_F(FlatDrawingTest, TextUnderAnIconIsCentredBelowIt)
{
    QToolButton widget;
    widget.setProperty(selvoShapeProperty, QStringLiteral("ToolType"));
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    auto button = option<QStyleOptionToolButton>(QRect(10, 0, 120, 40));
    button.icon = QIcon(picture);
    button.text = QStringLiteral("Brush");
    button.toolButtonStyle = Qt::ToolButtonTextUnderIcon;
    const auto texts = only(draw(QStyle::CC_ToolButton, button, &widget), Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    const QFontMetrics metrics(texts[0].state.font);
    const double left = texts[0].point.x();
    // The right margin runs from where the text's advance ends to the button's right edge plus
    // one, which is 130 for a rect starting at 10 and 120 wide.
    const double right = button.rect.right() + 1 - (left + metrics.horizontalAdvance(button.text));
    EXPECT_NEAR(left - button.rect.left(), right, 1.5);
    EXPECT_NEAR(texts[0].point.y() + metrics.descent(), button.rect.bottom() + 1, 1.5);
}

// The glow picture is drawn only for an enabled, hovered, text-only button whose shape is "None".
// Dropping the enable flag, the hover or the text-only style, or changing the shape, removes it.
TEST_F(FlatDrawingTest, GlowIsDrawnOnlyForHoveredEnabledTextOnlyNoneButtons)
{
    struct Case {
        const char* shape;
        QStyle::State state;
        Qt::ToolButtonStyle buttonStyle;
        bool glows;
    };
    const QStyle::State hover = QStyle::State_Enabled | QStyle::State_MouseOver;
    const Case cases[] = {
        {"None", hover, Qt::ToolButtonTextOnly, true},
        {"None", QStyle::State_Enabled, Qt::ToolButtonTextOnly, false},
        {"None", QStyle::State_MouseOver, Qt::ToolButtonTextOnly, false},
        {"None", hover, Qt::ToolButtonTextBesideIcon, false},
        {"ToolButton", hover, Qt::ToolButtonTextOnly, false},
        {"ToolType", hover, Qt::ToolButtonTextOnly, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.shape << " state " << int(k.state) << " style " << k.buttonStyle);
        QToolButton widget;
        widget.setProperty(selvoShapeProperty, QString::fromLatin1(k.shape));
        auto button = option<QStyleOptionToolButton>(QRect(30, 40, 90, 30), k.state);
        button.text = QStringLiteral("Render");
        button.toolButtonStyle = k.buttonStyle;
        const auto pictures = only(draw(QStyle::CC_ToolButton, button, &widget), Drawn::Picture);
        if (!k.glows) {
            EXPECT_TRUE(pictures.empty());
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].rect, QRectF(30, 40, 90, 30)) << "the glow covers the button, from its corner";
        const QImage& glow = pictures[0].image;
        const QColor colour = ext(Skin::ProductModeHoveredColor);
        // Scans the glow image: every pixel that is not fully clear must carry the hovered colour,
        // and the strongest alpha found is kept.
        int peak = 0;
        for (int y = 0; y < glow.height(); ++y) {
            for (int x = 0; x < glow.width(); ++x) {
                const QRgb px = glow.pixel(x, y);
                peak = std::max(peak, qAlpha(px));
                if (qAlpha(px) > 0) {
                    // Alpha is masked off with 0xffffff, so only the colour channels are compared.
                    ASSERT_EQ(QColor(px).rgb() & 0xffffff, colour.rgb() & 0xffffff);
                }
            }
        }
        // 128 is the alpha the ring formula reaches at its peak, as the next test traces.
        EXPECT_EQ(peak, 128) << "strongest half way out";
    }
}

// For a single text pixel, the glow alpha at distance d with reach 5 is 128 * (1 - 2|0.5 - d/6|)^2
// for squared distances under 36, and zero beyond. Distance 1 gives 128/9, rounded to 14; distance
// 3 gives the full 128; distance 6 gives nothing.
TEST(FlatGlow, RingAlphaFollowsTheDistanceToTheNearestTextPixel)
{
    // One text pixel in the middle: the halo's alpha at each squared
    // distance, reach 5 (the glow at scale 1).
    QImage text(21, 21, QImage::Format_ARGB32);
    text.fill(0);
    // An alpha of 21 counts as text.
    text.setPixel(10, 10, qRgba(0, 0, 0, 21));
    const QImage glow = textGlow(text, 5, QColor(10, 20, 30));
    EXPECT_EQ(qAlpha(glow.pixel(10, 10)), 0) << "text itself stays clear";
    // dx runs to 7 so that pixels past the reach are checked too.
    for (int dx = 1; dx <= 7; ++dx) {
        const int d2 = dx * dx;
        int expected = 0;
        if (d2 < 36) {
            const float a = 2.0f * std::fabs(0.5f - std::sqrt(float(d2) / 36.0f));
            expected = qRound((1.0f - a) * (1.0f - a) * 128.0f);
        }
        EXPECT_EQ(qAlpha(glow.pixel(10 + dx, 10)), expected) << "distance " << dx;
    }
    // Three pixels out is half way across the ring, where a is zero and the alpha peaks.
    EXPECT_EQ(qAlpha(glow.pixel(13, 10)), 128);
    // Alpha 20 is not text.
    text.setPixel(10, 10, qRgba(0, 0, 0, 20));
    // With alpha 20 the pixel is no longer text, so nothing is lit even at the peak distance: a
    // text pixel needs an alpha above 20.
    const QImage none = textGlow(text, 5, QColor(10, 20, 30));
    EXPECT_EQ(qAlpha(none.pixel(13, 10)), 0);
}

// An image without any text pixel must stay clear everywhere, for every reach tried, from 5 up to
// 2000.
TEST(FlatGlow, PixelsWithoutTextInReachStayClearWhateverTheReach)
{
    // No text pixel at all: a stand-in distance of 1,000,000 would fall
    // inside a reach of 2000 and light every pixel at full strength.
    QImage text(4, 3, QImage::Format_ARGB32);
    text.fill(0);
    for (const int reach : {5, 999, 2000}) {
        const QImage glow = textGlow(text, reach, Qt::red);
        for (int y = 0; y < glow.height(); ++y)
            for (int x = 0; x < glow.width(); ++x)
                EXPECT_EQ(qAlpha(glow.pixel(x, y)), 0) << "reach " << reach;
    }
}

// For each table scale and three button positions, the menu arrow of a HasMenu tool button must
// sit in the button's bottom-right corner. It is a square of the menu indicator metric anchored at
// the bottom-right, then inset by int(6 * scale) on its top and left, so it stays inside the
// button wherever the button sits.
TEST_F(FlatDrawingTest, MenuArrowOfAToolButtonSitsInsideTheButtonWhereverItIsDrawn)
{
    for (const double scale : kTableScales) {
        install(scale);
        for (const QRect& r : {QRect(0, 0, 40, 30), QRect(100, 50, 40, 30), QRect(7, 200, 56, 44)}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " at " << r.x() << "," << r.y());
            QToolButton widget;
            widget.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
            auto button = option<QStyleOptionToolButton>(r);
            // Only SC_ToolButton is requested; the arrow comes from the HasMenu feature.
            button.features = QStyleOptionToolButton::HasMenu;
            button.subControls = QStyle::SC_ToolButton;
            // Cleared so that only this draw's primitive calls are searched.
            probe->primitives.clear();
            draw(QStyle::CC_ToolButton, button, &widget);
            const int mbi = probe->pixelMetric(QStyle::PM_MenuButtonIndicator, &button, &widget);
            const int inset = int(6 * scale);
            // For example, a button at (0, 0, 40, 30) with an indicator metric of 12 at scale 1
            // gives a rect from (34, 24) to (39, 29).
            const QRect expected(QPoint(r.right() - mbi + 1 + inset, r.bottom() - mbi + 1 + inset), r.bottomRight());
            bool found = false;
            for (const auto& call : probe->primitives) {
                if (call.element != QStyle::PE_IndicatorArrowDown)
                    continue;
                found = true;
                EXPECT_EQ(call.rect, expected);
                EXPECT_TRUE(r.contains(call.rect));
            }
            EXPECT_TRUE(found);
        }
    }
}

// A split tool button with a popup menu part, auto-raised. The menu part gets its own panel only
// when it is the active sub-control, and then its arrow is drawn sunken.
TEST_F(FlatDrawingTest, MenuPartOfAToolButtonGetsItsPanelWhenRaisedOrPressed)
{
    QToolButton widget;
    widget.setProperty(selvoShapeProperty, QStringLiteral("ToolType"));
    auto button = option<QStyleOptionToolButton>(QRect(0, 0, 50, 30), QStyle::State_Enabled | QStyle::State_AutoRaise);
    button.features = QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup;
    button.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    // The menu part's rectangle as the style lays it out for this widget.
    const QRect menu = probe->subControlRect(QStyle::CC_ToolButton, &button, QStyle::SC_ToolButtonMenu, &widget);
    // Counts the primitive calls of one element that touch the menu part. Calls covering the whole
    // button are left out, so the button's own panel is not counted.
    const auto menuCalls = [&](QStyle::PrimitiveElement element) {
        int n = 0;
        for (const auto& call : probe->primitives)
            n += call.element == element && call.rect.intersects(menu) && call.rect != button.rect;
        return n;
    };
    probe->primitives.clear();
    draw(QStyle::CC_ToolButton, button, &widget);
    EXPECT_EQ(menuCalls(QStyle::PE_PanelButtonTool), 0) << "auto-raise without the mouse: no panel";
    EXPECT_EQ(menuCalls(QStyle::PE_IndicatorArrowDown), 1);

    // With the menu part active it must get one panel, and its arrow is inset by one pixel at the
    // top, left and bottom.
    button.activeSubControls = QStyle::SC_ToolButtonMenu;
    probe->primitives.clear();
    draw(QStyle::CC_ToolButton, button, &widget);
    EXPECT_EQ(menuCalls(QStyle::PE_PanelButtonTool), 1);
    for (const auto& call : probe->primitives) {
        if (call.element == QStyle::PE_IndicatorArrowDown) {
            EXPECT_EQ(call.rect, menu.adjusted(1, 1, 0, -1));
            EXPECT_TRUE(call.state & QStyle::State_Sunken);
        }
    }
}

// A focused ToolButton draws a two-pixel ring in the focus colour, at half opacity and with no
// fill. The ring is inset one pixel from (5, 6, 40, 30) to (6, 7, 38, 28), so the stroke, centred
// on the path, stays within the option.
TEST_F(FlatDrawingTest, FocusedShapedToolButtonDrawsAHalfTransparentRing)
{
    QToolButton widget;
    widget.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
    auto button = option<QStyleOptionToolButton>(QRect(5, 6, 40, 30), QStyle::State_Enabled | QStyle::State_HasFocus);
    const auto paths = only(draw(QStyle::CC_ToolButton, button, &widget), Drawn::Path);
    ASSERT_FALSE(paths.empty());
    // The ring is the last path drawn, after the button's body.
    const Drawn& ring = paths.back();
    EXPECT_EQ(ring.path.boundingRect(), QRectF(6, 7, 38, 28));
    EXPECT_DOUBLE_EQ(ring.state.opacity, 0.5);
    EXPECT_DOUBLE_EQ(ring.state.pen.widthF(), 2.0);
    EXPECT_EQ(ring.penColor(), ext(Skin::OnKeyBoardFocusColor));
    EXPECT_EQ(ring.state.brush.style(), Qt::NoBrush);
}

// A ToolButton with the LayoutScrollButtons property draws a single outline rounded at one end
// only; the widget's "left" property decides which end stays square.
TEST_F(FlatDrawingTest, LayoutScrollButtonIsRoundedAtOneEndOnly)
{
    QToolButton widget;
    widget.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
    widget.setProperty("LayoutScrollButtons", true);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    auto button = option<QStyleOptionToolButton>(QRect(0, 0, 40, 20));
    button.icon = QIcon(pixmap);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left" : "right");
        widget.setProperty("left", left);
        const auto paths = only(draw(QStyle::CC_ToolButton, button, &widget), Drawn::Path);
        ASSERT_FALSE(paths.empty());
        const QPainterPath& outline = paths.back().path;
        // In a 40 by 20 option the outline starts half a pixel in from the top-left and ends 1.5
        // pixels short of the right and bottom edges.
        EXPECT_EQ(outline.boundingRect(), QRectF(0.5, 0.5, 38, 18));
        EXPECT_EQ(outline.toSubpathPolygons().size(), 1) << "one outline, no seam across the middle";
        // The square corner is filled right into the corner; the rounded
        // one is cut.
        const QPointF squareCorner = left ? QPointF(38.4, 0.6) : QPointF(0.6, 0.6);
        const QPointF roundCorner = left ? QPointF(0.6, 0.6) : QPointF(38.4, 0.6);
        // With "left" set, the square corner is on the right, so the rounded end faces left;
        // points 0.6 pixels in from the two top corners tell the ends apart.
        EXPECT_TRUE(outline.contains(squareCorner));
        EXPECT_FALSE(outline.contains(roundCorner));
    }
}

// Each complex control, drawn with and without antialiasing, must leave the painter state as it
// found it. The inner comparison checks the state right after the call; the outer one checks what
// changedByDrawing reports once the lambda returns.
TEST_F(FlatDrawingTest, EveryComplexControlHandsThePainterBackAsItWas)
{
    // The two tool buttons cover the glow (shape "None", hovered, text only) and the focus ring
    // with a menu arrow (shape ToolButton, focused, HasMenu).
    QToolButton shaped;
    shaped.setProperty(selvoShapeProperty, QStringLiteral("None"));
    QToolButton focused;
    focused.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
    auto spin = option<QStyleOptionSpinBox>(QRect(0, 0, 60, 22), QStyle::State_Enabled | QStyle::State_HasFocus);
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 90, 23), QStyle::State_Enabled | QStyle::State_HasFocus);
    combo.subControls = QStyle::SC_All;
    auto bar = option<QStyleOptionSlider>(QRect(0, 0, 120, 12));
    bar.maximum = 10;
    bar.subControls = QStyle::SC_All;
    auto slider = option<QStyleOptionSlider>(QRect(0, 0, 120, 24));
    slider.maximum = 10;
    slider.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    auto glow = option<QStyleOptionToolButton>(QRect(0, 0, 80, 30), QStyle::State_Enabled | QStyle::State_MouseOver);
    glow.text = QStringLiteral("Go");
    glow.toolButtonStyle = Qt::ToolButtonTextOnly;
    auto ring = option<QStyleOptionToolButton>(QRect(0, 0, 40, 30), QStyle::State_Enabled | QStyle::State_HasFocus);
    ring.features = QStyleOptionToolButton::HasMenu;
    struct Case {
        const char* name;
        QStyle::ComplexControl control;
        const QStyleOptionComplex* option;
        const QWidget* widget;
    };
    const Case cases[] = {
        {"spin box", QStyle::CC_SpinBox, &spin, nullptr},
        {"combo box", QStyle::CC_ComboBox, &combo, nullptr},
        {"scroll bar", QStyle::CC_ScrollBar, &bar, nullptr},
        {"slider", QStyle::CC_Slider, &slider, nullptr},
        {"glowing tool button", QStyle::CC_ToolButton, &glow, &shaped},
        {"focused tool button", QStyle::CC_ToolButton, &ring, &focused},
    };
    for (const Case& k : cases) {
        for (const bool antialiased : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (antialiased ? " antialiased" : ""));
            EXPECT_EQ(changedByDrawing([&](QPainter* painter) {
                          painter->setRenderHint(QPainter::Antialiasing, antialiased);
                          const UiTest::PainterState before = UiTest::PainterState::of(*painter);
                          probe->drawComplexControl(k.control, k.option, painter, k.widget);
                          EXPECT_EQ(stateDifference(before, UiTest::PainterState::of(*painter)), "");
                          // The hint set at the start is turned off again so that the outer check
                          // does not report it as a change made by the drawing.
                          painter->setRenderHint(QPainter::Antialiasing, false);
                      }),
                      "");
        }
    }
}

TEST_F(FlatDrawingTest, ControlsWithoutAFittingOptionDrawNothing)
{
    // A plain complex option lacks what each of these controls reads, and no widget is given. The
    // tab bar scroll button test drew from the same kind of option only for a button inside a tab
    // bar.
    const QStyleOptionComplex plain = option<QStyleOptionComplex>(QRect(0, 0, 50, 20));
    for (const QStyle::ComplexControl control :
         {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar, QStyle::CC_Slider, QStyle::CC_ToolButton}) {
        SCOPED_TRACE(int(control));
        EXPECT_TRUE(draw(control, plain).empty());
        // A null option must draw nothing as well.
        EXPECT_TRUE(record([&](QPainter* painter) {
                        probe->drawComplexControl(control, nullptr, painter, nullptr);
                    }).empty());
    }
}

TEST_F(FlatDrawingTest, EmptyAndInvertedRectanglesDrawWithoutFault)
{
    QToolButton glowing;
    glowing.setProperty(selvoShapeProperty, QStringLiteral("None"));
    // QRect() is null, (5, 5, 0, 0) is empty, and (10, 10, -8, -6) has a negative size.
    for (const QRect& r : {QRect(), QRect(5, 5, 0, 0), QRect(10, 10, -8, -6)}) {
        SCOPED_TRACE(testing::Message() << r.width() << "x" << r.height());
        auto glow = option<QStyleOptionToolButton>(r, QStyle::State_Enabled | QStyle::State_MouseOver);
        glow.text = QStringLiteral("Presets");
        glow.toolButtonStyle = Qt::ToolButtonTextOnly;
        EXPECT_TRUE(only(draw(QStyle::CC_ToolButton, glow, &glowing), Drawn::Picture).empty()) << "no glow image";
        auto spin = option<QStyleOptionSpinBox>(r);
        auto combo = option<QStyleOptionComboBox>(r);
        combo.subControls = QStyle::SC_All;
        auto slider = option<QStyleOptionSlider>(r);
        slider.maximum = 10;
        slider.subControls = QStyle::SC_All;
        draw(QStyle::CC_SpinBox, spin);
        draw(QStyle::CC_ComboBox, combo);
        // The slider option is reused for the scroll bar.
        draw(QStyle::CC_ScrollBar, slider);
        draw(QStyle::CC_Slider, slider);
    }
}

// A widget that is disabled but marked fake-disabled through StyleManager must have its combo
// drawn as enabled and hovered. This holds even though the option lacks State_Enabled and uses the
// disabled colour group.
TEST_F(FlatDrawingTest, FakeDisabledComboIsDrawnAsEnabled)
{
    QWidget fake;
    fake.setEnabled(false);
    StyleManager::SetFakeDisabled(&fake, 1, false);
    auto combo = option<QStyleOptionComboBox>(QRect(0, 0, 100, 23), QStyle::State_MouseOver);
    combo.palette.setCurrentColorGroup(QPalette::Disabled);
    combo.subControls = QStyle::SC_All;
    const auto paths = only(draw(QStyle::CC_ComboBox, combo, &fake), Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].brushColor(), ext(Skin::ActiveTabHeaderColor)) << "hovered as an enabled combo";
    EXPECT_FALSE(combo.state & QStyle::State_Enabled) << "the caller's option is left alone";
}

} // namespace
} // namespace UiTest
