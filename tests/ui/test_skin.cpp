// Skin pictures: which folder a picture comes from, the cache key it is kept
// under, and registration of the style resource tree. The test skin paints
// every picture in one colour per folder: red for SelvoStyle, green for
// DarkStyle, blue for MidStyle.

#include "BaseStyle.h"
#include "StyleConstants.h"
#include "StyleManager.h"
#include "UiResources.h"
#include "UiTestSupport.h"

#include <QCommonStyle>
#include <QFile>
#include <QPixmapCache>

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace Selvo::Style;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

std::unique_ptr<SelvoStyle> makeStyle(const QString& name)
{
    return std::unique_ptr<SelvoStyle>(static_cast<SelvoStyle*>(StyleManager::createStyle(name)));
}

struct LookupCase {
    const char* installed;  // application style
    const char* requesting; // style asked for the picture
    const char* name;
    QColor expected;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.requesting << " under " << c.installed << ": " << c.name;
}


class UiSkinLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override
    {
        UiTest::app();
        QPixmapCache::clear();
    }
    void TearDown() override { QApplication::setStyle(new QCommonStyle); }
};

TEST_P(UiSkinLookup, ChoosesTheFolderAndCachesUnderTheRequestingStyle)
{
    const LookupCase& c = GetParam();
    QApplication::setStyle(StyleManager::createStyle(QLatin1String(c.installed)));
    const auto style = makeStyle(QLatin1String(c.requesting));

    QPixmap pixmap;
    ASSERT_TRUE(style->getPixmap(c.name, pixmap));
    EXPECT_EQ(UiTest::centreColor(pixmap), c.expected);

    const QString key = style->prefix() + QLatin1String(c.name);
    QPixmap cached;
    ASSERT_TRUE(QPixmapCache::find(key, &cached));
    EXPECT_EQ(UiTest::centreColor(cached), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    UiFolders, UiSkinLookup,
    ::testing::Values(
        // Every style borrows from the SelvoStyle folder last.
        LookupCase{"DarkStyle", "DarkStyle", "testskin/base-only.svg", kRed},
        LookupCase{"SelvoStyle", "MidStyle", "testskin/base-only.svg", kRed},
        // A middle-grey application style makes the dark folder lend first...
        LookupCase{"MidStyle", "MidStyle", "testskin/dark-and-base.svg", kGreen},
        // ...but only the installed style decides that.
        LookupCase{"SelvoStyle", "MidStyle", "testskin/dark-and-base.svg", kRed},
        LookupCase{"DarkStyle", "DarkStyle", "testskin/dark-and-base.svg", kGreen},
        // A style's own picture always wins.
        LookupCase{"MidStyle", "MidStyle", "testskin/everywhere.svg", kBlue},
        LookupCase{"SelvoStyle", "SelvoStyle", "testskin/everywhere.svg", kRed},
        // The flat styles: the grey one borrows from the dark folder first
        // while it is installed, as the middle-grey style does.
        LookupCase{"ModernStyle", "ModernStyle", "testskin/base-only.svg", kRed},
        LookupCase{"ModernStyle", "ModernStyle", "testskin/dark-and-base.svg", kRed},
        LookupCase{"DaraviZizo", "DaraviZizo", "testskin/dark-and-base.svg", kGreen},
        LookupCase{"SelvoStyle", "DaraviZizo", "testskin/dark-and-base.svg", kRed}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
        return UiTest::caseName(info.index, std::string(info.param.installed) + " " + info.param.requesting + " " +
                                                info.param.name);
    });

class UiSkinPictures : public UiSkinLookup {};

TEST_F(UiSkinPictures, SecondRequestIsAnsweredFromTheCache)
{
    QApplication::setStyle(new SelvoStyle);
    DarkStyle style;
    QPixmap pixmap;
    ASSERT_TRUE(style.getPixmap("testskin/base-only.svg", pixmap));
    // Replace the cached picture: the next answer must be the replacement.
    QPixmap marker(3, 3);
    marker.fill(kBlue);
    QPixmapCache::insert(QStringLiteral(":/Styles/DarkStyle/testskin/base-only.svg"), marker);
    QPixmap again;
    ASSERT_TRUE(style.getPixmap("testskin/base-only.svg", again));
    EXPECT_EQ(again.size(), QSize(3, 3));
    EXPECT_EQ(UiTest::centreColor(again), kBlue);
}

TEST_F(UiSkinPictures, MissingPictureGivesFalse)
{
    QApplication::setStyle(new MidStyle);
    MidStyle style;
    QPixmap pixmap;
    EXPECT_FALSE(style.getPixmap("testskin/nowhere.svg", pixmap));
    EXPECT_FALSE(style.getPixmap(nullptr, pixmap));
    // The dark folder's picture is not borrowed by the light style.
    QApplication::setStyle(new SelvoStyle);
    SelvoStyle light;
    EXPECT_FALSE(light.getPixmap("testskin/dark-only.svg", pixmap));
}

TEST_F(UiSkinPictures, PictureWithoutSizeFailsCleanly)
{
    QApplication::setStyle(new SelvoStyle);
    SelvoStyle style;
    QPixmap pixmap;
    EXPECT_FALSE(style.getPixmap("testskin/sizeless.svg", pixmap));
}

TEST_F(UiSkinPictures, ResourcePathRetargetsTheStyle)
{
    QApplication::setStyle(new SelvoStyle);
    SelvoStyle style;
    EXPECT_EQ(style.prefix(), QStringLiteral(":/Styles/SelvoStyle/"));
    style.setProperty("ResourcePath", QStringLiteral(":/Styles/DarkStyle/"));
    EXPECT_EQ(style.prefix(), QStringLiteral(":/Styles/DarkStyle/"));
    QPixmap pixmap;
    ASSERT_TRUE(style.getPixmap("testskin/dark-and-base.svg", pixmap));
    EXPECT_EQ(UiTest::centreColor(pixmap), kGreen);
}

TEST_F(UiSkinPictures, PicturesFollowTheStyleScale)
{
    auto* installed = new SelvoStyle;
    installed->setStyleScale(2.0);
    QApplication::setStyle(installed);
    SelvoStyle style;
    QPixmap pixmap;
    ASSERT_TRUE(style.getPixmap("testskin/base-only.svg", pixmap));
    EXPECT_EQ(pixmap.size(), QSize(16, 16));
}

TEST(UiStyleClasses, IdentityOfTheSkinnedStyles)
{
    UiTest::app();
    const struct {
        const char* name;
        const char* className;
        const char* folder;
    } cases[] = {{"SelvoStyle", "Selvo::Style::SelvoStyle", ":/Styles/SelvoStyle/"},
                 {"DarkStyle", "Selvo::Style::DarkStyle", ":/Styles/DarkStyle/"},
                 {"MidStyle", "Selvo::Style::MidStyle", ":/Styles/MidStyle/"}};
    for (const auto& c : cases) {
        const auto style = makeStyle(QLatin1String(c.name));
        EXPECT_STREQ(style->metaObject()->className(), c.className);
        EXPECT_EQ(style->objectName(), QLatin1String(c.name));
        EXPECT_EQ(style->property("ResourcePath").toString(), QLatin1String(c.folder));
        EXPECT_EQ(style->GetStyleFamily(), 0);
        EXPECT_EQ(style->styleScale(), 1.0);
        EXPECT_DOUBLE_EQ(style->dpiScaled(10.0), 10.0);
        EXPECT_NE(qobject_cast<SelvoStyle*>(style.get()), nullptr);
    }
}

TEST(UiStyleResources, TwoStylesRegisterTheTreeOnce)
{
    const QString probe = QStringLiteral(":/Styles/SelvoStyle/Standard.palette");
    ASSERT_TRUE(QFile::exists(probe)); // registered at program start
    {
        SelvoStyle first;
        SelvoStyle second;
    }
    // The start-up registration and the styles' one: two releases take the
    // tree away. Had each style registered, it would still be there.
    qCleanupResources_SelvoStyle();
    EXPECT_TRUE(QFile::exists(probe));
    qCleanupResources_SelvoStyle();
    EXPECT_FALSE(QFile::exists(probe));
    qInitResources_SelvoStyle();
    qInitResources_SelvoStyle();
    EXPECT_TRUE(QFile::exists(probe));
}

TEST(UiStyleResources, HandlePicturesAreThreeColourIndexedPictures)
{
    for (const char* name : {"toolbar-handle-simple.png", "toolbar-handle.png"}) {
        SCOPED_TRACE(name);
        const QImage handle(QStringLiteral(":/Styles/SelvoStyle/skin/") + QLatin1String(name));
        ASSERT_FALSE(handle.isNull());
        EXPECT_EQ(handle.format(), QImage::Format_Indexed8);
        EXPECT_GE(handle.colorCount(), 4);
        EXPECT_EQ(qAlpha(handle.color(0)), 0); // entry 0 is the transparent background
        // Every recoloured entry is used, so a recoloured handle shows all three.
        QSet<uint> used;
        for (int y = 0; y < handle.height(); ++y) {
            for (int x = 0; x < handle.width(); ++x)
                used.insert(handle.pixelIndex(x, y));
        }
        EXPECT_TRUE(used.contains(1) && used.contains(2) && used.contains(3));
    }
}

} // namespace
