#pragma once

// Element numbers beyond Qt's own, for the library's own widgets: the
// skinned and the flat style answer the same numbers.

#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

namespace Selvo {
namespace Style {

enum ExtendedPrimitive {
    PE_ItemPanel = QStyle::PE_CustomBase + 1,   // a QStyleOptionViewItem
    PE_NoticePanel = QStyle::PE_CustomBase + 2, // a QStyleOptionFrame
    PE_ButtonOutline = QStyle::PE_CustomBase + 3,   // a QStyleOptionToolButton
    PE_ButtonHighlight = QStyle::PE_CustomBase + 4, // a QStyleOptionToolButton
    PE_DropDownArrow = QStyle::PE_CustomBase + 5,   // a DropDownArrowOption
    PE_FloatingFrame = QStyle::PE_CustomBase + 6,
};

// A tool-button option that carries the arrow's polygon. Told apart from a
// plain tool-button option by its version.
struct DropDownArrowOption : QStyleOptionToolButton {
    enum StyleOptionVersion { Version = 0x100 };
    DropDownArrowOption() { version = Version; }
    QPolygon polygon;
};

} // namespace Style
} // namespace Selvo
