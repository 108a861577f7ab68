// The UI scale end to end on a real screen: a plain QApplication (no
// application object of the product's own), a 2560 x 1600 screen at 96 dpi,
// styles installed at 1.5 through the style manager.

#include "BaseStyle.h"
#include "StyleIcons.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QPixmapCache>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Selvo::Style;

namespace {

// Every test here needs a primary screen big enough for the screen cap to allow 1.5. SetUp stops a
// test on a smaller screen, where a lower cap would change every expected size.
class Scaled : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        ASSERT_GE(screen->virtualSize().width(), 1350) << "needs a screen that allows scale 1.5";
        ASSERT_GE(screen->virtualSize().height(), 750) << "needs a screen that allows scale 1.5";
    }
};

TEST_F(Scaled, ScreenAllowsThreeAndProposesItsNativeScale)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The cap for 2560 x 1600 is 3.0, the same value the style manager table gives for 5120 x
    // 2880, so no larger cap is reached.
    EXPECT_DOUBLE_EQ(ScaleRules::screenCap(screen->virtualSize()), 3.0);
    ASSERT_EQ(static_cast<int>(screen->logicalDotsPerInch()), 96);
    // 96 dpi gives 96 / 72 = 1.333, which the grid rounds to 1.25. The assert above stops the test
    // on any other dpi, where this value would differ.
    EXPECT_DOUBLE_EQ(StyleManager::NativeScale(), 1.25);
}

TEST_F(Scaled, InstallsAtOneAndAHalfUnderAPlainApplication)
{
    auto* style = StyleManager::createStyle(QStringLiteral("SelvoStyle"));
    // An explicit 1.5 is used instead of any stored UIScale. It is below the 3.0 cap, so it is
    // installed unchanged.
    StyleManager::applyStyle(style, 1.5);
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 1.5);
    StyleManager::RescaleApplicationFont(qApp);
    // The font rescale reads the installed scale: the 12 pixels the application font has at scale
    // 1.0 in UiApplicationFont, times 1.5, is 18.
    EXPECT_EQ(QApplication::font().pixelSize(), 18);
}

TEST_F(Scaled, StoredScaleIsInstalledAndCapped)
{
    UiTest::TemporarySettings settings;
    settings.setUserValue(QStringLiteral("UIScale"), 1.5);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("DarkStyle")));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 1.5);
    // 5.0 is above this screen's cap of 3.0, so it is cut to the cap rather than refused.
    settings.setUserValue(QStringLiteral("UIScale"), 5.0);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("DarkStyle")));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 3.0);
    // Zero is no positive scale, so the stored value is passed over and the screen's native 1.25
    // is installed.
    settings.setUserValue(QStringLiteral("UIScale"), 0.0);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("DarkStyle")));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 1.25);
}

TEST_F(Scaled, OpenWindowsFollowEveryInstall)
{
    QWidget window;
    window.setMinimumSize(100, 40);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    auto* child = new QWidget;
    child->setMinimumSize(30, 10);
    layout->addWidget(child);
    window.show();

    // A second install at 1.5 must give the same lengths, not 2.25 times the originals. Each
    // install therefore scales from the stored unscaled values, and the second round checks that.
    for (int round = 0; round < 2; ++round) {
        StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("MidStyle")), 1.5);
        EXPECT_EQ(window.minimumSize(), QSize(150, 60));
        EXPECT_EQ(layout->contentsMargins(), QMargins(15, 9, 15, 9));
        EXPECT_EQ(layout->spacing(), 6);
        EXPECT_EQ(child->minimumSize(), QSize(45, 15));
    }
    // Going back to 1.0 restores exactly the lengths the window was built with.
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("MidStyle")), 1.0);
    EXPECT_EQ(window.minimumSize(), QSize(100, 40));
    EXPECT_EQ(layout->contentsMargins(), QMargins(10, 6, 10, 6));
    EXPECT_EQ(child->minimumSize(), QSize(30, 10));
}

TEST_F(Scaled, PicturesAndIconsAtOneAndAHalf)
{
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), 1.0);
    QToolButton button;
    // The second call replaces the icon set by the first, so only the 16 x 16 request is checked
    // below.
    setStyleIcon(&button, ":/about/close", selvoShapeNone, QSize(-1, -1));
    setStyleIcon(&button, "testicons/follow", selvoShapeNone, QSize(16, 16));
    const QIcon icon = button.icon();
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(16, 16));

    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), 1.5);
    // The icon was copied before this install, yet it now reports 24 = 16 x 1.5. Its size
    // therefore follows the installed scale when it is asked, not when it was made.
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(24, 24));

    // SVG at its own size, scaled.
    const QIcon close = iconByPrefix(QStringLiteral(":/about/close"), QSize());
    // An empty size asks for the SVG's own size; 36 at 1.5 means 24 at scale 1.
    EXPECT_EQ(close.actualSize(QSize(100, 100)), QSize(36, 36));
    const QIcon maker = iconByPrefix(QStringLiteral(":/about/selvo"), QSize(-1, -1));
    // The 500 x 500 bound leaves room, so actualSize reports the full scaled size instead of one
    // shrunk to fit.
    EXPECT_EQ(maker.actualSize(QSize(500, 500)), QSize(160, 150));

    // Raster at a requested size.
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/pin");
    UiTest::writePng(base + QStringLiteral(".png"), Qt::red, QSize(10, 10));
    // A 10 x 10 PNG requested at 16 x 16 is offered only at 24 x 24: the request times 1.5, not
    // the file's size.
    EXPECT_EQ(iconByPrefix(base, QSize(16, 16)).availableSizes(QIcon::Normal, QIcon::Off),
              QList<QSize>{QSize(24, 24)});

    // Skin pictures.
    auto* style = qobject_cast<SelvoStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    QPixmap pixmap;
    ASSERT_TRUE(style->getPixmap("testskin/base-only.svg", pixmap));
    // base-only.svg is 12 x 12 here and 16 x 16 at scale 2.0 in the skin tests, which is 8 x 8
    // times the scale in both cases.
    EXPECT_EQ(pixmap.size(), QSize(12, 12));
}

} // namespace

int main(int argc, char** argv)
{
    // The application must exist before any test runs, because the fixtures read the primary
    // screen and build widgets. It lives until RUN_ALL_TESTS returns.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
