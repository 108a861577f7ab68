#pragma once

// Process-wide identity of the filter application and the folders it keeps
// its files in. Shared by the server program and the UI style library.

#include <QString>

namespace Selvo {

namespace AppVars {

// Product name used for settings, translations, the log header and the
// About dialog: "Velmora Video".
QString applicationName();
// Same text as applicationName().
QString applicationNameExt();
// "1.0"
QString applicationVersion();
// Build text shown in the log header and the About dialog:
// "1.0.38.21977 plugin (64bit)".
QString applicationBuildRev();
// Maker name, also the settings organisation: "SELVO".
QString companyName();

// When true, the style library resolves relative icon names against the
// current style's resource path. Initially true.
extern bool usingSelvoStyle;
// Set to true by main when the program runs as the plug-ins' server.
// Initially false.
extern bool pluginAsExternalProcess;

} // namespace AppVars

namespace Locations {

// Shared documents folder under which "/SELVO/SELVO.log" and
// "/SELVO/LogRules.txt" live. On Linux this is the user's XDG data folder
// itself: $XDG_DATA_HOME when it is an absolute path, else .local/share in
// the user's home folder (VRPC::userHomeFolder(), the one the link's logs
// use too). Returned without a trailing '/'. Nothing is created
// and no permission is touched.
QString commonDocuments();

// Folder of the user-scope settings files: $XDG_CONFIG_HOME when it is an
// absolute path, else .config in the user's home folder.
QString userSettingsFolder();

// Folder of the system-scope settings files: the first absolute entry of
// $XDG_CONFIG_DIRS, else "/etc/xdg".
QString systemSettingsFolder();

// Points QSettings' user and system scopes (native and INI format, which
// are the same files on Linux) at the given folders; an empty argument
// means the folder from the environment (see above). The choice is kept
// for the rest of the process and re-applied whenever a QCoreApplication
// is constructed, so settings objects created afterwards use it. Tests use
// this to keep both scopes inside temporary folders.
void setSettingsFolders(QString const& userFolder = QString(),
                        QString const& systemFolder = QString());

// Re-applies the current choice of setSettingsFolders() (re-reading the
// environment for scopes without an explicit folder). Runs automatically
// when a QCoreApplication is constructed.
void applySettingsFolders();

// The folders that settings objects made now read and write: the ones
// applied last, else those of the environment.
QString userSettingsFolderInUse();
QString systemSettingsFolderInUse();

} // namespace Locations

// True on the 64-bit builds this program ships as.
bool check_os_is_64bit();

// Initialised once, from the first translation unit that includes this
// header, at static initialisation.
inline bool os_is_64bit = check_os_is_64bit();

} // namespace Selvo
