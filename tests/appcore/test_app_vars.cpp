/*
 * Tests the identity constants and start flags of AppVars, and how Locations derives the data
 * folder and the user and system settings folders from HOME and the XDG variables. The
 * FolderEnvironment fixture saves those four variables, clears them and points HOME at a folder
 * under a temporary directory. Afterwards it restores the variables and calls
 * Locations::setSettingsFolders(), so the settings folders follow the restored environment. The
 * settings tests open QSettings in user and system scope and check which files each one uses,
 * including after a QCoreApplication has been constructed.
 */
#include "AppVars.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <iterator>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using namespace Selvo;

namespace {

// Saves the variables that steer the folders and puts them back afterwards,
// together with the settings folders, so that no test leaks its choice.
class FolderEnvironment : public ::testing::Test {
protected:
    // m_saved records each variable in kNames order, with nullopt meaning unset, so TearDown can
    // tell an empty value from a missing one. HOME is then set to a folder that no test creates.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        for (char const* name : kNames)
            m_saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                              : std::nullopt);
        for (char const* name : kNames)
            qunsetenv(name);
        qputenv("HOME", QFile::encodeName(home()));
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
        // With no arguments the folders are taken from the environment just restored, so explicit
        // folders chosen by one test do not reach the next.
        Locations::setSettingsFolders();
    }

    QString home() const { return m_tmp.path() + "/home"; }
    QString path(QString const& sub) const { return m_tmp.path() + sub; }

    static void set(char const* name, QString const& value) { qputenv(name, QFile::encodeName(value)); }

private:
    // The order here fixes the index of each saved value in m_saved.
    static constexpr char const* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    QTemporaryDir m_tmp;
    std::vector<std::optional<QByteArray>> m_saved;
};

bool writeText(QString const& fileName, QByteArray const& text)
{
    // Parent folders are made first. The result is true only when every byte was written.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray readText(QString const& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as empty, so the content checks fail instead of reading
    // anything.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AppVars, IdentityTexts)
{
    struct Case {
        char const* what;
        QString (*get)();
        char const* expected;
    };
    Case const cases[] = {
        {"applicationName", &AppVars::applicationName, "Velmora Video"},
        {"applicationNameExt", &AppVars::applicationNameExt, "Velmora Video"},
        {"applicationVersion", &AppVars::applicationVersion, "1.0"},
        {"applicationBuildRev", &AppVars::applicationBuildRev, "1.0.38.21977 plugin (64bit)"},
        {"companyName", &AppVars::companyName, "SELVO"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // isSharedWith compares the data pointers of two QStrings, so the check below holds only
        // when both calls return the same stored text.
        QString const first = c.get();
        EXPECT_EQ(first, QString::fromLatin1(c.expected));
        // Every call hands out the same constant data, never a fresh copy.
        EXPECT_TRUE(first.isSharedWith(c.get()));
    }
}

TEST(AppVars, FlagsStartAsTheStyleLibraryExpects)
{
    EXPECT_TRUE(AppVars::usingSelvoStyle);
    EXPECT_FALSE(AppVars::pluginAsExternalProcess);
}

TEST(AppVars, SixtyFourBitFlagIsSetAtStart)
{
    EXPECT_TRUE(check_os_is_64bit());
    EXPECT_TRUE(os_is_64bit);
}

using CommonDocuments = FolderEnvironment;

TEST_F(CommonDocuments, FollowsTheXdgDataFolder)
{
    struct Case {
        char const* what;
        std::optional<QString> dataHome;  // nullopt: unset
        QString expected;
    };
    // Each case sets or unsets XDG_DATA_HOME in turn. An empty value counts as unset, and any
    // relative value is ignored in favour of HOME plus .local/share.
    QString const fallback = home() + "/.local/share";
    // The result is a cleaned path: path("//data//sub/") is the temporary folder followed by
    // //data//sub/, and it comes back as that folder plus /data/sub.
    std::vector<Case> const cases = {
        {"unset", std::nullopt, fallback},
        {"empty", QString(), fallback},
        {"absolute", path("/data"), path("/data")},
        {"trailing slash", path("/data/"), path("/data")},
        {"doubled slashes", path("//data//sub/"), path("/data/sub")},
        {"relative is ignored", "relative/data", fallback},
        {"dot-relative is ignored", "./data", fallback},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dataHome)
            set("XDG_DATA_HOME", *c.dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(Locations::commonDocuments(), c.expected);
    }
}

TEST_F(CommonDocuments, LogFileSitsInTheSelvoFolderOfTheDataFolder)
{
    set("XDG_DATA_HOME", path("/data/"));
    // Because the trailing slash is dropped, appending the log's relative path gives a single
    // slash between the parts.
    EXPECT_EQ(Locations::commonDocuments() + "/SELVO/SELVO.log", path("/data/SELVO/SELVO.log"));
    EXPECT_EQ(Locations::commonDocuments() + "/SELVO/LogRules.txt", path("/data/SELVO/LogRules.txt"));
}

TEST_F(CommonDocuments, CreatesNothingAndTouchesNoPermissions)
{
    set("XDG_DATA_HOME", path("/missing/data"));
    // A missing folder is returned as given, and none of its parents is created.
    EXPECT_EQ(Locations::commonDocuments(), path("/missing/data"));
    EXPECT_FALSE(QFileInfo::exists(path("/missing")));

    QString const existing = path("/private");
    ASSERT_TRUE(QDir().mkpath(existing));
    // Both the Owner and the User flags are listed because Qt reports the User bits for the
    // current user, who owns this folder.
    QFileDevice::Permissions const ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser;
    ASSERT_TRUE(QFile::setPermissions(existing, ownerOnly));
    set("XDG_DATA_HOME", existing);
    EXPECT_EQ(Locations::commonDocuments(), existing);
    EXPECT_EQ(QFile::permissions(existing), ownerOnly);
}

// Without a usable HOME the data and settings folders are those of the
// user's password entry, the home folder the link's logs use too, never
// folders made at the file-system root.
TEST_F(CommonDocuments, WithoutHomeThePasswordEntrysHomeIsUsed)
{
    // The expected folder is the password entry's home, cleaned the same way, whether HOME is
    // unset, empty or relative.
    struct passwd const* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    QString const entry = QDir::cleanPath(QFile::decodeName(pw->pw_dir));
    struct Case {
        char const* what;
        std::optional<QByteArray> home;
    } const cases[] = {{"unset", std::nullopt}, {"empty", QByteArray()}, {"relative", QByteArray("rel/home")}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.home)
            qputenv("HOME", *c.home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(Locations::commonDocuments(), entry + "/.local/share");
        EXPECT_EQ(Locations::userSettingsFolder(), entry + "/.config");
    }
}

using SettingsFolders = FolderEnvironment;

TEST_F(SettingsFolders, UserFolderFollowsXdgConfigHome)
{
    struct Case {
        char const* what;
        std::optional<QString> configHome;
        QString expected;
    };
    // The fallback is HOME plus .config, HOME here being the fixture's temporary home.
    QString const fallback = home() + "/.config";
    std::vector<Case> const cases = {
        {"unset", std::nullopt, fallback},
        {"empty", QString(), fallback},
        {"absolute", path("/cfg/"), path("/cfg")},
        {"relative is ignored", "cfg", fallback},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configHome)
            set("XDG_CONFIG_HOME", *c.configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Locations::userSettingsFolder(), c.expected);
    }
}

TEST_F(SettingsFolders, SystemFolderIsTheFirstAbsoluteXdgConfigDir)
{
    struct Case {
        char const* what;
        std::optional<QString> configDirs;
        QString expected;
    };
    // XDG_CONFIG_DIRS is a colon-separated list. The first absolute entry wins with its trailing
    // slash dropped, and /etc/xdg is used when no entry is absolute.
    std::vector<Case> const cases = {
        {"unset", std::nullopt, "/etc/xdg"},
        {"empty", QString(), "/etc/xdg"},
        {"single", "/opt/xdg/", "/opt/xdg"},
        {"first of several", "/opt/one:/opt/two", "/opt/one"},
        {"empty entries skipped", "::/opt/two:", "/opt/two"},
        {"relative entries skipped", "rel/one:/opt/two", "/opt/two"},
        {"only relative", "rel/one:rel/two", "/etc/xdg"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configDirs)
            set("XDG_CONFIG_DIRS", *c.configDirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(Locations::systemSettingsFolder(), c.expected);
    }
}

TEST_F(SettingsFolders, ExplicitFoldersHoldBothScopesInNativeFormat)
{
    QString const user = path("/user");
    QString const system = path("/system");
    // Explicit folders replace both scopes at once; the system file is written after this call,
    // under the chosen system folder.
    Locations::setSettingsFolders(user, system);

    ASSERT_TRUE(writeText(system + "/SELVO/Velmora Video.conf", "[General]\nForceLang=DE\n"));
    {
        QSettings systemScope(QSettings::SystemScope, AppVars::companyName(), AppVars::applicationName());
        // On Unix, NativeFormat reads the INI-style text file written above.
        EXPECT_EQ(systemScope.format(), QSettings::NativeFormat);
        EXPECT_EQ(systemScope.value("ForceLang").toString(), "DE");
    }
    {
        QSettings userScope(QSettings::UserScope, AppVars::companyName(), AppVars::applicationName());
        userScope.setValue("LangNo", "fr");
        userScope.sync();
        EXPECT_EQ(userScope.status(), QSettings::NoError);
        EXPECT_EQ(userScope.fileName(), user + "/SELVO/Velmora Video.conf");
    }
    EXPECT_TRUE(readText(user + "/SELVO/Velmora Video.conf").contains("LangNo=fr"));
    // The system file is only read, never rewritten by a user-scope write.
    EXPECT_EQ(readText(system + "/SELVO/Velmora Video.conf"), QByteArray("[General]\nForceLang=DE\n"));
}

TEST_F(SettingsFolders, EmptyArgumentsFollowTheEnvironment)
{
    set("XDG_CONFIG_HOME", path("/env-user"));
    set("XDG_CONFIG_DIRS", path("/env-system") + ":/etc/xdg");
    // An empty system argument falls back to the first entry of XDG_CONFIG_DIRS, while the
    // explicit user folder is kept.
    Locations::setSettingsFolders(path("/explicit"), QString());

    QSettings userScope(QSettings::UserScope, "SELVO", "Velmora Video");
    QSettings systemScope(QSettings::SystemScope, "SELVO", "Velmora Video");
    EXPECT_EQ(userScope.fileName(), path("/explicit/SELVO/Velmora Video.conf"));
    EXPECT_EQ(systemScope.fileName(), path("/env-system/SELVO/Velmora Video.conf"));

    // With no arguments, the user folder goes back to XDG_CONFIG_HOME.
    Locations::setSettingsFolders();
    QSettings userAgain(QSettings::UserScope, "SELVO", "Velmora Video");
    EXPECT_EQ(userAgain.fileName(), path("/env-user/SELVO/Velmora Video.conf"));
}

TEST_F(SettingsFolders, ApplicationStartPicksUpTheEnvironment)
{
    // Folders chosen from the environment before it changed: constructing the
    // application object must re-read it.
    Locations::setSettingsFolders();
    set("XDG_CONFIG_HOME", path("/late-user"));
    set("XDG_CONFIG_DIRS", path("/late-system"));
    ASSERT_TRUE(writeText(path("/late-system/SELVO/Velmora Video.conf"), "[General]\nForceLang=es\n"));

    // argc and argv are declared before app so they outlive it, because QCoreApplication keeps
    // references to them.
    int argc = 1;
    char arg0[] = "test_appcore";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    // The names the application object gives to Qt place the default
    // settings object under the maker and the product.
    QCoreApplication::setOrganizationName(AppVars::companyName());
    QCoreApplication::setApplicationName(AppVars::applicationName());

    // A default-constructed QSettings uses user scope with the organization and application names
    // set just above.
    QSettings settings;
    EXPECT_EQ(settings.fileName(), path("/late-user/SELVO/Velmora Video.conf"));
    QSettings systemScope(QSettings::SystemScope, QCoreApplication::organizationName(),
                          QCoreApplication::applicationName());
    // The system value comes from the late system folder, so both scopes follow the changed
    // environment.
    EXPECT_EQ(systemScope.value("ForceLang").toString(), "es");
}

TEST_F(SettingsFolders, ApplicationStartKeepsExplicitFolders)
{
    // Explicit folders set before the application object exists must survive its construction,
    // even though the environment now points elsewhere.
    Locations::setSettingsFolders(path("/chosen-user"), path("/chosen-system"));
    set("XDG_CONFIG_HOME", path("/other-user"));
    set("XDG_CONFIG_DIRS", path("/other-system"));

    int argc = 1;
    char arg0[] = "test_appcore";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);

    QSettings userScope(QSettings::UserScope, "SELVO", "Velmora Video");
    QSettings systemScope(QSettings::SystemScope, "SELVO", "Velmora Video");
    EXPECT_EQ(userScope.fileName(), path("/chosen-user/SELVO/Velmora Video.conf"));
    EXPECT_EQ(systemScope.fileName(), path("/chosen-system/SELVO/Velmora Video.conf"));
}
