// Glyphs and text against what lies under them, measured on the pixels each
// style draws: every element is drawn twice into an image, once with its
// glyph (text, arrow, mark or icon) and once without it, through the real
// style at scales 1.0 and 1.5. The pixels that differ are the glyph; the
// image without it gives the colour under each of them. The contrast is the
// WCAG 2 ratio of the glyph's clearest pixel to the colour under it, taken
// for every colour the glyph lies on (a progress label lies on the chunks
// and on the groove), and the element scores the lowest of those.
//
// An enabled glyph must reach 3:1; a disabled one is dimmed but must stay
// visible, at 1.5:1.

#include "BaseStyle.h"
#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SkinStyleFixture.h"
#include "StyleConstants.h"
#include "StylePainting.h"
#include "TabBar.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOption>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Selvo::Style;

namespace {

constexpr double kEnabledMinimum = 3.0;
constexpr double kDisabledMinimum = 1.5;

// The WCAG 2 contrast ratio of two pixels (alpha ignored).
double ratio(QRgb a, QRgb b)
{
    return contrastRatio(QColor(a), QColor(b));
}

// Whether the pixel and its eight neighbours share one colour: part of a
// fill, not of a line or an edge.
bool inFill(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (!image.rect().contains(x + dx, y + dy) || image.pixel(x + dx, y + dy) != c)
                return false;
    return true;
}

// The glyph's contrast: differing pixels grouped by the colour under them;
// per group the clearest glyph pixel counts (anti-aliased edges lie between
// glyph and fill); the element scores its worst group. Only fills count as
// what lies under a glyph: a colour under it that forms no 3 x 3 block
// there (a frame line the glyph touches, an edge) does not, nor does a
// group of a few pixels. -1: no glyph.
double glyphContrast(const QImage& with, const QImage& without, int* glyphPixels)
{
    struct Group {
        int count = 0;
        double best = 1.0;
        bool fill = false;
    };
    std::map<QRgb, Group> groups;
    int total = 0;
    for (int y = 0; y < with.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            if (a[x] == b[x])
                continue;
            Group& g = groups[b[x]];
            ++g.count;
            ++total;
            g.best = std::max(g.best, ratio(a[x], b[x]));
            g.fill = g.fill || inFill(without, x, y);
        }
    }
    *glyphPixels = total;
    if (total == 0)
        return -1.0;
    const int least = std::max(4, total / 20);
    // A glyph on a fill drawn with soft edges only (a rounded body) may
    // find no 3 x 3 block of one colour: then every group counts.
    const bool anyFill = std::any_of(groups.begin(), groups.end(), [&](const auto& entry) {
        return entry.second.fill && entry.second.count >= least;
    });
    double worst = 22.0;
    for (const auto& entry : groups)
        if ((entry.second.fill || !anyFill) && entry.second.count >= least)
            worst = std::min(worst, entry.second.best);
    return worst > 21.5 ? -1.0 : worst;
}

// The contrast of a glyph found by its marked copy: the pixels that differ
// inside focus are the glyph; the colour under it is the one most often
// found right next to it; the glyph's clearest pixel counts.
double markedGlyphContrast(const QImage& plain, const QImage& marked, const QRect& focus, int* glyphPixels)
{
    const QRect area = focus.isNull() ? plain.rect() : (focus & plain.rect());
    const auto isGlyph = [&](int x, int y) { return plain.pixel(x, y) != marked.pixel(x, y); };
    std::map<QRgb, int> around;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isGlyph(x, y))
                continue;
            ++total;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (area.contains(x + dx, y + dy) && !isGlyph(x + dx, y + dy))
                        ++around[plain.pixel(x + dx, y + dy)];
        }
    *glyphPixels = total;
    if (total == 0 || around.empty())
        return -1.0;
    const QRgb under = std::max_element(around.begin(), around.end(), [](const auto& a, const auto& b) {
                           return a.second < b.second;
                       })->first;
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isGlyph(x, y))
                best = std::max(best, ratio(plain.pixel(x, y), under));
    return best;
}

// A style that can leave out one primitive, so that an element is drawn
// without its arrow or mark and otherwise unchanged.
struct GlyphHiding {
    mutable int hidden = -1;
};

template <class Base>
class Hiding : public Base, public GlyphHiding {
public:
    void drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override
    {
        if (element == hidden)
            return;
        Base::drawPrimitive(element, option, painter, widget);
    }
};

struct MadeStyle {
    SelvoStyle* style;
    GlyphHiding* hiding;
};

template <class T>
MadeStyle make()
{
    auto* s = new Hiding<T>;
    return {s, s};
}

MadeStyle makeStyle(const std::string& name)
{
    if (name == "DarkStyle")
        return make<DarkStyle>();
    if (name == "MidStyle")
        return make<MidStyle>();
    if (name == "ModernStyle")
        return make<ModernStyle>();
    if (name == "DaraviZizo")
        return make<DaraviZizo>();
    return make<SelvoStyle>();
}

enum State { Normal, Hovered, Pressed, On, Disabled };
const char* stateName(State s)
{
    switch (s) {
    case Normal: return "normal";
    case Hovered: return "hovered";
    case Pressed: return "pressed";
    case On: return "on";
    case Disabled: return "disabled";
    }
    return "?";
}

struct Env {
    SelvoStyle* style;
    GlyphHiding* hiding;
    double scale;
    // Where a marked glyph is looked for (null: the whole image).
    mutable QRect focus;
    int px(int n) const { return int(n * scale); }
};

// The colours a marked glyph is drawn in, found nowhere else in a style.
const QColor kMark(255, 0, 255);
const QColor kOtherMark(0, 255, 255);

// Draws the element with (glyph true) or without its glyph into painter,
// whose image is the element's size, filled with the window colour.
using Drawing = std::function<void(const Env&, State, bool glyph, QPainter*)>;

struct Element {
    const char* name;
    std::vector<State> states;
    Drawing draw;
    // What the element stands on: the window, or a view's base.
    QPalette::ColorRole ground = QPalette::Window;
    // Glyphs a complex control draws itself, not through a primitive the
    // style could leave out: drawn without the glyph means drawn with it
    // in kMark, and the colour under it is the fill around it. Only the
    // skinned styles draw such arrows (the flat spin box and scroll bar
    // have no arrow buttons).
    bool marked = false;
};

// Option state bits and colour group of a state.
void applyState(QStyleOption& o, State s)
{
    o.state |= QStyle::State_Enabled | QStyle::State_Active;
    switch (s) {
    case Normal: break;
    // An auto-raised tool button under the mouse is raised as well.
    case Hovered: o.state |= QStyle::State_MouseOver | QStyle::State_Raised; break;
    case Pressed: o.state |= QStyle::State_MouseOver | QStyle::State_Raised | QStyle::State_Sunken; break;
    case On: o.state |= QStyle::State_On; break;
    case Disabled:
        o.state &= ~QStyle::State_Enabled;
        o.palette.setCurrentColorGroup(QPalette::Disabled);
        break;
    }
}

class OptionToolButton : public QToolButton {
public:
    using QToolButton::initStyleOption;
};
class OptionPushButton : public QPushButton {
public:
    using QPushButton::initStyleOption;
};

// The widget's own option at the element's size, in the style's palette
// and the state.
template <class Option, class Widget>
Option optionOf(Widget& widget, const Env& env, State s, int width, int height, QStyle::State base)
{
    Option o;
    widget.initStyleOption(&o);
    o.rect = QRect(0, 0, env.px(width), env.px(height));
    o.palette = env.style->standardPalette();
    o.state = base;
    applyState(o, s);
    return o;
}

// While it lives, the style leaves out the primitive that draws the glyph,
// when the element is drawn without it.
class LeftOut {
public:
    LeftOut(const Env& env, bool glyph, QStyle::PrimitiveElement element) : m_hiding(env.hiding)
    {
        m_hiding->hidden = glyph ? -1 : element;
    }
    ~LeftOut() { m_hiding->hidden = -1; }
    LeftOut(const LeftOut&) = delete;
    LeftOut& operator=(const LeftOut&) = delete;

private:
    GlyphHiding* m_hiding;
};

// A dock header button as the dock kit makes it: auto-raised, with the
// style's title-bar picture.
Drawing headerButton(QStyle::StandardPixmap picture, bool checkable)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        OptionToolButton button;
        button.setAutoRaise(true);
        button.setCheckable(checkable);
        button.setIcon(env.style->standardIcon(picture, nullptr, &button));
        auto o = optionOf<QStyleOptionToolButton>(button, env, s, 20, 20, QStyle::State_AutoRaise);
        if (!glyph)
            o.icon = QIcon();
        env.style->drawComplexControl(QStyle::CC_ToolButton, &o, p, &button);
    };
}

// The dock's menu button: an auto-raised tool button showing a down arrow.
void arrowToolButton(const Env& env, State s, bool glyph, QPainter* p)
{
    OptionToolButton button;
    button.setAutoRaise(true);
    button.setArrowType(Qt::DownArrow);
    const auto o = optionOf<QStyleOptionToolButton>(button, env, s, 20, 20, QStyle::State_AutoRaise);
    const LeftOut arrow(env, glyph, QStyle::PE_IndicatorArrowDown);
    env.style->drawComplexControl(QStyle::CC_ToolButton, &o, p, &button);
}

// Who a push button is drawn for: its own widget, a view whose delegate
// draws it in a cell, or no widget at all (a preview).
enum class DrawnFor { Button, View, Nothing };

// A push button with a menu: the drop-down arrow on the button's body. A
// checkable one is "on" when checked.
Drawing menuPushButton(DrawnFor drawnFor)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        OptionPushButton button;
        QMenu menu;
        QListView view;
        button.setMenu(&menu);
        button.setCheckable(s == On);
        auto o = optionOf<QStyleOptionButton>(button, env, s, 80, 26, QStyle::State_Raised);
        o.text.clear();
        const QWidget* widget = drawnFor == DrawnFor::Button ? static_cast<QWidget*>(&button)
                                : drawnFor == DrawnFor::View ? static_cast<QWidget*>(&view)
                                                             : nullptr;
        const LeftOut arrow(env, glyph, QStyle::PE_IndicatorArrowDown);
        env.style->drawControl(QStyle::CE_PushButton, &o, p, widget);
    };
}

// A push button's label.
void pushButtonText(const Env& env, State s, bool glyph, QPainter* p)
{
    OptionPushButton button;
    button.setCheckable(s == On);
    auto o = optionOf<QStyleOptionButton>(button, env, s, 80, 26, QStyle::State_Raised);
    o.text = glyph ? QStringLiteral("Apply") : QString();
    env.style->drawControl(QStyle::CE_PushButton, &o, p, &button);
}

// A menu item; the selected item stands on the menu highlight.
QStyleOptionMenuItem menuItem(const Env& env, State s)
{
    QStyleOptionMenuItem o;
    o.rect = QRect(0, 0, env.px(140), env.px(22));
    o.palette = env.style->standardPalette();
    o.menuItemType = QStyleOptionMenuItem::Normal;
    o.text = QStringLiteral("Item");
    o.maxIconWidth = env.px(20);
    o.state = QStyle::State_None;
    applyState(o, s == Hovered ? Normal : s);
    if (s == Hovered)
        o.state |= QStyle::State_Selected;
    return o;
}

Drawing menuMark(QStyleOptionMenuItem::CheckType type)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        QMenu menu;
        QStyleOptionMenuItem o = menuItem(env, s);
        o.checkType = type;
        o.checked = true;
        const LeftOut mark(env, glyph, QStyle::PE_IndicatorMenuCheckMark);
        env.style->drawControl(QStyle::CE_MenuItem, &o, p, &menu);
    };
}

// A sub-menu item's arrow, in a menu or drawn for some other widget (a
// combo box's list, a preview): the item's option alone says it is a menu
// item.
Drawing subMenuArrow(bool inMenu)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        QMenu menu;
        QStyleOptionMenuItem o = menuItem(env, s);
        o.menuItemType = QStyleOptionMenuItem::SubMenu;
        const LeftOut arrow(env, glyph, QStyle::PE_IndicatorArrowRight);
        env.style->drawControl(QStyle::CE_MenuItem, &o, p, inMenu ? &menu : nullptr);
    };
}

// A menu's section title (a separator with text); drawn without its glyph,
// the title is written in no colour, so that the line beside it stays put.
void menuSectionTitle(const Env& env, State s, bool glyph, QPainter* p)
{
    QMenu menu;
    QStyleOptionMenuItem o = menuItem(env, s);
    o.menuItemType = QStyleOptionMenuItem::Separator;
    o.text = QStringLiteral("Brushes");
    if (!glyph)
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            o.palette.setColor(group, QPalette::Text, Qt::transparent);
    env.style->drawControl(QStyle::CE_MenuItem, &o, p, &menu);
}

void menuText(const Env& env, State s, bool glyph, QPainter* p)
{
    QMenu menu;
    QStyleOptionMenuItem o = menuItem(env, s);
    if (!glyph)
        o.text.clear();
    env.style->drawControl(QStyle::CE_MenuItem, &o, p, &menu);
}

// A progress bar at progress % with its label (or none) in the state.
void drawProgressBar(const Env& env, State s, int progress, const QString& text, QPainter* p)
{
    QProgressBar bar;
    QStyleOptionProgressBar o;
    o.initFrom(&bar);
    o.rect = QRect(0, 0, env.px(120), env.px(20));
    o.palette = env.style->standardPalette();
    o.minimum = 0;
    o.maximum = 100;
    o.progress = progress;
    o.textVisible = true;
    o.text = text;
    o.textAlignment = Qt::AlignCenter;
    o.orientation = Qt::Horizontal;
    o.state = QStyle::State_Horizontal;
    applyState(o, s);
    env.style->drawControl(QStyle::CE_ProgressBar, &o, p, &bar);
}

// A progress bar's label at progress %: at 60 it lies on the chunks and on
// the groove, at 100 on the chunks alone.
Drawing progressLabel(int progress)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        drawProgressBar(env, s, progress, glyph ? QStringLiteral("%1%").arg(progress) : QString(), p);
    };
}

// A progress bar's chunks (a full bar) on its groove (an empty one).
void progressChunks(const Env& env, State s, bool glyph, QPainter* p)
{
    drawProgressBar(env, s, glyph ? 100 : 0, QString(), p);
}

// A check box or radio button, checked or not, as the widget draws itself.
// Its indicator is the glyph.
template <class Button>
Drawing indicator(QStyle::PrimitiveElement element, bool checked)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        Button button;
        button.setText(QStringLiteral("Relief"));
        button.setChecked(checked);
        QStyleOptionButton o;
        o.initFrom(&button);
        o.rect = QRect(0, 0, env.px(100), env.px(20));
        o.palette = env.style->standardPalette();
        o.text = button.text();
        o.state = checked ? QStyle::State_On : QStyle::State_Off;
        applyState(o, s);
        const LeftOut mark(env, glyph, element);
        const auto control = element == QStyle::PE_IndicatorCheckBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton;
        env.style->drawControl(control, &o, p, &button);
    };
}

// A sorted table's header section, drawn for its header view with the sort
// arrow pointing up or down.
Drawing sortedHeader(QStyleOptionHeader::SortIndicator sort)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        QTableWidget table(2, 2);
        QHeaderView* header = table.horizontalHeader();
        QStyleOptionHeader o;
        o.initFrom(header);
        o.rect = QRect(0, 0, env.px(100), env.px(22));
        o.palette = env.style->standardPalette();
        o.section = 0;
        o.text = QStringLiteral("Name");
        o.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        o.orientation = Qt::Horizontal;
        o.position = QStyleOptionHeader::Beginning;
        o.sortIndicator = sort;
        o.state = QStyle::State_Raised | QStyle::State_Horizontal;
        applyState(o, s);
        const LeftOut arrow(env, glyph, QStyle::PE_IndicatorHeaderArrow);
        env.style->drawControl(QStyle::CE_Header, &o, p, header);
    };
}

// The close button of a dock group's tab (the kit's own tab bar, two tabs),
// on the current tab or on the other one: the bar is drawn without its
// buttons, and with its glyph the button draws itself over it as Qt's tab
// close button does (raised when hovered, sunken when pressed, selected on
// the current tab).
Drawing tabClose(bool current)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        Selvo::GUI::TabBar bar;
        bar.setPalette(env.style->standardPalette());
        bar.addTab(QStringLiteral("Layers"));
        bar.addTab(QStringLiteral("History"));
        bar.setEnabled(s != Disabled);
        bar.resize(bar.sizeHint());
        const auto side = static_cast<QTabBar::ButtonPosition>(
            env.style->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, &bar));
        for (int i = 0; i < bar.count(); ++i)
            bar.tabButton(i, side)->hide();
        bar.render(p, QPoint(), QRegion(), QWidget::DrawChildren);
        if (!glyph)
            return;
        QWidget* button = bar.tabButton(current ? bar.currentIndex() : 1 - bar.currentIndex(), side);
        QStyleOption o;
        o.initFrom(button);
        o.rect = QRect(QPoint(), button->size());
        o.state |= QStyle::State_AutoRaise;
        if (s == Hovered)
            o.state |= QStyle::State_Raised;
        if (s == Pressed)
            o.state |= QStyle::State_Sunken;
        if (current)
            o.state |= QStyle::State_Selected;
        p->save();
        p->translate(button->geometry().topLeft());
        env.style->drawPrimitive(QStyle::PE_IndicatorTabClose, &o, p, button);
        p->restore();
    };
}

// A triangular tab (the tab shape the skinned styles draw); the selected
// tab is "on".
void tabText(const Env& env, State s, bool glyph, QPainter* p)
{
    QStyleOptionTab o;
    o.rect = QRect(0, 0, env.px(90), env.px(24));
    o.palette = env.style->standardPalette();
    o.shape = QTabBar::TriangularNorth;
    o.position = QStyleOptionTab::Middle;
    o.text = glyph ? QStringLiteral("Layers") : QString();
    o.state = QStyle::State_None;
    applyState(o, s == On ? Normal : s);
    if (s == On)
        o.state |= QStyle::State_Selected;
    env.style->drawControl(QStyle::CE_TabBarTab, &o, p, nullptr);
}

// The dock's title bar with its own colour and chamfered corners.
void dockTitle(const Env& env, State s, bool glyph, QPainter* p)
{
    DockTitleOption o;
    o.rect = QRect(0, 0, env.px(120), env.px(30));
    o.palette = env.style->standardPalette();
    o.titleHeight = env.px(22);
    o.showTitle = glyph ? 1 : 0;
    o.title = QStringLiteral("Navigator");
    o.ownColor = true;
    o.titleColor = QColor(70, 110, 150);
    o.chamfered = true;
    o.noBottomLine = true;
    o.state = QStyle::State_None;
    applyState(o, s);
    env.style->drawComplexControl(QStyle::ComplexControl(CC_DockTitleBar), &o, p, nullptr);
}

// An item-view row; the selected row is "on".
void viewItemText(const Env& env, State s, bool glyph, QPainter* p)
{
    QStyleOptionViewItem o;
    o.rect = QRect(0, 0, env.px(120), env.px(20));
    o.palette = env.style->standardPalette();
    o.text = glyph ? QStringLiteral("Layer 2") : QString();
    o.features = QStyleOptionViewItem::HasDisplay;
    o.showDecorationSelected = true;
    o.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    o.state = QStyle::State_None;
    applyState(o, s == On ? Normal : s);
    if (s == On)
        o.state |= QStyle::State_Selected;
    env.style->drawControl(QStyle::CE_ItemViewItem, &o, p, nullptr);
}

// A tool button with its text under its icon, of a given shape.
Drawing textUnderIcon(const char* shape)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        OptionToolButton button;
        button.setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button.setAutoRaise(true);
        auto o = optionOf<QStyleOptionToolButton>(button, env, s, 64, 56, QStyle::State_AutoRaise);
        o.text = glyph ? QStringLiteral("Brush") : QString();
        o.icon = env.style->standardIcon(QStyle::SP_FileDialogNewFolder);
        o.iconSize = QSize(env.px(16), env.px(16));
        o.toolButtonStyle = Qt::ToolButtonTextUnderIcon;
        env.style->drawComplexControl(QStyle::CC_ToolButton, &o, p, &button);
    };
}

// A shaped tool button with a menu: its arrow sits in the corner of the
// button's face.
Drawing shapedMenuArrow(const char* shape)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        OptionToolButton button;
        button.setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        auto o = optionOf<QStyleOptionToolButton>(button, env, s, 44, 30, QStyle::State_Raised);
        o.toolButtonStyle = Qt::ToolButtonIconOnly;
        o.icon = QIcon();
        o.text.clear();
        o.subControls = QStyle::SC_ToolButton;
        o.features = QStyleOptionToolButton::HasMenu;
        if (s == Pressed)
            o.activeSubControls = QStyle::SC_ToolButton;
        const LeftOut arrow(env, glyph, QStyle::PE_IndicatorArrowDown);
        env.style->drawComplexControl(QStyle::CC_ToolButton, &o, p, &button);
    };
}

// A bare arrow primitive, as a preview draws it: a plain option and no
// widget, or (shape given) for a stand-in widget that carries the
// "ToolButton" shape and is no tool button. Either is drawn on the window:
// the stand-in paints no face of its own, so its arrow, judged on that
// shape's face, must show on the window as well.
Drawing bareArrow(QStyle::PrimitiveElement element, const char* shape = nullptr)
{
    return [=](const Env& env, State s, bool glyph, QPainter* p) {
        QWidget shaped;
        if (shape)
            shaped.setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        QStyleOption o;
        o.rect = QRect(env.px(72), env.px(72), env.px(16), env.px(16));
        o.palette = env.style->standardPalette();
        o.state = QStyle::State_None;
        applyState(o, s);
        if (s == On)
            o.state |= QStyle::State_Selected;
        const LeftOut arrow(env, glyph, element);
        env.style->drawPrimitive(element, &o, p, shape ? &shaped : nullptr);
    };
}

class OptionSpinBox : public QSpinBox {
public:
    using QSpinBox::initStyleOption;
};
class OptionComboBox : public QComboBox {
public:
    using QComboBox::initStyleOption;
};

// The palette with the arrows' colours marked: bright text, and the text
// colour a button may take instead where bright text would vanish.
void markArrowColours(QPalette& palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::BrightText, kMark);
        palette.setColor(group, QPalette::Text, kOtherMark);
    }
}

// A spin box's up button, the one under the mouse.
void spinUpArrow(const Env& env, State s, bool glyph, QPainter* p)
{
    OptionSpinBox spin;
    auto o = optionOf<QStyleOptionSpinBox>(spin, env, s, 60, 22, QStyle::State_None);
    o.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    o.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    o.activeSubControls = s == Normal || s == Disabled ? QStyle::SC_None : QStyle::SC_SpinBoxUp;
    if (!glyph)
        markArrowColours(o.palette);
    env.focus = env.style->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, &spin);
    env.style->drawComplexControl(QStyle::CC_SpinBox, &o, p, &spin);
}

// A combo box's arrow button.
void comboArrow(const Env& env, State s, bool glyph, QPainter* p)
{
    OptionComboBox combo;
    auto o = optionOf<QStyleOptionComboBox>(combo, env, s, 100, 22, QStyle::State_None);
    o.subControls = QStyle::SC_All;
    o.activeSubControls = s == Normal || s == Disabled ? QStyle::SC_None : QStyle::SC_ComboBoxArrow;
    if (!glyph)
        markArrowColours(o.palette);
    env.focus = env.style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, &combo);
    env.style->drawComplexControl(QStyle::CC_ComboBox, &o, p, &combo);
}

// A horizontal scroll bar's right button, the one under the mouse.
void scrollArrow(const Env& env, State s, bool glyph, QPainter* p)
{
    QScrollBar bar(Qt::Horizontal);
    QStyleOptionSlider o;
    o.initFrom(&bar);
    o.rect = QRect(0, 0, env.px(120), env.px(16));
    o.palette = env.style->standardPalette();
    o.orientation = Qt::Horizontal;
    o.minimum = 0;
    o.maximum = 100;
    o.sliderPosition = o.sliderValue = 30;
    o.pageStep = 20;
    o.subControls = QStyle::SC_All;
    o.state = QStyle::State_Horizontal;
    applyState(o, s);
    o.activeSubControls = s == Normal || s == Disabled ? QStyle::SC_None : QStyle::SC_ScrollBarAddLine;
    ExtendedPalette& colours = *env.style->extendedPalette();
    const QColor arrow = colours.getColor(Skin::SliderArrow, QColor());
    if (!glyph)
        colours.setColor(Skin::SliderArrow, kMark);
    env.focus = env.style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarAddLine, &bar);
    env.style->drawComplexControl(QStyle::CC_ScrollBar, &o, p, &bar);
    colours.setColor(Skin::SliderArrow, arrow);
}

const std::vector<Element>& elements()
{
    static const std::vector<Element> table = {
        {"dock close icon", {Normal, Hovered, Pressed, Disabled}, headerButton(QStyle::SP_TitleBarCloseButton, false)},
        {"dock shade icon", {Normal, Hovered, Pressed, On, Disabled}, headerButton(QStyle::SP_TitleBarShadeButton, true)},
        {"dock float icon", {Normal, Hovered, Pressed, Disabled}, headerButton(QStyle::SP_TitleBarNormalButton, false)},
        {"tool button arrow", {Normal, Hovered, Pressed, Disabled}, arrowToolButton},
        {"push button menu arrow", {Normal, Hovered, Pressed, On, Disabled}, menuPushButton(DrawnFor::Button)},
        {"push button menu arrow, view", {Normal, Hovered, Pressed, On, Disabled}, menuPushButton(DrawnFor::View)},
        {"push button menu arrow, no widget", {Normal, Hovered, Pressed, On, Disabled},
         menuPushButton(DrawnFor::Nothing)},
        {"push button text", {Normal, Hovered, Pressed, On, Disabled}, pushButtonText},
        {"menu check mark", {Normal, Hovered, Disabled}, menuMark(QStyleOptionMenuItem::NonExclusive)},
        {"menu radio mark", {Normal, Hovered, Disabled}, menuMark(QStyleOptionMenuItem::Exclusive)},
        {"sub-menu arrow", {Normal, Hovered}, subMenuArrow(true)},
        {"sub-menu arrow, no widget", {Normal, Hovered}, subMenuArrow(false)},
        {"menu text", {Normal, Hovered, Disabled}, menuText},
        {"menu section title", {Normal, Disabled}, menuSectionTitle},
        // A disabled indicator's frame and mark, dimmed yet visible.
        {"check box", {Disabled}, indicator<QCheckBox>(QStyle::PE_IndicatorCheckBox, false)},
        {"check box, checked", {Disabled}, indicator<QCheckBox>(QStyle::PE_IndicatorCheckBox, true)},
        {"radio button", {Disabled}, indicator<QRadioButton>(QStyle::PE_IndicatorRadioButton, false)},
        {"radio button, checked", {Disabled}, indicator<QRadioButton>(QStyle::PE_IndicatorRadioButton, true)},
        {"header sort arrow, down", {Normal, Hovered, Pressed, Disabled}, sortedHeader(QStyleOptionHeader::SortDown)},
        {"header sort arrow, up", {Normal, Hovered, Pressed, Disabled}, sortedHeader(QStyleOptionHeader::SortUp)},
        {"tab close, current tab", {Normal, Hovered, Pressed, Disabled}, tabClose(true)},
        {"tab close, other tab", {Normal, Hovered, Pressed, Disabled}, tabClose(false)},
        {"progress label", {Normal, Disabled}, progressLabel(60)},
        {"progress label, full", {Normal, Disabled}, progressLabel(100)},
        // Chunks are no glyph: only a disabled bar's are held to a ratio,
        // that of dimmed text.
        {"progress chunks", {Disabled}, progressChunks},
        {"tab text", {Normal, Hovered, On, Disabled}, tabText},
        {"dock title text", {Normal, Disabled}, dockTitle},
        {"view item text", {Normal, On, Disabled}, viewItemText, QPalette::Base},
        {"tool text under icon", {Normal, Hovered, Pressed, On, Disabled}, textUnderIcon("")},
        {"tool menu arrow, ToolButton", {Normal, Hovered, Pressed, On, Disabled}, shapedMenuArrow(selvoShapeToolBtn)},
        {"tool menu arrow, ToolType", {Normal, Hovered, Pressed, On, Disabled}, shapedMenuArrow(selvoShapeTool)},
        {"spin box arrow", {Normal, Hovered, Pressed, Disabled}, spinUpArrow, QPalette::Window, true},
        {"combo box arrow", {Normal, Hovered, Pressed, Disabled}, comboArrow, QPalette::Window, true},
        {"scroll bar arrow", {Normal, Hovered, Pressed, Disabled}, scrollArrow, QPalette::Window, true},
        {"tool text under icon, ToolType", {Normal, Hovered, Pressed, On, Disabled}, textUnderIcon(selvoShapeTool)},
        {"bare arrow up", {Normal, Hovered, Pressed, On, Disabled}, bareArrow(QStyle::PE_IndicatorArrowUp)},
        {"bare arrow down", {Normal, Hovered, Pressed, On, Disabled}, bareArrow(QStyle::PE_IndicatorArrowDown)},
        {"bare arrow left", {Normal, Hovered, Pressed, On, Disabled}, bareArrow(QStyle::PE_IndicatorArrowLeft)},
        {"bare arrow right", {Normal, Hovered, Pressed, On, Disabled}, bareArrow(QStyle::PE_IndicatorArrowRight)},
        {"bare arrow, ToolButton-shaped widget", {Normal, Hovered, Pressed, On, Disabled},
         bareArrow(QStyle::PE_IndicatorArrowDown, selvoShapeToolBtn)},
    };
    return table;
}

QImage render(const Env& env, const Element& element, State s, bool glyph)
{
    const int side = env.px(160);
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(env.style->standardPalette().color(s == Disabled ? QPalette::Disabled : QPalette::Active, element.ground));
    QPainter painter(&image);
    element.draw(env, s, glyph, &painter);
    painter.end();
    return image;
}

class UiContrast : public ::testing::TestWithParam<std::string>, public UiTest::WithApplication {};

TEST_P(UiContrast, GlyphsStandOutFromWhatIsUnderThem)
{
    std::ostringstream table;
    for (double scale : {1.0, 1.5}) {
        const MadeStyle made = makeStyle(GetParam());
        UiTest::InstalledSkin installed(scale, made.style);
        const Env env{made.style, made.hiding, scale, QRect()};
        for (const Element& element : elements()) {
            for (State s : element.states) {
                if (element.marked && made.style->GetStyleFamily() != Family::Skinned)
                    continue;
                env.focus = QRect();
                const QImage with = render(env, element, s, true);
                const QImage without = render(env, element, s, false);
                int pixels = 0;
                const double r = element.marked ? markedGlyphContrast(with, without, env.focus, &pixels)
                                                : glyphContrast(with, without, &pixels);
                const double minimum = s == Disabled ? kDisabledMinimum : kEnabledMinimum;
                char line[160];
                std::snprintf(line, sizeof line, "%-12s %.1f  %-32s %-9s %6.2f:1%s\n", GetParam().c_str(), scale,
                              element.name, stateName(s), r, r < minimum ? "  <--" : "");
                table << line;
                EXPECT_GT(pixels, 0) << element.name << " " << stateName(s) << " at " << scale
                                     << ": nothing drawn";
                EXPECT_GE(r, minimum) << GetParam() << " " << element.name << ", " << stateName(s) << ", scale "
                                      << scale;
            }
        }
    }
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("VELMORA_CONTRAST_TABLE"))
        std::printf("%s", table.str().c_str());
}

// A disabled progress bar is dimmed: its chunks and its label stand out
// less than an enabled bar's (yet, the table says, visible), so that a full
// bar shows whether it is enabled.
TEST_P(UiContrast, ADisabledProgressBarIsDimmed)
{
    for (double scale : {1.0, 1.5}) {
        const MadeStyle made = makeStyle(GetParam());
        UiTest::InstalledSkin installed(scale, made.style);
        const Env env{made.style, made.hiding, scale, QRect()};
        Element full{"full progress bar", {}, progressLabel(100)};
        Element chunks{"progress chunks", {}, progressChunks};
        const auto contrastOf = [&](const Element& element, State s) {
            int pixels = 0;
            return glyphContrast(render(env, element, s, true), render(env, element, s, false), &pixels);
        };
        const QRect bar(0, 0, env.px(120), env.px(20));
        EXPECT_NE(render(env, full, Normal, true).copy(bar), render(env, full, Disabled, true).copy(bar))
            << "scale " << scale;
        EXPECT_LT(contrastOf(full, Disabled), contrastOf(full, Normal)) << "label, scale " << scale;
        EXPECT_LT(contrastOf(chunks, Disabled), contrastOf(chunks, Normal)) << "chunks, scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, UiContrast,
                         ::testing::Values("SelvoStyle", "DarkStyle", "MidStyle", "ModernStyle", "DaraviZizo"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
