// Style manager: creation by name, the scale rules, installing a style,
// rescaling widgets and layouts, the application font, the fake-disabled
// state and resource names.

#include "AppVars.h"
#include "BaseStyle.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QBoxLayout>
#include <QCommonStyle>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Selvo::Style;

namespace {

// Qt's largest widget size, 2^24 - 1. A maximum at this value counts as unset and is never scaled.
constexpr int kMax = 16777215;

// Names match case-sensitively. An unknown or differently cased name, the empty name and Qt's own
// Fusion all fall back to a SelvoStyle instead of null.
TEST(UiCreateStyle, BuildsTheNamedStyleOrASelvoStyle)
{
    UiTest::app();
    const struct {
        const char* name;
        const char* className;
    } cases[] = {
        {"SelvoStyle", "Selvo::Style::SelvoStyle"}, {"MidStyle", "Selvo::Style::MidStyle"},
        {"DarkStyle", "Selvo::Style::DarkStyle"},   {"modernstyle", "Selvo::Style::SelvoStyle"},
        {"darkstyle", "Selvo::Style::SelvoStyle"},  {"", "Selvo::Style::SelvoStyle"},
        {"Fusion", "Selvo::Style::SelvoStyle"},
        {"ModernStyle", "Selvo::Style::ModernStyle"}, {"DaraviZizo", "Selvo::Style::DaraviZizo"},
        {"daravizizo", "Selvo::Style::SelvoStyle"},
        // The old slider style presents itself as the proxy style it is.
        {"SelvoOldStyle", "QProxyStyle"},           {"selvooldstyle", "Selvo::Style::SelvoStyle"},
    };
    for (const auto& c : cases) {
        // The caller owns the returned style, which has no parent, so the unique_ptr deletes it.
        std::unique_ptr<QStyle> style(StyleManager::createStyle(QLatin1String(c.name)));
        ASSERT_NE(style, nullptr);
        EXPECT_STREQ(style->metaObject()->className(), c.className) << c.name;
        EXPECT_EQ(style->parent(), nullptr);
        // The expected object name is the class name without its namespace. The exception is the
        // proxy style: its class is QProxyStyle, but its object name stays SelvoOldStyle.
        EXPECT_EQ(style->objectName(), QLatin1String(c.className) == QLatin1String("QProxyStyle")
                                           ? QStringLiteral("SelvoOldStyle")
                                           : QString::fromLatin1(c.className).section(QLatin1String("::"), -1))
            << c.name;
    }
}

// One table row: the dpi and screen size fed in, the cap that screenCap must return, and the scale
// that nativeScale must propose.
struct ScreenCase {
    double dpi;
    QSize screen;
    double cap;
    double native;
};

// Gives gtest a readable description of a failing case instead of a byte dump of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.dpi << " dpi on " << c.screen.width() << " x " << c.screen.height();
}


class UiScaleRulesTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(UiScaleRulesTable, CapAndNativeScale)
{
    const ScreenCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ScaleRules::screenCap(c.screen), c.cap);
    // Starting at -1 means nothing is remembered, so each row is computed fresh. A variable shared
    // across rows would carry an earlier, smaller value over, as NativeScaleNeverGrowsAgain shows.
    double remembered = -1.0;
    EXPECT_DOUBLE_EQ(ScaleRules::nativeScale(remembered, c.dpi, c.screen), c.native);
}

// For 1920 x 1080, width / 900 and height / 500 give about 2.13 and 2.16, and the smaller, on the
// grid, is the 2.0 cap. At 96 dpi, 96 / 72 = 1.333 rounds to 1.25. A NaN dpi or one below 72 gives
// 1.0, and no native scale exceeds its cap.
INSTANTIATE_TEST_SUITE_P(
    UiScreens, UiScaleRulesTable,
    ::testing::Values(ScreenCase{72, {1920, 1080}, 2.0, 1.0},   // min(2.16, 2.13) -> 2.0
                      ScreenCase{96, {1920, 1080}, 2.0, 1.25},  // 1.333 -> 1.25
                      ScreenCase{96.9, {1920, 1080}, 2.0, 1.25}, // whole dots per inch only
                      ScreenCase{144, {2880, 1800}, 3.0, 2.0},
                      ScreenCase{144, {1280, 800}, 1.5, 1.5},  // cap 1.42 rounds to 1.5
                      ScreenCase{216, {5120, 2880}, 3.0, 3.0},
                      ScreenCase{60, {1920, 1080}, 2.0, 1.0},   // never below 1
                      ScreenCase{96, {800, 600}, 1.0, 1.0},     // small screens allow 1.0
                      ScreenCase{96, {0, 0}, 1.0, 1.0},         // no screen
                      ScreenCase{std::numeric_limits<double>::quiet_NaN(), {1920, 1080}, 2.0, 1.0}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        const ScreenCase& c = info.param;
        // NaN is mapped to 0 before the cast to int, because converting NaN to int is undefined.
        return UiTest::caseName(info.index, std::to_string(static_cast<int>(std::isnan(c.dpi) ? 0 : c.dpi)) + "dpi_" +
                                                std::to_string(c.screen.width()) + "x" +
                                                std::to_string(c.screen.height()));
    });

TEST(UiScaleRules, GridRoundsHalvesUp)
{
    EXPECT_DOUBLE_EQ(ScaleRules::roundToGrid(1.125), 1.25);
    EXPECT_DOUBLE_EQ(ScaleRules::roundToGrid(1.12), 1.0);
    EXPECT_DOUBLE_EQ(ScaleRules::roundToGrid(2.0), 2.0);
    EXPECT_DOUBLE_EQ(ScaleRules::roundToGrid(2.25), 2.5);
    EXPECT_DOUBLE_EQ(ScaleRules::roundToGrid(2.74), 2.5);
}

// remembered is both read and written. nativeScale lowers it when a smaller screen caps the scale,
// and a later larger screen cannot raise it back.
TEST(UiScaleRules, NativeScaleNeverGrowsAgain)
{
    double remembered = -1.0;
    EXPECT_DOUBLE_EQ(ScaleRules::nativeScale(remembered, 144, {2880, 1800}), 2.0);
    EXPECT_DOUBLE_EQ(ScaleRules::nativeScale(remembered, 144, {1280, 800}), 1.5);
    // A larger screen later does not raise it again.
    EXPECT_DOUBLE_EQ(ScaleRules::nativeScale(remembered, 144, {2880, 1800}), 1.5);
    // The remembered value is the unrounded one.
    double unrounded = -1.0;
    ScaleRules::nativeScale(unrounded, 96, {1920, 1080});
    // The stored value is 96 / 72 before rounding, while the returned scale is the rounded 1.25.
    EXPECT_NEAR(unrounded, 96.0 / 72.0, 1e-12);
}

TEST(UiScaleRules, InstalledScaleIsCappedNotRounded)
{
    const QSize fullHd(1920, 1080);
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(0.5, 1.25, fullHd), 0.5);
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(5.0, 1.25, fullHd), 2.0);
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(1.1, 1.25, fullHd), 1.1);
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(0.0, 1.25, fullHd), 1.25);
    // Anything that is no positive scale selects the native one.
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(-2.0, 1.25, fullHd), 1.25);
    EXPECT_DOUBLE_EQ(ScaleRules::installedScale(std::nan(""), 1.25, fullHd), 1.25);
}

// Each test starts with no recorded scales, no style changes and no settings source, so counts and
// stored values come only from the test itself. TearDown installs a plain QCommonStyle so the next
// test inherits neither the style nor its scale.
class UiStyleInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = UiTest::app();
        m_app->scales.clear();
        m_app->styleChanges = 0;
        StyleManager::setUserSettingsSource({});
    }
    void TearDown() override
    {
        StyleManager::setUserSettingsSource({});
        QApplication::setStyle(new QCommonStyle);
    }
    // The cap for whatever screen the test platform reports, so the expectation does not depend on
    // that screen's size.
    double offscreenCap() const { return ScaleRules::screenCap(QGuiApplication::primaryScreen()->virtualSize()); }
    UiTest::RecordingApplication* m_app = nullptr;
};

TEST_F(UiStyleInstall, ExplicitScaleIsInstalledAndReported)
{
    auto* style = new DarkStyle;
    // The style becomes the application style, and its standard palette becomes the application
    // palette, as the last check shows.
    StyleManager::applyStyle(style, 0.5);
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_DOUBLE_EQ(style->styleScale(), 0.5);
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 0.5);
    // The recording application sees exactly one scale notice and one style change for one
    // install.
    ASSERT_EQ(m_app->scales.size(), 1);
    EXPECT_DOUBLE_EQ(m_app->scales.front(), 0.5);
    EXPECT_EQ(m_app->styleChanges, 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Window),
              style->standardPalette().color(QPalette::Active, QPalette::Window));
}

TEST_F(UiStyleInstall, ScaleIsCappedByTheScreen)
{
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), 5.0);
    // 5.0 is clipped to the screen cap, not refused.
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), offscreenCap());
}

TEST_F(UiStyleInstall, StoredScaleIsUsed)
{
    UiTest::TemporarySettings settings;
    settings.setUserValue(QStringLiteral("UIScale"), 0.75);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 0.75);
}

TEST_F(UiStyleInstall, UnreadableStoredScaleGivesTheNativeScale)
{
    UiTest::TemporarySettings settings;
    settings.setUserValue(QStringLiteral("UIScale"), QStringLiteral("large"));
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    // A stored value that is not a number is handled like no value, and the native scale is
    // installed.
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), StyleManager::NativeScale());
}

TEST_F(UiStyleInstall, ApplicationSettingsSourceIsAsked)
{
    QString askedKey;
    // The source receives the key and a default. Returning 0.6 shows that its answer is used in
    // place of the settings store.
    StyleManager::setUserSettingsSource([&askedKey](const QString& key, const QVariant&) {
        askedKey = key;
        return QVariant(0.6);
    });
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("MidStyle")));
    EXPECT_EQ(askedKey, QStringLiteral("UIScale"));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 0.6);
}

TEST_F(UiStyleInstall, PixmapCacheIsClearedAndWindowsRescaled)
{
    QPixmap marker(2, 2);
    // The whole cache is cleared on install, so an entry unrelated to any skin picture is gone as
    // well.
    QPixmapCache::insert(QStringLiteral("marker"), marker);
    QWidget window;
    window.setMinimumSize(100, 40);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), 0.5);
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("marker"), &found));
    // Windows that already exist are rescaled by the install: 100 x 40 at 0.5 is 50 x 20.
    EXPECT_EQ(window.minimumSize(), QSize(50, 20));
}

TEST_F(UiStyleInstall, StyleScaleOfOtherStylesIsOne)
{
    QApplication::setStyle(new QCommonStyle);
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 1.0);
    EXPECT_FALSE(IsModernStyle());
    QWidget widget;
    widget.setMinimumSize(10, 10);
    // The two-argument form uses the installed style's scale. Under a style that is not skinned
    // that scale is 1.0, so nothing changes.
    StyleManager::RescaleWidget(&widget, true);
    EXPECT_EQ(widget.minimumSize(), QSize(10, 10));
    QApplication::setStyle(new SelvoStyle);
    // A plain SelvoStyle is not of the flat family. ModernStyle and DaraviZizo are, whether
    // installed through applyStyle or setStyle directly.
    EXPECT_FALSE(IsModernStyle());
    // The flat family, however it was installed.
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("ModernStyle")), 1.0);
    EXPECT_TRUE(IsModernStyle());
    QApplication::setStyle(StyleManager::createStyle(QStringLiteral("DaraviZizo")));
    EXPECT_TRUE(IsModernStyle());
    QApplication::setStyle(new QCommonStyle);
}

// A form with every kind of length the manager scales.
struct Form {
    // The window owns every layout and widget below through Qt's parent chain. The raw pointers
    // exist only to read lengths back.
    QWidget window;
    QVBoxLayout* outer;
    QGridLayout* grid;
    QFormLayout* form;
    QLineEdit* edit;
    QPushButton* button;

    Form()
    {
        window.setMinimumSize(100, 50);
        window.setMaximumSize(400, 300);
        outer = new QVBoxLayout(&window);
        outer->setContentsMargins(10, 5, 10, 5);
        outer->setSpacing(6);
        grid = new QGridLayout;
        outer->addLayout(grid);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(3);
        grid->addWidget(new QLabel(QStringLiteral("a")), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("b")), 1, 1);
        // Row 1 and column 0 keep a minimum of 0, which must still be 0 after scaling.
        grid->setRowMinimumHeight(0, 20);
        grid->setColumnMinimumWidth(1, 30);
        form = new QFormLayout;
        outer->addLayout(form);
        form->setHorizontalSpacing(8);
        form->setVerticalSpacing(2);
        edit = new QLineEdit;
        edit->setMinimumSize(60, 10);
        form->addRow(QStringLiteral("Name"), edit);
        button = new QPushButton(QStringLiteral("Go"));
        button->setMaximumSize(80, 30);
        outer->addWidget(button);
    }

    // Every length the manager touches, for comparison.
    std::vector<int> lengths() const
    {
        const QMargins m = outer->contentsMargins();
        // The order matches the expected vector in ScalesEveryLength entry by entry.
        return {window.minimumWidth(),       window.minimumHeight(),       window.maximumWidth(),
                window.maximumHeight(),      m.left(),                     m.top(),
                m.right(),                   m.bottom(),                   outer->spacing(),
                grid->horizontalSpacing(),   grid->verticalSpacing(),      grid->rowMinimumHeight(0),
                grid->rowMinimumHeight(1),   grid->columnMinimumWidth(0),  grid->columnMinimumWidth(1),
                form->horizontalSpacing(),   form->verticalSpacing(),      edit->minimumWidth(),
                edit->minimumHeight(),       button->maximumWidth(),       button->maximumHeight()};
    }
};

class UiRescaling : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTest::app();
        QApplication::setStyle(new SelvoStyle);
    }
    void TearDown() override { QApplication::setStyle(new QCommonStyle); }
};

TEST_F(UiRescaling, ScalesEveryLength)
{
    Form f;
    StyleManager::RescaleWidget(&f.window, 1.5, true);
    // Every length is multiplied by 1.5 with halves dropped. Margins of 5 and vertical spacing of
    // 3 give 7.5 and 4.5, kept as 7 and 4. Zero minimums stay 0, and the 400 x 300 maximum becomes
    // 600 x 450.
    const std::vector<int> expected = {150, 75, 600, 450, 15, 7, 15, 7, 9, 6, 4, 30, 0, 0, 45, 12, 3, 90, 15, 120, 45};
    EXPECT_EQ(f.lengths(), expected);
}

TEST_F(UiRescaling, TwiceIsOnceAndOneRestores)
{
    Form once;
    Form twice;
    const std::vector<int> unscaled = once.lengths();
    StyleManager::RescaleWidget(&once.window, 1.5, true);
    StyleManager::RescaleWidget(&twice.window, 1.5, true);
    // The second call at 1.5 must match a single call. The unscaled values stored by the first
    // call are scaled again, not the current scaled ones.
    StyleManager::RescaleWidget(&twice.window, 1.5, true);
    EXPECT_EQ(twice.lengths(), once.lengths());
    // Scale 1.0 returns exactly to the stored unscaled values, including those that lost a half
    // when scaled.
    StyleManager::RescaleWidget(&twice.window, 1.0, true);
    EXPECT_EQ(twice.lengths(), unscaled);
    // Another scale is computed from the unscaled values, not the scaled ones.
    StyleManager::RescaleWidget(&twice.window, 2.0, true);
    EXPECT_EQ(twice.window.minimumSize(), QSize(200, 100));
}

TEST_F(UiRescaling, NonRecursiveLeavesChildWidgetsButScalesLayouts)
{
    Form f;
    // With false, only the window's own sizes are scaled among widgets, but its layouts still are.
    // The window and the outer spacing double, while the line edit keeps 60 x 10.
    StyleManager::RescaleWidget(&f.window, 2.0, false);
    EXPECT_EQ(f.window.minimumSize(), QSize(200, 100));
    EXPECT_EQ(f.outer->spacing(), 12);
    EXPECT_EQ(f.edit->minimumSize(), QSize(60, 10));
}

TEST_F(UiRescaling, DefaultSizesStoreNothing)
{
    QWidget widget;
    // A width at Qt's limit and a minimum of 0 count as defaults, so nothing is stored for them.
    // Only the height 100 becomes 150.
    widget.setMaximumSize(kMax, 100);
    StyleManager::RescaleWidget(&widget, 1.5, false);
    EXPECT_EQ(widget.minimumSize(), QSize(0, 0));
    EXPECT_FALSE(widget.property("MinSizeScaled").isValid());
    EXPECT_EQ(widget.maximumSize(), QSize(kMax, 150)); // never above Qt's limit
    QWidget unbounded;
    StyleManager::RescaleWidget(&unbounded, 1.5, false);
    EXPECT_FALSE(unbounded.property("MaxSizeScaled").isValid());
    EXPECT_EQ(unbounded.maximumSize(), QSize(kMax, kMax));
}

TEST_F(UiRescaling, ZeroSpacingOfBoxStaysButGridStoresIt)
{
    QWidget box;
    auto* row = new QHBoxLayout(&box);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // With spacing and margins all 0, the box keeps 0 and stores no original for either.
    StyleManager::RescaleWidget(&box, 2.0, true);
    EXPECT_EQ(row->spacing(), 0);
    EXPECT_FALSE(row->property("SpacingScaled").isValid());
    EXPECT_FALSE(row->property("MarginsScaled").isValid());

    QWidget gridded;
    auto* grid = new QGridLayout(&gridded);
    grid->setSpacing(0);
    StyleManager::RescaleWidget(&gridded, 2.0, true);
    // A grid records its zero horizontal spacing all the same; scaled, it stays 0.
    EXPECT_EQ(grid->property("HSpacingScaled"), QVariant(0));
    EXPECT_EQ(grid->horizontalSpacing(), 0);
}

// A style that leaves layout spacing to the layouts, as the skinned styles
// metrics do (-1: unset, follow the style's layout spacing).
class StyleWithoutSpacingMetric : public QCommonStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return -1;
        return QCommonStyle::pixelMetric(metric, option, widget);
    }
};

TEST_F(UiRescaling, UnsetSpacingsStayUnset)
{
    // Without an explicit spacing a layout follows the style; scaling must
    // not turn that into a fixed spacing (at 0.5 it would become 0).
    StyleWithoutSpacingMetric style;
    QWidget gridded;
    gridded.setStyle(&style);
    auto* grid = new QGridLayout(&gridded);
    grid->addWidget(new QLabel(QStringLiteral("x")), 0, 0);
    QWidget boxed;
    boxed.setStyle(&style);
    auto* row = new QHBoxLayout(&boxed);
    QFormLayout loose; // no parent at all: nothing to inherit from
    // Negative spacings mean the layout asks the style, which returns -1 here, so all three
    // layouts start unset.
    ASSERT_LT(grid->horizontalSpacing(), 0);
    ASSERT_LT(row->spacing(), 0);
    ASSERT_LT(loose.horizontalSpacing(), 0);
    // Going to 0.5, then 2.0, then back to 1.0 checks that no scale fixes a value, including the
    // round trip to 1.
    for (double scale : {0.5, 2.0, 1.0}) {
        StyleManager::RescaleWidget(&gridded, scale, true);
        StyleManager::RescaleWidget(&boxed, scale, true);
        StyleManager::RescaleLayout(&loose, scale);
        EXPECT_LT(grid->horizontalSpacing(), 0) << scale;
        EXPECT_LT(grid->verticalSpacing(), 0) << scale;
        EXPECT_LT(row->spacing(), 0) << scale;
        EXPECT_LT(loose.horizontalSpacing(), 0) << scale;
        EXPECT_LT(loose.verticalSpacing(), 0) << scale;
    }
    // Once the program sets a spacing, it is scaled as any other.
    row->setSpacing(4);
    // Clearing the stored value makes the next rescale take 4 as the unscaled spacing, giving 8 at
    // 2.0. A value recorded earlier would be used instead.
    row->setProperty("SpacingScaled", QVariant());
    StyleManager::RescaleWidget(&boxed, 2.0, true);
    EXPECT_EQ(row->spacing(), 8);
}

// Only three constraints hold sizes back: SetMinAndMaxSize holds both, SetMinimumSize the minimum
// and SetMaximumSize the maximum. Fixed and default constraints let both sizes be scaled and
// recorded.
TEST_F(UiRescaling, SizeConstraintDecidesWhichSizesScale)
{
    const struct {
        QLayout::SizeConstraint constraint;
        bool minScaled;
        bool maxScaled;
    } cases[] = {{QLayout::SetFixedSize, true, true},
                 {QLayout::SetMinAndMaxSize, false, false},
                 {QLayout::SetMinimumSize, false, true},
                 {QLayout::SetMaximumSize, true, false},
                 {QLayout::SetDefaultConstraint, true, true}};
    for (const auto& c : cases) {
        QWidget widget;
        auto* layout = new QVBoxLayout(&widget);
        layout->setSizeConstraint(c.constraint);
        widget.setMinimumSize(10, 10);
        widget.setMaximumSize(100, 100);
        StyleManager::RescaleWidget(&widget, 2.0, false);
        EXPECT_EQ(widget.property("MinSizeScaled").isValid(), c.minScaled) << c.constraint;
        EXPECT_EQ(widget.property("MaxSizeScaled").isValid(), c.maxScaled) << c.constraint;
    }
}

TEST_F(UiRescaling, IgnoreScaleKeepsOwnSizesButScalesChildren)
{
    QWidget parent;
    parent.setProperty("IgnoreScale", true);
    parent.setMinimumSize(10, 10);
    auto* layout = new QVBoxLayout(&parent);
    layout->setContentsMargins(4, 4, 4, 4);
    // IgnoreScale on a widget or layout keeps that object's own lengths. Recursion still reaches
    // the child, whose 20 x 20 doubles to 40 x 40.
    layout->setProperty("IgnoreScale", 0); // any valid value counts
    auto* child = new QWidget;
    child->setMinimumSize(20, 20);
    layout->addWidget(child);
    StyleManager::RescaleWidget(&parent, 2.0, true);
    EXPECT_EQ(parent.minimumSize(), QSize(10, 10));
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(child->minimumSize(), QSize(40, 40));
}

TEST_F(UiRescaling, GridMinimumsFollowTheirStoredList)
{
    QWidget widget;
    auto* grid = new QGridLayout(&widget);
    grid->addWidget(new QLabel(QStringLiteral("a")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("b")), 1, 0);
    grid->setRowMinimumHeight(0, 10);
    grid->setRowMinimumHeight(1, 20);
    StyleManager::RescaleLayout(grid, 2.0);
    // The unscaled row minimums are stored as a comma list with one entry per row, in row order.
    EXPECT_EQ(grid->property("MinRowScaled").toString(), QStringLiteral("10,20"));
    EXPECT_EQ(grid->rowMinimumHeight(1), 40);
    // A list that no longer matches the rows is left alone.
    grid->addWidget(new QLabel(QStringLiteral("c")), 2, 0);
    grid->setRowMinimumHeight(2, 7);
    // With three rows but two stored entries the list no longer fits. This pass therefore keeps
    // every row minimum as it is, including the 40 scaled earlier.
    StyleManager::RescaleLayout(grid, 3.0);
    EXPECT_EQ(grid->rowMinimumHeight(1), 40);
    EXPECT_EQ(grid->rowMinimumHeight(2), 7);
    // Unparsable entries count as 0.
    grid->setProperty("MinRowScaled", QStringLiteral("5,x,2"));
    // Each entry is parsed and scaled: 5 x 2 = 10, x gives 0 and 2 x 2 = 4. The list now covers
    // all three rows again.
    StyleManager::RescaleLayout(grid, 2.0);
    EXPECT_EQ(grid->rowMinimumHeight(0), 10);
    EXPECT_EQ(grid->rowMinimumHeight(1), 0);
    EXPECT_EQ(grid->rowMinimumHeight(2), 4);
}

TEST_F(UiRescaling, NullLayoutAndWidgetAreIgnored)
{
    // Null arguments return without effect; reaching SUCCEED is the whole check.
    StyleManager::RescaleLayout(nullptr, 2.0);
    StyleManager::RescaleWidget(nullptr, 2.0, true);
    SUCCEED();
}

TEST(UiApplicationFont, FollowsTheStyleScale)
{
    UiTest::RecordingApplication* app = UiTest::app();
    // With FontSizeScaled cleared, the next rescale records the current font size as the unscaled
    // one, which is 12 at scale 1.0.
    app->setProperty("FontSizeScaled", QVariant());
    auto* style = new SelvoStyle;
    style->setStyleScale(1.0);
    QApplication::setStyle(style);
    StyleManager::RescaleApplicationFont(app);
    EXPECT_EQ(QApplication::font().pixelSize(), 12);
    EXPECT_EQ(app->property("FontSizeScaled").toInt(), 12);
    style->setStyleScale(1.5);
    StyleManager::RescaleApplicationFont(app);
    EXPECT_EQ(QApplication::font().pixelSize(), 18);
    // Setting the stored size directly makes it the base: 10 x 0.75 = 7.5, which becomes 7.
    app->setProperty("FontSizeScaled", 10);
    style->setStyleScale(0.75);
    StyleManager::RescaleApplicationFont(app);
    EXPECT_EQ(QApplication::font().pixelSize(), 7);
    app->setProperty("FontSizeScaled", QVariant());
    QApplication::setStyle(new QCommonStyle);
}

// Each test builds a root widget with a vertical layout and three children. They are a plain line
// edit, a button disabled explicitly, and a label with its own red window-text palette.
class UiFakeDisabled : public ::testing::Test, private UiTest::WithApplication {
protected:
    void SetUp() override
    {
        UiTest::app();
        QApplication::setStyle(new SelvoStyle);
        m_layout = new QVBoxLayout(&m_root);
        m_child = new QLineEdit;
        m_forced = new QPushButton;
        m_forced->setEnabled(false);
        m_owned = new QLabel;
        QPalette own;
        own.setColor(QPalette::WindowText, Qt::red);
        m_owned->setPalette(own);
        m_layout->addWidget(m_child);
        m_layout->addWidget(m_forced);
        m_layout->addWidget(m_owned);
    }
    void TearDown() override { QApplication::setStyle(new QCommonStyle); }

    QWidget m_root;
    QVBoxLayout* m_layout = nullptr;
    QLineEdit* m_child = nullptr;
    QPushButton* m_forced = nullptr;
    QLabel* m_owned = nullptr;
};

// A skinned style whose disabled colours differ from the active ones in
// every role, so that a role the fake-disabled palette misses shows.
class DistinctDisabledStyle : public SelvoStyle {
public:
    QPalette standardPalette() const override
    {
        QPalette palette;
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setColor(QPalette::Active, r, QColor(role * 10, 0, 0));
            palette.setColor(QPalette::Inactive, r, QColor(role * 10, 0, 0));
            palette.setColor(QPalette::Disabled, r, QColor(0, role * 10, 255));
        }
        return palette;
    }
};

TEST_F(UiFakeDisabled, DisabledColoursEqualActiveForEveryRole)
{
    QApplication::setStyle(new DistinctDisabledStyle);
    // State 1 starts the fake-disabled state on the whole subtree, and both FakeDisabled and
    // FakePalette are recorded on the root.
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    EXPECT_EQ(m_root.property("FakeDisabled").toInt(), 1);
    EXPECT_EQ(m_root.property("FakePalette").toInt(), 1);
    const QPalette palette = m_root.palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (role == QPalette::NoRole)
            continue;
        const auto r = static_cast<QPalette::ColorRole>(role);
        // Each disabled colour must equal the active red value set for that role, never the
        // style's green-blue disabled one.
        EXPECT_EQ(palette.color(QPalette::Disabled, r), QColor(role * 10, 0, 0)) << "role " << role;
    }
}

TEST_F(UiFakeDisabled, SubtreeHandling)
{
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    // An explicitly disabled child gets the style's own palette.
    EXPECT_EQ(m_forced->property("FakePalette").toInt(), 1);
    // The grey comes from the style's own disabled palette, so a truly disabled button still looks
    // disabled under the fake state.
    EXPECT_EQ(m_forced->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QColor(128, 128, 128));
    // A child with its own palette is left alone.
    EXPECT_FALSE(m_owned->property("FakePalette").isValid());
    EXPECT_EQ(m_owned->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Plain children inherit the root's palette without bookkeeping.
    EXPECT_FALSE(m_child->property("FakePalette").isValid());
}

TEST_F(UiFakeDisabled, TwiceIsOnceAndOtherStatesDoNothing)
{
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    const QPalette once = m_root.palette();
    // A second start must not stack: the palette stays as it was after the first.
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    EXPECT_EQ(m_root.palette(), once);
    // States other than 1 and -1 leave the root marked as started, and a null widget returns
    // without effect.
    StyleManager::SetFakeDisabled(&m_root, 0, true);
    StyleManager::SetFakeDisabled(&m_root, 7, true);
    EXPECT_EQ(m_root.property("FakeDisabled").toInt(), 1);
    StyleManager::SetFakeDisabled(nullptr, 1, true);
}

TEST_F(UiFakeDisabled, EndingRestoresThePalettes)
{
    const QPalette before = m_root.palette();
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    // -1 ends the state. It removes both properties from every widget that got them and drops the
    // set-palette attribute, so the root inherits its palette again.
    StyleManager::SetFakeDisabled(&m_root, -1, true);
    EXPECT_FALSE(m_root.property("FakeDisabled").isValid());
    EXPECT_FALSE(m_root.property("FakePalette").isValid());
    EXPECT_FALSE(m_forced->property("FakePalette").isValid());
    EXPECT_FALSE(m_root.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(m_root.palette(), before);
    EXPECT_EQ(m_owned->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(UiFakeDisabled, StateIsInheritedButStopsAtExplicitlyDisabledWidgets)
{
    // The state is read up the parent chain: a child of the root reports true, but a truly
    // disabled widget reports false.
    EXPECT_FALSE(StyleManager::GetFakeDisabledState(nullptr));
    EXPECT_FALSE(StyleManager::GetFakeDisabledState(m_child));
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    EXPECT_TRUE(StyleManager::GetFakeDisabledState(&m_root));
    EXPECT_TRUE(StyleManager::GetFakeDisabledState(m_child));
    EXPECT_FALSE(StyleManager::GetFakeDisabledState(m_forced));

    // Below an explicitly disabled ancestor without the property: false, even
    // when the widget itself has it.
    QWidget outer;
    outer.setEnabled(false);
    auto* inner = new QWidget(&outer);
    inner->setProperty("FakeDisabled", 1);
    EXPECT_FALSE(StyleManager::GetFakeDisabledState(inner));
}

TEST_F(UiFakeDisabled, InstallingAStyleEndsEveryFakeDisabledState)
{
    StyleManager::SetFakeDisabled(&m_root, 1, true);
    // Installing any style ends the fake-disabled state everywhere, as -1 does.
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("DarkStyle")), 1.0);
    EXPECT_FALSE(m_root.property("FakeDisabled").isValid());
    EXPECT_FALSE(StyleManager::GetFakeDisabledState(m_child));
}

// Relative names are placed in the installed style's resource folder. Names starting with a drive,
// ':/', '/', '$' or a backslash come back unchanged, and so does the empty name.
TEST(UiResourceNames, RelativeNamesGetTheStyleFolder)
{
    UiTest::app();
    QApplication::setStyle(new DarkStyle);
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"std/pin", ":/Styles/DarkStyle/std/pin"},
                 {"a", ":/Styles/DarkStyle/a"},
                 {"C:/pictures/pin", "C:/pictures/pin"},
                 {":/Styles/ModernStyle/std/pin", ":/Styles/ModernStyle/std/pin"},
                 {"/usr/share/pin", "/usr/share/pin"},
                 {"$HOME/pin", "$HOME/pin"},
                 {"\\share\\pin", "\\share\\pin"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(StyleManager::realName(QString::fromLatin1(c.name)), QLatin1String(c.expected)) << c.name;

    // With usingSelvoStyle off, relative names go to the :/style/ folder instead. The flag is set
    // back afterwards so later tests see the default.
    Selvo::AppVars::usingSelvoStyle = false;
    EXPECT_EQ(StyleManager::realName(QStringLiteral("std/pin")), QStringLiteral(":/style/std/pin"));
    Selvo::AppVars::usingSelvoStyle = true;
    QApplication::setStyle(new QCommonStyle);
}

} // namespace
