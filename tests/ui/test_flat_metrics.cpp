// Metrics, content sizes, hints, sub-element and sub-control geometry and
// hit tests of the flat styles, as tables of cases at the scales 1.0, 1.5
// and 2.0.

#include "ModernStyle.h"
#include "SkinStyleFixture.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace Selvo::Style;
using UiTest::InstalledSkin;
using UiTest::kTableScales;
using UiTest::scaleColumn;

namespace {

// Checks ModernStyle's geometry answers against fixed expectations. Each parameterised test
// installs the style through InstalledSkin at one scale from kTableScales, and scaleColumn turns
// that scale into the index 0, 1 or 2 of the expected arrays. Where the flat style should defer,
// the expectation is computed at run time, either from QCommonStyle's implementation called on the
// same object or from a separate SelvoStyle at the same scale. The helpers build shape-tagged
// widgets and tab or slider options with fixed rectangles, so expected numbers can be traced from
// those rectangles. The hit-test and bad-input suites run at a single scale and also click real
// QSpinBox and QScrollBar widgets. custom offsets past PM_CustomBase, as the sub-element test does
// with SE_CustomBase.
constexpr QStyle::PixelMetric custom(int n)
{
    return static_cast<QStyle::PixelMetric>(QStyle::PM_CustomBase + n);
}

// A null shape leaves the shape property unset, so the widget reads as unshaped. The unique_ptr
// keeps the widget alive until the test's locals go out of scope.
std::unique_ptr<QWidget> shaped(const char* shape)
{
    auto widget = std::make_unique<QWidget>(new QWidget);
    if (shape)
        widget->setProperty(selvoShapeProperty, QString::fromLatin1(shape));
    return widget;
}

// The 100 x 30 rectangle is all the overlap and vspace metrics see; tab-layout tests overwrite it
// with their own rectangle before tracing pixels.
QStyleOptionTab tabOption(QTabBar::Shape shape)
{
    QStyleOptionTab tab;
    tab.shape = shape;
    tab.rect = QRect(0, 0, 100, 30);
    return tab;
}

// State_Horizontal is added only for horizontal bars, so a vertical option carries just
// State_Enabled; clearing State_Enabled later yields a disabled bar in either orientation.
QStyleOptionSlider sliderOption(Qt::Orientation orientation, const QRect& rect)
{
    QStyleOptionSlider o;
    o.orientation = orientation;
    o.rect = rect;
    o.state = QStyle::State_Enabled;
    if (orientation == Qt::Horizontal)
        o.state |= QStyle::State_Horizontal;
    return o;
}

// The parameter is the style scale; every TEST_P below reads it with GetParam and builds its own
// skin, so cases at different scales share no state.
class UiFlatMetrics : public ::testing::TestWithParam<double> {};

TEST_P(UiFlatMetrics, PixelMetricsAtTheScale)
{
    const double scale = GetParam();
    // Index into each case's three-element expected array, in the order 1.0, 1.5, 2.0.
    const int c = scaleColumn(scale);
    InstalledSkin skin(scale, new ModernStyle);
    const auto mini = shaped(selvoShapeScrollMini);
    const auto midi = shaped(selvoShapeScrollMidi);
    const auto topBar = shaped(selvoShapeTopBar);
    const QStyleOptionTab rounded = tabOption(QTabBar::RoundedNorth);
    const QStyleOptionTab triangular = tabOption(QTabBar::TriangularWest);
    // 200 x 20 horizontal and 20 x 150 vertical rectangles feed PM_SliderSpaceAvailable: the space
    // is the length minus the slider thickness, for example 200 - 15 = 185 at 1.0 and 150 - 30 =
    // 120 at 2.0.
    const QStyleOptionSlider horizontal = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 20));
    const QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 20, 150));
    // A base QStyleOption is the wrong type for slider and tab metrics, which drives the fallback
    // rows ("space no slider" gives 0, "vspace no tab" gives -1).
    const QStyleOption plain;
    struct Case {
        const char* name;
        QStyle::PixelMetric metric;
        const QStyleOption* option;
        const QWidget* widget;
        int expected[3]; // at 1.0, 1.5, 2.0
    };
    const Case cases[] = {
        {"spin frame", QStyle::PM_SpinBoxFrameWidth, nullptr, nullptr, {2, 2, 2}},
        {"tab base overlap", QStyle::PM_TabBarBaseOverlap, nullptr, nullptr, {2, 2, 2}},
        {"scroll extent", QStyle::PM_ScrollBarExtent, nullptr, nullptr, {12, 15, 18}},
        {"scroll extent mini", QStyle::PM_ScrollBarExtent, nullptr, mini.get(), {9, 11, 14}},
        {"scroll extent midi", QStyle::PM_ScrollBarExtent, nullptr, midi.get(), {9, 11, 14}},
        {"slider min (odd)", QStyle::PM_ScrollBarSliderMin, nullptr, nullptr, {25, 37, 51}},
        {"slider thickness", QStyle::PM_SliderThickness, nullptr, nullptr, {15, 22, 30}},
        {"slider length", QStyle::PM_SliderLength, nullptr, nullptr, {15, 22, 30}},
        {"slider control", QStyle::PM_SliderControlThickness, nullptr, nullptr, {13, 19, 26}},
        {"tick offset", QStyle::PM_SliderTickmarkOffset, &horizontal, nullptr, {0, 0, 0}},
        {"splitter", QStyle::PM_SplitterWidth, nullptr, nullptr, {0, 0, 0}},
        {"tab shift vertical", QStyle::PM_TabBarTabShiftVertical, nullptr, nullptr, {0, 0, 0}},
        {"toolbar item margin", QStyle::PM_ToolBarItemMargin, nullptr, nullptr, {0, 0, 0}},
        {"toolbar separator", QStyle::PM_ToolBarSeparatorExtent, nullptr, nullptr, {0, 0, 0}},
        {"space horizontal", QStyle::PM_SliderSpaceAvailable, &horizontal, nullptr, {185, 178, 170}},
        {"space vertical", QStyle::PM_SliderSpaceAvailable, &vertical, nullptr, {135, 128, 120}},
        {"space no slider", QStyle::PM_SliderSpaceAvailable, &plain, nullptr, {0, 0, 0}},
        {"dock separator", QStyle::PM_DockWidgetSeparatorExtent, nullptr, nullptr, {6, 6, 6}},
        {"toolbar handle", QStyle::PM_ToolBarHandleExtent, nullptr, nullptr, {6, 6, 6}},
        {"dock handle", QStyle::PM_DockWidgetHandleExtent, nullptr, nullptr, {20, 20, 20}},
        {"dock frame", QStyle::PM_DockWidgetFrameWidth, nullptr, nullptr, {1, 1, 1}},
        {"toolbar spacing", QStyle::PM_ToolBarItemSpacing, nullptr, nullptr, {1, 1, 1}},
        {"overlap rounded", QStyle::PM_TabBarTabOverlap, &rounded, nullptr, {2, 2, 2}},
        {"overlap triangular", QStyle::PM_TabBarTabOverlap, &triangular, nullptr, {1, 1, 1}},
        {"overlap no tab", QStyle::PM_TabBarTabOverlap, nullptr, nullptr, {3, 3, 3}},
        {"tab hspace", QStyle::PM_TabBarTabHSpace, &rounded, nullptr, {24, 24, 24}},
        {"vspace rounded", QStyle::PM_TabBarTabVSpace, &rounded, nullptr, {12, 18, 24}},
        {"vspace triangular", QStyle::PM_TabBarTabVSpace, &triangular, nullptr, {6, 9, 12}},
        {"vspace no tab", QStyle::PM_TabBarTabVSpace, &plain, nullptr, {-1, -1, -1}},
        {"header margin", QStyle::PM_HeaderMargin, nullptr, nullptr, {3, 3, 3}},
        {"tab shift horizontal", QStyle::PM_TabBarTabShiftHorizontal, nullptr, nullptr, {12, 12, 12}},
        {"tab icon", QStyle::PM_TabBarIconSize, nullptr, nullptr, {12, 12, 12}},
        {"toolbar frame", QStyle::PM_ToolBarFrameWidth, nullptr, nullptr, {1, 1, 1}},
        {"toolbar frame top bar", QStyle::PM_ToolBarFrameWidth, nullptr, topBar.get(), {0, 0, 0}},
        {"toolbar extension", QStyle::PM_ToolBarExtensionExtent, nullptr, nullptr, {11, 11, 11}},
        {"toolbar icon", QStyle::PM_ToolBarIconSize, nullptr, nullptr, {29, 29, 29}},
        {"check label spacing", QStyle::PM_CheckBoxLabelSpacing, nullptr, nullptr, {8, 8, 8}},
        // The grip picture is 18 rows at 1.0 (27, 36 at the larger scales); the
        // flat styles draw the grip through the skinned code, which raises the
        // picture by the scaled overhang, so the grip leaves out that many rows.
        {"size grip", QStyle::PM_SizeGripSize, nullptr, nullptr, {13, 20, 26}},
        {"custom 1", custom(1), nullptr, nullptr, {20, 20, 20}},
        {"custom 2", custom(2), nullptr, nullptr, {2, 2, 2}},
        {"custom 3", custom(3), nullptr, nullptr, {2, 2, 2}},
        {"custom 4", custom(4), nullptr, nullptr, {0, 0, 0}},
        {"custom 6", custom(6), nullptr, nullptr, {0, 0, 0}},
        {"custom 7", custom(7), nullptr, nullptr, {1, 1, 1}},
        {"custom 10", custom(10), nullptr, nullptr, {1, 1, 1}},
        {"custom 11", custom(11), nullptr, nullptr, {3, 3, 3}},
        {"custom 12", custom(12), nullptr, nullptr, {65, 65, 65}},
        {"custom 13", custom(13), nullptr, nullptr, {65, 65, 65}},
        {"custom 14", custom(14), nullptr, nullptr, {35, 35, 35}},
        {"custom 15", custom(15), nullptr, nullptr, {36, 36, 36}},
        {"custom 16", custom(16), nullptr, nullptr, {233, 233, 233}},
        {"custom 17", custom(17), nullptr, nullptr, {14, 14, 14}},
        {"custom 18", custom(18), nullptr, nullptr, {22, 22, 22}},
        {"custom 19 scaled", custom(19), nullptr, nullptr, {40, 60, 80}},
        {"custom 20", custom(20), nullptr, nullptr, {64, 64, 64}},
        {"custom 21", custom(21), nullptr, nullptr, {64, 64, 64}},
        {"custom 22", custom(22), nullptr, nullptr, {70, 70, 70}},
        {"custom 23", custom(23), nullptr, nullptr, {70, 70, 70}},
        {"custom 24", custom(24), nullptr, nullptr, {48, 48, 48}},
        {"custom 25", custom(25), nullptr, nullptr, {23, 23, 23}},
        {"custom 26", custom(26), nullptr, nullptr, {20, 20, 20}},
    };
    // Each row is checked on its own, and the streamed name and scale identify a failing row in
    // the test output.
    for (const Case& k : cases)
        EXPECT_EQ(skin->pixelMetric(k.metric, k.option, k.widget), k.expected[c]) << k.name << " at " << scale;
    // Beyond the flat table the skinned answers stand.
    SelvoStyle skinned;
    skinned.setStyleScale(scale);
    for (const auto metric : {QStyle::PM_ButtonMargin, QStyle::PM_DefaultFrameWidth, QStyle::PM_MenuPanelWidth,
                              QStyle::PM_TabBarScrollButtonWidth, custom(27)})
        EXPECT_EQ(skin->pixelMetric(metric), skinned.pixelMetric(metric)) << metric;
}

TEST_P(UiFlatMetrics, TitleBarIsAtLeastThirtyOrTheFontsLineSpacing)
{
    InstalledSkin skin(GetParam(), new ModernStyle);
    QStyleOption option;
    // With no option and no widget there is no font to measure, so the floor of 30 is the whole
    // answer.
    EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight), 30);
    QFont small;
    small.setPixelSize(10);
    option.fontMetrics = QFontMetrics(small);
    // Guards the premise: if a 10-pixel font ever had a line spacing of 30 or more, the next check
    // would not prove the floor.
    ASSERT_LT(option.fontMetrics.lineSpacing(), 30);
    EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight, &option), 30);
    QFont large;
    large.setPixelSize(40);
    option.fontMetrics = QFontMetrics(large);
    // A 40-pixel font's line spacing exceeds 30, so the style must take it from the option's font
    // metrics.
    EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight, &option), option.fontMetrics.lineSpacing());
    QWidget widget;
    widget.setFont(large);
    // Without an option the widget's font is used instead; the large font is set on the widget, so
    // the result is again its line spacing.
    EXPECT_EQ(skin->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &widget), widget.fontMetrics().lineSpacing());
}

TEST_P(UiFlatMetrics, ContentSizes)
{
    const double scale = GetParam();
    const int c = scaleColumn(scale);
    InstalledSkin skin(scale, new ModernStyle);
    QPushButton textButton(QStringLiteral("Render"));
    QPushButton left(QStringLiteral("Left"));
    left.setProperty(selvoShapeProperty, QStringLiteral("PushLeft"));
    QPushButton right(QStringLiteral("Right"));
    right.setProperty(selvoShapeProperty, QStringLiteral("PushRight"));
    QPushButton empty;
    // The widgets below carry only dynamic properties read by the style; they are never shown or
    // laid out.
    QWidget twin;
    twin.setProperty("fixedWidthTwinCombo", true);
    QWidget noDown;
    noDown.setProperty("noDownBorder", true);
    QWidget noSides;
    noSides.setProperty("noScrollLeftBorder", true);
    noSides.setProperty("noScrollRightBorder", true);
    QStyleOptionButton button;
    QStyleOptionComboBox combo;
    QStyleOptionSpinBox spin;
    QStyleOptionHeader header;
    QStyleOption plain;
    const QStyleOptionSlider hBar = sliderOption(Qt::Horizontal, QRect(0, 0, 100, 12));
    const QStyleOptionSlider vBar = sliderOption(Qt::Vertical, QRect(0, 0, 12, 100));
    QStyleOptionSlider ticks = sliderOption(Qt::Horizontal, QRect(0, 0, 100, 20));
    ticks.tickPosition = QSlider::TicksBothSides;
    // One content size for every row, so each expected value is the style's padding and floors
    // around 40 x 10.
    const QSize content(40, 10);
    // Calls QCommonStyle's implementation on the installed style, skipping ModernStyle's override,
    // to get the base size that the flat style widens or keeps.
    const auto common = [&](QStyle::ContentsType type, const QStyleOption* option) {
        return skin->QCommonStyle::sizeFromContents(type, option, content, nullptr);
    };
    struct Case {
        const char* name;
        QStyle::ContentsType type;
        const QStyleOption* option;
        const QWidget* widget;
        QSize expected[3];
    };
    // Computed at run time because the header and combo widths come from QCommonStyle; the table
    // fixes only the heights and the scaled extras.
    const QSize headerBase = common(QStyle::CT_HeaderSection, &header);
    const QSize comboBase = common(QStyle::CT_ComboBox, &combo);
    const Case cases[] = {
        // 40 + 10 + 10 + 10 = 70, raised to 76 (114, 152); 25 high, odd.
        {"push with text", QStyle::CT_PushButton, &button, &textButton, {{76, 25}, {114, 37}, {152, 49}}},
        {"push left", QStyle::CT_PushButton, &button, &left, {{76, 25}, {114, 37}, {152, 49}}},
        {"push no option", QStyle::CT_PushButton, nullptr, &empty, {{76, 25}, {114, 37}, {152, 49}}},
        {"combo", QStyle::CT_ComboBox, &combo, nullptr,
         {{comboBase.width(), 23}, {comboBase.width(), 35}, {comboBase.width(), 47}}},
        {"combo twin", QStyle::CT_ComboBox, &combo, &twin,
         {{comboBase.width() + 20, 23}, {comboBase.width() + 30, 35}, {comboBase.width() + 40, 47}}},
        {"combo wrong option", QStyle::CT_ComboBox, &plain, nullptr,
         {common(QStyle::CT_ComboBox, &plain), common(QStyle::CT_ComboBox, &plain),
          common(QStyle::CT_ComboBox, &plain)}},
        {"scroll horizontal", QStyle::CT_ScrollBar, &hBar, nullptr, {{25, 12}, {37, 15}, {51, 18}}},
        {"scroll no down border", QStyle::CT_ScrollBar, &hBar, &noDown, {{25, 11}, {37, 14}, {51, 17}}},
        {"scroll vertical", QStyle::CT_ScrollBar, &vBar, nullptr, {{12, 25}, {15, 37}, {18, 51}}},
        {"scroll no sides", QStyle::CT_ScrollBar, &vBar, &noSides, {{10, 25}, {13, 37}, {16, 51}}},
        {"slider ticks", QStyle::CT_Slider, &ticks, nullptr,
         {{common(QStyle::CT_Slider, &ticks).width(), 15}, {common(QStyle::CT_Slider, &ticks).width(), 22},
          {common(QStyle::CT_Slider, &ticks).width(), 30}}},
        {"spin", QStyle::CT_SpinBox, &spin, nullptr, {{48, 23}, {72, 33}, {96, 45}}},
        {"header", QStyle::CT_HeaderSection, &header, nullptr,
         {{headerBase.width(), 16}, {headerBase.width(), 24}, {headerBase.width(), 32}}},
    };
    // The name alone labels a failure here; the scale is implied by the test's parameter name.
    for (const Case& k : cases)
        EXPECT_EQ(skin->sizeFromContents(k.type, k.option, content, k.widget), k.expected[c]) << k.name;
    // A wide push button keeps its contents: 100 + 10 + 1 + 10 at 1.0.
    if (scale == 1.0) {
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_PushButton, &button, QSize(100, 10), &left), QSize(121, 25));
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_PushButton, &button, QSize(100, 10), &right), QSize(121, 25));
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_PushButton, &button, QSize(100, 10), &empty), QSize(120, 25));
        EXPECT_EQ(skin->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(60, 10), nullptr), QSize(60, 23));
    }
    // Menu bar items grow by 12 x 6 at 1.0; an empty one stays empty.
    QStyleOptionMenuItem barItem;
    barItem.text = QStringLiteral("File");
    // Base size from QCommonStyle for the same item, so only the 12 x 6 growth, truncated after
    // scaling (18 x 9 at 1.5), is asserted.
    const QSize barBase = common(QStyle::CT_MenuBarItem, &barItem);
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuBarItem, &barItem, content, nullptr),
              barBase + QSize(static_cast<int>(12 * scale), static_cast<int>(6 * scale)));
    // Zero content is passed straight to the common answer without the growth.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(0, 0), nullptr),
              skin->QCommonStyle::sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(0, 0), nullptr));
}

TEST_P(UiFlatMetrics, MenuItemSeparatorsAndItems)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    QStyleOptionMenuItem item;
    // The font metrics drive the text-separator height and the item height, so the expectations
    // are written in terms of the same QFontMetrics.
    item.fontMetrics = QFontMetrics(QFont());
    item.maxIconWidth = 0;
    item.menuItemType = QStyleOptionMenuItem::Separator;
    // A separator without text is a fixed 3 pixels high at every scale; with text it is one line
    // of the font plus 1.
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(0, 0), nullptr).height(), 3);
    item.text = QStringLiteral("Group");
    EXPECT_EQ(skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(0, 0), nullptr).height(),
              item.fontMetrics.lineSpacing() + 1);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = QStringLiteral("Open");
    const QSize size = skin->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(30, 10), nullptr);
    // With a font height of 16, for example: 16 + 6 = 22 at 1.0, and the width below is 30 + 9 + 8
    // + 14 = 61, plus 3, giving 64.
    const int height = item.fontMetrics.height() + static_cast<int>(6 * scale);
    EXPECT_EQ(size.height(), height);
    // 30 + arrow reserve + check column (14 scaled) + text padding.
    const int width = 30 + (height - 4) / 2 + 8 + static_cast<int>(14 * scale);
    // The trailing 3 * scale is added before truncating the total, so at 1.5 it contributes 4.5 to
    // the sum rather than a truncated 4.
    EXPECT_EQ(size.width(), static_cast<int>(width + 3 * scale));
}

TEST_P(UiFlatMetrics, StyleHints)
{
    InstalledSkin skin(GetParam(), new ModernStyle);
    struct Case {
        QStyle::StyleHint hint;
        int expected;
    };
    // The expected values are the raw integers the hints return; the alignment and flag hints are
    // compared as ints, not as the Qt enums they pack.
    const Case cases[] = {
        {QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, 1}, {QStyle::SH_Slider_SnapToValue, 1},
        {QStyle::SH_PrintDialog_RightAlignButtons, 1},         {QStyle::SH_FontDialog_SelectAssociatedText, 1},
        {QStyle::SH_Menu_AllowActiveAndDisabled, 1},           {QStyle::SH_MenuBar_AltKeyNavigation, 1},
        {QStyle::SH_ComboBox_ListMouseTracking, 1},            {QStyle::SH_Menu_MouseTracking, 1},
        {QStyle::SH_MenuBar_MouseTracking, 1},                 {QStyle::SH_ItemView_ChangeHighlightOnFocus, 1},
        {QStyle::SH_TitleBar_NoBorder, 1},                     {QStyle::SH_Slider_StopMouseOverSlider, 1},
        {QStyle::SH_ToolBox_SelectedPageTitleBold, 1},         {QStyle::SH_ScrollBar_LeftClickAbsolutePosition, 1},
        {QStyle::SH_TitleBar_AutoRaise, 1},                    {QStyle::SH_ItemView_ShowDecorationSelected, 1},
        {QStyle::SH_Slider_AbsoluteSetButtons, 1},             {QStyle::SH_Slider_PageSetButtons, 1},
        {QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, 1}, {QStyle::SH_FormLayoutFieldGrowthPolicy, 1},
        {QStyle::SH_MainWindow_SpaceBelowMenuBar, 0},          {QStyle::SH_DialogButtonBox_ButtonsHaveIcons, 0},
        {QStyle::SH_FormLayoutWrapPolicy, 0},                  {QStyle::SH_DialogButtonLayout, 2},
        {QStyle::SH_FormLayoutLabelAlignment, 2},              {QStyle::SH_ToolButton_PopupDelay, 400},
        {QStyle::SH_MessageBox_TextInteractionFlags, 5},       {QStyle::SH_FormLayoutFormAlignment, 33},
        {QStyle::SH_ComboBox_Popup, 0},                        {QStyle::SH_WindowFrame_Mask, 1},
    };
    // Hints are queried with no option or widget, so any option-dependent hint is checked below
    // separately.
    for (const Case& k : cases)
        EXPECT_EQ(skin->styleHint(k.hint), k.expected) << k.hint;
    QStyleOptionComboBox combo;
    combo.editable = false;
    // With a combo option the popup hint depends on editability: 1 for a non-editable combo, 0 for
    // an editable one, and 0 with no option, as in the table.
    EXPECT_EQ(skin->styleHint(QStyle::SH_ComboBox_Popup, &combo), 1);
    combo.editable = true;
    EXPECT_EQ(skin->styleHint(QStyle::SH_ComboBox_Popup, &combo), 0);
    // Hints outside the table are Qt's common answers, not the skinned ones.
    QCommonStyle common;
    for (const auto hint : {QStyle::SH_EtchDisabledText, QStyle::SH_Menu_SubMenuPopupDelay,
                            QStyle::SH_TabBar_Alignment, QStyle::SH_Table_GridLineColor})
        EXPECT_EQ(skin->styleHint(hint), common.styleHint(hint)) << hint;
}

TEST_P(UiFlatMetrics, WindowMaskCutsItsCornersAtTheScale)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    QStyleOptionTitleBar option;
    // The rectangle starts at (10, 20), but the mask is built at the origin, as the bounding-rect
    // check below shows.
    option.rect = QRect(10, 20, 100, 60);
    QStyleHintReturnMask mask;
    // The hint reports 1 and fills the region as a side effect; the checks below inspect that
    // region.
    EXPECT_EQ(skin->styleHint(QStyle::SH_WindowFrame_Mask, &option, nullptr, &mask), 1);
    // Corner cut length, 8, 12 or 16 pixels at the three scales.
    const int cut = qRound(8 * scale);
    // Relative to (0, 0): inside near each corner's cut, outside at it.
    EXPECT_FALSE(mask.region.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.region.contains(QPoint(cut / 2 - 1, cut / 2 - 1)));
    EXPECT_TRUE(mask.region.contains(QPoint(cut, 1)));
    EXPECT_TRUE(mask.region.contains(QPoint(1, cut)));
    EXPECT_FALSE(mask.region.contains(QPoint(99, 0)));
    EXPECT_FALSE(mask.region.contains(QPoint(99, 59)));
    EXPECT_FALSE(mask.region.contains(QPoint(0, 59)));
    EXPECT_TRUE(mask.region.contains(QPoint(50, 30)));
    // A point on the top edge away from the corners stays inside, so only the corners are cut, not
    // a border strip.
    EXPECT_TRUE(mask.region.contains(QPoint(50, 0)));
    EXPECT_EQ(mask.region.boundingRect(), QRect(0, 0, 100, 60));
    // A plain option leaves the mask alone; a negative size empties it.
    QStyleOption plain;
    QStyleHintReturnMask untouched;
    untouched.region = QRegion(0, 0, 5, 5);
    // Only a title-bar option rewrites the mask; other options leave the caller's region as it
    // was.
    skin->styleHint(QStyle::SH_WindowFrame_Mask, &plain, nullptr, &untouched);
    EXPECT_EQ(untouched.region, QRegion(0, 0, 5, 5));
    // A negative width gives an empty region rather than a mask with flipped corners.
    option.rect = QRect(0, 0, -4, 10);
    skin->styleHint(QStyle::SH_WindowFrame_Mask, &option, nullptr, &untouched);
    EXPECT_TRUE(untouched.region.isEmpty());
}

TEST_P(UiFlatMetrics, SubElements)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    // Truncating scale, as the style does for these elements: t(39) is 58 at 1.5.
    const auto t = [scale](int x) { return static_cast<int>(x * scale); };
    // A QStyleOptionComplex is enough for the custom elements; a base QStyleOption gets a null
    // rectangle, which the loop also checks.
    QStyleOptionComplex complex;
    struct Case {
        int n;
        QRect expected;
    };
    // Elements 5 and 10 keep part of their size fixed (25 x 22 and 14 x 14) while their position
    // scales; element 10 also stays at y 0.
    const Case cases[] = {
        {1, QRect(t(2), t(3), t(39), t(39))},   {2, QRect(t(21), t(23), t(38), t(38))},
        {3, QRect(t(1), t(48), t(9), t(9))},    {4, QRect(t(7), t(53), t(8), t(8))},
        {5, QRect(t(42), t(1), 25, 22)},        {6, QRect(t(2), t(2), t(19), t(19))},
        {7, QRect(t(16), t(16), t(18), t(18))}, {8, QRect(t(1), t(24), t(7), t(7))},
        {9, QRect(t(5), t(28), t(6), t(6))},    {10, QRect(t(23), 0, 14, 14)},
    };
    QStyleOption plain;
    for (const Case& k : cases) {
        const auto element = static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + k.n);
        EXPECT_EQ(skin->subElementRect(element, &complex, nullptr), k.expected) << k.n;
        EXPECT_TRUE(skin->subElementRect(element, &plain, nullptr).isNull()) << k.n;
    }
    // Spot check of the scaled row with the widget argument left at its default: t(42) = 84 and
    // t(1) = 2 at 2.0, with the fixed 25 x 22 size.
    if (scale == 2.0) {
        EXPECT_EQ(skin->subElementRect(static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + 5), &complex),
                  QRect(84, 2, 25, 22));
    }

    // Tool-bar handles without a tool-bar option, from the option's rectangle.
    QStyleOption handle;
    // Without a QStyleOptionToolBar the handle comes from this rectangle: a 5-pixel strip inset by
    // 1 at the left and top and by 2 at the right and bottom of the 10..109 x 20..49 area.
    handle.rect = QRect(10, 20, 100, 30);
    handle.state = QStyle::State_Horizontal;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &handle), QRect(QPoint(11, 21), QPoint(15, 48)));
    // Without State_Horizontal the handle lies across the top, from x 11 to 108 and y 21 to 25.
    handle.state = QStyle::State_None;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &handle), QRect(QPoint(11, 21), QPoint(108, 25)));
    handle.state = QStyle::State_Horizontal;
    handle.direction = Qt::RightToLeft;
    // Right to left moves the 5-pixel strip to the right end, x 104 to 108, keeping its vertical
    // span.
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &handle), QRect(QPoint(104, 21), QPoint(108, 48)));
    EXPECT_TRUE(skin->subElementRect(QStyle::SE_ToolBarHandle, nullptr).isNull());
    // Tab text needs a tab option; a base option yields a null rectangle.
    EXPECT_TRUE(skin->subElementRect(QStyle::SE_TabBarTabText, &plain).isNull());
}

TEST_P(UiFlatMetrics, HeaderLabelIsInsetAndRaisedUnderANoDownBorderParent)
{
    InstalledSkin skin(GetParam(), new ModernStyle);
    QStyleOptionHeader header;
    header.rect = QRect(0, 10, 120, 20);
    header.text = QStringLiteral("Name");
    // Base label rectangle from QCommonStyle; the flat style narrows it by 1 at each side.
    const QRect common = skin->QCommonStyle::subElementRect(QStyle::SE_HeaderLabel, &header, nullptr);
    EXPECT_EQ(skin->subElementRect(QStyle::SE_HeaderLabel, &header), common.adjusted(1, 0, -1, 0));
    QWidget parent;
    parent.setProperty("noDownBorder", true);
    // The property is read from the parent, so it is set there and the query passes the child.
    QWidget child(&parent);
    QRect raised = common.adjusted(1, 0, -1, 0);
    // Under such a parent the label's top moves up 4 pixels from the common top, while its sides
    // keep the 1-pixel inset.
    raised.setTop(common.top() - 4);
    EXPECT_EQ(skin->subElementRect(QStyle::SE_HeaderLabel, &header, &child), raised);
    EXPECT_TRUE(skin->subElementRect(QStyle::SE_HeaderLabel, nullptr).isNull());
}

TEST_P(UiFlatMetrics, TabLayoutPlacesIconAndText)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    // The flat layout, not the skinned one of the same name.
    const ModernStyle* flat = static_cast<ModernStyle*>(skin.style());
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    QStyleOptionTab tab = tabOption(QTabBar::RoundedNorth);
    tab.rect = QRect(10, 0, 120, 30);
    tab.icon = QIcon(picture);
    tab.iconSize = QSize(16, 16);
    tab.state = QStyle::State_Enabled;
    // m is the side margin and vpad half the vertical padding; both truncate after scaling, for
    // example 6 and 9 at 1.5.
    const int m = static_cast<int>(4 * scale);
    const int vpad = static_cast<int>(12 * scale) / 2;

    QWidget parent;
    // The left-icon placement is keyed on the tab bar's parent, as with the header's down border.
    parent.setProperty("leftTabHeaderIcon", true);
    QWidget bar(&parent);
    QRect text;
    QRect icon;
    flat->tabLayout(&tab, &bar, &text, &icon);
    // Left-aligned icon: text starts at r.left + m + m + 16 (24 at 1.0).
    EXPECT_EQ(icon, QRect(10 + m, (-vpad + 29 + vpad) / 2 - 8 + 1, 16, 16));
    EXPECT_EQ(text.left(), 10 + m + m + 16);
    EXPECT_EQ(text.right(), 129 - m);
    // The text rectangle reaches vpad beyond the tab's rows 0..29 at both top and bottom, for
    // example -6 to 35 at 1.0.
    EXPECT_EQ(text.top(), -vpad);
    EXPECT_EQ(text.bottom(), 29 + vpad);
    // The public sub-element query must give the same text rectangle as the direct layout call.
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabText, &tab, &bar), text);
    if (scale == 1.0) {
        EXPECT_EQ(text.left(), tab.rect.left() + 24);
    }

    // Without the property (or a parent) the icon is centred.
    flat->tabLayout(&tab, nullptr, &text, &icon);
    // Centred icon: (10 + 129) / 2 - 8 = 61, independent of scale.
    EXPECT_EQ(icon.left(), (10 + 129) / 2 - 8);

    // Buttons widen the margins; a narrow tab keeps at least 2 pixels.
    QStyleOptionTab plain = tabOption(QTabBar::RoundedNorth);
    plain.rect = QRect(0, 0, 100, 30);
    plain.leftButtonSize = QSize(10, 10);
    plain.rightButtonSize = QSize(12, 10);
    flat->tabLayout(&plain, nullptr, &text, &icon);
    // Each button widens its side by its width plus 2m: at 1.0 the text spans 18 to 79 in the
    // 0..99 tab.
    EXPECT_EQ(text.left(), 10 + 2 * m);
    EXPECT_EQ(text.right(), 99 - (12 + 2 * m));

    // Vertical tabs lay out in their rotated frame.
    QStyleOptionTab west = tabOption(QTabBar::RoundedWest);
    west.rect = QRect(5, 40, 30, 100);
    flat->tabLayout(&west, nullptr, &text, &icon);
    // The west tab is 30 x 100; layout runs in the rotated 100 x 30 frame at the origin, so the
    // text starts at m rather than 5 + m.
    EXPECT_EQ(text.left(), m);
    EXPECT_EQ(text.right(), 99 - m);

    // Right to left: the horizontal text rectangle is mirrored once.
    QStyleOptionTab rtl = plain;
    rtl.direction = Qt::RightToLeft;
    rtl.leftButtonSize = QSize(10, 10);
    rtl.rightButtonSize = QSize();
    flat->tabLayout(&rtl, nullptr, &text, &icon);
    // Unmirrored the text would span 10 + 2m to 99 - m; after the single mirror the button's room
    // is on the right, giving 4 to 81 at 1.0.
    EXPECT_EQ(text.right(), 99 - (10 + 2 * m));
    EXPECT_EQ(text.left(), m);
}

TEST_P(UiFlatMetrics, SpinBoxAndComboBoxParts)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    QStyleOptionSpinBox spin;
    spin.rect = QRect(10, 10, 80, 24);
    spin.frame = true;
    spin.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    // The up and down parts each report the whole box, so painting can cover it; the hit test
    // below keeps presses out of them.
    for (const auto sc : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown, QStyle::SC_SpinBoxFrame})
        EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, sc), spin.rect) << sc;
    // With a frame the field is inset 2 at the left, right and bottom, and 0 at the top, of the
    // 10..89 x 10..33 box.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField),
              QRect(QPoint(12, 10), QPoint(87, 31)));
    spin.frame = false;
    // Without a frame the field is inset 1 horizontally and grows 1 above and 1 below the box.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField),
              QRect(QPoint(11, 9), QPoint(88, 32)));

    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 120, 24);
    // qRound rounds 1.5 to 2, so a is 1, 2 and 2, and m is 16, 24 and 32 at the three scales.
    const int a = qRound(1 * scale);
    const int m = qRound(16 * scale);
    // The edit field's inset comes from the style's own frame width, so the test follows that
    // metric rather than fixing it.
    const int fw = skin->pixelMetric(QStyle::PM_DefaultFrameWidth, &combo);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow),
              QRect(QPoint(119 - m, a), QPoint(118, 23 - a)));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField),
              QRect(QPoint(fw, fw), QPoint(119 - m, 23 - fw)));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxFrame), combo.rect);
    combo.direction = Qt::RightToLeft;
    // Mirrored, the arrow spans x 1 to m at the left.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow),
              QRect(QPoint(1, a), QPoint(m, 23 - a)));
    // A wrong option gets Qt's common answer.
    QStyleOptionComplex plain;
    plain.rect = QRect(0, 0, 50, 20);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &plain, QStyle::SC_ComboBoxArrow),
              skin->QCommonStyle::subControlRect(QStyle::CC_ComboBox, &plain, QStyle::SC_ComboBoxArrow));
}

TEST_P(UiFlatMetrics, ScrollBarParts)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    // The slider minimum differs by scale (25, 37, 51), so expectations derive from the metric
    // instead of fixing it.
    const int minimum = skin->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    QStyleOptionSlider bar = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 12));
    bar.minimum = 0;
    bar.maximum = 90;
    bar.pageStep = 10;
    bar.sliderPosition = 0;
    // 10 * 200 / 100 = 20, raised to the minimum length when that is larger.
    const int expectedLength = std::max(20, minimum);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider),
              QRect(QPoint(0, 1), QPoint(expectedLength - 1, 10)));
    bar.sliderPosition = 90;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).right(), 199);
    // The flat bar has no arrow buttons, so the line parts are null and the groove is the whole
    // rectangle.
    EXPECT_TRUE(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine).isNull());
    EXPECT_TRUE(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubLine).isNull());
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarGroove), bar.rect);
    // Range 0: the slider covers the whole length.
    bar.maximum = 0;
    bar.sliderPosition = 0;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider),
              QRect(QPoint(0, 1), QPoint(199, 10)));
    // Vertical and right to left.
    QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 12, 300));
    vertical.maximum = 200;
    vertical.pageStep = 100;
    vertical.sliderPosition = 200;
    // 100 * 300 / (200 + 100) = 100 pixels, and the last position puts it at 200..299.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &vertical, QStyle::SC_ScrollBarSlider),
              QRect(QPoint(1, 200), QPoint(10, 299)));
    QStyleOptionSlider rtl = sliderOption(Qt::Horizontal, QRect(0, 0, 300, 12));
    rtl.maximum = 200;
    rtl.pageStep = 100;
    rtl.direction = Qt::RightToLeft;
    // Right to left puts position 0 at the right end, 200..299.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &rtl, QStyle::SC_ScrollBarSlider),
              QRect(QPoint(200, 1), QPoint(299, 10)));
    // A disabled scroll bar has no slider.
    rtl.state &= ~QStyle::State_Enabled;
    EXPECT_TRUE(skin->subControlRect(QStyle::CC_ScrollBar, &rtl, QStyle::SC_ScrollBarSlider).isNull());
}

TEST_P(UiFlatMetrics, FullIntScrollRangesDoNotOverflow)
{
    InstalledSkin skin(GetParam(), new ModernStyle);
    // The expected slider width, read at the current scale so the cases stay valid at every scale.
    const int minimum = skin->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    QStyleOptionSlider bar = sliderOption(Qt::Horizontal, QRect(0, 0, 400, 12));
    bar.minimum = INT_MIN;
    bar.maximum = INT_MAX;
    bar.pageStep = INT_MAX;
    struct Case {
        int position;
        int left;
    };
    // Huge ranges get the minimum slider, placed along the whole span.
    const Case cases[] = {{INT_MIN, 0}, {0, (400 - minimum) / 2}, {INT_MAX, 400 - minimum}};
    for (const Case& k : cases) {
        bar.sliderPosition = k.position;
        const QRect slider = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(slider.width(), minimum) << k.position;
        EXPECT_NEAR(slider.left(), k.left, 1) << k.position;
    }
    // A range that fits in int but whose page step does not fit beside it.
    bar.minimum = 0;
    // maximum plus pageStep exceeds INT_MAX here, so any length computed in int would wrap; the
    // slider must still be the minimum at the left.
    bar.maximum = INT_MAX - 10;
    bar.pageStep = INT_MAX;
    bar.sliderPosition = 0;
    const QRect slider = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(slider.width(), minimum);
    EXPECT_EQ(slider.left(), 0);
    // Every part and the hit test of a full-int range with a page step of
    // 1, which Qt's own arithmetic would divide by zero with.
    bar.minimum = INT_MIN;
    bar.maximum = INT_MAX;
    bar.pageStep = 1;
    bar.sliderPosition = 0;
    bar.subControls = QStyle::SC_All;
    for (const auto sc : {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
                          QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast, QStyle::SC_ScrollBarGroove})
        EXPECT_TRUE(bar.rect.contains(skin->subControlRect(QStyle::CC_ScrollBar, &bar, sc)) ||
                    skin->subControlRect(QStyle::CC_ScrollBar, &bar, sc).isEmpty())
            << sc;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).width(), minimum);
    // Position 0 is mid-range, so the slider sits near the middle (187..211 at 1.0, 174..224 at
    // 2.0), and x 200 falls on it at every scale.
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(200, 6)), QStyle::SC_ScrollBarSlider);
    // A page step of INT_MAX over a small range: almost the whole length.
    bar.minimum = 0;
    bar.maximum = 100;
    bar.pageStep = INT_MAX;
    // INT_MAX * 400 / (100 + INT_MAX) is just below 400, and the truncation gives 399.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).width(), 399);
}

TEST_P(UiFlatMetrics, SliderGrooveAndHandle)
{
    const double scale = GetParam();
    InstalledSkin skin(scale, new ModernStyle);
    // Both truncate: 15, 22, 30 and 13, 19, 26 at the three scales, the PM_SliderThickness and
    // PM_SliderControlThickness rows of the metric table.
    const int thickness = static_cast<int>(15 * scale);
    const int control = static_cast<int>(13 * scale);
    QStyleOptionSlider slider = sliderOption(Qt::Horizontal, QRect(10, 5, 200, 30));
    slider.maximum = 100;
    slider.sliderPosition = 100;
    // The groove takes the top thickness rows of the 30-pixel-high slider and its full width.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove),
              QRect(QPoint(10, 5), QPoint(209, 5 + thickness - 1)));
    // The travel space is the length minus the thickness, the PM_SliderSpaceAvailable value (185
    // at 1.0), so a maximal value puts the handle at x 196 there.
    const int space = 200 - thickness;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle),
              QRect(10 + space + 1, 6, control, control));
    slider.upsideDown = true;
    // Upside down, the maximal value maps to the start, x 11.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle),
              QRect(11, 6, control, control));
    QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 30, 120));
    vertical.maximum = 10;
    vertical.sliderPosition = 5;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &vertical, QStyle::SC_SliderGroove),
              QRect(QPoint(0, 0), QPoint(thickness - 1, 119)));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &vertical, QStyle::SC_SliderHandle),
              QRect(1, QStyle::sliderPositionFromValue(0, 10, 5, 120 - thickness) + 1, control, control));
}

// Runs every TEST_P of the suite once per scale in kTableScales.
INSTANTIATE_TEST_SUITE_P(Scales, UiFlatMetrics, ::testing::ValuesIn(kTableScales));

TEST(UiFlatHitTest, SpinBoxPressesLandInTheFieldNeverOnAStep)
{
    // Pixel positions below assume scale 1.0 and the 80 x 24 box.
    InstalledSkin skin(1.0, new ModernStyle);
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 80, 24);
    spin.frame = true;
    spin.subControls = QStyle::SC_All;
    struct Case {
        QPoint at;
        QStyle::SubControl expected;
    };
    // Points are in the option's coordinates with the box at the origin; the frame ring answers
    // for the outer pixels and the point at x 100 is beyond the box.
    const Case cases[] = {
        {QPoint(40, 12), QStyle::SC_SpinBoxEditField}, // middle
        {QPoint(75, 3), QStyle::SC_SpinBoxEditField},  // where an up button would sit
        {QPoint(75, 20), QStyle::SC_SpinBoxEditField}, // where a down button would sit
        {QPoint(0, 12), QStyle::SC_SpinBoxFrame},      // the frame ring
        {QPoint(40, 23), QStyle::SC_SpinBoxFrame},
        {QPoint(100, 12), QStyle::SC_None},            // outside
    };
    for (const Case& k : cases)
        EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_SpinBox, &spin, k.at), k.expected)
            << k.at.x() << "," << k.at.y();
    // The drawing geometry still gives up and down the whole box.
    EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp), spin.rect);

    // A real spin box under the flat style does not step on a click.
    QSpinBox box;
    box.setStyle(skin.style());
    box.setRange(0, 100);
    box.setValue(50);
    box.resize(80, 24);
    // show() gives the widget real geometry before QTest delivers the clicks.
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(75, 4));
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(75, 20));
    EXPECT_EQ(box.value(), 50);
}

TEST(UiFlatHitTest, ScrollBarAndSliderGoToTheSkinnedHitTest)
{
    InstalledSkin skin(1.0, new ModernStyle);
    QStyleOptionSlider bar = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 12));
    bar.maximum = 90;
    bar.pageStep = 10;
    bar.subControls = QStyle::SC_All;
    // At position 0 the slider spans x 0 to 24 at 1.0, so x 5 hits it, through the skinned hit
    // test.
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(5, 6)), QStyle::SC_ScrollBarSlider);
    QStyleOptionSlider slider = sliderOption(Qt::Horizontal, QRect(0, 0, 200, 20));
    slider.maximum = 100;
    slider.subControls = QStyle::SC_All;
    // At value 0 the slider handle is the 13-pixel square at (1, 1), which contains (5, 5).
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_Slider, &slider, QPoint(5, 5)), QStyle::SC_SliderHandle);
}

} // namespace

namespace {

TEST(UiFlatBadInput, MissingOptionsAndWidgetsNeverCrash)
{
    // 1.5 is used so that scaled values here go through truncation.
    InstalledSkin skin(1.5, new ModernStyle);
    for (const auto type : {QStyle::CT_PushButton, QStyle::CT_ComboBox, QStyle::CT_MenuItem, QStyle::CT_MenuBarItem,
                            QStyle::CT_Slider, QStyle::CT_ScrollBar, QStyle::CT_SpinBox, QStyle::CT_HeaderSection})
        EXPECT_GE(skin->sizeFromContents(type, nullptr, QSize(10, 10), nullptr).width(), 0) << type;
    for (const auto control : {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar, QStyle::CC_Slider}) {
        for (const auto sc : {QStyle::SC_SpinBoxUp, QStyle::SC_ComboBoxArrow, QStyle::SC_ScrollBarSlider,
                              QStyle::SC_SliderHandle})
            skin->subControlRect(control, nullptr, sc, nullptr);
        // With no option there is nothing to hit, so every control answers SC_None.
        EXPECT_EQ(skin->hitTestComplexControl(control, nullptr, QPoint(1, 1), nullptr), QStyle::SC_None) << control;
    }
    for (const auto element : {QStyle::SE_HeaderLabel, QStyle::SE_TabBarTabText, QStyle::SE_ToolBarHandle,
                               static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + 3)})
        EXPECT_TRUE(skin->subElementRect(element, nullptr, nullptr).isNull()) << element;
    // A real scroll bar over the full int range, painted and clicked.
    QScrollBar scrollBar(Qt::Horizontal);
    scrollBar.setStyle(skin.style());
    // The same full-int range and page step of 1 as in the overflow test, now through a widget's
    // own painting and mouse handling.
    scrollBar.setRange(INT_MIN, INT_MAX);
    scrollBar.setPageStep(1);
    scrollBar.resize(300, 14);
    EXPECT_FALSE(scrollBar.grab().isNull());
    // The slider sits at the centre, so x 250 of 300 is to its right; left-click absolute
    // positioning is on in the hint table, so the value moves above 0 either way.
    QTest::mouseClick(&scrollBar, Qt::LeftButton, Qt::NoModifier, QPoint(250, 7));
    EXPECT_GT(scrollBar.value(), 0);
    const ModernStyle* flat = static_cast<ModernStyle*>(skin.style());
    // Null option and out-pointers must be tolerated; only the calls' return is required.
    flat->tabLayout(nullptr, nullptr, nullptr, nullptr);
    flat->PrintPixmapFromCache(nullptr, QStringLiteral(":/nothing.png"), QPointF());
    QStyleHintReturnMask mask;
    // The mask hint answers 1 even without an option, leaving the mask region untouched.
    EXPECT_EQ(skin->styleHint(QStyle::SH_WindowFrame_Mask, nullptr, nullptr, &mask), 1);
    // A scroll bar whose page step is negative or whose length is zero
    // still gets a rectangle inside itself or none.
    QStyleOptionSlider bar = sliderOption(Qt::Horizontal, QRect(0, 0, 0, 12));
    bar.maximum = 10;
    bar.pageStep = -5;
    const QRect slider = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
    EXPECT_LE(slider.width(), 0);
    // Page steps that would divide by zero: the minimum slider.
    const int minimum = skin->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    bar.rect = QRect(0, 0, 200, 12);
    struct Case {
        int minimum;
        int maximum;
        int pageStep;
    };
    // The three cases are a negative page step, an inverted range (minimum above maximum) and a
    // zero page step; each would otherwise divide by zero or go negative.
    for (const Case& k : {Case{0, 5, -5}, Case{10, 0, 10}, Case{0, 10, 0}}) {
        bar.subControls = QStyle::SC_All;
        // These two queries run before the fields are set, so they see the previous case's values,
        // the first time the zero-width setup's range with the widened rectangle.
        for (const auto sc : {QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage})
            skin->subControlRect(QStyle::CC_ScrollBar, &bar, sc);
        bar.minimum = k.minimum;
        bar.maximum = k.maximum;
        bar.pageStep = k.pageStep;
        // The position is put at the case's minimum, so even the inverted range starts at one end
        // of it.
        bar.sliderPosition = k.minimum;
        const QRect r = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
        // Each degenerate case must fall back to exactly the minimum length and lie inside the
        // 200-pixel bar.
        EXPECT_EQ(r.width(), minimum) << k.minimum << ".." << k.maximum << " step " << k.pageStep;
        EXPECT_TRUE(bar.rect.contains(r)) << k.minimum << ".." << k.maximum << " step " << k.pageStep;
    }
}

} // namespace
