#include "SelvoApplication.h"

#include "AppVars.h"
#include "Languages.h"
#include "SelvoLogger.h"
#include "StyleManager.h"
#include "UiResources.h"

#include "VRPC/UserFolders.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFutureInterface>
#include <QLibraryInfo>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTranslator>
#include <QUrl>

#include <cmath>
#include <thread>

namespace Selvo {

namespace {

QLoggingCategory const& kernel() { return SelvoLogger::libkernel(); }

// The application name as the settings file name: the name the object was
// built for.
QString settingsApplication(QString const& applicationName)
{
    return applicationName.isEmpty() ? AppVars::applicationName() : applicationName;
}

void reportSettingsProblem(QString const& problem) { qCCritical(kernel, "%s", qUtf8Printable(problem)); }

// Loads one catalogue; false (and an empty translator) when the file is
// missing or unreadable.
bool loadCatalogue(QTranslator& translator, QString const& file, QString const& folder = QString())
{
    return folder.isEmpty() ? translator.load(file) : translator.load(file, folder);
}

} // namespace

void initQtSsl()
{
    QNetworkRequest const request{QUrl()};
    QSslConfiguration const configuration = request.sslConfiguration();
    (void)configuration;
}

namespace {

// Runs the SSL warm-up on a thread of its own; the future finishes after
// it. Not through Qt's global thread pool: a pool thread that cannot be
// started (no memory for its stack, a limit on threads) leaves its work
// queued for ever, and whoever waits for that work (this object's
// destructor, the pool's own at exit) waits with it. Without a thread the
// warm-up runs here, at once.
QFuture<void> startNetInit()
{
    QFutureInterface<void> work;
    work.reportStarted();
    auto warmUp = [](QFutureInterface<void> done) {
        try {
            initQtSsl();
        } catch (...) {
            // Only a warm-up: the first real use does the same work.
        }
        done.reportFinished();
    };
    try {
        std::thread(warmUp, work).detach();
    } catch (...) {
        qCWarning(kernel, "no thread for the network warm-up; it runs at start");
        warmUp(work);
    }
    return work.future();
}

} // namespace

SelvoApplication::SelvoApplication(int& argc, char** argv)
    : SelvoApplication(argc, argv, AppVars::applicationName())
{
}

SelvoApplication::SelvoApplication(int& argc, char** argv, QString const& applicationName)
    : QApplication(argc, argv),
      enabledLanguages(Languages::defaultList()),
      appTranslator(std::make_unique<QTranslator>()),
      libTranslator(std::make_unique<QTranslator>()),
      qtTranslator(std::make_unique<QTranslator>()),
      settings(QSettings::UserScope, AppVars::companyName(), settingsApplication(applicationName))
{
    init(argc, argv);
}

SelvoApplication::~SelvoApplication()
{
    qCDebug(kernel, "SelvoApplication dtor.0\n");
    // The warm-up touches Qt's network classes: it must not outlive the
    // application object.
    netInitWatcher.waitForFinished();
    Style::StyleManager::setUserSettingsSource({});
    removeTranslator(appTranslator.get());
    removeTranslator(libTranslator.get());
    removeTranslator(qtTranslator.get());
    settings.sync();
    qCleanupResources_VelmoraVideo_qm();
    qCleanupResources_SelvoLib_qm();
    qCleanupResources_SelvoLib();
    qCDebug(kernel, "SelvoApplication dtor.+\n");
}

SelvoApplication* SelvoApplication::instance()
{
    return qobject_cast<SelvoApplication*>(QCoreApplication::instance());
}

QString SelvoApplication::makerDomain() { return QStringLiteral("selvo-software.com"); }

void SelvoApplication::prepareSharedFolder()
{
    // The base is the user's own data folder: its permissions are the
    // user's business and are left as they are. The SELVO folder below it
    // holds the log and the log rules and is kept private to the user. Its
    // missing folders are made only in the user's own folders; where they
    // are not made, the log, which would be kept there, says why when it
    // is first opened.
    QString const folder = Locations::commonDocuments() + QStringLiteral("/SELVO");
    if (!QFileInfo(folder).isDir())
        VRPC::makePrivateFolder(QFile::encodeName(folder).toStdString());
}

void SelvoApplication::init(int argc, char** argv)
{
    prepareSharedFolder();

    SelvoLogger::initLogger();
    qCDebug(kernel, "SelvoApplication ctor\n");
    // Settings files skipped at start and saves that fail reach the log;
    // the run goes on with the values it has.
    settings.setReporter(reportSettingsProblem);

    qInitResources_SelvoLib();
    qInitResources_SelvoLib_qm();
    qInitResources_VelmoraVideo_qm();
    // The last installed is consulted first: the product's texts, then the
    // library's, then Qt's.
    installTranslator(qtTranslator.get());
    installTranslator(libTranslator.get());
    installTranslator(appTranslator.get());

    initEnabledLanguages();
    switchLanguage(settings.value(Languages::langKey(), QStringLiteral("en")).toString().toLower());

    setOrganizationName(AppVars::companyName());
    setOrganizationDomain(makerDomain());
    setApplicationName(AppVars::applicationName());
    setQuitOnLastWindowClosed(false);

    icon = multiResIcon(QStringLiteral(":/appicon/Resources/") + AppVars::applicationName() +
                        QLatin1Char('_'));
    QApplication::setWindowIcon(icon);

    argumentList.clear();
    for (int i = 0; i < argc && argv; ++i) {
        if (argv[i])
            argumentList.append(QString::fromUtf8(argv[i]));
    }

    // The style library reads "UIScale" through this application's view of
    // the user settings.
    Style::StyleManager::setUserSettingsSource([this](QString const& key, QVariant const& def) {
        return userSettings(QString()).value(key, def);
    });

    connect(&netInitWatcher, &QFutureWatcher<void>::finished, this, &SelvoApplication::OnNetInit,
            Qt::QueuedConnection);
    netInitWatcher.setFuture(startNetInit());
}

void SelvoApplication::initEnabledLanguages()
{
    SettingsFile system(QSettings::SystemScope, AppVars::companyName(), AppVars::applicationName());
    system.setReporter(reportSettingsProblem);
    QString const forced = system.value(Languages::forceLangKey(), QVariant()).toString().trimmed();
    if (forced.isEmpty()) {
        forcedLanguage.clear();
    } else {
        // A forced code is spelled like any request; one the program does
        // not know forces English rather than a language without texts.
        QString const code = Languages::canonical(forced);
        forcedLanguage = Languages::isKnown(code) ? code : QStringLiteral("en");
    }
    if (!forcedLanguage.isEmpty()) {
        enabledLanguages = forcedLanguage;
        return;
    }
    // Decided afresh on every call, so that a lifted ForceLang offers the
    // full list again.
    enabledLanguages = Languages::defaultList();
    QFile listFile(QStringLiteral(":/translate/Translations/lang.txt"));
    if (listFile.open(QIODevice::ReadOnly)) {
        QByteArray content = listFile.readAll();
        int const nul = content.indexOf('\0');
        if (nul >= 0)
            content.truncate(nul);
        QString const list = QString::fromLatin1(content).trimmed();
        if (!list.isEmpty())
            enabledLanguages = list;
    }
}

void SelvoApplication::fillLangList(QComboBox* combo) const
{
    Languages::fillCombo(combo, enabledLanguages, currentLanguage, forcedLanguage);
}

void SelvoApplication::switchLanguage(QString const& code)
{
    QString const c = Languages::resolve(code, forcedLanguage, enabledLanguages);
    if (c == currentLanguage)
        return;

    auto qt = std::make_unique<QTranslator>();
    auto lib = std::make_unique<QTranslator>();
    auto app = std::make_unique<QTranslator>();

    // Qt's own texts: Qt's packages first, else the copy in the library's
    // resources. English needs none.
    QString const qtFile = Languages::qtFileName(c);
    if (!loadCatalogue(*qt, qtFile, QLibraryInfo::location(QLibraryInfo::TranslationsPath)) &&
        !loadCatalogue(*qt, Languages::bundledQtFilePath(c)) && c != QLatin1String("en"))
        qCWarning(kernel, "Error loading translation: %s", qUtf8Printable(qtFile));
    QString const libFile = Languages::libFilePath(c);
    if (!loadCatalogue(*lib, libFile))
        qCWarning(kernel, "Error loading translation: %s", qUtf8Printable(libFile));
    QString const appFile = Languages::appFilePath(c);
    if (!loadCatalogue(*app, appFile))
        qCWarning(kernel, "Error loading translation: %s", qUtf8Printable(appFile));

    // New catalogues go in front of the old ones, in the same order of
    // precedence, before the old ones leave: a text translated meanwhile on
    // another thread comes from one complete catalogue or the other.
    installTranslator(qt.get());
    installTranslator(lib.get());
    installTranslator(app.get());
    removeTranslator(qtTranslator.get());
    removeTranslator(libTranslator.get());
    removeTranslator(appTranslator.get());
    qtTranslator = std::move(qt);
    libTranslator = std::move(lib);
    appTranslator = std::move(app);

    // Saved only when it differs from what the file holds: a start does not
    // rewrite the user's settings.
    settings.setValue(Languages::langKey(), c);
    currentLanguage = c;
    emit languageChanged(c);
}

SettingsGroupRW SelvoApplication::userSettings(QString const& group)
{
    QString path;
    if (group.isEmpty())
        path = settingsGroupBase;
    else if (settingsGroupBase.isEmpty())
        path = group;
    else
        path = settingsGroupBase + QLatin1Char('/') + group;
    return SettingsGroupRW(settings, path);
}

void SelvoApplication::setStyleScale(double scale)
{
    // A NaN on either side compares unequal, so it always counts as a change.
    bool const changed = !(scale == styleScale);
    styleScale = scale;
    if (changed)
        emit styleScaleChanged(scale);
}

void SelvoApplication::emitStyleChanged() { emit styleChanged(); }

void SelvoApplication::quit()
{
    emit quitting();
    QCoreApplication::quit();
}

void SelvoApplication::show_dialog(QString const& title, QString const& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::Icon iconKind,
                                   int* result)
{
    QMessageBox box(iconKind, title, text, buttons, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    int const pressed = box.exec();
    if (result)
        *result = pressed;
}

void SelvoApplication::translateUi() {}

bool SelvoApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        QString const file = static_cast<QFileOpenEvent*>(e)->file();
        if (!file.isEmpty() && QFileInfo::exists(file))
            pendingOpenFiles.append(file);
    }
    return QApplication::event(e);
}

void SelvoApplication::OnNetInit()
{
    networkReadyFlag = true;
    emit networkReady();
}

QIcon SelvoApplication::multiResIcon(QString const& base)
{
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
        QString const file = base + QStringLiteral("%1x%1.png").arg(size);
        if (QFile::exists(file))
            result.addFile(file, QSize(size, size), QIcon::Normal, QIcon::Off);
    }
    return result;
}

} // namespace Selvo
