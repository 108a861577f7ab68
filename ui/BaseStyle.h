#pragma once

// The skinned widget styles: an abstract base for the style families, the
// skinned style itself and its dark and middle-grey variants. A style reads
// its palettes and skin pictures from its resource folder (the "ResourcePath"
// property) and scales its lengths by the UI scale that the style manager
// gives it before installing it.

#include <QCommonStyle>
#include <QElapsedTimer>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <memory>

class QProgressBar;
class QStyleOptionMenuItem;
class QStyleOptionSlider;
class QStyleOptionSpinBox;
class QStyleOptionTab;

namespace Selvo {
namespace Style {

class ExtendedPalette;

// Dynamic widget properties read by the drawing, metric and polish code of
// every skinned style, and the shape values of "selvoShape". Values are
// compared case-sensitively with the property's string value.
inline constexpr const char* selvoShapeProperty = "selvoShape";
inline constexpr const char* selvoIconProperty = "selvoIcon";
inline constexpr const char* selvoIconSizeProperty = "selvoIconSize";
inline constexpr const char* selvoShapeNone = "None";
inline constexpr const char* selvoShapeTool = "ToolType";
inline constexpr const char* selvoShapeToolBtn = "ToolButton";
inline constexpr const char* selvoShapeAbout = "AboutButton";
inline constexpr const char* selvoShapeLeft = "PushLeft";
inline constexpr const char* selvoShapeRight = "PushRight";
inline constexpr const char* selvoWrapText = "PushWrapText";
inline constexpr const char* selvoShapeTopBar = "TopBar";
inline constexpr const char* selvoShapeToolBar = "ToolBar";
inline constexpr const char* selvoShapeRoundBox = "RoundedBox";
inline constexpr const char* selvoShapeRoundFill = "RoundedFill";
inline constexpr const char* selvoShapeRoundFillBox = "RoundedFillBack";
inline constexpr const char* selvoShapeScrollMini = "ScrollMini";
inline constexpr const char* selvoShapeScrollMidi = "ScrollMidi";
inline constexpr const char* selvoShapeScrollOver = "ScrollOver";
inline constexpr const char* selvoShapeBorderOver = "BorderOver";
inline constexpr const char* selvoShapeBorderNone = "BorderNone";
inline constexpr const char* selvoIconMenu = "IconMenu";

// Name of the style object's property that holds its resource folder.
inline constexpr const char* resourcePathProperty = "ResourcePath";

// Root of the style families. Abstract: every concrete style says which
// family it belongs to.
class BaseStyle : public QCommonStyle {
    Q_OBJECT
public:
    BaseStyle();
    ~BaseStyle() override;

    // 0 for the skinned family, 1 for the flat family.
    virtual int GetStyleFamily() const = 0;
};

// The skinned style: its own sizes, hints and geometry at its UI scale.
// Requests it does not answer itself go to QCommonStyle, with the style's
// palettes.
class SelvoStyle : public BaseStyle {
    Q_OBJECT
public:
    SelvoStyle();
    ~SelvoStyle() override;

    // The colours of "Standard.palette" in the style's folder, read on the
    // first call; a palette that cannot be read leaves Qt's default palette,
    // which is not read again.
    QPalette standardPalette() const override;

    // Sizes, hints and spacing at the style's scale (SelvoStyleMetrics.cpp).
    // Whatever the style does not answer itself, and every request that
    // lacks an option or widget it needs, goes to QCommonStyle.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                      Qt::Orientation orientation, const QStyleOption* option = nullptr,
                      const QWidget* widget = nullptr) const override;

    // Where the parts of controls lie, and which part a point hits
    // (SelvoStyleGeometry.cpp).
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;
    // The text and icon rectangles of a tab, shared by the tab-text
    // sub-element and the tab-label drawing. Horizontal tabs get screen
    // rectangles (mirrored right to left); vertical tabs get rectangles in
    // the tab's rotated frame, (0, 0) at its corner.
    void tabLayout(const QStyleOptionTab* tab, const QWidget* widget, QRect* textRect, QRect* iconRect) const;

    int GetStyleFamily() const override;

    // Primitive elements in the skinned look; elements the style does not
    // draw itself go to QCommonStyle.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // Control elements in the skinned look (SelvoStyleControls.cpp,
    // SelvoStyleBars.cpp): a fake-disabled widget is drawn from an enabled
    // copy of the option; elements the style does not draw itself go to
    // QCommonStyle, and those it draws draw nothing without a fitting option.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // Complex controls in the skinned look (SelvoStyleComplex.cpp) and the
    // library widgets' own (SelvoStyleExtended.cpp): a fake-disabled widget
    // is drawn from an enabled copy of the option; title bars, dials and MDI
    // controls go to QCommonStyle, and those the style draws draw nothing
    // without a fitting option.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // Widget polish, the busy progress-bar animation, standard icons and
    // item text (SelvoStylePolish.cpp).
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QApplication* app) override;
    void unpolish(QApplication* app) override;
    void polish(QPalette& palette) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode iconMode, const QPixmap& pixmap,
                                const QStyleOption* option) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Where the pattern of a busy progress bar stands: elapsed milliseconds
    // of the animation clock divided by the frame period, as of the last
    // animation tick.
    int animationStep() const { return m_animationStep; }
    // The progress bars currently shown, and the id of the running animation
    // timer (0 while none runs).
    const QList<QProgressBar*>& busyBars() const { return m_busyBars; }
    int animationTimerId() const { return m_animationTimer; }

    // The colours of "Extended.palette", read on the first call; the style
    // keeps ownership. Never null.
    virtual ExtendedPalette* extendedPalette() const;

    // The resource folder: the "ResourcePath" property as a string.
    virtual QString prefix() const;

    // Loads the skin picture at prefix() + name at the style's scale.
    // Pictures missing from the style's folder are borrowed from the dark
    // folder (while a middle-grey style is installed) and then from the
    // SelvoStyle folder; the result is cached under the requesting style's
    // key. False when no folder has the picture.
    virtual bool getPixmap(const char* name, QPixmap& pixmap) const;

    // x multiplied by the UI scale.
    double dpiScaled(double x) const;

    // The UI scale this style draws at. The style manager sets it before it
    // installs the style.
    double styleScale() const;
    void setStyleScale(double scale);

    // n × scale truncated toward zero, and the same with its lowest bit set.
    int scaled(double n) const;
    int oddScaled(double n) const;

protected:
    void timerEvent(QTimerEvent* event) override;

    // The busy-bar bookkeeping, for styles that polish progress bars in a
    // polish of their own. Lists a shown bar (once); the first one starts the
    // animation clock and timer.
    void watchBusyBar(QProgressBar* bar);
    // Drops every listing of the object; when none is left the timer stops.
    // Whoever removes the style's event filter from a bar must call it, or a
    // bar destroyed later would stay listed.
    void forgetBusyBar(const QObject* object);

    // The polish steps every style family shares, run last: menu bars and
    // tool bars (and their children) on the Window role, progress bars
    // watched for the busy animation, the widget's sizes at the scale; and
    // their undoing.
    void polishBars(QWidget* widget);
    void unpolishBars(QWidget* widget);

    // Renames the style and points it at another resource folder; used by
    // the variants' constructors.
    void setResourceFolder(const char* objectName, const char* folder);


    // A menu item's size; separators are separatorHeight high, or the line
    // spacing plus textSeparatorExtra with a title.
    QSize menuItemSize(const QStyleOptionMenuItem* item, const QSize& contentsSize, const QWidget* widget,
                       int separatorHeight, int textSeparatorExtra) const;
    QSize spinBoxSize(const QStyleOptionSpinBox* spin, const QSize& contentsSize, const QWidget* widget) const;
    QRect scrollBarRect(const QStyleOptionSlider* bar, SubControl sc, const QWidget* widget) const;
    QRect sliderRect(const QStyleOptionSlider* slider, SubControl sc, const QWidget* widget) const;
    QRect tabButtonRect(SubElement element, const QStyleOptionTab* tab, const QWidget* widget) const;

    mutable std::unique_ptr<QPalette> m_palette;
    mutable std::unique_ptr<ExtendedPalette> m_extendedPalette;
    double m_scale;
    // Busy progress-bar animation: the bars that are shown, the id of the
    // running animation timer (0 when none), the clock started with the
    // first bar and the current animation step.
    QList<QProgressBar*> m_busyBars;
    int m_animationTimer;
    QElapsedTimer m_animationClock;
    int m_animationStep;
};

// The skinned style in dark colours.
class DarkStyle : public SelvoStyle {
    Q_OBJECT
public:
    DarkStyle();
    ~DarkStyle() override;
};

// The skinned style in middle grey; pictures it lacks come from the dark
// folder first.
class MidStyle : public SelvoStyle {
    Q_OBJECT
public:
    MidStyle();
    ~MidStyle() override;
};

} // namespace Style
} // namespace Selvo
