// Painting utilities: colour mixing, arrows, the painter guard, cache keys
// and the tool-bar handle.

#include "BaseStyle.h"
#include "StyleConstants.h"
#include "StylePainting.h"
#include "UiResources.h"
#include "UiTestSupport.h"

#include <QCommonStyle>
#include <QFile>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace Selvo::Style;

namespace {

// Draws one arrow onto a recording device and returns the lines it captured, so a test can compare
// the exact drawing calls of DrawArrow. The painter is ended before reading, so the device holds
// the finished drawing.
std::vector<QLine> arrowLines(QPoint point, int rows, int offset, eArrowDirection direction)
{
    UiTest::RecordingDevice device;
    QPainter painter(&device);
    DrawArrow(&painter, point, rows, offset, direction);
    painter.end();
    return device.lines();
}

// One arrow case. The expected lines are listed in drawing order: the apex first, then each row
// farther back from it.
struct ArrowCase {
    eArrowDirection direction;
    int offset;
    std::vector<QLine> expected;
};

// Lets the test framework print a case by its direction and offset in failure messages.
void PrintTo(const ArrowCase& c, std::ostream* os) { *os << "direction " << c.direction << " offset " << c.offset; }


// Builds the test name by indexing names with the direction. Case names only come out right while
// Left, Up, Right and Down are the values 0 to 3. For example, ArrowDown with offset 2 gives
// "Down_offset2", which is passed to caseName with the case index.
std::string arrowCaseName(const ::testing::TestParamInfo<ArrowCase>& info)
{
    static const char* const names[] = {"Left", "Up", "Right", "Down"};
    return UiTest::caseName(info.index,
                            std::string(names[info.param.direction]) + "_offset" + std::to_string(info.param.offset));
}

class UiArrows : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(UiArrows, DrawsRowsBackFromTheApex)
{
    const ArrowCase& c = GetParam();
    // The apex at (10,10) with 3 rows gives lines of 1, 3 and 5 pixels, each one pixel farther
    // back. For Down, row two spans x 11 to 9 at y 9. The offset moves the whole arrow along its
    // pointing direction: Down with offset 2 puts the apex at y 12, and Left with offset 2 puts it
    // at x 8.
    EXPECT_EQ(arrowLines(QPoint(10, 10), 3, c.offset, c.direction), c.expected);
}

// The four directions at offset 0 show the row orientation. The two offset cases show that the
// shift follows the direction: down in y for Down, left in x for Left.
INSTANTIATE_TEST_SUITE_P(
    UiDirections, UiArrows,
    ::testing::Values(
        ArrowCase{ArrowDown, 0, {QLine(10, 10, 10, 10), QLine(11, 9, 9, 9), QLine(12, 8, 8, 8)}},
        ArrowCase{ArrowUp, 0, {QLine(10, 10, 10, 10), QLine(9, 11, 11, 11), QLine(8, 12, 12, 12)}},
        ArrowCase{ArrowLeft, 0, {QLine(10, 10, 10, 10), QLine(11, 9, 11, 11), QLine(12, 8, 12, 12)}},
        ArrowCase{ArrowRight, 0, {QLine(10, 10, 10, 10), QLine(9, 11, 9, 9), QLine(8, 12, 8, 8)}},
        ArrowCase{ArrowDown, 2, {QLine(10, 12, 10, 12), QLine(11, 11, 9, 11), QLine(12, 10, 8, 10)}},
        ArrowCase{ArrowLeft, 2, {QLine(8, 10, 8, 10), QLine(9, 9, 9, 11), QLine(10, 8, 10, 12)}}),
    arrowCaseName);

// A row count of zero or below gives no lines at all, not an apex point.
TEST(UiArrowRows, NoRowsDrawNothing)
{
    EXPECT_TRUE(arrowLines(QPoint(5, 5), 0, 0, ArrowDown).empty());
    EXPECT_TRUE(arrowLines(QPoint(5, 5), -3, 0, ArrowUp).empty());
}

TEST(UiMergedColors, MixesByPercentageAndTruncates)
{
    // mergedColors takes the given percent of the first colour and the rest of the second,
    // truncating each channel. White at 25 over black gives 255*25/100 = 63.75, kept as 63.
    const QColor grey = mergedColors(Qt::white, Qt::black, 25);
    EXPECT_EQ(grey.red(), 63);
    EXPECT_EQ(grey.green(), 63);
    EXPECT_EQ(grey.blue(), 63);
    // Each channel mixes separately: 100 and 0 at 50% give 50, 0 and 100 give 50, and 200 and 0
    // give 100. At 100% the second colour has no share at all.
    EXPECT_EQ(mergedColors(QColor(100, 0, 200), QColor(0, 100, 0), 50), QColor(50, 50, 100));
    EXPECT_EQ(mergedColors(QColor(1, 2, 3), QColor(200, 200, 200), 100), QColor(1, 2, 3));
}

TEST(UiMergedColors, KeepsAlphaAndSpecOfTheFirstColour)
{
    const QColor a = QColor::fromHsv(0, 255, 255, 40); // red, as HSV
    // The result keeps the first colour's HSV spec and its alpha of 40, not the second's 255. Red
    // comes only from the first colour (255 at 50% gives 127) and blue only from the second (also
    // 127).
    const QColor merged = mergedColors(a, QColor(0, 0, 255, 255), 50);
    EXPECT_EQ(merged.spec(), QColor::Hsv);
    EXPECT_EQ(merged.alpha(), 40);
    EXPECT_EQ(merged.red(), 127);
    EXPECT_EQ(merged.blue(), 127);
}

class UiPainterGuard : public ::testing::Test {
protected:
    // Each test paints on a fresh white 50x50 ARGB image, with the test application created first.
    void SetUp() override
    {
        UiTest::app();
        m_image = QImage(50, 50, QImage::Format_ARGB32);
        m_image.fill(Qt::white);
    }
    // What a drawing routine might leave behind.
    static void messUp(QPainter& painter)
    {
        // Changes pen, brush, clip and transform together, so each test can check which of them
        // the guard brings back.
        painter.setPen(QPen(Qt::red, 5));
        painter.setBrush(Qt::green);
        painter.setClipRect(QRect(1, 1, 5, 5));
        painter.translate(7, 7);
    }
    QImage m_image;
};

TEST_F(UiPainterGuard, WithoutSaveRestoreClippingIsSwitchedOffAgain)
{
    QPainter painter(&m_image);
    painter.setPen(Qt::blue);
    painter.setBrush(Qt::yellow);
    {
        // Without save/restore, the guard still puts back the pen and brush set before it. It also
        // switches clipping off again when there was none before the guard.
        PainterIsolation guard(&painter, false);
        messUp(painter);
    }
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::yellow));
}

TEST_F(UiPainterGuard, WithoutSaveRestoreTheClipRegionComesBack)
{
    QPainter painter(&m_image);
    painter.setClipRect(QRect(10, 10, 20, 20));
    {
        // Here a clip existed before the guard, so the same region must come back rather than
        // clipping being switched off.
        PainterIsolation guard(&painter, false);
        messUp(painter);
        // Resetting the transform inside the scope keeps the translate from messUp from shifting
        // the coordinates in which clipRegion reports the region.
        painter.resetTransform();
    }
    EXPECT_TRUE(painter.hasClipping());
    EXPECT_EQ(painter.clipRegion(), QRegion(10, 10, 20, 20));
}

TEST_F(UiPainterGuard, WithSaveRestoreEverythingComesBack)
{
    QPainter painter(&m_image);
    painter.setPen(Qt::blue);
    {
        // With save/restore, opacity and transform come back as well as pen and clip, since the
        // whole painter state is restored.
        PainterIsolation guard(&painter, true);
        messUp(painter);
        painter.setOpacity(0.3);
    }
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_DOUBLE_EQ(painter.opacity(), 1.0);
}

// Known WCAG 2 ratios: the extremes, a colour against itself, and the
// grey on white that sits at about 4.5:1 (#767676).
TEST(UiContrastRatio, MatchesKnownRatios)
{
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(120, 40, 200), QColor(120, 40, 200), 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(255, 0, 0), Qt::white, 4.0},
    };
    // The colour names are streamed into the failure message, so a failing pair is identified. Red
    // on white works out as 1.05 / (0.2126 + 0.05), close to 4.0.
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " " << c.b.name().toStdString();
}

TEST(UiContrastRatio, ClearerOnKeepsAReadableColourAndOtherwiseTakesTheClearer)
{
    const QColor white(Qt::white), black(Qt::black);
    // clearerOn(background, preferred, other) keeps the preferred colour while it reads on the
    // background. White does not read on light grey 174, so black is taken; on the dark 81,81,91,
    // white reads and stays.
    EXPECT_EQ(clearerOn(QColor(174, 174, 174), white, black), black);
    EXPECT_EQ(clearerOn(QColor(81, 81, 91), white, black), white);
    // White on grey 125 reaches 4.1:1; black would reach 4.8:1, yet the
    // preferred colour already reads and stays.
    EXPECT_EQ(clearerOn(QColor(125, 125, 125), white, black), white);
    // Neither reads on middle grey: the clearer of the two.
    EXPECT_EQ(clearerOn(QColor(160, 160, 160), QColor(245, 245, 245), QColor(255, 255, 255)), QColor(255, 255, 255));
}

TEST(UiContrastRatio, DimmedTextKeepsAVisibleDisabledColourAndOtherwiseFadesNoFurtherThanVisible)
{
    // Disabled grey 128 on a mid blue stands out too little; the enabled
    // near-black is faded towards the blue until it shows.
    const QColor fill(70, 110, 150), enabled(10, 10, 10), disabled(128, 128, 128);
    // Precondition of the case: the disabled colour must fail the Dimmed threshold. Otherwise
    // dimmedOn would simply return it and nothing below would be tested.
    ASSERT_LT(contrastRatio(disabled, fill), Contrast::Dimmed);
    const QColor dimmed = dimmedOn(fill, enabled, disabled);
    EXPECT_GE(contrastRatio(dimmed, fill), Contrast::Dimmed);
    // The faded colour has to show but stay weaker than the full enabled colour.
    EXPECT_LT(contrastRatio(dimmed, fill), contrastRatio(enabled, fill));
    // It is faded as far as it can be: one step further towards the fill
    // would no longer show.
    int share = 0;
    // Searches the FadeStep mixes of enabled into fill for the one that equals the result. This
    // recovers what share of the enabled colour dimmedOn kept.
    for (int step = Contrast::FadeStep; step < 100 && share == 0; step += Contrast::FadeStep)
        if (mergedColors(enabled, fill, step) == dimmed)
            share = step;
    // The result must be one of these step mixes. Otherwise the search finds nothing and the next
    // check would be meaningless.
    ASSERT_GT(share, 0);
    // One FadeStep less of the enabled colour, meaning more of the fill, must fall under Dimmed.
    // This proves the fade went as far as it could.
    EXPECT_LT(contrastRatio(mergedColors(enabled, fill, share - Contrast::FadeStep), fill), Contrast::Dimmed);
    // A disabled colour that shows is kept as it is.
    EXPECT_EQ(dimmedOn(QColor(246, 246, 246), enabled, disabled), disabled);
    // A fill that is no colour (a widget's unconvertible "ActiveTabColor")
    // reads as black, as Qt paints it: the choice stays one of the two.
    const QColor onNothing = dimmedOn(QColor(), QColor(230, 230, 230), QColor(20, 20, 20));
    // An invalid fill is treated as black, so the light enabled colour wins and the result is
    // still a real colour.
    EXPECT_TRUE(onNothing.isValid());
    EXPECT_GE(contrastRatio(onNothing, Qt::black), Contrast::Dimmed);
    // clearerOn on an invalid background also measures against black, so the light colour is
    // picked over the dark one.
    EXPECT_EQ(clearerOn(QColor(), QColor(20, 20, 20), QColor(230, 230, 230)), QColor(230, 230, 230));
    // An enabled colour that itself hardly shows is the most it can be.
    EXPECT_EQ(dimmedOn(QColor(12, 12, 12), enabled, QColor(11, 11, 11)), enabled);
}

TEST(UiUniqueName, FormatsOptionAndSize)
{
    UiTest::app();
    QStyleOption option;
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    option.direction = Qt::RightToLeft;
    // The key is name, state, direction, active sub-controls (0 for a plain option), palette cache
    // key, then width x height. Every part that changes the picture changes the key.
    const QString expected = QStringLiteral("arrow-%1-%2-0-%3-16x8")
                                 .arg(int(option.state))
                                 .arg(int(Qt::RightToLeft))
                                 .arg(option.palette.cacheKey());
    EXPECT_EQ(uniqueName(QStringLiteral("arrow"), &option, QSize(16, 8)), expected);

    QStyleOptionSlider slider;
    slider.activeSubControls = QStyle::SC_SliderHandle;
    // For a slider the active sub-controls value shows up between dashes in the key.
    EXPECT_TRUE(uniqueName(QStringLiteral("s"), &slider, QSize(1, 2))
                    .contains(QStringLiteral("-%1-").arg(int(QStyle::SC_SliderHandle))));
    // Width and height are ordered in the key, so 1x2 and 2x1 are cached apart.
    EXPECT_NE(uniqueName(QStringLiteral("s"), &slider, QSize(1, 2)),
              uniqueName(QStringLiteral("s"), &slider, QSize(2, 1)));
}

TEST(UiWindowHandle, NullWidgetHasNoWindow)
{
    UiTest::app();
    // A null widget gives a null window rather than a crash.
    EXPECT_EQ(qt_getWindow(nullptr), nullptr);
    QWidget window;
    QWidget child(&window);
    // The window is shown so it has a native window handle. The child is expected to report its
    // top-level window's handle, not one of its own.
    window.show();
    EXPECT_EQ(qt_getWindow(&child), window.windowHandle());
}

class UiHandleDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every handle test runs with SelvoStyle installed and an option whose Window is 200 and
        // Light is 250. These are the two colours the handle drawing mixes.
        UiTest::app();
        QApplication::setStyle(new SelvoStyle);
        m_option.palette.setColor(QPalette::Window, QColor(200, 200, 200));
        m_option.palette.setColor(QPalette::Light, QColor(250, 250, 250));
    }
    // Puts a plain style back, so later tests do not run under SelvoStyle.
    void TearDown() override { QApplication::setStyle(new QCommonStyle); }
    QImage draw(Qt::Orientation orientation, const QRect& rect)
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        // The canvas starts all black, so every pixel the handle draws stands out. The cyan pen
        // set before the call checks that drawing leaves the caller's pen as it found it.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::cyan);
        qt_plastique_draw_handle(&painter, &m_option, rect, orientation, nullptr);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::cyan));
        painter.end();
        return image;
    }
    QStyleOption m_option;
};

TEST_F(UiHandleDrawing, TilesAlongTheTopEdgeForVertical)
{
    const QImage handle(QStringLiteral(":/Styles/SelvoStyle/skin/toolbar-handle-simple.png"));
    ASSERT_FALSE(handle.isNull());
    // Copies sit one picture width plus 2 pixels apart. A rect of 3 * step + 1 has room for
    // exactly three.
    const int step = handle.width() + 2;
    const QImage image = draw(Qt::Vertical, QRect(0, 0, 3 * step + 1, 20));
    // The light entry is drawn as the palette's Light colour.
    int copies = 0;
    // Checks the bottom-right pixel of each copy for the Light colour. A fourth position inside
    // the 40-pixel canvas must stay undrawn, because the rect ends there.
    for (int x = 0; x < 40; x += step) {
        if (image.pixelColor(x + handle.width() - 1, handle.height() - 1) == QColor(250, 250, 250))
            ++copies;
    }
    EXPECT_EQ(copies, 3);
    // Nothing below the first row of copies.
    EXPECT_EQ(image.pixelColor(1, handle.height() + 1), QColor(Qt::black));
}

TEST_F(UiHandleDrawing, TilesDownTheLeftEdgeForHorizontal)
{
    const QImage handle(QStringLiteral(":/Styles/SelvoStyle/skin/toolbar-handle-simple.png"));
    const int step = handle.height() + 2;
    // For horizontal the copies run down the left edge. The second copy starts at y = step, and
    // the pixels to the right of the picture stay black.
    const QImage image = draw(Qt::Horizontal, QRect(0, 0, 30, 2 * step));
    EXPECT_EQ(image.pixelColor(handle.width() - 1, step + handle.height() - 1), QColor(250, 250, 250));
    EXPECT_EQ(image.pixelColor(handle.width() + 3, 1), QColor(Qt::black));
}

TEST_F(UiHandleDrawing, BorderMixesTheOptionsColourOfTheWidgetsBackgroundRole)
{
    // The widget's own palette disagrees with the option's: the option's
    // colours decide, the widget only names its background role.
    QWidget widget;
    QPalette own = widget.palette();
    own.setColor(QPalette::Window, QColor(0, 0, 100));
    own.setColor(QPalette::Base, QColor(0, 0, 100));
    widget.setPalette(own);
    widget.setBackgroundRole(QPalette::Base);
    m_option.palette.setColor(QPalette::Base, QColor(100, 100, 100));

    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    qt_plastique_draw_handle(&painter, &m_option, QRect(0, 0, 8, 8), Qt::Vertical, &widget);
    painter.end();

    // Entry 1 sits in the picture's top left corner: Window 200 darkened by
    // 178 gives 112, merged half and half with Base 100 gives 106, drawn at
    // alpha 170 over black.
    const QColor corner = image.pixelColor(0, 0);
    // 106 * 170 / 255 is about 70.7. Integer division gives 70, and the tolerance of 1 absorbs how
    // the blend rounds.
    const int expected = 106 * 170 / 255;
    EXPECT_NEAR(corner.red(), expected, 1);
    EXPECT_NEAR(corner.green(), expected, 1);
    EXPECT_NEAR(corner.blue(), expected, 1);
}

// Unregisters the style resource tree while it lives.
class WithoutStyleResources {
public:
    // Resource trees can be registered more than once, so cleanup repeats until the probe file is
    // gone. Each release is counted, and the loop stops at 10 tries; if the file still exists
    // then, the check below fails.
    WithoutStyleResources()
    {
        const QString probe = QStringLiteral(":/Styles/SelvoStyle/skin/toolbar-handle-simple.png");
        while (QFile::exists(probe) && m_released < 10) {
            qCleanupResources_SelvoStyle();
            ++m_released;
        }
        EXPECT_FALSE(QFile::exists(probe));
    }
    ~WithoutStyleResources()
    {
        // Registers the tree again as many times as it was released, so later tests find the
        // pictures.
        for (int i = 0; i < m_released; ++i)
            qInitResources_SelvoStyle();
    }

private:
    int m_released = 0;
};

TEST_F(UiHandleDrawing, MissingPictureDrawsNothing)
{
    QImage image;
    {
        // With the resource tree gone and the cached skin pictures cleared, the handle picture
        // cannot be loaded. Drawing must then leave the black canvas untouched.
        WithoutStyleResources gone;
        clearSkinImages();
        image = draw(Qt::Vertical, QRect(0, 0, 40, 40));
    }
    QImage black(40, 40, QImage::Format_ARGB32);
    black.fill(Qt::black);
    EXPECT_EQ(image, black);
}

TEST_F(UiHandleDrawing, PictureIsReadOnceAndKeptUntilCleared)
{
    // The first draw loads the picture and keeps it in the skin image cache.
    const QImage first = draw(Qt::Vertical, QRect(0, 0, 40, 40));
    WithoutStyleResources gone;
    // Read once: drawing on needs no resource tree.
    EXPECT_EQ(draw(Qt::Vertical, QRect(0, 0, 40, 40)), first);
    EXPECT_FALSE(skinIndexedImage(Files::ToolBarHandleSimple).isNull());
    clearSkinImages();
    // Clearing the cache while the resource tree is gone leaves no picture. This shows the cache
    // was the only thing holding it.
    EXPECT_TRUE(skinIndexedImage(Files::ToolBarHandleSimple).isNull());
}

} // namespace
