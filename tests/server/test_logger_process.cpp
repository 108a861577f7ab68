// The process-wide logger in a real process (the probe program): the log
// file, its header, its lines under many threads, messages raised from
// inside the logger and after its file closed, and the file's safety.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

#include "../support/OtherUser.h"

#include <sys/stat.h>
#include <utime.h>

namespace {

// The defaults stand for a probe that overran its time limit and was killed. Such a run reads as
// crashed with exit code -1, so any ASSERT_FALSE(r.crashed) then fails.
struct ProbeRun {
    int exitCode = -1;
    bool crashed = true;
    QByteArray out;
    QByteArray err;
};

// Each test gets a fresh temporary folder. Its "data" subfolder is passed as XDG_DATA_HOME, so the
// logger's default log and its shared rules file both resolve inside the test's folder.
class LoggerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_data = m_dir.filePath(QStringLiteral("data"));
    }

    // The probe takes the log path and a mode word as its two arguments. A null rules string
    // leaves SELVO_LOG_RULES unset, while an empty but non-null one would set it to an empty
    // value. Output is collected only after the probe ends.
    ProbeRun run(QString const& logPath, char const* mode, QString const& rules = QString(), int limitMs = 60000)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        // The variable is removed first so that a value in the tester's own environment cannot
        // change which lines pass.
        env.remove(QStringLiteral("SELVO_LOG_RULES"));
        if (!rules.isNull())
            env.insert(QStringLiteral("SELVO_LOG_RULES"), rules);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LOGGER_PROBE), {logPath, QString::fromLatin1(mode)});
        ProbeRun r;
        if (!p.waitForFinished(limitMs)) {
            // The killed probe is waited for again, which ends it before the default ProbeRun is
            // returned.
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // The fixture never makes the "logs" folder; the tests that need it to exist beforehand make
    // it themselves.
    QString logPath() const { return m_dir.filePath(QStringLiteral("logs/app.log")); }

    // A file that cannot be opened reads as empty, so the checks that follow fail instead of the
    // test stopping on an error.
    static QByteArray read(QString const& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_data;
};

// No rules variable and no rules file exist under m_data here, so only the two default rules
// apply.
TEST_F(LoggerProcess, DefaultRulesHeaderAndLines)
{
    ProbeRun const r = run(logPath(), "basic");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    QByteArray const log = read(logPath());
    QByteArray const stars(40, '*');
    ASSERT_TRUE(log.startsWith(stars + "\nStarted  : ")) << log.left(200).toStdString();
    for (char const* label : {"\nProcess  : ", "\nVersion  : ", "\nOS       : ", "\nCPU      : ",
                              "\nPID      : ", "\nThread ID: "})
        EXPECT_TRUE(log.contains(label)) << label;
    EXPECT_TRUE(log.contains(" / 1.0.38.21977 plugin (64bit)\n"));
    EXPECT_TRUE(log.contains(" - main\n"));
    // The rules block lists the active rules one per line and is closed by a second row of 40
    // stars.
    EXPECT_TRUE(log.contains("Active Log Rules:\n*=critical\nqt*=info\n" + stars + "\n"));
    EXPECT_TRUE(log.contains("logger_probe"));

    // Only critical lines pass, except Qt's own categories from info up.
    QRegularExpression const line(QStringLiteral(
        R"(^\[\d+\] \[\d\d:\d\d:\d\d\] \[main\] \[crt\] \[default\] critical line$)"),
                                  QRegularExpression::MultilineOption);
    // MultilineOption lets ^ and $ match at each line of the log. The thread field reads "main"
    // because the probe logs from its main thread.
    EXPECT_TRUE(line.match(QString::fromUtf8(log)).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains("[crt] [lib.kernel] kernel critical"));
    EXPECT_TRUE(log.contains("[inf] [qt.probe] qt info"));
    for (char const* hidden : {"warning line", "kernel warning", "qt debug", "probe info", "probe debug"})
        EXPECT_FALSE(log.contains(hidden)) << hidden;
    // Every line also reaches standard error and the system log.
    EXPECT_TRUE(r.err.contains("[crt] [default] critical line\n"));
    // The probe's copies of system-log messages are read from standard output, marked "SYSLOG:".
    EXPECT_TRUE(r.out.contains("SYSLOG:[") && r.out.contains("[crt] [default] critical line\n"));
    // The end of the process closes the file with the shutdown line.
    EXPECT_TRUE(log.endsWith("*** Logger shutdown ***\n"));
}

TEST_F(LoggerProcess, EnvironmentRulesAndTheirErrors)
{
    // The rule with a star in the middle is rejected and reported. The default "*=critical" still
    // applies, so the "warning line" of the default category stays hidden.
    ProbeRun const r = run(logPath(), "basic", QStringLiteral("probe.*=debug;lib.kernel=warning;bad*rule=on"));
    ASSERT_FALSE(r.crashed);
    QByteArray const log = read(logPath());
    EXPECT_TRUE(log.contains("probe.*=debug\n"));
    EXPECT_TRUE(log.contains("lib.kernel=warning\n"));
    EXPECT_TRUE(log.contains("[dbg] [probe.cat] probe debug"));
    EXPECT_TRUE(log.contains("[inf] [probe.cat] probe info"));
    EXPECT_TRUE(log.contains("[wrn] [lib.kernel] kernel warning"));
    EXPECT_FALSE(log.contains("warning line"));
    // The collected errors follow the heading directly, on the same line.
    EXPECT_TRUE(log.contains("[crt] [default] Errors during Logger initialization:"
                             "Logger ERROR: LogRule::parse() failed on \"bad*rule=on\"\n"));
}

// The application's own section overrides "[common]": lib.kernel goes from info to off, which
// hides even its critical line, while probe.cat=info still passes.
TEST_F(LoggerProcess, RulesFileInTheSharedFolder)
{
    ASSERT_TRUE(QDir().mkpath(m_data + QStringLiteral("/SELVO")));
    QFile f(m_data + QStringLiteral("/SELVO/LogRules.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[common]\nprobe.cat=info\nlib.kernel=info\n[velmoravideo]\nlib.kernel=off\n");
    f.close();
    ProbeRun const r = run(logPath(), "basic");
    QByteArray const log = read(logPath());
    EXPECT_TRUE(log.contains("[inf] [probe.cat] probe info"));
    EXPECT_FALSE(log.contains("kernel critical"));
}

// The path "-" asks for the default file, SELVO/SELVO.log under XDG_DATA_HOME. The mode "many"
// writes lines "message 0" to "message 2".
TEST_F(LoggerProcess, DefaultFileIsCreatedInAnOwnerOnlyFolder)
{
    // The base folder exists with its own permissions, which stay as they are.
    ASSERT_TRUE(QDir().mkpath(m_data));
    ASSERT_EQ(chmod(QFile::encodeName(m_data).constData(), 0755), 0);
    ProbeRun const r = run(QStringLiteral("-"), "many");
    ASSERT_FALSE(r.crashed);
    QString const file = m_data + QStringLiteral("/SELVO/SELVO.log");
    EXPECT_TRUE(read(file).contains("message 2"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(m_data + QStringLiteral("/SELVO")).constData(), &st), 0);
    // The SELVO folder is made owner-only; the file itself is checked only for having no group or
    // other permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(stat(QFile::encodeName(m_data).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(LoggerProcess, OldFileIsTruncatedRecentFileIsAppended)
{
    struct Case {
        qint64 ageSeconds;
        bool kept;
    } const cases[] = {{2 * 24 * 3600, false}, {3600, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ageSeconds);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(logPath()).absolutePath()));
        {
            QFile f(logPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("EARLIER CONTENT\n");
        }
        struct utimbuf times {};
        // Both the access and the modification time are set back by the case's age.
        times.actime = times.modtime = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - c.ageSeconds);
        ASSERT_EQ(utime(QFile::encodeName(logPath()).constData(), &times), 0);
        ProbeRun const r = run(logPath(), "many");
        ASSERT_FALSE(r.crashed);
        QByteArray const log = read(logPath());
        if (c.kept)
            EXPECT_TRUE(log.startsWith("EARLIER CONTENT\n\n\n\n" + QByteArray(40, '*') + "\nStarted"))
                << log.left(80).toStdString();
        else
            EXPECT_TRUE(log.startsWith(QByteArray(40, '*') + "\nStarted")) << log.left(80).toStdString();
        EXPECT_TRUE(log.contains("message 0"));
    }
}

TEST_F(LoggerProcess, PlantedLinkIsNotFollowed)
{
    QString const target = m_dir.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious\n");
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logPath()).absolutePath()));
    // The link at the log's name points to a file outside the log folder, and that file must keep
    // its content.
    ASSERT_TRUE(QFile::link(target, logPath()));
    ProbeRun const r = run(logPath(), "many");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(read(target), QByteArray("precious\n"));
    // The failure must be reported exactly once, not once for each message.
    EXPECT_EQ(r.err.count("*** initLogFile() FAILED: can't open " + QFile::encodeName(logPath())), 1);
    EXPECT_TRUE(r.err.contains("message 2"));
}

// A FIFO (or anything but a regular file) as the rules file is not read:
// the start goes on, and the log says the file could not be opened.
TEST_F(LoggerProcess, RulesFileThatIsAFifoDoesNotHoldUpTheStart)
{
    ASSERT_TRUE(QDir().mkpath(m_data + QStringLiteral("/SELVO")));
    QString const rules = m_data + QStringLiteral("/SELVO/LogRules.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(rules).constData(), 0600), 0);
    // If the logger opened the FIFO to read it, the start would block until this 20-second limit
    // killed the probe, and the run would read as crashed.
    ProbeRun const r = run(logPath(), "basic", QString(), 20000);
    ASSERT_FALSE(r.crashed) << "the start waited for the FIFO";
    EXPECT_EQ(r.exitCode, 0);
    QByteArray const log = read(logPath());
    EXPECT_TRUE(log.contains("Errors during Logger initialization:Error opening \"" + QFile::encodeName(rules)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("critical line"));
}

// Another local user prepares the log's place: a folder of theirs in a
// shared temporary folder with a file of the log's name, readable by them;
// or a file of theirs at the log's name in the user's own folder. Neither
// gets a line, and the failure says why.
TEST_F(LoggerProcess, AnotherUsersFolderOrFileGetsNoLines)
{
    std::string const missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // The temporary folder is opened to other users so that the other user can reach "shared"
    // inside it.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    QString const shared = m_dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // World-writable with the sticky bit, like a shared temporary folder, so the other user can
    // make a folder there.
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    QString const theirs = shared + QStringLiteral("/Logs");
    QByteArray const theirFolder = QFile::encodeName(theirs);
    ASSERT_EQ(TestSupport::runAsNobody([&]() {
                  if (mkdir(theirFolder.constData(), 0777) != 0 || chmod(theirFolder.constData(), 0777) != 0)
                      return 1;
                  QFile f(theirs + QStringLiteral("/Selvo_1.log"));
                  // Success needs both a successful open and all 10 bytes of "their own\n"
                  // written.
                  return f.open(QIODevice::WriteOnly) && f.write("their own\n") == 10 ? 0 : 1;
              }),
              0);
    QString const own = m_dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkpath(own));
    QString const planted = own + QStringLiteral("/Selvo_2.log");
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their own\n");
    }
    ASSERT_EQ(chown(QFile::encodeName(planted).constData(), TestSupport::kNobodyUid, TestSupport::kNobodyGid), 0);

    // Both expected reasons end with the owner's user number and a closing parenthesis.
    struct Case {
        QString log;
        char const* reason;
    } const cases[] = {
        {theirs + QStringLiteral("/Selvo_1.log"), "belongs to user 65534)"},
        {planted, "belongs to user 65534)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.log.toStdString());
        ProbeRun const r = run(c.log, "many");
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0);
        // The other user's file keeps its exact content, with no line of the probe added.
        EXPECT_EQ(read(c.log), QByteArray("their own\n"));
        EXPECT_EQ(r.err.count("*** initLogFile() FAILED: can't open " + QFile::encodeName(c.log) + " ("), 1)
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("message 2"));
    }
}

// An empty path is no file asked for (the link's logs are off, and its
// notice has said so): nothing is opened, no line says it failed, and the
// messages still reach standard error and the system log.
TEST_F(LoggerProcess, AnEmptyPathOpensNoFileAndMessagesStillReachStandardError)
{
    // A null QString reaches the probe as an empty argument.
    ProbeRun const r = run(QString(), "many");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.err.contains("initLogFile")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("initLogFile")) << r.out.toStdString();
    for (char const* m : {"message 0", "message 1", "message 2"}) {
        EXPECT_TRUE(r.err.contains(m)) << m;
        EXPECT_TRUE(r.out.contains(m)) << m;
    }
}

// In the mode "threads", 8 threads each write 30 lines of 70000 x's between a thread number, a
// line number and "END". The thread field is a hexadecimal id here, not "main".
TEST_F(LoggerProcess, LinesOfManyThreadsAreNeverTorn)
{
    ProbeRun const r = run(logPath(), "threads");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    QRegularExpression const whole(QStringLiteral(
        R"(^\[\d+\] \[\d\d:\d\d:\d\d\] \[[0-9a-f]+\] \[crt\] \[default\] T(\d) L(\d+) (x+) END$)"));
    // The log file and standard error both hold every line whole.
    for (QByteArray const& text : {read(logPath()), r.err}) {
        std::set<std::pair<int, int>> seen;
        int lines = 0;
        for (QByteArray const& l : text.split('\n')) {
            // Lines without "[crt]" and without any run of x's, such as header lines, are skipped.
            // A fragment of a torn line still carries x's, so it is counted and then fails the
            // match.
            if (!l.contains("[crt]") && !l.contains("xxxx"))
                continue;
            ++lines;
            QRegularExpressionMatch const m = whole.match(QString::fromUtf8(l));
            ASSERT_TRUE(m.hasMatch()) << l.left(200).toStdString();
            // The exact run length catches a line that was cut short or merged with part of
            // another one.
            ASSERT_EQ(m.capturedLength(3), 70000);
            // The set holds each (thread, line) pair once, so 240 distinct pairs prove that no
            // line is missing or doubled.
            seen.insert({m.captured(1).toInt(), m.captured(2).toInt()});
        }
        EXPECT_EQ(lines, 8 * 30);
        EXPECT_EQ(seen.size(), 8u * 30u);
    }
}

TEST_F(LoggerProcess, MessageRaisedInsideTheLoggerIsWrittenAfterTheCurrentLine)
{
    // Through Qt (which hands a nested message to its own output) and
    // straight into the handler: neither waits for the lock its own thread
    // holds, and nothing is lost.
    for (char const* mode : {"reentry", "reentry-direct"}) {
        SCOPED_TRACE(mode);
        // The file is removed between modes, because a recent log is appended to and the first
        // mode's lines would otherwise still be in it.
        QFile::remove(logPath());
        ProbeRun const r = run(logPath(), mode);
        ASSERT_FALSE(r.crashed) << "the logger waited for itself or crashed";
        EXPECT_EQ(r.exitCode, 0);
        QByteArray const log = read(logPath());
        int const outer = log.indexOf("outer line");
        int const next = log.indexOf("next line");
        ASSERT_GE(outer, 0);
        EXPECT_GT(next, outer);
        EXPECT_TRUE(r.err.contains("inner line raised while writing"));
        // Only the direct mode puts the inner line into the file between the outer and next lines.
        // Through Qt, the nested message is checked only on standard error.
        if (QByteArray(mode) == "reentry-direct") {
            int const inner = log.indexOf("inner line raised while writing");
            EXPECT_GT(inner, outer);
            EXPECT_LT(inner, next);
        }
    }
}

TEST_F(LoggerProcess, MessagesAfterTheFileClosedGoToStandardErrorOnly)
{
    ProbeRun const r = run(logPath(), "afterclose");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    QByteArray const log = read(logPath());
    EXPECT_TRUE(log.contains("before close"));
    EXPECT_TRUE(log.endsWith("*** Logger shutdown ***\n"));
    // Exactly one shutdown line, at the very end: later messages and the late line from a static
    // destructor go only to standard error.
    EXPECT_EQ(log.count("*** Logger shutdown ***"), 1);
    EXPECT_FALSE(log.contains("after close"));
    EXPECT_TRUE(r.err.contains("after close"));
    EXPECT_TRUE(r.err.contains("late line from a static destructor"));
}

} // namespace
