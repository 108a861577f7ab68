/*
 * Renders the state-grid pages into PNG files, one per page. pages() builds the rows here and
 * appends StateGrid::complexPages(). Each row carries a callback that draws one element.
 * renderPage calls every row's callback once per entry of kColumns with a Cell carrying that
 * column's state, palette group, scale and a widget. The widget is one that holds the row's shape
 * and flag properties, or a fake-disabled one. The helpers turn a Cell into Qt style options
 * through Cell::option and pass them to the style's draw calls. writeStateGrids runs this with the
 * application's current style and counts the files it could not write.
 */
#include "StateGrids.h"
#include "StateGridCells.h"
#include "GalleryFiles.h"

#include "StyleManager.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using Selvo::Style::StyleManager;
using StateGrid::Cell;
using StateGrid::Page;
using StateGrid::Row;

namespace {

// Unscaled sizes of a page; the scale multiplies them.
constexpr int kLabelWidth = 150;
constexpr int kCellWidth = 118;
constexpr int kHeaderHeight = 24;
// Applied in full left and right and halved top and bottom. At scale 1 a 118 x 40 cell keeps an
// inner area of 106 x 34.
constexpr int kCellMargin = 6;

// One column: a state as a widget shows it.
struct Column {
    const char* name;
    // Disabled columns use State_None, so State_Enabled is missing there, as it is for a disabled
    // widget.
    QStyle::State state;
    bool disabledGroup; // the palette's current group is Disabled
    bool fakeDisabled;  // drawn for a fake-disabled widget
};

// Seven columns. "disabled" and "fake-disabled" share state and palette group and differ only in
// the widget renderPage hands the cell. "on / checked" sets State_Selected as well, which the tab
// and menu helpers rewrite.
const Column kColumns[] = {
    {"normal", QStyle::State_Enabled, false, false},
    {"hovered", QStyle::State_Enabled | QStyle::State_MouseOver, false, false},
    {"pressed", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken, false, false},
    {"on / checked", QStyle::State_Enabled | QStyle::State_On | QStyle::State_Selected, false, false},
    {"disabled", QStyle::State_None, true, false},
    {"focused", QStyle::State_Enabled | QStyle::State_HasFocus, false, false},
    {"fake-disabled", QStyle::State_None, true, true},
};

void primitive(const Cell& c, QStyle::PrimitiveElement element, const QStyleOption& option)
{
    // c.widget is passed on so that the style can read the row's shape and flag properties from
    // it, or see a fake-disabled widget.
    c.style->drawPrimitive(element, &option, c.painter, c.widget);
}

void control(const Cell& c, QStyle::ControlElement element, const QStyleOption& option)
{
    c.style->drawControl(element, &option, c.painter, c.widget);
}

// The painter is moved to the button, whose rectangle then starts at the
// origin as a real button's does (the common style places the menu
// indicator from there).
QStyleOptionButton pushButton(const Cell& c, QStyleOptionButton::ButtonFeatures features, int height = 19)
{
    // At scale 1 in a 106 x 34 inner area this is (4, 7) 96 x 19. The translation lasts until
    // renderPage restores the painter after the row's drawing.
    const QRect place = c.centred(96, height);
    c.painter->translate(place.topLeft());
    auto o = c.option<QStyleOptionButton>(QRect(QPoint(0, 0), place.size()));
    o.text = QStringLiteral("Render");
    o.features = features;
    return o;
}

Row arrowRow(const char* name, QStyle::PrimitiveElement element, const char* shape)
{
    // The arrow gets a 16 x 16 (unscaled) square in the cell's centre. The row's shape decides
    // which widget property the style sees.
    return {name, shape, [element](const Cell& c) {
                primitive(c, element, c.option<QStyleOption>(c.centred(16, 16)));
            }};
}

QStyleOptionTab tab(const Cell& c, QTabBar::Shape shape, QStyleOptionTab::TabPosition position)
{
    // A 90 x 26 tab in the middle position, with text that the vertical shapes replace.
    auto o = c.option<QStyleOptionTab>(c.centred(90, 26));
    o.shape = shape;
    o.text = QStringLiteral("Brush");
    o.position = position;
    // Selection follows State_On alone, so only "on / checked" shows the current tab. Hovered and
    // pressed tabs stay unselected.
    if (c.on())
        o.state |= QStyle::State_Selected;
    else
        o.state &= ~QStyle::State_Selected;
    return o;
}

QStyleOptionMenuItem menuItem(const Cell& c, QStyleOptionMenuItem::MenuItemType type, const QString& text)
{
    // Full cell width, 22 (unscaled) high and centred vertically. At scale 1 in a 34-high area
    // this is y 5, height 22.
    auto o = c.option<QStyleOptionMenuItem>(QRect(c.rect.left(), c.rect.center().y() - c.px(11), c.rect.width(),
                                                  c.px(22)));
    o.menuItemType = type;
    o.text = text;
    o.maxIconWidth = c.px(16);
    o.font = QApplication::font();
    // Menus show "on" as a checked item, not as a state.
    o.state &= ~QStyle::State_On;
    // Menus highlight the item under the mouse through State_Selected. So only "hovered" and
    // "pressed" show the highlight, and "on / checked" loses the Selected flag its column set.
    if (c.state & QStyle::State_MouseOver)
        o.state |= QStyle::State_Selected;
    else
        o.state &= ~QStyle::State_Selected;
    return o;
}

// A menu's check or radio mark as a menu shows it: on the fill its item
// paints in that state (the highlight under a selected item), with the
// state an item hands its mark (under the mouse while selected). The item
// is drawn empty and not checkable, so that it paints its fill alone.
Row menuMarkRow(const char* name, QStyleOptionMenuItem::CheckType checkType)
{
    return {name, nullptr, [checkType](const Cell& c) {
                auto item = menuItem(c, QStyleOptionMenuItem::Normal, QString());
                // The item's fill gets a 40 x 22 box, so the 13 x 13 mark below sits on it.
                item.rect = c.centred(40, 22);
                control(c, QStyle::CE_MenuItem, item);
                // The mark copies the item's option, keeping the state, palette and font the item
                // had.
                auto mark = item;
                mark.rect = c.centred(13, 13);
                mark.checkType = checkType;
                mark.checked = true;
                if (item.state & QStyle::State_Selected)
                    mark.state |= QStyle::State_MouseOver;
                primitive(c, QStyle::PE_IndicatorMenuCheckMark, mark);
            }};
}

QStyleOptionProgressBar progressBar(const Cell& c, int progress, Qt::Orientation orientation)
{
    // Horizontal bars are 104 x 19 and vertical ones 19 x 34, each centred in the cell.
    const QRect r = orientation == Qt::Horizontal ? c.centred(104, 19) : c.centred(19, 34);
    auto o = c.option<QStyleOptionProgressBar>(r);
    o.minimum = 0;
    o.maximum = 100;
    o.progress = progress;
    o.orientation = orientation;
    o.text = QStringLiteral("%1%").arg(progress);
    // Only horizontal bars show their "NN%" text, centred.
    o.textVisible = orientation == Qt::Horizontal;
    o.textAlignment = Qt::AlignCenter;
    if (orientation == Qt::Horizontal)
        o.state |= QStyle::State_Horizontal;
    return o;
}

QStyleOptionSlider scrollPart(const Cell& c, const QRect& r)
{
    // A horizontal range of 0 to 100 with a page step of 20. Callers pick the part to draw and may
    // turn the orientation.
    auto o = c.option<QStyleOptionSlider>(r);
    o.orientation = Qt::Horizontal;
    o.state |= QStyle::State_Horizontal;
    o.minimum = 0;
    o.maximum = 100;
    o.pageStep = 20;
    return o;
}

Row scrollRow(const char* name, QStyle::ControlElement element, int width, const char* shape)
{
    // The part is `width` (unscaled) wide and 15 high, so buttons are square and slider and page
    // are longer.
    return {name, shape, [element, width](const Cell& c) {
                control(c, element, scrollPart(c, c.centred(width, 15)));
            }};
}

// A tab-widget frame with its tabs on one side, for a widget of that
// shape or property.
Row tabFrameRow(const char* name, const char* shape, QTabBar::Shape side, const char* flag)
{
    // `flag` goes into the Row's flag field, so renderPage sets it true on the cell's widget.
    // `shape` becomes that widget's "selvoShape".
    return {name, shape,
            [side](const Cell& c) {
                auto o = c.option<QStyleOptionTabWidgetFrame>(c.centred(96, 26));
                o.shape = side;
                o.lineWidth = 1;
                c.style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, c.painter, c.widget);
            },
            flag};
}

QStyleOptionHeader header(const Cell& c, QStyleOptionHeader::SortIndicator sort)
{
    // A 104 x 22 horizontal section in the middle position, with its text aligned left and centred
    // vertically.
    auto o = c.option<QStyleOptionHeader>(c.centred(104, 22));
    o.text = QStringLiteral("Preset");
    o.orientation = Qt::Horizontal;
    o.state |= QStyle::State_Horizontal;
    o.position = QStyleOptionHeader::Middle;
    o.sortIndicator = sort;
    o.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return o;
}

QStyleOptionFrame frame(const Cell& c, QFrame::Shape shape, QFrame::Shadow shadow)
{
    // With a Plain shadow neither Sunken nor Raised is added, so the style sees a flat frame.
    auto o = c.option<QStyleOptionFrame>(c.centred(90, 26));
    o.frameShape = shape;
    o.lineWidth = 1;
    o.midLineWidth = 0;
    if (shadow == QFrame::Sunken)
        o.state |= QStyle::State_Sunken;
    else if (shadow == QFrame::Raised)
        o.state |= QStyle::State_Raised;
    return o;
}

// A widget with a parent, for rows whose drawing reads dynamic properties
// of the widget or of its parent; fake-disabled when the cell's widget is.
struct PropertyWidget {
    // Declared before `widget`, so the parent exists when the child is created in the constructor.
    // Qt deletes the child with it when the PropertyWidget goes out of scope.
    QWidget parent;
    QWidget* widget;

    explicit PropertyWidget(const Cell& c) : widget(new QWidget(&parent))
    {
        // Only the fake-disabled column hands a disabled widget. There the private widget is made
        // disabled and fake-disabled the same way renderPage prepares its own.
        if (c.widget && !c.widget->isEnabled()) {
            widget->setEnabled(false);
            StyleManager::SetFakeDisabled(widget, 1, false);
        }
    }
    PropertyWidget& own(const char* name, const QVariant& value)
    {
        // Returns *this so settings can be chained, as in own("a", true).own("b", true).
        widget->setProperty(name, value);
        return *this;
    }
    PropertyWidget& ofParent(const char* name, const QVariant& value)
    {
        parent.setProperty(name, value);
        return *this;
    }
};

// A picture for the rows that show icons: one of the style's own.
QIcon rowIcon(const Cell& c)
{
    // The icon comes from the style being drawn, so icon rows change with the style.
    return c.style->standardIcon(QStyle::SP_FileDialogNewFolder);
}

Row tabRow(const char* name, QTabBar::Shape shape)
{
    return {name, nullptr, [shape](const Cell& c) {
                auto o = tab(c, shape, QStyleOptionTab::Middle);
                // Vertical tabs get a 26 x 34 box and the short text "Ink" so that the text fits
                // sideways.
                const bool vertical = shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast ||
                                      shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
                if (vertical) {
                    o.rect = c.centred(26, 34);
                    o.text = QStringLiteral("Ink");
                }
                c.style->drawControl(QStyle::CE_TabBarTab, &o, c.painter, c.widget);
            }};
}

QStyleOptionHeader sectionHeader(const Cell& c, Qt::Orientation orientation,
                                 QStyleOptionHeader::SectionPosition position)
{
    // A horizontal header is the starting point. Vertical sections clear the Horizontal flag
    // header() set and get a narrow 40 x 22 box with a row number.
    auto o = header(c, QStyleOptionHeader::None);
    o.orientation = orientation;
    o.position = position;
    if (orientation == Qt::Vertical) {
        o.state &= ~QStyle::State_Horizontal;
        o.rect = c.centred(40, 22);
        o.text = QStringLiteral("12");
    }
    return o;
}

QStyleOptionSlider scrollSlider(const Cell& c, Qt::Orientation orientation)
{
    // Horizontal sliders are 60 x 12 and vertical ones 12 x 30. Only the vertical one clears
    // State_Horizontal set by scrollPart.
    const QRect r = orientation == Qt::Horizontal ? c.centred(60, 12) : c.centred(12, 30);
    auto o = scrollPart(c, r);
    o.orientation = orientation;
    if (orientation == Qt::Vertical)
        o.state &= ~QStyle::State_Horizontal;
    return o;
}

QStyleOptionComboBox comboLabel(const Cell& c, bool editable, bool icon)
{
    // A 104 x 21 box showing a preset name. The icon, when asked for, is 16 x 16 (unscaled) from
    // the style.
    auto o = c.option<QStyleOptionComboBox>(c.centred(104, 21));
    o.currentText = QStringLiteral("Oil Art");
    o.editable = editable;
    if (icon) {
        o.currentIcon = rowIcon(c);
        o.iconSize = QSize(c.px(16), c.px(16));
    }
    return o;
}

// A whole combo box as QComboBox paints it: the box, then its label.
void comboBox(const Cell& c, QStyleOptionComboBox o, const QWidget* widget)
{
    // `o` is taken by value, so the caller's option is left unchanged. SC_All has every
    // sub-control drawn. The label is drawn second so the box does not cover it.
    o.subControls = QStyle::SC_All;
    o.frame = true;
    // `widget` is separate from c.widget so rows can pass a PropertyWidget with their own
    // properties.
    c.style->drawComplexControl(QStyle::CC_ComboBox, &o, c.painter, widget);
    c.style->drawControl(QStyle::CE_ComboBoxLabel, &o, c.painter, widget);
}

// The flat styles' controls beyond the shared pages: tabs on every side,
// labels and items with icons, headers, sliders and combo labels with the
// views' properties, item-view rows and every frame shape.
Page controlsPage()
{
    using S = QStyle;
    return {"controls",
            {
                tabRow("tab east", QTabBar::TriangularEast),
                tabRow("tab rounded south", QTabBar::RoundedSouth),
                tabRow("tab rounded west", QTabBar::RoundedWest),
                tabRow("tab rounded east", QTabBar::RoundedEast),
                {"tab \"ActiveTabColor\"", nullptr,
                 [](const Cell& c) {
                     // The PropertyWidget lives until the end of the lambda, so it outlives the
                     // draw call that reads its property.
                     PropertyWidget w(c);
                     w.own("ActiveTabColor", QColor(170, 74, 68));
                     auto o = tab(c, QTabBar::RoundedNorth, QStyleOptionTab::Middle);
                     // The private widget replaces c.widget, so the style reads "ActiveTabColor"
                     // from it.
                     c.style->drawControl(S::CE_TabBarTab, &o, c.painter, w.widget);
                 }},
                {"push button with icon", nullptr,
                 [](const Cell& c) {
                     auto o = pushButton(c, QStyleOptionButton::None);
                     // The icon is 14 x 14 (unscaled), and pushButton has already moved the
                     // painter to the button.
                     o.icon = rowIcon(c);
                     o.iconSize = QSize(c.px(14), c.px(14));
                     control(c, S::CE_PushButton, o);
                 }},
                {"menu item with icon", "IconMenu",
                 [](const Cell& c) {
                     auto o = menuItem(c, QStyleOptionMenuItem::Normal, QStringLiteral("New folder"));
                     o.icon = rowIcon(c);
                     o.checkType = QStyleOptionMenuItem::NonExclusive;
                     o.checked = c.on();
                     // Widened from the 16 menuItem sets, to leave the icon column room beside the
                     // check.
                     o.maxIconWidth = c.px(24);
                     control(c, S::CE_MenuItem, o);
                 }},
                {"default menu item", nullptr,
                 [](const Cell& c) {
                     control(c, S::CE_MenuItem,
                             menuItem(c, QStyleOptionMenuItem::DefaultItem, QStringLiteral("Render")));
                 }},
                {"header only section", nullptr,
                 [](const Cell& c) {
                     control(c, S::CE_Header,
                             sectionHeader(c, Qt::Horizontal, QStyleOptionHeader::OnlyOneSection));
                 }},
                {"header vertical", nullptr,
                 [](const Cell& c) {
                     control(c, S::CE_Header, sectionHeader(c, Qt::Vertical, QStyleOptionHeader::Middle));
                 }},
                {"header \"noDownBorder\"", nullptr,
                 [](const Cell& c) {
                     PropertyWidget w(c);
                     // The property is set on the parent, not on the widget handed to the style.
                     w.ofParent("noDownBorder", true);
                     auto o = sectionHeader(c, Qt::Horizontal, QStyleOptionHeader::Middle);
                     c.style->drawControl(S::CE_Header, &o, c.painter, w.widget);
                 }},
                {"scroll slider vertical", nullptr,
                 [](const Cell& c) { control(c, S::CE_ScrollBarSlider, scrollSlider(c, Qt::Vertical)); }},
                {"slider, no side borders", nullptr,
                 [](const Cell& c) {
                     PropertyWidget w(c);
                     // Both side properties are set on the same widget by chaining.
                     w.own("noScrollLeftBorder", true).own("noScrollRightBorder", true);
                     auto o = scrollSlider(c, Qt::Vertical);
                     c.style->drawControl(S::CE_ScrollBarSlider, &o, c.painter, w.widget);
                 }},
                {"slider, no down border", nullptr,
                 [](const Cell& c) {
                     PropertyWidget w(c);
                     w.own("noDownBorder", true);
                     auto o = scrollSlider(c, Qt::Horizontal);
                     c.style->drawControl(S::CE_ScrollBarSlider, &o, c.painter, w.widget);
                 }},
                {"combo box with icon", nullptr,
                 [](const Cell& c) { comboBox(c, comboLabel(c, false, true), c.widget); }},
                {"editable combo box", nullptr,
                 [](const Cell& c) { comboBox(c, comboLabel(c, true, true), c.widget); }},
                {"combo box \"leftTextAlign\"", nullptr,
                 [](const Cell& c) {
                     PropertyWidget w(c);
                     w.own("leftTextAlign", true);
                     // The label is drawn without an icon so the text's alignment is all that
                     // changes.
                     comboBox(c, comboLabel(c, false, false), w.widget);
                 }},
            }};
}

Row frameRow(const char* name, const char* shape, QFrame::Shape frameShape, QFrame::Shadow shadow,
             const char* property = nullptr)
{
    return {name, shape, [frameShape, shadow, property](const Cell& c) {
                PropertyWidget w(c);
                // The private widget starts bare, so the row's shape is copied from the cell's
                // widget when there is one.
                if (c.widget)
                    w.own("selvoShape", c.widget->property("selvoShape"));
                if (property)
                    w.own(property, true);
                auto o = frame(c, frameShape, shadow);
                // Lines get thin boxes, 8 x 26 for vertical and 90 x 8 for horizontal, in place of
                // frame()'s 90 x 26.
                if (frameShape == QFrame::VLine)
                    o.rect = c.centred(8, 26);
                else if (frameShape == QFrame::HLine)
                    o.rect = c.centred(90, 8);
                // The style gets no widget only when the cell has none and no property is set. The
                // fake-disabled column always has a widget, so it never takes this case.
                const bool plain = !c.widget && !property;
                c.style->drawControl(QStyle::CE_ShapedFrame, &o, c.painter, plain ? nullptr : w.widget);
            }};
}

// Item-view rows and every frame shape with the shadows and properties the
// flat styles tell apart.
Page viewsFramesPage()
{
    using S = QStyle;
    return {"views-frames",
            {
                {"item view row", nullptr,
                 [](const Cell& c) {
                     // One 104 x 22 row with text and a 16 x 16 decoration on its left, as the
                     // only item in its row.
                     auto o = c.option<QStyleOptionViewItem>(c.centred(104, 22));
                     o.text = QStringLiteral("Abstract");
                     o.icon = rowIcon(c);
                     o.decorationSize = QSize(c.px(16), c.px(16));
                     o.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
                     o.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                     o.decorationAlignment = Qt::AlignCenter;
                     o.decorationPosition = QStyleOptionViewItem::Left;
                     o.font = QApplication::font();
                     o.showDecorationSelected = true;
                     o.viewItemPosition = QStyleOptionViewItem::OnlyOne;
                     // Only the "on / checked" column draws the row selected, beside the Selected
                     // flag that column already carries.
                     if (c.on())
                         o.state |= S::State_Selected;
                     control(c, S::CE_ItemViewItem, o);
                 }},
                frameRow("box plain", nullptr, QFrame::Box, QFrame::Plain),
                frameRow("box raised", nullptr, QFrame::Box, QFrame::Raised),
                frameRow("panel sunken", nullptr, QFrame::Panel, QFrame::Sunken),
                frameRow("panel plain", nullptr, QFrame::Panel, QFrame::Plain),
                frameRow("panel \"RoundedBox\" sunken", "RoundedBox", QFrame::Panel, QFrame::Sunken),
                frameRow("panel \"RoundedFill\" raised", "RoundedFill", QFrame::Panel, QFrame::Raised),
                frameRow("panel \"RoundedFillBack\"", "RoundedFillBack", QFrame::Panel, QFrame::Plain),
                frameRow("win panel sunken", nullptr, QFrame::WinPanel, QFrame::Sunken),
                frameRow("styled panel \"RoundedFill\"", "RoundedFill", QFrame::StyledPanel, QFrame::Plain),
                frameRow("line plain", nullptr, QFrame::HLine, QFrame::Plain),
                frameRow("line \"Crutch\"", nullptr, QFrame::HLine, QFrame::Plain, "Crutch"),
                frameRow("line \"needToHide\" (none)", nullptr, QFrame::HLine, QFrame::Plain, "needToHide"),
                frameRow("vertical line sunken", nullptr, QFrame::VLine, QFrame::Sunken),
                frameRow("box \"IgnoreScale\"", nullptr, QFrame::Box, QFrame::Plain, "IgnoreScale"),
            }};
}

std::vector<Page> pages()
{
    using S = QStyle;
    std::vector<Page> out;
    // Pages appear in this order, with the complex pages last. Each page becomes one file.
    out.push_back(controlsPage());
    out.push_back(viewsFramesPage());
    out.push_back({"buttons",
                   {
                       {"push button", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_PushButton, pushButton(c, QStyleOptionButton::None));
                        }},
                       {"default button", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_PushButton, pushButton(c, QStyleOptionButton::DefaultButton));
                        }},
                       {"flat button", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_PushButton, pushButton(c, QStyleOptionButton::Flat));
                        }},
                       {"button with menu", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_PushButton, pushButton(c, QStyleOptionButton::HasMenu));
                        }},
                       {"wrapping button", "PushWrapText",
                        [](const Cell& c) {
                            // Taller (30) and with a longer text than other buttons, so the
                            // wrapping shape has room to show two lines.
                            auto o = pushButton(c, QStyleOptionButton::None, 30);
                            o.text = QStringLiteral("Render the whole clip");
                            control(c, S::CE_PushButton, o);
                        }},
                       {"tool button panel", nullptr,
                        [](const Cell& c) {
                            primitive(c, S::PE_PanelButtonTool, c.option<QStyleOptionToolButton>(c.centred(29, 29)));
                        }},
                       {"tool button \"ToolButton\"", "ToolButton",
                        [](const Cell& c) {
                            // Same drawing as the row before. Only the "ToolButton" shape on the
                            // widget differs.
                            primitive(c, S::PE_PanelButtonTool, c.option<QStyleOptionToolButton>(c.centred(29, 29)));
                        }},
                       {"tool button auto-raise", "ToolType",
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionToolButton>(c.centred(29, 29));
                            // Auto-raise is added on top of the column's state.
                            o.state |= S::State_AutoRaise;
                            primitive(c, S::PE_PanelButtonTool, o);
                        }},
                   }});
    out.push_back({"indicators",
                   {
                       {"check box", nullptr,
                        [](const Cell& c) {
                            // The indicator takes the style's own metric sizes, which the cell's
                            // scale does not multiply.
                            auto o = c.option<QStyleOptionButton>(
                                c.centredMetric(S::PM_IndicatorWidth, S::PM_IndicatorHeight));
                            // Exactly one of On and Off is set, so the style never sees neither.
                            o.state |= c.on() ? S::State_On : S::State_Off;
                            primitive(c, S::PE_IndicatorCheckBox, o);
                        }},
                       {"check box partial", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionButton>(
                                c.centredMetric(S::PM_IndicatorWidth, S::PM_IndicatorHeight));
                            // On is cleared, so the "on / checked" column shows the partial mark
                            // too.
                            o.state &= ~S::State_On;
                            o.state |= S::State_NoChange;
                            primitive(c, S::PE_IndicatorCheckBox, o);
                        }},
                       {"radio button", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionButton>(
                                c.centredMetric(S::PM_ExclusiveIndicatorWidth, S::PM_ExclusiveIndicatorHeight));
                            o.state |= c.on() ? S::State_On : S::State_Off;
                            primitive(c, S::PE_IndicatorRadioButton, o);
                        }},
                       menuMarkRow("menu check mark", QStyleOptionMenuItem::NonExclusive),
                       menuMarkRow("menu radio mark", QStyleOptionMenuItem::Exclusive),
                       arrowRow("arrow up", S::PE_IndicatorArrowUp, nullptr),
                       arrowRow("arrow down", S::PE_IndicatorArrowDown, nullptr),
                       arrowRow("arrow left", S::PE_IndicatorArrowLeft, nullptr),
                       arrowRow("arrow right", S::PE_IndicatorArrowRight, nullptr),
                       arrowRow("arrow \"ToolButton\"", S::PE_IndicatorArrowDown, "ToolButton"),
                       {"tree branch", nullptr,
                        [](const Cell& c) {
                            // A branch with children and a sibling below. The "on / checked"
                            // column draws it open.
                            auto o = c.option<QStyleOption>(c.centred(20, 20));
                            o.state |= S::State_Children | S::State_Item | S::State_Sibling;
                            if (c.on())
                                o.state |= S::State_Open;
                            primitive(c, S::PE_IndicatorBranch, o);
                        }},
                   }});
    out.push_back({"tabs-menus",
                   {
                       {"tab north", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_TabBarTab,
                                    tab(c, QTabBar::TriangularNorth, QStyleOptionTab::Middle));
                        }},
                       {"tab south", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_TabBarTab,
                                    tab(c, QTabBar::TriangularSouth, QStyleOptionTab::Middle));
                        }},
                       {"tab west", nullptr,
                        [](const Cell& c) {
                            auto o = tab(c, QTabBar::TriangularWest, QStyleOptionTab::Middle);
                            // Same vertical box and short text as tabRow uses for its vertical
                            // shapes.
                            o.rect = c.centred(26, 34);
                            o.text = QStringLiteral("Ink");
                            control(c, S::CE_TabBarTab, o);
                        }},
                       {"tab rounded", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_TabBarTab, tab(c, QTabBar::RoundedNorth, QStyleOptionTab::Middle));
                        }},
                       // The dock kit's tabs: a close button at the tab's
                       // end, the current tab's in "on", raised under the
                       // mouse as Qt's tab close button is.
                       {"tab close button", nullptr,
                        [](const Cell& c) {
                            auto o = tab(c, QTabBar::RoundedNorth, QStyleOptionTab::Middle);
                            // Wider than other tabs (110) to leave room for the button at its end.
                            o.rect = c.centred(110, 26);
                            control(c, S::CE_TabBarTab, o);
                            const QSize side(c.style->pixelMetric(S::PM_TabCloseIndicatorWidth, nullptr, c.widget),
                                             c.style->pixelMetric(S::PM_TabCloseIndicatorHeight, nullptr, c.widget));
                            // The button is inset 4 (scaled) from the tab's right edge and centred
                            // vertically. At scale 1 the tab spans x -3 to 106, and a 16-pixel
                            // metric puts the button at x 87.
                            auto button = c.option<QStyleOption>(
                                QRect(QPoint(o.rect.right() - c.px(4) - side.width() + 1,
                                             o.rect.center().y() - side.height() / 2),
                                      side));
                            // The column's hover and on flags are cleared. Raised then marks the
                            // hovered tab's button, and Selected marks the current tab's.
                            button.state &= ~(S::State_MouseOver | S::State_On);
                            button.state |= S::State_AutoRaise;
                            if (c.state & S::State_MouseOver)
                                button.state |= S::State_Raised;
                            if (c.on())
                                button.state |= S::State_Selected;
                            primitive(c, S::PE_IndicatorTabClose, button);
                        }},
                       {"menu item", nullptr,
                        [](const Cell& c) {
                            auto o = menuItem(c, QStyleOptionMenuItem::Normal, QStringLiteral("Open\tCtrl+O"));
                            // The text after the tab character is the shortcut. tabWidth reserves
                            // 40 (scaled) for it.
                            o.tabWidth = c.px(40);
                            control(c, S::CE_MenuItem, o);
                        }},
                       {"checkable menu item", nullptr,
                        [](const Cell& c) {
                            auto o = menuItem(c, QStyleOptionMenuItem::Normal, QStringLiteral("Relief"));
                            // A check box item, ticked only in the "on / checked" column.
                            o.checkType = QStyleOptionMenuItem::NonExclusive;
                            o.checked = c.on();
                            control(c, S::CE_MenuItem, o);
                        }},
                       {"sub-menu item", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_MenuItem,
                                    menuItem(c, QStyleOptionMenuItem::SubMenu, QStringLiteral("Presets")));
                        }},
                       {"separator", nullptr,
                        [](const Cell& c) {
                            // The separator is given text as well, for styles that draw a label on
                            // it.
                            control(c, S::CE_MenuItem,
                                    menuItem(c, QStyleOptionMenuItem::Separator, QStringLiteral("Strokes")));
                        }},
                       {"menu bar item", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionMenuItem>(c.centred(60, 22));
                            o.menuItemType = QStyleOptionMenuItem::Normal;
                            o.text = QStringLiteral("File");
                            // A menu bar item is highlighted when hovered, pressed or on, unlike
                            // menu items.
                            if (c.state & (S::State_MouseOver | S::State_On))
                                o.state |= S::State_Selected;
                            control(c, S::CE_MenuBarItem, o);
                        }},
                       {"combo box", nullptr,
                        [](const Cell& c) { comboBox(c, comboLabel(c, false, false), c.widget); }},
                   }});
    out.push_back({"bars",
                   {
                       {"progress 60 %", nullptr,
                        [](const Cell& c) { control(c, S::CE_ProgressBar, progressBar(c, 60, Qt::Horizontal)); }},
                       {"progress 100 %", nullptr,
                        [](const Cell& c) { control(c, S::CE_ProgressBar, progressBar(c, 100, Qt::Horizontal)); }},
                       {"progress vertical", nullptr,
                        [](const Cell& c) { control(c, S::CE_ProgressBar, progressBar(c, 70, Qt::Vertical)); }},
                       {"progress 3 px high", nullptr,
                        [](const Cell& c) {
                            auto o = progressBar(c, 50, Qt::Horizontal);
                            // setHeight keeps the top of the centred 19-high box, so the 3-pixel
                            // bar sits at its top. The 3 is not scaled.
                            o.rect.setHeight(3);
                            o.textVisible = false;
                            control(c, S::CE_ProgressBar, o);
                        }},
                       scrollRow("scroll sub-line", S::CE_ScrollBarSubLine, 15, nullptr),
                       scrollRow("scroll add-line", S::CE_ScrollBarAddLine, 15, nullptr),
                       scrollRow("scroll add-line \"ScrollOver\"", S::CE_ScrollBarAddLine, 15, "ScrollOver"),
                       scrollRow("scroll sub-line \"ScrollMini\"", S::CE_ScrollBarSubLine, 15, "ScrollMini"),
                       scrollRow("scroll slider", S::CE_ScrollBarSlider, 60, nullptr),
                       scrollRow("scroll slider \"ScrollMini\"", S::CE_ScrollBarSlider, 60, "ScrollMini"),
                       scrollRow("scroll page", S::CE_ScrollBarAddPage, 60, nullptr),
                   }});
    out.push_back({"frames",
                   {
                       {"header section", nullptr,
                        [](const Cell& c) { control(c, S::CE_Header, header(c, QStyleOptionHeader::None)); }},
                       {"header sorted up", nullptr,
                        [](const Cell& c) { control(c, S::CE_Header, header(c, QStyleOptionHeader::SortUp)); }},
                       {"header sorted down", nullptr,
                        [](const Cell& c) { control(c, S::CE_Header, header(c, QStyleOptionHeader::SortDown)); }},
                       {"tool bar", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionToolBar>(c.centred(104, 30));
                            o.toolBarArea = Qt::TopToolBarArea;
                            o.positionOfLine = QStyleOptionToolBar::OnlyOne;
                            // A horizontal tool bar alone on its line at the top.
                            o.lineWidth = 1;
                            o.state |= S::State_Horizontal;
                            control(c, S::CE_ToolBar, o);
                        }},
                       {"tool bar \"ToolBar\"", "ToolBar",
                        [](const Cell& c) {
                            // The "ToolBar" shaped bar leaves positionOfLine at its default.
                            auto o = c.option<QStyleOptionToolBar>(c.centred(104, 30));
                            o.toolBarArea = Qt::TopToolBarArea;
                            o.lineWidth = 1;
                            o.state |= S::State_Horizontal;
                            control(c, S::CE_ToolBar, o);
                        }},
                       {"tool-bar handle", nullptr,
                        [](const Cell& c) {
                            // A handle 9 wide and a separator 6 wide, both 30 high, for a
                            // horizontal bar.
                            auto o = c.option<QStyleOption>(c.centred(9, 30));
                            o.state |= S::State_Horizontal;
                            primitive(c, S::PE_IndicatorToolBarHandle, o);
                        }},
                       {"tool-bar separator", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOption>(c.centred(6, 30));
                            o.state |= S::State_Horizontal;
                            primitive(c, S::PE_IndicatorToolBarSeparator, o);
                        }},
                       {"tool-box tab", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionToolBox>(c.centred(104, 22));
                            o.text = QStringLiteral("Strokes");
                            control(c, S::CE_ToolBoxTabShape, o);
                        }},
                       {"size grip", nullptr,
                        [](const Cell& c) {
                            // A 16 x 16 grip for the bottom-right corner.
                            auto o = c.option<QStyleOptionSizeGrip>(c.centred(16, 16));
                            o.corner = Qt::BottomRightCorner;
                            control(c, S::CE_SizeGrip, o);
                        }},
                       {"splitter", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOption>(c.centred(8, 30));
                            o.state |= S::State_Horizontal;
                            control(c, S::CE_Splitter, o);
                        }},
                       {"frame box sunken", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_ShapedFrame, frame(c, QFrame::Box, QFrame::Sunken));
                        }},
                       {"frame styled panel", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_ShapedFrame, frame(c, QFrame::StyledPanel, QFrame::Plain));
                        }},
                       {"frame line", nullptr,
                        [](const Cell& c) {
                            control(c, S::CE_ShapedFrame, frame(c, QFrame::HLine, QFrame::Sunken));
                        }},
                       {"line edit", nullptr,
                        [](const Cell& c) {
                            auto o = c.option<QStyleOptionFrame>(c.centred(96, 20));
                            o.lineWidth = 1;
                            primitive(c, S::PE_PanelLineEdit, o);
                        }},
                       {"menu frame", nullptr,
                        [](const Cell& c) { primitive(c, S::PE_FrameMenu, c.option<QStyleOption>(c.centred(96, 26))); }},
                       tabFrameRow("tab widget frame", nullptr, QTabBar::TriangularNorth, nullptr),
                       {"status bar", nullptr,
                        [](const Cell& c) {
                            primitive(c, S::PE_PanelStatusBar, c.option<QStyleOption>(c.centred(104, 20)));
                        }},
                       // Frames that follow the widget's shape or properties.
                       {"rounded box, sunken", "RoundedBox",
                        [](const Cell& c) {
                            auto o = frame(c, QFrame::StyledPanel, QFrame::Sunken);
                            o.state |= S::State_Sunken;
                            primitive(c, S::PE_Frame, o);
                        }},
                       {"rounded fill, raised", "RoundedFill",
                        [](const Cell& c) {
                            auto o = frame(c, QFrame::StyledPanel, QFrame::Raised);
                            o.state |= S::State_Raised;
                            primitive(c, S::PE_Frame, o);
                        }},
                       {"rounded fill back", "RoundedFillBack",
                        [](const Cell& c) { primitive(c, S::PE_Frame, frame(c, QFrame::StyledPanel, QFrame::Plain)); }},
                       {"line-edit frame, rounded", nullptr,
                        [](const Cell& c) {
                            // The row's flag "qlineEditModernStyle" is set true on the cell's
                            // widget by renderPage.
                            auto o = c.option<QStyleOptionFrame>(c.centred(96, 20));
                            o.lineWidth = 1;
                            primitive(c, S::PE_FrameLineEdit, o);
                        },
                        "qlineEditModernStyle"},
                       {"dock widget frame", nullptr,
                        [](const Cell& c) {
                            primitive(c, S::PE_FrameDockWidget, c.option<QStyleOption>(c.centred(96, 26)));
                        }},
                       tabFrameRow("tab frame east, no border", "BorderNone", QTabBar::TriangularEast, nullptr),
                       tabFrameRow("tab frame, raw dialog", nullptr, QTabBar::TriangularNorth, "rawDialogTabs"),
                   }});
    // The complex pages are moved in after the pages built here.
    for (Page& page : StateGrid::complexPages())
        out.push_back(std::move(page));
    return out;
}

QImage renderPage(const Page& page, QStyle* style, double scale)
{
    // px truncates each size separately. At 1.5 the label column is 225 and each cell 177, so
    // seven columns give 225 + 1239 = 1464 pixels.
    const auto px = [scale](int x) { return static_cast<int>(x * scale); };
    const int columns = static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0]));
    const int rows = static_cast<int>(page.rows.size());
    // Each row's height is scaled on its own and summed, the same way rows are placed below. At
    // 1.5, three default rows under the header give 36 + 3 × 60 = 216.
    int height = px(kHeaderHeight);
    for (const Row& r : page.rows)
        height += px(r.height);
    const QSize size(px(kLabelWidth) + columns * px(kCellWidth), height);
    // The style's standard palette is used, not the application's, so every cell shows the style's
    // own colours.
    const QPalette palette = style->standardPalette();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Active, QPalette::Window));
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    painter.setPen(palette.color(QPalette::Active, QPalette::WindowText));
    for (int column = 0; column < columns; ++column) {
        painter.drawText(QRect(px(kLabelWidth) + column * px(kCellWidth), 0, px(kCellWidth), px(kHeaderHeight)),
                         Qt::AlignCenter, QString::fromLatin1(kColumns[column].name));
    }

    // rowTop adds the same scaled heights as the total above, so the last row ends exactly at the
    // image's bottom.
    int rowTop = px(kHeaderHeight);
    for (int row = 0; row < rows; ++row) {
        const Row& r = page.rows[static_cast<size_t>(row)];
        const int top = rowTop;
        rowTop += px(r.height);
        painter.setPen(palette.color(QPalette::Active, QPalette::WindowText));
        painter.drawText(QRect(px(6), top, px(kLabelWidth) - px(6), px(r.height)),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(r.name));
        // Widgets that carry the row's shape; the second one fake-disabled.
        QWidget plain;
        // Fresh widgets per row, so a row's properties do not leak into the next.
        QWidget fake;
        // Shape and flag go on both widgets, so the fake-disabled column sees the same properties
        // as the others.
        if (r.shape) {
            plain.setProperty("selvoShape", QString::fromLatin1(r.shape));
            fake.setProperty("selvoShape", QString::fromLatin1(r.shape));
        }
        if (r.flag) {
            plain.setProperty(r.flag, true);
            fake.setProperty(r.flag, true);
        }
        // The fake widget is disabled and fake-disabled even for rows without shape or flag,
        // because the fake-disabled column always uses it.
        fake.setEnabled(false);
        StyleManager::SetFakeDisabled(&fake, 1, false);

        for (int column = 0; column < columns; ++column) {
            const Column& col = kColumns[column];
            const QRect cellRect(px(kLabelWidth) + column * px(kCellWidth), top, px(kCellWidth), px(r.height));
            // Alternate cell backgrounds show where an element overdraws.
            painter.fillRect(cellRect, palette.color(QPalette::Active,
                                                     (row + column) % 2 ? QPalette::Window : QPalette::AlternateBase));
            // Each cell is drawn in its own coordinates, as a widget paints
            // itself (some of the common style's drawing assumes that).
            const QRect inner =
                cellRect.adjusted(px(kCellMargin), px(kCellMargin) / 2, -px(kCellMargin), -px(kCellMargin) / 2);
            painter.save();
            // save/restore undoes this translation and any translation a row adds, such as
            // pushButton's, before the next cell.
            painter.translate(inner.topLeft());
            Cell cell{style,
                      &painter,
                      QRect(QPoint(0, 0), inner.size()),
                      col.state,
                      palette,
                      col.fakeDisabled ? &fake : (r.shape || r.flag ? &plain : nullptr),
                      scale};
            // The "disabled" and "fake-disabled" columns draw from the Disabled colour group, the
            // others from Active.
            cell.palette.setCurrentColorGroup(col.disabledGroup ? QPalette::Disabled : QPalette::Active);
            // The row's callback draws in cell coordinates, with (0, 0) at the inner area's
            // top-left.
            r.draw(cell);
            painter.restore();
        }
    }
    painter.end();
    return image;
}

} // namespace

int writeStateGrids(const QString& folder, const QString& styleName, double scale)
{
    // The gallery draws with whatever style the application has installed.
    QStyle* style = QApplication::style();
    int failures = 0;
    for (const Page& page : pages()) {
        const QImage image = renderPage(page, style, scale);
        // For example "<style>-125-states-bars.png" at scale 1.25.
        const QString file = QDir(folder).filePath(QStringLiteral("%1-%2-states-%3.png")
                                                       .arg(styleName)
                                                       .arg(qRound(scale * 100))
                                                       .arg(QLatin1String(page.name)));
        // A failed page is counted and the loop goes on, so the return value is the number of
        // pages not written.
        if (!writeGalleryPng(image, file))
            ++failures;
    }
    return failures;
}
