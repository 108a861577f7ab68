/*
 * Tests the link's log files and its text helpers. Covered: picking and pruning the numbered pair
 * of log files in a folder, turning logs off when the folder is unusable, line prefixes and the
 * budget for peer-caused lines, cutting overlong lines, debug lines, whole-line appends from two
 * processes, reading Info.plist values, the version header on user errors, UTF-8 conversion and
 * small formatting utilities. Once picked, the pair is kept across later setup calls, so log tests
 * call ResetLogFiles before and after to start from no pair. Stderr is captured around setup
 * because the master announces the pair there.
 */
#include "TransportTestSupport.h"

#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include <sys/stat.h>

using namespace Selvo::VRPC;
using namespace TransportTest;
namespace VThunk = Selvo::VThunk;

namespace {

// Splits text with std::getline, so a trailing newline adds no empty last line: "a\nb\n" gives two
// lines, and empty text gives none.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A bundle folder with the given Info.plist text (none when empty).
std::string makeBundle(const TempDir& dir, const std::string& name, const std::string& plist)
{
    const std::string bundle = dir.file(name);
    // Contents is always made, so an empty plist still leaves a bundle folder that exists but has
    // no Info.plist, the "[no info]" case below.
    CreatePath(bundle + "/Contents");
    if (!plist.empty())
        writeFile(bundle + "/Contents/Info.plist", plist);
    return bundle;
}

// Wraps the entries in an XML plist header and one top-level dict, inserted exactly as given, so a
// test can end the dict with a key that has no value.
std::string plistWith(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
           "</dict>\n</plist>\n";
}

// The link log the master picks in `folder` for a new pair of logs.
std::string pickedLinkLog(const std::string& folder)
{
    // The reset before makes setup scan the folder afresh instead of keeping an earlier pair; the
    // reset after leaves no log for the next test; the announcement on stderr is dropped.
    ResetLogFiles();
    testing::internal::CaptureStderr();
    SetupLogFilesIn(folder);
    testing::internal::GetCapturedStderr();
    const std::string picked = GetThunkLogPath();
    ResetLogFiles();
    return picked;
}

// The link log path expected for number n, for example n = 13 gives <dir>/SelvoRPC_13.log.
std::string linkLogNumbered(const TempDir& dir, int n) { return dir.file("SelvoRPC_" + std::to_string(n) + ".log"); }

} // namespace

// Each case fills a fresh folder with the listed names and expects the new link log to be one past
// the highest log number found among the names that count, under either prefix.
TEST(LogNumbering, NextNumberFromTheFolder)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        int expected;
    };
    // In the second case the numbers read are 3, 3 and 12, so the new pair is 13; in the third,
    // Selvo_40.logs does not count, leaving 2 + 1 = 3.
    const Case cases[] = {
        {"empty folder", {}, 1},
        {"link and app log 3, app log 12", {"SelvoRPC_3.log", "Selvo_3.log", "Selvo_12.log"}, 13},
        {"five characters after the number are ignored", {"Selvo_2.log", "Selvo_40.logs"}, 3},
        {"no digits after the prefix are ignored", {"Selvo_2.log", "Selvo_abc.log", "SelvoRPC_.logx"}, 3},
        {"other prefixes are ignored", {"Other_99.log", "selvo_98.log", "SelvoX_97.log", "Selvo_4.log"}, 5},
        {"names shorter than 11 are ignored", {"Selvo_8.lo", "Selvo_1.log"}, 2},
        {"numbers beyond any log number are ignored", {"Selvo_99999999999999999999.log", "Selvo_6.log"}, 7},
        {"a signed number is not a log number", {"Selvo_-5.log", "Selvo_+9.log", "Selvo_1.log"}, 2},
        {"any four characters may follow", {"Selvo_20.txt"}, 21},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Each file holds one byte; the cases differ only in their names.
        for (const std::string& f : c.files)
            writeFile(dir.file(f), "x");
        EXPECT_EQ(pickedLinkLog(dir.path()), linkLogNumbered(dir, c.expected)) << c.what;
    }
}

// Sixty numbered logs (1 to 30 under both prefixes) plus one other file: setup keeps 49 numbered
// files, deleting from the lowest number up, and still numbers the new pair 31, one past the
// highest before pruning.
TEST(LogNumbering, PrunesToFortyNineLowestFirst)
{
    TempDir dir;
    for (int n = 1; n <= 30; ++n) {
        writeFile(dir.file("Selvo_" + std::to_string(n) + ".log"), "x");
        writeFile(dir.file("SelvoRPC_" + std::to_string(n) + ".log"), "x");
    }
    writeFile(dir.file("notes.txt"), "not a log");

    EXPECT_EQ(pickedLinkLog(dir.path()), linkLogNumbered(dir, 31));
    const std::set<std::string> left = namesIn(dir.path());
    // 60 − 49 = 11 files go: both logs for 1 to 5, plus SelvoRPC_6.log; notes.txt is left alone
    // and is the +1.
    EXPECT_EQ(left.size(), 49u + 1u);
    EXPECT_TRUE(left.count("notes.txt"));
    // Numbers 1 to 5 are gone; of the two logs numbered 6 the name that sorts
    // first ("SelvoRPC_6.log") went, the other stays.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_FALSE(left.count("Selvo_" + std::to_string(n) + ".log")) << n;
        EXPECT_FALSE(left.count("SelvoRPC_" + std::to_string(n) + ".log")) << n;
    }
    EXPECT_FALSE(left.count("SelvoRPC_6.log"));
    EXPECT_TRUE(left.count("Selvo_6.log"));
    EXPECT_TRUE(left.count("SelvoRPC_30.log"));

    // The new pair makes 51 numbered files; the next process prunes again.
    writeFile(dir.file("SelvoRPC_31.log"), "x");
    writeFile(dir.file("Selvo_31.log"), "x");
    // Pair 31 brings the folder back to 51 numbered files; the fresh pick is 32 and pruning
    // removes the two lowest, so the folder again holds 50 names.
    EXPECT_EQ(pickedLinkLog(dir.path()), linkLogNumbered(dir, 32));
    EXPECT_EQ(namesIn(dir.path()).size(), 49u + 1u);
}

// With Selvo_4.log present both new files take number 5, the link log under SelvoRPC_ and the
// application log under Selvo_, and the announcement names both in exactly this format.
TEST(LogFiles, MasterPicksANumberedPairOnce)
{
    TempDir dir;
    const std::string folder = dir.file("state/SELVO/Logs");
    ResetLogFiles();
    CreatePath(folder);
    writeFile(folder + "/Selvo_4.log", "x");

    testing::internal::CaptureStderr();
    SetupLogFilesIn(folder);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetThunkLogPath(), folder + "/SelvoRPC_5.log");
    EXPECT_EQ(GetSlaveLogPath(), folder + "/Selvo_5.log");
    EXPECT_EQ(err, "\n* * *\nThunk log: " + folder + "/SelvoRPC_5.log\nAppLog: " + folder + "/Selvo_5.log\n* * *\n");

    // Later host calls keep the pair and say nothing more: a host calls
    // the plug-in dozens of times a frame.
    writeFile(folder + "/Selvo_9.log", "x");
    testing::internal::CaptureStderr();
    SetupLogFilesIn(folder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(GetThunkLogPath(), folder + "/SelvoRPC_5.log");
    ResetLogFiles();
}

// With XDG_STATE_HOME set, the argumentless SetupLogFiles uses $XDG_STATE_HOME/SELVO/Logs and
// makes the missing folders; a new empty folder gives number 1.
TEST(LogFiles, MasterUsesTheXdgStateFolderAndCreatesIt)
{
    TempDir dir;
    ScopedEnv state("XDG_STATE_HOME", dir.file("xdg"));
    ResetLogFiles();
    testing::internal::CaptureStderr();
    SetupLogFiles();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetThunkLogPath(), dir.file("xdg/SELVO/Logs/SelvoRPC_1.log"));
    struct stat st;
    // stat succeeds and reports a directory only if setup made the whole path.
    EXPECT_TRUE(::stat(dir.file("xdg/SELVO/Logs").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    ResetLogFiles();
}

// A log folder that cannot be used turns the logs off: one line says so
// and why, no file is named (then or later), the link's lines go nowhere
// without a word, and a filter application handed the empty pair keeps
// quiet too.
TEST(LogFiles, LogsOffSayWhyOnceAndNameNoFile)
{
    TempDir dir;
    // A regular file where a folder should be makes any path through it fail with "Not a
    // directory", the first case.
    writeFile(dir.file("blocker"), "a file where the folder should be");
    const std::string open = dir.file("open");
    CreatePath(open);
    // chmod is not subject to the umask, so the folder really ends up writable by everyone, which
    // the second case expects setup to refuse.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    struct Case {
        const char* what;
        std::string folder;
        std::string why; // the notice, after "Link logs are off: "
    };
    const Case cases[] = {
        {"a file where a folder on the way should be", dir.file("blocker/Logs"),
         "cannot reach the folder " + dir.file("blocker/Logs") + ": Not a directory"},
        {"a folder every user may write", open, "the folder " + open + " can be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLogFiles();
        testing::internal::CaptureStderr();
        SetupLogFilesIn(c.folder);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = linesOf(said);
        ASSERT_EQ(lines.size(), 1u) << said;
        // rfind with position 0 tests that the line starts with the notice; whatever follows the
        // reason is not checked.
        EXPECT_EQ(lines[0].rfind("Link logs are off: " + c.why, 0), 0u) << said;
        // No log file name may appear anywhere in what was said.
        EXPECT_EQ(said.find(".log"), std::string::npos) << said;
        EXPECT_EQ(GetThunkLogPath(), "");
        EXPECT_EQ(GetSlaveLogPath(), "");

        // Later host calls and the link's lines add nothing.
        testing::internal::CaptureStderr();
        SetupLogFilesIn(c.folder);
        // Logs turned off differ from logs never set up: there writeError prints a warning (see
        // WithoutALogPathTheLineBecomesAWarningOnStandardError), here it prints nothing.
        writeError("a line of the link\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(GetThunkLogPath(), "");

        // The filter application's end, handed the empty pair.
        testing::internal::CaptureStderr();
        // The filter application's side gets the master's empty paths and must treat them as logs
        // off as well; namesIn(open) then checks that no file appeared in the one folder that
        // could hold one.
        SetupLogFiles(GetThunkLogPath(), GetSlaveLogPath());
        writeError("a line of the filter application\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(namesIn(open).empty()) << "a log file was made";
    }
    ResetLogFiles();
}

TEST(LogFiles, SlaveTakesThePathsItIsGivenCappedToTheBuffer)
{
    SetupLogFiles("/a/link.log", "/a/app.log");
    EXPECT_EQ(GetThunkLogPath(), "/a/link.log");
    EXPECT_EQ(GetSlaveLogPath(), "/a/app.log");
    // A 5000-character path is cut to kLogPathBytes − 1 characters, which leaves room for a
    // terminator in the buffer; an empty application path stays empty.
    SetupLogFiles(std::string(5000, 'x'), "");
    EXPECT_EQ(GetThunkLogPath().size(), kLogPathBytes - 1);
    EXPECT_EQ(GetSlaveLogPath(), "");
    ResetLogFiles();
}

TEST(LogLines, PrefixAndNoAddedNewline)
{
    LinkLogCapture log;
    VThunk::appSym = 'M';
    writeError("first %d\n", 1);
    // Every writeError call gets the "[appSym]: " prefix even in the middle of a line, and no
    // newline is added, so these two calls run together as "[M]: runs on [M]: into the next".
    writeError("runs on ");
    writeError("into the next\n");
    VThunk::appSym = 'S';
    writeDebugLog("debug %s\n", "line"); // SELVO_RPC_LOG is set for this test program
    EXPECT_EQ(log.text(), "[M]: first 1\n[M]: runs on [M]: into the next\n[S]: debug line\n");
}

// Lines caused by the peer have a budget per window; the rest are counted
// and summed up in one line, so a peer gone wrong cannot fill the disk.
TEST(LogLines, PeerCausedLinesKeepToTheirBudgetAndSumUpTheRest)
{
    LinkLogCapture log;
    for (int i = 0; i < 5000; ++i)
        writePeerError("peer line %d\n", i);
    writeError("own line\n");
    EXPECT_EQ(countOf(log.text(), "peer line "), kPeerLinesPerWindow);
    EXPECT_EQ(countOf(log.text(), "[S]: peer line 0\n"), 1);
    EXPECT_EQ(countOf(log.text(), "own line"), 1) << "the link's own errors are not counted against it";
    // Before the flush nothing has been summed up yet.
    EXPECT_EQ(countOf(log.text(), "left out"), 0);
    flushPeerErrors();
    EXPECT_EQ(countOf(log.text(), "[S]: " + std::to_string(5000 - kPeerLinesPerWindow) +
                                      " more error lines caused by the peer were left out\n"),
              1);
    // A second flush writes no new summary, so the first flush must have cleared the count.
    flushPeerErrors();
    EXPECT_EQ(countOf(log.text(), "left out"), 1) << "nothing more to sum up";
}

// The budget is the link log's: lines left out of a log are summed up in
// that log when another is taken, and the other has the whole budget
// however much the first spent (a new link, or a test after another).
TEST(LogLines, AnotherLinkLogHasTheWholeBudgetAndTheFirstSumsUpWhatItLeftOut)
{
    TempDir dir;
    const std::string logs[] = {dir.file("first.log"), dir.file("second.log")};
    // Three budgets' worth of lines per log, so each log should keep kPeerLinesPerWindow lines and
    // sum up 2 × kPeerLinesPerWindow left out.
    const int lines = 3 * kPeerLinesPerWindow;
    for (const std::string& log : logs) {
        // Switching to the second log must write the first log's summary into the first log and
        // give the second a full budget.
        SetupLogFiles(log, dir.file("app.log"));
        for (int i = 0; i < lines; ++i)
            writePeerError("peer line %d\n", i);
    }
    // This flush runs while second.log is current, so only its summary lands here.
    flushPeerErrors();
    ResetLogFiles();
    for (const std::string& log : logs) {
        const std::string text = readFile(log);
        EXPECT_EQ(countOf(text, "peer line "), kPeerLinesPerWindow) << log << ":\n" << text;
        // Only "]: " is matched before the count, so the check holds whichever letter prefixes the
        // summary.
        EXPECT_EQ(countOf(text, "]: " + std::to_string(lines - kPeerLinesPerWindow) +
                                    " more error lines caused by the peer were left out\n"),
                  1)
            << log << ":\n" << text;
    }
}

TEST(LogLines, OverlongLineIsCutToItsBuffer)
{
    LinkLogCapture log;
    const std::string huge(10000, 'y');
    // 10000 bytes cannot fit: the text written, prefix included, is kLogLineBytes − 1 bytes, with
    // no newline added.
    writeError("%s", huge.c_str());
    const std::string text = log.text();
    EXPECT_EQ(text.size(), kLogLineBytes - 1);
    EXPECT_EQ(text.substr(0, 5), "[S]: ");
}

TEST(LogLines, WithoutALogPathTheLineBecomesAWarningOnStandardError)
{
    ResetLogFiles();
    testing::internal::CaptureStderr();
    writeError("lost?\n");
    // With no log path the line is not printed at all; a fixed warning goes to stderr in its
    // place.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "!!! Log file for thunk is not set !!!\n");
}

TEST(LogLines, DebugLinesOnlyWithSelvoRpcLog)
{
    TempDir dir;
    struct Case
    {
        std::string env;
        int debugLines;
    };
    // The peer's "log" command writes 3 debug and 3 error lines; SELVO_RPC_LOG set to 1 or to an
    // empty value gives all 3 debug lines, and the "-" case gives none, while error lines are
    // always there.
    const Case cases[] = {{"-SELVO_RPC_LOG", 0}, {"SELVO_RPC_LOG=1", 3}, {"SELVO_RPC_LOG=", 3}};
    int i = 0;
    for (const Case& c : cases) {
        const std::string logPath = dir.file("case" + std::to_string(i++) + ".log");
        ASSERT_EQ(runPeer({"log", logPath, "S", "x", "3"}, {c.env}), 0);
        const std::string text = readFile(logPath);
        EXPECT_EQ(countOf(text, "[S]: debug x"), c.debugLines) << c.env;
        EXPECT_EQ(countOf(text, "[S]: error x"), 3) << c.env;
    }
}

TEST(LogLines, TwoProcessesAppendWholeLines)
{
    TempDir dir;
    const std::string logPath = dir.file("shared.log");
    const std::string a(1500, 'A');
    const std::string b(1500, 'B');
    // Two processes each append 400 debug and 400 error lines of 1500 payload characters to one
    // file at once.
    const pid_t pa = startPeer({"log", logPath, "A", a, "400"});
    const pid_t pb = startPeer({"log", logPath, "B", b, "400"});
    ASSERT_EQ(waitPeer(pa), 0);
    ASSERT_EQ(waitPeer(pb), 0);

    const std::vector<std::string> lines = linesOf(readFile(logPath));
    // 2 processes × 2 kinds × 400 = 1600 lines, each of which must begin with one whole prefix and
    // its payload; any split or interleaved write would break the count or a prefix.
    EXPECT_EQ(lines.size(), 4u * 400u);
    int bad = 0;
    for (const std::string& line : lines) {
        const bool ok = line.rfind("[A]: debug " + a + " ", 0) == 0 || line.rfind("[A]: error " + a + " ", 0) == 0 ||
                        line.rfind("[B]: debug " + b + " ", 0) == 0 || line.rfind("[B]: error " + b + " ", 0) == 0;
        bad += ok ? 0 : 1;
    }
    EXPECT_EQ(bad, 0);
}

TEST(BundleInfo, ValuesFromThePropertyList)
{
    TempDir dir;
    // The good bundle covers a comment between entries, an empty string, a non-string value, XML
    // entities decoded in a string, and a last key with no value before the dict closes.
    const std::string good = makeBundle(
        dir, "Good.bundle",
        plistWith("  <key>CFBundleExecutable</key>\n  <string>VelmoraVideoOFX</string>\n"
                  "  <!-- a comment -->\n"
                  "  <key>CFBundleVersion</key>\n  <string>1.2.3</string>\n"
                  "  <key>Empty</key>\n  <string></string>\n"
                  "  <key>Count</key>\n  <integer>4</integer>\n"
                  "  <key>Maker</key>\n  <string>Smith &amp; Sons &lt;Grün&gt;</string>\n"
                  "  <key>Last</key>\n"));
    const std::string noVersion =
        makeBundle(dir, "NoVersion.bundle", plistWith("<key>CFBundleExecutable</key><string>X</string>\n"));
    const std::string noPlist = makeBundle(dir, "NoPlist.bundle", "");
    const std::string broken = makeBundle(dir, "Broken.bundle", "<plist><dict><key>oops</dict>");
    const std::string noDict = makeBundle(dir, "NoDict.bundle", "<plist version=\"1.0\"><array/></plist>");

    struct Case
    {
        std::string bundle;
        std::string key;
        std::string expected;
    };
    // Each fallback string is a separate case: no bundle path, a missing, unparsable or dict-less
    // plist, and a key missing or without a string value.
    const Case cases[] = {
        {"", "CFBundleVersion", "[no bundle]"},
        {noPlist, "CFBundleVersion", "[no info]"},
        {broken, "CFBundleVersion", "[no info]"},
        {noDict, "CFBundleVersion", "[no info]"},
        {noVersion, "CFBundleVersion", "[No value for CFBundleVersion]"},
        {good, "CFBundleExecutable", "VelmoraVideoOFX"},
        {good, "CFBundleVersion", "1.2.3"},
        {good, "Empty", "[No value for Empty]"},
        {good, "Count", "[not a string]"},
        {good, "Maker", "Smith & Sons <Grün>"},
        {good, "Last", "[No value for Last]"},
        {good, "Absent", "[No value for Absent]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VThunk::CopyBundleInfo(c.bundle, c.key), c.expected) << c.bundle << " " << c.key;
}

TEST(BundleInfo, VersionHeaderAndUserFacingError)
{
    TempDir dir;
    const std::string bundle =
        makeBundle(dir, "VelmoraVideoOFX.ofx.bundle",
                   plistWith("<key>CFBundleExecutable</key><string>VelmoraVideoOFX</string>"
                             "<key>CFBundleVersion</key><string>1.0.0</string>\n"));
    // Outside a bundle the values say so.
    EXPECT_EQ(VThunk::GetVersionInfo(), "[M] Product: \t[no bundle]\nVersion: \t\t[no bundle]\n");

    VThunk::setSelfBundleOverride(bundle);
    const std::string header = "[M] Product: \tVelmoraVideoOFX\nVersion: \t\t1.0.0\n";
    EXPECT_EQ(VThunk::GetVersionInfo(), header);

    LinkLogCapture log;
    std::vector<std::string> shown;
    // setAlertSink returns the sink in use, which is put back afterwards; the lambda records each
    // message shown.
    const AlertSink previous =
        setAlertSink([&shown](const std::string&, const std::string& text) { shown.push_back(text); });
    testing::internal::CaptureStderr();
    showErrorToUser("Writer: %s failed", "s_empty.timed_wait()");
    const std::string err = testing::internal::GetCapturedStderr();

    // A very long message is cut: header and text together 4,093 bytes.
    showErrorToUser("%s", std::string(9000, 'z').c_str());
    setAlertSink(previous);
    // The override is cleared so later tests again see no bundle.
    VThunk::setSelfBundleOverride("");

    const std::string text = log.text();
    const std::string first = header + "\nWriter: s_empty.timed_wait() failed\n";
    EXPECT_NE(text.find(first), std::string::npos);
    // The cut message is 4093 bytes: the header, one newline, then z's for the rest; the log adds
    // a newline after it, and no further z follows.
    const std::string cut = header + "\n" + std::string(4093 - header.size() - 1, 'z') + "\n";
    EXPECT_NE(text.find(cut), std::string::npos);
    EXPECT_EQ(text.find(cut + "z"), std::string::npos);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], header + "\nWriter: s_empty.timed_wait() failed");
    EXPECT_EQ(shown[1].size(), 4093u);
    // Stderr gets the same message after a "VRPC Error: " prefix.
    EXPECT_NE(err.find("VRPC Error: " + header), std::string::npos);
}

TEST(TextConversion, Utf8IsTheHostEncoding)
{
    EXPECT_EQ(utf8ToHost(""), "");
    EXPECT_EQ(hostToUtf8(""), "");
    // Valid UTF-8, including multibyte letters, emoji and control characters, comes back unchanged
    // both ways.
    for (const std::string ok : {"Image", "Pinselstrich Grün", "筆触", "emoji \xF0\x9F\x8E\xA8", "tab\tand\nnewline"}) {
        EXPECT_EQ(utf8ToHost(ok), ok);
        EXPECT_EQ(hostToUtf8(ok), ok);
    }
    const std::string bad[] = {
        "\xC3\x28",         // broken sequence
        "\xC0\xAF",         // overlong '/'
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "abc\xE2\x82",      // cut short
        "\xFF",
    };
    // Every malformed sequence must throw a runtime_error carrying the exact message of the
    // conversion that failed; getting to ADD_FAILURE means the text was accepted.
    for (const std::string& b : bad) {
        try {
            utf8ToHost(b);
            ADD_FAILURE() << "accepted invalid text";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "utf8ToHost() : CFStringGetBytes() failed\n");
        }
        try {
            hostToUtf8(b);
            ADD_FAILURE() << "accepted invalid text";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "hostToUtf8() : CFStringGetBytes() failed\n");
        }
    }
}

TEST(TextUtilities, FourCharacterCodes)
{
    struct Case
    {
        std::uint32_t code;
        const char* constant;
        const char* asString;
    };
    // From the cases: a code whose four bytes are all printable (spaces included) shows as a
    // quoted literal; otherwise unsigned_constant gives hex without leading zeros, and
    // code_as_string gives zero-padded hex for the third case but raw bytes for the fourth.
    const Case cases[] = {
        {0x46585443u, "'FXTC'", "FXTC"},
        {0x50724D72u, "'PrMr'", "PrMr"},
        {0x01020304u, "0x1020304", "0x01020304"},
        {0x7F414243u, "0x7F414243", "\x7F" "ABC"},
        {0x20202020u, "'    '", "    "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unsigned_constant(c.code), c.constant);
        EXPECT_EQ(code_as_string(c.code), c.asString);
    }

    LinkLogCapture log;
    // Exactly four characters become the code they spell, even "0x1F"; longer strings starting
    // with 0x are read as hex; anything else, such as three characters, gives 0 and logs one line
    // naming the parameter.
    EXPECT_EQ(code_from_string("OpFX"), 0x4F704658u);
    EXPECT_EQ(code_from_string("0x1F"), 0x30783146u); // four characters are a code, even these
    EXPECT_EQ(code_from_string("0x1Fa"), 0x1FAu);
    EXPECT_EQ(code_from_string("0x1234abcd"), 0x1234ABCDu);
    EXPECT_EQ(code_from_string("abc"), 0u);
    EXPECT_EQ(log.text(), "[S]: code_from_string : unexpected parameter 'abc'\n");
}

TEST(TextUtilities, MemoryAsHexAndPascalStrings)
{
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF, 0x7E};
    // Bytes print as two uppercase hex digits separated by spaces, up to the given limit.
    EXPECT_EQ(memory_as_hex(bytes, 4, 100), "00 0A FF 7E");
    EXPECT_EQ(memory_as_hex(bytes, 4, 2), "00 0A");
    EXPECT_EQ(memory_as_hex(bytes, 0, 100), "");
    std::vector<unsigned char> many(300, 0xAB);
    // Output also stops at 128 bytes: 300 bytes with a limit of 1000 give 128 × 3 − 1 = 383
    // characters.
    EXPECT_EQ(memory_as_hex(many.data(), many.size(), 1000).size(), 128u * 3u - 1u);

    unsigned char source[256];
    unsigned char destination[256];
    std::fill(std::begin(destination), std::end(destination), 0xEE);
    source[0] = 3;
    std::copy_n("abc", 3, source + 1);
    // copyStr255 copies the length byte and that many characters, then writes one zero byte; the
    // byte after it keeps its 0xEE.
    copyStr255(destination, source);
    EXPECT_EQ(destination[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(destination + 1), 3), "abc");
    EXPECT_EQ(destination[4], 0);
    EXPECT_EQ(destination[5], 0xEE);

    source[0] = 255;
    std::fill(source + 1, source + 256, 'q');
    // With length 255 the characters reach index 255, the last byte, and that byte stays 'q'
    // rather than becoming a zero.
    copyStr255(destination, source);
    EXPECT_EQ(destination[255], 'q');
}

TEST(TextUtilities, CurrentTimeShape)
{
    // Only the shape is checked: a four-digit field, dot-separated two-digit fields, " - ", then
    // colon-separated fields ending in a four-digit one.
    EXPECT_TRUE(std::regex_match(VThunk::CurrentTime(),
                                 std::regex(R"(\d{4}\.\d{2}\.\d{2} - \d{2}:\d{2}:\d{4})")));
}

TEST(BundleInfo, GeneratedPropertyListIsReadBack)
{
    // VRPC_GENERATED_BUNDLE is a macro giving the path of a bundle whose plist is generated; the
    // identifier read back must equal VThunk::bundle_id.
    const std::string bundle = VRPC_GENERATED_BUNDLE;
    EXPECT_EQ(VThunk::CopyBundleInfo(bundle, "CFBundleExecutable"), "VelmoraVideoOFX");
    EXPECT_EQ(VThunk::CopyBundleInfo(bundle, "CFBundleVersion"), "4.5.6");
    EXPECT_EQ(VThunk::CopyBundleInfo(bundle, "CFBundleIdentifier"), VThunk::bundle_id);
}
