#pragma once

// The interface languages of the filter application: the codes it knows with
// their native names, the single-digit language numbers, the normalisation
// of a requested code against the offered list, and the names of the
// translation files of each translator.
//
// Codes are two lower-case letters. Lists of offered codes are texts of
// codes separated by blanks (commas are accepted too); a code is offered
// only when it stands in the list as a whole word, never as part of
// another.

#include <QString>
#include <QStringList>

#include <array>

class QComboBox;

namespace Selvo {

// Base name of the product's translation files ("velmora_for_ae"), set by
// the program before it creates its application object. When empty, the
// application name is used (lower-cased, blanks as '_').
extern char qm_name[16];

class Languages {
public:
    Languages() = delete;

    struct Language {
        char const* code;
        char const* nativeName; // UTF-8
    };

    // Every language the program knows, in the order the user sees them.
    static std::array<Language, 9> const& all();

    // Offered when nothing else is configured ("cn" is not).
    static QString defaultList() { return QStringLiteral("en de fr es ru it pt jp"); }
    // User settings key of the chosen language.
    static QString langKey() { return QStringLiteral("LangNo"); }
    // System-scope settings key of a forced language.
    static QString forceLangKey() { return QStringLiteral("ForceLang"); }

    // The codes of an offered-languages text, in its order.
    static QStringList codes(QString const& list);
    // Whether `code` stands in `list` as a whole code.
    static bool offers(QString const& list, QString const& code);
    // Whether the program knows this code (one of all()).
    static bool isKnown(QString const& code);
    // The native name of a known code; empty otherwise.
    static QString nativeName(QString const& code);

    // A requested code in the program's spelling: lower-cased and trimmed,
    // a language number 1..7 replaced by its code (0, 8 and 9 give "en"),
    // "sp" as "es". An empty request gives "en".
    static QString canonical(QString const& requested);

    // The language to load for a request: the forced code when there is
    // one, else the request, in canonical spelling; "en" when the result is
    // not offered by `enabledList` or unknown to the program.
    static QString resolve(QString const& requested, QString const& forced, QString const& enabledList);

    // File of Qt's own catalogue for a code, as Qt's packages name it
    // ("qt_ja.qm" for jp, "qt_zh_CN.qm" for cn, "qt_pt_PT.qm" for pt).
    static QString qtFileName(QString const& code);
    // The UI library's catalogue in the resources.
    static QString libFilePath(QString const& code);
    // The product's catalogue in the resources.
    static QString appFilePath(QString const& code);
    // Base name of the product's catalogues (see qm_name).
    static QString appBaseName();
    // Qt's own catalogue as shipped in the UI library's resources, used
    // where Qt's packages have none.
    static QString bundledQtFilePath(QString const& code);

    // Fills the combo with the offered languages in table order (native
    // name as text, code as item data), selects `current` (else the first
    // item) and enables the combo only when no language is forced.
    static void fillCombo(QComboBox* combo, QString const& enabledList, QString const& current,
                          QString const& forced);
};

} // namespace Selvo

// Registration of the product's translation tree ("velmora_for_ae_<code>.qm"
// under ":/translate/Translations/"). The tree registers itself at program
// start; these add and drop one registration of the caller's, and the files
// stay reachable while at least one stands. Each returns 1.
int qInitResources_VelmoraVideo_qm();
int qCleanupResources_VelmoraVideo_qm();
