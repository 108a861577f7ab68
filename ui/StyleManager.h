#pragma once

// The application-wide switchboard of the style library: creates styles by
// name, installs them at a UI scale, keeps widget sizes, margins and
// spacings in step with that scale, rescales the application font and keeps
// the fake-disabled state of widget subtrees.
//
// The manager works under any QApplication. Under the filter application's
// own application object it also reports the installed scale to it: an
// application object that offers a slot "setStyleScale(double)" gets the
// scale, and one that offers a signal "styleChanged()" has it emitted.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>

class QApplication;
class QLayout;
class QStyle;
class QWidget;

namespace Selvo {
namespace Style {

// Filter argument of StyleManager::LoadPixmap. Every caller passes 0; it
// does not change the result.
enum eRasterizerFilter { RasterizerDefault = 0 };

class StyleManager {
public:
    StyleManager() = delete;

    // A new style object of that name, without parent; the caller owns it
    // until it hands it to applyStyle. Names the manager does not build give
    // a SelvoStyle.
    static QStyle* createStyle(const QString& name);

    // Installs the style at the scale stored in the user setting "UIScale"
    // (default: the native scale). The application takes the style over;
    // without a QApplication the style is deleted and nothing is installed.
    static void applyStyle(QStyle* style);
    // Installs the style at scale (0, or any value that is not positive,
    // selects the native scale), capped by the primary screen.
    static void applyStyle(QStyle* style, double scale);

    // Scale proposed by the primary screen's resolution, capped by its size.
    // Once computed it never grows again during the process.
    static double NativeScale();
    // Scale of the installed application style (1.0 when it is no skinned
    // style).
    static double StyleScale();

    // Sets the application font's pixel size to the style scale times the
    // unscaled base size.
    static void RescaleApplicationFont(QApplication* app);

    // Scales the widget's minimum and maximum size and its layouts from their
    // unscaled values (stored on first scaling), so that repeating a scale
    // changes nothing and scale 1 restores the unscaled sizes. Child widgets
    // follow when recursive is true.
    static void RescaleWidget(QWidget* widget, double scale, bool recursive);
    // The same with the installed skinned style's scale; does nothing when
    // the installed style is no skinned style.
    static void RescaleWidget(QWidget* widget, bool recursive);
    // Scales the layout's margins, spacings and grid minimums and those of
    // its nested layouts.
    static void RescaleLayout(QLayout* layout, double scale);

    // Whether the widget is drawn as disabled by a fake-disabled ancestor or
    // by itself. Callers pass inherited = false.
    static bool GetFakeDisabledState(const QWidget* widget, bool inherited = false);
    // state 1 fake-disables the widget's subtree, -1 ends it; other values
    // do nothing.
    static void SetFakeDisabled(QWidget* widget, int state, bool recursive);

    // A relative resource name completed with the installed style's folder;
    // absolute names come back unchanged.
    static QString realName(const QString& name);

    // Loads an SVG (rendered) or raster picture (scaled) at the style scale.
    // True when a picture resulted. On failure a raster load leaves a null
    // pixmap, an SVG load leaves out unchanged.
    static bool LoadPixmap(QPixmap& out, const QString& path, eRasterizerFilter filter);

    // The application's style, or null when no QApplication exists.
    static QStyle* applicationStyle();

    // Where applyStyle(style) reads "UIScale" from. The application object
    // may install its own view of the user settings; without one the
    // product's user-scope settings are read.
    // The source answers like SettingsGroupRO::value of the root group.
    using UserSettingsSource = std::function<QVariant(const QString& key, const QVariant& defaultValue)>;
    static void setUserSettingsSource(UserSettingsSource source);
};

// True when the application style is a flat-family style.
bool IsModernStyle();

// True for a non-empty name that starts with none of '$', '/', ':', '\\'
// and has no ':' as its second character; such a name is looked up in the
// installed style's folder.
bool isRelativeResourceName(const QString& name);

// The arithmetic of the UI scale, kept apart so that every rule can be
// checked for any screen.
namespace ScaleRules {
// Rounds to the scale grid (0.25 up to 2.0, 0.5 above), halves up.
double roundToGrid(double scale);
// Largest scale a screen of that virtual size allows, on the grid, 1 to 3.
double screenCap(const QSize& virtualSize);
// One step of the native-scale rule: remembered holds the last unrounded
// result (negative before the first call) and is updated; dpi is the
// screen's logical resolution.
double nativeScale(double& remembered, double dpi, const QSize& virtualSize);
// The scale applyStyle installs for a requested one (non-positive: native).
double installedScale(double requested, double native, const QSize& virtualSize);
// Truncates x * scale toward zero; negative values (Qt's "unset") are kept.
int scaledLength(int x, double scale);
// Forgets the remembered native scale (for a fresh start in tests).
void resetNativeScale();
} // namespace ScaleRules

} // namespace Style
} // namespace Selvo
