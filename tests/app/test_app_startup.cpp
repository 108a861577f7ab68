// Start-up of the application object in a process of its own, with the
// settings and data folders each case prepares.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "../support/OtherUser.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the QCoreApplication on the first call and keeps it, never deleted, for the rest of the
// process. argc and argv are static because QCoreApplication keeps references to them, so they
// must outlive the object.
QCoreApplication* coreApp()
{
    static int argc = 1;
    static char name[] = "test_app_startup";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// One start of the probe in its own folders.
class ProbeRun {
public:
    // Each ProbeRun owns a fresh QTemporaryDir. Only the data folder is made here; config and
    // system appear only once a setting is written into them or a test makes them. coreApp() runs
    // first so that a QCoreApplication exists before QProcess and QSettings are used.
    ProbeRun()
    {
        coreApp();
        data = dir.path() + QStringLiteral("/data");
        config = dir.path() + QStringLiteral("/config");
        system = dir.path() + QStringLiteral("/system");
        QDir().mkpath(data);
    }

    // User values go into the config folder, which the probe gets as XDG_CONFIG_HOME, and system
    // values go into the system folder, which it gets as XDG_CONFIG_DIRS, so the probe reads them
    // as its two settings scopes.
    void setUser(QString const& key, QVariant const& value) { write(config, key, value); }
    void setSystem(QString const& key, QVariant const& value) { write(system, key, value); }

    // The probe's output lines as a map.
    static QMap<QString, QString> parsed(QByteArray const& output)
    {
        // Each line is split at its first '=', so "a=b=c" gives key a and value b=c. A line with
        // no '=' (eq is -1) or one that starts with it (eq is 0) is dropped. A repeated key keeps
        // its last value because insert replaces the earlier one.
        QMap<QString, QString> out;
        for (QByteArray const& line : output.split('\n')) {
            int const eq = line.indexOf('=');
            if (eq > 0)
                out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return out;
    }

    QMap<QString, QString> run()
    {
        QProcess probe;
        // The probe inherits this process's environment with the three folder variables pointed
        // into the run's own folder, so it never sees the real user's data or settings. The
        // offscreen platform lets it start without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), system);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(APP_PROBE), QStringList());
        // Waits at most 30 seconds. The EXPECTs only record failures, so whatever output exists is
        // still parsed, and a nonzero exit prints the probe's standard error.
        EXPECT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        return parsed(probe.readAllStandardOutput());
    }

    // run() as the user nobody, to whom every folder of the run is given
    // first (this process must be root: see OtherUser.h), writable by them
    // alone whatever the umask: nobody's group is other users' too.
    QMap<QString, QString> runAsNobody()
    {
        // The run's own folder and everything below it, hidden entries included, are collected
        // before anything is changed.
        QStringList paths{dir.path()};
        QDirIterator all(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        while (all.hasNext())
            paths << all.next();
        for (QString const& path : paths) {
            QByteArray const native = QFile::encodeName(path);
            // lchown changes a symbolic link itself rather than its target, so ownership changes
            // stay inside the temporary folder.
            EXPECT_EQ(::lchown(native.constData(), TestSupport::kNobodyUid, TestSupport::kNobodyGid), 0);
            struct stat st {};
            // Only directories lose their group and other write bits: masking with 07755 turns
            // 0775 into 0755 and keeps the set-id and sticky bits. Files keep their modes, so a
            // 0444 file stays 0444.
            if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                EXPECT_EQ(::chmod(native.constData(), st.st_mode & 07755), 0);
            }
        }
        // Every path is encoded before the lambda runs, so the lambda only passes ready C strings
        // to setenv, open and execl.
        QByteArray const output = QFile::encodeName(dir.path() + QStringLiteral("/probe.out"));
        QByteArray const home = QFile::encodeName(dir.path());
        QByteArray const dataFolder = QFile::encodeName(data);
        QByteArray const configFolder = QFile::encodeName(config);
        QByteArray const systemFolder = QFile::encodeName(system);
        // The variables are set inside the lambda so that the probe started by execl inherits
        // them; HOME and XDG_RUNTIME_DIR both point at the run's folder.
        int const code = TestSupport::runAsNobody([&]() -> int {
            ::setenv("HOME", home.constData(), 1);
            ::setenv("XDG_DATA_HOME", dataFolder.constData(), 1);
            ::setenv("XDG_CONFIG_HOME", configFolder.constData(), 1);
            ::setenv("XDG_CONFIG_DIRS", systemFolder.constData(), 1);
            ::setenv("XDG_RUNTIME_DIR", home.constData(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // The probe's standard output goes to probe.out, mode 0600. dup2 places the file on
            // descriptor 1, and O_CLOEXEC closes only the original descriptor at exec, so the
            // probe writes its key=value lines into the file.
            int const fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                return 97;
            ::execl(APP_PROBE, APP_PROBE, static_cast<char*>(nullptr));
            // execl returns only when it fails, so reaching this line means the probe never
            // started. 97, like any nonzero code, fails the check below.
            return 97;
        });
        EXPECT_EQ(code, 0);
        // A missing or unreadable output file gives an empty map, so every value the test looks up
        // comes back empty.
        QFile file(QFile::decodeName(output));
        return parsed(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }

    QTemporaryDir dir;
    QString data;
    QString config;
    QString system;

private:
    static void write(QString const& folder, QString const& key, QVariant const& value)
    {
        // This is the same settings file name the probe reports (organization folder, then the
        // application name plus .conf). IniFormat writes plain text in either scope, and sync puts
        // it on disk before the probe starts.
        QSettings settings(folder + QStringLiteral("/SELVO/Velmora Video.conf"), QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
};

// Returns the permission bits, set-id and sticky included. It returns 0 when stat fails, so a
// missing path never matches an expected mode such as 0700.
mode_t modeOf(QString const& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// One start-up case: the stored and forced codes written before the run, then the language, the
// space-separated combo codes and the combo state the probe must report.
struct StartCase {
    char const* name;
    char const* stored;  // null: no "LangNo"
    char const* forced;  // null: no "ForceLang"
    char const* language;
    char const* combo;
    bool comboEnabled;
};

// gtest prints a parameter with this function, so a failure shows the case name rather than the
// struct's raw bytes.
void PrintTo(StartCase const& c, std::ostream* out) { *out << c.name; }

class Startup : public ::testing::TestWithParam<StartCase> {};

} // namespace

// The stored code goes to user scope as LangNo and the forced one to system scope as ForceLang.
// The same expected code must appear on both the language and the langno output lines.
TEST_P(Startup, PicksTheLanguage)
{
    StartCase const& c = GetParam();
    ProbeRun probe;
    if (c.stored)
        probe.setUser(QStringLiteral("LangNo"), QString::fromLatin1(c.stored));
    if (c.forced)
        probe.setSystem(QStringLiteral("ForceLang"), QString::fromLatin1(c.forced));
    QMap<QString, QString> const out = probe.run();
    EXPECT_EQ(out.value(QStringLiteral("language")), QLatin1String(c.language));
    EXPECT_EQ(out.value(QStringLiteral("langno")), QLatin1String(c.language));
    EXPECT_EQ(out.value(QStringLiteral("combo")), QLatin1String(c.combo));
    EXPECT_EQ(out.value(QStringLiteral("comboEnabled")), c.comboEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(out.value(QStringLiteral("organization")), QStringLiteral("SELVO"));
    EXPECT_EQ(out.value(QStringLiteral("application")), QStringLiteral("Velmora Video"));
}

namespace {
// The codes offered by default. cn is not among them, which is why the NotOffered case ends in en.
char const* const kAll = "en de fr es it pt jp ru";
} // namespace

// Traced cases: DE is lowered to de; 3 and the alias sp both give es; empty and unknown codes and
// the fragment e give en. In Forced, the system value DE beats the user's fr, and the combo holds
// de alone and is disabled.
INSTANTIATE_TEST_SUITE_P(
    Settings, Startup,
    ::testing::Values(StartCase{"Nothing", nullptr, nullptr, "en", kAll, true},
                      StartCase{"UpperCase", "DE", nullptr, "de", kAll, true},
                      StartCase{"Number", "3", nullptr, "es", kAll, true},
                      StartCase{"Alias", "sp", nullptr, "es", kAll, true},
                      StartCase{"Empty", "", nullptr, "en", kAll, true},
                      StartCase{"NotOffered", "cn", nullptr, "en", kAll, true},
                      StartCase{"Fragment", "e", nullptr, "en", kAll, true},
                      StartCase{"Unknown", "zz", nullptr, "en", kAll, true},
                      StartCase{"Forced", "fr", "DE", "de", "de", false}),
    [](::testing::TestParamInfo<StartCase> const& info) { return std::string(info.param.name); });

// The data folder is the user's own: its permissions stay as they are, and
// the SELVO folder made below it is private.
TEST(StartupFolders, SharedFolderIsPrivateAndBaseUntouched)
{
    ProbeRun probe;
    // The mode is set explicitly so the expectation does not depend on the umask that was in force
    // when the folder was made.
    ASSERT_EQ(::chmod(QFile::encodeName(probe.data).constData(), 0755), 0);
    probe.run();
    EXPECT_EQ(modeOf(probe.data), mode_t(0755));
    EXPECT_TRUE(QFileInfo(probe.data + QStringLiteral("/SELVO")).isDir());
    EXPECT_EQ(modeOf(probe.data + QStringLiteral("/SELVO")), mode_t(0700));
}

TEST(StartupFolders, ExistingFoldersKeepTheirPermissions)
{
    ProbeRun probe;
    // The organization folder exists before the run, so the probe must neither tighten nor loosen
    // either existing folder.
    QDir().mkpath(probe.data + QStringLiteral("/SELVO"));
    ASSERT_EQ(::chmod(QFile::encodeName(probe.data).constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(probe.data + QStringLiteral("/SELVO")).constData(), 0750), 0);
    probe.run();
    EXPECT_EQ(modeOf(probe.data), mode_t(0750));
    EXPECT_EQ(modeOf(probe.data + QStringLiteral("/SELVO")), mode_t(0750));
}

TEST(StartupFolders, MissingDataFolderIsMade)
{
    ProbeRun probe;
    // With data removed, the probe has to create it and the organization folder below it; only the
    // inner folder's mode is checked.
    QDir(probe.data).removeRecursively();
    probe.run();
    EXPECT_TRUE(QFileInfo(probe.data + QStringLiteral("/SELVO")).isDir());
    EXPECT_EQ(modeOf(probe.data + QStringLiteral("/SELVO")), mode_t(0700));
}

// A run as root whose data and settings folders are another user's (root
// with that user's environment): nothing is made in them, neither the SELVO
// folders nor a log, settings or lock file, and the run still picks its
// language.
TEST(StartupFolders, AnotherUsersFoldersGetNothing)
{
    // A non-empty message means the other-user setup cannot run here, and the test is skipped with
    // that reason.
    std::string const unavailable = TestSupport::otherUserUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    ProbeRun probe;
    // The constructor does not make config, so it is made here so it can be handed over as well.
    // Both folders go to nobody with mode 0755, and afterwards their listings, hidden entries
    // included, must be empty.
    ASSERT_TRUE(QDir().mkpath(probe.config));
    for (QString const& folder : {probe.data, probe.config}) {
        QByteArray const native = QFile::encodeName(folder);
        ASSERT_EQ(::chown(native.constData(), TestSupport::kNobodyUid, TestSupport::kNobodyGid), 0);
        ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    }
    QMap<QString, QString> const out = probe.run();
    EXPECT_EQ(out.value(QStringLiteral("language")), QStringLiteral("en"));
    for (QString const& folder : {probe.data, probe.config})
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << folder.toStdString();
}

// A settings file its user made read-only to pin a setting stays as it is
// (same file, same bytes); the run takes the setting and goes on with the
// language it chose in memory, and the log says once why nothing is saved.
TEST(StartupSettings, AReadOnlySettingsFileStaysAsItIs)
{
    std::string const unavailable = TestSupport::otherUserUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    ProbeRun probe;
    QString const file = probe.config + QStringLiteral("/SELVO/Velmora Video.conf");
    // The leading comment line makes the byte comparison below catch any rewrite of the file,
    // while the inode comparison catches its replacement by a new file.
    QByteArray const text = "; pinned by hand\n[General]\nLangNo=DE\n";
    ASSERT_TRUE(QDir().mkpath(probe.config + QStringLiteral("/SELVO")));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    }
    // A 0444 mode stops writes only for a non-root user, hence runAsNobody. Its lchown makes the
    // file nobody's, but its chmod touches directories only, so the mode survives.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

    QMap<QString, QString> const out = probe.runAsNobody();
    EXPECT_EQ(out.value(QStringLiteral("language")), QStringLiteral("de"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file is not replaced";
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().toStdString(), text.toStdString());

    int said = 0;
    // Every .log file under the run's folder is searched, wherever the probe put it. The count is
    // summed over all of them and must be exactly one.
    QDirIterator logs(probe.dir.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (log.open(QIODevice::ReadOnly))
            said += log.readAll().count("Settings not saved to \"" + QFile::encodeName(file) + "\": it is read-only");
    }
    EXPECT_EQ(said, 1) << "the log says once why the settings are not saved";
}
