#include "Presets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

using namespace Selvo;

namespace {

// Marks every text it translates with its context, for the contexts the
// engine's texts must use.
class ContextTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        const QString ctx = QString::fromLatin1(context);
        if (ctx == QLatin1String("VelmoraVideo") || ctx == QLatin1String("Preset"))
            return QLatin1Char('<') + ctx + QLatin1Char('>') + QString::fromUtf8(source);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace

// In its own program, so that the built-in list is first built here, with the
// translator already installed.
TEST(Translations, NamesUseTheirContexts)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ContextTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));

    EXPECT_EQ(GetParamNameStr(2), "<VelmoraVideo>Region");
    EXPECT_EQ(GetParamNameStr(14), "<VelmoraVideo>Min length stroke");
    EXPECT_EQ(GetParamNameStr(27), "<VelmoraVideo>Preset");
    EXPECT_EQ(GetParamNameStr(10), "");
    EXPECT_EQ(names({}), "<Preset>Custom");
    const std::vector<Preset>& list = builtinPresets();
    ASSERT_EQ(list.size(), 36u);
    EXPECT_EQ(list[0].name, "<Preset>Default");
    EXPECT_EQ(list[1].name, "SELVO Abstract");  // preset names are not translated
    EXPECT_EQ(names(list).rfind("<Preset>Custom|<Preset>Default|SELVO Abstract|", 0), 0u);

    // After a language switch the combo follows the language loaded now,
    // "Default" included, although the list itself was built earlier.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(names(list).rfind("Custom|Default|SELVO Abstract|", 0), 0u);
    // A copy of the list is just a list: its names stand as they are.
    const std::vector<Preset> copy = list;
    EXPECT_EQ(names(copy).rfind("Custom|<Preset>Default|", 0), 0u);
}
