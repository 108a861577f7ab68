// Sub-element and sub-control geometry of the skinned style, with
// right-to-left mirroring and hit tests, as tables of cases at the scales
// 1.0, 1.5 and 2.0.

#include "BaseStyle.h"
#include "SkinStyleFixture.h"

#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QStyleOption>
#include <QToolBar>

#include <gtest/gtest.h>

#include <climits>

using namespace Selvo::Style;
using UiTest::InstalledSkin;

namespace {

// Rectangles by their corners, as the layouts are worked out.
QRect corners(int x1, int y1, int x2, int y2)
{
    // QRect(QPoint, QPoint) takes both corners inclusive, so corners(1, 1, 40, 18) is 40 pixels
    // wide and 18 high.
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// ---- Spin box ---------------------------------------------------------------

struct SpinCase {
    // The installed scale; the rest is the option given to the style and the three rectangles
    // expected back, the buttons' ones empty when there are none.
    double scale;
    bool frame;
    QAbstractSpinBox::ButtonSymbols symbols;
    Qt::LayoutDirection direction;
    QRect edit;
    QRect up;
    QRect down;
};

TEST(UiSkinGeometry, SpinBox)
{
    const auto ltr = Qt::LeftToRight;
    const auto rtl = Qt::RightToLeft;
    const auto arrows = QAbstractSpinBox::UpDownArrows;
    const SpinCase cases[] = {
        // 60 x 20: frame 1 × s, buttons odd 18 × s wide, halves of 10 rows.
        {1.0, true, arrows, ltr, corners(1, 1, 40, 18), corners(41, 0, 59, 9), corners(41, 10, 59, 19)},
        {1.5, true, arrows, ltr, corners(1, 1, 32, 18), corners(33, 0, 59, 9), corners(33, 10, 59, 19)},
        {2.0, true, arrows, ltr, corners(2, 2, 22, 17), corners(23, 0, 59, 9), corners(23, 10, 59, 19)},
        // Without frame one pixel at any scale.
        {2.0, false, arrows, ltr, corners(1, 1, 22, 18), corners(23, 0, 59, 9), corners(23, 10, 59, 19)},
        // Without buttons the field takes the frame on the right too.
        {1.0, true, QAbstractSpinBox::NoButtons, ltr, corners(1, 1, 58, 18), QRect(), QRect()},
        {2.0, true, QAbstractSpinBox::NoButtons, ltr, corners(2, 2, 57, 17), QRect(), QRect()},
        // Right to left: buttons on the left, mirrored once.
        {1.0, true, arrows, rtl, corners(19, 1, 58, 18), corners(0, 0, 18, 9), corners(0, 10, 18, 19)},
        {1.5, true, arrows, rtl, corners(27, 1, 58, 18), corners(0, 0, 26, 9), corners(0, 10, 26, 19)},
    };
    for (const SpinCase& c : cases) {
        // A new guard per row, so each row runs under its own scale and the skin is removed when
        // the iteration ends.
        InstalledSkin skin(c.scale);
        QStyleOptionSpinBox spin;
        spin.rect = QRect(0, 0, 60, 20);
        spin.frame = c.frame;
        spin.buttonSymbols = c.symbols;
        spin.direction = c.direction;
        // One label for all checks of the row, naming scale, frame, symbols and direction.
        const auto label = testing::Message() << c.scale << (c.frame ? " frame" : " flat") << " " << c.symbols
                                              << " dir " << c.direction;
        EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField), c.edit) << label;
        EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp), c.up) << label;
        EXPECT_EQ(skin->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown), c.down) << label;
        // Hits land on the buttons through the common hit test.
        if (c.up.isValid()) {
            // The centre of each expected button must hit that button, so hitTestComplexControl
            // has to agree with subControlRect.
            EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_SpinBox, &spin, c.up.center()), QStyle::SC_SpinBoxUp)
                << label;
            EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_SpinBox, &spin, c.down.center()),
                      QStyle::SC_SpinBoxDown)
                << label;
        }
    }
}

// ---- Combo box --------------------------------------------------------------

TEST(UiSkinGeometry, ComboBox)
{
    // A 100 by 20 combo box: edit field and arrow per scale and direction. Right to left mirrors
    // with x becoming 99 − x, so the arrow's 81..99 at 1.0 turns into 0..18, and at 2.0 61..99
    // into 0..38.
    struct Case {
        double scale;
        Qt::LayoutDirection direction;
        QRect edit;
        QRect arrow;
    };
    const Case cases[] = {
        {1.0, Qt::LeftToRight, corners(2, 2, 78, 17), corners(81, 0, 99, 19)},
        {1.5, Qt::LeftToRight, corners(3, 3, 67, 16), corners(71, 0, 99, 19)},
        {2.0, Qt::LeftToRight, corners(4, 4, 56, 15), corners(61, 0, 99, 19)},
        {1.0, Qt::RightToLeft, corners(21, 2, 97, 17), corners(0, 0, 18, 19)},
        {2.0, Qt::RightToLeft, corners(43, 4, 95, 15), corners(0, 0, 38, 19)},
    };
    for (const Case& c : cases) {
        InstalledSkin skin(c.scale);
        QStyleOptionComboBox combo;
        combo.rect = QRect(0, 0, 100, 20);
        combo.direction = c.direction;
        EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField), c.edit)
            << c.scale << " " << c.direction;
        EXPECT_EQ(skin->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow), c.arrow)
            << c.scale << " " << c.direction;
        // Hit at the arrow's centre, in both directions.
        EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ComboBox, &combo, c.arrow.center()),
                  QStyle::SC_ComboBoxArrow);
    }
}

// ---- Scroll bar ---------------------------------------------------------------

struct ScrollCase {
    // Printed as the row's label and used in the generated test name.
    const char* name;
    double scale;
    int length; // along the bar
    int minimum, maximum, pageStep, position;
    bool enabled;
    // Null leaves the widget without a selvoShapeProperty; "ScrollOver" sets it.
    const char* shape;
    Qt::LayoutDirection direction;
    // Spans along the bar: sub-line, add-line, sub-page, add-page, slider,
    // groove; {1, 0} is empty.
    int spans[6][2];
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const ScrollCase& c, std::ostream* os)
{
    *os << c.name;
}

// At 1.0 each line button is 15 long, so on a 200 bar the groove is 15..184, 170 pixels, and pages
// meet at the slider's middle. Disabled shows no slider and splits the pages at 99/100; NoRange
// lets the slider fill the groove; ScrollOver starts the add-line one pixel earlier and ends the
// add-page with it. LargePage's 154.5 truncates to 154, 15..168.
const ScrollCase kScrollCases[] = {
    // 10 × 170 ÷ 100 = 17, below the minimum 19; pages meet at the slider's
    // middle (15 + 9).
    {"MinimumSlider", 1.0, 200, 0, 90, 10, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 23}, {24, 184}, {15, 33}, {15, 184}}},
    {"AtTheEnd", 1.0, 200, 0, 90, 10, 90, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 174}, {175, 184}, {166, 184}, {15, 184}}},
    {"ScrollOver", 1.0, 200, 0, 90, 10, 0, true, "ScrollOver", Qt::LeftToRight,
     {{0, 14}, {184, 199}, {15, 23}, {24, 183}, {15, 33}, {15, 184}}},
    {"Disabled", 1.0, 200, 0, 90, 10, 40, false, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 99}, {100, 184}, {1, 0}, {15, 184}}},
    {"NoRange", 1.0, 200, 5, 5, 10, 5, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 99}, {100, 184}, {15, 184}, {15, 184}}},
    // 1000 × 170 ÷ 1100 = 154.
    {"LargePage", 1.0, 200, 0, 100, 1000, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 91}, {92, 184}, {15, 168}, {15, 184}}},
    // (2^30 − 1) × 170 overflows 32 bits; in 64 bits it is 113 of 170.
    {"PageStepOverflow", 1.0, 200, 0, 1 << 29, (1 << 30) - 1, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 70}, {71, 184}, {15, 127}, {15, 184}}},
    // A range of 2^30 or more gets the minimum slider.
    {"HugeRange", 1.0, 200, 0, 1 << 30, 1 << 29, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 23}, {24, 184}, {15, 33}, {15, 184}}},
    {"HalfIntRange", 1.0, 200, -(1 << 30), 1 << 30, 1000, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 98}, {99, 184}, {90, 108}, {15, 184}}},
    // Qt's own position arithmetic fails for ranges wider than int.
    {"FullIntRange", 1.0, 200, INT_MIN, INT_MAX, 1000, 0, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 98}, {99, 184}, {90, 108}, {15, 184}}},
    {"FullIntRangeAtTheTop", 1.0, 200, INT_MIN, INT_MAX, 1000, INT_MAX, true, nullptr, Qt::LeftToRight,
     {{0, 14}, {185, 199}, {15, 174}, {175, 184}, {166, 184}, {15, 184}}},
    {"RightToLeft", 1.0, 200, 0, 90, 10, 0, true, nullptr, Qt::RightToLeft,
     {{185, 199}, {0, 14}, {176, 184}, {15, 175}, {166, 184}, {15, 184}}},
    // 1.5: extent 21, minimum 27; 10 × 258 ÷ 100 = 25 → 27.
    {"Scale15", 1.5, 300, 0, 90, 10, 0, true, nullptr, Qt::LeftToRight,
     {{0, 20}, {279, 299}, {21, 33}, {34, 278}, {21, 47}, {21, 278}}},
    // 2.0: extent 29, minimum 37.
    {"Scale20", 2.0, 400, 0, 90, 10, 0, true, nullptr, Qt::LeftToRight,
     {{0, 28}, {371, 399}, {29, 46}, {47, 370}, {29, 65}, {29, 370}}},
    {"Scale20Over", 2.0, 400, 0, 90, 10, 0, true, "ScrollOver", Qt::LeftToRight,
     {{0, 28}, {370, 399}, {29, 46}, {47, 369}, {29, 65}, {29, 370}}},
};

// Each row runs once horizontal and once vertical.
class UiSkinScrollBar : public ::testing::TestWithParam<std::tuple<ScrollCase, Qt::Orientation>> {};

TEST_P(UiSkinScrollBar, PartsAlongTheBar)
{
    const ScrollCase& c = std::get<0>(GetParam());
    const Qt::Orientation orientation = std::get<1>(GetParam());
    InstalledSkin skin(c.scale);
    QWidget widget;
    if (c.shape)
        widget.setProperty(selvoShapeProperty, QString::fromLatin1(c.shape));
    // The bar's thickness is the skin's extent at this scale, so every expected rectangle spans
    // the full cross axis.
    const int thickness = skin->pixelMetric(QStyle::PM_ScrollBarExtent);
    QStyleOptionSlider bar;
    bar.orientation = orientation;
    bar.rect = orientation == Qt::Horizontal ? QRect(0, 0, c.length, thickness) : QRect(0, 0, thickness, c.length);
    bar.minimum = c.minimum;
    bar.maximum = c.maximum;
    bar.pageStep = c.pageStep;
    bar.sliderPosition = c.position;
    // Position and value are kept equal, so the row's single position is what the layout sees.
    bar.sliderValue = c.position;
    bar.direction = c.direction;
    // The Disabled row clears State_Enabled, which is what removes its slider.
    bar.state = c.enabled ? QStyle::State_Enabled : QStyle::State_None;
    if (orientation == Qt::Horizontal)
        bar.state |= QStyle::State_Horizontal;
    const QStyle::SubControl parts[] = {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine,
                                        QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage,
                                        QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove};
    // Vertical bars are never mirrored.
    const bool mirrored = c.direction == Qt::RightToLeft && orientation == Qt::Horizontal;
    for (int i = 0; i < 6; ++i) {
        int from = c.spans[i][0];
        int to = c.spans[i][1];
        // Example: the RightToLeft row's sub-line {185, 199} becomes, vertically, {199 − 199, 199
        // − 185} = {0, 14}. Empty spans, {1, 0}, fail from <= to and stay empty.
        if (c.direction == Qt::RightToLeft && !mirrored && from <= to) {
            // The table gives the mirrored spans; vertical bars keep the
            // logical ones.
            std::swap(from, to);
            from = c.length - 1 - from;
            to = c.length - 1 - to;
        }
        QRect expected;
        // An empty span leaves expected as a null QRect, which is invalid.
        if (from <= to) {
            expected = orientation == Qt::Horizontal ? corners(from, 0, to, thickness - 1)
                                                     : corners(0, from, thickness - 1, to);
        }
        const QRect actual = skin->subControlRect(QStyle::CC_ScrollBar, &bar, parts[i], &widget);
        // For an empty part only invalidity is required, not any particular position.
        if (expected.isValid())
            EXPECT_EQ(actual, expected) << "part " << i;
        else
            EXPECT_FALSE(actual.isValid()) << "part " << i << " " << actual.x() << "," << actual.width();
    }

    // Hits: the slider wins where it lies over the pages.
    const QRect slider = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, &widget);
    // The slider's corners lie over the pages too, so these two checks show the slider wins the
    // hit where they overlap.
    if (slider.isValid()) {
        EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, slider.topLeft(), &widget),
                  QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, slider.bottomRight(), &widget),
                  QStyle::SC_ScrollBarSlider);
    }
    const QRect subLine = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubLine, &widget);
    const QRect addLine = skin->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine, &widget);
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, subLine.center(), &widget),
              QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, addLine.center(), &widget),
              QStyle::SC_ScrollBarAddLine);
    // A point outside the bar hits nothing.
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(-5, -5), &widget), QStyle::SC_None);
}

// Combine yields every row in both orientations; the name comes from the index and the row's name,
// and the index keeps the two orientations apart.
INSTANTIATE_TEST_SUITE_P(UiGeometry, UiSkinScrollBar,
                         ::testing::Combine(::testing::ValuesIn(kScrollCases),
                                            ::testing::Values(Qt::Horizontal, Qt::Vertical)),
                         [](const auto& info) {
                             return UiTest::caseName(info.index, std::get<0>(info.param).name);
                         });

// ---- Slider -------------------------------------------------------------------

struct SliderCase {
    const char* name;
    double scale;
    Qt::Orientation orientation;
    QSlider::TickPosition ticks;
    int position; // of 0..100
    QRect groove;
    QRect handle;
};

void PrintTo(const SliderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Horizontal rows use a 200 by 30 slider, vertical rows 30 by 200 with the axes swapped. Position
// 0 puts the handle at the start and 100 flush with the end: 200 − 26 = 174 at 1.0, 200 − 52 = 148
// at 2.0. In Plain the handle spans rows 11..18 and the groove 12..17.
const SliderCase kSliderCases[] = {
    // 200 x 30, no ticks: thickness 8 centred (y0 = 11), groove inset 1.
    {"Plain", 1.0, Qt::Horizontal, QSlider::NoTicks, 0, corners(0, 12, 199, 17), QRect(0, 11, 26, 8)},
    {"PlainAtTheEnd", 1.0, Qt::Horizontal, QSlider::NoTicks, 100, corners(0, 12, 199, 17), QRect(174, 11, 26, 8)},
    // Ticks below: natural height 20, y0 = 5; groove at the tick offset 12,
    // handle at 12 − 1.
    {"TicksBelow", 1.0, Qt::Horizontal, QSlider::TicksBelow, 0, corners(0, 17, 199, 22), QRect(0, 16, 26, 8)},
    {"Scale15", 1.5, Qt::Horizontal, QSlider::NoTicks, 0, corners(0, 10, 199, 18), QRect(0, 9, 39, 11)},
    // 2.0: control 12, thickness 16, inset 2; natural 16 → y0 = 7.
    {"Scale20", 2.0, Qt::Horizontal, QSlider::NoTicks, 100, corners(0, 9, 199, 20), QRect(148, 7, 52, 16)},
    // Ticks on both sides at 2.0 fill 64 > 30 rows: no centring.
    {"Scale20BothTicks", 2.0, Qt::Horizontal, QSlider::TicksBothSides, 0, corners(0, 24, 199, 35),
     QRect(0, 22, 52, 16)},
    {"Vertical", 1.0, Qt::Vertical, QSlider::NoTicks, 0, corners(12, 0, 17, 199), QRect(11, 0, 8, 26)},
    {"VerticalTicksLeft", 1.0, Qt::Vertical, QSlider::TicksLeft, 100, corners(17, 0, 22, 199),
     QRect(16, 174, 8, 26)},
};

class UiSkinSlider : public ::testing::TestWithParam<SliderCase> {};

// Groove and handle per row, the same handle for right to left, and hits on the handle, on the
// groove away from it, and outside.
TEST_P(UiSkinSlider, GrooveHandleAndHits)
{
    const SliderCase& c = GetParam();
    InstalledSkin skin(c.scale);
    QStyleOptionSlider slider;
    slider.orientation = c.orientation;
    slider.tickPosition = c.ticks;
    slider.rect = c.orientation == Qt::Horizontal ? QRect(0, 0, 200, 30) : QRect(0, 0, 30, 200);
    slider.minimum = 0;
    slider.maximum = 100;
    slider.sliderPosition = c.position;
    slider.state = QStyle::State_Enabled;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove), c.groove);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle), c.handle);
    // Slider rectangles are never mirrored.
    slider.direction = Qt::RightToLeft;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle), c.handle);

    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_Slider, &slider, c.handle.center()), QStyle::SC_SliderHandle);
    // A groove point away from the handle.
    const QPoint groovePoint = c.orientation == Qt::Horizontal
                                   ? QPoint(c.position == 0 ? 150 : 40, c.groove.center().y())
                                   : QPoint(c.groove.center().x(), c.position == 0 ? 150 : 40);
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_Slider, &slider, groovePoint), QStyle::SC_SliderGroove);
    // A point outside the slider hits nothing.
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_Slider, &slider, QPoint(500, 500)), QStyle::SC_None);
}

INSTANTIATE_TEST_SUITE_P(UiGeometry, UiSkinSlider, ::testing::ValuesIn(kSliderCases),
                         [](const auto& info) { return UiTest::caseName(info.index, info.param.name); });

// ---- Group box ----------------------------------------------------------------

class UiSkinGroupBox : public ::testing::TestWithParam<double> {};

TEST_P(UiSkinGroupBox, TitleCheckBoxFrameAndContents)
{
    const double s = GetParam();
    InstalledSkin skin(s);
    QGroupBox widget;
    QStyleOptionGroupBox box;
    box.rect = QRect(0, 0, 300, 120);
    box.text = QStringLiteral("&Options");
    box.textAlignment = Qt::AlignLeft;
    box.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxContents;
    // The title is measured in the widget's font made bold, so fh and tw follow that font.
    QFont bold = widget.font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    const int fh = metrics.height();
    // Width of the text with its mnemonic shown plus one trailing space.
    const int tw = metrics.size(Qt::TextShowMnemonic, box.text + QLatin1Char(' ')).width();
    // Truncated: 8 at 1.0, 12 at 1.5, 16 at 2.0.
    const int inset = int(8 * s);

    // Without a check box both answers are the title.
    const QRect title(inset, 0, tw, fh);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, &widget), title);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxCheckBox, &widget), title);
    // Right to left puts the title the same inset from the right edge: 300 − inset − tw.
    box.direction = Qt::RightToLeft;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, &widget),
              QRect(300 - inset - tw, 0, tw, fh));
    box.direction = Qt::LeftToRight;

    // With a check box: indicator, then the label k − 2 further.
    box.subControls |= QStyle::SC_GroupBoxCheckBox;
    const int iw = skin->pixelMetric(QStyle::PM_IndicatorWidth);
    const int ih = skin->pixelMetric(QStyle::PM_IndicatorHeight);
    // The indicator's share of the row; the label then starts at inset + k − 2.
    const int k = iw + skin->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 1;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxCheckBox, &widget),
              QRect(inset, (fh - ih) / 2, iw, ih));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, &widget),
              QRect(inset + k - 2, 0, tw, fh));
    box.direction = Qt::RightToLeft;
    // Right to left, check box and title together, tw + k wide, end inset from the right edge; the
    // title takes the left part and the indicator sits at the group's right end.
    const int totalLeft = 300 - inset - (tw + k);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxCheckBox, &widget),
              QRect(totalLeft + tw + k - 1 - iw, (fh - ih) / 2, iw, ih));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, &widget),
              QRect(totalLeft, 0, tw, fh));
    box.direction = Qt::LeftToRight;

    // Frame from half the option font's height; contents inside the frame
    // width below the title.
    const int th = box.fontMetrics.height();
    const int fw = skin->pixelMetric(QStyle::PM_DefaultFrameWidth);
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxFrame, &widget),
              corners(0, th / 2, 299, 119));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxContents, &widget),
              corners(fw, th + fw, 299 - fw, 119 - fw));
    // A flat box drops the frame width from the contents on every side.
    box.features = QStyleOptionFrame::Flat;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxContents, &widget),
              corners(0, th, 299, 119));
    // Untitled: no room for a title.
    box.features = QStyleOptionFrame::None;
    box.text.clear();
    box.subControls &= ~QStyle::SC_GroupBoxCheckBox;
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxFrame, &widget),
              corners(0, 0, 299, 119));
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxContents, &widget),
              corners(fw, fw, 299 - fw, 119 - fw));

    // Without a widget to measure the title with, the common style's.
    box.text = QStringLiteral("Options");
    EXPECT_EQ(skin->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, nullptr),
              QCommonStyle().subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, nullptr));
}

// Every group-box check runs at each of the table scales.
INSTANTIATE_TEST_SUITE_P(UiGeometry, UiSkinGroupBox, ::testing::ValuesIn(UiTest::kTableScales));

// ---- Sub-elements ---------------------------------------------------------------

class UiSkinElements : public ::testing::TestWithParam<double> {
protected:
    double scale() const { return GetParam(); }
};

// The radio indicator is Qt's rectangle grown by one pixel in width and height, centred vertically
// in the 30 rows, and moved to the right for right to left through visualRect.
TEST_P(UiSkinElements, RadioIndicatorIsOnePixelLargerInBothDirections)
{
    InstalledSkin skin(scale());
    QStyleOptionButton radio;
    radio.rect = QRect(0, 0, 120, 30);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        radio.direction = direction;
        // Qt's rectangle from the skin's indicator metrics.
        const int w = skin->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
        const int h = skin->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
        QRect logical(0, (30 - h) / 2, w + 1, h + 1);
        const QRect expected = QStyle::visualRect(direction, radio.rect, logical);
        EXPECT_EQ(skin->subElementRect(QStyle::SE_RadioButtonIndicator, &radio), expected) << direction;
    }
}

// Groove, contents and label of a progress bar each cover the whole rectangle given, offset
// included.
TEST_P(UiSkinElements, ProgressBarPartsFillTheBar)
{
    InstalledSkin skin(scale());
    QStyleOptionProgressBar bar;
    bar.rect = QRect(3, 4, 150, 19);
    for (const auto element : {QStyle::SE_ProgressBarGroove, QStyle::SE_ProgressBarContents,
                               QStyle::SE_ProgressBarLabel})
        EXPECT_EQ(skin->subElementRect(element, &bar), bar.rect);
}

TEST_P(UiSkinElements, HeaderLabelLosesAPixelEachSide)
{
    InstalledSkin skin(scale());
    QStyleOptionHeader header;
    header.rect = QRect(0, 0, 100, 24);
    header.text = QStringLiteral("Name");
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        header.direction = direction;
        header.sortIndicator = QStyleOptionHeader::SortDown;
        header.state = QStyle::State_Horizontal;
        // Qt's rectangle from the skin's margin, less a pixel on both sides.
        const int margin = skin->pixelMetric(QStyle::PM_HeaderMargin);
        // Calling QCommonStyle:: explicitly skips the skin's override and gives Qt's own answer,
        // worked out with the skin's metrics.
        const QRect qt = skin->QCommonStyle::subElementRect(QStyle::SE_HeaderLabel, &header, nullptr);
        // The label's top at the margin shows Qt's rectangle used the skin's header margin.
        EXPECT_EQ(qt.top(), margin);
        EXPECT_EQ(skin->subElementRect(QStyle::SE_HeaderLabel, &header), qt.adjusted(1, 0, -1, 0)) << direction;
    }
}

// Tab widget contents: the pane itself for line width 0, the pane inset 2 on each side for line
// width 1, and the pane one pixel shorter at the top when the widget has the ScrollOver shape.
TEST_P(UiSkinElements, TabWidgetContents)
{
    InstalledSkin skin(scale());
    QStyleOptionTabWidgetFrame frame;
    frame.rect = QRect(0, 0, 300, 200);
    frame.tabBarSize = QSize(80, 24);
    frame.shape = QTabBar::RoundedNorth;
    // A lambda so the pane is worked out again after each change of the option.
    const auto pane = [&] { return skin->QCommonStyle::subElementRect(QStyle::SE_TabWidgetTabPane, &frame, nullptr); };
    frame.lineWidth = 0;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabWidgetTabContents, &frame), pane());
    frame.lineWidth = 1;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabWidgetTabContents, &frame), pane().adjusted(2, 2, -2, -2));
    QWidget over;
    over.setProperty(selvoShapeProperty, QStringLiteral("ScrollOver"));
    // Line width is still 1 here, yet the ScrollOver shape replaces the inset of 2 with a single
    // pixel at the top.
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, &over), pane().adjusted(0, 1, 0, 0));
}

// Layout item: the rectangle itself for a frame alone; with a label or a check box, in either
// direction, its top moves down 2.
TEST_P(UiSkinElements, GroupBoxLayoutItem)
{
    InstalledSkin skin(scale());
    QStyleOptionGroupBox box;
    box.rect = QRect(5, 6, 200, 100);
    box.subControls = QStyle::SC_GroupBoxFrame;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_GroupBoxLayoutItem, &box), box.rect);
    box.subControls |= QStyle::SC_GroupBoxLabel;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_GroupBoxLayoutItem, &box), box.rect.adjusted(0, 2, 0, 0));
    box.subControls = QStyle::SC_GroupBoxCheckBox;
    box.direction = Qt::RightToLeft;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_GroupBoxLayoutItem, &box), box.rect.adjusted(0, 2, 0, 0));
}

// The handle starts at the widget's left and top margins and is extent thick. Along the bar it
// runs 40 − 6 high when horizontal and 200 − 5 wide otherwise, from the bottom and right margins.
TEST_P(UiSkinElements, ToolBarHandleFromTheWidgetsMargins)
{
    InstalledSkin skin(scale());
    const int extent = skin->pixelMetric(QStyle::PM_ToolBarHandleExtent);
    QWidget widget;
    widget.setContentsMargins(3, 4, 5, 6);
    QStyleOption option;
    option.rect = QRect(0, 0, 200, 40);
    option.state = QStyle::State_Horizontal;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &option, &widget), QRect(3, 4, extent, 40 - 6));
    option.state = QStyle::State_None;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &option, &widget), QRect(3, 4, 200 - 5, extent));
    // A tool-bar option and a missing widget: Qt's rectangle.
    QStyleOptionToolBar bar;
    bar.rect = option.rect;
    bar.features = QStyleOptionToolBar::Movable;
    bar.state = QStyle::State_Horizontal;
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &bar, &widget),
              skin->QCommonStyle::subElementRect(QStyle::SE_ToolBarHandle, &bar, &widget));
    EXPECT_EQ(skin->subElementRect(QStyle::SE_ToolBarHandle, &option, nullptr),
              skin->QCommonStyle::subElementRect(QStyle::SE_ToolBarHandle, &option, nullptr));
}

// Ten custom sub-elements, SE_CustomBase + 1 to + 10, answer fixed rectangles scaled by the
// installed scale and truncated, but only for a complex option; pieces 5 and 10 keep some numbers
// unscaled. The option's own rectangle plays no part.
TEST_P(UiSkinElements, ColourPairPiecesFollowTheInstalledScale)
{
    const double g = scale();
    InstalledSkin skin(g);
    const struct {
        int n;
        QRect rect;
    } pieces[] = {
        {1, QRect(int(2 * g), int(3 * g), int(39 * g), int(39 * g))},
        {2, QRect(int(21 * g), int(23 * g), int(38 * g), int(38 * g))},
        {3, QRect(int(1 * g), int(48 * g), int(9 * g), int(9 * g))},
        {4, QRect(int(7 * g), int(53 * g), int(8 * g), int(8 * g))},
        {5, QRect(int(42 * g), int(1 * g), 25, 22)},
        {6, QRect(int(2 * g), int(2 * g), int(19 * g), int(19 * g))},
        {7, QRect(int(16 * g), int(16 * g), int(18 * g), int(18 * g))},
        {8, QRect(int(1 * g), int(24 * g), int(7 * g), int(7 * g))},
        {9, QRect(int(5 * g), int(28 * g), int(6 * g), int(6 * g))},
        {10, QRect(int(24 * g), 0, 14, 14)},
    };
    QStyleOptionComplex complex;
    complex.rect = QRect(100, 100, 80, 80);
    complex.direction = Qt::RightToLeft; // returned as they are
    const QStyleOption plain;
    for (const auto& piece : pieces) {
        const auto element = static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + piece.n);
        EXPECT_EQ(skin->subElementRect(element, &complex), piece.rect) << piece.n;
        // A plain QStyleOption or a null one gives an empty rectangle.
        EXPECT_EQ(skin->subElementRect(element, &plain), QRect()) << piece.n;
        EXPECT_EQ(skin->subElementRect(element, nullptr), QRect()) << piece.n;
    }
    // A fixed-size piece stays so at any scale; the numbers at 1.5 as a check.
    if (g == 1.5) {
        EXPECT_EQ(skin->subElementRect(static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + 1), &complex),
                  QRect(3, 4, 58, 58));
        EXPECT_EQ(skin->subElementRect(static_cast<QStyle::SubElement>(QStyle::SE_CustomBase + 5), &complex),
                  QRect(63, 1, 25, 22));
    }
}

INSTANTIATE_TEST_SUITE_P(UiGeometry, UiSkinElements, ::testing::ValuesIn(UiTest::kTableScales));

// ---- Tabs -----------------------------------------------------------------------

struct TabButtonCase {
    const char* name;
    QTabBar::Shape shape;
    QRect tab;
    Qt::LayoutDirection direction;
    QRect left;
    QRect right;
};

void PrintTo(const TabButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

// At 1.0 with 16 x 16 buttons: padding 4, centred across the tab.
const TabButtonCase kTabButtonCases[] = {
    {"North", QTabBar::RoundedNorth, QRect(0, 0, 100, 30), Qt::LeftToRight, QRect(4, 7, 16, 16),
     QRect(79, 7, 16, 16)},
    {"NorthRightToLeft", QTabBar::RoundedNorth, QRect(0, 0, 100, 30), Qt::RightToLeft, QRect(80, 7, 16, 16),
     QRect(5, 7, 16, 16)},
    {"SouthTriangular", QTabBar::TriangularSouth, QRect(0, 0, 100, 31), Qt::LeftToRight, QRect(4, 8, 16, 16),
     QRect(79, 8, 16, 16)},
    {"West", QTabBar::RoundedWest, QRect(0, 0, 30, 100), Qt::LeftToRight, QRect(7, 80, 16, 16),
     QRect(7, 4, 16, 16)},
    {"East", QTabBar::RoundedEast, QRect(0, 0, 30, 100), Qt::LeftToRight, QRect(7, 4, 16, 16),
     QRect(7, 80, 16, 16)},
};

class UiSkinTabButtons : public ::testing::TestWithParam<TabButtonCase> {};

// In a 100 by 30 north tab the buttons sit (30 − 16) / 2 = 7 rows down, the left one 4 in, the
// right one ending at 94. Right to left mirrors them, x becoming 99 − x, so the left button's
// 4..19 becomes 80..95. West tabs put the left button at the bottom, east tabs at the top.
TEST_P(UiSkinTabButtons, PlacedAtTheEnds)
{
    const TabButtonCase& c = GetParam();
    // Scale 1.0 only; the padding at other scales is checked by the next test.
    InstalledSkin skin(1.0);
    QStyleOptionTab tab;
    tab.shape = c.shape;
    tab.rect = c.tab;
    tab.direction = c.direction;
    tab.leftButtonSize = QSize(16, 16);
    tab.rightButtonSize = QSize(16, 16);
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabLeftButton, &tab), c.left);
    EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabRightButton, &tab), c.right);
}

INSTANTIATE_TEST_SUITE_P(UiGeometry, UiSkinTabButtons, ::testing::ValuesIn(kTabButtonCases),
                         [](const auto& info) { return UiTest::caseName(info.index, info.param.name); });

// The tab-button padding follows the installed scale.
TEST(UiSkinGeometry, TabButtonPaddingScales)
{
    // Left button int(4 × s) across and (40 − 20) / 2 = 10 down at every scale.
    for (const double s : UiTest::kTableScales) {
        InstalledSkin skin(s);
        QStyleOptionTab tab;
        tab.shape = QTabBar::RoundedNorth;
        tab.rect = QRect(0, 0, 200, 40);
        tab.leftButtonSize = QSize(20, 20);
        EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabLeftButton, &tab), QRect(int(4 * s), 10, 20, 20)) << s;
    }
}

TEST(UiSkinGeometry, TabLayoutTextAndIcon)
{
    for (const double s : UiTest::kTableScales) {
        InstalledSkin skin(s);
        // pad is the button padding, hpad half of int(24 × s) (12 at 1.0, 18 at 1.5), v the
        // vertical room added half above and half below the tab.
        const int pad = int(4 * s);
        const int hpad = int(24 * s) / 2;
        const int v = int(6 * s);
        QStyleOptionTab tab;
        tab.shape = QTabBar::RoundedNorth;
        tab.rect = QRect(0, 0, 160, 30);
        tab.text = QStringLiteral("Layers");
        tab.state = QStyle::State_Enabled;
        QRect text;
        QRect icon;
        // Text only: the tab's half space on both sides.
        skin->tabLayout(&tab, nullptr, &text, &icon);
        // At 1.0 v is 6, so the text rectangle runs from row −3 to 32, beyond the 30-row tab.
        EXPECT_EQ(text, corners(hpad, -v / 2, 159 - hpad, 29 + v / 2)) << s;
        EXPECT_TRUE(icon.isNull());
        EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabText, &tab), text);

        // A left button and an icon push the text right.
        tab.leftButtonSize = QSize(16, 16);
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        tab.icon = QIcon(picture);
        tab.iconSize = QSize(16, 16);
        skin->tabLayout(&tab, nullptr, &text, &icon);
        // The left button with padding on both sides, 24 at 1.0.
        const int lm = 16 + 2 * pad;
        // The icon is centred on the text rectangle's middle row, plus one; −v / 2 and v / 2
        // cancel under C++ truncation even for v = 9 at 1.5, so this is 29 / 2 − 8 + 1 = 7 at each
        // scale.
        const int iconTop = (-v / 2 + 29 + v / 2) / 2 - 8 + 1;
        EXPECT_EQ(icon, QRect(lm, iconTop, 16, 16)) << s;
        // The text clears the icon and one more padding unless hpad is larger: at 1.0, max(24 + 16
        // + 4, 12) = 44.
        const int textLeft = std::max(lm + 16 + pad, hpad);
        EXPECT_EQ(text, corners(textLeft, -v / 2, 159 - hpad, 29 + v / 2)) << s;

        // Right to left: both mirrored within the tab, once.
        tab.direction = Qt::RightToLeft;
        skin->tabLayout(&tab, nullptr, &text, &icon);
        // Mirrored within the 160-pixel tab: at 1.0 the icon moves to 160 − 24 − 16 = 120.
        EXPECT_EQ(icon, QRect(160 - lm - 16, iconTop, 16, 16)) << s;
        EXPECT_EQ(text, corners(hpad, -v / 2, 159 - textLeft, 29 + v / 2)) << s;
        // subElementRect must agree with tabLayout in this direction too.
        EXPECT_EQ(skin->subElementRect(QStyle::SE_TabBarTabText, &tab), text);
        EXPECT_FALSE(text.intersects(icon)) << s;
    }
}

TEST(UiSkinGeometry, VerticalTabLayoutIsInTheRotatedFrame)
{
    InstalledSkin skin(1.0);
    QStyleOptionTab tab;
    tab.shape = QTabBar::TriangularWest;
    tab.rect = QRect(10, 50, 30, 120); // rotated: 120 x 30 at the origin
    tab.text = QStringLiteral("Side");
    QRect text;
    QRect icon;
    // The text rectangle comes back in the rotated frame at the origin, so the tab's offset (10,
    // 50) does not appear in it.
    skin->tabLayout(&tab, nullptr, &text, &icon);
    // Triangular tabs pad their text by 2; vertical space 7 → 3 each way.
    EXPECT_EQ(text, corners(4, -3, 115, 32));
}

// ---- Requests without option --------------------------------------------------

TEST(UiSkinGeometry, NullOptionNeverCrashes)
{
    // Every override checked must cope with a null option: sub-elements answer an empty rectangle,
    // sub-controls whatever QCommonStyle answers.
    InstalledSkin skin(1.5);
    const QCommonStyle common;
    const QStyle::SubElement elements[] = {
        QStyle::SE_RadioButtonIndicator, QStyle::SE_ProgressBarGroove,  QStyle::SE_ProgressBarContents,
        QStyle::SE_ProgressBarLabel,     QStyle::SE_HeaderLabel,        QStyle::SE_TabWidgetTabContents,
        QStyle::SE_GroupBoxLayoutItem,   QStyle::SE_TabBarTabLeftButton, QStyle::SE_TabBarTabRightButton,
        QStyle::SE_TabBarTabText,        QStyle::SE_ToolBarHandle,
    };
    for (const auto element : elements)
        EXPECT_EQ(skin->subElementRect(element, nullptr, nullptr), QRect()) << element;
    const QStyle::ComplexControl controls[] = {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar,
                                               QStyle::CC_Slider, QStyle::CC_GroupBox};
    const QStyle::SubControl parts[] = {QStyle::SC_SpinBoxEditField, QStyle::SC_ComboBoxArrow,
                                        QStyle::SC_ScrollBarSlider, QStyle::SC_SliderHandle,
                                        QStyle::SC_GroupBoxLabel};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(skin->subControlRect(controls[i], nullptr, parts[i]),
                  common.subControlRect(controls[i], nullptr, parts[i]));
    }
    // Options of the wrong class are not read as the control's.
    QStyleOptionComplex small;
    small.rect = QRect(0, 0, 50, 50);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(skin->subControlRect(controls[i], &small, parts[i]),
                  common.subControlRect(controls[i], &small, parts[i]));
    }
    // Hit testing the slider with that option must match QCommonStyle as well.
    EXPECT_EQ(skin->hitTestComplexControl(QStyle::CC_Slider, &small, QPoint(5, 5)),
              common.hitTestComplexControl(QStyle::CC_Slider, &small, QPoint(5, 5)));
}

} // namespace
