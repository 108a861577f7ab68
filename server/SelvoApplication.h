#pragma once

// The filter application's Qt application object: the shared folder of its
// log, the UI library's resources, the interface language with its three
// translators, the user settings, the UI scale that the style library
// reports, the window icon and a warm-up of Qt's SSL support.
//
// Other parts reach it through QCoreApplication::instance(): the About
// dialog for the language list and switching, the style library for the
// user settings and the UI scale.

#include "SelvoSettings.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QTranslator;

namespace Selvo {

class SelvoApplication : public QApplication {
    Q_OBJECT
public:
    // The settings are those of the product (AppVars::applicationName()).
    SelvoApplication(int& argc, char** argv);
    SelvoApplication(int& argc, char** argv, QString const& applicationName);
    ~SelvoApplication() override;

    // The running application object when it is a SelvoApplication.
    static SelvoApplication* instance();

    // Decides which languages are offered: a forced language (system-scope
    // "ForceLang") alone, else the list of the ":/translate/Translations/
    // lang.txt" resource when it has one, else the default list.
    void initEnabledLanguages();
    // Fills the About dialog's language combo (see Languages::fillCombo).
    void fillLangList(QComboBox* combo) const;

    // A writable view of the user settings under settingsGroupBase and
    // group (either may be empty).
    SettingsGroupRW userSettings(QString const& group = QString());

    // Emits styleChanged().
    void emitStyleChanged();

    QString const& language() const { return currentLanguage; }
    QString const& enabledLanguageList() const { return enabledLanguages; }
    QString const& forcedLanguageCode() const { return forcedLanguage; }
    double uiScale() const { return styleScale; }
    bool isNetworkReady() const { return networkReadyFlag; }
    QStringList const& argumentsGiven() const { return argumentList; }
    QStringList const& openFileRequests() const { return pendingOpenFiles; }
    QIcon const& windowIconSet() const { return icon; }

    // The icon made of base + "<n>x<n>.png" for n = 16, 24, 32, 48, 64, 96,
    // 128, 256; missing sizes are skipped.
    static QIcon multiResIcon(QString const& base);

    // The maker's web domain, also the organisation domain given to Qt.
    static QString makerDomain();

signals:
    void languageChanged(QString code);
    void styleScaleChanged(double scale);
    void styleChanged();
    void quitting();
    void networkReady();

public slots:
    // Loads the language's catalogues into the three translators, stores
    // the code under "LangNo" and emits languageChanged. A request that
    // resolves to the language already loaded does nothing.
    void switchLanguage(QString const& code);
    // Stores the UI scale; emits styleScaleChanged only when it changed.
    void setStyleScale(double scale);
    // Emits quitting(), then leaves the event loop.
    void quit();
    // Runs a message box modally; stores the pressed button in *result.
    void show_dialog(QString const& title, QString const& text,
                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                     QMessageBox::Icon iconKind = QMessageBox::NoIcon, int* result = nullptr);
    void translateUi();

protected:
    bool event(QEvent* e) override;

private slots:
    void OnNetInit();

private:
    void init(int argc, char** argv);
    void prepareSharedFolder();

    QString enabledLanguages;
    QString forcedLanguage;
    // Replaced as a whole on every switch, so that no thread translating
    // meanwhile ever reads a catalogue while it is being reloaded.
    std::unique_ptr<QTranslator> appTranslator;
    std::unique_ptr<QTranslator> libTranslator;
    std::unique_ptr<QTranslator> qtTranslator;
    QString settingsGroupBase;
    // The user settings: read through QSettings, saved only when a value
    // changes and never at the cost of the earlier file (SettingsFile.h).
    SettingsFile settings;
    QString currentLanguage;
    QStringList argumentList;
    QIcon icon;
    QStringList pendingOpenFiles;
    double styleScale = 1.0;
    bool networkReadyFlag = false;
    QFutureWatcher<void> netInitWatcher;
};

// Touches the SSL configuration of a network request, which loads Qt's SSL
// support.
void initQtSsl();

} // namespace Selvo
