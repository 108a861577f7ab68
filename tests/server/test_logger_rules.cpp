/*
 * Tests the logger's rule handling piece by piece, with no process of its own. Single rule texts
 * are parsed into LogRule values, and supersede() decides whether one rule covers another.
 * build_rules() joins the two default rules, the environment text and the rules file's sections,
 * then drops covered and redundant rules in two passes. apply_rules() turns the last matching rule
 * into a QLoggingCategory's four switches, and format_line() builds one finished log line. The
 * helpers rule() and show() build the expected rules and print any list as one comparable string.
 */
#include "SelvoLogger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace Selvo::SelvoLogger;

namespace {

// Fills LogRule in aggregate order (pattern, level, kind); for example rule("lib.", LevelInfo,
// RulePrefix) is the rule written "lib.*=info".
LogRule rule(std::string pattern, int level, int kind) { return LogRule{std::move(pattern), level, kind}; }

// Gives back the star that parse() removed from a prefix rule, so that rule prints as
// "lib.*=info;". LevelOff prints through levelName() as "fatal", which is why expected strings
// below read "=fatal" for rules written "=off".
std::string show(std::vector<LogRule> const& rules)
{
    std::string out;
    for (LogRule const& r : rules)
        out += r.pattern + (r.kind == RulePrefix ? "*" : "") + "=" + levelName(r.level) + ";";
    return out;
}

// The expected rule is compared only when ok is true; rejected cases leave it default-built.
struct ParseCase {
    char const* text;
    bool ok;
    LogRule expected;
};

// Only lower-case level words are accepted, with "true" meaning debug and "none", "false" and
// "fatal" meaning off. Blanks around the name and the level are trimmed. A star is allowed only
// once and only at the end; it is cut off and makes the rule a prefix rule, so "*=debug" becomes
// an empty prefix that matches every category.
TEST(LogRuleParse, AcceptsTheLevelWordsAndOneTrailingStar)
{
    ParseCase const cases[] = {
        {"a=debug", true, rule("a", LevelDebug, RuleExact)},
        {"a=true", true, rule("a", LevelDebug, RuleExact)},
        {"  lib.kernel  =  warning ", true, rule("lib.kernel", LevelWarning, RuleExact)},
        {"a=critical", true, rule("a", LevelCritical, RuleExact)},
        {"a=off", true, rule("a", LevelOff, RuleExact)},
        {"a=none", true, rule("a", LevelOff, RuleExact)},
        {"a=false", true, rule("a", LevelOff, RuleExact)},
        {"a=fatal", true, rule("a", LevelOff, RuleExact)},
        {"a=info", true, rule("a", LevelInfo, RuleExact)},
        {"lib.*=info", true, rule("lib.", LevelInfo, RulePrefix)},
        {"*=debug", true, rule("", LevelDebug, RulePrefix)},
        // rejected
        {"a*b=debug", false, {}},
        {"*a=debug", false, {}},
        {"a**=debug", false, {}},
        {"a=Debug", false, {}},
        {"a=verbose", false, {}},
        {"=debug", false, {}},
        {"   =debug", false, {}},
        {"a=b=debug", false, {}},
        {"a", false, {}},
        {"a=", false, {}},
    };
    for (ParseCase const& c : cases) {
        SCOPED_TRACE(c.text);
        LogRule r;
        QString errors;
        // A failed parse writes one message that quotes the text exactly as it was given, blanks
        // included. A successful parse leaves errors untouched.
        EXPECT_EQ(r.parse(c.text, &errors), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.expected);
            EXPECT_TRUE(errors.isEmpty());
        } else {
            EXPECT_EQ(errors, QStringLiteral("Logger ERROR: LogRule::parse() failed on \"") +
                                  QString::fromUtf8(c.text) + QLatin1Char('"'));
        }
    }
}

// a supersedes b when a is a prefix rule whose pattern starts b's pattern, whatever b's kind, or
// when both are exact rules with the same pattern. Levels play no part. For example "lib." as a
// prefix covers "lib.kernel", but "lib.kernel" as a prefix does not cover "lib.", because it is
// longer.
TEST(LogRuleParse, SupersedeFollowsPatternAndKind)
{
    struct Case {
        LogRule a, b;
        bool expected;
    } const cases[] = {
        {rule("", 0, RulePrefix), rule("anything", 0, RuleExact), true},
        {rule("lib.", 0, RulePrefix), rule("lib.kernel", 0, RuleExact), true},
        {rule("lib.", 0, RulePrefix), rule("lib.kernel", 0, RulePrefix), true},
        {rule("lib.", 0, RulePrefix), rule("lib.", 0, RulePrefix), true},
        {rule("lib.kernel", 0, RulePrefix), rule("lib.", 0, RulePrefix), false}, // longer
        {rule("lib.", 0, RulePrefix), rule("qt.x", 0, RuleExact), false},
        {rule("a", 0, RuleExact), rule("a", 3, RuleExact), true},
        {rule("a", 0, RuleExact), rule("a", 3, RulePrefix), false},
        {rule("a", 0, RuleExact), rule("ab", 3, RuleExact), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(show({c.a}) + " over " + show({c.b}));
        EXPECT_EQ(c.a.supersede(c.b), c.expected);
    }
}

// Pieces are split at ';' and at newlines, and a '#' ends the whole rest of the text. In the first
// call, "d=debug; e=off" is lost even though a ';' follows the '#'. Rules are appended to the
// given vector, so the test clears it itself.
TEST(RulesString, SplitsAtSemicolonsAndNewlinesAndStopsAtHash)
{
    std::vector<LogRule> rules;
    QString errors;
    parse_rules_string("a=debug;b.*=off\nc=info # d=debug; e=off", rules, &errors);
    EXPECT_EQ(show(rules), "a=debug;b.*=fatal;c=info;");
    EXPECT_TRUE(errors.isEmpty());

    rules.clear();
    parse_rules_string("# everything commented", rules, &errors);
    parse_rules_string("", rules, &errors);
    EXPECT_TRUE(rules.empty());
    EXPECT_TRUE(errors.isEmpty());

    // A bad piece is dropped and reported; its neighbours still count.
    parse_rules_string("x*y=debug;ok=info;;z=loud", rules, &errors);
    EXPECT_EQ(show(rules), "ok=info;");
    EXPECT_TRUE(errors.contains(QStringLiteral("failed on \"x*y=debug\"")));
    EXPECT_TRUE(errors.contains(QStringLiteral("failed on \"z=loud\"")));
}

// The environment text after the two default rules, then both clean-up
// passes.
TEST(RulesCleanup, BothPassesGiveTheExpectedList)
{
    // A rules file that does not exist adds no error: each case expects errors to stay empty. Pass
    // 1 drops a rule that a later rule supersedes. Pass 2 drops a rule whose level equals that of
    // the nearest earlier rule covering it. For example, "x=critical" falls to "*=critical", and
    // in the case "a.b=off;a.*=info;a.b=off" only the first "a.b" is covered by the later "a.*".
    struct Case {
        char const* env;
        char const* expected;
    } const cases[] = {
        {"", "*=critical;qt*=info;"},
        // The lone '*' supersedes both defaults (pass 1).
        {"*=debug", "*=debug;"},
        // Same level as the nearest rule covering it (pass 2).
        {"lib.*=warning;lib.kernel=warning", "*=critical;qt*=info;lib.*=warning;"},
        // A later prefix supersedes the earlier exact rule (pass 1).
        {"lib.kernel=debug;lib.*=warning", "*=critical;qt*=info;lib.*=warning;"},
        {"a=info;a=off", "*=critical;qt*=info;a=fatal;"},
        {"qt.x=info", "*=critical;qt*=info;"},
        {"qt.x=debug", "*=critical;qt*=info;qt.x=debug;"},
        // Pass 1 removes the default "qt*", pass 2 then the new one.
        {"qt*=critical", "*=critical;"},
        {"a.b=off;a.*=info;a.b=off", "*=critical;qt*=info;a.*=info;a.b=fatal;"},
        {"x=critical", "*=critical;qt*=info;"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.env);
        QString errors;
        std::vector<LogRule> rules = build_rules(c.env, QStringLiteral("/nonexistent/LogRules.txt"),
                                                 "velmoravideo", &errors);
        EXPECT_EQ(show(rules), c.expected);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    }
}

// The QFile closes when write() returns, so the text is flushed before build_rules() opens the
// path. Each test gets its own folder.
class RulesFile : public ::testing::Test {
protected:
    QString write(QByteArray const& text)
    {
        QString const path = m_dir.filePath(QStringLiteral("LogRules.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir m_dir;
};

// Sections are read in order, so the application section after "[common]" decides. The file's
// rules come after the environment's, so in the third case "c=off" overrides "c=debug". In the
// last case the 15 bytes are "[common]\n" plus "d=info", and everything after the NUL on that line
// is ignored.
TEST_F(RulesFile, SectionsCommentsAndPrecedence)
{
    struct Case {
        char const* env;
        QByteArray file;
        char const* expected;
    } const cases[] = {
        // The application section wins over "common".
        {nullptr, "[common]\na=info\n[velmoravideo]\na=off\n", "*=critical;qt*=info;a=fatal;"},
        // Lines before the first section and in other sections are ignored;
        // section names are trimmed and lower-cased; comments are cut.
        {nullptr,
         "early=debug\n[ Other ]\nother=debug\n[ VelmoraVideo ]  # ours\n  b.*=debug # loud\n\n# c=debug\n",
         "*=critical;qt*=info;b.*=debug;"},
        // The environment comes first, so the file overrides it.
        {"c=debug", "[common]\nc=off\n", "*=critical;qt*=info;c=fatal;"},
        // Everything up to a NUL of a line counts.
        {nullptr, QByteArray("[common]\nd=info", 15) + QByteArray(1, '\0') + "junk\n",
         "*=critical;qt*=info;d=info;"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString const path = write(c.file);
        QString errors;
        // A null environment text adds no rules of its own; only the defaults and the file count.
        EXPECT_EQ(show(build_rules(c.env, path, applicationKey(), &errors)), c.expected);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    }
}

// A folder at the file's path cannot be read as a file, so exactly one "Error opening" line with
// the quoted path is reported. The environment rule still lands after the defaults.
TEST_F(RulesFile, AnUnopenableFileIsReportedAndTheEnvironmentStillApplies)
{
    // A folder in the file's place exists but cannot be read as a file.
    QString const path = m_dir.filePath(QStringLiteral("LogRules.txt"));
    ASSERT_TRUE(QDir().mkpath(path));
    QString errors;
    std::vector<LogRule> rules = build_rules("e=debug", path, applicationKey(), &errors);
    EXPECT_EQ(show(rules), "*=critical;qt*=info;e=debug;");
    EXPECT_EQ(errors, QStringLiteral("Error opening \"") + path + QStringLiteral("\"\n"));
}

TEST_F(RulesFile, BadRulesOfTheFileAreReported)
{
    QString const path = write("[common]\ngood=info\nbad*rule=debug\n[velmoravideo]\nalso=bad=one\n");
    QString errors;
    // Bad rules from both sections are reported, and only the good one is kept.
    EXPECT_EQ(show(build_rules(nullptr, path, applicationKey(), &errors)), "*=critical;qt*=info;good=info;");
    EXPECT_TRUE(errors.contains(QStringLiteral("failed on \"bad*rule=debug\"")));
    EXPECT_TRUE(errors.contains(QStringLiteral("failed on \"also=bad=one\"")));
}

// A rule at level L switches on L and every level above it, and off switches all four off.
// apply_rules() returns true when some rule matched. In the last case the exact rule "lib.kernel"
// does not match "lib.kernelx", so the default "*=critical" decides.
TEST(LoggerFilter, LastMatchingRuleDecidesTheSwitches)
{
    EXPECT_EQ(applicationKey(), "velmoravideo");
    struct Case {
        char const* env;
        char const* category;
        bool debug, info, warning, critical;
    } const cases[] = {
        {"", "lib.kernel", false, false, false, true},
        {"", "default", false, false, false, true},
        {"", "qt.core", false, true, true, true},
        {"*=debug", "lib.kernel", true, true, true, true},
        {"lib.*=warning", "lib.kernel", false, false, true, true},
        {"lib.*=info;lib.kernel=off", "lib.kernel", false, false, false, false},
        {"lib.*=info;lib.kernel=off", "lib.other", false, true, true, true},
        {"lib.kernel=debug", "lib.kernelx", false, false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " / " + c.category);
        // An empty file path and a null errors pointer are both accepted.
        std::vector<LogRule> rules = build_rules(c.env, QString(), "velmoravideo", nullptr);
        QLoggingCategory cat(c.category);
        EXPECT_TRUE(apply_rules(rules, &cat));
        EXPECT_EQ(cat.isDebugEnabled(), c.debug);
        EXPECT_EQ(cat.isInfoEnabled(), c.info);
        EXPECT_EQ(cat.isWarningEnabled(), c.warning);
        EXPECT_EQ(cat.isCriticalEnabled(), c.critical);
    }
    // With the catch-all removed nothing may match: the previous filter
    // then decides.
    std::vector<LogRule> only{rule("a", LevelDebug, RuleExact)};
    QLoggingCategory other("b");
    EXPECT_FALSE(apply_rules(only, &other));
}

// The pid text arrives with its trailing blank already in place. A location is added only for
// critical and fatal lines: "file:line function", the file alone, or the function alone when only
// one is given. A text that already ends in a newline gets no second one, as the "c\n" case shows.
TEST(LoggerLine, LevelTagsLocationAndNewline)
{
    QString const pid = QStringLiteral("[42] ");
    QString const time = QStringLiteral("12:34:56");
    QString const thread = QStringLiteral("main");
    struct Case {
        QtMsgType type;
        char const* file;
        char const* function;
        char const* text;
        char const* expected;
    } const cases[] = {
        {QtDebugMsg, nullptr, nullptr, "d", "[42] [12:34:56] [main] [dbg] [cat] d\n"},
        {QtInfoMsg, nullptr, nullptr, "i", "[42] [12:34:56] [main] [inf] [cat] i\n"},
        {QtWarningMsg, "f.cpp", "fn", "w", "[42] [12:34:56] [main] [wrn] [cat] w\n"},
        {QtCriticalMsg, "f.cpp", "fn", "c\n", "[42] [12:34:56] [main] [crt] [cat] [f.cpp:7 fn] c\n"},
        {QtCriticalMsg, "f.cpp", nullptr, "c", "[42] [12:34:56] [main] [crt] [cat] [f.cpp:7] c\n"},
        {QtCriticalMsg, nullptr, "fn", "c", "[42] [12:34:56] [main] [crt] [cat] [fn] c\n"},
        {QtCriticalMsg, nullptr, nullptr, "c", "[42] [12:34:56] [main] [crt] [cat] c\n"},
        {QtFatalMsg, "g.cpp", "h", "f", "[42] [12:34:56] [main] [fatal] [cat] [g.cpp:7 h] f\n"},
        // The largest value the enum can hold (its values 0 to 4 need three
        // bits) that names no level.
        {static_cast<QtMsgType>(7), nullptr, nullptr, "x", "[42] [12:34:56] [main] [#7] [cat] x\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected);
        QMessageLogContext ctx(c.file, 7, c.function, "cat");
        EXPECT_EQ(format_line(c.type, ctx, QString::fromUtf8(c.text), pid, time, thread),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
