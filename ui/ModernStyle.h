#pragma once

// The flat member of the style family: it keeps the skinned style's
// palettes, skin pictures, UI scale and busy progress-bar animation, but
// draws widgets flat and vector-based, with its own widget polish, metrics
// and hints. DaraviZizo is the same style with its grey resource folder.

#include "BaseStyle.h"

#include <QFrame>
#include <QPointF>
#include <QString>

class QBrush;
class QPainter;
class QPalette;
class QRect;

namespace Selvo {
namespace Style {

class ModernStyle : public SelvoStyle {
    Q_OBJECT
public:
    ModernStyle();
    ~ModernStyle() override;

    // 1: the flat family.
    int GetStyleFamily() const override;

    // Widget polish and its undoing (ModernStylePolish.cpp). The event
    // filter, application polish and animation are the skinned style's.
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using SelvoStyle::polish;
    using SelvoStyle::unpolish;

    // Sizes, hints and geometry at the style's scale (ModernStyleMetrics.cpp).
    // What the flat style does not answer itself goes to the skinned style;
    // style hints it does not answer go to QCommonStyle.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget = nullptr) const override;
    // A flat spin box has no buttons: its up and down parts cover the whole
    // box for drawing, but a press anywhere inside answers the edit field
    // (or the frame around it), never a step.
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;

    // Primitive elements in the flat look (ModernStylePrimitives.cpp);
    // the others go to the skinned style. A fake-disabled widget is drawn
    // from an enabled copy of the option.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // Complex controls in the flat look (FlatStyleComplex.cpp) and the kit's
    // own complex controls (FlatExtendedElements.cpp); the others go to the
    // skinned style. A fake-disabled widget is drawn from an enabled copy of
    // the option, and the painter comes back as it was.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // Qt's control elements in the flat look (FlatStyleControls.cpp); the
    // elements the flat style does not draw itself go to the skinned style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // The text and icon rectangles of a tab in the flat layout. Horizontal
    // tabs get screen rectangles (mirrored right to left); vertical tabs
    // get rectangles in the tab's rotated frame, (0, 0) at its corner.
    void tabLayout(const QStyleOptionTab* tab, const QWidget* widget, QRect* textRect, QRect* iconRect) const;

    // Draws the picture at key (a resource path) centred on centre, on whole
    // pixels; the picture is loaded at the style's scale once and then
    // served from the pixmap cache. A picture that cannot be loaded draws
    // nothing.
    void PrintPixmapFromCache(QPainter* painter, const QString& key, const QPointF& centre) const;

    // Full resource path of one of this style's own pictures (the folder of
    // the style that draws, whichever style the application has).
    QString ownPicture(const char* name) const;

private:
    // Qt's common rectangle of a sub-control, from an option it can compute
    // without dividing by zero.
    QRect commonSubControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                               const QWidget* widget) const;
};

// The flat style in grey.
class DaraviZizo : public ModernStyle {
    Q_OBJECT
public:
    DaraviZizo();
    ~DaraviZizo() override;
};

// A panel over rect: with radius 0 Qt's plain rectangle (Plain, in the
// palette's Midlight) or shade panel; otherwise an antialiased rounded
// rectangle, its lit and shaded edges meeting in gradients at the two
// mixed corners. fill may be null. Negative sizes or line width are
// reported as a Qt warning and drawn all the same. The painter's pen,
// brush and antialiasing come back as they were.
void qDrawStylePanel(QPainter* painter, const QRect& rect, const QPalette& palette, QFrame::Shadow shadow,
                     int lineWidth, double radius, const QBrush* fill);

} // namespace Style
} // namespace Selvo
