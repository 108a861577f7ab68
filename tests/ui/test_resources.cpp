// The library's resource trees: fonts, About-dialog buttons, translations
// and the product splash, registered from program start to exit.

#include "UiResources.h"
#include "UiTestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QResource>
#include <QSvgRenderer>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Nine codes, each needing both a selvolib_ and a qt_ translation.
const char* const kCodes[] = {"cn", "de", "en", "es", "fr", "it", "jp", "pt", "ru"};

// An empty resource counts as missing, as well as one that cannot be opened.
bool opens(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 0;
}

// No application object exists in this test: the trees are there from the
// program's start.
TEST(UiLibraryResources, FontsOpenBeforeAndAfterTheApplicationRegistration)
{
    // No QCoreApplication exists yet, so any resource that opens here was registered at program
    // start.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const QString regular = QStringLiteral(":/fonts/Roboto-Regular.ttf");
    EXPECT_TRUE(opens(regular));
    EXPECT_TRUE(opens(QStringLiteral(":/fonts/Roboto-Bold.ttf")));
    // What the application object does while it lives.
    EXPECT_EQ(qInitResources_SelvoLib(), 1);
    EXPECT_EQ(qInitResources_SelvoLib_qm(), 1);
    EXPECT_TRUE(opens(regular));
    EXPECT_EQ(qCleanupResources_SelvoLib_qm(), 1);
    EXPECT_EQ(qCleanupResources_SelvoLib(), 1);
    // Its release leaves the start-up registration standing.
    EXPECT_TRUE(opens(regular));
    // The translation tree also stays readable after the cleanup calls.
    EXPECT_TRUE(opens(QStringLiteral(":/translate/Translations/qt_de.qm")));
}

TEST(UiLibraryResources, RobotoRegistersAsAFontFamily)
{
    UiTest::app();
    // addApplicationFont returns -1 when the font cannot be loaded, so any id of 0 or more means
    // the file parsed.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
    ASSERT_GE(id, 0);
    // value(0) yields an empty string when no family is listed, so a bad font fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id).value(0), QStringLiteral("Roboto"));
    const int bold = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Bold.ttf"));
    ASSERT_GE(bold, 0);
}

TEST(UiLibraryResources, TranslationsForEveryLanguageCode)
{
    // 9 codes times 2 kinds gives 18 loads, for example ":/translate/Translations/selvolib_de.qm".
    for (const char* code : kCodes) {
        for (const char* kind : {"selvolib_", "qt_"}) {
            const QString path = QStringLiteral(":/translate/Translations/%1%2.qm")
                                     .arg(QLatin1String(kind), QLatin1String(code));
            QTranslator translator;
            EXPECT_TRUE(translator.load(path)) << path.toStdString();
        }
    }
    // Chinese and Japanese use the codes cn and jp, so zh and ja variants must not exist.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/translate/Translations/qt_zh.qm")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/translate/Translations/selvolib_ja.qm")));
    EXPECT_EQ(QFile(QStringLiteral(":/translate/Translations/qt_en.qm")).size(), 16);
    // Qt's German translation really translates.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translate/Translations/qt_de.qm")));
    // Loading alone is not enough here: the German file must also hold translations.
    EXPECT_FALSE(german.isEmpty());
}

TEST(UiLibraryResources, TranslationCompression)
{
    // qt_de is stored zlib-compressed, while cn, jp and en are stored uncompressed.
    EXPECT_EQ(QResource(QStringLiteral(":/translate/Translations/qt_de.qm")).compressionAlgorithm(),
              QResource::ZlibCompression);
    for (const char* code : {"cn", "jp", "en"}) {
        EXPECT_EQ(QResource(QStringLiteral(":/translate/Translations/qt_%1.qm").arg(QLatin1String(code)))
                      .compressionAlgorithm(),
                  QResource::NoCompression)
            << code;
    }
}

TEST(UiAboutButtons, StatesExistAtTheirNaturalSizes)
{
    UiTest::app();
    // Each base is paired with three state suffixes, giving six SVGs, each checked for its size
    // and compression.
    const struct {
        const char* base;
        QSize size;
        QResource::Compression compression;
    } buttons[] = {{":/about/close", QSize(24, 24), QResource::ZlibCompression},
                   {":/about/selvo", QSize(107, 100), QResource::NoCompression}};
    for (const auto& button : buttons) {
        for (const char* state : {"-normal.svg", "-normal-hovered.svg", "-normal-clicked.svg"}) {
            // The path is the base plus a suffix, for example ":/about/close-normal-hovered.svg".
            const QString path = QLatin1String(button.base) + QLatin1String(state);
            QSvgRenderer renderer(path);
            ASSERT_TRUE(renderer.isValid()) << path.toStdString();
            // defaultSize is the size the SVG declares, so each state must keep its button's size.
            EXPECT_EQ(renderer.defaultSize(), button.size) << path.toStdString();
            EXPECT_EQ(QResource(path).compressionAlgorithm(), button.compression) << path.toStdString();
        }
    }
}

TEST(UiProductSplash, HasTheAboutDialogsProportions)
{
    UiTest::app();
    const QImage splash(QStringLiteral(":/images/Resources/product_splash.png"));
    ASSERT_FALSE(splash.isNull());
    EXPECT_GE(splash.width(), 545);
    // The ratio 545/185, about 2.946, must hold to within 0.01 whatever the image's scale.
    EXPECT_NEAR(double(splash.width()) / splash.height(), 545.0 / 185.0, 0.01);
    // Drawn artwork, not a blank: the corners differ from the middle.
    EXPECT_NE(splash.pixel(5, 5), splash.pixel(splash.width() / 2, splash.height() / 2));
}

} // namespace
