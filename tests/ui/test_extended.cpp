// The library widgets' own elements in the skinned style, asserted on a
// recording device: each reads only an option of its own class; palette
// cells (grey of inactive colours, plain fills, bevels), colour buttons,
// flat tab buttons, handle panels, icon buttons, dock separators, frames and
// title bars, colour pairs and channel sliders.

#include "BaseStyle.h"
#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "GuiKit.h"
#include "Palette.h"
#include "StyleDrawingTest.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Selvo::Style;
using UiTest::Drawn;

namespace {

class UiExtended : public UiTest::StyleDrawingTest {
protected:
    // Custom complex controls such as CC_IconButton are passed as int and cast here, so the tests
    // can list them next to Qt's own values; the widget, when given, is handed to the style
    // unchanged.
    std::vector<Drawn> drawComplex(int control, const QStyleOptionComplex& option, const QWidget* widget = nullptr)
    {
        return record([&](QPainter* painter) {
            style->drawComplexControl(QStyle::ComplexControl(control), &option, painter, widget);
        });
    }
    // Element ids are ints for the same reason and go through the base fixture's draw, which
    // returns the recorded items in drawing order.
    std::vector<Drawn> drawElement(int element, const QStyleOption& option, const QWidget* widget = nullptr)
    {
        return draw(QStyle::ControlElement(element), option, widget);
    }
    // Keeps only the line items and rounds each to an integer QLine, so the tests can compare
    // coordinates exactly and in order.
    static std::vector<QLine> lines(const std::vector<Drawn>& items)
    {
        std::vector<QLine> out;
        for (const Drawn& d : only(items, Drawn::Line))
            out.push_back(d.line.toLine());
        return out;
    }
};

// Every element drawn with its own option draws something; with an option
// of any other class (even one of the same version, or Qt's class the own
// one derives from) it draws nothing.
TEST_F(UiExtended, ElementsReadOnlyTheirOwnOptions)
{
    // A live widget is passed to every draw below, because some controls (the channel slider, for
    // one) draw nothing without a widget.
    QWidget widget;
    widget.resize(120, 40);
    const QRect r(0, 0, 120, 40);

    auto handle = option<HandlePanelOption>(r);
    auto colour = option<ColorButtonOption>(r);
    // The colour button gets a swatch and a colour so that drawing with its own option has
    // something to show; the other options stay at their defaults.
    colour.swatchRect = r;
    colour.useColor = 1;
    colour.color = Qt::blue;
    auto tab = option<TabButtonOption>(r);
    tab.text = QStringLiteral("Tab");
    auto cell = option<PaletteCellOption>(r);
    cell.color = Qt::red;
    auto marker = option<MarkerFrameOption>(r);
    const QStyleOption plain = option<QStyleOption>(r);
    const QStyleOptionToolButton tool = option<QStyleOptionToolButton>(r);
    const QStyleOptionFrame frame = option<QStyleOptionFrame>(r);

    const std::pair<int, const QStyleOption*> controls[] = {
        {CE_HandlePanel, &handle}, {CE_ColorButton, &colour}, {CE_TabButton, &tab},
        {CE_PaletteCell, &cell},   {CE_MarkerFrame, &marker},
    };
    for (const auto& c : controls) {
        // The offset from CE_CustomBase names the failing element in the trace, since the raw id
        // is a large number.
        SCOPED_TRACE(c.first - QStyle::CE_CustomBase);
        EXPECT_FALSE(drawElement(c.first, *c.second, &widget).empty());
        for (const QStyleOption* other : {&plain, static_cast<const QStyleOption*>(&tool),
                                          static_cast<const QStyleOption*>(&frame)})
            EXPECT_TRUE(drawElement(c.first, *other, &widget).empty());
        // Another element's own option.
        const QStyleOption* foreign = c.second == &cell ? static_cast<const QStyleOption*>(&marker) : &cell;
        EXPECT_TRUE(drawElement(c.first, *foreign, &widget).empty());
    }

    IconButtonOption icon = option<IconButtonOption>(r);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    icon.icon = QIcon(pixmap);
    auto separators = option<DockSeparatorsOption>(r);
    // One top item with no widget is enough for the separators to have a line to draw.
    Selvo::GUI::MainWindowItem item(nullptr, QRect(0, 0, 50, 20));
    separators.top << &item;
    auto area = option<DockAreaOption>(r);
    area.area = Qt::LeftDockWidgetArea;
    auto title = option<DockTitleOption>(r);
    title.titleHeight = 20;
    auto pair = option<ColorPairOption>(r);
    auto channel = option<ChannelSliderOption>(r);
    channel.margin = 4;
    const QStyleOptionComplex complexPlain = option<QStyleOptionComplex>(r);
    const QStyleOptionSlider slider = option<QStyleOptionSlider>(r);

    const std::pair<int, const QStyleOptionComplex*> complexes[] = {
        {CC_IconButton, &icon},    {CC_DockSeparators, &separators}, {CC_DockAreaFrame, &area},
        {CC_DockTitleBar, &title}, {CC_ColorPair, &pair},            {CC_ColorPairCompact, &pair},
        {CC_ChannelSlider, &channel},
    };
    for (const auto& c : complexes) {
        // As above, the trace shows each control's offset from CC_CustomBase.
        SCOPED_TRACE(c.first - QStyle::CC_CustomBase);
        EXPECT_FALSE(drawComplex(c.first, *c.second, &widget).empty());
        for (const QStyleOptionComplex* other : {&complexPlain, static_cast<const QStyleOptionComplex*>(&slider)})
            EXPECT_TRUE(drawComplex(c.first, *other, &widget).empty());
        // Both colour-pair controls share the pair option, so for them the dock area's option is
        // the foreign one.
        const QStyleOptionComplex* foreign = c.second == &pair ? static_cast<const QStyleOptionComplex*>(&area) : &pair;
        EXPECT_TRUE(drawComplex(c.first, *foreign, &widget).empty());
    }
    // The inset frame takes any complex option, and nothing else.
    EXPECT_EQ(only(drawComplex(CC_InsetFrame, slider), Drawn::Rect).size(), 1u);
    // Here a plain QStyleOption is handed over behind a complex pointer; the inset frame has to
    // look at the option's real class and draw nothing.
    EXPECT_TRUE(record([&](QPainter* painter) {
                    const QStyleOption* notComplex = &plain;
                    style->drawComplexControl(QStyle::ComplexControl(CC_InsetFrame),
                                              static_cast<const QStyleOptionComplex*>(notComplex), painter);
                }).empty());
}

TEST_F(UiExtended, PaletteCells)
{
    const QRect r(10, 10, 20, 16);
    auto cell = option<PaletteCellOption>(r);
    cell.color = QColor(255, 0, 0);

    // Inactive colours turn grey: 11 x 255 / 32 = 87.
    cell.active = false;
    // only() filters the recorded items to rectangles; an inactive cell is one grey fill covering
    // r exactly.
    auto rects = only(drawElement(CE_PaletteCell, cell), Drawn::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].brushColor(), QColor(87, 87, 87));
    EXPECT_EQ(rects[0].rect.toRect(), r);

    // Border width 0 fills; a negative radius draws nothing.
    cell.active = true;
    cell.borderWidth = 2;
    cell.cornerRadius = -1;
    EXPECT_TRUE(drawElement(CE_PaletteCell, cell).empty());

    // Square corners: the border, then the colour inside it.
    cell.cornerRadius = 0;
    cell.borderColor = Qt::black;
    rects = only(drawElement(CE_PaletteCell, cell), Drawn::Rect);
    ASSERT_EQ(rects.size(), 2u);
    // With a 2-pixel pen centred on its path, the border rectangle runs from (11, 11) to (27, 23)
    // for r = (10, 10, 20, 16), that is, right 29 - 2 and bottom 25 - 2.
    EXPECT_EQ(rects[0].rect.toRect(), QRect(QPoint(11, 11), QPoint(r.right() - 2, r.bottom() - 2)));
    EXPECT_EQ(rects[0].state.pen.width(), 2);
    // The colour fills inside the border: r inset by the border width 2 gives (12, 12, 16, 12).
    EXPECT_EQ(rects[1].rect.toRect(), r.adjusted(2, 2, -2, -2));
    EXPECT_EQ(rects[1].brushColor(), QColor(255, 0, 0));

    // Selected: a window-coloured ring inside the border, the colour within.
    cell.selected = true;
    rects = only(drawElement(CE_PaletteCell, cell), Drawn::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1].penColor(), cell.palette.color(QPalette::Window));
    // The colour moves one pixel further in to make room for the ring: r inset by 3 gives (13, 13,
    // 14, 10).
    EXPECT_EQ(rects[2].rect.toRect(), r.adjusted(3, 3, -3, -3));

    // Bevelled square cells draw four edge lines.
    cell.selected = false;
    cell.bevel = true;
    EXPECT_EQ(lines(drawElement(CE_PaletteCell, cell)).size(), 4u);

    // Rounded cells leave antialiasing on, as the widgets expect.
    cell.cornerRadius = 3;
    const auto rounded = drawElement(CE_PaletteCell, cell);
    ASSERT_FALSE(rounded.empty());
    // The last recorded item stands for the painter state the cell leaves behind.
    EXPECT_TRUE(rounded.back().state.hints & QPainter::Antialiasing);
}

TEST_F(UiExtended, PaletteCellWithAHugeRadiusKeepsItsGradientInRange)
{
    // Collects Qt warnings issued while it is alive. A 40-pixel radius on a 10-pixel bevelled cell
    // would push gradient stops outside 0..1, and QGradient warns about that.
    UiTest::WarningCollector warnings;
    auto cell = option<PaletteCellOption>(QRect(0, 0, 10, 10));
    cell.color = Qt::blue;
    cell.borderWidth = 1;
    cell.cornerRadius = 40;
    cell.bevel = true;
    EXPECT_FALSE(drawElement(CE_PaletteCell, cell).empty());
    // On failure, the collected warnings are printed one per line.
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(UiExtended, ColorButtons)
{
    QWidget widget;
    auto button = option<ColorButtonOption>(QRect(0, 0, 40, 24));
    button.swatchRect = QRect(2, 2, 36, 20);
    // useColor 0 means the button has no colour, which selects the cross-hatched look.
    button.useColor = 0;

    // Unframed without a colour: a grey diagonal cross inside a black frame.
    auto paths = only(drawElement(CE_ColorButton, button, &widget), Drawn::Path);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].penColor(), QColor(Qt::black));
    EXPECT_EQ(paths[1].state.brush.style(), Qt::DiagCrossPattern);

    // Of a disabled widget: the window colour inside a grey frame.
    widget.setEnabled(false);
    paths = only(drawElement(CE_ColorButton, button, &widget), Drawn::Path);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].penColor(), QColor(Qt::gray));
    EXPECT_EQ(paths[1].brushColor(), widget.palette().color(QPalette::Window));

    // Framed with a colour, focused: two frames, then white under a dash.
    widget.setEnabled(true);
    button.framed = true;
    button.useColor = 1;
    button.color = QColor(0, 128, 255);
    button.focused = true;
    button.focusPen = QPen(Qt::black, 1, Qt::DashLine);
    const auto rects = only(drawElement(CE_ColorButton, button, &widget), Drawn::Rect);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].brushColor(), QColor(0, 128, 255));
    // The colour is drawn half a pixel off the grid, 1.5 pixels inside the swatch (2, 2, 36, 20):
    // 2 + 1.5 = 3.5, and the width is 36 - 3 = 33.
    EXPECT_EQ(rects[0].rect, QRectF(3.5, 3.5, 33, 17));
    EXPECT_EQ(rects[2].penColor(), QColor(Qt::white));
    EXPECT_EQ(rects[3].state.pen.style(), Qt::DashLine);
    // The white focus backing sits a pixel further in, from (4, 4) to (34, 18), and the dashed
    // focus pen is drawn over it last.
    EXPECT_EQ(rects[2].rect.toRect(), QRect(QPoint(4, 4), QPoint(34, 18)));
}

TEST_F(UiExtended, TabButtons)
{
    QWidget widget;
    auto tab = option<TabButtonOption>(QRect(0, 0, 60, 20));
    tab.text = QStringLiteral("Layers");
    tab.selected = true;
    auto items = drawElement(CE_TabButton, tab, &widget);
    auto texts = only(items, Drawn::Text);
    ASSERT_EQ(texts.size(), 1u);
    // Weight 75 is QFont::Bold in Qt 5's scale, so the selected tab's text is bold.
    EXPECT_EQ(texts[0].state.font.weight(), 75);
    // Open at the bottom: no base line under itself.
    for (const QLine& l : lines(items))
        EXPECT_FALSE(l.y1() == 19 && l.y2() == 19 && l.x1() <= 2 && l.x2() >= 57) << l.x1() << "," << l.x2();

    tab.selected = false;
    items = drawElement(CE_TabButton, tab, &widget);
    const auto base = lines(items);
    ASSERT_EQ(base.size(), 1u);
    // The unselected base line runs along the bottom row to x = 60, the option's width rather than
    // its right edge.
    EXPECT_EQ(base[0], QLine(0, 19, 60, 19));
    EXPECT_EQ(only(items, Drawn::Text)[0].state.font.weight(), 50);
    // Weight 50 is QFont::Normal. An unselected tab also draws no polygon.
    EXPECT_TRUE(only(items, Drawn::Polygon).empty());

    // Hovered: a grey dashed outline besides.
    tab.hovered = true;
    const auto hovered = drawElement(CE_TabButton, tab, &widget);
    // Hovering only adds items on top of the unhovered drawing.
    EXPECT_GT(hovered.size(), items.size());
    EXPECT_TRUE(std::any_of(hovered.begin(), hovered.end(), [](const Drawn& d) {
        return d.state.pen.style() == Qt::DashLine && d.penColor() == QColor(Qt::gray);
    }));
}

TEST_F(UiExtended, HandlePanelFillsAndDrawsItsHandleOnlyWhenAsked)
{
    auto panel = option<HandlePanelOption>(QRect(0, 0, 30, 80));
    auto items = drawElement(CE_HandlePanel, panel);
    // Without a handle, the panel is a single fill in the Active group's window colour, whatever
    // the option's own state.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].brushColor(), panel.palette.color(QPalette::Active, QPalette::Window));
    // With the handle: the handle is drawn where the geometry puts it, and
    // the caller's option is left holding that place.
    QWidget widget;
    widget.resize(30, 80);
    panel.hasHandle = true;
    panel.state |= QStyle::State_Horizontal;
    // The expected handle place is taken from the style's own toolbar-handle geometry before
    // drawing, since drawing changes panel.rect.
    const QRect handle = style->subElementRect(QStyle::SE_ToolBarHandle, &panel, &widget);
    ASSERT_FALSE(handle.isEmpty());
    items = drawElement(CE_HandlePanel, panel, &widget);
    EXPECT_GT(items.size(), 1u);
    EXPECT_EQ(panel.rect, handle);
}

TEST_F(UiExtended, IconButtonModes)
{
    QIcon icon;
    // Each mode gets a pixmap of a different solid colour, so the centre pixel of the drawn
    // picture shows which mode was chosen.
    const std::pair<QIcon::Mode, QColor> modes[] = {{QIcon::Normal, Qt::red},
                                                    {QIcon::Active, Qt::green},
                                                    {QIcon::Selected, Qt::blue},
                                                    {QIcon::Disabled, Qt::gray}};
    for (const auto& m : modes) {
        QPixmap pixmap(8, 8);
        pixmap.fill(m.second);
        icon.addPixmap(pixmap, m.first);
    }
    auto button = option<IconButtonOption>(QRect(0, 0, 8, 8));
    button.icon = icon;
    struct Case {
        QStyle::State state;
        bool selected;
        QColor shown;
    };
    // Enabled alone shows Normal, and adding hover shows Active. Hover with selection shows
    // Selected. Without State_Enabled the Disabled pixmap wins even when hovered and selected.
    const Case cases[] = {
        {QStyle::State_Enabled, false, Qt::red},
        {QStyle::State_Enabled | QStyle::State_MouseOver, false, Qt::green},
        {QStyle::State_Enabled | QStyle::State_MouseOver, true, Qt::blue},
        {QStyle::State_MouseOver, true, Qt::gray},
    };
    for (const Case& c : cases) {
        button.state = c.state;
        button.selected = c.selected;
        const auto pictures = only(drawComplex(CC_IconButton, button), Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(QColor(pictures[0].image.pixel(4, 4)), c.shown);
    }
    // A fake-disabled widget shows its icon enabled, as Qt's own options do.
    QWidget fake;
    fake.setEnabled(false);
    // The fake widget is really disabled, so its state alone would pick the Disabled pixmap.
    StyleManager::SetFakeDisabled(&fake, 1, false);
    button.state = QStyle::State_None;
    button.selected = false;
    auto pictures = only(drawComplex(CC_IconButton, button, &fake), Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(QColor(pictures[0].image.pixel(4, 4)), QColor(Qt::red));
    // The same State_None option without the widget falls back to the Disabled pixmap.
    pictures = only(drawComplex(CC_IconButton, button), Drawn::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(QColor(pictures[0].image.pixel(4, 4)), QColor(Qt::gray));

    // An empty icon draws nothing at all.
    button.icon = QIcon();
    EXPECT_TRUE(drawComplex(CC_IconButton, button).empty());
}

TEST_F(UiExtended, DockSeparatorsFollowTheKitsLines)
{
    QWidget withMargins;
    // The margins go on the second top item's widget, so the expected lines must take that widget
    // into account; they are compared one by one with the kit's own dockSeparatorLines.
    withMargins.setContentsMargins(1, 0, 0, 1);
    Selvo::GUI::MainWindowItem top1(nullptr, QRect(0, 0, 100, 10));
    Selvo::GUI::MainWindowItem top2(&withMargins, QRect(0, 20, 100, 10));
    Selvo::GUI::MainWindowItem left1(nullptr, QRect(0, 40, 20, 60));
    Selvo::GUI::MainWindowItem left2(nullptr, QRect(0, 110, 20, 60));
    Selvo::GUI::MainWindowItem right3(nullptr, QRect(180, 40, 20, 60));
    auto separators = option<DockSeparatorsOption>(QRect(0, 0, 200, 200));
    separators.top << &top1 << &top2;
    separators.left << &left1;
    const auto drawn = lines(drawComplex(CC_DockSeparators, separators));
    const auto expected =
        Selvo::GUI::dockSeparatorLines(separators.top, separators.bottom, separators.left, separators.right);
    ASSERT_EQ(drawn.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(drawn[size_t(i)], expected[i]);
    // Side lists longer than the top list are drawn to their ends.
    separators.top = {&top1};
    separators.left = {&left1, &left2};
    // The right list is padded with two null entries, so its only item sits at index 2, past the
    // end of the one-item top list.
    separators.right = {nullptr, nullptr, &right3};
    const auto sides = lines(drawComplex(CC_DockSeparators, separators));
    // left2 at (0, 110, 20, 60) yields a line at x = 0 from y 110 to 169, its bottom edge, and
    // right3 yields x = 180 from 40 to 99.
    EXPECT_NE(std::find(sides.begin(), sides.end(), QLine(0, 110, 0, 169)), sides.end());
    EXPECT_NE(std::find(sides.begin(), sides.end(), QLine(180, 40, 180, 99)), sides.end());
}

TEST_F(UiExtended, DockAreaFramesByAreaAndMargins)
{
    struct Case {
        int area;
        int left, top, right, bottom;
        std::vector<QLine> expected;
    };
    // 49 and 29 are the right and bottom edges of the 50 by 30 rectangle used for every case.
    const int w = 49, h = 29;
    // A side area draws top and bottom lines plus the line on its margin side. A top area with top
    // and bottom margins draws both sides and then both horizontal lines. The bottom area and no
    // area draw only the two sides, whatever their margins; order matters, since whole vectors are
    // compared.
    const Case cases[] = {
        {Qt::LeftDockWidgetArea, 1, 0, 0, 0, {{0, 0, w, 0}, {0, h, w, h}, {0, 0, 0, h}}},
        {Qt::RightDockWidgetArea, 0, 0, 1, 0, {{0, 0, w, 0}, {0, h, w, h}, {w, 0, w, h}}},
        {Qt::TopDockWidgetArea, 0, 1, 0, 1, {{0, 0, 0, h}, {w, 0, w, h}, {0, 0, w, 0}, {0, h, w, h}}},
        {Qt::BottomDockWidgetArea, 0, 0, 0, 0, {{0, 0, 0, h}, {w, 0, w, h}}},
        {Qt::NoDockWidgetArea, 1, 1, 1, 1, {{0, 0, 0, h}, {w, 0, w, h}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        auto area = option<DockAreaOption>(QRect(0, 0, 50, 30));
        area.area = c.area;
        area.leftMargin = c.left;
        area.topMargin = c.top;
        area.rightMargin = c.right;
        area.bottomMargin = c.bottom;
        EXPECT_EQ(lines(drawComplex(CC_DockAreaFrame, area)), c.expected);
    }
}

TEST_F(UiExtended, DockTitleBarShowsItsTitleOnlyWhenAsked)
{
    auto title = option<DockTitleOption>(QRect(0, 0, 150, 40));
    title.titleHeight = 24;
    title.title = QStringLiteral("Navigator");
    title.ownColor = true;
    title.titleColor = QColor(30, 60, 90);
    // showTitle is an int: only 1 shows the text, while 0 and 2 both hide it but keep the fill and
    // lines.
    for (int show : {1, 0, 2}) {
        SCOPED_TRACE(show);
        title.showTitle = show;
        const auto items = drawComplex(CC_DockTitleBar, title);
        const auto texts = only(items, Drawn::Text);
        EXPECT_EQ(texts.size(), show == 1 ? 1u : 0u);
        const auto fills = only(items, Drawn::Rect);
        ASSERT_EQ(fills.size(), 1u);
        // The title colour fills rows 1 to 22, between the top line and the line at titleHeight -
        // 2 = 22.
        EXPECT_EQ(fills[0].rect.toRect(), QRect(QPoint(0, 1), QPoint(150 - 1, 22)));
        EXPECT_EQ(fills[0].brushColor(), QColor(30, 60, 90));
        // Three lines are drawn: the top edge, the title's lower line at y = 22 and the option's
        // bottom row at 39.
        EXPECT_EQ(lines(items), (std::vector<QLine>{{0, 0, 149, 0}, {0, 22, 149, 22}, {0, 39, 149, 39}}));
        if (show == 1) {
            EXPECT_EQ(texts[0].state.font.weight(), 75);
            // The bold title starts at least 11 pixels in from the left edge.
            EXPECT_GE(texts[0].point.x(), 11);
        }
    }
    title.noBottomLine = true;
    // noBottomLine drops the line at y = 39, leaving two.
    EXPECT_EQ(lines(drawComplex(CC_DockTitleBar, title)).size(), 2u);
}

TEST_F(UiExtended, ColorPairsFillTheirSwatchesAndSquares)
{
    QWidget widget;
    for (int control : {int(CC_ColorPair), int(CC_ColorPairCompact)}) {
        SCOPED_TRACE(control);
        auto pair = option<ColorPairOption>(QRect(0, 0, 60, 60));
        pair.foreground = QColor(250, 10, 10);
        pair.background = QColor(10, 10, 250);
        const auto rects = only(drawComplex(control, pair, &widget), Drawn::Rect);
        std::vector<QColor> fills;
        for (const Drawn& d : rects) {
            // Only pen-less rectangles count as fills, which skips the outlines. Both controls
            // fill the background, then the foreground, then a white and a black square.
            if (d.state.pen.style() == Qt::NoPen)
                fills.push_back(d.brushColor());
        }
        EXPECT_EQ(fills, (std::vector<QColor>{QColor(10, 10, 250), QColor(250, 10, 10), QColor(Qt::white),
                                              QColor(Qt::black)}));
    }
}

TEST_F(UiExtended, ChannelSliderBarAndDiamond)
{
    QWidget widget;
    widget.resize(200, 30);
    auto slider = option<ChannelSliderOption>(QRect(0, 0, 200, 30));
    slider.margin = 5;
    slider.markerPosition = 40;
    slider.barBrush = QBrush(QColor(0, 200, 0));
    const auto items = drawComplex(CC_ChannelSlider, slider, &widget);
    // The bar's thickness comes from the style's slider metric, so the expected rectangle follows
    // whatever that metric returns.
    const int t = style->pixelMetric(QStyle::PM_SliderControlThickness, &slider, &widget);
    // The bar is inset by the 5-pixel margin on both sides, 200 - 2 x 5 = 190 wide, and centred
    // vertically in the 30-pixel height.
    const QRect bar(5, (30 - t) / 2, 190, t);
    const auto rects = only(items, Drawn::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect.toRect(), bar);
    EXPECT_EQ(rects[0].brushColor(), QColor(0, 200, 0));
    // The outline is the bar grown by one pixel up and to the left.
    EXPECT_EQ(rects[1].rect.toRect(), bar.adjusted(-1, -1, 0, 0));
    const auto polygons = only(items, Drawn::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    const int y = bar.top() - 1 - 1; // the outlined bar's top, less int(S)
    // The diamond is 10 pixels across, centred on markerPosition + margin = 45, so it spans x 40
    // to 50.
    EXPECT_EQ(polygons[0].polygon.toPolygon(),
              QPolygon({QPoint(45, y), QPoint(40, y + 5), QPoint(45, y + 10), QPoint(50, y + 5)}));
    EXPECT_TRUE(polygons[0].state.hints & QPainter::Antialiasing);
    // Drawn without a widget, the channel slider draws nothing.
    EXPECT_TRUE(drawComplex(CC_ChannelSlider, slider).empty()); // no widget
}

} // namespace
