// Primitive drawing of the skinned style, asserted on a recording device:
// which picture each state chooses, where arrows, check marks, branches and
// handle tiles land, what the fake-disabled substitution draws, and that the
// painter comes back as it went in.

#include "BaseStyle.h"
#include "ExtendedElements.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SkinStyleFixture.h"
#include "StyleConstants.h"
#include "StyleManager.h"
#include "StylePainting.h"
#include "UiResources.h"
#include "StyleDrawingTest.h"
#include "UiTestSupport.h"

#include <QCommonStyle>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <climits>
#include <memory>
#include <set>

using namespace Selvo::Style;
using UiTest::Drawn;
using UiTest::RecordingDevice;

namespace {

using UiPrimitives = UiTest::StyleDrawingTest;

// --- pictures of check boxes and radio buttons --------------------------

// Every picture the indicators choose from, each drawn at its own width so
// that the recorded picture names itself.
const char* const kIndicatorPictures[] = {
    "skin/checkbox-partial-clicked.svg",    "skin/checkbox-partial-hovered.svg",
    "skin/checkbox-partial.svg",            "skin/checkbox-checked-clicked.svg",
    "skin/checkbox-normal-clicked.svg",     "skin/checkbox-checked-hovered.svg",
    "skin/checkbox-normal-hovered.svg",     "skin/checkbox-checked.svg",
    "skin/checkbox-normal.svg",             "skin/checkbox-partial-disabled.svg",
    "skin/checkbox-checked-disabled.svg",   "skin/checkbox-normal-disabled.svg",
    "skin/radiobutton-checked-clicked.svg", "skin/radiobutton-checked-hovered.svg",
    "skin/radiobutton-checked.svg",         "skin/radiobutton-normal-clicked.svg",
    "skin/radiobutton-normal-hovered.svg",  "skin/radiobutton-normal.svg",
    "skin/radiobutton-checked-disabled.svg", "skin/radiobutton-normal-disabled.svg",
};
// Width of the first SVG written. Each later file is one pixel wider, so a recorded picture's
// width minus this gives its index in kIndicatorPictures. For example, "skin/checkbox-partial.svg"
// is the third entry, is written 22 wide, and maps back to index 2.
constexpr int kPictureBaseWidth = 20;

// Fixture that writes every indicator picture into a temporary folder and points the style at it.
// A test can then tell from the width of a recorded picture which file the style chose, without
// comparing pixels.
class UiIndicatorPictures : public UiPrimitives {
protected:
    // Writes one grey SVG per name, 20, 21, 22 and so on wide in table order, then redirects the
    // style. Any failed ASSERT here stops the test before it draws anything.
    void SetUp() override
    {
        // Every path below is built from the temporary folder, so nothing can be written if it was
        // not created.
        ASSERT_TRUE(m_folder.isValid());
        // QFile::open does not create directories, so the skin subfolder has to exist before the
        // files are written into it.
        QDir().mkpath(m_folder.path() + QStringLiteral("/skin"));
        // arg(width++) uses the value before the increment, so the first name gets
        // kPictureBaseWidth and each following name one more.
        int width = kPictureBaseWidth;
        for (const char* name : kIndicatorPictures) {
            QFile file(m_folder.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The svg element's width and the rect's width both take the same %1, so the rendered
            // picture has exactly that width. The height is 10 for every file, which leaves width
            // as the only thing that tells the files apart.
            file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"10\">"
                                      "<rect width=\"%1\" height=\"10\" fill=\"#808080\"/></svg>")
                           .arg(width++)
                           .toUtf8());
        }
        // This call must stay ahead of the setProperty below, so that the palette is not looked up
        // in the temporary folder, which holds nothing but the SVGs written above.
        style->standardPalette(); // read from the style's own folder first
        // The prefix ends in a slash so that relative names such as "skin/checkbox-normal.svg"
        // follow it as a subpath.
        style->setProperty(resourcePathProperty, m_folder.path() + QLatin1Char('/'));
    }

    // The name of the picture drawn, found by its width; empty when none.
    QString pictureDrawn(QStyle::PrimitiveElement element, const QStyleOption& option, const QWidget* widget = nullptr)
    {
        // Draws through the fixture's recording helper and gets back every item the painter
        // received.
        const auto items = draw(element, option, widget);
        // More than one item, or anything other than a picture, counts as "no picture" and yields
        // an empty name. The comparison in the test then fails and shows the empty name.
        if (items.size() != 1 || items[0].kind != Drawn::Picture)
            return QString();
        // Inverts the width scheme of SetUp: a 20-wide image gives index 0,
        // "skin/checkbox-partial-clicked.svg".
        const int index = items[0].image.width() - kPictureBaseWidth;
        // Besides naming the file, checks that the picture is anchored at the option rect's
        // top-left corner, here (3, 4) in the state table below.
        EXPECT_EQ(items[0].rect.topLeft(), QPointF(option.rect.topLeft()));
        return QLatin1String(kIndicatorPictures[index]);
    }

    // Owns the temporary directory. It is removed with its files when the fixture is destroyed
    // after each test, so every test starts from a full, freshly written set.
    QTemporaryDir m_folder;
};

// One row of the state table: the element drawn, the state flags on its option, and the file it
// must pick.
struct PictureCase {
    QStyle::PrimitiveElement element;
    QStyle::State state;
    const char* picture;
};

// The rows show the precedence the style keeps. Without State_Enabled the disabled picture wins
// whatever else is set. NoChange beats On and Off. Sunken beats MouseOver. The item-view check
// reuses the check box pictures. A radio button has no partial picture, so enabled NoChange falls
// back to "radiobutton-normal.svg".
TEST_F(UiIndicatorPictures, EachStateChoosesItsPicture)
{
    using S = QStyle;
    // Rows that leave out e are the disabled cases, even when they carry Sunken or MouseOver.
    const S::State e = S::State_Enabled;
    const PictureCase cases[] = {
        {S::PE_IndicatorCheckBox, e | S::State_NoChange | S::State_Sunken | S::State_MouseOver,
         "skin/checkbox-partial-clicked.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_NoChange | S::State_MouseOver, "skin/checkbox-partial-hovered.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_NoChange, "skin/checkbox-partial.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_On | S::State_Sunken, "skin/checkbox-checked-clicked.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_Off | S::State_Sunken, "skin/checkbox-normal-clicked.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_On | S::State_MouseOver, "skin/checkbox-checked-hovered.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_Off | S::State_MouseOver, "skin/checkbox-normal-hovered.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_On, "skin/checkbox-checked.svg"},
        {S::PE_IndicatorCheckBox, e | S::State_Off, "skin/checkbox-normal.svg"},
        {S::PE_IndicatorCheckBox, S::State_NoChange | S::State_MouseOver, "skin/checkbox-partial-disabled.svg"},
        {S::PE_IndicatorCheckBox, S::State_On | S::State_Sunken, "skin/checkbox-checked-disabled.svg"},
        {S::PE_IndicatorCheckBox, S::State_Off, "skin/checkbox-normal-disabled.svg"},
        {S::PE_IndicatorItemViewItemCheck, e | S::State_On, "skin/checkbox-checked.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_On | S::State_Sunken | S::State_MouseOver,
         "skin/radiobutton-checked-clicked.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_On | S::State_MouseOver, "skin/radiobutton-checked-hovered.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_On, "skin/radiobutton-checked.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_Sunken, "skin/radiobutton-normal-clicked.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_MouseOver, "skin/radiobutton-normal-hovered.svg"},
        {S::PE_IndicatorRadioButton, e | S::State_NoChange, "skin/radiobutton-normal.svg"},
        {S::PE_IndicatorRadioButton, S::State_On | S::State_MouseOver, "skin/radiobutton-checked-disabled.svg"},
        {S::PE_IndicatorRadioButton, S::State_Off, "skin/radiobutton-normal-disabled.svg"},
    };
    // Every row draws a QStyleOptionButton at the same 16 x 16 rect. Only the element and the
    // state vary, so a wrong name points straight at the state logic.
    for (const PictureCase& c : cases) {
        // Labels any failure with the expected file name, since many rows share an element.
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(pictureDrawn(c.element, option<QStyleOptionButton>(QRect(3, 4, 16, 16), c.state)),
                  QLatin1String(c.picture));
    }
}

// What is drawn when the chosen file is gone depends on whether the style's fallback folder has a
// file of that name. The test accepts either outcome but checks that each is consistent.
TEST_F(UiIndicatorPictures, MissingPictureDrawsNothing)
{
    // Removing this file leaves the default unchecked check box without its picture in the
    // temporary folder.
    QFile::remove(m_folder.filePath(QStringLiteral("skin/checkbox-normal.svg")));
    // Clears the global pixmap cache, so a pixmap loaded by an earlier draw cannot stand in for
    // the removed file.
    QPixmapCache::clear();
    // The SelvoStyle folder lends what the folder lacks; a name it lacks too
    // leaves the indicator undrawn.
    style->setProperty(resourcePathProperty, m_folder.path() + QStringLiteral("/nothing-here/"));
    // Drawn with the fixture's default option state, which chooses the unchecked picture.
    const auto items = draw(QStyle::PE_IndicatorCheckBox, option<QStyleOptionButton>(QRect(0, 0, 16, 16)));
    QPixmap lent;
    // getPixmap reports whether the style can find the name anywhere. When it can, comparing cache
    // keys proves the drawn pixmap is that very pixmap, not merely one that looks alike.
    if (style->getPixmap("skin/checkbox-normal.svg", lent)) {
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].pixmapKey, lent.cacheKey());
    } else {
        EXPECT_TRUE(items.empty());
    }
}

// --- the fake-disabled substitution ---------------------------------------

TEST_F(UiIndicatorPictures, FakeDisabledWidgetDrawsTheEnabledPictureAndLeavesTheOptionAlone)
{
    // The widgets need a parent window only so that they have somewhere to live. None of them is
    // ever shown.
    QWidget window;
    QWidget box(&window);
    // The widget really is disabled. The fake-disabled mark set on the next line is what should
    // make the style draw it as enabled.
    box.setEnabled(false);
    StyleManager::SetFakeDisabled(&box, 1, false);
    // Confirms the mark took hold, so a failure below points at the drawing and not at
    // StyleManager.
    ASSERT_TRUE(StyleManager::GetFakeDisabledState(&box, false));

    // Built without State_Enabled and with the Disabled colour group, as Qt would pass it for a
    // disabled check box.
    QStyleOptionButton disabled = option<QStyleOptionButton>(QRect(0, 0, 16, 16), QStyle::State_Off);
    disabled.palette.setCurrentColorGroup(QPalette::Disabled);
    // A copy taken before drawing, so the state can be compared afterwards.
    const QStyleOptionButton before = disabled;

    // The enabled unchecked picture is drawn even though the option says disabled, because the
    // widget carries the fake-disabled mark.
    EXPECT_EQ(pictureDrawn(QStyle::PE_IndicatorCheckBox, disabled, &box), QStringLiteral("skin/checkbox-normal.svg"));
    // The caller's option is exactly as it was.
    EXPECT_EQ(disabled.state, before.state);
    // State_Enabled is not set on the caller's option, so any enabling happened on a copy.
    EXPECT_FALSE(disabled.state & QStyle::State_Enabled);
    EXPECT_EQ(disabled.palette.currentColorGroup(), QPalette::Disabled);

    // A really disabled widget keeps the disabled picture.
    QWidget plain(&window);
    plain.setEnabled(false);
    // The same disabled option is drawn for an unmarked disabled widget. The choice of picture
    // therefore rests on the widget, not on the option.
    EXPECT_EQ(pictureDrawn(QStyle::PE_IndicatorCheckBox, disabled, &plain),
              QStringLiteral("skin/checkbox-normal-disabled.svg"));
}

// DrawingOption wraps an option pointer and a widget. For an unmarked widget it hands back the
// caller's pointer. For a fake-disabled widget whose option lacks State_Enabled, it holds a copy
// with State_Enabled set and the Active colour group, and the caller's option keeps its own
// values.
TEST(UiDrawingOption, CopiesOnlyForFakeDisabledWidgetsAndKeepsTheClass)
{
    // Called before any widget is built, since QWidget may only be constructed once an application
    // object exists.
    UiTest::app();
    QWidget fake;
    fake.setEnabled(false);
    StyleManager::SetFakeDisabled(&fake, 1, false);
    QWidget plain;

    QStyleOptionSlider slider;
    slider.state = QStyle::State_None;
    // An arbitrary value in a member that only QStyleOptionSlider has. Finding it in the copy
    // shows the whole slider was copied, not just its QStyleOption base.
    slider.maximum = 77;
    // The Disabled group makes the switch to Active visible in the copy.
    slider.palette.setCurrentColorGroup(QPalette::Disabled);

    // The widget carries no mark, so nothing is copied and get() is the caller's own pointer.
    const DrawingOption untouched(&slider, &plain);
    EXPECT_EQ(untouched.get(), &slider);
    EXPECT_FALSE(untouched.substituted());

    const DrawingOption copy(&slider, &fake);
    ASSERT_TRUE(copy.substituted());
    EXPECT_NE(copy.get(), &slider);
    // qstyleoption_cast goes by the option's type and version fields, so this succeeds only if the
    // copy kept the slider's class.
    const auto* copied = qstyleoption_cast<const QStyleOptionSlider*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->maximum, 77);
    EXPECT_TRUE(copied->state & QStyle::State_Enabled);
    EXPECT_EQ(copied->palette.currentColorGroup(), QPalette::Active);
    // The substitution changed only the copy; the caller's slider still has its Disabled group.
    EXPECT_EQ(slider.palette.currentColorGroup(), QPalette::Disabled);

    // Already enabled: nothing to substitute.
    slider.state = QStyle::State_Enabled;
    // State_Enabled is already set, so even a fake-disabled widget causes no copy.
    EXPECT_FALSE(DrawingOption(&slider, &fake).substituted());
    // A null option gives a null result with no copy attempted.
    EXPECT_EQ(DrawingOption(nullptr, &fake).get(), nullptr);

    // A class of ours on Qt's (told by a later version) is copied as Qt's
    // part only: the copy must not pass for the larger class, whose members
    // it lacks.
    DropDownArrowOption arrow;
    // Gives the derived option data that a copy of its QStyleOptionToolButton part cannot carry.
    arrow.polygon = QPolygon(QRect(0, 0, 8, 4));
    const DrawingOption arrowCopy(&arrow, &fake);
    ASSERT_TRUE(arrowCopy.substituted());
    // The type and version fields the copy carries are the tool button's, so casting to
    // DropDownArrowOption is refused. Reading its polygon from the copy would therefore be
    // impossible.
    EXPECT_EQ(qstyleoption_cast<const DropDownArrowOption*>(arrowCopy.get()), nullptr);
    // The copy is still usable wherever a QStyleOptionToolButton is expected.
    EXPECT_NE(qstyleoption_cast<const QStyleOptionToolButton*>(arrowCopy.get()), nullptr);
}

// --- arrows ---------------------------------------------------------------

TEST_F(UiPrimitives, ArrowOfSizeTenIsTheTriangleOfItsCorners)
{
    // size 10: f = 2, h = 5, e = 8; the down arrow (2,5) (5,8) (8,5) is moved
    // so that its box centre lands on (4, 4): by (-1, -2).
    const auto items = draw(QStyle::PE_IndicatorArrowDown, option<QStyleOption>(QRect(20, 30, 10, 10)));
    // The arrow arrives as one picture covering the whole option rect, with the triangle painted
    // inside it.
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].kind, Drawn::Picture);
    EXPECT_EQ(items[0].rect, QRectF(20, 30, 10, 10));
    // The expected corners follow from moving the triangle (2,5) (5,8) (8,5) by (-1, -2), which
    // gives (1,3) (4,6) (7,3).
    const QImage& image = items[0].image;
    ASSERT_EQ(image.size(), QSize(10, 10));
    // Qt::magenta is only the fallback that getColor returns when the palette has no entry for the
    // key.
    const QColor base = style->extendedPalette()->getColor(Skin::IndicatorArrowBase, Qt::magenta);
    // (4, 4) lies between the top edge at row 3 and the apex at row 6, so it is inside the
    // triangle.
    EXPECT_EQ(image.pixelColor(4, 4), base);  // inside
    EXPECT_EQ(image.pixelColor(4, 6), base);  // apex row
    EXPECT_EQ(image.pixelColor(1, 3), base);  // left corner
    EXPECT_EQ(image.pixelColor(7, 3), base);  // right corner
    // Row 8 is below the moved apex at row 6, and row 1 is above the long side at row 3. Both must
    // stay transparent.
    EXPECT_EQ(image.pixelColor(4, 8).alpha(), 0);
    EXPECT_EQ(image.pixelColor(4, 1).alpha(), 0);
}

// Drawn for a widget whose body the style does not know, the arrow takes
// the colour its state asks for. Drawn bare (no widget, a plain option) it
// lies on the window, SelvoStyle's light grey: there the hot colour, white,
// gives way to the base colour.
TEST_F(UiPrimitives, ArrowColoursFollowTheState)
{
    // Every expected colour is read from the fixture style's own extended palette, so the test
    // does not fix any concrete colour.
    ExtendedPalette* colours = style->extendedPalette();
    const QColor base = colours->getColor(Skin::IndicatorArrowBase, Qt::magenta);
    const QColor hot = colours->getColor(Skin::IndicatorArrowHidhlight, Qt::magenta);
    // This widget has no shape property, so it stands for a body the style does not know.
    const QWidget unknownBody;
    const struct {
        QStyle::State state;
        const QWidget* widget;
        QColor expected;
    } cases[] = {
        {QStyle::State_Enabled, &unknownBody, base},
        {QStyle::State_Enabled | QStyle::State_MouseOver, &unknownBody, hot},
        {QStyle::State_Enabled | QStyle::State_Selected, &unknownBody, hot},
        {QStyle::State_MouseOver, &unknownBody, colours->getColor(Skin::IndicatorArrowDisabled, Qt::magenta)},
        {QStyle::State_Enabled, nullptr, base},
        {QStyle::State_Enabled | QStyle::State_MouseOver, nullptr, base},
        {QStyle::State_Enabled | QStyle::State_Selected, nullptr, base},
    };
    // A 12 x 12 up arrow is drawn per row, and pixel (5, 5), inside the triangle, is sampled.
    for (const auto& c : cases) {
        const auto items =
            draw(QStyle::PE_IndicatorArrowUp, option<QStyleOption>(QRect(0, 0, 12, 12), c.state), c.widget);
        ASSERT_EQ(items.size(), 1u);
        // Prints the state bits and whether a widget was passed, since several rows share a state.
        EXPECT_EQ(items[0].image.pixelColor(5, 5), c.expected) << int(c.state) << (c.widget ? " widget" : " bare");
    }
}

// The arrow's box is a square of the rect's shorter side. In a 30 x 10 rect that is 10, centred at
// x = (30 - 10) / 2 = 10, with the top unchanged.
TEST_F(UiPrimitives, ArrowIsCentredInAWideRectAndTooSmallRectsDrawNothing)
{
    const auto items = draw(QStyle::PE_IndicatorArrowLeft, option<QStyleOption>(QRect(0, 0, 30, 10)));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rect.topLeft(), QPointF(10, 0));
    // One pixel wide or one pixel high is too small for a triangle, so nothing at all is recorded,
    // not even an empty picture.
    EXPECT_TRUE(draw(QStyle::PE_IndicatorArrowLeft, option<QStyleOption>(QRect(0, 0, 1, 10))).empty());
    EXPECT_TRUE(draw(QStyle::PE_IndicatorArrowRight, option<QStyleOption>(QRect(0, 0, 10, 1))).empty());
}

// DarkStyle's arrow shadow differs from its arrow colour (in the skinned
// style they are the same), so the edge shows: the triangle's long side in
// the shadow colour, the body in the base colour beyond it; a hot or a
// disabled arrow has no edge.
TEST_F(UiPrimitives, ToolShapedDownArrowIsACornerTriangleWithAShadowEdge)
{
    // A separate DarkStyle instance, drawn directly rather than through the fixture's style.
    DarkStyle dark;
    const QColor base = dark.extendedPalette()->getColor(Skin::IndicatorArrowBase, QColor());
    const QColor shadow = dark.extendedPalette()->getColor(Skin::IndicatorArrowShadow, QColor());
    // Both colours must exist and differ. Otherwise shadow pixels could not be told from body
    // pixels.
    ASSERT_TRUE(base.isValid() && shadow.isValid());
    ASSERT_NE(base, shadow);
    QWidget tool;
    // The tool-button shape property is what selects the corner triangle instead of the centred
    // arrow.
    tool.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeToolBtn));
    // Draws one down arrow with DarkStyle's own palette and returns its picture, or a null image
    // unless exactly one item was recorded.
    auto arrowImage = [&](int side, QStyle::State state) {
        QStyleOption o;
        o.rect = QRect(0, 0, side, side);
        o.state = state;
        o.palette = dark.standardPalette();
        const auto items =
            record([&](QPainter* p) { dark.drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, p, &tool); });
        return items.size() == 1 ? items[0].image : QImage();
    };
    const struct {
        int side;
        // Worked values: side 10 gives f = 2 and the span 2 to 8, 7 pixels. Side 20 gives f = 4
        // and 4 to 16, 13 pixels. Side 31 gives f = 6 and 6 to 24, 19 pixels.
        int edge; // pixels of the long side: the foot f = side / 5 to 2 * (side / 2) - f
    } cases[] = {{10, 7}, {20, 13}, {31, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const QImage image = arrowImage(c.side, QStyle::State_Enabled);
        ASSERT_FALSE(image.isNull());
        std::set<int> diagonals;
        // lastDiagonal starts at INT_MIN so that, before any shadow pixel is met, no body pixel
        // can fail the later comparison.
        int edge = 0, body = 0, lastDiagonal = INT_MIN;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Every pixel must be shadow, base or fully transparent. Anything else, such as a
                // blended edge, fails below.
                if (pixel == shadow) {
                    ++edge;
                    // All pixels on one anti-diagonal share the same x + y, so a set of size one
                    // proves the edge is a single straight line.
                    diagonals.insert(x + y);
                    lastDiagonal = x + y;
                } else if (pixel == base) {
                    ++body;
                } else {
                    EXPECT_EQ(pixel.alpha(), 0) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(edge, c.edge);
        // The edge is one anti-diagonal line, the body wholly below right of it.
        EXPECT_EQ(diagonals.size(), 1u);
        // The body must outweigh the edge, which rules out an image that is only the shadow line.
        EXPECT_GT(body, edge);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Base pixels lie strictly past the edge's x + y, that is below and to the right
                // of the long side.
                if (image.pixelColor(x, y) == base) {
                    EXPECT_GT(x + y, lastDiagonal) << x << "," << y;
                }
            }
        }
        // Hover is the hot case and State_None the disabled case. In neither may a single pixel
        // take the shadow colour.
        const QStyle::State hotOrDisabled[] = {QStyle::State_Enabled | QStyle::State_MouseOver,
                                               QStyle::State_None};
        for (QStyle::State state : hotOrDisabled) {
            const QImage plain = arrowImage(c.side, state);
            ASSERT_FALSE(plain.isNull());
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x)
                    EXPECT_NE(plain.pixelColor(x, y), shadow) << int(state) << ": " << x << "," << y;
            }
        }
    }
}

// --- menu check marks --------------------------------------------------------

struct TickCase {
    // The scale set on the style before drawing.
    double scale;
    // Expected vertical strokes, left to right, in the order they are drawn.
    std::vector<QLine> strokes;
};

TEST_F(UiPrimitives, MenuTickIsVerticalStrokesDownThenUp)
{
    // At scale 1 the strokes are 2 long, start at x = 4 and y = 6, step down for three columns to
    // y = 8, then up to y = 4. At scale 2 they are 4 long and step down for six columns before
    // rising.
    const TickCase cases[] = {
        // n = 7, t = 2, x0 = 4, y0 = 6
        {1.0,
         {QLine(4, 6, 4, 8), QLine(5, 7, 5, 9), QLine(6, 8, 6, 10), QLine(7, 7, 7, 9), QLine(8, 6, 8, 8),
          QLine(9, 5, 9, 7), QLine(10, 4, 10, 6)}},
        // n = min(13, 13) = 13, t = 4, x0 = 1, y0 = 0 + 0 + 6
        {2.0,
         {QLine(1, 6, 1, 10), QLine(2, 7, 2, 11), QLine(3, 8, 3, 12), QLine(4, 9, 4, 13), QLine(5, 10, 5, 14),
          QLine(6, 11, 6, 15), QLine(7, 10, 7, 14), QLine(8, 9, 8, 13), QLine(9, 8, 9, 12), QLine(10, 7, 10, 11),
          QLine(11, 6, 11, 10), QLine(12, 5, 12, 9), QLine(13, 4, 13, 8)}},
    };
    for (const TickCase& c : cases) {
        // The scale stays on the fixture's style between iterations, so each case sets its own.
        style->setStyleScale(c.scale);
        auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 13, 13));
        item.checkType = QStyleOptionMenuItem::NonExclusive;
        item.checked = true;
        // Recorded directly instead of through draw() so that the device's lines() view can be
        // read.
        RecordingDevice device;
        QPainter painter(&device);
        style->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &item, &painter);
        // Ending the painter first makes sure every stroke has reached the device before it is
        // read.
        painter.end();
        EXPECT_EQ(device.lines(), c.strokes) << c.scale;
        ASSERT_FALSE(device.items.empty());
        // The tick takes the palette's Text colour, checked on the first recorded stroke.
        EXPECT_EQ(device.items[0].penColor(), item.palette.color(QPalette::Text));
    }
}

TEST_F(UiPrimitives, MenuMarkOfExclusiveItemsIsADotAndUncheckedItemsHaveNone)
{
    // The item is hovered, which is the case where the dot takes HighlightedText.
    auto item = option<QStyleOptionMenuItem>(QRect(0, 0, 13, 13), QStyle::State_Enabled | QStyle::State_MouseOver);
    item.checkType = QStyleOptionMenuItem::Exclusive;
    item.checked = true;
    const auto items = draw(QStyle::PE_IndicatorMenuCheckMark, item);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Drawn::Ellipse);
    // The 13 x 13 rect gives a 4 x 4 dot from (5,5) to (8,8), centred on the middle at 6.5.
    EXPECT_EQ(items[0].rect.toRect(), QRect(QPoint(5, 5), QPoint(8, 8)));
    EXPECT_EQ(items[0].brushColor(), item.palette.color(QPalette::HighlightedText));
    // The dot is drawn with antialiasing on, unlike the tick's pixel strokes.
    EXPECT_TRUE(items[0].state.hints & QPainter::Antialiasing);

    item.checked = false;
    // checkType is still Exclusive, so only checked = false suppresses the dot.
    EXPECT_TRUE(draw(QStyle::PE_IndicatorMenuCheckMark, item).empty());
}

// --- tree branches ------------------------------------------------------------

TEST_F(UiPrimitives, BranchWithChildrenDrawsAPlusBoxAndAMinusWhenOpen)
{
    // State_Children without State_Open is the closed branch, which shows a plus.
    auto branch = option<QStyleOption>(QRect(0, 0, 20, 20), QStyle::State_Enabled | QStyle::State_Children);
    auto items = draw(QStyle::PE_IndicatorBranch, branch);
    // The stem above the middle, then the box, the minus and the plus's bar.
    std::vector<QRect> rects;
    std::vector<QLine> lines;
    // Only rectangles and lines are kept; any other kind of item is ignored.
    for (const Drawn& d : items) {
        if (d.kind == Drawn::Rect)
            rects.push_back(d.rect.toRect());
        if (d.kind == Drawn::Line)
            lines.push_back(d.line.toLine());
    }
    ASSERT_EQ(rects.size(), 2u);
    // The stem is one pixel wide at x = 10 and runs from the top to the middle row 10.
    EXPECT_EQ(rects[0], QRect(10, 0, 1, 10)); // stem
    // The box spans (6,6) to (13,13), an 8-pixel square around the middle of the 20 x 20 rect.
    EXPECT_EQ(rects[1], QRect(QPoint(6, 6), QPoint(13, 13)));
    // The minus at row 10 comes first, then the plus's vertical bar at column 10, each 5 pixels
    // long.
    EXPECT_EQ(lines, (std::vector<QLine>{QLine(8, 10, 12, 10), QLine(10, 8, 10, 12)}));

    // Opening leaves the stem and the box in place and drops the vertical bar, so only the minus
    // line remains.
    branch.state |= QStyle::State_Open;
    items = draw(QStyle::PE_IndicatorBranch, branch);
    lines.clear();
    for (const Drawn& d : items) {
        if (d.kind == Drawn::Line)
            lines.push_back(d.line.toLine());
    }
    EXPECT_EQ(lines, std::vector<QLine>{QLine(8, 10, 12, 10)});
}

// --- tool-bar handle --------------------------------------------------------

class UiToolBarHandle : public UiPrimitives {
protected:
    // A colour written into the option's Light role. Picture pixels equal to it mark where the
    // handle's light face was painted.
    static constexpr QRgb kLight = 0xfffa0a0a;

    // Returns the handle picture in ARGB32, so that pixel() compares exactly with kLight. It
    // returns a null image unless exactly one picture was drawn, and that picture must cover the
    // whole option rect.
    QImage handleDrawn(const QRect& rect, QStyle::State state, const QWidget* widget = nullptr)
    {
        auto o = option<QStyleOption>(rect, state);
        // The handle tile is coloured from this role, which is why the test can find its light
        // pixels by exact value.
        o.palette.setColor(QPalette::Light, QColor::fromRgba(kLight));
        const auto items = draw(QStyle::PE_IndicatorToolBarHandle, o, widget);
        if (items.size() != 1 || items[0].kind != Drawn::Picture)
            return QImage();
        EXPECT_EQ(items[0].rect, QRectF(rect));
        return items[0].image.convertToFormat(QImage::Format_ARGB32);
    }
    // Rows (or columns) where the picture's light face shows on a line.
    static std::vector<int> lightAlong(const QImage& image, int across, bool rows)
    {
        // Walks column across when rows is true and row across otherwise, keeping the positions
        // whose pixel equals kLight.
        std::vector<int> out;
        const int length = rows ? image.height() : image.width();
        for (int i = 0; i < length; ++i) {
            const QRgb pixel = rows ? image.pixel(across, i) : image.pixel(i, across);
            if (pixel == kLight)
                out.push_back(i);
        }
        return out;
    }
};

TEST_F(UiToolBarHandle, TilesCentredAlongAHorizontalBarWithoutGaps)
{
    // The tile's 3 x 4 size is the basis of all the positions below.
    const QImage tile = skinIndexedImage(Files::ToolBarHandle);
    ASSERT_EQ(tile.size(), QSize(3, 4));
    // 30 high: 7 tiles of 4 rows from row 1; inset 3 across.
    const QImage image = handleDrawn(QRect(5, 6, 9, 30), QStyle::State_Enabled | QStyle::State_Horizontal);
    ASSERT_EQ(image.size(), QSize(9, 30));
    std::vector<int> expected;
    for (int i = 0; i < 7; ++i) {
        // Within each tile, rows 0 to 2 of column 2 are light and row 3 is not.
        for (int row : {0, 1, 2})
            expected.push_back(1 + 4 * i + row);
    }
    EXPECT_EQ(lightAlong(image, 3 + 2, true), expected);
    // Columns 2 and 6 lie just outside the tile's columns 3 to 5, so no light pixel may appear
    // there.
    EXPECT_TRUE(lightAlong(image, 2, true).empty());
    EXPECT_TRUE(lightAlong(image, 6, true).empty());
}

TEST_F(UiToolBarHandle, TilesAcrossAVerticalBarAndInsetsOneForToolBarShapes)
{
    QWidget bar;
    bar.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeToolBar));
    // 31 wide: 10 tiles of 3 columns from column 0; inset 1 down.
    const QImage image = handleDrawn(QRect(0, 0, 31, 9), QStyle::State_Enabled, &bar);
    ASSERT_FALSE(image.isNull());
    // Tile row 2 is light across its 3 columns.
    const std::vector<int> lit = lightAlong(image, 1 + 2, false);
    // Thirty lit columns with no gap means the tiles abut exactly.
    ASSERT_EQ(lit.size(), 30u);
    EXPECT_EQ(lit.front(), 0);
    EXPECT_EQ(lit.back(), 29);
    // Row 0 is above the 1-row inset, so it must stay unlit.
    EXPECT_TRUE(lightAlong(image, 0, false).empty());
}

TEST_F(UiToolBarHandle, MissingPictureDrawsNothingInsteadOfDividingByZero)
{
    // Counts how many times the resources were unregistered, so that exactly as many registrations
    // can be restored afterwards.
    int released = 0;
    const QString probe = QStringLiteral(":/Styles/SelvoStyle/skin/toolbar-handle.png");
    // Each cleanup call removes one registration. The loop stops once the file is gone, capped at
    // ten tries.
    while (QFile::exists(probe) && released < 10) {
        qCleanupResources_SelvoStyle();
        ++released;
    }
    // Drops already loaded skin images, so the style has to look for the tile again and finds
    // none.
    clearSkinImages();
    const auto items =
        draw(QStyle::PE_IndicatorToolBarHandle,
             option<QStyleOption>(QRect(0, 0, 9, 30), QStyle::State_Enabled | QStyle::State_Horizontal));
    // The resources are registered again before the check, so that later tests still find the
    // style's pictures even if this one fails.
    for (int i = 0; i < released; ++i)
        qInitResources_SelvoStyle();
    // A tile of zero size yields no drawing instead of a division by its width or height.
    EXPECT_TRUE(items.empty());
}

// --- panels and frames ---------------------------------------------------

TEST_F(UiPrimitives, CommandPanelLightensWhenHoveredAndMoreWhenPressed)
{
    // Expected colours are derived from the style's own palette, Active group.
    const QPalette palette = style->standardPalette();
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    const struct {
        QStyle::State state;
        QColor fill;
    } cases[] = {
        {QStyle::State_Enabled, button},
        {QStyle::State_Enabled | QStyle::State_MouseOver, button.lighter(110)},
        {QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken, button.lighter(120)},
        {QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_On, button.lighter(120)},
        {QStyle::State_MouseOver | QStyle::State_Sunken, button},
    };
    for (const auto& c : cases) {
        const auto items = draw(QStyle::PE_PanelButtonCommand, option<QStyleOptionButton>(QRect(0, 0, 50, 19), c.state));
        ASSERT_EQ(items.size(), 1u);
        // A 50 x 19 option gives a rect of 49 x 18 at the origin, one pixel in from the right and
        // bottom, so the outline stays inside the option.
        EXPECT_EQ(items[0].rect.toRect(), QRect(0, 0, 49, 18));
        EXPECT_EQ(items[0].brushColor(), c.fill) << int(c.state);
        // The outline colour does not change with the state.
        EXPECT_EQ(items[0].penColor(), palette.color(QPalette::Active, QPalette::Midlight));
    }
}

TEST_F(UiPrimitives, FrameLineWidthFollowsTheScale)
{
    // qRound gives 1, 2 and 2 for the three scales, so both 1.5 and 2.0 must draw two outlines.
    for (const double scale : {1.0, 1.5, 2.0}) {
        style->setStyleScale(scale);
        auto frame = option<QStyleOptionFrame>(QRect(0, 0, 40, 30));
        frame.lineWidth = 1;
        const auto items = draw(QStyle::PE_Frame, frame);
        // One outline per pixel of line width.
        EXPECT_EQ(static_cast<int>(items.size()), qRound(scale)) << scale;
    }
    auto none = option<QStyleOptionFrame>(QRect(0, 0, 40, 30));
    // A line width of zero draws nothing at any scale.
    none.lineWidth = 0;
    EXPECT_TRUE(draw(QStyle::PE_Frame, none).empty());
}

TEST_F(UiPrimitives, TabWidgetFrameWithoutBorderDrawsOnlyTheTabSide)
{
    QWidget widget;
    // With the border-none shape only the tab side is drawn, not the full frame.
    widget.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeBorderNone));
    auto frame = option<QStyleOptionTabWidgetFrame>(QRect(0, 0, 100, 60));
    frame.shape = QTabBar::TriangularSouth;
    const auto items = draw(QStyle::PE_FrameTabWidget, frame, &widget);
    ASSERT_EQ(items.size(), 2u); // the fill, the line
    // For a south tab bar the line lies near the bottom, at y = 60 - 2 = 58, spanning x 0 to 99.
    EXPECT_EQ(items[1].line.toLine(), QLine(0, 58, 99, 58));
    EXPECT_EQ(items[1].penColor(), style->extendedPalette()->getColor(Skin::TabLineHighlight, Qt::magenta));
}

TEST_F(UiPrimitives, RoundedTabWidgetFrameWarnsAndLeavesItToTheCommonStyle)
{
    auto frame = option<QStyleOptionTabWidgetFrame>(QRect(0, 0, 100, 60));
    frame.shape = QTabBar::RoundedNorth;
    UiTest::WarningCollector warnings;
    // Only the warning text is asserted; what Qt's common style then draws is not checked.
    draw(QStyle::PE_FrameTabWidget, frame);
    // The exact message must be the only warning emitted.
    EXPECT_EQ(warnings.warnings(), QStringList{QStringLiteral("QTabBar::Rounded is not supported by SelvoStyle!")});
}

TEST_F(UiPrimitives, FocusAndDefaultFramesDrawNothing)
{
    // PE_FloatingFrame is an element outside QStyle's enum, hence the cast. All five elements must
    // record nothing.
    for (const auto element : {QStyle::PE_FrameFocusRect, QStyle::PE_FrameDefaultButton, QStyle::PE_FrameTabBarBase,
                               QStyle::PE_PanelMenuBar, static_cast<QStyle::PrimitiveElement>(PE_FloatingFrame)})
        EXPECT_TRUE(draw(element, option<QStyleOptionFrame>(QRect(0, 0, 40, 30))).empty()) << int(element);
}

// A separator is two lines across the bar's direction, nothing else: the
// first in the shadow, the second in the base colour.
TEST_F(UiPrimitives, ToolBarSeparatorLinesByOrientation)
{
    const struct {
        const char* bar;
        QRect rect;
        QStyle::State state;
        std::vector<QLine> lines;
    } cases[] = {
        {"horizontal bar", QRect(10, 0, 6, 30), QStyle::State_Enabled | QStyle::State_Horizontal,
         {QLine(10, 1, 10, 27), QLine(15, 1, 15, 27)}},
        {"vertical bar", QRect(0, 10, 30, 6), QStyle::State_Enabled, {QLine(1, 10, 27, 10), QLine(1, 15, 27, 15)}},
    };
    // For a horizontal bar the lines run down the rect's left and right edges, x 10 and 10 + 6 - 1
    // = 15, from y 1 to 30 - 3 = 27. The vertical bar mirrors this across.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        const auto separator = option<QStyleOption>(c.rect, c.state);
        RecordingDevice device;
        QPainter painter(&device);
        style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &separator, &painter);
        painter.end();
        EXPECT_EQ(device.lines(), c.lines);
        // Exactly two items, so nothing is drawn besides the two lines.
        ASSERT_EQ(device.items.size(), 2u);
        EXPECT_NE(device.items[0].penColor(), separator.palette.color(QPalette::Base));
        EXPECT_EQ(device.items[1].penColor(), separator.palette.color(QPalette::Base));
    }
}

TEST_F(UiPrimitives, DropDownArrowNeedsItsOwnOption)
{
    DropDownArrowOption arrow;
    arrow.state = QStyle::State_Enabled;
    // A downward triangle whose top edge runs from (0,0) to (6,0).
    arrow.polygon = QPolygon({QPoint(0, 0), QPoint(6, 0), QPoint(3, 4)});
    auto items = draw(static_cast<QStyle::PrimitiveElement>(PE_DropDownArrow), arrow);
    // The filled polygon comes first, then a line along the polygon's first edge.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, Drawn::Polygon);
    EXPECT_EQ(items[1].line.toLine(), QLine(0, 0, 6, 0));
    // A fake-disabled widget's arrow: the same polygon, drawn as enabled.
    QWidget fake;
    fake.setEnabled(false);
    StyleManager::SetFakeDisabled(&fake, 1, false);
    arrow.state = QStyle::State_None;
    // Drawn with the state cleared for a fake-disabled widget, the arrow must match the enabled
    // drawing in both shape and fill.
    const auto shown = draw(static_cast<QStyle::PrimitiveElement>(PE_DropDownArrow), arrow, &fake);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].polygon, items[0].polygon);
    EXPECT_EQ(shown[0].brushColor(), items[0].brushColor());
    // A plain tool-button option has no polygon to read.
    QStyleOptionToolButton plain;
    // Without the derived option there is no polygon, so the arrow is skipped rather than drawn
    // from a guessed shape.
    EXPECT_TRUE(draw(static_cast<QStyle::PrimitiveElement>(PE_DropDownArrow), plain).empty());
}

// --- every primitive leaves the painter as it found it ---------------------

// --- the close button of a tab ------------------------------------------

struct TabCloseCase {
    // The scale of the installed style.
    double scale;
    // The option rect of the close button.
    QRect button;
    QRect picture; // where the picture is drawn
};

// What drawing the close button draws.
std::vector<Drawn> tabCloseDrawn(const QStyle& style, const QStyleOption& option)
{
    // Records straight from the given style, so that it also works with styles installed outside
    // the fixture.
    RecordingDevice device;
    QPainter painter(&device);
    style.drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter);
    painter.end();
    return device.items;
}

// The style's own cross (16 x 16 at scale 1.0, drawn at the scale), centred
// in the button and fitted into one smaller than it.
TEST(UiTabClose, ThePictureIsCentredAndFittedAtEveryScale)
{
    // Worked values: at 1.0 a 16 x 16 cross in 40 x 30 at (4,5) lands at (4 + 12, 5 + 7). At 1.5
    // it is 24 x 24 at (12, 8). At 2.0 the 32 x 32 cross would pass the button's 30 rows, so it
    // shrinks to 30 at (9, 5). In a 40 x 40 button it keeps 32 at (4, 4).
    const TabCloseCase cases[] = {
        {1.0, QRect(0, 0, 16, 16), QRect(0, 0, 16, 16)},  {1.0, QRect(4, 5, 40, 30), QRect(16, 12, 16, 16)},
        {1.5, QRect(0, 0, 16, 16), QRect(0, 0, 16, 16)},  {1.5, QRect(4, 5, 40, 30), QRect(12, 8, 24, 24)},
        {2.0, QRect(0, 0, 16, 16), QRect(0, 0, 16, 16)},  {2.0, QRect(4, 5, 40, 30), QRect(9, 5, 30, 30)},
        {2.0, QRect(0, 0, 40, 40), QRect(4, 4, 32, 32)},
    };
    for (const TabCloseCase& c : cases) {
        // Each case installs a fresh skinned style at its own scale, independent of the fixture.
        UiTest::InstalledSkin installed(c.scale);
        QStyleOption o;
        o.rect = c.button;
        o.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
        o.palette = installed->standardPalette();
        const auto items = tabCloseDrawn(*installed.style(), o);
        ASSERT_EQ(items.size(), 1u) << c.scale;
        EXPECT_EQ(items[0].kind, Drawn::Picture);
        // The device rect includes any painter transform, so this is where the cross really lands.
        EXPECT_EQ(items[0].deviceRect().toRect(), c.picture) << c.scale << " in " << c.button.width();
        // The image is rendered at the fitted size, not scaled from a smaller picture.
        EXPECT_EQ(items[0].image.size(), c.picture.size());
    }
}

// The picture a tab's close button shows in a state: the current tab's
// (its button selected) or another's; raised under the mouse, sunken
// pressed.
QImage tabClosePicture(const QStyle& style, QStyle::State state)
{
    // Every picture is taken in the same 16 x 16 button, so only the state differs.
    QStyleOption o;
    o.rect = QRect(0, 0, 16, 16);
    // State_AutoRaise is always added, as a tab's close button carries it.
    o.state = state | QStyle::State_AutoRaise;
    o.palette = style.standardPalette();
    const auto items = tabCloseDrawn(style, o);
    return items.size() == 1 ? items[0].image : QImage();
}

// The flat style's current tab is dark, its other tabs light: the current
// tab's cross is drawn in another ink; under the mouse and pressed the
// cross is ringed; disabled, it is faded.
TEST(UiTabClose, EachStateHasItsPicture)
{
    // The flat style is installed here, since it is the one whose current and other tabs differ in
    // ink.
    UiTest::InstalledSkin installed(1.0, new ModernStyle);
    using S = QStyle;
    const S::State e = S::State_Enabled;
    const QImage other = tabClosePicture(*installed.style(), e);
    const QImage current = tabClosePicture(*installed.style(), e | S::State_Selected);
    const QImage hovered = tabClosePicture(*installed.style(), e | S::State_Raised);
    const QImage pressed = tabClosePicture(*installed.style(), e | S::State_Sunken);
    const QImage disabled = tabClosePicture(*installed.style(), S::State_None);
    ASSERT_FALSE(other.isNull());
    EXPECT_NE(current, other);
    EXPECT_NE(hovered, other);
    // Pressed shows the same ring as hovered.
    EXPECT_EQ(pressed, hovered);
    EXPECT_NE(disabled, other);
    // The current tab's cross has its own hovered picture too.
    EXPECT_NE(tabClosePicture(*installed.style(), e | S::State_Selected | S::State_Raised), current);
    // A disabled current tab is faded as well.
    EXPECT_NE(tabClosePicture(*installed.style(), S::State_Selected), current);
}

// One primitive to check: a trace name, the element, a factory for its option, and an optional
// shape for the widget.
struct IsolationCase {
    const char* name;
    QStyle::PrimitiveElement element;
    // The factory returns a shared_ptr created by make_shared<T>, which destroys the object as a T
    // even when held as a QStyleOption pointer.
    std::function<std::shared_ptr<QStyleOption>(const QPalette&)> make;
    const char* shape;
};

// Builds a factory for an option of class T with the fixed rect (4, 5, 40, 30), the given state,
// and the palette passed at call time, then applies setUp if one was given.
template <class T>
std::function<std::shared_ptr<QStyleOption>(const QPalette&)> make(QStyle::State state,
                                                                    std::function<void(T&)> setUp = nullptr)
{
    // The factory copies state and setUp by value, so it stays valid after make returns.
    return [state, setUp](const QPalette& palette) {
        auto o = std::make_shared<T>();
        o->rect = QRect(4, 5, 40, 30);
        o->state = state;
        o->palette = palette;
        if (setUp)
            setUp(*o);
        return o;
    };
}

TEST_F(UiPrimitives, EveryPrimitiveLeavesThePainterAsItFoundIt)
{
    using S = QStyle;
    const S::State e = S::State_Enabled;
    // Sets many state bits at once so that most state-dependent branches run in a single draw.
    const S::State hot = e | S::State_MouseOver | S::State_On | S::State_Sunken | S::State_Children | S::State_Item |
                         S::State_Sibling | S::State_Horizontal;
    const auto lined = [](QStyleOptionFrame& f) { f.lineWidth = 2; };
    const auto flat = [](QStyleOptionFrame& f) {
        f.lineWidth = 1;
        f.features = QStyleOptionFrame::Flat;
    };
    const auto checked = [](QStyleOptionMenuItem& m) {
        m.checked = true;
        m.checkType = QStyleOptionMenuItem::NonExclusive;
    };
    const auto exclusive = [](QStyleOptionMenuItem& m) {
        m.checked = true;
        m.checkType = QStyleOptionMenuItem::Exclusive;
    };
    const auto triangular = [](QStyleOptionTabWidgetFrame& f) { f.shape = QTabBar::TriangularNorth; };
    // Sets the Alternate feature on the row's option.
    const auto selectedRow = [](QStyleOptionViewItem& v) { v.features = QStyleOptionViewItem::Alternate; };
    const IsolationCase cases[] = {
        {"Frame", S::PE_Frame, make<QStyleOptionFrame>(e, lined), nullptr},
        {"FrameDockWidget", S::PE_FrameDockWidget, make<QStyleOption>(e), nullptr},
        {"FrameGroupBoxFlat", S::PE_FrameGroupBox, make<QStyleOptionFrame>(e, flat), nullptr},
        {"FrameGroupBox", S::PE_FrameGroupBox, make<QStyleOptionFrame>(e, lined), nullptr},
        {"FrameLineEdit", S::PE_FrameLineEdit, make<QStyleOptionFrame>(e, lined), nullptr},
        {"FrameMenu", S::PE_FrameMenu, make<QStyleOption>(e), nullptr},
        {"FrameStatusBar", S::PE_FrameStatusBarItem, make<QStyleOption>(e), nullptr},
        {"FrameTabWidget", S::PE_FrameTabWidget, make<QStyleOptionTabWidgetFrame>(e, triangular), "BorderOver"},
        {"FrameWindow", S::PE_FrameWindow, make<QStyleOptionFrame>(e | S::State_Active), nullptr},
        {"PanelButtonCommand", S::PE_PanelButtonCommand, make<QStyleOptionButton>(hot), nullptr},
        {"PanelButtonToolFlat", S::PE_PanelButtonTool, make<QStyleOptionToolButton>(hot), "ToolButton"},
        {"PanelButtonToolOn", S::PE_PanelButtonTool, make<QStyleOptionToolButton>(hot), nullptr},
        {"PanelButtonTool", S::PE_PanelButtonTool, make<QStyleOptionToolButton>(e), nullptr},
        {"ButtonDropDown", S::PE_IndicatorButtonDropDown, make<QStyleOptionToolButton>(e), nullptr},
        {"PanelLineEdit", S::PE_PanelLineEdit, make<QStyleOptionFrame>(e, lined), nullptr},
        {"ArrowDown", S::PE_IndicatorArrowDown, make<QStyleOption>(hot), "ToolButton"},
        {"ArrowUp", S::PE_IndicatorArrowUp, make<QStyleOption>(e), nullptr},
        {"Branch", S::PE_IndicatorBranch, make<QStyleOption>(hot), nullptr},
        {"CheckBox", S::PE_IndicatorCheckBox, make<QStyleOptionButton>(e), nullptr},
        {"RadioButton", S::PE_IndicatorRadioButton, make<QStyleOptionButton>(e), nullptr},
        {"HeaderArrow", S::PE_IndicatorHeaderArrow,
         make<QStyleOptionHeader>(e, [](QStyleOptionHeader& h) { h.sortIndicator = QStyleOptionHeader::SortUp; }),
         nullptr},
        {"MenuCheckMark", S::PE_IndicatorMenuCheckMark, make<QStyleOptionMenuItem>(e, checked), nullptr},
        {"TabClose", S::PE_IndicatorTabClose, make<QStyleOption>(hot | S::State_Selected), nullptr},
        {"MenuRadioMark", S::PE_IndicatorMenuCheckMark, make<QStyleOptionMenuItem>(e, exclusive), nullptr},
        {"ToolBarHandle", S::PE_IndicatorToolBarHandle, make<QStyleOption>(hot), nullptr},
        {"ToolBarSeparator", S::PE_IndicatorToolBarSeparator, make<QStyleOption>(hot), nullptr},
        {"ItemViewItemDrop", S::PE_IndicatorItemViewItemDrop, make<QStyleOption>(e), nullptr},
        {"PanelItemViewRow", S::PE_PanelItemViewRow, make<QStyleOptionViewItem>(e, selectedRow), nullptr},
        {"PanelStatusBar", S::PE_PanelStatusBar, make<QStyleOption>(e), nullptr},
        {"ItemPanel", static_cast<S::PrimitiveElement>(PE_ItemPanel), make<QStyleOptionViewItem>(e), nullptr},
        {"NoticePanel", static_cast<S::PrimitiveElement>(PE_NoticePanel), make<QStyleOptionFrame>(e), nullptr},
        {"ButtonOutline", static_cast<S::PrimitiveElement>(PE_ButtonOutline), make<QStyleOptionToolButton>(e),
         nullptr},
        {"ButtonHighlight", static_cast<S::PrimitiveElement>(PE_ButtonHighlight), make<QStyleOptionToolButton>(e),
         nullptr},
    };
    // One palette is taken before the loop and reused for every case and scale.
    const QPalette palette = style->standardPalette();
    for (const double scale : {1.0, 1.5, 2.0}) {
        style->setStyleScale(scale);
        for (const IsolationCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // A fresh widget for each case, with the shape property set only where the case names
            // one.
            QWidget widget;
            if (c.shape)
                widget.setProperty(selvoShapeProperty, QString::fromLatin1(c.shape));
            const std::shared_ptr<QStyleOption> o = c.make(palette);
            // changedByDrawing reports what differs in the painter after drawing. An empty string
            // means every primitive restored everything it set.
            EXPECT_EQ(changedByDrawing([&](QPainter* painter) { style->drawPrimitive(c.element, o.get(), painter, &widget); }), "");
        }
    }
}

TEST_F(UiPrimitives, NullOptionOrPainterDrawsNothing)
{
    RecordingDevice device;
    QPainter painter(&device);
    // Walks every standard element from PE_Frame to PE_PanelMenu with a null option, none of which
    // may record anything.
    for (int element = QStyle::PE_Frame; element <= QStyle::PE_PanelMenu; ++element)
        style->drawPrimitive(static_cast<QStyle::PrimitiveElement>(element), nullptr, &painter);
    const QStyleOption option;
    // A valid option with a null painter must also draw nothing.
    style->drawPrimitive(QStyle::PE_FrameMenu, &option, nullptr);
    painter.end();
    // The device must be empty after both loops, since any item would mean some primitive drew
    // without its option.
    EXPECT_TRUE(device.items.empty());
}

} // namespace
