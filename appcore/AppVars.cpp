#include "AppVars.h"

#include "VRPC/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include <mutex>

namespace Selvo {

namespace AppVars {

QString applicationName() { return QStringLiteral("Velmora Video"); }
QString applicationNameExt() { return QStringLiteral("Velmora Video"); }
QString applicationVersion() { return QStringLiteral("1.0"); }
QString applicationBuildRev() { return QStringLiteral("1.0.38.21977" " plugin" " (64bit)"); }
QString companyName() { return QStringLiteral("SELVO"); }

bool usingSelvoStyle = true;
bool pluginAsExternalProcess = false;

} // namespace AppVars

namespace Locations {

namespace {

// An XDG base-folder variable counts only when it holds an absolute path;
// relative values are to be ignored.
QString absoluteOrEmpty(QString const& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    return QDir::cleanPath(path);
}

// The same home folder as the link's logs: without $HOME, the password
// entry's, never the file-system root.
QString homeRelative(QString const& sub)
{
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(VRPC::userHomeFolder())) + sub);
}

// Folders chosen through setSettingsFolders(); empty means "from the
// environment".
struct SettingsFolders {
    std::mutex mutex;
    QString user;
    QString system;
    // What was last handed to QSettings; empty before the first time.
    QString appliedUser;
    QString appliedSystem;
};

SettingsFolders& chosenFolders()
{
    static SettingsFolders folders;
    return folders;
}

void applyPaths(QString const& user, QString const& system)
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, user);
        QSettings::setPath(format, QSettings::SystemScope, system);
    }
}

} // namespace

QString commonDocuments()
{
    QString const fromEnv = absoluteOrEmpty(qEnvironmentVariable("XDG_DATA_HOME"));
    return fromEnv.isEmpty() ? homeRelative(QStringLiteral("/.local/share")) : fromEnv;
}

QString userSettingsFolder()
{
    QString const fromEnv = absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
    return fromEnv.isEmpty() ? homeRelative(QStringLiteral("/.config")) : fromEnv;
}

QString systemSettingsFolder()
{
    QStringList const dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'));
    for (QString const& dir : dirs) {
        QString const path = absoluteOrEmpty(dir);
        if (!path.isEmpty())
            return path;
    }
    return QStringLiteral("/etc/xdg");
}

void setSettingsFolders(QString const& userFolder, QString const& systemFolder)
{
    SettingsFolders& folders = chosenFolders();
    {
        std::lock_guard<std::mutex> lock(folders.mutex);
        folders.user = userFolder.isEmpty() ? QString() : QDir::cleanPath(userFolder);
        folders.system = systemFolder.isEmpty() ? QString() : QDir::cleanPath(systemFolder);
    }
    applySettingsFolders();
}

void applySettingsFolders()
{
    SettingsFolders& folders = chosenFolders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    folders.appliedUser = folders.user.isEmpty() ? userSettingsFolder() : folders.user;
    folders.appliedSystem = folders.system.isEmpty() ? systemSettingsFolder() : folders.system;
    applyPaths(folders.appliedUser, folders.appliedSystem);
}

QString userSettingsFolderInUse()
{
    SettingsFolders& folders = chosenFolders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    return folders.appliedUser.isEmpty() ? userSettingsFolder() : folders.appliedUser;
}

QString systemSettingsFolderInUse()
{
    SettingsFolders& folders = chosenFolders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    return folders.appliedSystem.isEmpty() ? systemSettingsFolder() : folders.appliedSystem;
}

} // namespace Locations

bool check_os_is_64bit() { return QSysInfo::WordSize == 64; }

} // namespace Selvo

namespace {

// Qt reads its settings folders once per process and knows nothing of
// XDG_CONFIG_DIRS; setting them as the application object comes up makes
// every settings object of the program (the user settings and the
// system-scope "ForceLang") use the XDG folders.
void applySettingsFoldersAtStart() { Selvo::Locations::applySettingsFolders(); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(applySettingsFoldersAtStart)
