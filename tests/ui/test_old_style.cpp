// The old slider style: identity, slider metrics and sizes from its
// pictures, the slider drawing, the absolute-set click and the picture cache.

#include "BaseStyle.h"
#include "OldSliderStyle.h"
#include "PolishConstants.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;
using UiTest::RecordingDevice;

namespace {

// The pictures' sizes, as written down beside them
// (resources/ui/styles/OldStyle/skin/README.md).
constexpr QSize kHandle(15, 15);
// The groove halves share this picture size, and the style is expected to report its height, 7, as
// PM_SliderControlThickness.
constexpr QSize kBrush(4, 7);
// The caps are as tall as the groove pictures, so a cap and a half cover the same rows; a cap's 2
// columns matter for where the right cap starts.
constexpr QSize kCap(2, 7);

// The platform's style, as the old style proxies it.
std::unique_ptr<QProxyStyle> platformStyle()
{
    // With a null base, QProxyStyle wraps the default native style, which the tests use as the
    // reference for every metric, hint and size the old style passes through.
    return std::make_unique<QProxyStyle>(static_cast<QStyle*>(nullptr));
}

// Builds a 0..100 slider option with a tick every 10 and all sub-controls requested. Value and
// position are both set so that drawing and handle placement agree, and State_Horizontal is set
// only for horizontal sliders.
QStyleOptionSlider sliderOption(Qt::Orientation orientation, const QRect& rect,
                                QSlider::TickPosition ticks = QSlider::NoTicks, int position = 50)
{
    QStyleOptionSlider option;
    option.orientation = orientation;
    option.rect = rect;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = position;
    option.sliderValue = position;
    option.tickPosition = ticks;
    option.tickInterval = 10;
    option.subControls = QStyle::SC_All;
    option.state = QStyle::State_Enabled | (orientation == Qt::Horizontal ? QStyle::State_Horizontal
                                                                          : QStyle::State_None);
    return option;
}

QImage picture(const char* name)
{
    // The name is appended to OldSlider::Folder; a missing file gives a null pixmap and so a null
    // image, which matches no drawn picture.
    return QPixmap(QLatin1String(OldSlider::Folder) + QLatin1String(name)).toImage();
}

class UiOldStyle : public ::testing::Test, public UiTest::WithApplication {
protected:
    // The pixmap cache is cleared before and after each test so a picture that getPixmap cached in
    // one test cannot satisfy a lookup in another, which the folder-change tests depend on.
    void SetUp() override { QPixmapCache::clear(); }
    void TearDown() override { QPixmapCache::clear(); }
    // A fresh style for each test, so a changed resource path property does not carry over.
    SelvoOldStyle style;
};

TEST_F(UiOldStyle, CreatedByNameAsAProxyOfThePlatformStyle)
{
    // The created style is never installed, so the unique_ptr owns it and destroys it when the
    // test ends.
    std::unique_ptr<QStyle> created(StyleManager::createStyle(QStringLiteral("SelvoOldStyle")));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->metaObject()->className(), "QProxyStyle");
    EXPECT_EQ(created->objectName(), QStringLiteral("SelvoOldStyle"));
    EXPECT_EQ(created->property(resourcePathProperty), QVariant(QStringLiteral(":/OldStyle/")));
    auto* proxy = static_cast<QProxyStyle*>(created.get());
    // Comparing base-style object names shows the created proxy wraps the same platform style as a
    // default QProxyStyle.
    EXPECT_EQ(proxy->baseStyle()->objectName(), platformStyle()->baseStyle()->objectName());
    EXPECT_EQ(style.prefix(), QStringLiteral(":/OldStyle/"));
}

TEST_F(UiOldStyle, PicturesHaveTheirWrittenDownSizes)
{
    EXPECT_EQ(picture(OldSlider::Handle).size(), kHandle);
    EXPECT_EQ(picture(OldSlider::FilledGroove).size(), kBrush);
    EXPECT_EQ(picture(OldSlider::EmptyGroove).size(), kBrush);
    EXPECT_EQ(picture(OldSlider::LeftCap).size(), kCap);
    EXPECT_EQ(picture(OldSlider::RightCap).size(), kCap);
}

// The old style has no UI scale: whatever scale the installed skinned style
// works at, its pictures are drawn and measured unscaled.
class UiOldStyleScales : public ::testing::TestWithParam<double>, public UiTest::WithApplication {};

TEST_P(UiOldStyleScales, MetricsAreThePictureSizes)
{
    const double scale = GetParam();
    // A skinned style is installed at scale 1.0 and then rescaled to the parameter; the assert
    // confirms the manager reports that scale before the old style is measured.
    auto* installed = new SelvoStyle;
    StyleManager::applyStyle(installed, 1.0);
    installed->setStyleScale(scale);
    ASSERT_EQ(StyleManager::StyleScale(), scale);
    QPixmapCache::clear();

    SelvoOldStyle style;
    const auto platform = platformStyle();
    const QStyleOptionSlider horizontal = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 30), QSlider::TicksBelow);
    const QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 30, 120));
    const QStyleOptionButton button;

    // Each case pairs a metric with an option. A missing or non-slider option gives 0 for the
    // space and tick offset, and a horizontal space is 200 - 15 = 185 while a vertical one is 120
    // - 15 = 105.
    const struct {
        const char* what;
        QStyle::PixelMetric metric;
        const QStyleOption* option;
        int expected;
    } cases[] = {
        {"thickness", QStyle::PM_SliderThickness, nullptr, kHandle.height()},
        {"thickness with option", QStyle::PM_SliderThickness, &horizontal, kHandle.height()},
        {"control thickness", QStyle::PM_SliderControlThickness, nullptr, kBrush.height()},
        {"length", QStyle::PM_SliderLength, nullptr, kHandle.width()},
        {"space, horizontal", QStyle::PM_SliderSpaceAvailable, &horizontal, 200 - kHandle.width()},
        {"space, vertical", QStyle::PM_SliderSpaceAvailable, &vertical, 120 - kHandle.width()},
        {"space without option", QStyle::PM_SliderSpaceAvailable, nullptr, 0},
        {"space, other option", QStyle::PM_SliderSpaceAvailable, &button, 0},
        {"tick offset without option", QStyle::PM_SliderTickmarkOffset, nullptr, 0},
        {"tick offset, other option", QStyle::PM_SliderTickmarkOffset, &button, 0},
        {"tick offset", QStyle::PM_SliderTickmarkOffset, &horizontal,
         platform->pixelMetric(QStyle::PM_SliderTickmarkOffset, &horizontal)},
        {"other metric", QStyle::PM_ButtonMargin, nullptr, platform->pixelMetric(QStyle::PM_ButtonMargin)},
        {"other metric", QStyle::PM_ScrollBarExtent, nullptr, platform->pixelMetric(QStyle::PM_ScrollBarExtent)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(style.pixelMetric(c.metric, c.option), c.expected) << c.what << " at " << scale;

    QPixmap handle;
    ASSERT_TRUE(style.getPixmap(OldSlider::Handle, handle));
    EXPECT_EQ(handle.size(), kHandle) << scale;
    // A default skinned style at scale 1.0 is reinstalled so later tests do not run under a scaled
    // style.
    StyleManager::applyStyle(new SelvoStyle, 1.0);
}

// Each scale runs the metric test once; every run must give the same unscaled sizes.
INSTANTIATE_TEST_SUITE_P(UiScales, UiOldStyleScales, ::testing::Values(1.0, 1.5, 2.0));

TEST_F(UiOldStyle, InstalledItReportsScaleOneAndKeepsItsMetrics)
{
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoOldStyle")), 1.0);
    EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("SelvoOldStyle"));
    // Installing the old style through the manager must report scale 1.0 even if a scaled style
    // was installed before.
    EXPECT_EQ(StyleManager::StyleScale(), 1.0);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_SliderLength), kHandle.width());
    QSlider slider(Qt::Horizontal);
    // A default slider has no ticks, so its hint height is the handle height alone, 15.
    EXPECT_EQ(slider.sizeHint().height(), kHandle.height());
    StyleManager::applyStyle(new SelvoStyle, 1.0);
}

TEST_F(UiOldStyle, SliderSizeIsTheHandleThicknessPlusTickOffsets)
{
    const auto platform = platformStyle();
    const QStyleOptionSlider probe = sliderOption(Qt::Horizontal, QRect(0, 0, 100, 30), QSlider::TicksBelow);
    const int tick = platform->pixelMetric(QStyle::PM_SliderTickmarkOffset, &probe);
    // A zero tick offset would make the tick cases equal the no-tick case and prove nothing.
    ASSERT_GT(tick, 0);
    // The contents size is deliberately unlike the handle. A horizontal slider keeps the width 84
    // and replaces the height, a vertical one keeps the height 5 and replaces the width; with
    // ticks on both sides the thickness is 15 + 2 * tick.
    const QSize contents(84, 5);
    const struct {
        Qt::Orientation orientation;
        QSlider::TickPosition ticks;
        QSize expected;
    } cases[] = {
        {Qt::Horizontal, QSlider::NoTicks, {84, kHandle.height()}},
        {Qt::Horizontal, QSlider::TicksBelow, {84, kHandle.height() + tick}},
        {Qt::Horizontal, QSlider::TicksAbove, {84, kHandle.height() + tick}},
        {Qt::Horizontal, QSlider::TicksBothSides, {84, kHandle.height() + 2 * tick}},
        {Qt::Vertical, QSlider::TicksBothSides, {kHandle.height() + 2 * tick, 5}},
        {Qt::Vertical, QSlider::NoTicks, {kHandle.height(), 5}},
    };
    for (const auto& c : cases) {
        // All cases share one rectangle, so only orientation and tick position change the result.
        const QStyleOptionSlider option = sliderOption(c.orientation, QRect(0, 0, 100, 30), c.ticks);
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, &option, contents), c.expected)
            << c.orientation << " " << c.ticks;
    }
    // Without a slider option the size stays; other contents are the
    // platform's.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, nullptr, contents), contents);
    QStyleOptionButton button;
    button.rect = QRect(0, 0, 80, 20);
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &button, QSize(40, 12)),
              platform->sizeFromContents(QStyle::CT_PushButton, &button, QSize(40, 12), nullptr));
}

TEST_F(UiOldStyle, LeftClickOnTheTrackJumpsTheHandleThere)
{
    // Absolute setting is bound to the left button alone, while page setting stays the platform's.
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), static_cast<int>(Qt::LeftButton));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons),
              platformStyle()->styleHint(QStyle::SH_Slider_PageSetButtons));

    QSlider slider(Qt::Horizontal);
    // The slider is destroyed at the end of the test body, before the fixture's style it uses.
    slider.setStyle(&style);
    slider.setRange(0, 100);
    slider.setPageStep(10);
    // Starting at 0 with a page step of 10 separates the outcomes: a page step would leave 10,
    // while an absolute set gives 75.
    slider.setValue(0);
    // A width of 215 is the 200 pixels of travel plus the 15-pixel handle.
    slider.resize(215, kHandle.height());
    // The handle's centre runs from 7 to 207: x = 157 is value 75.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(157, 7), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(157, 7), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &release);
    // (157 - 7) / 200 of the range 0..100 is 0.75, so the value is 75.
    EXPECT_EQ(slider.value(), 75);
}

// Pictures drawn for the slider, in order, with the picture each one shows.
struct Placed {
    // The picture's rectangle in device coordinates.
    QRect target;
    // One of the OldSlider name pointers, or the literal "unknown" when no picture matched.
    const char* name;
};

// Renders the slider into a recording device and names each drawn picture by comparing its pixels
// with every known picture. Both sides are converted to ARGB32 so a format difference cannot hide
// a match, and a later matching name overwrites an earlier one.
std::vector<Placed> drawnPictures(const SelvoOldStyle& style, const QStyleOptionSlider& option,
                                  std::vector<Drawn>* all = nullptr)
{
    // 300x200 holds every slider rectangle used here; the largest, 200x15 at (10, 20), ends at x
    // 210.
    RecordingDevice device(QSize(300, 200));
    QPainter painter(&device);
    style.drawComplexControl(QStyle::CC_Slider, &option, &painter);
    // The painter is ended before the records are read, so everything it drew has reached the
    // device.
    painter.end();
    const char* const names[] = {OldSlider::FilledGroove, OldSlider::EmptyGroove, OldSlider::LeftCap,
                                 OldSlider::RightCap, OldSlider::Handle};
    std::vector<Placed> drawn;
    for (const Drawn& r : device.ofKind(Drawn::Picture)) {
        const char* which = "unknown";
        for (const char* name : names) {
            if (picture(name).convertToFormat(QImage::Format_ARGB32) ==
                r.image.convertToFormat(QImage::Format_ARGB32))
                which = name;
        }
        drawn.push_back({r.deviceRect().toRect(), which});
    }
    // The caller's vector is replaced, not appended to, so reusing one vector across calls sees
    // only the latest drawing.
    if (all)
        *all = device.items;
    return drawn;
}

TEST_F(UiOldStyle, HorizontalSliderDrawsGrooveHalvesCapsAndHandle)
{
    const QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(10, 20, 200, 15));
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove);
    const QRect handle = style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle);
    ASSERT_EQ(handle.size(), kHandle);
    // The platform's groove is thinner than the handle and centred on it, so
    // a half placed at the handle's top would leave the groove's rows.
    ASSERT_NE(groove.top(), handle.top());

    const std::vector<Placed> drawn = drawnPictures(style, option);
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_STREQ(drawn[0].name, OldSlider::FilledGroove);
    // The filled half runs from the groove's left edge up to the handle's left edge, so its width
    // is handle.left() - groove.left().
    EXPECT_EQ(drawn[0].target, QRect(groove.left(), groove.top(), handle.left() - groove.left(), groove.height()));
    // The empty half lies in the groove's rows and reaches its last column.
    EXPECT_STREQ(drawn[1].name, OldSlider::EmptyGroove);
    EXPECT_EQ(drawn[1].target, QRect(QPoint(handle.left(), groove.top()), groove.bottomRight()));
    EXPECT_STREQ(drawn[2].name, OldSlider::LeftCap);
    EXPECT_EQ(drawn[2].target, QRect(groove.topLeft(), kCap));
    EXPECT_STREQ(drawn[3].name, OldSlider::RightCap);
    // QRect's right is left + width - 1, so a 2-wide cap starting at groove.right() - 1 ends
    // exactly on groove.right().
    EXPECT_EQ(drawn[3].target, QRect(QPoint(groove.right() - 1, groove.top()), kCap));
    EXPECT_EQ(drawn[3].target.right(), groove.right());
    EXPECT_STREQ(drawn[4].name, OldSlider::Handle);
    EXPECT_EQ(drawn[4].target, handle);
}

TEST_F(UiOldStyle, HandleAtEitherEndStillSplitsWithinTheGroove)
{
    // Both ends of the range, where one half has zero width.
    for (const int position : {0, 100}) {
        const QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 15), QSlider::NoTicks,
                                                       position);
        const QRect groove = style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove);
        // An empty half draws nothing; the other fills the groove alone.
        int width = 0;
        for (const Placed& d : drawnPictures(style, option)) {
            // Names are compared as pointers. This works because drawnPictures hands back the same
            // OldSlider pointers it was given.
            if (d.name != OldSlider::FilledGroove && d.name != OldSlider::EmptyGroove)
                continue;
            width += d.target.width();
            EXPECT_TRUE(groove.contains(d.target)) << position;
        }
        // The widths summing to the groove width shows the halves neither overlap nor leave a gap.
        EXPECT_EQ(width, groove.width()) << position;
    }
}

TEST_F(UiOldStyle, TickMarksComeFromThePlatformStyle)
{
    // Horizontal: pictures and the platform's tick lines.
    std::vector<Drawn> records;
    const std::vector<Placed> horizontal = drawnPictures(
        style, sliderOption(Qt::Horizontal, QRect(0, 0, 200, 40), QSlider::TicksBothSides), &records);
    EXPECT_EQ(horizontal.size(), 5u);
    int lines = 0;
    for (const Drawn& r : records)
        lines += r.kind == Drawn::Line;
    // A tick every 10 over 0..100 gives 11 positions, so at least 22 lines with ticks on both
    // sides.
    EXPECT_GE(lines, 11 * 2); // every tenth value, on both sides

    // Vertical: the tick marks alone.
    const std::vector<Placed> vertical =
        drawnPictures(style, sliderOption(Qt::Vertical, QRect(0, 0, 40, 200), QSlider::TicksBothSides), &records);
    // A vertical slider gets no pictures, only the platform's tick lines.
    EXPECT_TRUE(vertical.empty());
    lines = 0;
    for (const Drawn& r : records)
        lines += r.kind == Drawn::Line;
    EXPECT_GE(lines, 11 * 2);

    // Without ticks a vertical slider draws nothing at all.
    drawnPictures(style, sliderOption(Qt::Vertical, QRect(0, 0, 40, 200)), &records);
    // Records were replaced by this call, so an empty vector means nothing was painted.
    EXPECT_TRUE(records.empty());
}

TEST_F(UiOldStyle, OnlyTheRequestedPartsAreDrawn)
{
    QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 15));
    // Only the handle is requested, so exactly one picture is expected.
    option.subControls = QStyle::SC_SliderHandle;
    std::vector<Placed> drawn = drawnPictures(style, option);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_STREQ(drawn[0].name, OldSlider::Handle);
    option.subControls = QStyle::SC_SliderGroove;
    drawn = drawnPictures(style, option);
    // The groove alone draws four pictures: two halves and two caps.
    EXPECT_EQ(drawn.size(), 4u);
}

TEST_F(UiOldStyle, DisabledSlidersAreFaded)
{
    QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 15));
    std::vector<Drawn> records;
    drawnPictures(style, option, &records);
    ASSERT_FALSE(records.empty());
    for (const Drawn& r : records)
        EXPECT_DOUBLE_EQ(r.state.opacity, 1.0);
    // Clearing State_Enabled must still draw all five pictures, now at the style's disabled
    // opacity.
    option.state &= ~QStyle::State_Enabled;
    EXPECT_EQ(drawnPictures(style, option, &records).size(), 5u);
    for (const Drawn& r : records)
        EXPECT_DOUBLE_EQ(r.state.opacity, OldSlider::DisabledOpacity);
}

TEST_F(UiOldStyle, MissingOptionOrPainterDrawsNothing)
{
    RecordingDevice device;
    QPainter painter(&device);
    // A null option, then a complex option that is not a slider, must both leave the device empty.
    style.drawComplexControl(QStyle::CC_Slider, nullptr, &painter);
    QStyleOptionComplex notASlider;
    style.drawComplexControl(QStyle::CC_Slider, &notASlider, &painter);
    painter.end();
    EXPECT_TRUE(device.items.empty());
    const QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 15));
    // A null painter has no expectation; the test passes as long as the call returns.
    style.drawComplexControl(QStyle::CC_Slider, &option, nullptr);
}

TEST_F(UiOldStyle, WithoutItsFolderMetricsAreZeroAndNothingShows)
{
    // A folder with no pictures makes every picture-based metric 0.
    style.setProperty(resourcePathProperty, QStringLiteral(":/nowhere/"));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderThickness), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderControlThickness), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderLength), 0);
    const QStyleOptionSlider option = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 15));
    // With a zero handle length the whole 200-pixel width counts as available.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderSpaceAvailable, &option), 200);
    EXPECT_TRUE(drawnPictures(style, option).empty());
}

TEST_F(UiOldStyle, CachedPicturesStayWhenTheFolderChanges)
{
    QPixmap handle;
    // The first lookup loads the handle from the real folder and caches it.
    ASSERT_TRUE(style.getPixmap(OldSlider::Handle, handle));
    style.setProperty(resourcePathProperty, QStringLiteral(":/nowhere/"));
    QPixmap again;
    EXPECT_TRUE(style.getPixmap(OldSlider::Handle, again));
    // An equal cache key shows the second lookup returned the cached pixmap rather than searching
    // the new folder.
    EXPECT_EQ(again.cacheKey(), handle.cacheKey());
    QPixmapCache::clear();
    // Once the cache is empty the lookup goes to the empty folder and fails, as does a lookup with
    // no name.
    EXPECT_FALSE(style.getPixmap(OldSlider::Handle, again));
    EXPECT_FALSE(style.getPixmap(nullptr, again));
}

} // namespace
