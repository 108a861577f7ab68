// State-grid pages of the complex controls (spin and combo boxes, scroll
// bars, sliders, tool buttons, group boxes) and of the library widgets' own
// elements, drawn with hand-made options as in the other pages.

#include "StateGridCells.h"

#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "GuiKit.h"
#include "StyleManager.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPixmap>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include <memory>

using namespace Selvo::Style;

namespace StateGrid {
namespace {

using S = QStyle;

// True only in cells whose state carries mouse-over; the helpers below use it to pick which
// sub-control is drawn as the hovered one.
bool hovered(const Cell& c)
{
    return c.state & S::State_MouseOver;
}

// The fake-disabled column: the row's widget is disabled there only.
bool fakeColumn(const Cell& c)
{
    // A row drawn without a widget never counts as the fake-disabled column, whatever the cell's
    // state.
    return c.widget && !c.widget->isEnabled();
}

// The control arrives as an int and is cast here, so that the library's own control numbers
// (CC_IconButton, CC_DockTitleBar and the like) go through the same call as QStyle's.
void complex(const Cell& c, int control, const QStyleOptionComplex& option, const QWidget* widget)
{
    c.style->drawComplexControl(S::ComplexControl(control), &option, c.painter, widget);
}

// Draws against the row's own widget, which may be null.
void complex(const Cell& c, int control, const QStyleOptionComplex& option)
{
    complex(c, control, option, c.widget);
}

// The control-element counterpart of complex(), with the same int cast for the library's elements.
void element(const Cell& c, int control, const QStyleOption& option, const QWidget* widget)
{
    c.style->drawControl(S::ControlElement(control), &option, c.painter, widget);
}

// A widget of the class a control expects, standing in for the row's own:
// it carries the row's shape and, in the fake-disabled column, is disabled
// and shown enabled like the row's widget.
template <class T>
void mirrorRow(const Cell& c, T& widget, const char* shape)
{
    // A null shape leaves the property unset, so the style meets the widget with no shape of its
    // own.
    if (shape)
        widget.setProperty("selvoShape", QString::fromLatin1(shape));
    if (c.widget && !c.widget->isEnabled()) {
        widget.setEnabled(false);
        StyleManager::SetFakeDisabled(&widget, 1, false);
    }
}

// A two-tone brush-stroke icon of the library's look, drawn here so that
// icon modes show (the disabled mode greys it).
QIcon strokeIcon(int side)
{
    // The pixmap is side by side pixels and filled transparent first, so everything outside the
    // two circles stays clear in the icon.
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient paint(0, 0, side, side);
    paint.setColorAt(0, QColor(214, 120, 40));
    paint.setColorAt(1, QColor(120, 40, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(paint);
    // The main disc is inset 15% on each side and spans 70%: for side 20 it is the 14 x 14 circle
    // at (3, 3).
    p.drawEllipse(QRectF(side * 0.15, side * 0.15, side * 0.7, side * 0.7));
    p.setBrush(QColor(255, 255, 255, 170));
    // A translucent white spot, up and to the left of the disc's centre, gives the second tone.
    p.drawEllipse(QRectF(side * 0.3, side * 0.28, side * 0.22, side * 0.22));
    // The painter is ended before the pixmap is handed to the icon, so the icon is built from a
    // finished picture.
    p.end();
    QIcon icon(pixmap);
    return icon;
}

QStyleOptionSpinBox spinBox(const Cell& c, QAbstractSpinBox::StepEnabled steps)
{
    // An 80 x 22 place centred in the cell; all four parts are listed so that frame, field and
    // both buttons are drawn.
    auto o = c.option<QStyleOptionSpinBox>(c.centred(80, 22));
    o.subControls = S::SC_SpinBoxUp | S::SC_SpinBoxDown | S::SC_SpinBoxFrame | S::SC_SpinBoxEditField;
    // Callers turn the up step off to show the spin box at its maximum, where only the down button
    // works.
    o.stepEnabled = steps;
    o.frame = true;
    // The down button is the one hovered, because it is enabled in both spin-box rows.
    if (hovered(c))
        o.activeSubControls = S::SC_SpinBoxDown;
    return o;
}

// A range of 0..10 with the handle at 6 and a tick interval of 1 gives 11 ticks. The horizontal
// state bit is set by hand because the option's orientation alone does not set it.
QStyleOptionSlider slider(const Cell& c, const QRect& r, Qt::Orientation orientation, QSlider::TickPosition ticks)
{
    auto o = c.option<QStyleOptionSlider>(r);
    o.orientation = orientation;
    if (orientation == Qt::Horizontal)
        o.state |= S::State_Horizontal;
    o.minimum = 0;
    o.maximum = 10;
    o.sliderPosition = o.sliderValue = 6;
    o.singleStep = 1;
    o.pageStep = 2;
    o.tickInterval = 1;
    o.tickPosition = ticks;
    o.subControls = S::SC_SliderGroove | S::SC_SliderHandle | S::SC_SliderTickmarks;
    if (hovered(c))
        o.activeSubControls = S::SC_SliderHandle;
    return o;
}

// A 100 x 15 horizontal bar with the slider at a third of the range: 33 of 100. With maximum 0 the
// range is 0..0 and the position is 0, which is the one-value row.
QStyleOptionSlider scrollBar(const Cell& c, int maximum)
{
    auto o = c.option<QStyleOptionSlider>(c.centred(100, 15));
    o.orientation = Qt::Horizontal;
    o.state |= S::State_Horizontal;
    o.minimum = 0;
    o.maximum = maximum;
    o.sliderPosition = o.sliderValue = maximum / 3;
    o.pageStep = 20;
    o.singleStep = 1;
    // SC_All asks for every part of the bar: groove, both pages, both arrows and the slider.
    o.subControls = S::SC_All;
    if (hovered(c))
        o.activeSubControls = S::SC_ScrollBarSlider;
    return o;
}

// Draws one tool button 34 x 30 by default. A QToolButton is built for the call only and passed as
// the widget, so that the style can read the shape and each of the named properties, which are all
// set to true.
void toolButton(const Cell& c, const char* shape, Qt::ToolButtonStyle buttonStyle, const QString& text,
                const QIcon& icon, bool menu, int w = 34, int h = 30,
                std::initializer_list<const char*> properties = {})
{
    QToolButton widget;
    mirrorRow(c, widget, shape);
    for (const char* property : properties)
        widget.setProperty(property, true);
    auto o = c.option<QStyleOptionToolButton>(c.centred(w, h));
    o.toolButtonStyle = buttonStyle;
    o.text = text;
    o.font = QApplication::font();
    o.subControls = S::SC_ToolButton;
    o.icon = icon;
    // The icon's own size, kept within the button's rectangle; a null icon gets an invalid size,
    // so text-only buttons lay out no icon.
    o.iconSize = icon.isNull() ? QSize() : icon.actualSize(o.rect.size());
    // Only the menu flag is set here; other buttons keep the option's default features.
    if (menu)
        o.features = QStyleOptionToolButton::HasMenu;
    // A plain (not auto-raised) button, pressed on its button part.
    o.state |= S::State_Raised;
    // In the pressed column the button part, not the menu part, is the active one.
    if (c.state & S::State_Sunken)
        o.activeSubControls = S::SC_ToolButton;
    complex(c, S::CC_ToolButton, o, &widget);
}

QStyleOptionGroupBox groupBox(const Cell& c, bool checkable)
{
    // The box spans the cell's full height but stands c.px(4) in from each side, so its frame does
    // not touch the cell's edges.
    auto o = c.option<QStyleOptionGroupBox>(QRect(c.rect.left() + c.px(4), c.rect.top(), c.rect.width() - c.px(8),
                                                   c.rect.height()));
    o.text = QStringLiteral("Strokes");
    o.textAlignment = Qt::AlignLeft;
    o.lineWidth = 1;
    o.subControls = S::SC_GroupBoxFrame | S::SC_GroupBoxLabel;
    if (checkable) {
        o.subControls |= S::SC_GroupBoxCheckBox;
        // Only the checkable box has a check state: the cell's on flag picks between checked and
        // unchecked.
        o.state |= c.on() ? S::State_On : S::State_Off;
    }
    return o;
}

Page complexControls()
{
    // Each row is pushed as a caption, a null second value and a drawing function that receives
    // one cell of the grid. Rows whose control is taller than the default pass two more values, a
    // null one and a number that grows with the control's height (44 for the 30-high slider, 108
    // for the 100-high upright one).
    Page page{"complex", {}};
    auto& rows = page.rows;
    rows.push_back({"spin box", nullptr, [](const Cell& c) {
                        complex(c, S::CC_SpinBox, spinBox(c, QAbstractSpinBox::StepUpEnabled |
                                                                 QAbstractSpinBox::StepDownEnabled));
                    }});
    rows.push_back({"spin box at maximum", nullptr, [](const Cell& c) {
                        complex(c, S::CC_SpinBox, spinBox(c, QAbstractSpinBox::StepDownEnabled));
                    }});
    rows.push_back({"combo box", nullptr, [](const Cell& c) {
                        // The combo box is drawn in two calls: the complex control gives frame and
                        // arrow, then CE_ComboBoxLabel writes the current text over it. Reversing
                        // them would let the frame cover the text.
                        auto o = c.option<QStyleOptionComboBox>(c.centred(96, 22));
                        o.subControls = S::SC_All;
                        o.currentText = QStringLiteral("Oil Art");
                        o.frame = true;
                        complex(c, S::CC_ComboBox, o);
                        c.style->drawControl(S::CE_ComboBoxLabel, &o, c.painter, c.widget);
                    }});
    rows.push_back({"scroll bar", nullptr, [](const Cell& c) { complex(c, S::CC_ScrollBar, scrollBar(c, 100)); }});
    // Maximum 0 leaves the slider no range to move over, the edge case of a one-value bar.
    rows.push_back({"scroll bar of one value", nullptr,
                    [](const Cell& c) { complex(c, S::CC_ScrollBar, scrollBar(c, 0)); }});
    rows.push_back({"slider, ticks below", nullptr,
                    [](const Cell& c) {
                        complex(c, S::CC_Slider, slider(c, c.centred(100, 30), Qt::Horizontal, QSlider::TicksBelow));
                    },
                    nullptr, 44});
    rows.push_back({"slider, ticks both sides", nullptr,
                    [](const Cell& c) {
                        complex(c, S::CC_Slider,
                                slider(c, c.centred(100, 44), Qt::Horizontal, QSlider::TicksBothSides));
                    },
                    nullptr, 56});
    rows.push_back({"slider, a tick every value", nullptr,
                    [](const Cell& c) {
                        // 0..100 in less than 100 pixels: more ticks than columns.
                        auto o = slider(c, c.centred(100, 44), Qt::Horizontal, QSlider::TicksBothSides);
                        // Maximum 100 with the tick interval of 1 gives 101 ticks in about 100
                        // unscaled pixels. The handle moves to 60, the same relative place as 6 of
                        // 10 in the other rows.
                        o.maximum = 100;
                        o.sliderPosition = o.sliderValue = 60;
                        complex(c, S::CC_Slider, o);
                    },
                    nullptr, 56});
    rows.push_back({"upright slider, ticks left", nullptr,
                    [](const Cell& c) {
                        complex(c, S::CC_Slider, slider(c, c.centred(30, 100), Qt::Vertical, QSlider::TicksLeft));
                    },
                    nullptr, 108});
    rows.push_back({"slider, own groove brush", nullptr, [](const Cell& c) {
                        // The slider fields are copied through the base class only, so the added
                        // groove brush field is not touched by the assignment.
                        GrooveBrushSliderOption o;
                        static_cast<QStyleOptionSlider&>(o) =
                            slider(c, c.centred(100, 24), Qt::Horizontal, QSlider::NoTicks);
                        // The version is set after the copy because assigning the base part also
                        // copied the base option's version over it.
                        o.version = GrooveBrushSliderOption::Version;
                        // The gradient runs across the option's rectangle from left to right, dark
                        // to orange.
                        QLinearGradient hue(o.rect.topLeft(), o.rect.topRight());
                        hue.setColorAt(0, QColor(30, 30, 30));
                        hue.setColorAt(1, QColor(230, 150, 60));
                        o.grooveBrush = QBrush(hue);
                        complex(c, S::CC_Slider, o);
                    }});
    rows.push_back({"\"ToolButton\" with menu", nullptr, [](const Cell& c) {
                        toolButton(c, "ToolButton", Qt::ToolButtonIconOnly, QString(), strokeIcon(c.px(20)), true, 44);
                    }});
    rows.push_back({"\"ToolType\" tool button", nullptr, [](const Cell& c) {
                        toolButton(c, "ToolType", Qt::ToolButtonIconOnly, QString(), strokeIcon(c.px(20)), false);
                    }});
    rows.push_back({"text button \"None\" (glow)", nullptr, [](const Cell& c) {
                        // A text-only button with no icon, wider and lower than the icon buttons.
                        toolButton(c, "None", Qt::ToolButtonTextOnly, QStringLiteral("Presets"), QIcon(), false, 90, 26);
                    }});
    rows.push_back({"\"AboutButton\"", nullptr,
                    [](const Cell& c) {
                        // The maker's picture fills the button, as in the About
                        // dialog (whose button carries no text beside it).
                        toolButton(c, "AboutButton", Qt::ToolButtonTextUnderIcon, QString(),
                                   QIcon(QStringLiteral(":/about/selvo-normal.svg")), false, 64, 60);
                    },
                    nullptr, 66});
    // The same shape with text and no icon, to show it without its picture.
    rows.push_back({"\"AboutButton\", no picture", nullptr, [](const Cell& c) {
                        toolButton(c, "AboutButton", Qt::ToolButtonTextOnly, QStringLiteral("SELVO"), QIcon(), false,
                                   90, 26);
                    }});
    rows.push_back({"tool button, no shape", nullptr, [](const Cell& c) {
                        toolButton(c, nullptr, Qt::ToolButtonTextBesideIcon, QStringLiteral("Open"),
                                   strokeIcon(c.px(16)), false, 80, 26);
                    }});
    // The buttons are children of a QTabBar, so the style can find a tab bar as their parent. Each
    // is a 16 x 24 place shifted c.px(10) left or right of the centre, and its arrow is set on the
    // widget only; the option stays a plain tool-button option.
    rows.push_back({"tab-bar scroll buttons", nullptr, [](const Cell& c) {
                        QTabBar bar;
                        const Qt::ArrowType arrows[] = {Qt::LeftArrow, Qt::RightArrow};
                        for (int i = 0; i < 2; ++i) {
                            // Each button is destroyed at the end of its pass, before the bar that
                            // parents it.
                            QToolButton button(&bar);
                            mirrorRow(c, button, nullptr);
                            button.setArrowType(arrows[i]);
                            QRect r = c.centred(16, 24);
                            r.translate(i == 0 ? -c.px(10) : c.px(10), 0);
                            auto o = c.option<QStyleOptionToolButton>(r);
                            complex(c, S::CC_ToolButton, o, &button);
                        }
                    }});
    rows.push_back({"layout scroll button, left", nullptr, [](const Cell& c) {
                        // Both properties are set to true; the right-hand row below differs only
                        // in lacking "left".
                        toolButton(c, "ToolButton", Qt::ToolButtonIconOnly, QString(), strokeIcon(c.px(14)), false, 44,
                                   24, {"LayoutScrollButtons", "left"});
                    }});
    rows.push_back({"layout scroll button, right", nullptr, [](const Cell& c) {
                        toolButton(c, "ToolButton", Qt::ToolButtonIconOnly, QString(), strokeIcon(c.px(14)), false, 44,
                                   24, {"LayoutScrollButtons"});
                    }});
    rows.push_back({"learn-panel scroll button", nullptr, [](const Cell& c) {
                        // A narrower, 34-wide button with the learn-panel property instead of the
                        // layout one.
                        toolButton(c, "ToolButton", Qt::ToolButtonIconOnly, QString(), strokeIcon(c.px(14)), false, 34,
                                   24, {"LearnPanelScrollButtons"});
                    }});
    rows.push_back({"\"ToolType\", text under icon", nullptr, [](const Cell& c) {
                        toolButton(c, "ToolType", Qt::ToolButtonTextUnderIcon, QStringLiteral("Brush"),
                                   strokeIcon(c.px(16)), false, 60, 34);
                    },
                    nullptr, 44});
    // The same box without a check box.
    rows.push_back({"group box", nullptr, [](const Cell& c) { complex(c, S::CC_GroupBox, groupBox(c, false)); }});
    rows.push_back({"group box, checkable", nullptr,
                    [](const Cell& c) { complex(c, S::CC_GroupBox, groupBox(c, true)); }});
    return page;
}

// Builds an option straight from the cell, without a widget: the cell's state plus Active, the
// cell's palette, left to right, and the font metrics of the cell's painter.
template <class T>
T own(const Cell& c, const QRect& r)
{
    T o;
    o.rect = r;
    o.state = c.state | S::State_Active;
    o.palette = c.palette;
    o.direction = Qt::LeftToRight;
    o.fontMetrics = c.painter->fontMetrics();
    return o;
}

// Casts the int to a primitive element, as complex() does for controls, so the library's own
// elements can be passed.
void extendedPrimitive(const Cell& c, int element, const QStyleOption& option)
{
    c.style->drawPrimitive(S::PrimitiveElement(element), &option, c.painter, c.widget);
}

// The element drawn in its own coordinates, as the widgets draw it: the
// painter moves to a w x h (unscaled) place centred in the cell, and the
// place is returned from the origin.
QRect atOrigin(const Cell& c, int w, int h)
{
    // The translation stays on the painter for the rest of the cell's drawing, so everything drawn
    // after this call uses coordinates from the place's top-left corner.
    const QRect place = c.centred(w, h);
    c.painter->translate(place.topLeft());
    return QRect(QPoint(0, 0), place.size());
}

// The same for an element that draws a widget of that size.
QRect atOrigin(const Cell& c, QWidget& widget, int w, int h)
{
    // The widget gets the row's disabled state, then the size of the place, so that a style
    // reading the widget's size finds the same rectangle as the option's.
    mirrorRow(c, widget, nullptr);
    const QRect local = atOrigin(c, w, h);
    widget.resize(local.size());
    return local;
}

Page extendedElements()
{
    Page page{"extended", {}};
    auto& rows = page.rows;
    rows.push_back({"item panel", nullptr, [](const Cell& c) {
                        extendedPrimitive(c, PE_ItemPanel, own<QStyleOptionViewItem>(c, c.centred(96, 22)));
                    }});
    rows.push_back({"notice panel", nullptr, [](const Cell& c) {
                        extendedPrimitive(c, PE_NoticePanel, own<QStyleOptionFrame>(c, c.centred(100, 30)));
                    }});
    rows.push_back({"button outline", nullptr, [](const Cell& c) {
                        extendedPrimitive(c, PE_ButtonOutline, own<QStyleOptionToolButton>(c, c.centred(34, 30)));
                    }});
    rows.push_back({"button highlight", nullptr, [](const Cell& c) {
                        extendedPrimitive(c, PE_ButtonHighlight, own<QStyleOptionToolButton>(c, c.centred(34, 30)));
                    }});
    rows.push_back({"drop-down arrow", nullptr, [](const Cell& c) {
                        auto o = own<DropDownArrowOption>(c, c.centred(34, 30));
                        const QRect r = o.rect;
                        // A triangle pointing down: the top edge of the place to the middle of its
                        // bottom edge.
                        o.polygon = QPolygon({r.topLeft(), r.topRight(), QPoint(r.center().x(), r.bottom())});
                        extendedPrimitive(c, PE_DropDownArrow, o);
                    }});
    rows.push_back({"floating frame", nullptr, [](const Cell& c) {
                        // The frame stands 3 pixels in from where it is drawn.
                        const QRect local = atOrigin(c, 96, 28);
                        // Moving back 3 pixels puts the visible frame, which stands 3 in, on the
                        // centred place.
                        c.painter->translate(-3, -3);
                        auto o = own<FloatingFrameOption>(c, local);
                        // Two pixels smaller than the place: 94 x 26 for the 96 x 28 place.
                        o.frameRect = QRectF(0, 0, local.width() - 2, local.height() - 2);
                        extendedPrimitive(c, PE_FloatingFrame, o);
                    }});
    rows.push_back({"handle panel", nullptr, [](const Cell& c) {
                        QWidget widget;
                        // The widget is sized to the 96 x 28 place before the option is made from
                        // it.
                        auto o = own<HandlePanelOption>(c, atOrigin(c, widget, 96, 28));
                        o.hasHandle = true;
                        o.state |= S::State_Horizontal;
                        element(c, CE_HandlePanel, o, &widget);
                    }});
    rows.push_back({"popup panel", nullptr, [](const Cell& c) {
                        QWidget widget;
                        auto o = own<QStyleOptionFrame>(c, atOrigin(c, widget, 96, 28));
                        o.lineWidth = 1;
                        element(c, CE_PopupPanel, o, &widget);
                    }});
    // Makes one cell drawer for each combination of flags; the flags are captured by value, so
    // each returned drawer keeps its own.
    const auto colourButton = [](bool framed, bool useColour, bool focused) {
        return [framed, useColour, focused](const Cell& c) {
            QToolButton widget;
            mirrorRow(c, widget, nullptr);
            if (c.palette.currentColorGroup() == QPalette::Disabled && c.widget == nullptr)
                widget.setEnabled(false);
            auto o = own<ColorButtonOption>(c, c.centred(40, 26));
            o.swatchRect = o.rect;
            o.framed = framed;
            o.useColor = useColour ? 1 : 0;
            o.color = QColor(196, 92, 48);
            // An 8 x 8 (scaled) checkerboard: a light fill with grey 4 x 4 squares at the top-left
            // and bottom-right.
            QPixmap pattern(c.px(8), c.px(8));
            pattern.fill(QColor(230, 230, 230));
            QPainter p(&pattern);
            p.fillRect(QRect(0, 0, c.px(4), c.px(4)), QColor(160, 160, 160));
            p.fillRect(QRect(c.px(4), c.px(4), c.px(4), c.px(4)), QColor(160, 160, 160));
            p.end();
            o.pattern = pattern;
            // A drawer asked for focus shows it in every column; otherwise only cells with the
            // focus state do.
            o.focused = focused || (c.state & S::State_HasFocus);
            o.focusPen = QPen(Qt::black, 1, Qt::DotLine);
            element(c, CE_ColorButton, o, &widget);
        };
    };
    rows.push_back({"colour button, framed", nullptr, colourButton(true, true, false)});
    rows.push_back({"colour button, pattern", nullptr, colourButton(true, false, false)});
    rows.push_back({"colour button, round", nullptr, colourButton(false, true, false)});
    rows.push_back({"colour button, no colour", nullptr, colourButton(false, false, false)});
    rows.push_back({"tab button", nullptr, [](const Cell& c) {
                        QWidget widget;
                        mirrorRow(c, widget, nullptr);
                        const QRect place = c.centred(80, 24);
                        auto o = own<TabButtonOption>(c, place);
                        o.text = QStringLiteral("Layers");
                        o.font = QApplication::font();
                        o.hovered = hovered(c);
                        o.selected = c.on();
                        // Enabled in enabled cells and also in the fake-disabled column, where the
                        // row's widget is disabled but shown enabled.
                        o.enabled = (c.state & S::State_Enabled) || fakeColumn(c);
                        element(c, CE_TabButton, o, &widget);
                    }});
    const auto paletteCell = [](int radius, bool bevel) {
        // Three 24 x 24 cells, the middle one centred and the others c.px(28) to its left and
        // right.
        return [radius, bevel](const Cell& c) {
            const QColor colours[] = {QColor(196, 92, 48), QColor(40, 120, 200), QColor(90, 170, 70)};
            for (int i = 0; i < 3; ++i) {
                auto o = own<PaletteCellOption>(c, c.centred(24, 24).translated(c.px(28) * (i - 1), 0));
                o.color = colours[i];
                o.active = (c.state & S::State_Enabled) || fakeColumn(c);
                o.borderColor = QColor(60, 60, 60);
                // The first cell has no border; the others have c.px(2), but never less than 1 at
                // small scales.
                o.borderWidth = i == 0 ? 0 : std::max(1, c.px(2));
                // A radius of 0 stays 0 at every scale; others are scaled.
                o.cornerRadius = radius == 0 ? 0 : c.px(radius);
                o.bevel = bevel;
                // Every cell is selected in on cells; in hovered cells the third is selected as
                // well.
                o.selected = c.on() || (hovered(c) && i == 2);
                // The painter is saved and restored around each cell, so state the element leaves
                // on it does not carry into the next one.
                c.painter->save();
                element(c, CE_PaletteCell, o, c.widget);
                c.painter->restore();
            }
        };
    };
    rows.push_back({"palette cells", nullptr, paletteCell(0, false)});
    rows.push_back({"palette cells, bevel", nullptr, paletteCell(0, true)});
    rows.push_back({"palette cells, round", nullptr, paletteCell(4, false)});
    rows.push_back({"palette cells, round bevel", nullptr, paletteCell(4, true)});
    rows.push_back({"marker frame", nullptr, [](const Cell& c) {
                        auto o = own<MarkerFrameOption>(c, c.centred(60, 26));
                        o.inset = c.px(2);
                        o.cornerRadius = c.px(4);
                        // The render hint is set on the cell's painter before drawing and is not
                        // reset here.
                        c.painter->setRenderHint(QPainter::Antialiasing, true);
                        element(c, CE_MarkerFrame, o, c.widget);
                    }});
    rows.push_back({"icon button", nullptr, [](const Cell& c) {
                        auto o = own<IconButtonOption>(c, c.centred(28, 28));
                        o.icon = strokeIcon(c.px(24));
                        o.on = c.on();
                        // The option's selected flag follows the pressed state, while on follows
                        // the cell's on flag.
                        o.selected = c.state & S::State_Sunken;
                        complex(c, CC_IconButton, o);
                    }});
    rows.push_back({"dock separators", nullptr, [](const Cell& c) {
                        // A line dock's widget inside its window: not hidden,
                        // with side margins that ask for the side lines.
                        QWidget window;
                        QWidget margined(&window);
                        margined.setContentsMargins(1, 0, 1, 0);
                        const QRect area = c.centred(96, 30);
                        // The top item holds the margined widget and covers the top third of the
                        // area; the left item has no widget and covers the left third of the lower
                        // half.
                        Selvo::GUI::MainWindowItem top(&margined, QRect(area.topLeft(), QSize(area.width(),
                                                                                              area.height() / 3)));
                        Selvo::GUI::MainWindowItem left(nullptr, QRect(area.left(), area.top() + area.height() / 2,
                                                                       area.width() / 3, area.height() / 2));
                        auto o = own<DockSeparatorsOption>(c, area);
                        // The option keeps pointers to the items, which live on the stack of this
                        // drawer, so they are valid only for this one draw.
                        o.top << &top;
                        o.left << &left;
                        complex(c, CC_DockSeparators, o);
                    }});
    const auto dockArea = [](Qt::DockWidgetArea which) {
        // Each returned drawer draws the frame of one dock area, a 96 x 30 place at the painter's
        // origin with margins of 1.
        return [which](const Cell& c) {
            auto o = own<DockAreaOption>(c, atOrigin(c, 96, 30));
            o.area = which;
            o.leftMargin = 1;
            o.topMargin = 1;
            complex(c, CC_DockAreaFrame, o);
        };
    };
    rows.push_back({"dock area, left", nullptr, dockArea(Qt::LeftDockWidgetArea)});
    rows.push_back({"dock area, top", nullptr, dockArea(Qt::TopDockWidgetArea)});
    rows.push_back({"inset frame", nullptr, [](const Cell& c) {
                        complex(c, CC_InsetFrame, own<QStyleOptionComplex>(c, c.centred(96, 28)));
                    }});
    rows.push_back({"dock title bar", nullptr, [](const Cell& c) {
                        auto o = own<DockTitleOption>(c, atOrigin(c, 100, 30));
                        o.titleHeight = c.px(22);
                        o.showTitle = 1;
                        o.title = QStringLiteral("Navigator");
                        // The bar uses its own title colour only in on cells; the chamfered row
                        // below always does.
                        o.ownColor = c.on();
                        o.titleColor = QColor(70, 110, 150);
                        complex(c, CC_DockTitleBar, o);
                    }});
    rows.push_back({"dock title bar, chamfered", nullptr, [](const Cell& c) {
                        auto o = own<DockTitleOption>(c, atOrigin(c, 100, 30));
                        o.titleHeight = c.px(22);
                        o.showTitle = 1;
                        o.title = QStringLiteral("Navigator");
                        o.ownColor = true;
                        o.titleColor = QColor(70, 110, 150);
                        o.chamfered = true;
                        o.noBottomLine = true;
                        complex(c, CC_DockTitleBar, o);
                    }});
    const auto colourPair = [](int control, int w, int h) {
        return [control, w, h](const Cell& c) {
            auto o = own<ColorPairOption>(c, atOrigin(c, w, h));
            o.foreground = QColor(196, 92, 48);
            o.background = QColor(40, 120, 200);
            // The pen is set to the palette's mid colour before the call, for the control to find
            // on the painter.
            c.painter->setPen(c.palette.color(QPalette::Mid));
            complex(c, control, o);
        };
    };
    // The full pair is 62 x 62 and gets a taller row; the compact one at 36 x 36 fits the default.
    rows.push_back({"colour pair", nullptr, colourPair(CC_ColorPair, 62, 62), nullptr, 70});
    rows.push_back({"colour pair, compact", nullptr, colourPair(CC_ColorPairCompact, 36, 36)});
    rows.push_back({"channel slider", nullptr, [](const Cell& c) {
                        QWidget widget;
                        auto o = own<ChannelSliderOption>(c, atOrigin(c, widget, 100, 24));
                        o.margin = c.px(5);
                        // The marker sits 30 pixels along, scaled, and moves to 60 in hovered
                        // cells.
                        o.markerPosition = c.px(hovered(c) ? 60 : 30);
                        // The bar's gradient spans the whole width of the place, black at the left
                        // and red at the right.
                        QLinearGradient red(0, 0, o.rect.width(), 0);
                        red.setColorAt(0, Qt::black);
                        red.setColorAt(1, QColor(230, 40, 40));
                        o.barBrush = QBrush(red);
                        complex(c, CC_ChannelSlider, o, &widget);
                    }});
    return page;
}

} // namespace

std::vector<Page> complexPages()
{
    // The controls page comes first, then the library's own elements.
    std::vector<Page> pages;
    pages.push_back(complexControls());
    pages.push_back(extendedElements());
    return pages;
}

} // namespace StateGrid
