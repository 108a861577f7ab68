// The application font, in a process whose font configuration lists no
// system fonts, so that Roboto is known only once the kit registers it.

#include "GuiKit.h"
#include "UiTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// Set before the application object exists, so that the font database is
// built from this configuration.
const bool g_noSystemFonts = qputenv("FONTCONFIG_FILE", VELMORA_NO_FONTS_CONF);

// How many application fonts are registered now. Registration numbers are
// handed out from 0 and reused after removal.
int registeredFonts()
{
    int count = 0;
    for (int id = 0; id < 64; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            ++count;
    return count;
}

TEST(RobotoFont, RegisteredOnceAndThenReused)
{
    UiTest::app();
    ASSERT_TRUE(QFontDatabase().styles(QStringLiteral("Roboto")).isEmpty())
        << "the system's Roboto is visible although FONTCONFIG_FILE hides it";
    EXPECT_TRUE(g_noSystemFonts);
    ASSERT_EQ(registeredFonts(), 0);

    const QFont first = Selvo::GUI::getRobotoFont();
    EXPECT_EQ(registeredFonts(), 2);
    const QFont second = Selvo::GUI::getRobotoFont();
    EXPECT_EQ(registeredFonts(), 2);

    EXPECT_EQ(first, second);
    EXPECT_EQ(first.family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QFontInfo(first).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(first.weight(), QFont::Normal);
    EXPECT_FALSE(first.italic());
    EXPECT_EQ(first.pointSizeF(), QFont().pointSizeF());
    // Both faces came in: the bold one is a style of the family.
    EXPECT_TRUE(QFontDatabase().styles(QStringLiteral("Roboto")).contains(QStringLiteral("Bold")));
}

TEST(RobotoFont, RegisteredAgainWhenTheDatabaseForgetsIt)
{
    UiTest::app();
    Selvo::GUI::getRobotoFont();
    QFontDatabase::removeAllApplicationFonts();
    ASSERT_EQ(registeredFonts(), 0);
    ASSERT_TRUE(QFontDatabase().styles(QStringLiteral("Roboto")).isEmpty());
    EXPECT_EQ(QFontInfo(Selvo::GUI::getRobotoFont()).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(registeredFonts(), 2);
}

} // namespace
