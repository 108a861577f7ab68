/*
 * Draws sliders from picture files over the application's default style, and hands every other
 * control, slider geometry and hit test to that default style. getPixmap feeds drawing: it looks
 * in QPixmapCache under the picture's bare name, then loads from the folder held in the "resource
 * path" property. pixelMetric and sizeFromContents instead measure the pictures through
 * pictureSize, which loads them afresh each time. drawComplexControl paints a slider in three
 * layers: groove, tick marks, handle.
 */
#include "OldSliderStyle.h"

#include "BaseStyle.h"
#include "PolishConstants.h"
#include "StylePainting.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSlider>
#include <QStyleOptionSlider>

namespace Selvo {
namespace Style {

namespace {

// The option as a slider option new enough to read, else null.
const QStyleOptionSlider* sliderOption(const QStyleOption* option)
{
    // qstyleoption_cast yields null for a null option or one that is no slider option, and the
    // version check also rejects slider options older than OldSlider::MinOptionVersion, so callers
    // treat all three cases alike.
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    return slider && slider->version >= OldSlider::MinOptionVersion ? slider : nullptr;
}

// Only on success is the picture stored, both in QPixmapCache under key and in pixmap; on failure
// pixmap keeps its old value and nothing is cached.
bool loadUnscaled(const QString& path, const QString& key, QPixmap& pixmap)
{
    QPixmap loaded;
    if (!loaded.load(path))
        return false;
    QPixmapCache::insert(key, loaded);
    pixmap = loaded;
    return true;
}

} // namespace

// With a null base style, QProxyStyle works over the application's default style, which draws and
// measures everything not overridden here.
SelvoOldStyle::SelvoOldStyle() : QProxyStyle(static_cast<QStyle*>(nullptr))
{
    setObjectName(QLatin1String(OldSlider::ObjectName));
    setProperty(resourcePathProperty, QString::fromLatin1(OldSlider::Folder));
}

SelvoOldStyle::~SelvoOldStyle() = default;

QString SelvoOldStyle::prefix() const
{
    return property(resourcePathProperty).toString();
}

bool SelvoOldStyle::getPixmap(const char* name, QPixmap& pixmap) const
{
    const QString relative = name ? QString::fromUtf8(name) : QString();
    if (QPixmapCache::find(relative, &pixmap))
        return true;
    if (loadUnscaled(prefix() + relative, relative, pixmap))
        return true;
    // The second try reads the property directly instead of calling prefix(), so an override of
    // prefix() that points elsewhere still falls back to the constructor's folder; without an
    // override both tries load the same path.
    return loadUnscaled(property(resourcePathProperty).toString() + relative, relative, pixmap);
}

QSize SelvoOldStyle::pictureSize(const char* name) const
{
    // Unlike getPixmap, this neither reads nor fills QPixmapCache.
    return QPixmap(prefix() + QLatin1String(name)).size();
}

void SelvoOldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    if (control != CC_Slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // An unusable option or a missing painter draws nothing, not even the base style's slider.
    const QStyleOptionSlider* slider = sliderOption(option);
    if (!slider || !painter)
        return;
    const bool horizontal = slider->orientation == Qt::Horizontal;
    // A disabled slider shows its pictures faded, like the platform style's
    // disabled widgets beside it.
    PainterIsolation isolation(painter, true);
    if (!(slider->state & State_Enabled))
        painter->setOpacity(painter->opacity() * OldSlider::DisabledOpacity);
    const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);

    // Groove and handle pictures are drawn only for horizontal sliders; a vertical slider gets
    // only its tick marks here.
    if ((slider->subControls & SC_SliderGroove) && !groove.isEmpty() && horizontal) {
        QPixmap filled, empty, leftCap, rightCap;
        // Load results are not checked: a picture that fails to load stays a null QPixmap.
        getPixmap(OldSlider::FilledGroove, filled);
        getPixmap(OldSlider::EmptyGroove, empty);
        getPixmap(OldSlider::LeftCap, leftCap);
        getPixmap(OldSlider::RightCap, rightCap);
        // Both halves lie in the groove's rows and meet at the handle's left
        // edge; together they span the groove from its first to its last
        // column.
        const int split = qBound(groove.left(), handle.left(), groove.right() + 1);
        // Example: a groove from column 10 to 109 with the handle's left edge at 50 gives a filled
        // part 40 wide at 10 and an empty part 60 wide at 50. A handle left of 10 clamps split to
        // 10, so the filled part is 0 wide. Each half picture is stretched to its rectangle.
        painter->drawPixmap(QRect(groove.left(), groove.top(), split - groove.left(), groove.height()), filled);
        painter->drawPixmap(QRect(split, groove.top(), groove.right() + 1 - split, groove.height()), empty);
        // The caps are drawn unscaled after the halves so they cover the stretched ends; the right
        // cap starts OldSlider::RightCapInset columns left of the groove's last column.
        painter->drawPixmap(groove.topLeft(), leftCap);
        painter->drawPixmap(QPoint(groove.right() - OldSlider::RightCapInset, groove.top()), rightCap);
    }
    if ((slider->subControls & SC_SliderTickmarks) && slider->tickPosition != QSlider::NoTicks) {
        // A copy limited to the tick marks lets the base style draw only them, without its own
        // groove and handle over the pictures; the handle comes after them and lies on top.
        QStyleOptionSlider ticks(*slider);
        ticks.subControls = SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(CC_Slider, &ticks, painter, widget);
    }
    if ((slider->subControls & SC_SliderHandle) && !handle.isEmpty() && horizontal) {
        QPixmap knob;
        getPixmap(OldSlider::Handle, knob);
        painter->drawPixmap(handle.topLeft(), knob);
    }
}

QStyle::SubControl SelvoOldStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& pos, const QWidget* widget) const
{
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect SelvoOldStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const
{
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

int SelvoOldStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    int value = 0;
    switch (metric) {
    case PM_SliderThickness: value = pictureSize(OldSlider::Handle).height(); break;
    case PM_SliderControlThickness: value = pictureSize(OldSlider::EmptyGroove).height(); break;
    case PM_SliderLength: value = pictureSize(OldSlider::Handle).width(); break;
    case PM_SliderTickmarkOffset:
        // Without a usable slider option this returns 0 at once, skipping the UnknownMetric check
        // below.
        if (!sliderOption(option))
            return 0;
        value = QProxyStyle::pixelMetric(metric, option, widget);
        break;
    case PM_SliderSpaceAvailable: {
        const QStyleOptionSlider* slider = sliderOption(option);
        if (!slider)
            return 0;
        const int extent = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        // Example: a horizontal slider 200 wide with a handle picture 20 wide leaves 180 pixels of
        // travel.
        value = extent - pictureSize(OldSlider::Handle).width();
        break;
    }
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // A computed value equal to OldSlider::UnknownMetric is replaced by the base style's own
    // metric.
    return value == OldSlider::UnknownMetric ? QProxyStyle::pixelMetric(metric, option, widget) : value;
}

QSize SelvoOldStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    if (type != CT_Slider)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const QStyleOptionSlider* slider = sliderOption(option);
    if (!slider)
        return contentsSize;
    int thickness = pixelMetric(PM_SliderThickness, slider, widget);
    const int tickOffset = pixelMetric(PM_SliderTickmarkOffset, slider, widget);
    // TicksBothSides sets both bits, so it adds the offset twice: a handle picture 20 tall with an
    // offset of 4 gives 28.
    if (slider->tickPosition & QSlider::TicksBelow)
        thickness += tickOffset;
    if (slider->tickPosition & QSlider::TicksAbove)
        thickness += tickOffset;
    QSize size = contentsSize;
    // Only the thickness across the track is set; the length along it stays as passed in
    // contentsSize.
    if (slider->orientation == Qt::Horizontal)
        size.setHeight(thickness);
    else
        size.setWidth(thickness);
    return size;
}

int SelvoOldStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace Style
} // namespace Selvo
