// Style icons and pixmaps: the three file families, the folders a relative
// name is looked up in, icons that follow style and scale changes, scaled
// loading and button tagging. Test pictures are one colour per folder: red
// SelvoStyle, green DarkStyle, blue MidStyle, yellow the plain ":/style/".

#include "AppVars.h"
#include "BaseStyle.h"
#include "StyleIcons.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QCommonStyle>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Selvo::Style;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);

// Renders the icon at 10x10 in the given mode and state and returns the centre pixel, so each
// picture reads as one colour; the defaults ask for the plain unchecked picture. EXPECT_EQ against
// the constants above needs an exact match, full alpha included.
QColor colorOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    return UiTest::centreColor(icon.pixmap(QSize(10, 10), mode, state));
}

class UiStyleIcons : public ::testing::Test {
protected:
    // Makes sure the shared application object exists before any style is set, then starts every
    // test from SelvoStyle at scale 1.
    void SetUp() override
    {
        UiTest::app();
        install(new SelvoStyle, 1.0);
    }
    void TearDown() override
    {
        // Undoes anything a test switched off or installed, so the next test does not start from a
        // skinned style, a changed scale or a cleared flag.
        Selvo::AppVars::usingSelvoStyle = true;
        QApplication::setStyle(new QCommonStyle);
    }
    // Installs the style at that scale without the screen cap.
    static void install(SelvoStyle* style, double scale)
    {
        // The scale is set before the style is handed to QApplication::setStyle, which takes
        // ownership of the style object.
        style->setStyleScale(scale);
        QApplication::setStyle(style);
    }
};

TEST_F(UiStyleIcons, SvgFamilyFillsMissingStates)
{
    // The family has a red normal picture and a green hovered one; the checks below show which of
    // those two fill the slots the family has no picture for.
    const QIcon icon = iconByPrefix(QStringLiteral("testicons/svgfam"), QSize(10, 10));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon, QIcon::Normal), kRed);
    EXPECT_EQ(colorOf(icon, QIcon::Active), kGreen);
    // No clicked picture: the hovered one.
    EXPECT_EQ(colorOf(icon, QIcon::Selected), kGreen);
    // No checked pictures: clicked stands for (Active, On).
    EXPECT_EQ(colorOf(icon, QIcon::Active, QIcon::On), kGreen);
    // No disabled picture: the normal one at a quarter opacity.
    const QColor disabled = colorOf(icon, QIcon::Disabled);
    // A quarter of 255 is 63.75, so about 64; the tolerance allows for rounding, while the colour
    // channels must stay pure red.
    EXPECT_NEAR(disabled.alpha(), 64, 2);
    EXPECT_EQ(disabled.red(), 255);
    EXPECT_EQ(disabled.green(), 0);
}

TEST_F(UiStyleIcons, SvgFamilyWithCheckedPictures)
{
    // This family also has checked pictures, blue here: blue then answers for On in the normal,
    // hovered and clicked modes, and disabled On is again faded to about a quarter.
    const QIcon icon = iconByPrefix(QStringLiteral("testicons/svgchk"), QSize(10, 10));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon, QIcon::Normal, QIcon::Off), kRed);
    EXPECT_EQ(colorOf(icon, QIcon::Normal, QIcon::On), kBlue);
    EXPECT_EQ(colorOf(icon, QIcon::Active, QIcon::On), kBlue);
    EXPECT_EQ(colorOf(icon, QIcon::Selected, QIcon::On), kBlue);
    EXPECT_NEAR(colorOf(icon, QIcon::Disabled, QIcon::On).alpha(), 64, 2);
}

struct FallbackCase {
    // Style name given to StyleManager::createStyle, the relative icon name to look up, and the
    // colour that shows which folder won.
    const char* installed;
    const char* name;
    QColor expected; // invalid: no icon
};

// Lets gtest print a failing case as "name under style" instead of raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name << " under " << c.installed; }


// Reuses UiStyleIcons' set-up and tear-down, so every case starts and ends in the same style
// state.
class UiIconFallback : public UiStyleIcons, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(UiIconFallback, LooksInTheBorrowedFolders)
{
    const FallbackCase& c = GetParam();
    // The cast relies on every style name in the cases below yielding a SelvoStyle or a subclass
    // of it.
    install(static_cast<SelvoStyle*>(StyleManager::createStyle(QLatin1String(c.installed))), 1.0);
    // Started before the lookup so warnings from iconByPrefix are caught; a found icon must raise
    // none.
    UiTest::WarningCollector warnings;
    const QIcon icon = iconByPrefix(QLatin1String(c.name), QSize(10, 10));
    if (c.expected.isValid()) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(colorOf(icon), c.expected);
        EXPECT_TRUE(warnings.warnings().isEmpty());
    } else {
        // A name found in no folder gives a null icon and exactly one warning, and that warning
        // names the SelvoStyle folder path even when another style is installed.
        EXPECT_TRUE(icon.isNull());
        ASSERT_EQ(warnings.warnings().size(), 1);
        EXPECT_TRUE(warnings.warnings().front().contains(
            QStringLiteral("Selvo::Style::iconByPrefix(':/Styles/SelvoStyle/%1') is failed").arg(QLatin1String(c.name))));
    }
}

// Read together, the cases show that DarkStyle and MidStyle fall back to the SelvoStyle folder
// (red), that MidStyle takes the DarkStyle picture (green) before that one, and that SelvoStyle
// never takes DarkStyle's.
INSTANTIATE_TEST_SUITE_P(
    UiStyles, UiIconFallback,
    ::testing::Values(FallbackCase{"DarkStyle", "testicons/base-only", kRed},
                      FallbackCase{"DarkStyle", "testicons/dark-and-base", kGreen},
                      FallbackCase{"MidStyle", "testicons/dark-and-base", kGreen},
                      FallbackCase{"MidStyle", "testicons/base-only", kRed},
                      FallbackCase{"SelvoStyle", "testicons/dark-and-base", kRed},
                      // The light style looks in its own folder only.
                      FallbackCase{"SelvoStyle", "testicons/dark-only", QColor()},
                      FallbackCase{"MidStyle", "testicons/nowhere", QColor()}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) {
        // Each instance is named from its index plus the style and icon names.
        return UiTest::caseName(info.index, std::string(info.param.installed) + " " + info.param.name);
    });

TEST_F(UiStyleIcons, IconFollowsStyleAndScaleChanges)
{
    QToolButton button;
    // Tags the button as a tool-button shape and asks for a 10x10 icon.
    setStyleIcon(&button, "testicons/follow", selvoShapeToolBtn, QSize(10, 10));
    const QIcon icon = button.icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon), kRed);
    // actualSize with a larger bound reports the icon's own size, 10x10 at scale 1.
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(10, 10));

    install(new DarkStyle, 1.0);
    // The button's icon changes colour without setStyleIcon being called again.
    EXPECT_EQ(colorOf(button.icon()), kGreen);
    install(new MidStyle, 1.0);
    // The copy taken before both style changes still reports the MidStyle colour, so the change
    // reaches the picture that QIcon copies share, not only the button's own icon.
    EXPECT_EQ(colorOf(icon), kBlue); // copies of the icon follow too

    install(new MidStyle, 2.0);
    // The 10x10 request becomes 20x20 at scale 2 and returns to 10x10 at scale 1, so the size is
    // worked out afresh from the request at each change rather than multiplied onto the last one.
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(20, 20));
    install(new MidStyle, 1.0);
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(10, 10));
}

TEST_F(UiStyleIcons, SetStyleIconTagsTheButton)
{
    QToolButton button;
    setStyleIcon(&button, "testicons/svgfam", nullptr, QSize(12, 14));
    // With a null shape the property still exists and holds an empty string; the next check tells
    // this apart from a missing property.
    EXPECT_EQ(button.property("selvoShape").toString(), QString());
    EXPECT_TRUE(button.property("selvoShape").isValid());
    EXPECT_EQ(button.property("selvoIcon").toString(), QStringLiteral("testicons/svgfam"));
    EXPECT_EQ(button.property("selvoIconSize").toSize(), QSize(12, 14));
    EXPECT_FALSE(button.icon().isNull());
    // A second call with a shape replaces the tag; the empty size passed here is not checked.
    setStyleIcon(&button, "testicons/svgfam", "AboutButton", QSize());
    EXPECT_EQ(button.property("selvoShape").toString(), QStringLiteral("AboutButton"));
}

TEST_F(UiStyleIcons, PlainStyleFolderWhenSkinnedStylesAreOff)
{
    // With the flag off the lookup goes to the plain ":/style/" folder (yellow); TearDown sets the
    // flag back.
    Selvo::AppVars::usingSelvoStyle = false;
    const QIcon icon = iconByPrefix(QStringLiteral("testicons/plain"), QSize(10, 10));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon), kYellow);
    // Fixed pictures: a style change does not reach them.
    install(new DarkStyle, 2.0);
    // Even a style change to scale 2 leaves this icon at 10x10.
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(10, 10));
}

TEST_F(UiStyleIcons, EmptyNameGivesNullIconWithoutWarning)
{
    UiTest::WarningCollector warnings;
    // An empty name stops at once: a null icon and no warning, unlike a name that is merely
    // missing.
    EXPECT_TRUE(iconByPrefix(QString(), QSize(10, 10)).isNull());
    EXPECT_TRUE(warnings.warnings().isEmpty());
}

// Raster families on disk, reached through absolute names.
class UiRasterIcons : public UiStyleIcons {
protected:
    // Joins the temporary folder and a file name into an absolute path, so the lookup does not go
    // through the style folders.
    QString base(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }
    void png(const char* file, const QColor& color, QSize size = QSize(10, 10))
    {
        // Writes a one-colour picture of the given size, 10x10 unless told otherwise.
        UiTest::writePng(base(file), color, size);
    }
    // Made afresh for each test and removed with the fixture, so each test starts with an empty
    // folder.
    QTemporaryDir m_dir;
};

TEST_F(UiRasterIcons, SingleRasterFamily)
{
    png("one.png", kRed);
    png("one-hover.png", kGreen);
    // 16x16 is requested for a 10x10 picture; at scale 1 the picture keeps its 10x10.
    const QIcon icon = iconByPrefix(base("one"), QSize(16, 16));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon), kRed);
    EXPECT_EQ(colorOf(icon, QIcon::Active), kGreen);
    // No clicked picture: the hovered one, as (Active, On).
    EXPECT_EQ(colorOf(icon, QIcon::Active, QIcon::On), kGreen);
    // The family has no disabled picture and none is added as an entry.
    EXPECT_TRUE(icon.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());
    // At scale 1 a raster picture keeps its own size.
    EXPECT_EQ(icon.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>{QSize(10, 10)});
}

TEST_F(UiRasterIcons, RasterPicturesScaleToTheRequestedSize)
{
    png("big.png", kRed);
    // At scale 1.5 the 16x16 request becomes 24x24.
    install(new SelvoStyle, 1.5);
    const QIcon icon = iconByPrefix(base("big"), QSize(16, 16));
    EXPECT_EQ(icon.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>{QSize(24, 24)});
    // Without a requested size: the picture's height, scaled, aspect kept.
    png("wide.png", kRed, QSize(20, 10));
    // With no requested size the 20x10 picture's height 10 becomes 15 at scale 1.5, and the width
    // follows the 2:1 ratio to 30.
    const QIcon wide = iconByPrefix(base("wide"), QSize());
    EXPECT_EQ(wide.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>{QSize(30, 15)});
}

TEST_F(UiRasterIcons, StateRasterFamily)
{
    // This family uses "-normal" and "-normal-clicked" suffixes instead of the bare name and
    // "-hover".
    png("state-normal.png", kRed);
    png("state-normal-clicked.png", kBlue);
    const QIcon icon = iconByPrefix(base("state"), QSize(10, 10));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(colorOf(icon), kRed);
    EXPECT_EQ(colorOf(icon, QIcon::Active), kRed);     // no hovered: normal
    EXPECT_EQ(colorOf(icon, QIcon::Selected), kBlue);
    EXPECT_EQ(colorOf(icon, QIcon::Active, QIcon::On), kBlue); // no checked pictures
    // No disabled picture: no entry, Qt derives one.
    EXPECT_TRUE(icon.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());

    // A checkable family: checked pictures fill On for the normal and clicked modes, and disabled
    // On gets its own picture (blue).
    png("chk-normal.png", kRed);
    png("chk-checked.png", kGreen);
    png("chk-checked-disabled.png", kBlue);
    const QIcon checkable = iconByPrefix(base("chk"), QSize(10, 10));
    EXPECT_EQ(colorOf(checkable, QIcon::Normal, QIcon::On), kGreen);
    EXPECT_EQ(colorOf(checkable, QIcon::Selected, QIcon::On), kGreen);
    EXPECT_EQ(colorOf(checkable, QIcon::Disabled, QIcon::On), kBlue);
}

TEST_F(UiRasterIcons, MissingFamilyWarnsOnce)
{
    UiTest::WarningCollector warnings;
    // A missing raster family gives a null icon and one warning naming the full absolute path.
    EXPECT_TRUE(iconByPrefix(base("absent"), QSize(10, 10)).isNull());
    ASSERT_EQ(warnings.warnings().size(), 1);
    EXPECT_TRUE(warnings.warnings().front().contains(base("absent")));
}

// Reuses the temporary folder and picture helpers for StyleManager::LoadPixmap.
class UiPixmapLoading : public UiRasterIcons {};

TEST_F(UiPixmapLoading, SvgIsRenderedAtTheStyleScale)
{
    install(new SelvoStyle, 2.0);
    QPixmap out;
    ASSERT_TRUE(StyleManager::LoadPixmap(out, QStringLiteral(":/Styles/SelvoStyle/testicons/svgfam-normal.svg"),
                                         RasterizerDefault));
    // At scale 2 the SVG comes out 20x20 and keeps its red centre.
    EXPECT_EQ(out.size(), QSize(20, 20));
    EXPECT_EQ(UiTest::centreColor(out), kRed);
}

TEST_F(UiPixmapLoading, OnlyAFinalSvgCountsAsSvg)
{
    // A folder named svg does not make a raster picture an SVG one.
    png("svg/picture.png", kGreen, QSize(6, 4));
    install(new SelvoStyle, 1.5);
    QPixmap out;
    ASSERT_TRUE(StyleManager::LoadPixmap(out, base("svg/picture.png"), RasterizerDefault));
    // A 6x4 raster at scale 1.5 gives 9x6, so the "svg" folder in the path did not send it down
    // the SVG path.
    EXPECT_EQ(out.size(), QSize(9, 6));
}

TEST_F(UiPixmapLoading, FailuresLeaveRasterNullAndSvgUnchanged)
{
    // A filled 5x5 pixmap makes it visible whether each failed load touched the output.
    QPixmap out(5, 5);
    out.fill(kBlue);
    // A missing SVG and a sizeless one both fail and leave the output at 5x5; the missing PNG
    // below fails and leaves it null.
    EXPECT_FALSE(StyleManager::LoadPixmap(out, base("missing.svg"), RasterizerDefault));
    EXPECT_EQ(out.size(), QSize(5, 5));
    EXPECT_FALSE(StyleManager::LoadPixmap(out, QStringLiteral(":/Styles/SelvoStyle/testskin/sizeless.svg"),
                                          RasterizerDefault));
    EXPECT_EQ(out.size(), QSize(5, 5));
    EXPECT_FALSE(StyleManager::LoadPixmap(out, base("missing.png"), RasterizerDefault));
    EXPECT_TRUE(out.isNull());
}

TEST_F(UiPixmapLoading, FadedCopyHasTheGivenOpacity)
{
    QPixmap solid(4, 4);
    solid.fill(kRed);
    // At 0.25 opacity solid red gets an alpha of about 64 (0.25 x 255 = 63.75) while the red
    // channel stays 255; a null pixmap in gives a null pixmap out.
    const QColor faded = UiTest::centreColor(setAlphaChannel(solid, 0.25));
    EXPECT_NEAR(faded.alpha(), 64, 1);
    EXPECT_EQ(faded.red(), 255);
    EXPECT_TRUE(setAlphaChannel(QPixmap(), 0.5).isNull());
}

} // namespace
