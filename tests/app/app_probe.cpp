// Starts the filter application's application object in the environment it
// is given (settings and data folders) and prints what it chose, one
// "key=value" line each, for the start-up tests.

#include "Languages.h"
#include "SelvoApplication.h"

#include <QComboBox>
#include <QSettings>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    std::strncpy(Selvo::qm_name, "velmora_for_ae", sizeof Selvo::qm_name - 1);
    Selvo::SelvoApplication app(argc, argv);
    QComboBox combo;
    app.fillLangList(&combo);
    QStringList codes;
    for (int i = 0; i < combo.count(); ++i)
        codes << combo.itemData(i).toString();
    QSettings const stored(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
    auto line = [](char const* key, QString const& value) {
        std::printf("%s=%s\n", key, value.toUtf8().constData());
    };
    line("language", app.language());
    line("enabled", app.enabledLanguageList());
    line("forced", app.forcedLanguageCode());
    line("langno", stored.value(QStringLiteral("LangNo")).toString());
    line("combo", codes.join(QLatin1Char(' ')));
    line("comboEnabled", combo.isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    line("organization", QCoreApplication::organizationName());
    line("application", QCoreApplication::applicationName());
    std::fflush(stdout);
    return 0;
}
