#pragma once

// Options of the library's own widgets' elements (see ExtendedElements.h).
// Each class carries a type of its own, so that the drawing code can tell
// it from any other option drawn with the same element number before it
// reads a member; the skinned and the flat style share them.

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStyleOption>

class QLayoutItem;

namespace Selvo {
namespace Style {

// A slider option that gives the groove a fill of its own. Told apart from
// Qt's slider option (version 1) by its version.
struct GrooveBrushSliderOption : QStyleOptionSlider {
    enum StyleOptionVersion { Version = 2 };
    GrooveBrushSliderOption() : QStyleOptionSlider(Version) {}
    // A solid transparent brush stands for the palette's button brush.
    QBrush grooveBrush;
};

struct HandlePanelOption : QStyleOption {
    enum StyleOptionType { Type = SO_CustomBase + 1 };
    enum StyleOptionVersion { Version = 1 };
    HandlePanelOption() : QStyleOption(Version, Type) {}
    int reserved = 0;
    bool hasHandle = false;
};

struct ColorButtonOption : QStyleOptionToolButton {
    enum StyleOptionType { Type = SO_CustomBase + 3 };
    enum StyleOptionVersion { Version = 1 };
    ColorButtonOption() : QStyleOptionToolButton(Version) { type = Type; }
    QRect swatchRect;
    bool focused = false;
    bool framed = false;
    QColor color;
    QPixmap pattern;
    int useColor = 0; // non-zero: paint the colour, else the pattern
    QPen focusPen;
    qreal focusDashOffset = 0;
};

struct TabButtonOption : QStyleOptionToolButton {
    enum StyleOptionType { Type = SO_CustomBase + 4 };
    enum StyleOptionVersion { Version = 1 };
    TabButtonOption() : QStyleOptionToolButton(Version) { type = Type; }
    bool hovered = false;
    bool selected = false;
    bool enabled = true;
    QString text;
};

struct PaletteCellOption : QStyleOption {
    enum StyleOptionType { Type = SO_CustomBase + 5 };
    enum StyleOptionVersion { Version = 1 };
    PaletteCellOption() : QStyleOption(Version, Type) {}
    QColor color;
    bool active = true;
    QColor borderColor;
    int borderWidth = 0;
    int cornerRadius = 0; // negative: nothing is drawn
    bool bevel = false;
    bool selected = false;
};

struct MarkerFrameOption : QStyleOption {
    enum StyleOptionType { Type = SO_CustomBase + 6 };
    enum StyleOptionVersion { Version = 1 };
    MarkerFrameOption() : QStyleOption(Version, Type) {}
    int inset = 0;
    int cornerRadius = 0;
};

struct IconButtonOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 1 };
    enum StyleOptionVersion { Version = 1 };
    IconButtonOption() : QStyleOptionComplex(Version, Type) {}
    QIcon icon;
    bool on = false;
    bool selected = false;
};

struct DockSeparatorsOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 2 };
    enum StyleOptionVersion { Version = 1 };
    DockSeparatorsOption() : QStyleOptionComplex(Version, Type) {}
    QList<QLayoutItem*> top;
    QList<QLayoutItem*> bottom;
    QList<QLayoutItem*> left;
    QList<QLayoutItem*> right;
};

// One layout for both style families: the skinned style reads the area and
// the margins, the flat style also the separator rectangle after them.
struct DockAreaOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 3 };
    enum StyleOptionVersion { Version = 1 };
    DockAreaOption() : QStyleOptionComplex(Version, Type) {}
    int area = 0; // a Qt::DockWidgetArea value
    int leftMargin = 0;
    int topMargin = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
    QRect separatorRect;
};

struct DockTitleOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 4 };
    enum StyleOptionVersion { Version = 1 };
    DockTitleOption() : QStyleOptionComplex(Version, Type) {}
    int titleHeight = 0;
    int showTitle = 0; // 1: the title text is drawn
    bool noBottomLine = false;
    bool ownColor = false;
    bool chamfered = false; // read by the flat style only
    QString title;
    QColor titleColor;
};

struct ColorPairOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 5 };
    enum StyleOptionVersion { Version = 1 };
    ColorPairOption() : QStyleOptionComplex(Version, Type) {}
    QColor foreground;
    QColor background;
};

struct ChannelSliderOption : QStyleOptionComplex {
    enum StyleOptionType { Type = SO_ComplexCustomBase + 6 };
    enum StyleOptionVersion { Version = 1 };
    ChannelSliderOption() : QStyleOptionComplex(Version, Type) {}
    int markerPosition = 0;
    int margin = 0;
    QBrush barBrush;
};

} // namespace Style
} // namespace Selvo
