#pragma once

// Small painting utilities shared by the drawing code of every skinned and
// flat style. None of them keeps state between calls.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <memory>

class QCommonStyle;
class QPainter;
class QStyle;
class QStyleOption;
class QStyleOptionTab;
class QWidget;
class QWindow;

namespace Selvo {
namespace Style {

// The native window of the widget's top-level window; null for no widget.
QWindow* qt_getWindow(const QWidget* widget);

// Puts the painter back as it was when the guard was made. With
// saveRestore true the painter's own save/restore does it; otherwise only
// the pen, the brush and the clip region are kept (cheaper, and enough for
// routines that change nothing else).
class PainterIsolation {
public:
    PainterIsolation(QPainter* painter, bool saveRestore);
    ~PainterIsolation();
    PainterIsolation(const PainterIsolation&) = delete;
    PainterIsolation& operator=(const PainterIsolation&) = delete;

private:
    QPainter* m_painter;
    QPen m_pen;
    QBrush m_brush;
    QRegion m_clipRegion;
    bool m_hadClipping;
    bool m_saveRestore;
};

// The option a drawing works with. For a fake-disabled widget (disabled,
// yet shown enabled by the style manager) it is a copy of the caller's
// option with State_Enabled added and, in place of a Disabled colour group,
// the Active one; otherwise the caller's option itself. The caller's
// option is never changed. An option of a class Qt does not define is
// drawn as given.
class DrawingOption {
public:
    DrawingOption(const QStyleOption* option, const QWidget* widget);
    const QStyleOption* get() const { return m_option; }
    bool substituted() const { return m_copy != nullptr; }

private:
    // Shared ownership deletes the copy through its own class.
    std::shared_ptr<QStyleOption> m_copy;
    const QStyleOption* m_option;
};

// a and b mixed channel by channel: factor percent of a, the rest of b,
// truncated; alpha and colour spec stay those of a.
QColor mergedColors(const QColor& a, const QColor& b, int factor = 50);

// WCAG 2 contrast ratio of two colours (alpha ignored): 1 for equal
// luminance up to 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// Of two colours a glyph or text may take, preferred where it stands out
// from the fill it is drawn on at least Contrast::Readable, otherwise the
// one that stands out more (preferred on a tie). Styles pick their glyph
// colours by the state alone (white when hovered, say); this keeps them
// from vanishing into fills the palette made light, and changes nothing
// where they already show.
QColor clearerOn(const QColor& fill, const QColor& preferred, const QColor& other);

// Text of a disabled element on fill: the disabled colour where it stands
// out at least Contrast::Dimmed, otherwise the enabled colour faded towards
// the fill only as far as it still does (dimmed, never invisible).
QColor dimmedOn(const QColor& fill, const QColor& enabled, const QColor& disabled);

// The palette with its disabled colour of role dimmed on fill by dimmedOn
// (from the active colour of that role), for text drawn from a palette.
QPalette dimmedOnPalette(const QPalette& palette, const QColor& fill, QPalette::ColorRole role);

// The text colour of an element's option (WindowText, the current group)
// on fill, dimmed by dimmedOn when the option is disabled.
QColor windowTextOn(const QStyleOption& option, const QColor& fill);

// A pixmap-cache key for a picture drawn for this option at this size.
QString uniqueName(const QString& key, const QStyleOption* option, const QSize& size);

// Tiles the three-colour handle picture over rect: along the top edge for
// Qt::Vertical, down the left edge for Qt::Horizontal.
void qt_plastique_draw_handle(QPainter* painter, const QStyleOption* option, const QRect& rect,
                              Qt::Orientation orientation, const QWidget* widget);

// A skin picture kept with its colour table (for recolouring by index):
// name is relative to the installed style's folder, and the SelvoStyle
// folder lends what that folder lacks. Each picture is read once and then
// kept until clearSkinImages(); null when no folder holds it.
QImage skinIndexedImage(const char* name);
// Forgets the pictures of skinIndexedImage; the style manager calls it when
// it installs a style.
void clearSkinImages();

// An item-view item drawn by the common style, a view item's selected
// rows showing its icon untinted (the Normal pixmaps stand in for the
// Selected ones), their text in whichever of HighlightedText and Text
// stands out from the highlight, and disabled text dimmed on the base. Pass a null widget to have the option's state alone
// count.
void drawViewItemUntinted(const QCommonStyle& style, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget);

// A tab drawn as its two halves, shape then label, through the style's
// drawControl. With bold the painter's font is made bold for both, and a
// QTabBar's current text is elided anew in that font to the width of the
// tab's text rectangle; the painter comes back as it was.
void drawTabHalves(const QStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget,
                   bool bold);

enum eArrowDirection { ArrowLeft = 0, ArrowUp = 1, ArrowRight = 2, ArrowDown = 3 };

// A solid triangle of rows one-pixel lines in the painter's pen, its apex
// offset pixels from point in the given direction.
void DrawArrow(QPainter* painter, QPoint point, int rows, int offset, eArrowDirection direction);

} // namespace Style
} // namespace Selvo
