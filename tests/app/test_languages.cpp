/*
 * Checks the language table and the application's language switching. The table tests call
 * Languages directly for display order and native names, the canonical spelling of codes, matching
 * against an offered list, and translation file names. The LanguagesTest fixture clears the forced
 * language in the system settings, re-reads the enabled list and switches to English before and
 * after each test. Every switching test therefore starts from English with the default list, on
 * the application object from AppTest::app(). Those tests check that one switch loads both the
 * product and Qt catalogues, stores LangNo and emits languageChanged once, and that names read on
 * another thread stay whole.
 */
#include "AppTestSupport.h"

#include "Languages.h"
#include "Presets.h"
#include "SlaveParams.h"

#include <gtest/gtest.h>

#include <boost/property_tree/info_parser.hpp>

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTranslator>

#include <atomic>
#include <sstream>
#include <thread>

using Selvo::Languages;

namespace {

// A requested code and the code the function under test must return for it.
struct CodeCase {
    char const* requested;
    char const* expected;
};

// Renders the parameter description as Boost INFO text so the tests can search it for quoted
// names. It is rebuilt on each call, so it follows the current language.
std::string descriptionText()
{
    std::ostringstream out;
    boost::property_tree::write_info(out, Selvo::VRPC::parameter_description());
    return out.str();
}

// Every text the product's catalogue must translate, by context.
struct CatalogueText {
    char const* context;
    char const* source;
};

// Returns every non-empty parameter name for ids 1 to 27, plus eight fixed texts.
std::vector<CatalogueText> catalogueTexts()
{
    std::vector<CatalogueText> texts;
    // Parameter names straight from the engine's marked table: switching to
    // English first makes GetParamNameStr give the source texts.
    static std::vector<std::string> names;
    // The vector is static because each CatalogueText keeps only a pointer into these strings,
    // which must stay alive while the returned texts are used. It is cleared so that a second call
    // does not append to the first.
    names.clear();
    for (int id = 1; id <= 27; ++id) {
        std::string const name = Selvo::GetParamNameStr(id);
        if (!name.empty())
            names.push_back(name);
    }
    for (std::string const& name : names)
        texts.push_back({"VelmoraVideo", name.c_str()});
    texts.push_back({"Preset", "Custom"});
    texts.push_back({"Preset", "Default"});
    texts.push_back({"VideoAbout0", "Language"});
    texts.push_back({"VideoAbout0", "Close"});
    texts.push_back({"VideoAbout0", "Visit the product's web page"});
    texts.push_back({"VideoAbout0", "About %1"});
    texts.push_back({"VideoAbout0", "Copyright © %1 %2. All rights reserved."});
    texts.push_back({"AboutDlg", "version"});
    return texts;
}

class LanguagesTest : public ::testing::Test {
protected:
    // AppTest::app() is called first so the application object exists before its settings and
    // languages are touched.
    void SetUp() override
    {
        AppTest::app();
        AppTest::setSystemValue(Languages::forceLangKey(), QVariant());
        AppTest::app()->initEnabledLanguages();
        AppTest::app()->switchLanguage(QStringLiteral("en"));
    }
    void TearDown() override
    {
        AppTest::setSystemValue(Languages::forceLangKey(), QVariant());
        AppTest::app()->initEnabledLanguages();
        AppTest::app()->switchLanguage(QStringLiteral("en"));
    }
};

} // namespace

TEST(LanguageTable, NativeNamesInDisplayOrder)
{
    QStringList codes;
    QStringList names;
    for (auto const& language : Languages::all()) {
        codes << QString::fromLatin1(language.code);
        names << QString::fromUtf8(language.nativeName);
    }
    // The table also holds cn, which the default offered list leaves out, as the startup and combo
    // tests show.
    EXPECT_EQ(codes.join(' '), QStringLiteral("en de fr es it pt jp cn ru"));
    EXPECT_EQ(names.join('|'), QString::fromUtf8("English|Deutsch|Français|Español|Italiano|Português|日本語|简体中文|Русский"));
}

TEST(LanguageTable, CanonicalSpelling)
{
    // Spaces are trimmed and case is folded. Digits map through a fixed table in which 4 is ru and
    // 5 is it, unlike display order, while 8 and 9 fall back to en. sp is an alias of es, and an
    // unknown code such as xx comes back unchanged rather than as en.
    CodeCase const cases[] = {
        {"DE", "de"}, {" fr ", "fr"}, {"", "en"},  {"0", "en"}, {"1", "de"}, {"2", "fr"}, {"3", "es"},
        {"4", "ru"},  {"5", "it"},    {"6", "pt"}, {"7", "jp"}, {"8", "en"}, {"9", "en"}, {"sp", "es"},
        {"SP", "es"}, {"xx", "xx"},
    };
    for (CodeCase const& c : cases)
        EXPECT_EQ(Languages::canonical(QString::fromUtf8(c.requested)), QString::fromUtf8(c.expected))
            << "requested '" << c.requested << "'";
}

// Offered codes are whole words of the list: a fragment of a code, or two
// codes run together, never count.
TEST(LanguageTable, ResolveMatchesWholeCodesOnly)
{
    // resolve takes the requested code, a forced code and the offered list. Nothing is forced
    // here, so only the list decides: cn is known but not offered, and a fragment or a pair of
    // codes is not a whole code, so each of them gives en.
    QString const list = Languages::defaultList();
    CodeCase const cases[] = {
        {"de", "de"}, {"DE", "de"}, {"3", "es"},  {"sp", "es"}, {"jp", "jp"}, {"cn", "en"},
        {"e", "en"},  {"n", "en"},  {"n d", "en"}, {"en de", "en"}, {"ru it", "en"}, {"p", "en"},
        {"xx", "en"}, {"", "en"},   {"9", "en"},
    };
    for (CodeCase const& c : cases)
        EXPECT_EQ(Languages::resolve(QString::fromUtf8(c.requested), QString(), list), QString::fromUtf8(c.expected))
            << "requested '" << c.requested << "'";

    // Commas separate codes as well as blanks. A non-empty forced code wins over the request in
    // any spelling, the digit form 4 included.
    EXPECT_EQ(Languages::resolve(QStringLiteral("cn"), QString(), QStringLiteral("en,cn")), QStringLiteral("cn"));
    EXPECT_EQ(Languages::resolve(QStringLiteral("fr"), QStringLiteral("RU"), list), QStringLiteral("ru"));
    EXPECT_EQ(Languages::resolve(QStringLiteral("fr"), QStringLiteral("4"), list), QStringLiteral("ru"));
    // An unknown code is no language even when a list names it.
    EXPECT_EQ(Languages::resolve(QStringLiteral("xx"), QString(), QStringLiteral("en xx")), QStringLiteral("en"));
    // offers splits the list on whitespace, tabs included, so ende is one word and never matches
    // en.
    EXPECT_FALSE(Languages::offers(QStringLiteral("ende"), QStringLiteral("en")));
    EXPECT_TRUE(Languages::offers(QStringLiteral("  en\tde "), QStringLiteral("de")));
}

TEST(LanguageTable, TranslationFileNames)
{
    // Qt's catalogues use Qt's locale names: jp becomes ja, cn becomes zh_CN, and Portuguese is
    // tied to the pt_PT file.
    EXPECT_EQ(Languages::qtFileName(QStringLiteral("jp")), QStringLiteral("qt_ja.qm"));
    EXPECT_EQ(Languages::qtFileName(QStringLiteral("cn")), QStringLiteral("qt_zh_CN.qm"));
    EXPECT_EQ(Languages::qtFileName(QStringLiteral("pt")), QStringLiteral("qt_pt_PT.qm"));
    EXPECT_EQ(Languages::qtFileName(QStringLiteral("de")), QStringLiteral("qt_de.qm"));
    // Our own catalogues keep the program's codes.
    EXPECT_EQ(Languages::libFilePath(QStringLiteral("jp")), QStringLiteral(":/translate/Translations/selvolib_jp.qm"));
    // appFilePath is checked only once the application object exists.
    AppTest::app();
    EXPECT_EQ(Languages::appFilePath(QStringLiteral("jp")),
              QStringLiteral(":/translate/Translations/velmora_for_ae_jp.qm"));
}

// The catalogue of every language translates every text of the product; the
// English one gives the source texts back, the others real translations.
TEST_F(LanguagesTest, CatalogueTranslatesEveryText)
{
    std::vector<CatalogueText> const texts = catalogueTexts();
    // 32 texts means 24 parameter names plus the 8 fixed texts, so 24 of the 27 ids must have a
    // name.
    ASSERT_EQ(texts.size(), 32u);
    for (char const* code : {"de", "en", "es", "fr", "it", "jp", "pt", "ru"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(Languages::appFilePath(QString::fromLatin1(code)))) << code;
        for (CatalogueText const& text : texts) {
            // QTranslator::translate returns an empty string for a text it does not hold, so an
            // empty result means the text is missing from that catalogue.
            QString const translated = translator.translate(text.context, text.source);
            EXPECT_FALSE(translated.isEmpty()) << code << ": " << text.context << " / " << text.source;
            if (QLatin1String(code) == QLatin1String("en")) {
                EXPECT_EQ(translated, QString::fromUtf8(text.source));
            }
        }
        if (QLatin1String(code) == QLatin1String("en"))
            continue;
        // A few texts must differ from their English source, so a catalogue that only copies the
        // source texts fails here.
        for (CatalogueText const& text : {CatalogueText{"VelmoraVideo", "Stroke hue"},
                                          CatalogueText{"Preset", "Custom"},
                                          CatalogueText{"VideoAbout0", "Language"},
                                          CatalogueText{"VideoAbout0", "Close"}})
            EXPECT_NE(translator.translate(text.context, text.source), QString::fromUtf8(text.source))
                << code << ": " << text.source;
    }
}

TEST_F(LanguagesTest, SwitchLoadsStoresAndSignalsOnce)
{
    Selvo::SelvoApplication* app = AppTest::app();
    // The spy counts every languageChanged emission and records its code argument.
    QSignalSpy changed(app, &Selvo::SelvoApplication::languageChanged);

    app->switchLanguage(QStringLiteral("DE"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("de"));
    EXPECT_EQ(app->language(), QStringLiteral("de"));
    EXPECT_EQ(AppTest::userValue(QStringLiteral("LangNo")).toString(), QStringLiteral("de"));

    // The same language in any spelling loads nothing and says nothing.
    app->switchLanguage(QStringLiteral("de"));
    app->switchLanguage(QStringLiteral("DE"));
    app->switchLanguage(QStringLiteral("1"));
    EXPECT_EQ(changed.count(), 1);

    // Every layer follows: the product's texts, and Qt's own.
    EXPECT_EQ(Selvo::GetParamNameStr(2), "Bereich");
    EXPECT_EQ(Selvo::names({}), "Benutzerdefiniert");
    // QPlatformTheme's Cancel comes from Qt's own catalogue, so this line checks that Qt's German
    // file was loaded as well.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    // The digit 3 is canonically es, a real change, so the count rises to two and the stored value
    // is rewritten.
    app->switchLanguage(QStringLiteral("3"));
    EXPECT_EQ(app->language(), QStringLiteral("es"));
    EXPECT_EQ(AppTest::userValue(QStringLiteral("LangNo")).toString(), QStringLiteral("es"));
    EXPECT_EQ(Selvo::GetParamNameStr(23), "Cantidad de deformación");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LanguagesTest, UnofferedAndUnknownCodesGiveEnglish)
{
    Selvo::SelvoApplication* app = AppTest::app();
    app->switchLanguage(QStringLiteral("fr"));
    // Switching to fr before each code makes every fallback a real change away from French. cn is
    // known but not offered, and xx, e, the empty string and 8 all resolve to en.
    for (char const* code : {"cn", "xx", "e", "", "8"}) {
        app->switchLanguage(QStringLiteral("fr"));
        app->switchLanguage(QString::fromLatin1(code));
        EXPECT_EQ(app->language(), QStringLiteral("en")) << "code '" << code << "'";
        EXPECT_EQ(Selvo::GetParamNameStr(2), "Region") << "code '" << code << "'";
    }
}

// Japanese and Chinese are "jp" and "cn" in our files, "ja" and "zh_CN" in
// Qt's.
TEST_F(LanguagesTest, QtCataloguesFollowTheirOwnNames)
{
    Selvo::SelvoApplication* app = AppTest::app();
    app->switchLanguage(QStringLiteral("jp"));
    EXPECT_EQ(app->language(), QStringLiteral("jp"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(Selvo::GetParamNameStr(1), "画像");
}

TEST_F(LanguagesTest, MissingCataloguesAreLoggedExceptQtsEnglish)
{
    Selvo::SelvoApplication* app = AppTest::app();
    // Starting from German makes the switch to en an actual load, and that switch must log no
    // loading error, Qt's English catalogue included.
    app->switchLanguage(QStringLiteral("de"));
    {
        AppTest::LogCapture log;
        app->switchLanguage(QStringLiteral("en"));
        EXPECT_TRUE(log.matching(QStringLiteral("Error loading translation")).isEmpty()) << log.lines().join('\n').toStdString();
    }
    // A product catalogue that is not there: the warning names it.
    AppTest::LogCapture log;
    // Changing the first letter of the product catalogue's base name makes the Russian file name
    // point to a file that does not exist. The letter is put back straight after the switch, so
    // later tests load the real catalogue.
    Selvo::qm_name[0] = 'x';
    app->switchLanguage(QStringLiteral("ru"));
    Selvo::qm_name[0] = 'v';
    QStringList const errors = log.matching(QStringLiteral("Error loading translation"));
    EXPECT_EQ(errors.filter(QStringLiteral("xelmora_for_ae_ru.qm")).size(), 1) << log.lines().join('\n').toStdString();
    // Qt's Russian catalogue still loads, so only the product file appears in the errors.
    EXPECT_TRUE(errors.filter(QStringLiteral("qt_")).isEmpty()) << log.lines().join('\n').toStdString();
    // Without the product's catalogue its texts stay in English.
    EXPECT_EQ(Selvo::GetParamNameStr(2), "Region");
}

TEST_F(LanguagesTest, NextParameterDescriptionSpeaksTheNewLanguage)
{
    Selvo::SelvoApplication* app = AppTest::app();
    // The English name is checked first, so the French check cannot pass on a description that
    // never held the name.
    std::string const english = descriptionText();
    EXPECT_NE(english.find("\"Thickness stroke\""), std::string::npos);
    app->switchLanguage(QStringLiteral("fr"));
    std::string const french = descriptionText();
    EXPECT_NE(french.find("\"Épaisseur du trait\""), std::string::npos) << french;
    EXPECT_NE(french.find("Préréglage"), std::string::npos);
    EXPECT_EQ(french.find("\"Thickness stroke\""), std::string::npos);
}

TEST_F(LanguagesTest, LanguageListOfferedInTableOrder)
{
    Selvo::SelvoApplication* app = AppTest::app();
    app->switchLanguage(QStringLiteral("it"));
    QComboBox combo;
    // The stale entry checks that fillLangList clears the combo before filling it.
    combo.addItem(QStringLiteral("stale"));
    app->fillLangList(&combo);
    QStringList names;
    QStringList codes;
    for (int i = 0; i < combo.count(); ++i) {
        names << combo.itemText(i);
        codes << combo.itemData(i).toString();
    }
    // cn is left out because the default list does not offer it, and Italian stays selected as the
    // current language.
    EXPECT_EQ(codes.join(' '), QStringLiteral("en de fr es it pt jp ru"));
    EXPECT_EQ(names.join('|'), QString::fromUtf8("English|Deutsch|Français|Español|Italiano|Português|日本語|Русский"));
    EXPECT_EQ(combo.currentData().toString(), QStringLiteral("it"));
    EXPECT_TRUE(combo.isEnabled());
    EXPECT_EQ(combo.iconSize(), QSize(0, 0));
}

TEST_F(LanguagesTest, ForcedLanguageWinsAndLocksTheList)
{
    Selvo::SelvoApplication* app = AppTest::app();
    // Three spellings of ForceLang: DE and the digit 3 become de and es, and the unknown xx falls
    // back to en. Each forced code then becomes the whole enabled list.
    struct ForcedCase {
        char const* stored;
        char const* forced;
        char const* name;
    } const cases[] = {{"DE", "de", "Deutsch"}, {"3", "es", "Español"}, {"xx", "en", "English"}};
    for (ForcedCase const& c : cases) {
        AppTest::setSystemValue(Languages::forceLangKey(), QString::fromLatin1(c.stored));
        // initEnabledLanguages must run after the system value changes, because the forced code is
        // read there.
        app->initEnabledLanguages();
        EXPECT_EQ(app->forcedLanguageCode(), QString::fromLatin1(c.forced)) << c.stored;
        EXPECT_EQ(app->enabledLanguageList(), QString::fromLatin1(c.forced)) << c.stored;
        // The request for fr is overridden by the forced code.
        app->switchLanguage(QStringLiteral("fr"));
        EXPECT_EQ(app->language(), QString::fromLatin1(c.forced)) << c.stored;
        QComboBox combo;
        app->fillLangList(&combo);
        ASSERT_EQ(combo.count(), 1) << c.stored;
        EXPECT_EQ(combo.itemText(0), QString::fromUtf8(c.name));
        EXPECT_FALSE(combo.isEnabled());
    }
    // Clearing the key and re-reading it restores the default list before the fixture's TearDown
    // runs.
    AppTest::setSystemValue(Languages::forceLangKey(), QVariant());
    app->initEnabledLanguages();
    EXPECT_TRUE(app->forcedLanguageCode().isEmpty());
    EXPECT_EQ(app->enabledLanguageList(), Languages::defaultList());
}

// The link's receiver thread describes the parameters while the main thread
// may be switching the language (the About dialog closing): every name it
// gets is a whole name of one language or another, and nothing breaks.
TEST_F(LanguagesTest, TranslatingDuringASwitchIsSafe)
{
    Selvo::SelvoApplication* app = AppTest::app();
    // Collects the name of parameter 12, whose English source is Thickness stroke, in each of the
    // four cycled languages. The reader counts any string outside this set as bad.
    QStringList valid;
    for (char const* code : {"en", "de", "fr", "ru"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(Languages::appFilePath(QString::fromLatin1(code))));
        valid << translator.translate("VelmoraVideo", "Thickness stroke");
    }
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            QString const name = QString::fromStdString(Selvo::GetParamNameStr(12));
            if (!valid.contains(name))
                ++bad;
            ++reads;
        }
    });
    char const* const cycle[] = {"de", "fr", "ru", "en"};
    // 200 switches make 50 whole cycles and end on en, the language the fixture expects.
    for (int i = 0; i < 200; ++i)
        app->switchLanguage(QString::fromLatin1(cycle[i % 4]));
    // Waits until the reader has taken at least 100 names, so it is not stopped before it has run.
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
