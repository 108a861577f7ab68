/*
 * Sends every Qt message through one process-wide State that is never destroyed. initLogger builds
 * the rule list from the defaults, then SELVO_LOG_RULES, then the rules file's common and
 * application sections, and cleans it up. It then installs selvoCategoryFilter, which sets each
 * category's switches from those rules, and selvoMessageOutput, which formats each message into
 * one UTF-8 line outside the lock. Under a spin lock, that line goes to the system log, standard
 * error and a log file that is opened lazily on the first line. A message raised by the same
 * thread while it writes is queued per thread and emitted after the current line; a static holder
 * closes the file at process exit.
 */
#include "SelvoLogger.h"

#include "AppVars.h"
#include "SystemInfo.h"

#include "VRPC/UserFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace Selvo {
namespace SelvoLogger {

namespace {

// Maps a rule's word to a level: "true" means debug, and "off", "none", "false" and "fatal" all
// mean off.
struct LevelWord {
    char const* word;
    int level;
};

// Compared byte for byte against the trimmed word, so "Debug" or "OFF" is rejected as an unknown
// word.
constexpr LevelWord kLevelWords[] = {
    {"debug", LevelDebug}, {"true", LevelDebug},  {"warning", LevelWarning},
    {"critical", LevelCritical}, {"off", LevelOff}, {"none", LevelOff},
    {"false", LevelOff},   {"fatal", LevelOff},  {"info", LevelInfo},
};

// Which of Qt's debug, info, warning and critical switches a level turns on.
struct LevelSwitches {
    bool debug, info, warning, critical;
};

// Returns false for a value outside Level; apply_rules then leaves the category's switches as they
// were but still counts the rule as a match. The fatal switch is never set here.
bool switchesOf(int level, LevelSwitches& out)
{
    switch (level) {
    case LevelDebug: out = {true, true, true, true}; return true;
    case LevelWarning: out = {false, false, true, true}; return true;
    case LevelCritical: out = {false, false, false, true}; return true;
    case LevelOff: out = {false, false, false, false}; return true;
    case LevelInfo: out = {false, true, true, true}; return true;
    default: return false;
    }
}

// The blanks trim strips, the same six characters isspace accepts in the C locale.
constexpr char const kBlanks[] = " \t\r\n\v\f";

// Only NotOpened makes the next line try to open the file; after Failed or Closed the file is
// never tried again, and SetLogFileName is ignored.
enum class FileState { NotOpened, Open, Failed, Closed };

// Every piece of the logger's process-wide state. It is created on first
// use and deliberately never destroyed: render threads and static
// destructors may still log while the process ends, and must not meet
// destroyed strings.
struct State {
    // Replaced as a whole by initLogger; until then only the two default rules at critical.
    std::vector<LogRule> rules = defaultRules(LevelCritical);
    int def_level = LevelCritical;
    QString logName = Locations::commonDocuments() + QStringLiteral("/SELVO/SELVO.log");
    QString logPID;
    QByteArray header;
    bool initLoggerFlag = false;
    // Called only for categories that no rule matched.
    QLoggingCategory::CategoryFilter oldCategoryFilter = nullptr;
    FileState file = FileState::NotOpened;
    int fd = -1;
    long main_thread_id = 0;
    // Held for the whole of one line, across all its outputs, so lines from different threads
    // never interleave.
    std::atomic_flag logFlag = ATOMIC_FLAG_INIT;
    // When empty, lines go to syslog through defaultSink.
    SystemLogSink sink;
};

State& state()
{
    // Function-local static initialisation runs once even under concurrent first calls; the object
    // is leaked on purpose.
    static State* s = new State;
    return *s;
}

// The spin flag that serialises every line of every thread.
class LineLock {
public:
    // Busy-waits with yield and is not reentrant: a thread that takes it twice spins forever,
    // which is why the handler and addToSystemLog check t_inHandler first.
    explicit LineLock(State& s) : m_s(s)
    {
        while (m_s.logFlag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~LineLock() { m_s.logFlag.clear(std::memory_order_release); }
    LineLock(LineLock const&) = delete;
    LineLock& operator=(LineLock const&) = delete;

private:
    State& m_s;
};

// Set while this thread is inside the message handler; a message raised
// from inside it (by the system-log sink, or by Qt while a line is being
// built) is kept here and written right after the current line instead of
// waiting for the lock this very thread holds.
thread_local bool t_inHandler = false;
// Points at the vector on the stack of the outer handler call; null whenever no line is being
// written.
thread_local std::vector<std::pair<QtMsgType, QByteArray>>* t_deferred = nullptr;

// Unknown message types keep LOG_WARNING. The line goes through "%s", so percent signs in the text
// are never taken as format directives; an embedded NUL byte ends the entry there.
void defaultSink(QtMsgType type, QByteArray const& line)
{
    int priority = LOG_WARNING;
    switch (type) {
    case QtDebugMsg: priority = LOG_DEBUG; break;
    case QtInfoMsg: priority = LOG_INFO; break;
    case QtWarningMsg: priority = LOG_WARNING; break;
    case QtCriticalMsg: priority = LOG_ERR; break;
    case QtFatalMsg: priority = LOG_CRIT; break;
    }
    syslog(LOG_USER | priority, "%s", line.constData());
}

// Caller holds the line lock.
void toSystemLog(State& s, QtMsgType type, QByteArray line)
{
    // format_line always ends a line with '\n', but a system-log entry is one line without it.
    while (line.endsWith('\n'))
        line.chop(1);
    if (s.sink)
        s.sink(type, line);
    else
        defaultSink(type, line);
}

// Opens the log file for the first line. Caller holds the line lock.
void openLogFile(State& s)
{
    // Example: a 500-byte file last changed two days ago is truncated and gets only the new
    // header; one changed an hour ago keeps its content and gets three blank-line separators
    // before the header. If ftruncate fails, the old content stays and the separators are added.
    bool opened = false;
    QString reason;
    if (!s.logName.isEmpty()) {
        // Only the user's own file in the user's own folder: a fallback
        // folder in a shared place may have been prepared by someone else.
        // Its missing folders are made owner-only, and only in the user's
        // own folders.
        std::string why;
        QFileInfo const log(s.logName);
        std::string const folder =
            VRPC::makePrivateFolder(QFile::encodeName(log.absolutePath()).toStdString(), &why);
        // An empty folder means the folder could not be made; `why` then already holds the reason,
        // and the open is skipped.
        int const fd =
            folder.empty() ? -1 : VRPC::openOwnLogFileIn(folder, QFile::encodeName(log.fileName()).toStdString(), &why);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                // Age is measured from the file's modification time against the current wall-clock
                // time, with a 24-hour threshold.
                std::time_t const dayAgo = std::time(nullptr) - 24 * 60 * 60;
                bool const old = st.st_size > 0 && st.st_mtime < dayAgo;
                bool fresh = st.st_size == 0;
                if (old && ::ftruncate(fd, 0) == 0)
                    fresh = true;
                if (!fresh)
                    VRPC::writeAllTo(fd, "\n\n\n", 3);
                VRPC::writeAllTo(fd, s.header.constData(), static_cast<std::size_t>(s.header.size()));
                s.fd = fd;
                opened = true;
            } else {
                ::close(fd);
            }
        } else {
            reason = QString::fromStdString(why);
        }
    }
    if (opened) {
        s.file = FileState::Open;
        return;
    }
    s.file = FileState::Failed;
    // Written straight to the system log and standard error rather than through qCritical, because
    // the caller holds the line lock; a failed fstat gives this line without a reason.
    QByteArray line = "*** initLogFile() FAILED: can't open " + s.logName.toUtf8();
    if (!reason.isEmpty())
        line += " (" + reason.toUtf8() + ")";
    toSystemLog(s, QtCriticalMsg, line);
    QByteArray const withNewline = line + '\n';
    VRPC::writeAllTo(STDERR_FILENO, withNewline.constData(), static_cast<std::size_t>(withNewline.size()));
}

// Caller holds the line lock.
void emitLine(State& s, QtMsgType type, QByteArray const& utf8)
{
    // Order is system log, standard error, then the file; the file is written only while it is
    // open.
    toSystemLog(s, type, utf8);
    VRPC::writeAllTo(STDERR_FILENO, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (s.file == FileState::Open)
        VRPC::writeAllTo(s.fd, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Local time to the second; the date appears only in the file header.
QString currentTimeText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

QString makeLogHeader(State& s)
{
    QString const stars(40, QLatin1Char('*'));
    QString h;
    h.reserve(4096);
    h += stars + QLatin1Char('\n');
    h += QStringLiteral("Started  : ") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\n');
    QString exe = QString::fromStdString(SystemInfo::executablePath());
    if (exe.isEmpty() && QCoreApplication::instance())
        exe = QCoreApplication::applicationFilePath();
    h += QStringLiteral("Process  : ") + exe + QLatin1Char('\n');
    h += QStringLiteral("Version  : ") + QCoreApplication::applicationVersion() + QStringLiteral(" / ") +
         AppVars::applicationBuildRev() + QLatin1Char('\n');
    h += QStringLiteral("OS       : ") + QSysInfo::prettyProductName() + QLatin1Char('\n');
    h += QStringLiteral("CPU      : ") + QString::fromStdString(SystemInfo::cpuBrand());
    std::string const features = SystemInfo::cpuFeatures();
    if (!features.empty())
        h += QStringLiteral(" Features: ") + QString::fromStdString(features);
    h += QLatin1Char('\n');
    h += QStringLiteral("PID      : ") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\n');
    // main_thread_id is recorded only on the next line, so from then on lines from this thread
    // show "main".
    h += QStringLiteral("Thread ID: ") + current_thread_id_as_qstring() + QStringLiteral(" - main\n");
    s.main_thread_id = SystemInfo::currentThreadId();
    h += stars + QLatin1Char('\n');
    h += QStringLiteral("Active Log Rules:\n");
    // Example: the default rules print as "*=critical" and "qt*=info"; an empty prefix pattern
    // shows as a lone '*'.
    for (LogRule const& r : s.rules) {
        h += QString::fromStdString(r.pattern);
        if (r.kind == RulePrefix)
            h += QLatin1Char('*');
        h += QLatin1Char('=') + QLatin1String(levelName(r.level)) + QLatin1Char('\n');
    }
    h += stars + QLatin1Char('\n');
    return h;
}

// Closes the log file at process exit.
struct LogFileHolder {
    ~LogFileHolder() { closeLogFile(); }
};
LogFileHolder logFileHolder;

} // namespace

// Example: " a b \n" gives "a b"; text made only of blanks gives an empty view.
std::string_view trim(std::string_view text)
{
    std::string_view::size_type const first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return std::string_view();
    std::string_view::size_type const last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// LevelOff prints as "fatal", a word that parse reads back as off.
char const* levelName(int level)
{
    switch (level) {
    case LevelDebug: return "debug";
    case LevelWarning: return "warning";
    case LevelCritical: return "critical";
    case LevelOff: return "fatal";
    case LevelInfo: return "info";
    default: return "<error>";
    }
}

// Order matters: because the last matching rule decides, "qt*" overrides the catch-all empty
// prefix for Qt's categories.
std::vector<LogRule> defaultRules(int defaultLevel)
{
    return {LogRule{std::string(), defaultLevel, RulePrefix}, LogRule{"qt", LevelInfo, RulePrefix}};
}

// Exactly one '=' is allowed, the trimmed pattern must be non-empty, and a '*' may appear only as
// its last character. Examples: "lib.* = debug" gives prefix "lib." at debug; "*=off" gives an
// empty prefix that matches every category; "a*b=debug", "=debug" and "x=y=z" fail.
bool LogRule::parse(std::string_view text, QString* errors)
{
    auto fail = [&]() {
        if (errors)
            *errors += QStringLiteral("Logger ERROR: LogRule::parse() failed on \"") +
                       QString::fromUtf8(text.data(), static_cast<int>(text.size())) + QLatin1Char('"');
        return false;
    };
    std::string_view::size_type const eq = text.find('=');
    if (eq == std::string_view::npos || text.find('=', eq + 1) != std::string_view::npos)
        return fail();
    std::string_view pat = trim(text.substr(0, eq));
    std::string_view const word = trim(text.substr(eq + 1));
    if (pat.empty())
        return fail();
    int lvl = -1;
    for (LevelWord const& w : kLevelWords)
        if (word == w.word)
            lvl = w.level;
    if (lvl < 0)
        return fail();
    int k = RuleExact;
    std::string_view::size_type const star = pat.find('*');
    if (star != std::string_view::npos) {
        if (star != pat.size() - 1)
            return fail();
        pat.remove_suffix(1);
        k = RulePrefix;
    }
    pattern.assign(pat.data(), pat.size());
    level = lvl;
    kind = k;
    return true;
}

bool LogRule::supersede(LogRule const& other) const
{
    // A longer pattern can never cover a shorter one, whatever the kinds.
    if (pattern.size() > other.pattern.size())
        return false;
    // A prefix covers any rule, exact or prefix, whose pattern starts with it. Example: "lib*"
    // covers "lib.kernel" and "lib.k*"; an exact "lib.kernel" covers only an identical exact rule.
    if (kind == RulePrefix)
        return other.pattern.compare(0, pattern.size(), pattern) == 0;
    return other.kind == RuleExact && other.pattern == pattern;
}

void parse_rules_string(std::string_view text, std::vector<LogRule>& rules, QString* errors)
{
    if (text.empty())
        return;
    // A '#' cuts off everything after it, including later lines, since this text may hold several
    // newline-separated rules.
    std::string_view::size_type const hash = text.find('#');
    if (hash != std::string_view::npos) {
        text = trim(text.substr(0, hash));
        if (text.empty())
            return;
    }
    std::string_view::size_type start = 0;
    // `start` passes size() only after the last piece, which ends the loop. Example:
    // "a=debug;;b*=off" yields two rules, and the empty middle piece is skipped without an error.
    while (start <= text.size()) {
        std::string_view::size_type end = text.find_first_of(";\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view const piece = text.substr(start, end - start);
        if (!piece.empty()) {
            LogRule r;
            if (r.parse(piece, errors))
                rules.push_back(r);
        }
        start = end + 1;
    }
}

// Example: [*=critical, qt*=info, qt.network=debug, qt*=warning] loses qt*=info and
// qt.network=debug in pass 1, since the last qt* rule decides for all of them. Pass 2 keeps
// qt*=warning, because the catch-all above it has a different level; qt*=critical would be
// removed.
void cleanup_rules(std::vector<LogRule>& rules)
{
    // Pass 1: a rule that some later rule supersedes can never decide.
    for (std::size_t i = 0; i < rules.size();) {
        bool superseded = false;
        for (std::size_t j = i + 1; j < rules.size() && !superseded; ++j)
            superseded = rules[j].supersede(rules[i]);
        if (superseded)
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Pass 2: a rule that only repeats the level of the nearest earlier rule
    // covering it changes nothing.
    for (std::size_t i = rules.size(); i-- > 0;) {
        // Erasing rules[i] leaves every lower index unchanged, so the downward walk stays valid.
        for (std::size_t k = i; k-- > 0;) {
            if (rules[k].supersede(rules[i])) {
                if (rules[k].level == rules[i].level)
                    rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

// Example: "[Common]\nlib*=debug # note\n[other]\nz=off" gives common "lib*=debug;" and an empty
// app text. Lines before the first section header are ignored, and section names are lower-cased
// in ASCII only.
RulesFileText read_rules_file(QString const& path, std::string const& appKey)
{
    RulesFileText out;
    // Opened without blocking and read only when it is a regular file: a
    // FIFO or a device in its place must not hold up the start.
    struct stat st {};
    VRPC::FileProblem problem = VRPC::FileProblem::None;
    int const fd = VRPC::openRegularFile(QFile::encodeName(path).toStdString(), st, problem);
    // A missing file or missing folder on the path counts as absent; any other failure, including
    // a path that is not a regular file, counts as existing but unopened, which build_rules
    // reports.
    out.exists = problem != VRPC::FileProblem::CannotOpen || (errno != ENOENT && errno != ENOTDIR);
    if (fd < 0)
        return out;
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; on failure it is
    // still this function's to close.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return out;
    }
    out.opened = true;
    enum { Outside, Common, App, Other } section = Outside;
    while (!file.atEnd()) {
        QByteArray const raw = file.readLine();
        std::string_view line(raw.constData(), static_cast<std::size_t>(raw.size()));
        std::string_view::size_type const hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name(trim(line.substr(1, line.size() - 2)));
            for (char& c : name)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            section = name == "common" ? Common : name == appKey ? App : Other;
            continue;
        }
        if (section != Common && section != App)
            continue;
        std::string_view::size_type const nul = line.find('\0');
        if (nul != std::string_view::npos)
            line = line.substr(0, nul);
        // Each kept line gets a ';', so a whole section becomes one rules string for
        // parse_rules_string.
        std::string& target = section == Common ? out.common : out.app;
        target.append(line.data(), line.size());
        target += ';';
    }
    return out;
}

// Only spaces are removed; characters outside Latin-1 become '?' in the key.
std::string applicationKey()
{
    QString key = AppVars::applicationName();
    key.remove(QLatin1Char(' '));
    return key.toLower().toLatin1().toStdString();
}

// Later rules win, so the order is defaults, then environment, then the common section, then the
// application section. A missing rules file is silent; only one that exists but cannot be read is
// reported.
std::vector<LogRule> build_rules(char const* envText, QString const& rulesFile, std::string const& appKey,
                                 QString* errors)
{
    std::vector<LogRule> rules = defaultRules(state().def_level);
    RulesFileText const file = read_rules_file(rulesFile, appKey);
    if (file.exists && !file.opened && errors)
        *errors += QStringLiteral("Error opening \"") + rulesFile + QStringLiteral("\"\n");
    if (envText)
        parse_rules_string(envText, rules, errors);
    parse_rules_string(file.common, rules, errors);
    parse_rules_string(file.app, rules, errors);
    cleanup_rules(rules);
    return rules;
}

bool apply_rules(std::vector<LogRule> const& rules, QLoggingCategory* category)
{
    // A null category name is treated as empty and so matches only prefix rules with an empty
    // pattern.
    std::string_view const name = category->categoryName() ? category->categoryName() : "";
    bool matched = false;
    for (LogRule const& r : rules) {
        // For a name shorter than the pattern, substr returns the whole name, which then differs
        // from the pattern.
        bool const match = r.kind == RulePrefix ? name.substr(0, r.pattern.size()) == r.pattern
                                                : name == r.pattern;
        if (!match)
            continue;
        matched = true;
        LevelSwitches sw{};
        if (!switchesOf(r.level, sw))
            continue;
        category->setEnabled(QtDebugMsg, sw.debug);
        category->setEnabled(QtInfoMsg, sw.info);
        category->setEnabled(QtWarningMsg, sw.warning);
        category->setEnabled(QtCriticalMsg, sw.critical);
    }
    return matched;
}

// Example: "[1234] [12:00:01] [main] [wrn] [lib.kernel] text\n"; a critical message with source
// information gets "[file.cpp:42 func] " before the text.
QString format_line(QtMsgType type, QMessageLogContext const& context, QString const& text,
                    QString const& pidPrefix, QString const& time, QString const& thread)
{
    QString line;
    line.reserve(1024);
    line += pidPrefix;
    line += QLatin1Char('[') + time + QStringLiteral("] ");
    line += QLatin1Char('[') + thread + QStringLiteral("] ");
    switch (type) {
    case QtDebugMsg: line += QStringLiteral("[dbg] ["); break;
    case QtInfoMsg: line += QStringLiteral("[inf] ["); break;
    case QtWarningMsg: line += QStringLiteral("[wrn] ["); break;
    case QtCriticalMsg: line += QStringLiteral("[crt] ["); break;
    case QtFatalMsg: line += QStringLiteral("[fatal] ["); break;
    default: line += QStringLiteral("[#%1] [").arg(static_cast<int>(type)); break;
    }
    if (context.category)
        line += QString::fromUtf8(context.category);
    line += QStringLiteral("] ");
    if ((type == QtCriticalMsg || type == QtFatalMsg) && (context.file || context.function)) {
        line += QLatin1Char('[');
        if (context.file)
            line += QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line);
        if (context.function) {
            if (context.file)
                line += QLatin1Char(' ');
            line += QString::fromUtf8(context.function);
        }
        line += QStringLiteral("] ");
    }
    line += text;
    if (!text.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    return line;
}

// Runs under the line lock so it cannot race with the first line opening the file.
void SetLogFileName(char const* path)
{
    State& s = state();
    LineLock lock(s);
    if (s.file != FileState::NotOpened)
        return;
    s.logName = path ? QString::fromUtf8(path) : QString();
    // No file asked for (the link's logs are off, which its notice has
    // said): none is opened, and no line says so.
    if (s.logName.isEmpty())
        s.file = FileState::Failed;
}

// Copied under the lock because SetLogFileName may change the name from another thread.
QString logFileName()
{
    State& s = state();
    LineLock lock(s);
    return s.logName;
}

QString current_thread_id_as_qstring()
{
    long const tid = SystemInfo::currentThreadId();
    if (tid == state().main_thread_id)
        return QStringLiteral("main");
    return QString::number(tid, 16);
}

// The rules are built before the filter is installed, because Qt runs a newly installed filter
// over every existing category at once. The header is built before the handler, so the first line
// can write it.
void initLogger()
{
    State& s = state();
    if (s.initLoggerFlag)
        return;
    s.initLoggerFlag = true;

    QString errors;
    char const* env = std::getenv("SELVO_LOG_RULES");
    s.rules = build_rules(env, Locations::commonDocuments() + QStringLiteral("/SELVO/LogRules.txt"),
                          applicationKey(), &errors);

    s.oldCategoryFilter = QLoggingCategory::installFilter(selvoCategoryFilter);

    QString const header = makeLogHeader(s);
    s.logPID = QLatin1Char('[') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("] ");
    s.header = header.toUtf8();

    qInstallMessageHandler(selvoMessageOutput);

    // Reported only after the handler is installed, so the errors reach the log file too.
    if (!errors.isEmpty())
        qCritical("Errors during Logger initialization:%s", qUtf8Printable(errors));
}

bool loggerInitialised() { return state().initLoggerFlag; }

std::vector<LogRule> activeRules() { return state().rules; }

QByteArray logHeader() { return state().header; }

QLoggingCategory const& libkernel()
{
    static QLoggingCategory const category("lib.kernel");
    return category;
}

// Qt calls this for each category when it is created and for all existing ones when the filter is
// installed.
void selvoCategoryFilter(QLoggingCategory* category)
{
    State& s = state();
    if (!apply_rules(s.rules, category) && s.oldCategoryFilter)
        s.oldCategoryFilter(category);
}

// The line is formatted before the lock is taken; a message that fails to format is dropped.
void selvoMessageOutput(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    State& s = state();
    QByteArray line;
    try {
        line = format_line(type, context, text, s.logPID, currentTimeText(), current_thread_id_as_qstring())
                   .toUtf8();
    } catch (...) {
        return;
    }
    // Taking the lock here would deadlock this thread, which already holds it.
    if (t_inHandler) {
        // Raised from inside this thread's own line: keep it for later.
        if (t_deferred)
            t_deferred->emplace_back(type, line);
        return;
    }
    std::vector<std::pair<QtMsgType, QByteArray>> deferred;
    t_inHandler = true;
    t_deferred = &deferred;
    {
        LineLock lock(s);
        try {
            if (s.file == FileState::NotOpened)
                openLogFile(s);
            emitLine(s, type, line);
            // Swapping into `batch` lets messages raised while deferred lines are written be
            // queued again; the loop ends when a pass adds none.
            while (!deferred.empty()) {
                std::vector<std::pair<QtMsgType, QByteArray>> batch;
                batch.swap(deferred);
                for (auto const& d : batch)
                    emitLine(s, d.first, d.second);
            }
        } catch (...) {
            // A line that cannot be written is lost; the lock is released.
        }
    }
    // Cleared only after the lock is released, so a message raised in between is still queued
    // rather than spinning.
    t_deferred = nullptr;
    t_inHandler = false;
}

void addToSystemLog(QString const& text, QtMsgType type)
{
    State& s = state();
    // Inside the handler this thread already holds the lock, for example when a sink calls this.
    if (t_inHandler) {
        toSystemLog(s, type, text.toUtf8());
        return;
    }
    LineLock lock(s);
    toSystemLog(s, type, text.toUtf8());
}

// Swapped under the lock, so no line is halfway through the old sink when it is replaced.
SystemLogSink setSystemLogSink(SystemLogSink sink)
{
    State& s = state();
    LineLock lock(s);
    SystemLogSink previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

// The state becomes Closed even when no file was open, so a later message never opens one. A
// second call finds Closed and writes nothing.
void closeLogFile()
{
    State& s = state();
    LineLock lock(s);
    if (s.file == FileState::Open) {
        QByteArray const bye = s.logPID.toLatin1() + "*** Logger shutdown ***\n";
        VRPC::writeAllTo(s.fd, bye.constData(), static_cast<std::size_t>(bye.size()));
        ::close(s.fd);
        s.fd = -1;
    }
    s.file = FileState::Closed;
}

} // namespace SelvoLogger
} // namespace Selvo
