// Metrics, content sizes, style hints and layout spacing of the skinned
// style, as tables of cases at the scales 1.0, 1.5 and 2.0.

#include "BaseStyle.h"
#include "SkinStyleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace Selvo::Style;
using UiTest::InstalledSkin;

namespace {

// Checks the skinned style's pixel metrics, content sizes, style hints, window-frame mask and
// layout spacing against fixed expected numbers at the three table scales. Metric cases are rows
// of kMetricCases. Each row names a metric, the widget and option to build with makeWidget and
// makeOption, and one expected value per scale column, with kCommon standing for whatever
// QCommonStyle answers for the same inputs. Every test builds an InstalledSkin at its scale before
// asking. It then compares the skin's answer with a worked number or with the base class's answer,
// reached through a qualified QCommonStyle call. The last suite builds real widgets under the
// installed skin and checks that their size hints, indicator rects and layout margins match what
// the direct calls give.
enum class W { None, Plain, Menu, Window };
// Option kinds that makeOption can build. SliderUpright and SliderNoTicks build identical
// horizontal, unticked, not upside-down sliders under two names.
enum class O {
    None,
    Plain,
    WindowState,
    SliderTicks,
    SliderNoTicks,
    SliderVertical,
    SliderUpsideDown,
    SliderUpright,
    TabRounded,
    TabTriangular,
    TabEmpty,
    ComplexPlain,
    ComboBox,
};

// Shared pointers delete what they hold through its own class, and a child
// widget keeps its parent alive (and goes with it).
std::shared_ptr<QWidget> makeWidget(W kind, const char* shape)
{
    // Starts empty. W::None returns before the shape is set, so a shape on a row with no widget is
    // dropped.
    std::shared_ptr<QWidget> widget;
    switch (kind) {
    case W::None:
        return nullptr;
    case W::Plain: {
        auto parent = std::make_shared<QWidget>();
        // The aliasing constructor makes the returned pointer share ownership of the parent while
        // pointing at the child. The parent lives while the test holds the pointer, and Qt deletes
        // the child along with it.
        widget = std::shared_ptr<QWidget>(parent, new QWidget(parent.get())); // a child: not a window
        break;
    }
    // A QMenu is its own class, which lets the FrameOfMenu row expect 1, 1, 2 while a plain widget
    // gets 2, 3, 4.
    case W::Menu:
        widget = std::make_shared<QMenu>();
        break;
    case W::Window:
        widget = std::make_shared<QWidget>();
        break;
    }
    // The shape is matched as an exact string. The ScrollBarExtentOtherShape row shows that
    // "scrollmini" in lower case gets the default extent of 15, not the 7 of "ScrollMini".
    if (shape)
        widget->setProperty(selvoShapeProperty, QString::fromLatin1(shape));
    return widget;
}

// Builds one option per kind; O::None gives a null pointer, so the style is asked without an
// option.
std::shared_ptr<QStyleOption> makeOption(O kind)
{
    auto slider = [](Qt::Orientation orientation, QSlider::TickPosition ticks, bool upsideDown) {
        auto option = std::make_shared<QStyleOptionSlider>();
        option->orientation = orientation;
        option->tickPosition = ticks;
        option->upsideDown = upsideDown;
        // The SpaceAvailable rows subtract the slider length from these spans: 200 - 26 = 174 at
        // 1.0, 200 - 39 = 161 at 1.5, and 150 - 26 = 124 for the vertical slider at 1.0.
        option->rect = orientation == Qt::Horizontal ? QRect(0, 0, 200, 20) : QRect(0, 0, 20, 150);
        return option;
    };
    auto tab = [](QTabBar::Shape shape, const char* text) {
        auto option = std::make_shared<QStyleOptionTab>();
        option->shape = shape;
        option->text = QString::fromLatin1(text);
        return option;
    };
    switch (kind) {
    case O::None:
        return nullptr;
    case O::Plain:
        return std::make_shared<QStyleOption>();
    case O::WindowState: {
        auto option = std::make_shared<QStyleOption>();
        // With State_Window set, the MarginWindowOption row expects 11 even though its widget is a
        // child. The option's state wins over the widget.
        option->state |= QStyle::State_Window;
        return option;
    }
    case O::SliderTicks:
        return slider(Qt::Horizontal, QSlider::TicksBelow, false);
    case O::SliderNoTicks:
        return slider(Qt::Horizontal, QSlider::NoTicks, false);
    case O::SliderVertical:
        return slider(Qt::Vertical, QSlider::NoTicks, false);
    case O::SliderUpsideDown:
        return slider(Qt::Horizontal, QSlider::NoTicks, true);
    case O::SliderUpright:
        return slider(Qt::Horizontal, QSlider::NoTicks, false);
    case O::TabRounded:
        return tab(QTabBar::RoundedNorth, "Tab");
    case O::TabTriangular:
        return tab(QTabBar::TriangularSouth, "Tab");
    case O::TabEmpty:
        // A tab with empty text gets an HSpace of 6, 9, 12 instead of the 24, 36, 48 a texted tab
        // gets.
        return tab(QTabBar::RoundedNorth, "");
    case O::ComplexPlain:
        // A complex option that is not a slider option: SpaceAvailableNoSlider expects 0, and the
        // custom slider metrics fall back to the common style.
        return std::make_shared<QStyleOptionComplex>();
    case O::ComboBox:
        return std::make_shared<QStyleOptionComboBox>();
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

// A sentinel that no row expects as a real answer. The test swaps it for QCommonStyle's answer to
// the same metric, option and widget, so these rows hold whatever the base class returns.
constexpr int kCommon = INT_MIN; // "QCommonStyle's answer"

// One row of the metric table: the metric to ask for, how to build its widget and option, and the
// expected answer at each table scale.
struct MetricCase {
    const char* name;
    int metric;
    W widget;
    const char* shape;
    O option;
    // Indexed by UiTest::scaleColumn(scale).
    int values[3]; // at 1.0, 1.5, 2.0
};

// Found by gtest through argument-dependent lookup, so failure messages show the case name instead
// of the struct's raw bytes.
void PrintTo(const MetricCase& c, std::ostream* os)
{
    *os << c.name;
}

// Style-specific metrics are numbered from PM_CustomBase. custom(0) and custom(27) both fall back
// to the common style, per the last two rows.
constexpr int custom(int n)
{
    return QStyle::PM_CustomBase + n;
}

// Most rows scale a base value and truncate. So {6, 9, 12} is 6 × 1.0, 6 × 1.5 and 6 × 2.0, while
// a base of 1 gives {1, 1, 2} because int(1.5) is 1. Rows such as LayoutHSpacing at -1, DockFrame
// at 1 and the layout margins stay the same at every scale.
const MetricCase kMetricCases[] = {
    {"ButtonMargin", QStyle::PM_ButtonMargin, W::None, nullptr, O::None, {6, 9, 12}},
    {"SliderControlThickness", QStyle::PM_SliderControlThickness, W::None, nullptr, O::None, {6, 9, 12}},
    {"DockSeparator", QStyle::PM_DockWidgetSeparatorExtent, W::None, nullptr, O::None, {6, 9, 12}},
    {"DefaultIndicator", QStyle::PM_ButtonDefaultIndicator, W::None, nullptr, O::None, {0, 0, 0}},
    {"ShiftHorizontal", QStyle::PM_ButtonShiftHorizontal, W::None, nullptr, O::None, {0, 0, 0}},
    {"ShiftVertical", QStyle::PM_ButtonShiftVertical, W::None, nullptr, O::None, {0, 0, 0}},
    {"MenuHMargin", QStyle::PM_MenuHMargin, W::None, nullptr, O::None, {0, 0, 0}},
    {"MenuVMargin", QStyle::PM_MenuVMargin, W::None, nullptr, O::None, {0, 0, 0}},
    {"MenuBarHMargin", QStyle::PM_MenuBarHMargin, W::None, nullptr, O::None, {0, 0, 0}},
    {"TabShiftVertical", QStyle::PM_TabBarTabShiftVertical, W::None, nullptr, O::None, {0, 0, 0}},
    {"ToolBarItemMargin", QStyle::PM_ToolBarItemMargin, W::None, nullptr, O::None, {0, 0, 0}},
    {"MenuButtonIndicator", QStyle::PM_MenuButtonIndicator, W::None, nullptr, O::None, {12, 18, 24}},
    {"TabBarIconSize", QStyle::PM_TabBarIconSize, W::None, nullptr, O::None, {12, 18, 24}},
    {"FrameOfMenu", QStyle::PM_DefaultFrameWidth, W::Menu, nullptr, O::None, {1, 1, 2}},
    {"FrameOfWidget", QStyle::PM_DefaultFrameWidth, W::Plain, nullptr, O::None, {2, 3, 4}},
    {"FrameWithoutWidget", QStyle::PM_DefaultFrameWidth, W::None, nullptr, O::None, {2, 3, 4}},
    {"SpinBoxFrame", QStyle::PM_SpinBoxFrameWidth, W::None, nullptr, O::None, {1, 1, 2}},
    {"SplitterWidth", QStyle::PM_SplitterWidth, W::None, nullptr, O::None, {1, 1, 2}},
    {"MenuBarPanel", QStyle::PM_MenuBarPanelWidth, W::None, nullptr, O::None, {1, 1, 2}},
    {"ToolBarItemSpacing", QStyle::PM_ToolBarItemSpacing, W::None, nullptr, O::None, {1, 1, 2}},
    {"MaximumDragDistance", QStyle::PM_MaximumDragDistance, W::None, nullptr, O::None, {-1, -1, -1}},
    {"LayoutHSpacing", QStyle::PM_LayoutHorizontalSpacing, W::None, nullptr, O::None, {-1, -1, -1}},
    {"LayoutVSpacing", QStyle::PM_LayoutVerticalSpacing, W::None, nullptr, O::None, {-1, -1, -1}},
    {"ScrollBarExtent", QStyle::PM_ScrollBarExtent, W::Plain, nullptr, O::None, {15, 21, 29}},
    {"ScrollBarExtentNoWidget", QStyle::PM_ScrollBarExtent, W::None, nullptr, O::None, {15, 21, 29}},
    {"ScrollBarExtentMini", QStyle::PM_ScrollBarExtent, W::Plain, "ScrollMini", O::None, {7, 9, 13}},
    {"ScrollBarExtentMidi", QStyle::PM_ScrollBarExtent, W::Plain, "ScrollMidi", O::None, {11, 15, 21}},
    {"ScrollBarExtentOtherShape", QStyle::PM_ScrollBarExtent, W::Plain, "scrollmini", O::None, {15, 21, 29}},
    {"ScrollBarSliderMin", QStyle::PM_ScrollBarSliderMin, W::None, nullptr, O::None, {19, 27, 37}},
    {"SliderThickness", QStyle::PM_SliderThickness, W::None, nullptr, O::None, {8, 11, 16}},
    {"SliderLength", QStyle::PM_SliderLength, W::None, nullptr, O::None, {26, 39, 52}},
    {"TickmarkOffsetTicks", QStyle::PM_SliderTickmarkOffset, W::None, nullptr, O::SliderTicks, {12, 18, 24}},
    {"TickmarkOffsetNoTicks", QStyle::PM_SliderTickmarkOffset, W::None, nullptr, O::SliderNoTicks, {0, 0, 0}},
    {"TickmarkOffsetNoOption", QStyle::PM_SliderTickmarkOffset, W::None, nullptr, O::None, {0, 0, 0}},
    {"TickmarkOffsetTabOption", QStyle::PM_SliderTickmarkOffset, W::None, nullptr, O::TabRounded, {0, 0, 0}},
    {"SpaceAvailableHorizontal", QStyle::PM_SliderSpaceAvailable, W::None, nullptr, O::SliderNoTicks,
     {174, 161, 148}},
    {"SpaceAvailableVertical", QStyle::PM_SliderSpaceAvailable, W::None, nullptr, O::SliderVertical,
     {124, 111, 98}},
    {"SpaceAvailableNoSlider", QStyle::PM_SliderSpaceAvailable, W::None, nullptr, O::ComplexPlain, {0, 0, 0}},
    {"DockHandle", QStyle::PM_DockWidgetHandleExtent, W::None, nullptr, O::None, {20, 30, 40}},
    {"DockFrame", QStyle::PM_DockWidgetFrameWidth, W::None, nullptr, O::None, {1, 1, 1}},
    {"TabOverlapRounded", QStyle::PM_TabBarTabOverlap, W::None, nullptr, O::TabRounded, {2, 3, 4}},
    {"TabOverlapTriangular", QStyle::PM_TabBarTabOverlap, W::None, nullptr, O::TabTriangular, {1, 1, 2}},
    {"TabOverlapNoTab", QStyle::PM_TabBarTabOverlap, W::None, nullptr, O::None, {3, 4, 6}},
    {"TabHSpaceText", QStyle::PM_TabBarTabHSpace, W::None, nullptr, O::TabRounded, {24, 36, 48}},
    {"TabHSpaceEmpty", QStyle::PM_TabBarTabHSpace, W::None, nullptr, O::TabEmpty, {6, 9, 12}},
    {"TabHSpaceNoTab", QStyle::PM_TabBarTabHSpace, W::None, nullptr, O::None, {24, 36, 48}},
    {"TabVSpaceRounded", QStyle::PM_TabBarTabVSpace, W::None, nullptr, O::TabRounded, {6, 9, 12}},
    {"TabVSpaceTriangular", QStyle::PM_TabBarTabVSpace, W::None, nullptr, O::TabTriangular, {7, 10, 14}},
    {"TabVSpaceNoTab", QStyle::PM_TabBarTabVSpace, W::None, nullptr, O::Plain, {2, 3, 4}},
    {"TabBaseOverlap", QStyle::PM_TabBarBaseOverlap, W::None, nullptr, O::None, {2, 2, 2}},
    {"DockTitleMargin", QStyle::PM_DockWidgetTitleMargin, W::None, nullptr, O::None, {2, 2, 2}},
    {"ProgressChunk", QStyle::PM_ProgressBarChunkWidth, W::None, nullptr, O::None, {2, 3, 4}},
    {"MenuPanel", QStyle::PM_MenuPanelWidth, W::None, nullptr, O::None, {2, 3, 4}},
    {"MenuBarVMargin", QStyle::PM_MenuBarVMargin, W::None, nullptr, O::None, {2, 3, 4}},
    {"TitleBarBare", QStyle::PM_TitleBarHeight, W::None, nullptr, O::None, {30, 45, 60}},
    {"MenuBarItemSpacing", QStyle::PM_MenuBarItemSpacing, W::None, nullptr, O::None, {3, 4, 6}},
    {"HeaderMargin", QStyle::PM_HeaderMargin, W::None, nullptr, O::None, {3, 4, 6}},
    {"ToolBarSeparator", QStyle::PM_ToolBarSeparatorExtent, W::None, nullptr, O::None, {3, 4, 6}},
    // The pictures are rendered at the scale once: 13 x 13 and 12 x 12.
    {"IndicatorWidth", QStyle::PM_IndicatorWidth, W::None, nullptr, O::None, {13, 19, 26}},
    {"IndicatorHeight", QStyle::PM_IndicatorHeight, W::None, nullptr, O::None, {13, 19, 26}},
    {"ExclusiveWidth", QStyle::PM_ExclusiveIndicatorWidth, W::None, nullptr, O::None, {12, 18, 24}},
    {"ExclusiveHeight", QStyle::PM_ExclusiveIndicatorHeight, W::None, nullptr, O::None, {12, 18, 24}},
    {"MdiFrame", QStyle::PM_MdiSubWindowFrameWidth, W::None, nullptr, O::None, {4, 6, 8}},
    {"TabScrollButton", QStyle::PM_TabBarScrollButtonWidth, W::None, nullptr, O::None, {16, 24, 32}},
    {"ToolBarFrameTopBar", QStyle::PM_ToolBarFrameWidth, W::Plain, "TopBar", O::None, {0, 0, 0}},
    {"ToolBarFrame", QStyle::PM_ToolBarFrameWidth, W::Plain, nullptr, O::None, {2, 3, 4}},
    {"ToolBarFrameNoWidget", QStyle::PM_ToolBarFrameWidth, W::None, nullptr, O::None, {2, 3, 4}},
    {"ToolBarHandle", QStyle::PM_ToolBarHandleExtent, W::None, nullptr, O::None, {9, 13, 18}},
    {"ToolBarExtension", QStyle::PM_ToolBarExtensionExtent, W::None, nullptr, O::None, {11, 16, 22}},
    {"ToolBarIcon", QStyle::PM_ToolBarIconSize, W::None, nullptr, O::None, {29, 43, 58}},
    {"SmallIconMenu", QStyle::PM_SmallIconSize, W::Plain, "IconMenu", O::None, {21, 31, 42}},
    {"SmallIconTool", QStyle::PM_SmallIconSize, W::Plain, "ToolType", O::None, {29, 43, 58}},
    {"SmallIconToolButton", QStyle::PM_SmallIconSize, W::Plain, "ToolButton", O::None, {29, 43, 58}},
    {"SmallIconPlain", QStyle::PM_SmallIconSize, W::Plain, nullptr, O::None, {16, 24, 32}},
    {"SmallIconNoWidget", QStyle::PM_SmallIconSize, W::None, nullptr, O::None, {kCommon, kCommon, kCommon}},
    // 18 rows at the scale, less the five-row overhang at the scale.
    {"SizeGrip", QStyle::PM_SizeGripSize, W::None, nullptr, O::None, {13, 20, 26}},
    {"MessageBoxIcon", QStyle::PM_MessageBoxIconSize, W::None, nullptr, O::None, {32, 48, 64}},
    {"MarginWindowOption", QStyle::PM_LayoutLeftMargin, W::Plain, nullptr, O::WindowState, {11, 11, 11}},
    {"MarginChildOption", QStyle::PM_LayoutTopMargin, W::Window, nullptr, O::Plain, {9, 9, 9}},
    {"MarginWindowWidget", QStyle::PM_LayoutRightMargin, W::Window, nullptr, O::None, {11, 11, 11}},
    {"MarginChildWidget", QStyle::PM_LayoutBottomMargin, W::Plain, nullptr, O::None, {9, 9, 9}},
    {"MarginNothing", QStyle::PM_LayoutLeftMargin, W::None, nullptr, O::None, {kCommon, kCommon, kCommon}},
    {"Custom1", custom(1), W::None, nullptr, O::None, {20, 30, 40}},
    {"Custom2", custom(2), W::None, nullptr, O::None, {0, 0, 0}},
    {"Custom3", custom(3), W::None, nullptr, O::None, {0, 0, 0}},
    {"Custom4UpsideDown", custom(4), W::None, nullptr, O::SliderUpsideDown, {1, 1, 2}},
    {"Custom4Upright", custom(4), W::None, nullptr, O::SliderUpright, {0, 0, 0}},
    {"Custom6UpsideDown", custom(6), W::None, nullptr, O::SliderUpsideDown, {1, 1, 2}},
    {"Custom5UpsideDown", custom(5), W::None, nullptr, O::SliderUpsideDown, {0, 0, 0}},
    {"Custom5Upright", custom(5), W::None, nullptr, O::SliderUpright, {1, 1, 2}},
    {"Custom7Upright", custom(7), W::None, nullptr, O::SliderUpright, {1, 1, 2}},
    // Options without the flag are never read as sliders.
    {"Custom4SmallComplex", custom(4), W::None, nullptr, O::ComplexPlain, {kCommon, kCommon, kCommon}},
    {"Custom5SmallComplex", custom(5), W::None, nullptr, O::ComplexPlain, {kCommon, kCommon, kCommon}},
    {"Custom4ComboBox", custom(4), W::None, nullptr, O::ComboBox, {kCommon, kCommon, kCommon}},
    {"Custom7PlainOption", custom(7), W::None, nullptr, O::Plain, {kCommon, kCommon, kCommon}},
    {"Custom6NoOption", custom(6), W::None, nullptr, O::None, {kCommon, kCommon, kCommon}},
    {"Custom8", custom(8), W::None, nullptr, O::None, {2, 3, 4}},
    {"Custom9", custom(9), W::None, nullptr, O::None, {1, 1, 2}},
    {"Custom10", custom(10), W::None, nullptr, O::None, {2, 3, 4}},
    {"Custom11", custom(11), W::None, nullptr, O::None, {1, 1, 2}},
    {"Custom12", custom(12), W::None, nullptr, O::None, {65, 97, 130}},
    {"Custom13", custom(13), W::None, nullptr, O::None, {65, 97, 130}},
    {"Custom14", custom(14), W::None, nullptr, O::None, {35, 52, 70}},
    {"Custom15", custom(15), W::None, nullptr, O::None, {36, 54, 72}},
    {"Custom16", custom(16), W::None, nullptr, O::None, {133, 199, 266}},
    {"Custom17", custom(17), W::None, nullptr, O::None, {12, 18, 24}},
    {"Custom18", custom(18), W::None, nullptr, O::None, {16, 24, 32}},
    {"Custom19", custom(19), W::None, nullptr, O::None, {50, 75, 100}},
    {"Custom20", custom(20), W::None, nullptr, O::None, {71, 106, 142}},
    {"Custom21", custom(21), W::None, nullptr, O::None, {64, 96, 128}},
    {"Custom22RepeatsCustom20", custom(22), W::None, nullptr, O::None, {71, 106, 142}},
    {"Custom23RepeatsCustom21", custom(23), W::None, nullptr, O::None, {64, 96, 128}},
    {"Custom24", custom(24), W::None, nullptr, O::None, {54, 81, 108}},
    {"Custom25", custom(25), W::None, nullptr, O::None, {22, 33, 44}},
    {"Custom26", custom(26), W::None, nullptr, O::None, {20, 30, 40}},
    {"CustomBaseItself", custom(0), W::None, nullptr, O::None, {kCommon, kCommon, kCommon}},
    {"CustomBeyondTable", custom(27), W::None, nullptr, O::None, {kCommon, kCommon, kCommon}},
};

// Each parameter pairs one metric row with one scale.
class UiSkinMetric : public ::testing::TestWithParam<std::tuple<MetricCase, double>> {};

TEST_P(UiSkinMetric, AnswersAtTheScale)
{
    const MetricCase& c = std::get<0>(GetParam());
    const double scale = std::get<1>(GetParam());
    // The skin is built at the row's scale before the widget and option, so both are made and
    // asked under that scale.
    InstalledSkin skin(scale);
    const auto widget = makeWidget(c.widget, c.shape);
    const auto option = makeOption(c.option);
    const auto metric = static_cast<QStyle::PixelMetric>(c.metric);
    int expected = c.values[UiTest::scaleColumn(scale)];
    // A kCommon row is resolved here, with the same option and widget pointers. These may be null,
    // as in MarginNothing and SmallIconNoWidget.
    if (expected == kCommon)
        expected = QCommonStyle().pixelMetric(metric, option.get(), widget.get());
    // The widget and option shared pointers stay alive until the end of the test, so the pointers
    // passed here stay valid for the call.
    EXPECT_EQ(skin->pixelMetric(metric, option.get(), widget.get()), expected);
}

// Combine runs every row at every table scale, so each row is checked three times.
INSTANTIATE_TEST_SUITE_P(UiMetrics, UiSkinMetric,
                         ::testing::Combine(::testing::ValuesIn(kMetricCases),
                                            ::testing::ValuesIn(UiTest::kTableScales)),
                         [](const auto& info) {
                             // Each instance is named from its index and the row's name, which
                             // keeps rows that share a metric, such as the four FrameOf and
                             // ScrollBarExtent rows, apart.
                             return UiTest::caseName(info.index, std::get<0>(info.param).name);
                         });

// The title bar grows with a font whose lines are higher than 30 pixels,
// read from the widget first, then from the option.
TEST(UiSkinMetrics, TitleBarFollowsTallFonts)
{
    // A fresh skin for each scale, so no scale leaks into the next round of the loop.
    for (const double scale : UiTest::kTableScales) {
        InstalledSkin skin(scale);
        QFont big;
        big.setPixelSize(60);
        QWidget widget;
        widget.setFont(big);
        const int spacing = QFontMetrics(big).lineSpacing();
        // Guards the premise: at 30 pixels or less the answer would be the fixed 30, 45, 60 of the
        // TitleBarBare row, and this test would prove nothing.
        ASSERT_GT(spacing, 30);
        // The line spacing is scaled and truncated. A spacing of 70 at 1.5 would give int(105.0) =
        // 105.
        EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &widget), int(spacing * scale));
        QStyleOption option;
        option.fontMetrics = QFontMetrics(big);
        // The same height must come from the option's font metrics when there is no widget to read
        // a font from.
        EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight, &option, nullptr), int(spacing * scale));
    }
}

// A style whose skin lacks, or has a broken, size-grip picture.
class GripPictureStyle : public SelvoStyle {
public:
    // An empty size marks the picture as missing; any other size is handed out as a blank pixmap
    // of that size.
    explicit GripPictureStyle(QSize size) : m_size(size) {}
    // Only the size-grip picture is replaced. Every other name goes to SelvoStyle, so the rest of
    // the skin loads as usual.
    bool getPixmap(const char* name, QPixmap& pixmap) const override
    {
        if (QLatin1String(name) != QLatin1String("skin/statusbar-resizeico.png"))
            return SelvoStyle::getPixmap(name, pixmap);
        // A default QSize() is invalid and counts as empty, so returning false here reports the
        // picture as not found.
        if (m_size.isEmpty())
            return false;
        // The pixmap's contents are left unset; only its size is read by the metrics under test.
        pixmap = QPixmap(m_size);
        return true;
    }

private:
    QSize m_size;
};

TEST(UiSkinMetrics, SizeGripWithoutAUsablePictureIsTheCommonStyles)
{
    const QCommonStyle common;
    for (const double scale : UiTest::kTableScales) {
        // Missing, exactly the overhang high, and shorter than it.
        for (const QSize picture : {QSize(), QSize(13, int(5 * scale)), QSize(13, 2)}) {
            InstalledSkin skin(scale, new GripPictureStyle(picture));
            QStyleOption option;
            // Both the metric and the content size must fall back, so the grip keeps one
            // consistent size whichever of the two a caller asks for.
            EXPECT_EQ(skin->pixelMetric(QStyle::PM_SizeGripSize), common.pixelMetric(QStyle::PM_SizeGripSize))
                << scale << " " << picture.height();
            EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SizeGrip, &option, QSize(13, 13)),
                      common.sizeFromContents(QStyle::CT_SizeGrip, &option, QSize(13, 13)))
                << scale << " " << picture.height();
        }
        // A picture that is there is used at its loaded size.
        InstalledSkin skin(scale, new GripPictureStyle(QSize(30, 40)));
        QStyleOption option;
        // The loaded height less the overhang, with no further scaling of the picture: 40 - 5 = 35
        // at 1.0, 40 - 7 = 33 at 1.5, 40 - 10 = 30 at 2.0. The width of 30 passes through
        // unchanged.
        EXPECT_EQ(skin->pixelMetric(QStyle::PM_SizeGripSize), 40 - int(5 * scale));
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SizeGrip, &option, QSize(13, 13)),
                  QSize(30, 40 - int(5 * scale)));
    }
}

TEST(UiSkinMetrics, SizeGripTakesTheSkinPictureScaledOnce)
{
    // 18 rows less the overhang of 5, both scaled and truncated: 18 - 5 = 13, 27 - 7 = 20, 36 - 10
    // = 26. These are the SizeGrip row's values.
    const int heights[] = {13, 20, 26};
    for (const double scale : UiTest::kTableScales) {
        InstalledSkin skin(scale);
        QStyleOption option;
        // The 1 x 1 contents are ignored; the size comes from the picture alone.
        const QSize grip = skin->sizeFromContents(QStyle::CT_SizeGrip, &option, QSize(1, 1));
        EXPECT_EQ(grip.height(), heights[UiTest::scaleColumn(scale)]) << scale;
        // 13 pixels wide at 1.0, the picture's aspect kept.
        EXPECT_NEAR(grip.width(), 13 * scale, 1.0) << scale;
    }
}

// Content sizes asked without the option (or with one of the wrong class)
// get the common style's answer and never crash; the metrics' own cases
// without option or widget are rows of the table above.
TEST(UiSkinMetrics, NullOptionAndWidgetGetTheCommonStylesAnswer)
{
    // One scale is enough, since every answer here is compared with the base class on the same
    // skin.
    InstalledSkin skin(1.5);
    for (const auto type : {QStyle::CT_PushButton, QStyle::CT_ToolButton, QStyle::CT_ComboBox, QStyle::CT_Splitter,
                            QStyle::CT_ProgressBar, QStyle::CT_MenuItem, QStyle::CT_MenuBarItem, QStyle::CT_Slider,
                            QStyle::CT_ScrollBar, QStyle::CT_SpinBox, QStyle::CT_SizeGrip,
                            QStyle::CT_HeaderSection}) {
        // A qualified call runs the QCommonStyle implementation on the same object and bypasses
        // the skin's override. Both sides therefore see the same scale and skin state.
        EXPECT_EQ(skin->sizeFromContents(type, nullptr, QSize(40, 20), nullptr),
                  skin->QCommonStyle::sizeFromContents(type, nullptr, QSize(40, 20), nullptr))
            << type;
    }
    // Options of the wrong class get the common base size.
    const QStyleOption plain;
    // These types need an option of a specific subclass. A plain QStyleOption must not be cast to
    // that subclass, and must get the base answer instead.
    for (const auto type : {QStyle::CT_ProgressBar, QStyle::CT_MenuItem, QStyle::CT_Slider, QStyle::CT_ScrollBar,
                            QStyle::CT_SpinBox, QStyle::CT_HeaderSection}) {
        EXPECT_EQ(skin->sizeFromContents(type, &plain, QSize(40, 20), nullptr),
                  skin->QCommonStyle::sizeFromContents(type, &plain, QSize(40, 20), nullptr))
            << type;
    }
}

// ---- Content sizes --------------------------------------------------------

struct PushCase {
    // A null text means no button is built, so the size is asked with a null widget.
    const char* name;
    const char* text; // null: no widget
    const char* shape;
    int contentsWidth;
    // Expected sizes at the three table scales.
    QSize sizes[3];
};

void PrintTo(const PushCase& c, std::ostream* os)
{
    *os << c.name;
}

// Padding 30 × s with a floor of 50 × s: WideText gives 60 + 30 = 90, 60 + 45 = 105, 60 + 60 =
// 120. PushLeft and PushRight add 21, 31, 42 instead, and a button without text or widget adds 20,
// 30, 40. The height is 19, 27, 37 throughout.
const PushCase kPushCases[] = {
    // 20 + 10 + 10 + 10 = 50 at 1.0; the minimum 50 × s from 1.5 on.
    {"OkButton", "OK", nullptr, 20, {QSize(50, 19), QSize(75, 27), QSize(100, 37)}},
    {"OkButtonPushLeft", "OK", "PushLeft", 20, {QSize(50, 19), QSize(75, 27), QSize(100, 37)}},
    {"WideText", "Render", nullptr, 60, {QSize(90, 19), QSize(105, 27), QSize(120, 37)}},
    {"WideTextPushLeft", "Render", "PushLeft", 60, {QSize(81, 19), QSize(91, 27), QSize(102, 37)}},
    {"WideTextPushRight", "Render", "PushRight", 60, {QSize(81, 19), QSize(91, 27), QSize(102, 37)}},
    {"WithoutText", "", nullptr, 60, {QSize(80, 19), QSize(90, 27), QSize(100, 37)}},
    {"WithoutWidget", nullptr, nullptr, 60, {QSize(80, 19), QSize(90, 27), QSize(100, 37)}},
};

class UiSkinPushSize : public ::testing::TestWithParam<std::tuple<PushCase, double>> {};

TEST_P(UiSkinPushSize, AddsMarginsAndTakesTheSkinHeight)
{
    const PushCase& c = std::get<0>(GetParam());
    const double scale = std::get<1>(GetParam());
    InstalledSkin skin(scale);
    // Stays null for the WithoutWidget row. unique_ptr deletes the button at the end of the test.
    std::unique_ptr<QPushButton> button;
    if (c.text) {
        button = std::make_unique<QPushButton>(QString::fromLatin1(c.text));
        if (c.shape)
            button->setProperty(selvoShapeProperty, QString::fromLatin1(c.shape));
    }
    // A default option, so only the widget's text and shape and the contents width can change the
    // answer.
    QStyleOptionButton option;
    // The height of the contents never matters.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_PushButton, &option, QSize(c.contentsWidth, 80), button.get()),
              c.sizes[UiTest::scaleColumn(scale)]);
}

INSTANTIATE_TEST_SUITE_P(UiMetrics, UiSkinPushSize,
                         ::testing::Combine(::testing::ValuesIn(kPushCases),
                                            ::testing::ValuesIn(UiTest::kTableScales)),
                         [](const auto& info) {
                             return UiTest::caseName(info.index, std::get<0>(info.param).name);
                         });

// Runs each test once per table scale; column() picks the matching entry of a test's per-scale
// arrays.
class UiSkinSizes : public ::testing::TestWithParam<double> {
protected:
    double scale() const { return GetParam(); }
    int column() const { return UiTest::scaleColumn(GetParam()); }
};

TEST_P(UiSkinSizes, ToolButtonsWithIconShapesTakeTheirIconSize)
{
    InstalledSkin skin(scale());
    const QCommonStyle common;
    QPixmap picture(24, 24);
    picture.fill(Qt::red);
    QStyleOptionToolButton option;
    const QSize contents(30, 30);
    // All four shapes are checked against the same four rules.
    for (const char* shape : {"None", "ToolType", "ToolButton", "AboutButton"}) {
        QToolButton button;
        button.setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        // The icon size set on the button is the answer only while the button has neither icon nor
        // text.
        button.setIconSize(QSize(20, 20));
        // Neither icon nor text: the icon size.
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ToolButton, &option, contents, &button), QSize(20, 20)) << shape;
        // Text only: the common size.
        button.setText(QStringLiteral("Go"));
        // Once there is text, the skin defers to the base class for every listed shape.
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ToolButton, &option, contents, &button),
                  skin->QCommonStyle::sizeFromContents(QStyle::CT_ToolButton, &option, contents, &button))
            << shape;
        // An icon: its largest size.
        button.setIcon(QIcon(picture));
        // 24 x 24 is the pixmap's own size, larger than the 20 x 20 icon size set above, so the
        // icon's largest size wins.
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ToolButton, &option, contents, &button), QSize(24, 24)) << shape;
        // With a menu button beside it.
        button.setPopupMode(QToolButton::MenuButtonPopup);
        // The indicator is 12, 18, 24 per the MenuButtonIndicator row, and is added to the width
        // only.
        const int indicator = skin->pixelMetric(QStyle::PM_MenuButtonIndicator);
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ToolButton, &option, contents, &button),
                  QSize(24 + indicator, 24))
            << shape;
    }
    // Other shapes and non-buttons: the common size.
    QToolButton plain;
    plain.setIcon(QIcon(picture));
    QWidget notAButton;
    notAButton.setProperty(selvoShapeProperty, QStringLiteral("None"));
    // The cast gives the braced list a single element type. A tool button without a shape and a
    // non-button with a listed shape both get the base answer.
    for (QWidget* widget : {static_cast<QWidget*>(&plain), &notAButton}) {
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ToolButton, &option, contents, widget),
                  skin->QCommonStyle::sizeFromContents(QStyle::CT_ToolButton, &option, contents, widget));
    }
}

TEST_P(UiSkinSizes, ComboSplitterProgressMenuBarSliderScrollBar)
{
    InstalledSkin skin(scale());
    const QCommonStyle common;
    const QSize contents(60, 10);

    QStyleOptionComboBox combo;
    const int comboHeights[] = {19, 29, 39};
    // The width stays the base class's; only the height is replaced, with 19, 29, 39.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ComboBox, &combo, contents),
              QSize(skin->QCommonStyle::sizeFromContents(QStyle::CT_ComboBox, &combo, contents).width(), comboHeights[column()]));

    QStyleOption plain;
    // 3 x 3 at every table scale, whatever the 60 x 10 contents.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Splitter, &plain, contents), QSize(3, 3));

    QStyleOptionProgressBar bar;
    // Only the state flag tells horizontal from vertical here; the bar keeps the base length and
    // takes the skin thickness 19, 28, 37 across.
    bar.state |= QStyle::State_Horizontal;
    const int thickness[] = {19, 28, 37};
    const QSize commonBar = skin->QCommonStyle::sizeFromContents(QStyle::CT_ProgressBar, &bar, contents);
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ProgressBar, &bar, contents),
              QSize(commonBar.width(), thickness[column()]));
    // Clearing the flag makes the bar vertical, so the thickness moves to the width and the base
    // height is kept.
    bar.state &= ~QStyle::State_Horizontal;
    const QSize commonVertical = skin->QCommonStyle::sizeFromContents(QStyle::CT_ProgressBar, &bar, contents);
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ProgressBar, &bar, contents),
              QSize(thickness[column()], commonVertical.height()));

    QStyleOptionMenuItem barItem;
    const QSize commonItem = skin->QCommonStyle::sizeFromContents(QStyle::CT_MenuBarItem, &barItem, contents);
    // Padding added to the base item size: 12 × s across and 6 × s down.
    const int padH[] = {12, 18, 24};
    const int padV[] = {6, 9, 12};
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuBarItem, &barItem, contents),
              commonItem + QSize(padH[column()], padV[column()]));
    // Empty contents get no padding at all, only the base size.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(0, 0)),
              skin->QCommonStyle::sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(0, 0)));

    QStyleOptionSlider slider;
    slider.orientation = Qt::Horizontal;
    const int sliderThickness[] = {8, 11, 16};
    const int tick[] = {12, 18, 24};
    // Read once before the tick position is set. The checks below then show that the length does
    // not change with ticks.
    const int baseWidth = skin->QCommonStyle::sizeFromContents(QStyle::CT_Slider, &slider, contents).width();
    slider.tickPosition = QSlider::NoTicks;
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Slider, &slider, contents),
              QSize(baseWidth, sliderThickness[column()]));
    // One tick side adds one tickmark offset (12, 18, 24, as in TickmarkOffsetTicks) to the slider
    // thickness 8, 11, 16.
    slider.tickPosition = QSlider::TicksAbove;
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Slider, &slider, contents),
              QSize(baseWidth, sliderThickness[column()] + tick[column()]));
    slider.tickPosition = QSlider::TicksBothSides;
    // Ticks on both sides add the offset twice: 8 + 24 = 32 at 1.0.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Slider, &slider, contents),
              QSize(baseWidth, sliderThickness[column()] + 2 * tick[column()]));
    slider.orientation = Qt::Vertical;
    slider.tickPosition = QSlider::TicksLeft;
    const int baseHeight = skin->QCommonStyle::sizeFromContents(QStyle::CT_Slider, &slider, contents).height();
    // A vertical slider puts the thickness and tick room in the width and keeps the base height.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Slider, &slider, contents),
              QSize(sliderThickness[column()] + tick[column()], baseHeight));

    QStyleOptionSlider scroll;
    scroll.orientation = Qt::Horizontal;
    // The length is the slider minimum plus two extents, and the thickness is one extent: 19 + 2 ×
    // 15 = 49 by 15 at 1.0, and 27 + 2 × 21 = 69 by 21 at 1.5.
    const QSize scrollSizes[] = {QSize(19 + 30, 15), QSize(27 + 42, 21), QSize(37 + 58, 29)};
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ScrollBar, &scroll, contents), scrollSizes[column()]);
    scroll.orientation = Qt::Vertical;
    // A vertical bar is the same size with width and height swapped.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_ScrollBar, &scroll, contents), scrollSizes[column()].transposed());
}

TEST_P(UiSkinSizes, SpinBoxMakesRoomForFourDigitsAndItsButtons)
{
    InstalledSkin skin(scale());
    QStyleOptionSpinBox spin;
    spin.frame = true;
    spin.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    // The sample is measured in the option's own font metrics, the same ones the skin reads.
    const int sample = spin.fontMetrics.horizontalAdvance(QStringLiteral("1000"));
    // Frame and button width around the sample and its two-pixel padding:
    // 1 + 19 at 1.0, 1 + 27 at 1.5, 2 + 37 at 2.0.
    const int chrome[] = {20, 28, 39};
    const int heights[] = {19, 27, 37};
    const int frames[] = {1, 1, 2};
    // With empty contents the sample sets the width. At 1.0 that is sample + 2 + 1 + 19, and the
    // height is always the skin's 19, 27, 37.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(0, 0)),
              QSize(sample + 2 + chrome[column()], heights[column()]));
    // Wide contents win, with the button's room and the frame on both sides.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(300, 50)),
              QSize(300 + heights[column()] + 2 * frames[column()], heights[column()]));
    // Without the frame, the 2 × frame drops out: 300 + 19 = 319 at 1.0.
    spin.frame = false;
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(300, 50)),
              QSize(300 + heights[column()], heights[column()]));
}

TEST_P(UiSkinSizes, MenuItems)
{
    InstalledSkin skin(scale());
    const double s = scale();
    QWidget plainMenu;
    QWidget iconMenu;
    iconMenu.setProperty(selvoShapeProperty, QStringLiteral("IconMenu"));
    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = QStringLiteral("Open");
    item.maxIconWidth = 0;
    const int fontHeight = item.fontMetrics.height();
    // The item height: with a font 16 high at 1.0 this is 16 + 6 = 22.
    const int h = fontHeight + int(6 * s);
    // The submenu arrow's room, which uses integer division: for h = 22 it is (22 - 4) / 2 + 8 =
    // 17, so a 40-wide text item is 40 + 17 + 14 + 3 = 74 wide.
    const int arrowRoom = (h - 4) / 2 + 8;

    // Text: the arrow's room, the check column of 14 × s, then 3 × s.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &plainMenu),
              QSize(int(40 + arrowRoom + int(14 * s) + 3 * s), h));
    // A shortcut column: 12 × s more before truncation.
    item.text = QStringLiteral("Open\tCtrl+O");
    // The text width with the shortcut room is truncated before the rest is added. At 1.5 this is
    // int(40 + 18) = 58, then + arrowRoom + 21 + 4.5, truncated once more.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &plainMenu),
              QSize(int(int(40 + 12 * s) + arrowRoom + int(14 * s) + 3 * s), h));
    // Icon-column menus reserve the small icon (21 × s) or the widest icon
    // less 4 × s.
    item.text = QStringLiteral("Open");
    item.maxIconWidth = 100;
    // The widest icon less 4 × s: 100 - 4 = 96 at 1.0, and 100 - 6 = 94 at 1.5.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &iconMenu).width(),
              int(40 + arrowRoom + (100 - int(4 * s)) + 3 * s));
    item.maxIconWidth = 0;
    // With no icon width given, an icon-column menu reserves the small icon size: 21, 31, 42.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &iconMenu).width(),
              int(40 + arrowRoom + int(21 * s) + 3 * s));
    // A default item makes room for its bold text.
    item.menuItemType = QStyleOptionMenuItem::DefaultItem;
    QFont bold = item.font;
    bold.setWeight(QFont::Bold);
    // Only the width difference the bold weight makes to the item's text is added; the plain text
    // width is already in the 40.
    const int boldExtra = QFontMetrics(bold).horizontalAdvance(item.text) -
                          QFontMetrics(item.font).horizontalAdvance(item.text);
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &plainMenu).width(),
              int(40 + boldExtra + arrowRoom + int(14 * s) + 3 * s));
    // A tall icon sets the height, with 2 × s above and below.
    item.menuItemType = QStyleOptionMenuItem::Normal;
    QPixmap tall(60, 60);
    tall.fill(Qt::blue);
    item.icon = QIcon(tall);
    // The small icon size for a plain menu (16, 24, 32 per the SmallIconPlain row); the 60-pixel
    // pixmap itself is not used as the height.
    const int side = skin->pixelMetric(QStyle::PM_SmallIconSize, &item, &plainMenu);
    // The taller of the text height and the icon plus 2 × s above and below: at 1.0, max(h, 16 +
    // 4).
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &plainMenu).height(),
              std::max(h, side + 2 * int(2 * s)));
    // Separators: 2 pixels high without text, a line with text; without
    // text no arrow room and no text padding.
    QStyleOptionMenuItem separator;
    separator.menuItemType = QStyleOptionMenuItem::Separator;
    separator.maxIconWidth = 0;
    // A separator without text skips the arrow room, the text padding and the font height: 40 + 14
    // wide and 2 high at 1.0.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(40, 0), &plainMenu),
              QSize(40 + int(14 * s), 2));
    separator.text = QStringLiteral("Section");
    // A separator with text is one line of the option's font high.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(40, 0), &plainMenu).height(),
              separator.fontMetrics.lineSpacing());
    // Without a widget the item is sized as in a plain menu.
    item.icon = QIcon();
    // The icon is cleared first, so the tall-icon case does not decide the height. A null widget
    // must then match the plain menu exactly.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), nullptr),
              skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 10), &plainMenu));
}

TEST_P(UiSkinSizes, HeaderSectionsNeverMakeRoomForAnIcon)
{
    InstalledSkin skin(scale());
    QStyleOptionHeader header;
    header.text = QStringLiteral("Name");
    // The baseline: the same header without an icon.
    const QSize plain = skin->sizeFromContents(QStyle::CT_HeaderSection, &header, QSize(40, 16));
    QPixmap picture(32, 32);
    picture.fill(Qt::green);
    header.icon = QIcon(picture);
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_HeaderSection, &header, QSize(40, 16)), plain);
    // The common style does make room for it.
    EXPECT_NE(QCommonStyle().sizeFromContents(QStyle::CT_HeaderSection, &header, QSize(40, 16)), plain);
}

// Runs every UiSkinSizes test at each table scale.
INSTANTIATE_TEST_SUITE_P(UiMetrics, UiSkinSizes, ::testing::ValuesIn(UiTest::kTableScales));

// Splitters are never thinner than 3, and follow larger widths.
TEST(UiSkinMetrics, SplitterAtLeastThree)
{
    // 4.0 is outside the table scales, so InstalledSkin is also used here at a scale the metric
    // rows never cover.
    InstalledSkin skin(4.0);
    QStyleOption option;
    // At 4.0 the splitter is 4 x 4, above the floor of 3 that the table scales give.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_Splitter, &option, QSize(1, 1)), QSize(4, 4));
}

// ---- Style hints ----------------------------------------------------------

struct HintCase {
    QStyle::StyleHint hint;
    // Compared with the answer of a default-constructed QCommonStyle.
    int value; // kCommon: the common style's
};

TEST(UiSkinHints, Table)
{
    // Hints are asked without an option or widget, except where noted below.
    InstalledSkin skin(1.5);
    const QCommonStyle common;
    const HintCase cases[] = {
        {QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, 1},
        {QStyle::SH_Slider_SnapToValue, 1},
        {QStyle::SH_PrintDialog_RightAlignButtons, 1},
        {QStyle::SH_FontDialog_SelectAssociatedText, 1},
        {QStyle::SH_Menu_AllowActiveAndDisabled, 1},
        {QStyle::SH_MenuBar_AltKeyNavigation, 1},
        {QStyle::SH_ComboBox_ListMouseTracking, 1},
        {QStyle::SH_Menu_MouseTracking, 1},
        {QStyle::SH_MenuBar_MouseTracking, 1},
        {QStyle::SH_ItemView_ChangeHighlightOnFocus, 1},
        {QStyle::SH_TitleBar_NoBorder, 1},
        {QStyle::SH_Slider_StopMouseOverSlider, 1},
        {QStyle::SH_ToolBox_SelectedPageTitleBold, 1},
        {QStyle::SH_TitleBar_AutoRaise, 1},
        {QStyle::SH_ItemView_ShowDecorationSelected, 1},
        {QStyle::SH_Slider_AbsoluteSetButtons, 1},
        {QStyle::SH_Slider_PageSetButtons, 1},
        {QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, 1},
        {QStyle::SH_FormLayoutFieldGrowthPolicy, QFormLayout::ExpandingFieldsGrow},
        {QStyle::SH_MainWindow_SpaceBelowMenuBar, 0},
        {QStyle::SH_DialogButtonBox_ButtonsHaveIcons, 0},
        {QStyle::SH_FormLayoutWrapPolicy, 0},
        {QStyle::SH_DialogButtonLayout, QDialogButtonBox::KdeLayout},
        {QStyle::SH_FormLayoutLabelAlignment, Qt::AlignRight},
        {QStyle::SH_FormLayoutFormAlignment, 33},
        {QStyle::SH_MessageBox_TextInteractionFlags, 5},
        {QStyle::SH_ToolButton_PopupDelay, 400},
        {QStyle::SH_ComboBox_Popup, 0},
        {QStyle::SH_LineEdit_PasswordCharacter, kCommon},
        {QStyle::SH_GroupBox_TextLabelVerticalAlignment, kCommon},
    };
    for (const HintCase& c : cases) {
        // kCommon rows ask a separate QCommonStyle for the same hint, so the skin must pass these
        // through unchanged.
        const int expected = c.value == kCommon ? common.styleHint(c.hint) : c.value;
        EXPECT_EQ(skin->styleHint(c.hint), expected) << c.hint;
    }
    QStyleOptionComboBox combo;
    combo.editable = false;
    // With an option, SH_ComboBox_Popup follows editability: 1 for a non-editable combo, 0 for an
    // editable one. The table's 0 is the no-option answer.
    EXPECT_EQ(skin->styleHint(QStyle::SH_ComboBox_Popup, &combo), 1);
    combo.editable = true;
    EXPECT_EQ(skin->styleHint(QStyle::SH_ComboBox_Popup, &combo), 0);
    // A real combo box asks the installed style.
    QComboBox box;
    box.setEditable(false);
    QStyleOptionComboBox fromBox;
    fromBox.initFrom(&box);
    fromBox.editable = box.isEditable();
    // The box has no style set of its own, so box.style() returns the installed skin, which gives
    // the non-editable answer of 1.
    EXPECT_EQ(box.style()->styleHint(QStyle::SH_ComboBox_Popup, &fromBox, &box), 1);
}

TEST(UiSkinHints, WindowFrameMaskCutsTheCorners)
{
    InstalledSkin skin(1.0);
    QStyleOption option;
    option.rect = QRect(10, 20, 8, 6); // x 10..17, y 20..25
    QStyleHintReturnMask mask;
    // The hint returns 1 and writes the rounded shape into mask.region.
    EXPECT_EQ(skin->styleHint(QStyle::SH_WindowFrame_Mask, &option, nullptr, &mask), 1);
    // Three pixels go at each top corner, two on the top row and one below, and one pixel at each
    // bottom corner.
    const QPoint cut[] = {{10, 20}, {11, 20}, {16, 20}, {17, 20}, {10, 21}, {17, 21}, {10, 25}, {17, 25}};
    const QPoint kept[] = {{12, 20}, {15, 20}, {11, 21}, {16, 21}, {10, 22}, {17, 24}, {11, 25}, {16, 25},
                           {13, 23}};
    for (const QPoint& p : cut)
        EXPECT_FALSE(mask.region.contains(p)) << p.x() << "," << p.y();
    for (const QPoint& p : kept)
        EXPECT_TRUE(mask.region.contains(p)) << p.x() << "," << p.y();
    // Corners are cut without shrinking the outline; the region still spans the full rect.
    EXPECT_EQ(mask.region.boundingRect(), option.rect);
    int area = 0;
    for (const QRect& r : mask.region)
        area += r.width() * r.height();
    // The rects of a QRegion do not overlap, so their areas add up to the pixel count: 8 × 6 - 8 =
    // 40.
    EXPECT_EQ(area, 8 * 6 - 8);

    // Complex controls get an empty mask.
    QStyleOptionComplex complex;
    complex.rect = option.rect;
    // The mask is filled first, so the empty result below shows that the skin wrote to it.
    mask.region = QRegion(0, 0, 5, 5);
    EXPECT_EQ(skin->styleHint(QStyle::SH_WindowFrame_Mask, &complex, nullptr, &mask), 1);
    EXPECT_TRUE(mask.region.isEmpty());
    // Without an option the mask is left alone.
    mask.region = QRegion(0, 0, 5, 5);
    // Without an option the call must not touch the region; its return value is not checked here.
    skin->styleHint(QStyle::SH_WindowFrame_Mask, nullptr, nullptr, &mask);
    EXPECT_EQ(mask.region, QRegion(0, 0, 5, 5));
}

// ---- Layout spacing -------------------------------------------------------

struct SpacingCase {
    // The control on one side of the gap.
    QSizePolicy::ControlType first;
    // The control on the other side; the order matters, as Label then ButtonBox gives 11 while
    // ButtonBox then Label gives 10 and 9.
    QSizePolicy::ControlType second;
    int horizontal;
    int vertical;
};

TEST(UiSkinSpacing, FirstMatchingRuleWins)
{
    using P = QSizePolicy;
    // Expected spacings per ordered pair. A label before a plain control gets 5. Check boxes and
    // radio buttons stacked together get 2 down, except radio on radio at 1. Group boxes, frames
    // and tab widgets get 11. Two tool buttons get 6.
    const SpacingCase cases[] = {
        {P::Label, P::ButtonBox, 11, 11},
        {P::PushButton, P::ButtonBox, 11, 11},
        {P::ButtonBox, P::Label, 10, 9},
        {P::PushButton, P::LineEdit, 10, 9},
        {P::Label, P::PushButton, 10, 9},
        {P::Label, P::LineEdit, 5, 5},
        {P::Label, P::DefaultType, 5, 5},
        {P::Label, P::CheckBox, 5, 5},
        {P::Label, P::ComboBox, 5, 5},
        {P::Label, P::Label, 5, 5},
        {P::Label, P::RadioButton, 5, 5},
        {P::Label, P::Slider, 5, 5},
        {P::Label, P::SpinBox, 5, 5},
        {P::Label, P::ToolButton, 5, 5},
        {P::Label, P::GroupBox, 11, 11},
        {P::CheckBox, P::CheckBox, 8, 2},
        {P::CheckBox, P::RadioButton, 8, 2},
        {P::RadioButton, P::CheckBox, 8, 2},
        {P::RadioButton, P::RadioButton, 8, 1},
        {P::LineEdit, P::CheckBox, 8, 7},
        {P::GroupBox, P::Label, 11, 11},
        {P::Frame, P::ToolButton, 11, 11},
        {P::TabWidget, P::LineEdit, 11, 11},
        {P::LineEdit, P::LineEdit, 7, 7},
        {P::ComboBox, P::Label, 7, 7},
        {P::Line, P::ToolButton, 7, 7},
        {P::Slider, P::DefaultType, 7, 7},
        {P::SpinBox, P::ToolButton, 7, 7},
        {P::ToolButton, P::ToolButton, 6, 6},
        {P::DefaultType, P::Label, 6, 6},
        {P::CheckBox, P::ToolButton, 6, 6},
    };
    // The same numbers are expected at every scale, so layout spacing is not scaled.
    for (const double scale : UiTest::kTableScales) {
        InstalledSkin skin(scale);
        for (const SpacingCase& c : cases) {
            EXPECT_EQ(skin->layoutSpacing(c.first, c.second, Qt::Horizontal), c.horizontal)
                << c.first << " " << c.second << " at " << scale;
            EXPECT_EQ(skin->layoutSpacing(c.first, c.second, Qt::Vertical), c.vertical)
                << c.first << " " << c.second << " at " << scale;
        }
    }
}

// Layouts take the spacing between the kinds of controls they hold.
TEST(UiSkinSpacing, LayoutsUseIt)
{
    InstalledSkin skin(1.0);
    QWidget window;
    // The window owns the layout, and the layout's row widgets are reparented to the window; all
    // are deleted with it.
    auto* layout = new QFormLayout(&window);
    layout->addRow(QStringLiteral("Name"), new QLineEdit);
    // -1 is the PM_LayoutHorizontalSpacing answer from the table: the layout then asks the style
    // for spacing pair by pair.
    EXPECT_EQ(layout->horizontalSpacing(), -1);
    // The per-pair answer for a label beside a line edit: the 5 of the spacing table.
    EXPECT_EQ(window.style()->combinedLayoutSpacing(QSizePolicy::Label, QSizePolicy::LineEdit, Qt::Horizontal),
              5);
}

} // namespace

// ---- Real widgets ask the installed style -----------------------------------

namespace {

// Runs each widget test once per table scale; column() picks the expected entry.
class UiSkinWidgets : public ::testing::TestWithParam<double> {
protected:
    int column() const { return UiTest::scaleColumn(GetParam()); }
};

TEST_P(UiSkinWidgets, SizeHintsAreTheSkinnedSizes)
{
    // The skin is installed before any widget exists, so each widget below takes it as its style.
    InstalledSkin skin(GetParam());
    const int buttonHeights[] = {19, 27, 37};
    const int comboHeights[] = {19, 29, 39};
    const int barThickness[] = {19, 28, 37};
    const QSize scrollBars[] = {QSize(49, 15), QSize(69, 21), QSize(95, 29)};
    const int sliderThickness[] = {8, 11, 16};
    const int gripHeights[] = {13, 20, 26};
    const int indicators[] = {13, 19, 26};

    QPushButton ok(QStringLiteral("OK"));
    EXPECT_EQ(ok.sizeHint().height(), buttonHeights[column()]);
    // At least the 50 × s minimum of the push-button table, since the real "OK" text width in the
    // test font may push it wider.
    EXPECT_GE(ok.sizeHint().width(), int(50 * GetParam()));

    QComboBox combo;
    combo.addItem(QStringLiteral("Impasto"));
    EXPECT_EQ(combo.sizeHint().height(), comboHeights[column()]);

    QSpinBox spin;
    EXPECT_EQ(spin.sizeHint().height(), buttonHeights[column()]);

    QProgressBar bar;
    bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(bar.sizeHint().height(), barThickness[column()]);
    bar.setOrientation(Qt::Vertical);
    EXPECT_EQ(bar.sizeHint().width(), barThickness[column()]);

    QScrollBar scroll(Qt::Horizontal);
    EXPECT_EQ(scroll.sizeHint(), scrollBars[column()]);
    QScrollBar mini(Qt::Vertical);
    mini.setProperty(selvoShapeProperty, QStringLiteral("ScrollMini"));
    const int miniExtent[] = {7, 9, 13};
    // A shaped vertical bar takes the ScrollMini extent as its width: 7, 9, 13.
    EXPECT_EQ(mini.sizeHint().width(), miniExtent[column()]);

    QSlider slider(Qt::Horizontal);
    EXPECT_EQ(slider.sizeHint().height(), sliderThickness[column()]);

    // A grip without a parent; only its size hint is read.
    QSizeGrip grip(nullptr);
    EXPECT_EQ(grip.sizeHint().height(), gripHeights[column()]);

    QCheckBox check;
    // The lambda fills the option from the check box and lets it stay const.
    const QStyleOptionButton checkOption = [&] {
        QStyleOptionButton o;
        o.initFrom(&check);
        return o;
    }();
    // The indicator rect takes the IndicatorWidth metric: 13, 19, 26.
    EXPECT_EQ(check.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &checkOption, &check).width(),
              indicators[column()]);

    // The About dialog's kind of layout: a dialog's margins are 11, a child's 9.
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QWidget* child = new QWidget;
    auto* inner = new QVBoxLayout(child);
    layout->addWidget(child);
    // The dialog has no parent, so its layout gets the window margin of 11 on every side.
    EXPECT_EQ(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    // The child widget sits inside the dialog, so its layout gets the child margin of 9.
    EXPECT_EQ(inner->contentsMargins(), QMargins(9, 9, 9, 9));
}

// Runs the real-widget test at each table scale.
INSTANTIATE_TEST_SUITE_P(UiMetrics, UiSkinWidgets, ::testing::ValuesIn(UiTest::kTableScales));

} // namespace
