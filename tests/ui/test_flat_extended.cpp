// The GUI kit's own elements in the flat look, drawn on the recording
// device: what each draws, where, in which colours, what it needs, and the
// painter it hands back.

#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "FlatDrawingTest.h"
#include "FlatStyleComplex.h"
#include "GuiKit.h"
#include "StyleManager.h"

#include <QBitmap>

#include <gtest/gtest.h>

using namespace Selvo::Style;

namespace UiTest {
namespace {

class FlatExtendedTest : public FlatDrawingTest {
protected:
    // Records what drawFlatExtendedPrimitive puts on the recording device for one element. The
    // option is passed by address, so a kit option class such as DropDownArrowOption keeps its
    // dynamic type and the element's own class check can accept it. The widget defaults to null,
    // which most primitives here accept.
    std::vector<Drawn> primitive(QStyle::PrimitiveElement element, const QStyleOption& o,
                                 const QWidget* widget = nullptr)
    {
        return record([&](QPainter* painter) { drawFlatExtendedPrimitive(*probe, element, &o, painter, widget); });
    }
    // Same as primitive for control elements, but the widget has no default: the colour button,
    // handle panel and popup panel each draw nothing when it is null.
    std::vector<Drawn> control(QStyle::ControlElement element, const QStyleOption& o, const QWidget* widget)
    {
        return record([&](QPainter* painter) { drawFlatExtendedControl(*probe, element, &o, painter, widget); });
    }
    // Looks up a skin colour with black as the fallback, so expectations come from the same lookup
    // the drawing code uses rather than from hard-coded values.
    static QColor skin(Skin::ColorId id) { return Skin::getColor(id, QColor(Qt::black)); }
};

// The kit's element ids are handed to Qt's enum types, so they travel through the same QStyle
// entry points as Qt's own elements.
const auto asPrimitive = [](int e) { return QStyle::PrimitiveElement(e); };
const auto asControl = [](unsigned e) { return QStyle::ControlElement(e); };
const auto asComplex = [](unsigned e) { return QStyle::ComplexControl(e); };

TEST_F(FlatExtendedTest, PanelsOutlinesAndHighlightsOfButtonsAndItems)
{
    // Offset from the origin so that every inset below shows up in both coordinates.
    const QRect r(4, 6, 50, 30);
    auto item = option<QStyleOptionViewItem>(r);
    auto items = primitive(asPrimitive(PE_ItemPanel), item);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rect, QRectF(r));
    // The item panel is one fill of exactly the option rect, with no inset or rounding.
    EXPECT_EQ(items[0].brushColor(), skin(Skin::BrushPresetUncheckedColor));

    auto frame = option<QStyleOptionFrame>(r);
    items = primitive(asPrimitive(PE_NoticePanel), frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(r));
    EXPECT_EQ(items[0].brushColor(), ext(Skin::NotificationsNewsItemBackgroundColor));
    EXPECT_EQ(items[0].penColor(), ext(Skin::NotificationsNewsItemBackgroundColor));
    EXPECT_TRUE(items[0].path.contains(QPointF(r.center())));
    // One pixel in from the top-left corner lies outside the rounded path, while the centre lies
    // inside it.
    EXPECT_FALSE(items[0].path.contains(QPointF(r.x() + 1, r.y() + 1))) << "corner of radius 12 cut";

    auto button = option<QStyleOptionToolButton>(r);
    items = primitive(asPrimitive(PE_ButtonOutline), button);
    ASSERT_EQ(items.size(), 1u);
    // Inset by one pixel on each side: (4+1, 6+1) and 50-2 by 30-2 gives (5, 7, 48, 28), stroked
    // by a 2-pixel pen with no fill.
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(5, 7, 48, 28));
    EXPECT_DOUBLE_EQ(items[0].state.pen.widthF(), 2.0);
    EXPECT_EQ(items[0].penColor(), skin(Skin::ComboBoxFrameColor));
    EXPECT_EQ(items[0].state.brush.style(), Qt::NoBrush);

    items = primitive(asPrimitive(PE_ButtonHighlight), button);
    ASSERT_EQ(items.size(), 1u);
    // The highlight sits one pixel further in than the outline, at (6, 8, 46, 26), and is filled
    // with the menu highlight colour at alpha 128.
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(6, 8, 46, 26));
    QColor half = skin(Skin::MenuItemHighlight);
    half.setAlpha(128);
    EXPECT_EQ(items[0].brushColor(), half);

    // Another option class than the element's draws nothing.
    const auto plain = option<QStyleOption>(r);
    // Each of these elements checks for its own option class, so a plain QStyleOption with the
    // same rect yields an empty recording.
    for (const int e : {PE_ItemPanel, PE_NoticePanel, PE_ButtonOutline, PE_ButtonHighlight, PE_DropDownArrow,
                        PE_FloatingFrame})
        EXPECT_TRUE(primitive(asPrimitive(e), plain).empty()) << e;
}

TEST_F(FlatExtendedTest, DropDownArrowIsTheNormalArrowPictureCentredOnThePolygon)
{
    // Runs at every table scale, because the arrow's offset from the polygon centre is scaled.
    for (const double scale : kTableScales) {
        install(scale);
        SCOPED_TRACE(scale);
        auto arrow = option<DropDownArrowOption>(QRect(0, 0, 40, 20));
        arrow.polygon = QPolygon({QPoint(20, 10), QPoint(30, 10), QPoint(25, 16)});
        const auto items = primitive(asPrimitive(PE_DropDownArrow), arrow);
        ASSERT_EQ(items.size(), 1u);
        // QPolygon's bounding rect includes its last row and column, so these points give (20, 10,
        // 11, 7). The centre is then (25.5, 13.5), and at scale 1 the picture goes to (20.5,
        // 10.5).
        const QRect b = arrow.polygon.boundingRect();
        // The expectation is built by drawing the cached picture directly, so the test compares
        // rect and image with whatever the cache produces at this scale.
        const auto expected = record([&](QPainter* painter) {
            probe->PrintPixmapFromCache(painter, probe->ownPicture("components/arrow_down-normal.svg"),
                                        QPointF(b.x() + b.width() / 2.0 - 5 * scale, b.y() + b.height() / 2.0 - 3 * scale));
        });
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(items[0].rect, expected[0].rect);
        EXPECT_EQ(items[0].image, expected[0].image);
    }
    // A fake-disabled widget's arrow is the same picture in the same place:
    // the polygon is not lost with the enabled copy of the option.
    QWidget fake;
    fake.setEnabled(false);
    // The widget is really disabled but marked fake-disabled, so the style's entry should draw it
    // from an enabled copy of the option.
    StyleManager::SetFakeDisabled(&fake, 1, false);
    // State_None leaves State_Enabled off, so the option itself reads as disabled.
    auto arrow = option<DropDownArrowOption>(QRect(0, 0, 40, 20), QStyle::State_None);
    arrow.polygon = QPolygon({QPoint(20, 10), QPoint(30, 10), QPoint(25, 16)});
    // The direct call skips the style's fake-disabled handling and gives the reference position.
    const auto enabled = primitive(asPrimitive(PE_DropDownArrow), arrow);
    // Through the style's own entry, as widgets ask for it.
    const auto shown = record([&](QPainter* painter) {
        probe->drawPrimitive(asPrimitive(PE_DropDownArrow), &arrow, painter, &fake);
    });
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(enabled.size(), 1u);
    // Same rect through both paths, which holds only if the polygon survives the copy of the
    // option.
    EXPECT_EQ(shown[0].rect, enabled[0].rect);
    // A plain tool-button option carries no polygon.
    EXPECT_TRUE(primitive(asPrimitive(PE_DropDownArrow), option<QStyleOptionToolButton>(QRect(0, 0, 9, 9))).empty());
}

// The frame's rect is placed at (50, 60) on purpose: the drawn paths start at (3, 3) whatever the
// frameRect's position.
TEST_F(FlatExtendedTest, FloatingFrameIsDrawnOnlyWhileAFlatStyleIsTheApplicationStyle)
{
    auto frame = option<FloatingFrameOption>(QRect(0, 0, 10, 10));
    frame.frameRect = QRectF(50, 60, 200, 100);
    for (const double scale : {1.0, 1.5}) {
        install(scale);
        const auto items = primitive(asPrimitive(PE_FloatingFrame), frame);
        // Two paths: a fill in the palette's Window colour, then an outline half a pixel further
        // in, in the floating-dock frame colour.
        ASSERT_EQ(items.size(), 2u);
        // The offset and size are the same at both scales: 3 pixels in, and 200 + 1 by 100 + 1.
        // Only the corner radius scales.
        EXPECT_EQ(items[0].path.boundingRect(), QRectF(3, 3, 201, 101));
        EXPECT_EQ(items[0].brushColor(), frame.palette.color(QPalette::Window));
        EXPECT_EQ(items[1].path.boundingRect(), QRectF(3.5, 3.5, 201, 101));
        EXPECT_EQ(items[1].penColor(), skin(Skin::FloatingDockFrameColor));
        // The radius is 8 at scale 1 and 12 at scale 1.5, so the probe point is (5, 5) or (6, 6).
        // In both cases it lies in the cut corner.
        const double r = qRound(8 * scale);
        EXPECT_FALSE(items[0].path.contains(QPointF(3 + r / 4, 3 + r / 4))) << "rounded by the scaled radius";
    }
    // Dropping the flat installation and installing only a skinned style makes the same call draw
    // nothing.
    installed.reset();
    InstalledSkin skinned(1.0);
    EXPECT_TRUE(record([&](QPainter* painter) {
                    drawFlatExtendedPrimitive(*probe, asPrimitive(PE_FloatingFrame), &frame, painter, nullptr);
                }).empty());
    probe = nullptr;
}

TEST_F(FlatExtendedTest, ColorButtonBrushFollowsTheWidgetAndTheColourFlag)
{
    // Placed under a parent so it stays a child, not a top-level window.
    QWidget parent;
    QWidget widget(&parent);
    QPixmap pattern(4, 4);
    pattern.fill(Qt::magenta);
    auto button = option<ColorButtonOption>(QRect(0, 0, 40, 24));
    button.swatchRect = QRect(2, 2, 36, 20);
    button.color = QColor(10, 200, 30);
    button.pattern = pattern;
    // Each case fixes the framing, the widget's disabled state and the colour flag, and gives the
    // brush the swatch must carry.
    struct Case {
        const char* name;
        bool framed;
        bool disabled;
        int useColor;
        QBrush fill;
    };
    // A disabled widget's swatch takes the widget palette's Window brush instead of the colour or
    // the pattern.
    const QBrush window = widget.palette().brush(QPalette::Window);
    const Case cases[] = {
        {"framed colour", true, false, 1, QBrush(button.color)},
        {"framed pattern", true, false, 0, QBrush(pattern)},
        {"framed disabled", true, true, 1, window},
        {"plain colour", false, false, 1, QBrush(button.color)},
        {"plain without colour", false, false, 0, QBrush(Qt::gray, Qt::DiagCrossPattern)},
        {"plain disabled", false, true, 1, window},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Sets the disabled attribute directly, so each case starts from the state it names
        // regardless of the one before.
        widget.setAttribute(Qt::WA_Disabled, k.disabled);
        button.framed = k.framed;
        button.useColor = k.useColor;
        const auto paths = only(control(asControl(CE_ColorButton), button, &widget), Drawn::Path);
        ASSERT_EQ(paths.size(), 2u);
        // The path order depends on framing. Framed draws the swatch first and the frame second;
        // plain draws the outline first and the swatch second.
        const Drawn& swatch = k.framed ? paths[0] : paths[1];
        EXPECT_EQ(swatch.state.brush.style(), k.fill.style());
        // Texture brushes are compared through their images, which compares pixels rather than
        // pixmap identity.
        if (k.fill.style() == Qt::TexturePattern)
            EXPECT_EQ(swatch.state.brush.texture().toImage(), k.fill.texture().toImage());
        else
            EXPECT_EQ(swatch.state.brush.color(), k.fill.color());
        if (k.framed) {
            // From swatchRect (2, 2, 36, 20): the framed swatch is inset by 1.5 on each side,
            // giving (3.5, 3.5, 33, 17). The frame is inset by 0.5, giving (2.5, 2.5, 35, 19), in
            // the spin-box frame colour.
            EXPECT_EQ(paths[0].path.boundingRect(), QRectF(3.5, 3.5, 33, 17));
            EXPECT_EQ(paths[1].path.boundingRect(), QRectF(2.5, 2.5, 35, 19));
            EXPECT_EQ(paths[1].penColor(), ext(Skin::SpinBoxFrameColor));
        } else {
            // The plain outline is grey when disabled and black otherwise. The swatch is inset by
            // 2.5, giving (4.5, 4.5, 31, 15).
            EXPECT_EQ(paths[0].penColor(), QColor(k.disabled ? Qt::gray : Qt::black));
            EXPECT_EQ(paths[1].path.boundingRect(), QRectF(4.5, 4.5, 31, 15));
        }
    }
    // A fake-disabled widget shows its colour like an enabled one.
    widget.setAttribute(Qt::WA_Disabled, false);
    // This time the widget is disabled through setEnabled and then marked fake-disabled. Drawing
    // goes through probe->drawControl, where the fake-disabled handling lives.
    widget.setEnabled(false);
    StyleManager::SetFakeDisabled(&widget, 1, false);
    button.framed = false;
    button.useColor = 1;
    const auto fake = only(record([&](QPainter* painter) {
                               probe->drawControl(asControl(CE_ColorButton), &button, painter, &widget);
                           }),
                           Drawn::Path);
    ASSERT_EQ(fake.size(), 2u);
    // The swatch keeps the button's colour instead of the Window brush, and the outline stays
    // black instead of grey.
    EXPECT_EQ(fake[1].brushColor(), button.color);
    EXPECT_EQ(fake[0].penColor(), QColor(Qt::black));
    // Without a widget there is no palette to read.
    EXPECT_TRUE(control(asControl(CE_ColorButton), button, nullptr).empty());
}

TEST_F(FlatExtendedTest, ColorButtonFocusIsAMarchingOutlineOverWhite)
{
    QWidget parent;
    QWidget widget(&parent);
    auto button = option<ColorButtonOption>(QRect(0, 0, 40, 24));
    // The swatch fills the whole 40 by 24 rect, so the focus ring's inset can be read against the
    // option rect.
    button.swatchRect = QRect(0, 0, 40, 24);
    button.useColor = 1;
    button.color = Qt::blue;
    button.focused = true;
    button.focusPen = QPen(Qt::black, 1, Qt::DashLine);
    button.focusDashOffset = 3;
    const auto paths = only(control(asControl(CE_ColorButton), button, &widget), Drawn::Path);
    // Focus adds two paths after the outline and the swatch: a white ring and a dashed ring over
    // it.
    ASSERT_EQ(paths.size(), 4u);
    // The ring is inset by 2.5 from (0, 0, 40, 24), giving (2.5, 2.5, 35, 19).
    const QRectF ring(2.5, 2.5, 35, 19);
    EXPECT_EQ(paths[2].path.boundingRect(), ring);
    EXPECT_EQ(paths[2].penColor(), QColor(Qt::white));
    EXPECT_EQ(paths[3].path.boundingRect(), ring);
    // The dash pattern is taken from the option's focusPen and the offset from focusDashOffset, so
    // stepping the offset moves the dashes.
    EXPECT_EQ(paths[3].state.pen.dashPattern(), button.focusPen.dashPattern());
    EXPECT_DOUBLE_EQ(paths[3].state.pen.dashOffset(), 3);
}

TEST_F(FlatExtendedTest, SelectedTabButtonHasFeetAndRoundedUpperCornersAndABoldTitle)
{
    QWidget parent;
    QWidget widget(&parent);
    auto tab = option<TabButtonOption>(QRect(0, 0, 80, 24));
    tab.text = QStringLiteral("Layers");
    tab.selected = true;
    const auto items = control(asControl(CE_TabButton), tab, &widget);
    ASSERT_FALSE(items.empty());
    // The tab's background is a Rect item drawn before anything else, in the widget palette's
    // Window colour.
    EXPECT_EQ(items[0].kind, Drawn::Rect);
    EXPECT_EQ(items[0].brushColor(), widget.palette().color(QPalette::Window));
    const auto paths = only(items, Drawn::Path);
    ASSERT_EQ(paths.size(), 1u);
    const QPainterPath& outline = paths[0].path;
    // Feet at both sides, 1.5 pixels in; corners of radius 5.
    EXPECT_EQ(QPointF(outline.elementAt(0)), QPointF(0.5, 23.5));
    EXPECT_EQ(QPointF(outline.elementAt(1)), QPointF(1.5, 23.5));
    EXPECT_EQ(QPointF(outline.elementAt(2)), QPointF(1.5, 5.5));
    // It ends at the right foot on the same bottom line, and the whole path spans the tab from 0.5
    // to 79.5 by 0.5 to 23.5.
    EXPECT_EQ(outline.currentPosition(), QPointF(79.5, 23.5));
    EXPECT_EQ(outline.boundingRect(), QRectF(0.5, 0.5, 79, 23));
    // The tiny square around (6.5, 0.5) sits where the top-left arc meets the top edge: 1.5 + 5.
    EXPECT_TRUE(outline.intersects(QRectF(6.4, 0.4, 0.2, 0.2))) << "the arc ends 5 pixels along the top";
    EXPECT_EQ(paths[0].penColor(), ext(Skin::TabLineHighlight));
    // A miter join keeps the feet's right angles sharp.
    EXPECT_EQ(paths[0].state.pen.joinStyle(), Qt::MiterJoin);
    const auto texts = only(items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Layers"));
    // Only the selected tab's title is bold; the hovered test below expects the normal weight.
    EXPECT_EQ(texts[0].state.font.weight(), QFont::Bold);
}

TEST_F(FlatExtendedTest, HoveredTabButtonShowsGreyDashesAndTheBaseLine)
{
    QWidget parent;
    QWidget widget(&parent);
    auto tab = option<TabButtonOption>(QRect(0, 0, 80, 24));
    tab.text = QStringLiteral("Layers");
    tab.hovered = true;
    const auto items = control(asControl(CE_TabButton), tab, &widget);
    const auto dashes = only(items, Drawn::Polygon);
    ASSERT_EQ(dashes.size(), 1u);
    // The dashes run on whole pixels, up the left side at x = 1, across y = 0 and down at x = 78.
    // They are left open at the bottom, where the base line is drawn.
    EXPECT_EQ(dashes[0].polygon, QPolygonF(QPolygon({QPoint(1, 23), QPoint(1, 0), QPoint(78, 0), QPoint(78, 23)})));
    EXPECT_EQ(dashes[0].penColor(), QColor(Qt::gray));
    EXPECT_EQ(dashes[0].state.pen.style(), Qt::DashLine);
    const auto lines = only(items, Drawn::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The base line spans the full width on the half-pixel row 23.5.
    EXPECT_EQ(lines[0].line, QLineF(0.5, 23.5, 79.5, 23.5));
    EXPECT_EQ(only(items, Drawn::Text)[0].state.font.weight(), QFont::Normal);

    tab.hovered = false;
    // Without hover and without selection, no dashed polygon is drawn.
    EXPECT_TRUE(only(control(asControl(CE_TabButton), tab, &widget), Drawn::Polygon).empty());
}

TEST_F(FlatExtendedTest, HandleAndPopupPanelsNeedTheirWidget)
{
    QWidget parent;
    QWidget widget(&parent);
    widget.resize(120, 40);
    // With margins (2, 3, 4, 5) on 120 by 40, the contents rect is (2, 3, 114, 32).
    widget.setContentsMargins(2, 3, 4, 5);
    HandlePanelOption panel = option<HandlePanelOption>(QRect(0, 0, 120, 40));
    auto items = control(asControl(CE_HandlePanel), panel, &widget);
    ASSERT_EQ(items.size(), 2u) << "fill and outline of one path";
    const QRect cr = widget.contentsRect();
    // The panel path covers the contents rect less 5 pixels of height, so 27 high here, and is
    // filled with the Active Window colour.
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(cr.x(), cr.y(), cr.width(), cr.height() - 5));
    EXPECT_EQ(items[0].brushColor(), panel.palette.color(QPalette::Active, QPalette::Window));

    panel.hasHandle = true;
    // Fetched before drawing so the expectation uses the same handle rect the control computes.
    const QRect handle = probe->subElementRect(QStyle::SE_ToolBarHandle, &panel, &widget);
    // probe->primitives collects the primitive calls made during drawing, so it is cleared to
    // count only this call.
    probe->primitives.clear();
    control(asControl(CE_HandlePanel), panel, &widget);
    // Checked only when the style gives a valid handle rect. Then exactly one toolbar-handle
    // primitive is drawn, and the option passed in comes back with its rect set to the handle.
    if (handle.isValid()) {
        ASSERT_EQ(probe->primitives.size(), 1u);
        EXPECT_EQ(probe->primitives[0].element, int(QStyle::PE_IndicatorToolBarHandle));
        EXPECT_EQ(panel.rect, handle) << "the caller's option takes the handle's place";
    }
    // A null widget leaves the handle panel with nothing to measure, so nothing is drawn.
    EXPECT_TRUE(control(asControl(CE_HandlePanel), panel, nullptr).empty());

    // The popup panel ignores the option's empty rect and sizes itself from the widget.
    items = control(asControl(CE_PopupPanel), option<QStyleOption>(QRect()), &widget);
    ASSERT_FALSE(items.empty());
    // The frame ends at (114, 34), 5 pixels short of the 120 by 40 widget's right and bottom
    // edges. It is drawn in the skin's window border and base colours.
    EXPECT_EQ(items[0].rect.toRect(), QRect(QPoint(0, 0), QPoint(114, 34)));
    EXPECT_EQ(items[0].penColor(), skin(Skin::WindowBorder));
    EXPECT_EQ(items[0].brushColor(), skin(Skin::WindowBase));
    // Items after the frame are the drop shadow.
    EXPECT_GT(items.size(), 1u) << "the drop shadow";
    EXPECT_TRUE(control(asControl(CE_PopupPanel), option<QStyleOption>(QRect()), nullptr).empty());
}

TEST_F(FlatExtendedTest, DockAreaFrameLinesByArea)
{
    // Each case gives the dock area, its four margins, an optional separator rect and the exact
    // lines expected, in order.
    struct Case {
        const char* name;
        Qt::DockWidgetArea area;
        int left, top, right, bottom;
        QRect separator;
        std::vector<QLine> lines;
    };
    const Case cases[] = {
        {"left, no margins", Qt::LeftDockWidgetArea, 0, 0, 0, 0, QRect(), {QLine(0, 59, 99, 59)}},
        {"right, side margins and separator", Qt::RightDockWidgetArea, 1, 0, 1, 0, QRect(5, 20, 30, 4),
         {QLine(0, 59, 99, 59), QLine(0, 0, 0, 59), QLine(99, 0, 99, 59), QLine(5, 23, 34, 23)}},
        {"top starts four pixels above", Qt::TopDockWidgetArea, 0, 1, 0, 0, QRect(),
         {QLine(0, -4, 0, 59), QLine(99, -4, 99, 59), QLine(0, 0, 99, 0)}},
        {"bottom", Qt::BottomDockWidgetArea, 0, 0, 0, 2, QRect(),
         {QLine(0, -4, 0, 59), QLine(99, -4, 99, 59), QLine(0, 59, 99, 59)}},
        {"no area", Qt::NoDockWidgetArea, 1, 1, 1, 1, QRect(), {QLine(0, 0, 0, 59), QLine(99, 0, 99, 59)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto area = option<DockAreaOption>(QRect(0, 0, 100, 60));
        area.area = k.area;
        area.leftMargin = k.left;
        area.topMargin = k.top;
        area.rightMargin = k.right;
        area.bottomMargin = k.bottom;
        area.separatorRect = k.separator;
        // The painter lives in its own block, so painting has ended before the device's lines are
        // read.
        RecordingDevice device;
        {
            QPainter painter(&device);
            probe->drawComplexControl(asComplex(CC_DockAreaFrame), &area, &painter, nullptr);
        }
        EXPECT_EQ(device.lines(), k.lines);
        for (const Drawn& d : device.items)
            EXPECT_EQ(d.penColor(), area.palette.color(QPalette::Active, QPalette::Midlight));
    }
}

TEST_F(FlatExtendedTest, DockSeparatorsSkipForeignEmptyAndMissingItems)
{
    QWidget parent;
    QWidget topWidget(&parent);
    // Left and right margins make an item draw lines at its sides. Top and bottom margins make it
    // draw lines along its top and bottom.
    topWidget.setContentsMargins(1, 0, 1, 0);
    QWidget sideWidget(&parent);
    sideWidget.setContentsMargins(0, 1, 0, 1);
    QWidget hiddenWidget(&parent);
    hiddenWidget.setContentsMargins(1, 1, 1, 1);
    hiddenWidget.hide();
    // Only MainWindowItem entries are drawn. The plain QWidgetItem in the top list and the item
    // whose widget is hidden produce no lines.
    Selvo::GUI::MainWindowItem top(&topWidget, QRect(10, 0, 50, 20));
    Selvo::GUI::MainWindowItem bottom(&topWidget, QRect(10, 80, 50, 20));
    Selvo::GUI::MainWindowItem left(&sideWidget, QRect(0, 25, 8, 50));
    Selvo::GUI::MainWindowItem hidden(&hiddenWidget, QRect(90, 25, 8, 50));
    QWidgetItem foreign(&topWidget);
    auto separators = option<DockSeparatorsOption>(QRect(0, 0, 100, 100));
    separators.top = {&top, &foreign};
    separators.bottom = {&bottom};
    separators.left = {&left};
    separators.right = {&hidden};
    RecordingDevice device;
    {
        QPainter painter(&device);
        probe->drawComplexControl(asComplex(CC_DockSeparators), &separators, &painter, nullptr);
    }
    // The top item (10, 0, 50, 20) gets sides at x = 10 and x = 59, from y = -1 to 19. The bottom
    // item's sides start one pixel above it, and their ends differ. The left item gets rows at y =
    // 25 and 74, from x = 0 to 7.
    const std::vector<QLine> expected = {
        QLine(10, -1, 10, 19), QLine(59, -1, 59, 19), // top item, both sides
        QLine(10, 79, 10, 98), QLine(59, 79, 59, 100), // bottom item
        QLine(0, 25, 7, 25), QLine(0, 74, 7, 74),     // left item, top and bottom
    };
    EXPECT_EQ(device.lines(), expected);
}

TEST_F(FlatExtendedTest, InsetFrameIsAChamferedOutlineOfScaledCorners)
{
    for (const double scale : kTableScales) {
        install(scale);
        SCOPED_TRACE(scale);
        auto o = option<QStyleOptionComplex>(QRect(5, 5, 101, 61));
        const auto paths = only(draw(asComplex(CC_InsetFrame), o), Drawn::Path);
        ASSERT_EQ(paths.size(), 1u);
        // The chamfer is 7 pixels rounded after scaling, so 7 at scale 1.
        const double c = qRound(7 * scale);
        const QPainterPath& p = paths[0].path;
        // Eight corner points make an octagon, and the ninth element closes it. The coordinates
        // are relative to the option rect, so a 101 by 61 rect at (5, 5) reaches x = 100 and y =
        // 60.
        ASSERT_EQ(p.elementCount(), 9);
        EXPECT_EQ(QPointF(p.elementAt(0)), QPointF(0, c));
        EXPECT_EQ(QPointF(p.elementAt(1)), QPointF(c, 0));
        EXPECT_EQ(QPointF(p.elementAt(3)), QPointF(100, c));
        EXPECT_EQ(QPointF(p.elementAt(5)), QPointF(100 - c, 60));
        EXPECT_EQ(paths[0].penColor(), o.palette.color(QPalette::Window));
    }
}

TEST_F(FlatExtendedTest, DockTitleBarStripLinesAndBoldTitle)
{
    auto title = option<DockTitleOption>(QRect(0, 0, 120, 40));
    // The strip is titleHeight rows tall, so rows 0 to 23 here.
    title.titleHeight = 24;
    title.showTitle = 1;
    title.title = QStringLiteral("Brushes");
    title.chamfered = true;
    title.ownColor = true;
    title.titleColor = QColor(12, 34, 56);
    const auto items = draw(asComplex(CC_DockTitleBar), title);
    ASSERT_FALSE(items.empty());
    const Drawn& strip = items[0];
    EXPECT_EQ(strip.rect.toRect(), QRect(QPoint(0, 0), QPoint(119, 23)));
    // With ownColor set, the strip is filled with titleColor rather than a palette colour.
    EXPECT_EQ(strip.brushColor(), title.titleColor);
    // When chamfered, the strip is clipped to a region with a two-pixel stair cut from both upper
    // corners: (0, 0), (1, 0) and (0, 1) are out, while (1, 1), (2, 0) and (0, 2) are in.
    ASSERT_TRUE(strip.state.clipping);
    // The upper corners cut by a two-pixel stair.
    EXPECT_FALSE(strip.state.clip.contains(QPoint(0, 0)));
    EXPECT_FALSE(strip.state.clip.contains(QPoint(1, 0)));
    EXPECT_FALSE(strip.state.clip.contains(QPoint(0, 1)));
    EXPECT_TRUE(strip.state.clip.contains(QPoint(1, 1)));
    EXPECT_TRUE(strip.state.clip.contains(QPoint(2, 0)));
    EXPECT_FALSE(strip.state.clip.contains(QPoint(119, 0)));
    EXPECT_TRUE(strip.state.clip.contains(QPoint(0, 2)));
    const auto lines = only(items, Drawn::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The highlight line sits two rows above the strip's end, at y = 22, and is drawn after the
    // clip is lifted. The second line closes the whole rect at y = 39.
    EXPECT_EQ(lines[0].line.toLine(), QLine(0, 22, 119, 22));
    EXPECT_EQ(lines[0].penColor(), skin(Skin::TabLineHighlight));
    EXPECT_FALSE(lines[0].state.clipping);
    EXPECT_EQ(lines[1].line.toLine(), QLine(0, 39, 119, 39));
    const auto texts = only(items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Brushes"));
    EXPECT_EQ(texts[0].state.font.weight(), 75);
    // The title starts at least 11 pixels in from the left edge.
    EXPECT_GE(texts[0].point.x(), 11);

    // noBottomLine drops the line at y = 39. showTitle = 0 drops the text. An unchamfered strip is
    // drawn without a clip.
    title.noBottomLine = true;
    title.showTitle = 0;
    title.chamfered = false;
    const auto plain = draw(asComplex(CC_DockTitleBar), title);
    EXPECT_EQ(only(plain, Drawn::Line).size(), 1u);
    EXPECT_TRUE(only(plain, Drawn::Text).empty());
    EXPECT_FALSE(plain[0].state.clipping);
}

// A panel inside a fake-disabled tree is drawn from an enabled copy of its
// option, the kit's own option classes included: its title keeps the active
// text colour and everything the option carries beyond Qt's part.
TEST_F(FlatExtendedTest, DockTitleOfAFakeDisabledPanelIsDrawnEnabled)
{
    QWidget fake;
    fake.setEnabled(false);
    StyleManager::SetFakeDisabled(&fake, 1, false);
    // The option reads as disabled both by its state and by its palette's current group, so the
    // drawn colour shows which copy was used.
    auto title = option<DockTitleOption>(QRect(0, 0, 120, 40), QStyle::State_None);
    title.palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 20, 30));
    title.palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 160));
    title.palette.setCurrentColorGroup(QPalette::Disabled);
    title.titleHeight = 24;
    title.showTitle = 1;
    title.title = QStringLiteral("Brushes");
    const auto texts = only(record([&](QPainter* painter) {
                                probe->drawComplexControl(asComplex(CC_DockTitleBar), &title, painter, &fake);
                            }),
                            Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Brushes"));
    // The text uses the Active WindowText colour, not the Disabled one.
    EXPECT_EQ(texts[0].penColor(), QColor(10, 20, 30));
    // The caller's option is handed back as it came.
    EXPECT_FALSE(title.state & QStyle::State_Enabled);
    EXPECT_EQ(title.palette.currentColorGroup(), QPalette::Disabled);
}

TEST_F(FlatExtendedTest, ColorPairsDrawSwatchesOnTheirSubElementsAndAFocusRing)
{
    // Each pair control is checked against its own set of sub-elements for the two swatches and
    // the two reset squares.
    struct Case {
        unsigned control;
        ExtendedSubElement back, front, white, black;
    };
    const Case cases[] = {
        {CC_ColorPair, SE_ColorPairBackground, SE_ColorPairForeground, SE_ColorPairWhite, SE_ColorPairBlack},
        {CC_ColorPairCompact, SE_CompactPairBackground, SE_CompactPairForeground, SE_CompactPairWhite,
         SE_CompactPairBlack},
    };
    for (const double scale : {1.0, 1.5}) {
        install(scale);
        for (const Case& k : cases) {
            for (const bool focus : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " control " << k.control << " focus " << focus);
                auto pair = option<ColorPairOption>(QRect(0, 0, 80, 70),
                                                    QStyle::State_Enabled | (focus ? QStyle::State_HasFocus
                                                                                   : QStyle::State_None));
                pair.foreground = QColor(200, 10, 10);
                pair.background = QColor(10, 10, 200);
                // Expected rects come from the style's own sub-element rects, so the test follows
                // their geometry at each scale.
                const auto sub = [&](ExtendedSubElement e) {
                    return QRectF(probe->subElementRect(QStyle::SubElement(e), &pair));
                };
                const auto items = draw(asComplex(k.control), pair);
                const auto paths = only(items, Drawn::Path);
                bool backFilled = false, frontFilled = false;
                // The swatch paths are found by searching rather than by index, so only their
                // rects and colours are pinned, not their order.
                for (const Drawn& d : paths) {
                    backFilled |= d.path.boundingRect() == sub(k.back) && d.brushColor() == pair.background;
                    frontFilled |= d.path.boundingRect() == sub(k.front) && d.brushColor() == pair.foreground;
                }
                EXPECT_TRUE(backFilled);
                EXPECT_TRUE(frontFilled);
                const auto rects = only(items, Drawn::Rect);
                ASSERT_GE(rects.size(), 4u);
                // Rects 0 and 2 are the white and black squares on their sub-elements.
                EXPECT_EQ(rects[0].rect, sub(k.white));
                EXPECT_EQ(rects[0].brushColor(), QColor(Qt::white));
                EXPECT_EQ(rects[2].rect, sub(k.black));
                EXPECT_EQ(rects[2].brushColor(), QColor(Qt::black));
                if (focus) {
                    ASSERT_EQ(rects.size(), 5u);
                    // Focus adds a fifth rect spanning both squares, stroked with a round-capped
                    // pen in the keyboard-focus colour.
                    EXPECT_EQ(rects[4].rect, sub(k.white).united(sub(k.black)));
                    EXPECT_EQ(rects[4].penColor(), ext(Skin::OnKeyBoardFocusColor));
                    EXPECT_EQ(rects[4].state.pen.capStyle(), Qt::RoundCap);
                } else {
                    EXPECT_EQ(rects.size(), 4u);
                }
            }
        }
    }
}

TEST_F(FlatExtendedTest, ChannelSliderBarFrameAndMarker)
{
    QWidget parent;
    QWidget widget(&parent);
    widget.resize(200, 30);
    auto slider = option<ChannelSliderOption>(QRect(0, 0, 200, 30));
    slider.margin = 5;
    slider.markerPosition = 40;
    slider.barBrush = QBrush(QColor(1, 2, 3));
    const auto items = draw(asComplex(CC_ChannelSlider), slider, &widget);
    // The bar's height depends on the style's slider thickness metric, so it is read rather than
    // fixed.
    const int t = probe->pixelMetric(QStyle::PM_SliderControlThickness, &slider, &widget);
    const auto rects = only(items, Drawn::Rect);
    ASSERT_EQ(rects.size(), 2u);
    // The bar runs from the margin to width - 1 - margin, so from x = 5 to 194, and from y = 1
    // down to half the thickness. It is filled with barBrush.
    EXPECT_EQ(rects[0].rect.toRect(), QRect(QPoint(5, 1), QPoint(194, t / 2)));
    EXPECT_EQ(rects[0].brushColor(), QColor(1, 2, 3));
    // The frame starts one pixel further left and up than the bar, and is drawn in dark grey.
    EXPECT_EQ(rects[1].rect.toRect(), QRect(QPoint(4, 0), QPoint(194, t / 2)));
    EXPECT_EQ(rects[1].penColor(), QColor(Qt::darkGray));
    const auto marker = only(items, Drawn::Polygon);
    ASSERT_EQ(marker.size(), 1u);
    // Apex at y = 8, base at y = 16 for margin 5 at scale 1.
    EXPECT_EQ(marker[0].polygon, QPolygonF(QPolygon({QPoint(45, 8), QPoint(40, 16), QPoint(50, 16)})));
    // Drawn with a 1.1-pixel pen in the RGB slider handle colour and filled white.
    EXPECT_DOUBLE_EQ(marker[0].state.pen.widthF(), 1.1);
    EXPECT_EQ(marker[0].penColor(), skin(Skin::RGBSliderHandleColor));
    EXPECT_EQ(marker[0].brushColor(), QColor(Qt::white));

    // The slider reads its geometry from the widget, so a null widget draws nothing.
    EXPECT_TRUE(draw(asComplex(CC_ChannelSlider), slider, nullptr).empty()) << "needs the widget";
}

TEST_F(FlatExtendedTest, ComplexElementsWithoutTheirOwnOptionDrawNothingAndOthersGoToTheSkinnedStyle)
{
    const auto plain = option<QStyleOptionComplex>(QRect(0, 0, 50, 50));
    // Each of these complex controls checks for its own option class, so a plain complex option
    // draws nothing.
    for (const unsigned c : {CC_DockSeparators, CC_DockAreaFrame, CC_DockTitleBar, CC_ColorPair, CC_ColorPairCompact,
                             CC_ChannelSlider})
        EXPECT_TRUE(draw(asComplex(c), plain).empty()) << c;
    // The icon button is the skinned style's own element.
    auto icon = option<IconButtonOption>(QRect(0, 0, 20, 20));
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    icon.icon = QIcon(pixmap);
    // CC_IconButton is not among the flat extended elements and is passed to the skinned style,
    // which does draw the icon.
    EXPECT_FALSE(draw(asComplex(CC_IconButton), icon).empty());
}

TEST_F(FlatExtendedTest, EveryElementHandsThePainterBackAsItWas)
{
    QWidget parent;
    QWidget widget(&parent);
    widget.resize(100, 40);
    auto button = option<ColorButtonOption>(QRect(0, 0, 40, 24));
    // The swatch fills the rect and focus is on, so the focus-ring branch is included in the
    // check.
    button.swatchRect = button.rect;
    button.focused = true;
    auto tab = option<TabButtonOption>(QRect(0, 0, 80, 24));
    tab.selected = true;
    tab.text = QStringLiteral("x");
    auto title = option<DockTitleOption>(QRect(0, 0, 120, 40));
    title.titleHeight = 20;
    title.chamfered = true;
    title.showTitle = 1;
    auto pair = option<ColorPairOption>(QRect(0, 0, 80, 70), QStyle::State_Enabled | QStyle::State_HasFocus);
    auto slider = option<ChannelSliderOption>(QRect(0, 0, 100, 30));
    slider.margin = 5;
    auto frame = option<QStyleOptionFrame>(QRect(0, 0, 60, 30));
    auto arrow = option<DropDownArrowOption>(QRect(0, 0, 60, 30));
    arrow.polygon = QPolygon(QRect(10, 10, 10, 6));
    auto floating = option<FloatingFrameOption>(QRect(0, 0, 60, 30));
    floating.frameRect = QRectF(0, 0, 60, 30);
    // One case per element that changes pen, brush, clip, font or render hints while drawing. Each
    // is called with the options built above.
    const std::vector<std::pair<const char*, std::function<void(QPainter*)>>> cases = {
        {"notice panel", [&](QPainter* p) { drawFlatExtendedPrimitive(*probe, asPrimitive(PE_NoticePanel), &frame, p, nullptr); }},
        {"drop-down arrow", [&](QPainter* p) { drawFlatExtendedPrimitive(*probe, asPrimitive(PE_DropDownArrow), &arrow, p, nullptr); }},
        {"floating frame", [&](QPainter* p) { drawFlatExtendedPrimitive(*probe, asPrimitive(PE_FloatingFrame), &floating, p, nullptr); }},
        {"colour button", [&](QPainter* p) { drawFlatExtendedControl(*probe, asControl(CE_ColorButton), &button, p, &widget); }},
        {"tab button", [&](QPainter* p) { drawFlatExtendedControl(*probe, asControl(CE_TabButton), &tab, p, &widget); }},
        {"popup panel", [&](QPainter* p) { drawFlatExtendedControl(*probe, asControl(CE_PopupPanel), &frame, p, &widget); }},
        {"dock title", [&](QPainter* p) { probe->drawComplexControl(asComplex(CC_DockTitleBar), &title, p, nullptr); }},
        {"colour pair", [&](QPainter* p) { probe->drawComplexControl(asComplex(CC_ColorPair), &pair, p, nullptr); }},
        {"channel slider", [&](QPainter* p) { probe->drawComplexControl(asComplex(CC_ChannelSlider), &slider, p, &widget); }},
    };
    for (const auto& k : cases) {
        // Each case runs with antialiasing both off and on, because elements that switch it for
        // their own drawing must restore the caller's setting.
        for (const bool antialiased : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.first << (antialiased ? " antialiased" : ""));
            EXPECT_EQ(changedByDrawing([&](QPainter* painter) {
                          // The hint is set before the snapshot and cleared after the check, so
                          // the outer check sees only what the element leaves behind.
                          painter->setRenderHint(QPainter::Antialiasing, antialiased);
                          const PainterState before = PainterState::of(*painter);
                          k.second(painter);
                          // Any painter state that differs after drawing is reported by name. An
                          // empty string means everything was restored.
                          EXPECT_EQ(stateDifference(before, PainterState::of(*painter)), "");
                          painter->setRenderHint(QPainter::Antialiasing, false);
                      }),
                      "");
        }
    }
}

} // namespace
} // namespace UiTest
