// The main job's script as users run it, with a stand-in cmake whose build
// links the real painting programs into the build folder: two runs from one
// checkout configure and build one at a time, a painting is named after the
// path the user gave, and --help says what a stop leaves.
#include "VelmoraOfxSupport.h"
#include "../support/LocalUsers.h"
#include "../support/SmallLoopDisk.h"

#include <QFileInfo>
#include <QImage>

#include <sys/file.h>

#include <algorithm>
#include <map>

using namespace VelmoraOfxTest;

namespace {

// How long a stand-in cmake call waits at the gate for the test, in tenths
// of a second, before it goes on by itself.
constexpr int kGateTenths = 600;

// The script's roads: over the link, and in-process (--engine) when that
// program is built; a painting's name ends in the road's suffix.
struct ScriptRoad {
    std::vector<std::string> options;
    std::string suffix;
};

std::vector<ScriptRoad> scriptRoads()
{
    std::vector<ScriptRoad> roads = {{{}, ".png"}};
#ifdef VELMORA_PAINT
    roads.push_back({{"--engine"}, "-default.png"});
#endif
    return roads;
}

class PaintScript : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Never leave a stray run, even after a failure.
        killChildProcesses();
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
    }

    // A cmake first on the path of the runs. Every call notes its process
    // number, and notes an overlap (and fails, as a real configure or build
    // then may) when another call is still under way; it waits until the
    // gate is open (openGate), then configures with `onConfigure` or builds
    // with `onBuild`, by default linking the real programs where the script
    // looks for them in the build folder it names ("$2").
    void writeCmake(const std::string &onConfigure = "true", std::string onBuild = std::string())
    {
        const std::string bin = box.dir + "/bin";
        std::string link = "mkdir -p \"$2/tools/ofx-host\" \"$2/bench\" && ln -sf '" + std::string(VELMORA_OFX_RENDER) +
                           "' \"$2/tools/ofx-host/velmora_ofx_render\"";
#ifdef VELMORA_PAINT
        link += " && ln -sf '" VELMORA_PAINT "' \"$2/bench/velmora_paint\"";
#endif
        if (!onBuild.empty())
            link = onBuild;
        mkdir(bin.c_str(), 0700);
        writeFile(bin + "/cmake", "#!/bin/sh\n"
                                  "d='" + box.dir + "'\n"
                                  "echo $$ >>\"$d/cmake-pids\"\n"
                                  "mkdir \"$d/busy\" 2>/dev/null || { echo \"$*\" >>\"$d/overlaps\"; exit 1; }\n"
                                  "n=0\n"
                                  "while [ ! -e \"$d/open\" ] && [ $n -lt " + std::to_string(kGateTenths) +
                                      " ]; do sleep 0.1; n=$((n + 1)); done\n"
                                  "status=0\n"
                                  "case \" $* \" in\n"
                                  "  *\" --build \"*) " + link + " ;;\n"
                                  "  *) " + onConfigure + " ;;\n"
                                  "esac || status=$?\n"
                                  "rmdir \"$d/busy\"\n"
                                  "exit $status\n");
        chmod((bin + "/cmake").c_str(), 0755);
    }

    void openGate() { writeFile(box.dir + "/open", ""); }

    // Starts the script in the sandbox with `args`; its output goes to
    // <name>.out and <name>.err there. `build` is its BUILD_DIR, `script`
    // the script to run.
    pid_t start(const std::string &name, const std::vector<std::string> &args, std::string build = std::string(),
                const std::string &script = VELMORA_PAINT_SCRIPT)
    {
        return startWithOutputIn(command(args, build, script), box.dir + "/" + name + ".out",
                                 box.dir + "/" + name + ".err");
    }

    // The command line of a run as start() makes it.
    std::vector<std::string> command(const std::vector<std::string> &args, std::string build = std::string(),
                                     const std::string &script = VELMORA_PAINT_SCRIPT)
    {
        if (build.empty())
            build = box.dir + "/build";
        std::vector<std::string> all = {"/usr/bin/env",
                                        "-C",
                                        box.dir,
                                        "PATH=" + box.dir + "/bin:" + getenv("PATH"),
                                        "BUILD_DIR=" + build,
                                        "bash",
                                        script};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // Runs the script with `args`, its standard output to <name>.out in the
    // sandbox and its standard error on `err` ("/dev/full", say), or closed
    // when `err` is empty; its exit status, -1 when a signal ended it.
    int runWithStandardError(const std::string &name, const std::vector<std::string> &args, const std::string &err)
    {
        const pid_t pid = startWithOutputIn(command(args), box.dir + "/" + name + ".out", err);
        return pid > 0 ? exitWithin(pid, std::chrono::milliseconds(60000)) : -1;
    }

    // Waits (bounded) for a run started as `name`.
    RunResult finish(pid_t pid, const std::string &name, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        return finishWithOutputIn(pid, box.dir + "/" + name + ".out", box.dir + "/" + name + ".err", bound);
    }

    RunResult run(const std::string &name, const std::vector<std::string> &args, const std::string &build = "",
                  const std::string &script = VELMORA_PAINT_SCRIPT)
    {
        return finish(start(name, args, build, script), name);
    }

    // A checkout of its own at <sandbox>/checkout holding the project's
    // scripts, so that a relative build folder lands in the sandbox; the
    // path of `script` in it.
    std::string copyScripts(const std::string &script)
    {
        const std::string from = std::string(VELMORA_PAINT_SCRIPT).substr(0, std::string(VELMORA_PAINT_SCRIPT).rfind('/'));
        const std::string to = box.dir + "/checkout/scripts";
        EXPECT_EQ(std::system(("mkdir -p '" + to + "'").c_str()), 0);
        for (const char *name : {"paint.sh", "configure.sh", "shown.sh", "install-deps.sh", "test.sh"})
            EXPECT_TRUE(copyFile(from + "/" + name, to + "/" + name, 0755)) << name;
        return to + "/" + script;
    }

    // A small frame of a gradient at `path` inside the sandbox.
    void writeFrame(const std::string &path)
    {
        QImage img(12, 9, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 20, y * 25, 128));
        EXPECT_TRUE(img.save(QString::fromStdString(box.dir + "/" + path), "PNG"));
    }

    static size_t lineCount(const std::string &path)
    {
        const std::string text = readFile(path);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    bool errSays(const std::string &name, const std::string &text) const
    {
        return readFile(box.dir + "/" + name + ".err").find(text) != std::string::npos;
    }

    Sandbox box;
};

const std::string kWaiting = "waiting for another run to finish building in ";

// Two runs started together: while one configures and builds, the other
// waits and says so; then both paint.
TEST_F(PaintScript, TwoRunsConfigureAndBuildOneAtATime)
{
    writeCmake();
    writeFrame("f.png");
    const pid_t first = start("first", {"-o", "painted-first", "f.png"});
    const pid_t second = start("second", {"-o", "painted-second", "f.png"});
    // One run is held inside cmake; the other either reaches cmake too (an
    // overlap) or waits for the first.
    ASSERT_TRUE(eventually(
        [&] {
            return QFileInfo::exists(QString::fromStdString(box.dir + "/overlaps")) || errSays("first", kWaiting) ||
                   errSays("second", kWaiting);
        },
        std::chrono::milliseconds(60000)));
    openGate();
    const RunResult a = finish(first, "first"), b = finish(second, "second");

    EXPECT_EQ(readFile(box.dir + "/overlaps"), "") << "cmake ran for both runs at once";
    EXPECT_EQ(a.exit, 0) << a.err;
    EXPECT_EQ(b.exit, 0) << b.err;
    const std::string line = kWaiting + box.dir + "/build\n";
    EXPECT_NE((a.err.find(line) != std::string::npos) + (b.err.find(line) != std::string::npos), 0)
        << "no run said that it waits:\n" << a.err << "\n" << b.err;
    for (const char *out : {"painted-first", "painted-second"})
        EXPECT_FALSE(QImage(QString::fromStdString(box.dir + "/" + std::string(out) + "/f.png")).isNull()) << out;
}

// A stop while the run waits for the other one, or while it configures,
// ends it at once and everything it started.
TEST_F(PaintScript, AStopEndsAWaitingOrConfiguringRun)
{
    writeCmake();
    writeFrame("f.png");
    const pid_t holder = start("holder", {"-o", "painted", "f.png"});
    ASSERT_TRUE(eventually([&] { return !readFile(box.dir + "/cmake-pids").empty(); },
                           std::chrono::milliseconds(60000)));
    const pid_t configure = static_cast<pid_t>(std::stoi(readFile(box.dir + "/cmake-pids")));

    // The second run says that it waits, or reaches cmake beside the first.
    const pid_t waiter = start("waiter", {"-o", "painted", "f.png"});
    ASSERT_TRUE(eventually([&] { return errSays("waiter", kWaiting) || lineCount(box.dir + "/cmake-pids") > 1; },
                           std::chrono::milliseconds(60000)));
    ASSERT_TRUE(errSays("waiter", kWaiting)) << readFile(box.dir + "/waiter.err");
    ASSERT_EQ(kill(waiter, SIGTERM), 0);
    const RunResult waited = finish(waiter, "waiter", std::chrono::seconds(5));
    EXPECT_EQ(waited.exit, 143) << waited.err;

    ASSERT_EQ(kill(holder, SIGTERM), 0);
    const RunResult held = finish(holder, "holder", std::chrono::seconds(5));
    EXPECT_EQ(held.exit, 143) << held.err;
    EXPECT_TRUE(eventually([&] { return kill(configure, 0) != 0; }, std::chrono::milliseconds(5000)))
        << "the configure still runs";
}

// The configure step is as quiet as the build: its output goes to
// paint-build.log, and its end is shown when it fails.
TEST_F(PaintScript, AFailedConfigureShowsWhy)
{
    writeCmake("echo '-- Looking for Qt5'; echo 'CMake Error at CMakeLists.txt:1 (project): stopped here' >&2; false");
    openGate();
    writeFrame("f.png");
    const std::string log = box.dir + "/build/paint-build.log";
    for (const std::string &road : {std::string(), std::string("--engine")}) {
        SCOPED_TRACE(road);
        std::vector<std::string> args = {"-o", "painted", "f.png"};
        if (!road.empty())
            args.insert(args.begin(), road);
        const RunResult r = run("run", args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        const std::string failed =
            "paint.sh: configuring " + box.dir + "/build failed; the end of its output (all of it in " + log + "):\n";
        ASSERT_NE(r.err.find(failed), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(r.err.find(failed) + failed.size()),
                  "-- Looking for Qt5\nCMake Error at CMakeLists.txt:1 (project): stopped here\n");
        EXPECT_EQ(readFile(log), "-- Looking for Qt5\nCMake Error at CMakeLists.txt:1 (project): stopped here\n");
    }
    // A configure that succeeds prints nothing on the terminal.
    writeCmake("echo 'CMake Warning: chatter'; echo 'CMake Warning: more chatter' >&2");
    const RunResult quiet = run("quiet", {"-o", "painted", "f.png"});
    EXPECT_EQ(quiet.exit, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("chatter"), std::string::npos) << quiet.err;
    EXPECT_NE(readFile(log).find("CMake Warning: more chatter"), std::string::npos);
}

// A frame given through a symbolic link is painted under the link's name,
// on both roads; a ".." still leads where the system takes it (after a link
// to a folder, into the folder the link names).
TEST_F(PaintScript, AFrameIsNamedAfterThePathGiven)
{
    writeCmake();
    openGate();
    const std::string mk = "mkdir -p '" + box.dir + "/frames' '" + box.dir + "/shots' '" + box.dir + "/deep/inner'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    writeFrame("frames/rgb10.png");
    for (const auto &l : std::vector<std::pair<std::string, std::string>>{
             {"../frames/rgb10.png", "shots/shot_0001.png"},
             {"../frames/rgb10.png", "shots/shot_0002.png"},
             {"../frames/rgb10.png", "deep/up.png"},
             {"deep/inner", "alias"}})
        ASSERT_EQ(symlink(l.first.c_str(), (box.dir + "/" + l.second).c_str()), 0) << l.second;
    // Given as typed, and the absolute path each stands for.
    const std::vector<std::pair<std::string, std::string>> frames = {
        {"shots/shot_0001.png", box.dir + "/shots/shot_0001.png"},
        {"./shots/./../shots//shot_0002.png", box.dir + "/shots/shot_0002.png"},
        {"alias/../up.png", box.dir + "/deep/up.png"},
    };
    const std::vector<ScriptRoad> roads = scriptRoads();
    for (const ScriptRoad &road : roads) {
        SCOPED_TRACE(road.suffix);
        const std::string out = box.dir + "/painted";
        removeTree(out);
        std::vector<std::string> args = road.options;
        args.insert(args.end(), {"-o", "painted"});
        for (const auto &f : frames)
            args.push_back(f.first);
        const RunResult r = run("run", args);
        ASSERT_EQ(r.exit, 0) << r.err;
        for (const auto &f : frames) {
            const std::string name = f.second.substr(f.second.rfind('/') + 1);
            const std::string painting = out + "/" + name.substr(0, name.size() - 4) + road.suffix;
            EXPECT_NE(r.out.find(f.second + " -> " + painting), std::string::npos) << r.out;
            EXPECT_EQ(QImage(QString::fromStdString(painting)).size(), QSize(12, 9)) << painting;
        }
    }
}

// The usage is the script's header; what a stop leaves is said there.
TEST_F(PaintScript, HelpSaysWhatAStopLeaves)
{
    writeCmake();
    const RunResult r = run("help", {"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(box.dir + "/cmake-pids"), "") << "nothing is configured or built for --help";
    const auto stop = r.out.find("Ctrl-C (or SIGTERM, SIGHUP)");
    ASSERT_NE(stop, std::string::npos) << r.out;
    const std::string said = r.out.substr(stop, r.out.find("Exit", stop) - stop);
    EXPECT_EQ(said.find("nothing behind"), std::string::npos) << said;
    for (const char *stays : {"output folder", "render.log", "painted so far"})
        EXPECT_NE(said.find(stays), std::string::npos) << stays << " is not said: " << said;
}

// An output folder or a build folder named like an option is a folder of
// that name (every byte of it), and "--" ends the options so that a frame
// named like one paints: on both roads, nothing else is made.
TEST_F(PaintScript, NamesLikeOptionsAreNamesNotOptions)
{
    writeCmake();
    openGate();
    writeFrame("f.png");
    writeFrame("-a.png");
    struct Case {
        std::vector<std::string> args;
        std::string out, frame;
    };
    const std::vector<Case> cases = {
        {{"-o", "--version", "f.png"}, "--version", "f"},
        {{"-o", "-x", "f.png"}, "-x", "f"},
        {{"-o", "painted", "--", "-a.png"}, "painted", "-a"},
        {{"--out", "--", "--", "-a.png"}, "--", "-a"},
        // Every byte of the name, a newline at its end too.
        {{"-o", "out\n", "f.png"}, "out\n", "f"},
    };
    const std::vector<ScriptRoad> roads = scriptRoads();
    for (const ScriptRoad &road : roads)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.args[1] + " " + c.args.back() + " " + road.suffix);
            removeTree(box.dir + "/" + c.out);
            std::vector<std::string> expected = filesIn(box.dir);
            for (const char *made : {"build", "cmake-pids", "run.out", "run.err"})
                expected.push_back(made);
            expected.push_back(c.out);
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

            std::vector<std::string> args = road.options;
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult r = run("run", args);
            ASSERT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(QImage(QString::fromStdString(box.dir + "/" + c.out + "/" + c.frame + road.suffix)).size(),
                      QSize(12, 9))
                << r.out;
            std::vector<std::string> there = filesIn(box.dir);
            std::sort(there.begin(), there.end());
            EXPECT_EQ(there, expected) << "something else was made";
        }

    // A relative build folder (taken from the checkout) named like an
    // option.
    const std::string script = copyScripts("paint.sh");
    const RunResult r = run("run", {"-o", "painted", "f.png"}, "--version", script);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(" in " + box.dir + "/checkout/--version (the first run"), std::string::npos) << r.err;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(box.dir + "/checkout/--version/paint-build.log")).isFile());
    EXPECT_EQ(QImage(QString::fromStdString(box.dir + "/painted/f.png")).size(), QSize(12, 9));
}

// The test script takes a build folder named like an option as the folder
// of that name too: its cmake and ctest calls get it as a path.
TEST_F(PaintScript, TheTestScriptTakesABuildFolderNamedLikeAnOption)
{
    // Every build leaves a passing engine test where the script runs it.
    const std::string engineTest = box.dir + "/engine-test.sh";
    writeFile(engineTest, "#!/bin/sh\necho \"$0 $*\" >>'" + box.dir + "/engine-test'\n");
    writeCmake("true", "mkdir -p \"$2/tests/filter\" && cp '" + engineTest + "' \"$2/tests/filter/test_engine_filter\" && "
                       "chmod +x \"$2/tests/filter/test_engine_filter\"");
    openGate();
    writeFile(box.dir + "/bin/ctest", "#!/bin/sh\necho \"$*\" >>'" + box.dir + "/ctest-calls'\n");
    chmod((box.dir + "/bin/ctest").c_str(), 0755);
    const std::string script = copyScripts("test.sh");
    const std::string build = box.dir + "/checkout/--version";

    const RunResult r = run("test", {}, "--version", script);

    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(readFile(box.dir + "/engine-test"),
              build + "-debug/tests/filter/test_engine_filter --gtest_filter=Filter.PinnedOutput* --gtest_brief=1\n");
    EXPECT_EQ(readFile(box.dir + "/ctest-calls").rfind("--test-dir " + build + " ", 0), 0u)
        << readFile(box.dir + "/ctest-calls");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(build + "/build.lock")).isFile());
}

// Names that hold a newline or an escape sequence are shown quoted, with
// those characters escaped (as printf %q shows them), in every line the
// script prints: the line stays one line, and no escape sequence reaches
// the terminal.
TEST_F(PaintScript, NamesWithControlCharactersAreShownEscaped)
{
    writeCmake("echo 'CMake Error: stopped here' >&2; false");
    openGate();
    writeFrame("f.png");
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--frobnicate\x1b[2J", "f.png"}, "unknown option $'--frobnicate\\E[2J'"},
        {{"--depth", "by\nte", "f.png"}, "--depth is byte, short or float, not $'by\\nte'"},
        {{"--engine", "-t", "1\x1b]0;x\x07", "f.png"},
         "-t wants a whole number from 0 (one per core) to 1024, not $'1\\E]0;x\\a'"},
        // A name without such characters stays as it is.
        {{"--depth", "do uble", "f.png"}, "--depth is byte, short or float, not 'do uble'"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.second);
        const RunResult r = run("run", c.first);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, "paint.sh: " + c.second + "\n");
    }

    // The build folder's lines: it is being built, and its configure
    // failed (where its log is).
    const std::string build = box.dir + "/bu\nild\x1b[1m";
    const std::string shown = "$'" + box.dir + "/bu\\nild\\E[1m'";
    const RunResult failed = run("run", {"f.png"}, build);
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(failed.err,
              "building the render program, the plug-in and the filter application in " + shown +
                  " (the first run takes a while)\n"
                  "paint.sh: configuring " + shown + " failed; the end of its output (all of it in $'" + box.dir +
                  "/bu\\nild\\E[1m/paint-build.log'):\n"
                  "CMake Error: stopped here\n");

    // The line of a run that waits for another one to finish building.
    const int lock = open((build + "/build.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const pid_t waiter = start("waiter", {"f.png"}, build);
    const std::string line = "waiting for another run to finish building in " + shown + "\n";
    EXPECT_TRUE(eventually([&] { return errSays("waiter", "waiting for"); }, std::chrono::milliseconds(30000)));
    ASSERT_EQ(kill(waiter, SIGTERM), 0);
    const RunResult waited = finish(waiter, "waiter", std::chrono::seconds(5));
    close(lock);
    EXPECT_EQ(waited.exit, 143);
    EXPECT_NE(waited.err.find(line), std::string::npos) << waited.err;
}

// The painting programs, and with them the filter application, run in the
// build folder: a core file of a crash lands there, never in the checkout
// or among the pictures. Every path they are handed is absolute, and the
// frames come after "--".
TEST_F(PaintScript, TheProgramsRunInTheBuildFolder)
{
    // Each program notes its working folder and its arguments.
    const std::string fake = box.dir + "/program.sh";
    writeFile(fake, "#!/bin/sh\npwd -P >'" + box.dir + "/cwd'\nprintf '%s\\n' \"$@\" >'" + box.dir + "/args'\n");
    std::string programs = "mkdir -p \"$2/tools/ofx-host\" \"$2/bench\"";
    for (const char *program : {"tools/ofx-host/velmora_ofx_render", "bench/velmora_paint"})
        programs += " && cp '" + fake + "' \"$2/" + program + "\" && chmod +x \"$2/" + program + "\"";
    writeCmake("true", programs);
    openGate();
    writeFrame("f.png");
    const std::string build = box.dir + "/build";
    struct Case {
        std::vector<std::string> args;
        std::string handed;
    };
    const std::vector<Case> cases = {
        {{"-o", "out", "f.png"},
         "--preset\nDefault\n--out\n" + box.dir + "/out\n--depth\nbyte\n--\n" + box.dir + "/f.png\n"},
        {{"--engine", "-p", "-x", "--", "-f.png"},
         "--preset\n-x\n--out\n" + box.dir + "/painted\n--threads\n0\n--\n" + box.dir + "/-f.png\n"},
        {{"--list"}, "--list\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        unlink((box.dir + "/cwd").c_str());
        const RunResult r = run("run", c.args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(readFile(box.dir + "/cwd"), build + "\n");
        EXPECT_EQ(readFile(box.dir + "/args"), c.handed);
    }
}

// --help says where a core file goes, and that TMPDIR does not move the
// mailbox files, with the order of the folders they go to; so does the
// render program's.
TEST_F(PaintScript, HelpSaysWhereCoreFilesAndMailboxesGo)
{
    writeCmake();
    const RunResult script = run("help", {"--help"});
    EXPECT_EQ(script.exit, 0);
    const RunResult program = runProgram(VELMORA_OFX_RENDER, {"--help"}, box.dir + "/out", box.dir + "/err");
    EXPECT_EQ(program.exit, 0);
    for (const RunResult *r : {&script, &program}) {
        std::string text = r->out;
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find("TMPDIR moves only"), std::string::npos) << text;
        EXPECT_NE(text.find("mailbox files go to SELVO_RPC_DIR, else TMP, else TEMP, else /tmp."), std::string::npos)
            << text;
    }
    std::string text = script.out;
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find("run in the build folder, so a core file of a crash"), std::string::npos) << text;
}

// The script's own lines go to standard error; when they cannot be shown
// there (a full device, or standard error closed) the job is done all the
// same, on both roads, and every exit status stays what it would be: the
// painting's 0, a refusal's 2, a failed configure's 1.
TEST_F(PaintScript, ItsOwnLinesNeverStopTheJob)
{
    writeCmake();
    openGate();
    writeFrame("f.png");
    struct Err {
        const char *what;
        std::string path; // empty: closed
    };
    const Err errs[] = {{"on a full device", "/dev/full"}, {"closed", ""}};
    for (const Err &e : errs)
        for (const ScriptRoad &road : scriptRoads()) {
            SCOPED_TRACE(std::string(e.what) + " " + road.suffix);
            const std::string out = box.dir + "/painted";
            removeTree(out);
            std::vector<std::string> args = road.options;
            args.insert(args.end(), {"-o", "painted", "f.png"});
            EXPECT_EQ(runWithStandardError("run", args, e.path), 0);
            EXPECT_EQ(QImage(QString::fromStdString(out + "/f" + road.suffix)).size(), QSize(12, 9));
            std::vector<std::string> refused = road.options;
            refused.insert(refused.end(), {"--depth", "double", "f.png"});
            EXPECT_EQ(runWithStandardError("refused", refused, e.path), 2);
        }
    writeCmake("echo 'CMake Error: stopped here' >&2; false");
    for (const Err &e : errs) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(runWithStandardError("failed", {"f.png"}, e.path), 1);
    }
}

// A run that finds the build folder taken by another run says that it
// waits; when that line cannot be shown (standard error on a full device)
// it still waits, then builds and paints.
TEST_F(PaintScript, ARunWaitingForAnothersBuildGoesOnWhenItsLineCannotBeShown)
{
    writeCmake();
    writeFrame("f.png");
    const pid_t holder = start("holder", {"-o", "painted-holder", "f.png"});
    ASSERT_TRUE(eventually([&] { return !readFile(box.dir + "/cmake-pids").empty(); },
                           std::chrono::milliseconds(60000)));
    const pid_t waiter = startWithOutputIn(command({"-o", "painted", "f.png"}), box.dir + "/waiter.out", "/dev/full");
    // Waiting is looking again every moment (sleep); a run that stopped at
    // its line has ended instead.
    auto sleeps = [&] {
        for (pid_t kid : childProcesses(waiter))
            if (readFile("/proc/" + std::to_string(kid) + "/comm") == "sleep\n")
                return true;
        return false;
    };
    auto ended = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(waiter), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == waiter;
    };
    EXPECT_TRUE(eventually([&] { return sleeps() || ended(); }, std::chrono::milliseconds(60000)));
    openGate();
    EXPECT_EQ(finish(holder, "holder").exit, 0);
    EXPECT_EQ(exitWithin(waiter, std::chrono::milliseconds(60000)), 0);
    EXPECT_EQ(QImage(QString::fromStdString(box.dir + "/painted/f.png")).size(), QSize(12, 9));
}

// A run refused before it paints (a preset that does not exist) leaves no
// folder or file that it made, on both roads; an output folder that was
// there stays as it was, with everything in it, an earlier render.log too.
TEST_F(PaintScript, ARefusedRunLeavesNothingItMade)
{
    writeCmake();
    openGate();
    writeFrame("f.png");
    const std::string earlier = box.dir + "/earlier";
    for (const ScriptRoad &road : scriptRoads()) {
        SCOPED_TRACE(road.suffix);
        removeTree(box.dir + "/new");
        std::vector<std::string> args = road.options;
        args.insert(args.end(), {"-p", "Pointillist Sunset", "-o", "new/painted", "f.png"});
        const RunResult fresh = run("run", args);
        EXPECT_EQ(fresh.exit, 2) << fresh.err;
        EXPECT_NE(fresh.err.find("no preset 'Pointillist Sunset'; --list shows them\n"), std::string::npos)
            << fresh.err;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(box.dir + "/new"))) << "a folder of the run stays";

        removeTree(earlier);
        ASSERT_EQ(mkdir(earlier.c_str(), 0755), 0);
        const std::map<std::string, std::string> there = {
            {"render.log", "the log of an earlier run\n"}, {"f" + road.suffix, "an earlier picture"}};
        for (const auto &f : there)
            writeFile(earlier + "/" + f.first, f.second);
        args = road.options;
        args.insert(args.end(), {"-p", "Pointillist Sunset", "-o", earlier, "f.png"});
        const RunResult kept = run("run", args);
        EXPECT_EQ(kept.exit, 2) << kept.err;
        std::vector<std::string> names = filesIn(earlier);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"f" + road.suffix, "render.log"}));
        for (const auto &f : there)
            EXPECT_EQ(readFile(earlier + "/" + f.first), f.second) << f.first;
    }
}

// With the filter application's language set to German, the plug-in lists
// the German names, and the names the README uses work on the default road
// as they do with --engine.
TEST_F(PaintScript, TheReadmesPresetNamesWorkWithGermanSet)
{
    writeCmake();
    openGate();
    writeFrame("f.png");
    const std::string config = box.dir + "/config";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "/SELVO' '" + box.dir + "/home'").c_str()), 0);
    writeFile(config + "/SELVO/Velmora Video.conf", "[General]\nLangNo=de\n");
    auto runGerman = [&](const std::vector<std::string> &args) {
        std::vector<std::string> all = {"/usr/bin/env",
                                        "-C",
                                        box.dir,
                                        "PATH=" + box.dir + "/bin:" + getenv("PATH"),
                                        "BUILD_DIR=" + box.dir + "/build",
                                        "HOME=" + box.dir + "/home",
                                        "XDG_CONFIG_HOME=" + config,
                                        "XDG_CONFIG_DIRS=" + box.dir + "/system-config",
                                        "bash",
                                        VELMORA_PAINT_SCRIPT};
        all.insert(all.end(), args.begin(), args.end());
        return finish(startWithOutputIn(all, box.dir + "/run.out", box.dir + "/run.err"), "run");
    };
    const RunResult list = runGerman({"--list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    ASSERT_EQ(linesOf(list.out).at(0), "Standard") << list.out;
    for (const char *preset : {"Default", "heavy strokes"}) {
        SCOPED_TRACE(preset);
        removeTree(box.dir + "/painted");
        const RunResult r = runGerman({"-p", preset, "f.png"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(QImage(QString::fromStdString(box.dir + "/painted/f.png")).size(), QSize(12, 9));
    }
}

} // namespace

// A user paints with `sudo -E bash scripts/paint.sh`: the run is root's,
// with the user's HOME. It paints and makes nothing in that home (root's
// ~/.local or ~/.config there would be folders the user can never write in
// again, breaking every program of theirs that keeps state there); the
// user can make their own folders there afterwards.
TEST_F(PaintScript, ASudoRunWithTheUsersHomeMakesNothingInIt)
{
    if (!TestSupport::toolInstalled("sudo"))
        GTEST_SKIP() << "sudo is not installed (scripts/install-deps.sh installs it)";
    writeCmake();
    openGate();
    writeFrame("frame.png");
    const TestSupport::ScratchFolder scratch("velmora-sudo");
    ASSERT_TRUE(scratch.ready()) << scratch.why();
    const std::string &base = scratch.path();
    TestSupport::LocalUser me;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base + "/users", [&]() { return TestSupport::addLocalUser("sudopaint_me", &me); },
        [&]() -> int {
            // The user may become root without a password, keeping their
            // environment, as an administrator's own account often may.
            writeFile("/etc/sudoers.d/velmora-paint", me.name + " ALL=(root) NOPASSWD:SETENV: ALL\n");
            if (chmod("/etc/sudoers.d/velmora-paint", 0440) != 0)
                return 1;
            const std::string home = base + "/home", said = base + "/said";
            if (!TestSupport::makeOwnedFolder(home, me.uid, me.gid, 0755) ||
                !TestSupport::makeOwnedFolder(said, me.uid, me.gid, 0700))
                return 1;
            std::vector<std::string> args = {"-E", "-n"};
            // The scripts from a copy in the sandbox: the user's side of the
            // run may see the checkout only on the way to its build folder,
            // and root after sudo sees what the user's side sees.
            for (const std::string &word : command({"-o", "painted", "frame.png"}, "", copyScripts("paint.sh")))
                args.push_back(word);
            const int ran = me.run(022, [&]() {
                if (chdir(home.c_str()) != 0)
                    return 1;
                setenv("HOME", home.c_str(), 1);
                for (const char *name : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                    unsetenv(name);
                return runProgram("/usr/bin/sudo", args, said + "/out", said + "/err").exit;
            }, std::chrono::seconds(120));
            EXPECT_EQ(ran, 0) << readFile(said + "/out") << readFile(said + "/err");
            EXPECT_EQ(QImage(QString::fromStdString(box.dir + "/painted/frame.png")).size(), QSize(12, 9))
                << readFile(said + "/err");
            EXPECT_EQ(TestSupport::entriesOwnedBy(home, 0), "") << "root's in the user's home";
            const std::string log = readFile(box.dir + "/painted/render.log");
            EXPECT_NE(log.find("Link logs are off: the folder " + home + " belongs to user " + std::to_string(me.uid)),
                      std::string::npos)
                << log;
            // The user's own folders can still be made there.
            EXPECT_EQ(me.run(022,
                             [&]() {
                                 const std::string mk = "mkdir -p '" + home + "/.local/state/x' '" + home +
                                                        "/.config/x' '" + home + "/.local/share/x'";
                                 return std::system(mk.c_str()) == 0 ? 0 : 1;
                             }),
                      0);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(180));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}
