/*
 * Tests the About dialog on the shared application object: its sizes and fonts at each UI scale,
 * its texts and colours in English and German, the language combo and what happens on close,
 * forced languages, the ways it can close, the close button without its picture, the maker's web
 * page, and closeWhen. AboutTest resets the forced-language system value, the enabled languages,
 * the language "en" and the style at scale 1.0 both before and after each test, so no test
 * inherits another's state. UrlRecorder is installed as the http handler of QDesktopServices, so
 * opening a page records the address instead.
 */
#include "AppTestSupport.h"

#include "BaseStyle.h"
#include "Languages.h"
#include "Presets.h"
#include "StyleManager.h"
#include "UiResources.h"
#include "VideoAbout0.h"
#include "ui_VideoAbout0.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using Selvo::Languages;
using Selvo::VideoAbout0;
using Selvo::Style::StyleManager;

namespace {

// Receives the addresses the desktop services are asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The slot must be called "open", because setUrlHandler is given that method name and calls it
    // by name with the QUrl.
    void open(QUrl const& url) { urls.append(url); }
};

// Installs the skinned style at a scale. The offscreen screen is too small
// for more than 1.0 through the style manager's screen cap, so larger scales
// are put straight onto the installed style.
void installStyleAt(double scale)
{
    // First installs a fresh SelvoStyle through the manager at 1.0, then sets the wanted scale on
    // that style directly. A failing ASSERT here returns only from this helper; the calling test
    // carries on.
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), 1.0);
    auto* style = qobject_cast<Selvo::Style::SelvoStyle*>(StyleManager::applicationStyle());
    ASSERT_NE(style, nullptr);
    style->setStyleScale(scale);
    // Confirms that the manager now reports the scale that was put on the style.
    ASSERT_DOUBLE_EQ(StyleManager::StyleScale(), scale);
}

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before settings and languages are touched.
        AppTest::app();
        // The invalid QVariant removes the forced-language key; initEnabledLanguages then reads
        // the settings again.
        AppTest::setSystemValue(Languages::forceLangKey(), QVariant());
        AppTest::app()->initEnabledLanguages();
        AppTest::app()->switchLanguage(QStringLiteral("en"));
        installStyleAt(1.0);
    }
    void TearDown() override
    {
        // Unset here as well, in case a test stopped before its own unset.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        AppTest::setSystemValue(Languages::forceLangKey(), QVariant());
        AppTest::app()->initEnabledLanguages();
        AppTest::app()->switchLanguage(QStringLiteral("en"));
        installStyleAt(1.0);
    }
};

// Expected values for one scale. Most come from truncating the 1.0 values times the scale: 11 *
// 1.5 = 16.5 gives a dialog font of 16, 545 * 1.5 = 817.5 gives a splash width of 817, and 107 *
// 1.5 = 160.5 gives a maker icon of 160.
struct ScaleCase {
    double scale;
    int width;
    QSize picture;
    QSize splash;
    QSize close;
    QSize maker;
    QSize makerIcon;
    int dialogFont;
    int nameFont;
    int copyrightFont;
    QMargins margins;
};

// Makes gtest name a failing case by its scale alone, instead of dumping the struct's bytes.
void PrintTo(ScaleCase const& c, std::ostream* out) { *out << "scale " << c.scale; }

} // namespace

class AboutScaleTest : public AboutTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(AboutScaleTest, SizesFollowTheScale)
{
    ScaleCase const& c = GetParam();
    installStyleAt(c.scale);
    VideoAbout0 dialog;
    Ui_VideoAbout0 const& ui = dialog.form();
    dialog.show();
    // Sizes are read after one pass of the event loop following show().
    QCoreApplication::processEvents();

    EXPECT_EQ(dialog.width(), c.width);
    // Minimum, maximum and current width are all equal, so the width is fixed.
    EXPECT_EQ(dialog.minimumWidth(), c.width);
    EXPECT_EQ(dialog.maximumWidth(), c.width);
    EXPECT_EQ(ui.picAbout->size(), c.picture);
    // At both scales the splash pixmap is one pixel wider than its label: 545 against 544, and 817
    // against 816.
    EXPECT_EQ(ui.picAbout->pixmap(Qt::ReturnByValue).size(), c.splash);
    EXPECT_EQ(ui.btnClose->size(), c.close);
    EXPECT_EQ(ui.btnClose->iconSize(), c.close);
    EXPECT_EQ(ui.btnSelvo->size(), c.maker);
    EXPECT_EQ(ui.btnSelvo->iconSize(), c.makerIcon);
    EXPECT_EQ(dialog.font().pixelSize(), c.dialogFont);
    EXPECT_TRUE(dialog.font().bold());
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(ui.txtName->font().pixelSize(), c.nameFont);
    EXPECT_TRUE(ui.txtName->font().bold());
    EXPECT_EQ(ui.txtCopyright->font().pixelSize(), c.copyrightFont);
    EXPECT_FALSE(ui.txtCopyright->font().bold());
    // The margins scale in the same way: (20,10,20,6) times 1.5 gives (30,15,30,9).
    EXPECT_EQ(ui.verticalLayout_6->contentsMargins(), c.margins);
    // Everything fits: the dialog is at least as tall as its layout needs.
    EXPECT_GE(dialog.height(), dialog.layout()->minimumSize().height());
    EXPECT_TRUE(ui.btnClose->isVisible());
    EXPECT_TRUE(ui.btnSelvo->isVisible());
    EXPECT_FALSE(ui.btnClose->icon().isNull());
    EXPECT_FALSE(ui.btnSelvo->icon().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Scales, AboutScaleTest,
    ::testing::Values(ScaleCase{1.0, 584, QSize(544, 185), QSize(545, 185), QSize(24, 24), QSize(112, 100),
                                QSize(107, 100), 11, 24, 10, QMargins(20, 10, 20, 6)},
                      ScaleCase{1.5, 876, QSize(816, 277), QSize(817, 277), QSize(36, 36), QSize(168, 150),
                                QSize(160, 150), 16, 36, 15, QMargins(30, 15, 30, 9)}),
    [](::testing::TestParamInfo<ScaleCase> const& info) { return info.param.scale == 1.0 ? "x100" : "x150"; });

TEST_F(AboutTest, ShowsProductMakerVersionAndCopyright)
{
    VideoAbout0 dialog;
    Ui_VideoAbout0 const& ui = dialog.form();
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    // In English, from SetUp; the German test expects the same text with a capital "Version".
    EXPECT_EQ(ui.txtVersion->text(), QStringLiteral("version 1.0.38.21977 plugin (64bit)"));
    EXPECT_TRUE(ui.txtName->text().contains(QStringLiteral("<span class=\"company\">SELVO</span> Velmora Video")));
    EXPECT_TRUE(ui.txtName->text().contains(QStringLiteral("#cc3333")));
    EXPECT_EQ(ui.txtCopyright->text(), QStringLiteral("Copyright © %1 SELVO. All rights reserved.")
                                           .arg(VideoAbout0::firstCopyrightYear()));
    EXPECT_EQ(ui.txtLang->text(), QStringLiteral("Language"));
    EXPECT_EQ(dialog.palette().color(QPalette::Active, QPalette::Window), QColor(244, 244, 244));
    EXPECT_EQ(dialog.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(5, 64, 69));
}

TEST_F(AboutTest, TextsFollowTheLanguage)
{
    // The language is switched before the dialog is built, and the test reads the texts straight
    // after construction.
    AppTest::app()->switchLanguage(QStringLiteral("de"));
    VideoAbout0 dialog;
    Ui_VideoAbout0 const& ui = dialog.form();
    EXPECT_EQ(ui.txtLang->text(), QStringLiteral("Sprache"));
    EXPECT_EQ(ui.txtVersion->text(), QStringLiteral("Version 1.0.38.21977 plugin (64bit)"));
    EXPECT_TRUE(ui.txtCopyright->text().endsWith(QStringLiteral("Alle Rechte vorbehalten.")));
    EXPECT_EQ(ui.btnClose->toolTip(), QStringLiteral("Schließen"));
}

TEST_F(AboutTest, LanguageChoiceListsOfferedLanguagesAndAppliesOnClose)
{
    Selvo::SelvoApplication* app = AppTest::app();
    QSignalSpy changed(app, &Selvo::SelvoApplication::languageChanged);
    {
        VideoAbout0 dialog;
        QComboBox* combo = dialog.form().cbLang;
        // The eight entries are the languages offered when none is forced; index 6 is Japanese.
        ASSERT_EQ(combo->count(), 8);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("English"));
        EXPECT_EQ(combo->itemText(6), QString::fromUtf8("日本語"));
        EXPECT_EQ(combo->currentData().toString(), QStringLiteral("en"));
        EXPECT_TRUE(combo->isEnabled());
        combo->setCurrentIndex(combo->findText(QStringLiteral("Deutsch")));
        // Nothing switches while the dialog is open.
        EXPECT_EQ(app->language(), QStringLiteral("en"));
    }
    // Destroying the dialog emitted one languageChanged and stored "de" under LangNo. Parameter
    // name 12 now reads in German.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(app->language(), QStringLiteral("de"));
    EXPECT_EQ(AppTest::userValue(QStringLiteral("LangNo")).toString(), QStringLiteral("de"));
    EXPECT_EQ(Selvo::GetParamNameStr(12), "Strichstärke");

    // Closing on the language already in use changes nothing.
    { VideoAbout0 dialog; }
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AboutTest, ForcedLanguageDisablesTheChoice)
{
    // The forced value is given in upper case as "DE". The test then asks for "en", yet the combo
    // is expected to hold only Deutsch, disabled.
    AppTest::setSystemValue(Languages::forceLangKey(), QStringLiteral("DE"));
    AppTest::app()->initEnabledLanguages();
    AppTest::app()->switchLanguage(QStringLiteral("en"));
    VideoAbout0 dialog;
    QComboBox* combo = dialog.form().cbLang;
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_FALSE(combo->isEnabled());
}

TEST_F(AboutTest, ClosesOnlyThroughItsButtons)
{
    VideoAbout0 dialog;
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.isVisible());

    // Escape, reject() and close() are all expected to leave the dialog open; close() returns
    // false.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    // The maker button opens exactly one address and leaves the dialog open.
    QTest::mouseClick(dialog.form().btnSelvo, Qt::LeftButton);
    EXPECT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.form().btnClose, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AboutTest, CloseButtonStaysUsableWithoutItsPicture)
{
    // Take the library's pictures away for this dialog.
    int removed = 0;
    // Cleanup is repeated, up to 8 times, while the picture still exists, in case the resources
    // are registered more than once. They are registered again the same number of times so later
    // tests have them.
    while (QFile::exists(QStringLiteral(":/about/close-normal.svg")) && removed < 8) {
        qCleanupResources_SelvoLib();
        ++removed;
    }
    ASSERT_FALSE(QFile::exists(QStringLiteral(":/about/close-normal.svg")));
    // The dialog is built while the picture is gone. It keeps a null icon after the resources
    // return, so the icon is loaded at construction.
    auto dialog = std::make_unique<VideoAbout0>();
    for (int i = 0; i < removed; ++i)
        qInitResources_SelvoLib();
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/about/close-normal.svg")));

    QToolButton* close = dialog->form().btnClose;
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(close->icon().isNull());
    EXPECT_FALSE(close->text().isEmpty());
    EXPECT_TRUE(close->isVisible());
    EXPECT_GT(close->width(), 0);
    EXPECT_FALSE(dialog->form().btnSelvo->text().isEmpty());
    // The maker's name stands in for its picture: drawn by the skinned
    // style, it must stand out from the dialog's light background (white
    // text, meant to sit over the picture, would vanish).
    const QImage maker = dialog->form().btnSelvo->grab().toImage();
    // Counts pixels with lightness under 128. More than 20 such pixels are expected, or the text
    // would not show against the light background.
    int dark = 0;
    for (int y = 0; y < maker.height(); ++y) {
        for (int x = 0; x < maker.width(); ++x)
            dark += QColor(maker.pixel(x, y)).lightness() < 128;
    }
    EXPECT_GT(dark, 20);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AboutTest, WebPageInTheDialogsLanguage)
{
    struct UrlCase {
        char const* stored;
        char const* language;
    } const cases[] = {{"de", "de"}, {"jp", "jp"}, {"", "en"}, {"zz", "en"}};
    for (UrlCase const& c : cases) {
        // As the settings hold it, not as the application resolved it.
        AppTest::app()->userSettings().setValue(Languages::langKey(), QString::fromLatin1(c.stored));
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
        VideoAbout0 dialog;
        dialog.doSelvo();
        ASSERT_EQ(recorder.urls.size(), 1) << c.stored;
        EXPECT_EQ(recorder.urls.at(0).toString(),
                  QStringLiteral("http://%1/%2/velmora-video/index.php")
                      .arg(VideoAbout0::webHost(), QLatin1String(c.language)))
            << c.stored;
        EXPECT_EQ(recorder.urls.at(0), dialog.webPageUrl());
        // Unset in each round, because the recorder is destroyed at the end of the iteration.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
}

TEST_F(AboutTest, WebPageWithoutHandlerIsLogged)
{
    // Sees the debug lines of lib.kernel because app() wrote those rules. Exactly one matching
    // line is expected.
    AppTest::LogCapture log;
    VideoAbout0 dialog;
    // The offscreen platform has no desktop to open pages with.
    dialog.doSelvo();
    EXPECT_EQ(log.matching(QStringLiteral("no handler could open http://")).size(), 1) << log.lines().join('\n').toStdString();
}

TEST_F(AboutTest, ClosedWhenItsConditionHolds)
{
    VideoAbout0 dialog;
    bool hostGone = false;
    // The condition becomes true only when the single-shot timer fires after 50 ms, inside exec();
    // the dialog then ends as Rejected.
    dialog.closeWhen([&hostGone] { return hostGone; }, 5);
    QTimer::singleShot(50, [&hostGone] { hostGone = true; });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    // Already true before the dialog runs: it still ends.
    VideoAbout0 second;
    second.closeWhen([] { return true; }, 5);
    EXPECT_EQ(second.exec(), QDialog::Rejected);
}

#include "test_about.moc"
