#pragma once

// The filter application's log. It installs itself as Qt's message handler
// and as Qt's logging-category filter, so every qDebug/qWarning/qCritical and
// every categorised message of the program (engine trace lines included) is
// filtered by configurable rules and written, one line per message, to the
// system log, to standard error and to a log file that starts with a header.
//
// Rules come from the environment variable SELVO_LOG_RULES and from the file
// <commonDocuments()>/SELVO/LogRules.txt (sections "[common]" and
// "[velmoravideo]"); later rules take precedence.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Selvo {
namespace SelvoLogger {

// Levels a rule can give a category.
enum Level : int {
    LevelDebug = 0,    // debug, info, warning, critical
    LevelWarning = 1,  // warning, critical
    LevelCritical = 2, // critical only
    LevelOff = 3,      // nothing (the fatal switch is never touched)
    LevelInfo = 4,     // info, warning, critical
};

enum RuleKind : int {
    RuleExact = 0,
    RulePrefix = 1,
};

struct LogRule {
    std::string pattern;
    int level = LevelCritical;
    int kind = RuleExact;

    // Reads "pattern=word". On failure returns false, leaves the rule as it
    // was and appends the reason to `errors` (when given).
    bool parse(std::string_view text, QString* errors = nullptr);
    // Whether this rule covers every category that `other` covers.
    bool supersede(LogRule const& other) const;

    bool operator==(LogRule const& o) const
    {
        return pattern == o.pattern && level == o.level && kind == o.kind;
    }
};

// Drops leading and trailing white space.
std::string_view trim(std::string_view text);

// The header name of a level ("debug", "warning", "critical", "fatal",
// "info"), "<error>" for any other value.
char const* levelName(int level);

// The two rules every rule list starts with: everything at `defaultLevel`
// (critical unless changed), and Qt's own categories ("qt*") from info up.
std::vector<LogRule> defaultRules(int defaultLevel = LevelCritical);

// Appends the valid rules of `text` to `rules`: a '#' ends the text, pieces
// are separated by ';' or a newline. Invalid pieces are reported in
// `errors`.
void parse_rules_string(std::string_view text, std::vector<LogRule>& rules, QString* errors);

// The two clean-up passes: first every rule that a later rule supersedes is
// removed; then, from the last rule back, a rule is removed when the nearest
// earlier rule that supersedes it has the same level.
void cleanup_rules(std::vector<LogRule>& rules);

// The kept texts of a rules file: lines of the "[common]" section and of
// the section named `appKey`, each with ';' appended. Anything but a
// regular file in its place (a FIFO, a device, a folder) counts as a file
// that cannot be opened, and is never waited for.
struct RulesFileText {
    bool exists = false;
    bool opened = false;
    std::string common;
    std::string app;
};
RulesFileText read_rules_file(QString const& path, std::string const& appKey);

// The section name of this application in the rules file: the application
// name without blanks, lower-cased ("velmoravideo").
std::string applicationKey();

// The complete rule list from an environment text (null: unset), a rules
// file and an application key, cleaned up; problems go to `errors`.
std::vector<LogRule> build_rules(char const* envText, QString const& rulesFile,
                                 std::string const& appKey, QString* errors);

// Sets the debug, info, warning and critical switches of `category` from
// every matching rule in order (the last one decides). Returns whether any
// rule matched.
bool apply_rules(std::vector<LogRule> const& rules, QLoggingCategory* category);

// One formatted log line (without system-log specifics): the pid prefix,
// "[hh:mm:ss] ", "[thread] ", the level tag with the category, the source
// location for critical and fatal messages, the text and a newline.
QString format_line(QtMsgType type, QMessageLogContext const& context, QString const& text,
                    QString const& pidPrefix, QString const& time, QString const& thread);

// --- Process-wide logger -----------------------------------------------

// The log file; only effective before the first message opened it. A null
// or empty path means no file, and settles it: the lines go to the system
// log and standard error only, and nothing says that no file was opened.
void SetLogFileName(char const* path);
// The current log file name.
QString logFileName();

// Installs the filter and the handler and builds the header. Runs once per
// process; later calls return at once.
void initLogger();
bool loggerInitialised();

// The active rules (after initLogger).
std::vector<LogRule> activeRules();
// The header written at the top of the log file (after initLogger).
QByteArray logHeader();

// Category "lib.kernel".
QLoggingCategory const& libkernel();

// Qt's filter and handler as installed by initLogger.
void selvoCategoryFilter(QLoggingCategory* category);
void selvoMessageOutput(QtMsgType type, QMessageLogContext const& context, QString const& text);

// Sends a line to the system log (through the installed sink).
void addToSystemLog(QString const& text, QtMsgType type = QtWarningMsg);

// Receives every line meant for the system log (UTF-8, one line). The
// default sink passes it to syslog. The sink runs while the logger holds its
// line lock; a message logged from inside it is written after the current
// line. Returns the previous sink; an empty function restores the default.
using SystemLogSink = std::function<void(QtMsgType type, QByteArray const& line)>;
SystemLogSink setSystemLogSink(SystemLogSink sink);

// Closes the log file now, as the end of the process does: writes the
// shutdown line and closes it. Later messages go to the system log and
// standard error only.
void closeLogFile();

// Thread name as shown in log lines: "main" for the thread that ran
// initLogger, else the thread's id in hexadecimal.
QString current_thread_id_as_qstring();

} // namespace SelvoLogger
} // namespace Selvo
