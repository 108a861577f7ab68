// The main job's script as users run it, with a stand-in cmake whose build
// links the real painting programs into the build folder: two runs from one
// checkout configure and build one at a time, a painting is named after the
// path the user gave, and --help says what a stop leaves.
#include "VelmoraOfxSupport.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>

using namespace VelmoraOfxTest;

namespace {

// How long a stand-in cmake call waits at the gate for the test, in tenths
// of a second, before it goes on by itself.
constexpr int kGateTenths = 600;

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
    // by linking the real programs where the script looks for them.
    void writeCmake(const std::string &onConfigure = "true")
    {
        const std::string bin = box.dir + "/bin", build = box.dir + "/build";
        std::string link = "mkdir -p '" + build + "/tools/ofx-host' '" + build + "/bench' && ln -sf '" +
                           VELMORA_OFX_RENDER + "' '" + build + "/tools/ofx-host/velmora_ofx_render'";
#ifdef VELMORA_PAINT
        link += " && ln -sf '" VELMORA_PAINT "' '" + build + "/bench/velmora_paint'";
#endif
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
    // <name>.out and <name>.err there.
    pid_t start(const std::string &name, const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"/usr/bin/env",
                                        "-C",
                                        box.dir,
                                        "PATH=" + box.dir + "/bin:" + getenv("PATH"),
                                        "BUILD_DIR=" + box.dir + "/build",
                                        "bash",
                                        VELMORA_PAINT_SCRIPT};
        all.insert(all.end(), args.begin(), args.end());
        return startWithOutputIn(std::move(all), box.dir + "/" + name + ".out", box.dir + "/" + name + ".err");
    }

    // Waits (bounded) for a run started as `name`.
    RunResult finish(pid_t pid, const std::string &name, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        return finishWithOutputIn(pid, box.dir + "/" + name + ".out", box.dir + "/" + name + ".err", bound);
    }

    RunResult run(const std::string &name, const std::vector<std::string> &args)
    {
        return finish(start(name, args), name);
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
    struct Road {
        std::vector<std::string> options;
        std::string suffix;
    };
    std::vector<Road> roads = {{{}, ".png"}};
#ifdef VELMORA_PAINT
    roads.push_back({{"--engine"}, "-default.png"});
#endif
    for (const Road &road : roads) {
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

} // namespace
