/*
 * Installs styles, rescales the widget tree to the UI scale and keeps a fake-disabled look in
 * which the disabled colours equal the active ones. applyStyle derives the installed scale from a
 * requested or stored value, the screen's DPI and its size through ScaleRules. It then clears
 * fake-disabled state, swaps the palette, caches and style, rescales every top-level window and
 * informs the application object. Each widget and layout stores its unscaled metrics in dynamic
 * properties the first time it is scaled, so a later pass starts from the original values instead
 * of scaling an already scaled one. The native scale is cached in one global until
 * resetNativeScale clears it.
 */
#include "StyleManager.h"

#include "AppVars.h"
#include "BaseStyle.h"
#include "ModernStyle.h"
#include "OldSliderStyle.h"
#include "SelvoSettings.h"
#include "StyleConstants.h"
#include "StylePainting.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QMetaObject>
#include <QPixmapCache>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Selvo {
namespace Style {

namespace {

// Dynamic properties of the rescaling and fake-disabled bookkeeping.
const char* const kIgnoreScale = "IgnoreScale";
// The presence of each of these properties means the metric was scaled before, and the property
// holds its unscaled value.
const char* const kMinSizeScaled = "MinSizeScaled";
const char* const kMaxSizeScaled = "MaxSizeScaled";
const char* const kMarginsScaled = "MarginsScaled";
const char* const kVSpacingScaled = "VSpacingScaled";
const char* const kHSpacingScaled = "HSpacingScaled";
const char* const kMinRowScaled = "MinRowScaled";
const char* const kMinColumnScaled = "MinColumnScaled";
const char* const kSpacingScaled = "SpacingScaled";
const char* const kFontSizeScaled = "FontSizeScaled";
// FakePalette marks palettes set by this bookkeeping, so that only those palettes are cleared
// again.
const char* const kFakeDisabled = "FakeDisabled";
const char* const kFakePalette = "FakePalette";

// Settings key of the user's UI scale; applyStyle reads it with the native scale as the default.
const char* const kUIScaleKey = "UIScale";

// The one piece of process-wide state: the native scale as last computed.
double g_rememberedNativeScale = Scale::NoNativeScale;

// A function-local static, so it exists on first use; while it is empty, settings come from
// QSettings.
StyleManager::UserSettingsSource& userSettingsSource()
{
    static StyleManager::UserSettingsSource source;
    return source;
}

bool hasProperty(const QObject* object, const char* name)
{
    return object->property(name).isValid();
}

// Without a screen the result is an invalid size, and screenCap then clamps its negative ratios up
// to 1.0.
QSize primaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() : QSize();
}

double primaryScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Falling back to PointsPerInch makes the native scale 1.0.
    return screen ? screen->logicalDotsPerInch() : Scale::PointsPerInch;
}

// x * scale truncated toward zero, kept within Qt's widget extents.
int scaledExtent(int x, double scale)
{
    // Negative results and NaN become 0. Example: 10 at 1.25 is 12.5, which truncates to 12.
    double value = std::trunc(static_cast<double>(x) * scale);
    if (!(value >= 0.0))
        value = 0.0;
    value = std::min(value, static_cast<double>(MaxWidgetExtent));
    return static_cast<int>(value);
}

QSize scaledSize(const QSize& size, double scale)
{
    return QSize(scaledExtent(size.width(), scale), scaledExtent(size.height(), scale));
}

// A spacing of a grid or form layout, through its stored unscaled value.
template <class Getter, class Setter>
void rescaleGridSpacing(QLayout* layout, const char* property, double scale, Getter get, Setter set)
{
    // A stored value means the spacing was scaled before, so it is rescaled from that original.
    // Otherwise the current value is stored only when the scale is not 1.0. A negative (style
    // default) spacing is stored too, and it stays negative.
    const QVariant stored = layout->property(property);
    if (stored.isValid()) {
        set(ScaleRules::scaledLength(stored.toInt(), scale));
    } else if (scale != Scale::Unscaled) {
        const int current = get();
        layout->setProperty(property, current);
        set(ScaleRules::scaledLength(current, scale));
    }
}

// Row minimum heights or column minimum widths of a grid, through the
// stored text of unscaled values.
template <class Getter, class Setter>
void rescaleGridMinimums(QLayout* layout, const char* property, int count, double scale, Getter get,
                         Setter set)
{
    // The stored text lists one value per row or column. When the number of entries differs from
    // the grid's current count, nothing is rescaled. Example: minimums 0, 20 and 8 are stored as
    // "0,20,8" and become 0, 30 and 12 at 1.5.
    const QVariant stored = layout->property(property);
    if (stored.isValid()) {
        const QStringList parts = stored.toString().split(QLatin1Char(','));
        if (parts.size() != count)
            return;
        for (int i = 0; i < count; ++i)
            set(i, ScaleRules::scaledLength(parts.at(i).toInt(), scale));
    } else if (scale != Scale::Unscaled) {
        QStringList entries;
        for (int i = 0; i < count; ++i) {
            const int current = get(i);
            entries.append(QString::number(current));
            set(i, ScaleRules::scaledLength(current, scale));
        }
        layout->setProperty(property, entries.join(QLatin1Char(',')));
    }
}

// Widgets with WA_SetPalette set are skipped along with their subtree. A fake-disabled widget
// takes the given palette and its children are still visited. A widget disabled on its own without
// the marker gets the style's standard palette, and its children are not visited.
void setFakePalette(QWidget* widget, const QPalette& palette, bool recursive)
{
    if (widget->testAttribute(Qt::WA_SetPalette))
        return;
    if (hasProperty(widget, kFakeDisabled)) {
        widget->setPalette(palette);
        widget->setProperty(kFakePalette, 1);
    } else if (widget->testAttribute(Qt::WA_ForceDisabled)) {
        const QStyle* style = StyleManager::applicationStyle();
        widget->setPalette(style ? style->standardPalette() : QGuiApplication::palette());
        widget->setProperty(kFakePalette, 1);
        return;
    }
    if (!recursive)
        return;
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            setFakePalette(static_cast<QWidget*>(child), palette, true);
    }
}

void unsetFakePalette(QWidget* widget, bool recursive)
{
    // Only palettes marked with FakePalette are reset, so palettes set by other code stay as they
    // are.
    if (hasProperty(widget, kFakePalette)) {
        widget->setPalette(QPalette());
        widget->setProperty(kFakePalette, QVariant());
    }
    if (!recursive)
        return;
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            unsetFakePalette(static_cast<QWidget*>(child), true);
    }
}

QVariant readUserSetting(const QString& key, const QVariant& def)
{
    // A source installed through setUserSettingsSource takes precedence over the user-scope
    // QSettings of the application.
    const StyleManager::UserSettingsSource& source = userSettingsSource();
    if (source)
        return source(key, def);
    QSettings settings(QSettings::UserScope, AppVars::companyName(), AppVars::applicationName());
    TSettings<QSettings> adaptor(settings);
    return SettingsGroupRO(adaptor, QString()).value(key, def);
}

// Tells the application object about the installed scale when it offers
// the matching slot and signal; any other application object is left alone.
void notifyApplication(double scale)
{
    QObject* app = QCoreApplication::instance();
    if (!app)
        return;
    const QMetaObject* meta = app->metaObject();
    // With a direct connection, both calls run at once on the calling thread, the slot before the
    // signal.
    if (meta->indexOfMethod("setStyleScale(double)") >= 0)
        QMetaObject::invokeMethod(app, "setStyleScale", Qt::DirectConnection, Q_ARG(double, scale));
    if (meta->indexOfSignal("styleChanged()") >= 0)
        QMetaObject::invokeMethod(app, "styleChanged", Qt::DirectConnection);
}

} // namespace

namespace ScaleRules {

double roundToGrid(double scale)
{
    // Rounds half up to the nearest step, using quarter steps up to and including 2.0 and half
    // steps above it. Examples: 1.3 gives 1.25, 1.4 gives 1.5, and 2.3 gives 5.1 grid steps, which
    // floors to 5 and so gives 2.5.
    const double step = scale > Scale::CoarseAbove ? Scale::CoarseStep : Scale::FineStep;
    return std::floor(scale / step + 0.5) * step;
}

double screenCap(const QSize& virtualSize)
{
    // The smaller of height/500 and width/900, clamped to 1 to 3 and then rounded. Example:
    // 1920x1080 gives min(2.16, 2.13), which rounds to 2.0 on the half-step grid.
    double cap = std::min(virtualSize.height() / Scale::ReferenceHeight,
                          virtualSize.width() / Scale::ReferenceWidth);
    cap = std::clamp(cap, Scale::Min, Scale::Max);
    return roundToGrid(cap);
}

double nativeScale(double& remembered, double dpi, const QSize& virtualSize)
{
    // On the first call the truncated DPI over 72 seeds the cache, and a non-finite DPI seeds 0.
    if (remembered < 0.0) {
        const double wholeDpi = std::isfinite(dpi) ? std::trunc(dpi) : 0.0;
        remembered = wholeDpi / Scale::PointsPerInch;
    }
    // The value is raised to at least 1.0 and capped by the screen, and this unrounded result is
    // written back, so later calls can never rise above it until resetNativeScale. Example: 120
    // DPI on 1920x1080 stores 1.666… and returns 1.75.
    const double scale = std::min(screenCap(virtualSize), std::max(remembered, Scale::Min));
    remembered = scale;
    return roundToGrid(scale);
}

double installedScale(double requested, double native, const QSize& virtualSize)
{
    // Zero asks for the native scale; so does anything that is no positive
    // scale (a negative or NaN value would mirror or collapse every size).
    const double scale = requested > 0.0 ? requested : native;
    // The cap applies but no rounding does: a request of 2.2 on 1920x1080 installs 2.0, while 1.1
    // installs 1.1 unchanged.
    return std::min(screenCap(virtualSize), scale);
}

int scaledLength(int x, double scale)
{
    // Negative spacings mean "unset, follow the style": they stay unset.
    if (x < 0)
        return x;
    return scaledExtent(x, scale);
}

void resetNativeScale()
{
    // The next NativeScale call recomputes from the screen's DPI instead of returning the capped
    // cached value.
    g_rememberedNativeScale = Scale::NoNativeScale;
}

} // namespace ScaleRules

// Returns a new style owned by the caller; any unknown name, the empty one included, gives a
// SelvoStyle.
QStyle* StyleManager::createStyle(const QString& name)
{
    if (name == QLatin1String(Names::MidStyle))
        return new MidStyle;
    if (name == QLatin1String(Names::DarkStyle))
        return new DarkStyle;
    if (name == QLatin1String(Names::SelvoOldStyle))
        return new SelvoOldStyle;
    if (name == QLatin1String(Names::ModernStyle))
        return new ModernStyle;
    if (name == QLatin1String(Names::DaraviZizo))
        return new DaraviZizo;
    return new SelvoStyle;
}

void StyleManager::applyStyle(QStyle* style)
{
    const double native = NativeScale();
    applyStyle(style, readUserSetting(QLatin1String(kUIScaleKey), native).toDouble());
}

void StyleManager::applyStyle(QStyle* style, double scale)
{
    if (!style)
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Nothing can take the style over: it is not kept.
        qWarning("Selvo::Style::StyleManager::applyStyle needs a QApplication");
        delete style;
        return;
    }
    // A positive request serves as its own fallback, so NativeScale is consulted only for a
    // non-positive one.
    const double s =
        ScaleRules::installedScale(scale, scale > 0.0 ? scale : NativeScale(), primaryScreenSize());

    // Turning desktop settings off stops the platform from overriding fonts and palette. The scale
    // goes into the style before setStyle. Every widget leaves the fake-disabled state before the
    // palette changes, because fake palettes are copies of the old style's palette. Clearing the
    // caches keeps pictures drawn for the old skin or scale from being reused.
    QGuiApplication::setDesktopSettingsAware(false);
    if (auto* selvo = qobject_cast<SelvoStyle*>(style))
        selvo->setStyleScale(s);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        SetFakeDisabled(widget, -1, false);
    QApplication::setPalette(style->standardPalette());
    QPixmapCache::clear();
    clearSkinImages();
    QApplication::setStyle(style);
    // Only top-level windows are walked here; RescaleWidget itself descends into children and
    // layouts.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        RescaleWidget(window, s, true);
    notifyApplication(s);
}

double StyleManager::NativeScale()
{
    return ScaleRules::nativeScale(g_rememberedNativeScale, primaryScreenDpi(), primaryScreenSize());
}

double StyleManager::StyleScale()
{
    // Any style other than a SelvoStyle, or no QApplication at all, counts as unscaled.
    const auto* style = qobject_cast<const SelvoStyle*>(applicationStyle());
    return style ? style->styleScale() : Scale::Unscaled;
}

void StyleManager::RescaleApplicationFont(QApplication* app)
{
    QObject* holder = app ? static_cast<QObject*>(app) : QCoreApplication::instance();
    if (!holder)
        return;
    const double scale = StyleScale();
    // The unscaled base pixel size is kept on the application object, 12 on first use, so repeated
    // calls always scale from it: at 1.5 the font becomes 18 pixels. A result of 0 is raised to 1
    // pixel.
    int base = Scale::BaseFontPixelSize;
    const QVariant stored = holder->property(kFontSizeScaled);
    if (stored.isValid())
        base = stored.toInt();
    else
        holder->setProperty(kFontSizeScaled, base);
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, scaledExtent(base, scale)));
    QApplication::setFont(font);
}

void StyleManager::RescaleWidget(QWidget* widget, double scale, bool recursive)
{
    if (!widget)
        return;
    // IgnoreScale skips only this widget's own bounds; its children and layouts are still visited.
    if (!hasProperty(widget, kIgnoreScale)) {
        const QLayout* layout = widget->layout();
        const QLayout::SizeConstraint constraint =
            layout ? layout->sizeConstraint() : QLayout::SetDefaultConstraint;

        // A layout constraint that sets the minimum itself leaves the widget's minimum alone. An
        // unset 0x0 minimum is never recorded, so it stays unset.
        if (constraint != QLayout::SetMinimumSize && constraint != QLayout::SetMinAndMaxSize) {
            const QVariant stored = widget->property(kMinSizeScaled);
            if (stored.isValid()) {
                widget->setMinimumSize(scaledSize(stored.toSize(), scale));
            } else if (scale != Scale::Unscaled && widget->minimumSize() != QSize(0, 0)) {
                const QSize unscaled = widget->minimumSize();
                widget->setProperty(kMinSizeScaled, unscaled);
                widget->setMinimumSize(scaledSize(unscaled, scale));
            }
        }
        if (constraint != QLayout::SetMaximumSize && constraint != QLayout::SetMinAndMaxSize) {
            const QSize unbounded(MaxWidgetExtent, MaxWidgetExtent);
            const QVariant stored = widget->property(kMaxSizeScaled);
            if (stored.isValid()) {
                widget->setMaximumSize(scaledSize(stored.toSize(), scale));
            } else if (scale != Scale::Unscaled && widget->maximumSize() != unbounded) {
                const QSize unscaled = widget->maximumSize();
                widget->setProperty(kMaxSizeScaled, unscaled);
                widget->setMaximumSize(scaledSize(unscaled, scale));
            }
        }
    }
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType()) {
            if (recursive)
                RescaleWidget(static_cast<QWidget*>(child), scale, true);
        } else if (auto* childLayout = qobject_cast<QLayout*>(child)) {
            RescaleLayout(childLayout, scale);
        }
    }
}

void StyleManager::RescaleWidget(QWidget* widget, bool recursive)
{
    const auto* style = qobject_cast<const SelvoStyle*>(applicationStyle());
    if (!style)
        return;
    // Does nothing unless the installed style is a SelvoStyle.
    RescaleWidget(widget, style->styleScale(), recursive);
}

void StyleManager::RescaleLayout(QLayout* layout, double scale)
{
    if (!layout)
        return;
    if (!hasProperty(layout, kIgnoreScale)) {
        const QVariant storedMargins = layout->property(kMarginsScaled);
        if (storedMargins.isValid()) {
            // Left, top, right and bottom are kept as x, y, width, height.
            const QRect m = storedMargins.toRect();
            layout->setContentsMargins(ScaleRules::scaledLength(m.x(), scale),
                                       ScaleRules::scaledLength(m.y(), scale),
                                       ScaleRules::scaledLength(m.width(), scale),
                                       ScaleRules::scaledLength(m.height(), scale));
        } else if (scale != Scale::Unscaled) {
            const QMargins m = layout->contentsMargins();
            // All-zero margins would scale to zero anyway, so nothing is stored for them.
            if (!m.isNull()) {
                layout->setProperty(kMarginsScaled, QRect(m.left(), m.top(), m.right(), m.bottom()));
                layout->setContentsMargins(ScaleRules::scaledLength(m.left(), scale),
                                           ScaleRules::scaledLength(m.top(), scale),
                                           ScaleRules::scaledLength(m.right(), scale),
                                           ScaleRules::scaledLength(m.bottom(), scale));
            }
        }

        // Grids and forms keep separate vertical and horizontal spacings, so the single spacing
        // property is not used for them.
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            rescaleGridSpacing(
                grid, kVSpacingScaled, scale, [grid] { return grid->verticalSpacing(); },
                [grid](int v) { grid->setVerticalSpacing(v); });
            rescaleGridSpacing(
                grid, kHSpacingScaled, scale, [grid] { return grid->horizontalSpacing(); },
                [grid](int v) { grid->setHorizontalSpacing(v); });
            rescaleGridMinimums(
                grid, kMinRowScaled, grid->rowCount(), scale,
                [grid](int row) { return grid->rowMinimumHeight(row); },
                [grid](int row, int v) { grid->setRowMinimumHeight(row, v); });
            rescaleGridMinimums(
                grid, kMinColumnScaled, grid->columnCount(), scale,
                [grid](int column) { return grid->columnMinimumWidth(column); },
                [grid](int column, int v) { grid->setColumnMinimumWidth(column, v); });
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            rescaleGridSpacing(
                form, kVSpacingScaled, scale, [form] { return form->verticalSpacing(); },
                [form](int v) { form->setVerticalSpacing(v); });
            rescaleGridSpacing(
                form, kHSpacingScaled, scale, [form] { return form->horizontalSpacing(); },
                [form](int v) { form->setHorizontalSpacing(v); });
        } else {
            const QVariant stored = layout->property(kSpacingScaled);
            if (stored.isValid()) {
                layout->setSpacing(ScaleRules::scaledLength(stored.toInt(), scale));
            } else if (scale != Scale::Unscaled && layout->spacing() != 0) {
                const int unscaled = layout->spacing();
                layout->setProperty(kSpacingScaled, unscaled);
                layout->setSpacing(ScaleRules::scaledLength(unscaled, scale));
            }
        }
    }
    const QObjectList children = layout->children();
    for (QObject* child : children) {
        if (auto* nested = qobject_cast<QLayout*>(child))
            RescaleLayout(nested, scale);
    }
    // Makes the new metrics take effect at the next layout pass.
    layout->invalidate();
}

bool StyleManager::GetFakeDisabledState(const QWidget* widget, bool inherited)
{
    // Walks up from the widget to its window. A widget disabled on its own without the marker ends
    // the walk with false, so a real disable on the path wins over a fake one above it. Otherwise
    // the result is true if inherited was passed in true or any widget on the way carries the
    // marker.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const bool fake = hasProperty(w, kFakeDisabled);
        if (w->testAttribute(Qt::WA_ForceDisabled) && !fake)
            return false;
        if (fake)
            inherited = true;
        if (w->isWindow() || !w->parentWidget())
            return inherited;
    }
    // Only a null widget reaches this line.
    return false;
}

void StyleManager::SetFakeDisabled(QWidget* widget, int state, bool recursive)
{
    // state 1 marks the widget and -1 clears it; a state equal to the current one, or any other
    // value, changes nothing. The marker sits on this widget only, while recursive spreads the
    // palette change to its children.
    if (!widget)
        return;
    const int current = hasProperty(widget, kFakeDisabled) ? 1 : -1;
    if (state == current)
        return;
    if (state == -1) {
        widget->setProperty(kFakeDisabled, QVariant());
        unsetFakePalette(widget, recursive);
    } else if (state == 1) {
        widget->setProperty(kFakeDisabled, 1);
        const QStyle* style = applicationStyle();
        QPalette palette = style ? style->standardPalette() : QGuiApplication::palette();
        // Every role Qt knows, so that no disabled colour of the real state
        // shows through (placeholder text included).
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(QPalette::Disabled, r, QBrush(palette.color(QPalette::Active, r)));
        }
        setFakePalette(widget, palette, recursive);
    }
}

QString StyleManager::realName(const QString& name)
{
    // Relative names get the installed style's folder while the skinned styles are on, or an empty
    // prefix without a style, which leaves the name relative; otherwise they get the plain-style
    // prefix.
    if (!isRelativeResourceName(name))
        return name;
    QString prefix = QLatin1String(Folders::PlainStyle);
    if (AppVars::usingSelvoStyle) {
        const QStyle* style = applicationStyle();
        prefix = style ? style->property(resourcePathProperty).toString() : QString();
    }
    return prefix + name;
}

QStyle* StyleManager::applicationStyle()
{
    // Returns null when the application object is not a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::style();
}

void StyleManager::setUserSettingsSource(UserSettingsSource source)
{
    userSettingsSource() = std::move(source);
}

bool IsModernStyle()
{
    const auto* style = qobject_cast<const BaseStyle*>(StyleManager::applicationStyle());
    // True only when the installed style derives from BaseStyle and reports the flat family.
    return style && style->GetStyleFamily() == Family::Flat;
}

bool isRelativeResourceName(const QString& name)
{
    // Example: "std/pin" and one-character names are relative. Empty names are not relative, and
    // neither are names starting with '$', '/', ':' or a backslash, nor "C:x".
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    if (first == QLatin1Char('$') || first == QLatin1Char('/') || first == QLatin1Char(':') ||
        first == QLatin1Char('\\'))
        return false;
    return name.size() < 2 || name.at(1) != QLatin1Char(':');
}

} // namespace Style
} // namespace Selvo
