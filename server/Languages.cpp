/*
 * Turns interface-language requests into the codes and translation file names the program loads.
 * canonical normalises spelling and language numbers. resolve then checks the result against the
 * table from all() and a text list of offered codes, falling back to "en". The file-name helpers
 * build Qt or resource catalogue paths from a resolved code. fillCombo uses the same offered-list
 * test as resolve, so the picker lists only table languages that resolve would accept.
 */
#include "Languages.h"

#include "AppVars.h"

#include <QComboBox>
#include <QIcon>
#include <QRegularExpression>

namespace Selvo {

char qm_name[16] = {};

namespace {

// Language numbers 1..7; 0, 8 and 9 give English.
char const* const kNumberedCodes[10] = {"en", "de", "fr", "es", "ru", "it", "pt", "jp", "en", "en"};

QString const kTranslationsFolder = QStringLiteral(":/translate/Translations/");

} // namespace

std::array<Languages::Language, 9> const& Languages::all()
{
    static std::array<Language, 9> const table = {{
        {"en", "English"},
        {"de", "Deutsch"},
        {"fr", "Français"},
        {"es", "Español"},
        {"it", "Italiano"},
        {"pt", "Português"},
        {"jp", "日本語"},
        {"cn", "简体中文"},
        {"ru", "Русский"},
    }};
    return table;
}

QStringList Languages::codes(QString const& list)
{
    static QRegularExpression const separators(QStringLiteral("[\\s,;]+"));
    // Blanks, commas and semicolons all separate codes, and SkipEmptyParts drops the empty pieces
    // left by leading or doubled separators, so " de,,fr" gives de and fr.
    return list.split(separators, Qt::SkipEmptyParts);
}

bool Languages::offers(QString const& list, QString const& code)
{
    // The match is exact and case-sensitive, so "DE" is not offered; resolve and fillCombo pass
    // lower-case codes.
    return !code.isEmpty() && codes(list).contains(code, Qt::CaseSensitive);
}

bool Languages::isKnown(QString const& code)
{
    for (Language const& language : all()) {
        if (code == QLatin1String(language.code))
            return true;
    }
    return false;
}

QString Languages::nativeName(QString const& code)
{
    for (Language const& language : all()) {
        if (code == QLatin1String(language.code))
            return QString::fromUtf8(language.nativeName);
    }
    return QString();
}

QString Languages::canonical(QString const& requested)
{
    QString code = requested.trimmed().toLower();
    if (code.isEmpty())
        return QStringLiteral("en");
    // Only an ASCII digit may index kNumberedCodes, which keeps the index within 0..9; for example
    // "4" gives kNumberedCodes[4], "ru". A non-ASCII digit passes through unchanged.
    if (code.size() == 1 && code.at(0).isDigit() && code.at(0).unicode() < 128)
        return QLatin1String(kNumberedCodes[code.at(0).unicode() - '0']);
    if (code == QLatin1String("sp"))
        return QStringLiteral("es");
    return code;
}

QString Languages::resolve(QString const& requested, QString const& forced, QString const& enabledList)
{
    // A non-empty forced code wins over the request. For example, request "3" with no force and
    // the default list gives "es", which is known and offered. "cn" is known but absent from the
    // default list, so it gives "en".
    QString const code = canonical(forced.isEmpty() ? requested : forced);
    if (!isKnown(code) || !offers(enabledList, code))
        return QStringLiteral("en");
    return code;
}

QString Languages::qtFileName(QString const& code)
{
    QString qtCode = code;
    // Only these codes differ from Qt's package names; bundledQtFilePath keeps the program's own
    // code unchanged.
    if (code == QLatin1String("jp"))
        qtCode = QStringLiteral("ja");
    else if (code == QLatin1String("cn"))
        qtCode = QStringLiteral("zh_CN");
    else if (code == QLatin1String("pt"))
        qtCode = QStringLiteral("pt_PT");
    return QStringLiteral("qt_") + qtCode + QStringLiteral(".qm");
}

QString Languages::libFilePath(QString const& code)
{
    return kTranslationsFolder + QStringLiteral("selvolib_") + code + QStringLiteral(".qm");
}

QString Languages::appBaseName()
{
    // qstrnlen stops at the buffer size, so a name filling all 16 bytes with no terminating NUL is
    // still read within bounds.
    QString const base = QString::fromLatin1(qm_name, static_cast<int>(qstrnlen(qm_name, sizeof qm_name)));
    if (!base.isEmpty())
        return base;
    // For example, an application name "My App" gives "my_app".
    return AppVars::applicationName().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString Languages::appFilePath(QString const& code)
{
    return kTranslationsFolder + appBaseName() + QLatin1Char('_') + code + QStringLiteral(".qm");
}

QString Languages::bundledQtFilePath(QString const& code)
{
    return kTranslationsFolder + QStringLiteral("qt_") + code + QStringLiteral(".qm");
}

void Languages::fillCombo(QComboBox* combo, QString const& enabledList, QString const& current,
                          QString const& forced)
{
    if (!combo)
        return;
    combo->clear();
    combo->setIconSize(QSize(0, 0));
    for (Language const& language : all()) {
        QString const code = QLatin1String(language.code);
        if (offers(enabledList, code))
            combo->addItem(QIcon(), QString::fromUtf8(language.nativeName), code);
    }
    // findData yields -1 when current is not among the offered items, and the first item is then
    // selected.
    int const index = combo->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
    combo->setEnabled(forced.isEmpty());
}

} // namespace Selvo
