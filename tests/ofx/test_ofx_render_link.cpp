// The render program over the real link and filter application: a run
// killed outright leaves neither mailbox files nor a filter application (a
// whole job killed leaves its files only until the next run), runs started
// from another PID namespace in the same mailbox folder leave each other's
// links alone, a mailbox folder too small for a frame's reply or a
// file-size limit below a mailbox fails with its reason and leaves nothing,
// a filter application that cannot run says why where the user looks,
// render.log holds the link's notice once and no error for a stop, a
// hang-up or interrupt sent to the whole job ends it only when the run does
// not ignore it, and a frame whose filter application ends while painting
// it, or whose request the mailbox folder's disk cannot take, says why on
// its own line.
#include "VelmoraOfxSupport.h"
#include "../support/FailingFile.h"

#include <QImage>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <random>

using namespace VelmoraOfxTest;

namespace {

class RenderProgramLink : public ProcessesLeftTest {
protected:
    void SetUp() override
    {
        // The filter application's debug lines mark when a frame reaches it.
        setenv("SELVO_RPC_LOG", "1", 1);
        // The product's own link times: nothing here may rest on shortened
        // bounds.
        unsetenv("SELVO_RPC_TIMES");
        // A filter application whose host dies is handed to this process,
        // which can then see it end and collect it.
        ProcessesLeftTest::SetUp();
        out = box.dir + "/painted";
    }

    void TearDown() override
    {
        ProcessesLeftTest::TearDown();
        unsetenv("SELVO_RPC_LOG");
    }

    // Starts the render program; its standard output and error go to files
    // of the sandbox.
    pid_t startRender(std::vector<std::string> args)
    {
        args.insert(args.begin(), VELMORA_OFX_RENDER);
        return startWithOutputIn(std::move(args), box.dir + "/stdout", box.dir + "/stderr");
    }

    // Waits (bounded) for the render program; its exit status, -1 when a
    // signal ended it or it had to be killed.
    static int finish(pid_t pid) { return exitWithin(pid, std::chrono::milliseconds(60000)); }

    // Starts the render program painting `frames` as a job of its own (a
    // process group, as a shell makes one), with `signal` ignored or with
    // its default action, as the job's shell left it; its standard output
    // and error go to files of the sandbox. -1 when it cannot be started.
    pid_t startJob(const std::vector<std::string> &frames, int signal, bool ignored)
    {
        std::vector<std::string> args = {VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--out", out};
        args.insert(args.end(), frames.begin(), frames.end());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outFile = box.dir + "/stdout", errFile = box.dir + "/stderr";
        // Not a line of a run before.
        unlink(outFile.c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            struct sigaction sa {};
            sa.sa_handler = ignored ? SIG_IGN : SIG_DFL;
            const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (setpgid(0, 0) != 0 || o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
                sigaction(signal, &sa, nullptr) != 0)
                _exit(98);
            execv(argv[0], argv.data());
            _exit(97);
        }
        return pid;
    }

    // Waits until a run of 40 frames has painted two, and checks that most
    // are still to come.
    bool twoOfFortyPainted()
    {
        const std::string outFile = box.dir + "/stdout";
        if (!eventually([&] { return readFile(outFile).find("frame 2 of 40") != std::string::npos; },
                        std::chrono::milliseconds(60000)))
            return false;
        EXPECT_EQ(readFile(outFile).find("frame 39 of 40"), std::string::npos) << "the run is nearly over already";
        return true;
    }

    // Waits until the filter application has received `count` frames.
    bool framesReached(int count)
    {
        return eventually([&] { return countOf(box.linkLog(), "[S]: M2S_Render\n") >= count; },
                          std::chrono::milliseconds(60000));
    }

    // Starts painting a frame of noise of `w` x `h` pixels (then the frames
    // `after`) and returns once the filter application has painted it for a
    // second; `app` receives the filter application's number (0 when there
    // is not exactly one).
    pid_t startMidFrame(int w, int h, pid_t &app, const std::vector<std::string> &after = {})
    {
        const std::string frame = writeNoiseFrame("large.png", w, h);
        std::vector<std::string> args = {"--bundle", VELMORA_OFX_BUNDLE, "--out", out, frame};
        args.insert(args.end(), after.begin(), after.end());
        // The link log may hold the frames of a run before.
        const int before = countOf(box.linkLog(), "[S]: M2S_Render\n");
        const pid_t render = startRender(args);
        EXPECT_TRUE(framesReached(before + 1)) << readFile(box.dir + "/stderr");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<pid_t> apps = childProcesses(render);
        app = apps.size() == 1 ? apps[0] : 0;
        return render;
    }

    // Whether the orphaned filter application `app` ends (and is collected
    // by this process) within a few seconds.
    static bool collected(pid_t app)
    {
        return eventually([&] { return waitpid(app, nullptr, WNOHANG) == app; }, std::chrono::milliseconds(3000));
    }

    // A frame of noise, large enough that painting it takes the engine a
    // few seconds.
    std::string writeNoiseFrame(const std::string &name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB888);
        std::mt19937 noise(777);
        for (int y = 0; y < h; ++y)
            std::generate(img.scanLine(y), img.scanLine(y) + 3 * w, [&] { return static_cast<uchar>(noise()); });
        const std::string path = box.dir + "/" + name;
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG", 0));
        return path;
    }

    std::string out;
};

// No process can clean up after a SIGKILL itself: the filter application,
// which sees its host gone, removes the mailbox files and ends.
TEST_F(RenderProgramLink, AKilledRunLeavesNoMailboxFileAndNoFilterApplication)
{
    pid_t app = 0;
    const pid_t render = startMidFrame(2400, 1800, app);
    ASSERT_GT(app, 0);
    ASSERT_EQ(filesIn(box.rpcDir).size(), 2u);

    ASSERT_EQ(kill(render, SIGKILL), 0);
    EXPECT_EQ(finish(render), -1);
    EXPECT_TRUE(eventually([&] { return filesIn(box.rpcDir).empty(); }, std::chrono::milliseconds(3000)))
        << "mailbox files remain after the kill";
    EXPECT_TRUE(collected(app)) << "the filter application still runs";
}

// The filter application ended by a signal while it paints a frame (killed,
// or aborted; not a fault, which a sanitizer build turns into an exit):
// that frame's line says so and how it ended, and the next frame of the run
// says why it fails too.
TEST_F(RenderProgramLink, AFrameWhoseFilterApplicationEndsWhilePaintingSaysHow)
{
    const std::string failed = ": the plug-in failed the frame (status 1): Velmora Video did not paint this frame: ";
    for (const auto &c : {std::make_pair(SIGKILL, "killed by signal 9 (SIGKILL)"),
                          std::make_pair(SIGABRT, "killed by signal 6 (SIGABRT)")}) {
        SCOPED_TRACE(c.second);
        const std::string small = writeNoiseFrame("small.png", 16, 12);
        pid_t app = 0;
        const pid_t render = startMidFrame(2400, 1800, app, {small});
        ASSERT_GT(app, 0);
        ASSERT_EQ(kill(app, c.first), 0);
        EXPECT_EQ(finish(render), 1);
        const std::string err = readFile(box.dir + "/stderr");
        EXPECT_NE(err.find("velmora_ofx_render: " + box.dir + "/large.png" + failed +
                           "its filter application VelmoraVideoMain ended while painting the frame (" + c.second +
                           ")\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("velmora_ofx_render: " + small + failed +
                           "its filter application VelmoraVideoMain is not running"),
                  std::string::npos)
            << err;
    }
}

// A disk that fails under the large write of a frame's request: the frame
// is refused (status 3) and its line says why, and so does the next frame,
// refused alike, whose reason the plug-in does not post to the host again.
TEST_F(RenderProgramLink, AFrameTheMailboxFolderCannotTakeSaysWhy)
{
    const std::string a = writeNoiseFrame("a.png", 300, 200);
    const std::string b = writeNoiseFrame("b.png", 320, 200);
    int exit = -2;
    {
        // Only a frame's request is this large: the start of the link and
        // the parameters go through.
        std::vector<std::string> failing = TestSupport::failingFileEnvironment(box.rpcDir + "/*", "pwritev");
        failing.push_back("VELMORA_FAILING_FROM_BYTES=100000");
        const TestSupport::ScopedEnvironment env(failing);
        exit = finish(startRender({"--bundle", VELMORA_OFX_BUNDLE, "--out", out, a, b}));
    }
    const std::string err = readFile(box.dir + "/stderr");
    EXPECT_EQ(exit, 1) << err;
    for (const std::string &frame : {a, b})
        EXPECT_NE(err.find("velmora_ofx_render: " + frame +
                           ": the plug-in failed the frame (status 3): Velmora Video did not paint this frame: the "
                           "frame could not be handed to the filter application: the message cannot be written "
                           "into the mailbox folder " +
                           box.rpcDir + " (" + std::strerror(EIO) + ")\n"),
                  std::string::npos)
            << frame << "\n"
            << err;
}

// Killed together, neither end can remove the mailbox files: the next run
// does, and then leaves none of its own.
TEST_F(RenderProgramLink, MailboxesOfAWholeKilledJobGoWithTheNextRun)
{
    pid_t app = 0;
    const pid_t render = startMidFrame(1600, 1200, app);
    ASSERT_GT(app, 0);
    ASSERT_EQ(kill(app, SIGKILL), 0);
    ASSERT_EQ(kill(render, SIGKILL), 0);
    EXPECT_EQ(finish(render), -1);
    EXPECT_TRUE(collected(app));
    ASSERT_EQ(filesIn(box.rpcDir).size(), 2u) << "both ends were killed: nothing could remove them";

    const std::string small = writeNoiseFrame("small.png", 16, 12);
    EXPECT_EQ(finish(startRender({"--bundle", VELMORA_OFX_BUNDLE, "--out", out, small})), 0)
        << readFile(box.dir + "/stderr");
    EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "the killed job's mailbox files remain";
}

// Whether unshare(1) can give a command `flags` (new namespaces) here.
bool unshareWorks(const std::string &flags)
{
    return std::system(("unshare " + flags + " true >/dev/null 2>&1").c_str()) == 0;
}

// Runs beside a loop that starts links from PID namespaces of their own, all
// in one mailbox folder: a start in either namespace must not take the
// other's live mailbox files for abandoned ones.
TEST_F(RenderProgramLink, RunsBesideStartsFromAnotherPidNamespaceAllSucceed)
{
    if (!unshareWorks("-p -f --mount-proc"))
        GTEST_SKIP() << "no PID namespace can be made here (unshare -p needs CAP_SYS_ADMIN)";
    std::atomic<bool> stop{false};
    std::atomic<int> othersRun{0}, othersFailed{0};
    auto others = [&](int k) {
        const std::string o = box.dir + "/ns" + std::to_string(k);
        while (!stop.load()) {
            const pid_t p = startWithOutputIn({"/usr/bin/unshare", "-p", "-f", "--kill-child", "--mount-proc",
                                               VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--list"},
                                              o + ".out", o + ".err");
            if (exitWithin(p, std::chrono::milliseconds(60000)) != 0)
                ++othersFailed;
            ++othersRun;
        }
    };
    std::thread first(others, 1), second(others, 2);
    int failed = 0;
    std::string firstFailure;
    for (int i = 0; i < 24; ++i) {
        const RunResult r = finishWithOutputIn(
            startWithOutputIn({VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--list"}, box.dir + "/stdout",
                              box.dir + "/stderr"),
            box.dir + "/stdout", box.dir + "/stderr", std::chrono::milliseconds(60000));
        if (r.exit != 0 && failed++ == 0)
            firstFailure = r.err;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(failed, 0) << "of 24 runs; the first said: " << firstFailure;
    EXPECT_GT(othersRun.load(), 0);
    EXPECT_EQ(othersFailed.load(), 0) << "of " << othersRun.load() << " runs in other namespaces";
}

// A mailbox folder with room for a 4K frame's request but not for its
// painted reply: the frame fails at once with a reason that names the
// folder, the run ends with 1, and the folder is left empty.
TEST_F(RenderProgramLink, AMailboxFolderWithoutRoomForTheReplyFailsTheFrameAtOnce)
{
    if (!unshareWorks("-m"))
        GTEST_SKIP() << "no mount namespace can be made here (unshare -m needs CAP_SYS_ADMIN)";
    QImage img(3840, 2160, QImage::Format_RGB888);
    img.fill(QColor(90, 120, 200));
    const std::string frame = box.dir + "/uhd.png";
    ASSERT_TRUE(img.save(QString::fromStdString(frame), "PNG"));
    const std::string listing = box.dir + "/listing";
    // A 40 MB tmpfs over the mailbox folder, seen by this run alone; what
    // is left in it is listed before the namespace goes.
    const std::string script = "rpc=\"$1\"; shift; mount -t tmpfs -o size=40m,mode=0700 velmora \"$rpc\" || exit 99; "
                               "\"$@\"; rc=$?; ls -A \"$rpc\" > '" +
                               listing + "'; exit $rc";
    const auto began = std::chrono::steady_clock::now();
    const pid_t render = startWithOutputIn({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", box.rpcDir,
                                            VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--out", out, frame},
                                           box.dir + "/stdout", box.dir + "/stderr");
    const int exit = finish(render);
    const auto took = std::chrono::steady_clock::now() - began;
    if (exit == 99)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << readFile(box.dir + "/stderr");
    const std::string err = readFile(box.dir + "/stderr");
    EXPECT_EQ(exit, 1) << err;
    const std::string firstLine = err.substr(0, err.find('\n'));
    EXPECT_EQ(firstLine.rfind("velmora_ofx_render: " + frame + ": ", 0), 0u) << err;
    EXPECT_NE(firstLine.find("Velmora Video did not paint this frame: no room for the reply in the mailbox folder " +
                             box.rpcDir + " (No space left on device)"),
              std::string::npos)
        << err;
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(readFile(listing), "") << "left in the mailbox folder";
    EXPECT_TRUE(filesIn(out).size() == 1 && filesIn(out)[0] == "render.log") << "a picture was written";
}

// A file-size limit below a mailbox's size, with SIGXFSZ ignored and with
// it left as it is: the link does not start, the run says why ("File too
// large") and ends with 1, and no mailbox file is left. The plug-in asks
// for the limit first, so it never raises the signal in a host that lets it
// end the process.
TEST_F(RenderProgramLink, AFileSizeLimitBelowAMailboxStopsTheStartWithItsReason)
{
    const std::string frame = writeNoiseFrame("small.png", 16, 12);
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ as it is");
        std::vector<std::string> args = {VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--out", out, frame};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outFile = box.dir + "/stdout", errFile = box.dir + "/stderr";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit limit{2000 * 1024, 2000 * 1024};
            struct sigaction sa {};
            sa.sa_handler = ignored ? SIG_IGN : SIG_DFL;
            const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                sigaction(SIGXFSZ, &sa, nullptr) != 0)
                _exit(98);
            execv(argv[0], argv.data());
            _exit(97);
        }
        const int exit = finish(pid);
        const std::string err = readFile(errFile);
        EXPECT_EQ(exit, 1) << err;
        const std::string firstLine = err.substr(0, err.find('\n'));
        EXPECT_EQ(firstLine.rfind("velmora_ofx_render: the plug-in in " + std::string(VELMORA_OFX_BUNDLE) +
                                      " did not start: Velmora Video cannot make its link to the filter application "
                                      "in the mailbox folder " +
                                      box.rpcDir + ": ",
                                  0),
                  0u)
            << err;
        EXPECT_NE(firstLine.find("File too large"), std::string::npos) << err;
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file was left";
    }
}

// A filter application that the system refuses to run: the reason is on
// the terminal line and in render.log, not only in the link's own log.
TEST_F(RenderProgramLink, AFilterApplicationThatCannotRunSaysWhyOnTheTerminalAndInTheLog)
{
    const std::string bundle = box.makeBundle("noexec", "");
    const std::string app = bundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain";
    ASSERT_TRUE(copyFile(std::string(VELMORA_OFX_BUNDLE) +
                             "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain",
                         app, 0644));
    const std::string frame = writeNoiseFrame("small.png", 16, 12);

    const int exit = finish(startRender({"--bundle", bundle, "--out", out, frame}));

    EXPECT_EQ(exit, 1);
    const std::string err = readFile(box.dir + "/stderr");
    const std::string firstLine = err.substr(0, err.find('\n'));
    EXPECT_EQ(firstLine.rfind("velmora_ofx_render: the plug-in in " + bundle + " did not start: ", 0), 0u) << err;
    EXPECT_NE(firstLine.find("Permission denied"), std::string::npos) << err;
    EXPECT_NE(readFile(out + "/render.log").find(app + "': Permission denied\n"), std::string::npos)
        << readFile(out + "/render.log");
}

// A run in a process group of its own (as a shell makes one for a job)
// receives a hang-up or an interrupt in that group mid-run, as at a logout
// or a Ctrl-C. A run that ignores it (nohup, a background job with SIGINT
// ignored) keeps its filter application and paints every frame; a run that
// does not ignore it stops cleanly and leaves nothing of the link.
TEST_F(RenderProgramLink, ASignalToTheWholeJobEndsTheRunOnlyWhenTheRunTakesIt)
{
    constexpr int kFrames = 40;
    std::vector<std::string> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(writeNoiseFrame("f" + std::to_string(i) + ".png", 64, 48));
    struct Case {
        int signal;
        const char *name;
        bool ignored;
    };
    const Case cases[] = {
        {SIGHUP, "SIGHUP", true},
        {SIGINT, "SIGINT", true},
        {SIGHUP, "SIGHUP", false},
        {SIGINT, "SIGINT", false},
    };
    const std::string outFile = box.dir + "/stdout", errFile = box.dir + "/stderr";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.ignored ? " ignored" : " taken"));
        removeTree(out);
        const pid_t render = startJob(frames, c.signal, c.ignored);
        ASSERT_GT(render, 0);
        ASSERT_TRUE(twoOfFortyPainted()) << readFile(errFile);
        ASSERT_EQ(kill(-render, c.signal), 0);
        const int exit = finish(render);
        const std::string err = readFile(errFile), log = readFile(out + "/render.log");
        std::vector<std::string> pictures;
        for (const std::string &f : filesIn(out))
            if (f != "render.log")
                pictures.push_back(f);
        if (c.ignored) {
            EXPECT_EQ(exit, 0) << err;
            EXPECT_EQ(err, "");
            EXPECT_EQ(pictures.size(), std::size_t(kFrames));
            EXPECT_NE(readFile(outFile).find("40 frames painted, 0 failed"), std::string::npos)
                << readFile(outFile);
            EXPECT_EQ(log.find("VRPC Error"), std::string::npos) << log;
        } else {
            EXPECT_EQ(exit, 128 + c.signal) << err;
            EXPECT_EQ(err.rfind("velmora_ofx_render: stopped by " + std::string(c.name) + "; ", 0), 0u) << err;
            EXPECT_LT(pictures.size(), std::size_t(kFrames));
        }
        for (const std::string &f : pictures)
            EXPECT_TRUE(QImage(QString::fromStdString(out + "/" + f)).size() == QSize(64, 48)) << f;
        EXPECT_EQ(log.find("has ended"), std::string::npos) << log;
        // The filter application ended with the run, and was collected.
        EXPECT_TRUE(eventually([] { return childProcesses().empty(); }, std::chrono::milliseconds(5000)))
            << "a filter application remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
    }
}

// A host that ignores the hang-up still takes its filter application with
// it when it dies: the application sees its host gone and ends, removing
// the mailbox files.
TEST_F(RenderProgramLink, AKilledRunThatIgnoresTheHangUpLeavesNoFilterApplication)
{
    std::vector<std::string> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(writeNoiseFrame("f" + std::to_string(i) + ".png", 64, 48));
    const pid_t render = startJob(frames, SIGHUP, true);
    ASSERT_GT(render, 0);
    ASSERT_TRUE(twoOfFortyPainted()) << readFile(box.dir + "/stderr");
    const std::vector<pid_t> apps = childProcesses(render);
    ASSERT_EQ(apps.size(), 1u) << "the filter application runs";

    ASSERT_EQ(kill(-render, SIGHUP), 0);
    ASSERT_EQ(kill(render, SIGKILL), 0);
    EXPECT_EQ(finish(render), -1);
    EXPECT_TRUE(collected(apps[0])) << "the filter application still runs";
    EXPECT_TRUE(eventually([&] { return filesIn(box.rpcDir).empty(); }, std::chrono::milliseconds(3000)))
        << "mailbox files remain after the kill";
}

// A second frame is under way when the user stops the run, by any of the
// stop signals: render.log holds the link's notice of its log files once,
// and no error for the filter application that the stop ended (it gets the
// same signal, as from a terminal that stops the whole job).
TEST_F(RenderProgramLink, TheLogHoldsTheLinksNoticeOnceAndNoErrorForAStop)
{
    const std::string first = writeNoiseFrame("first.png", 40, 30);
    const std::string second = writeNoiseFrame("second.png", 1600, 1200);
    const std::vector<std::pair<int, std::string>> stops = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.second);
        // Each run counts the frames that reach its own filter application.
        removeTree(box.stateDir + "/SELVO/Logs");
        removeTree(out);
        const pid_t render = startRender({"--bundle", VELMORA_OFX_BUNDLE, "--out", out, first, second});
        ASSERT_TRUE(framesReached(2)) << readFile(box.dir + "/stderr");
        const std::vector<pid_t> apps = childProcesses(render);
        ASSERT_EQ(apps.size(), 1u) << "the filter application runs";

        ASSERT_EQ(kill(render, stop.first), 0);
        EXPECT_EQ(finish(render), 128 + stop.first);
        EXPECT_EQ(readFile(box.dir + "/stderr"),
                  "velmora_ofx_render: stopped by " + stop.second + "; 1 of 2 frames painted\n");
        EXPECT_TRUE(kill(apps[0], 0) != 0 || collected(apps[0])) << "the filter application still runs";
        const std::string log = readFile(out + "/render.log");
        EXPECT_EQ(countOf(log, "Thunk log: "), 1) << log;
        EXPECT_EQ(log.find("VRPC Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("has ended"), std::string::npos) << log;
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
    }
}

// Link logs that cannot be kept (their folder is one every user may write,
// or a file stands where a folder on the way should be): render.log says
// once that they are off and why, names no log file, and the frames paint.
TEST_F(RenderProgramLink, LinkLogsThatAreOffAreSaidOnceAndNoLogFileIsNamed)
{
    const std::string a = writeNoiseFrame("a.png", 40, 30), b = writeNoiseFrame("b.png", 30, 20);
    const std::string open = box.dir + "/open", blocker = box.dir + "/blocker";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    writeFile(blocker, "a file where the state folder should be");
    for (const std::string &state : {open, blocker}) {
        SCOPED_TRACE(state);
        removeTree(out);
        const TestSupport::ScopedEnvironment env({"XDG_STATE_HOME=" + state});
        const pid_t render = startRender({"--bundle", VELMORA_OFX_BUNDLE, "--out", out, a, b});
        EXPECT_EQ(finish(render), 0) << readFile(box.dir + "/stderr");
        const std::string log = readFile(out + "/render.log");
        EXPECT_EQ(countOf(log, "Link logs are off: "), 1) << log;
        // The line says why, naming the folder on the way that is at fault
        // (nothing is made in it, so it is the folder itself).
        const auto off = log.find("Link logs are off: ");
        ASSERT_NE(off, std::string::npos) << log;
        EXPECT_NE(log.substr(off, log.find('\n', off) - off).find(state), std::string::npos) << log;
        for (const char *named : {"_-1", ".log", "Thunk log: ", "AppLog: ", "initLogFile", "not set"})
            EXPECT_EQ(log.find(named), std::string::npos) << named << " in\n" << log;
        EXPECT_TRUE(readFile(out + "/a.png").size() > 0 && readFile(out + "/b.png").size() > 0)
            << "a frame was not painted";
    }
    const RunResult found =
        runProgram("/usr/bin/find", {open, "-type", "f"}, box.dir + "/found", box.dir + "/find-errors");
    EXPECT_EQ(found.out, "") << "files in a folder every user may write";
}

// A mailbox folder too long for the mailbox names (1018 bytes): the run
// paints in /tmp/ instead, and render.log says so once, with the folder,
// where it came from and the longest that fits; nothing of the link stays
// in /tmp/.
TEST_F(RenderProgramLink, AMailboxFolderTooLongForTheNamesIsSaidOnceAndTheFramesStillPaint)
{
    const std::string a = writeNoiseFrame("a.png", 40, 30), b = writeNoiseFrame("b.png", 30, 20);
    std::string longDir = box.dir + "/long";
    ASSERT_EQ(mkdir(longDir.c_str(), 0700), 0);
    while (longDir.size() < 1018) {
        longDir += "/" + std::string(std::min<std::size_t>(200, 1018 - longDir.size() - 1), 'd');
        ASSERT_EQ(mkdir(longDir.c_str(), 0700), 0) << longDir.size();
    }
    ASSERT_EQ(longDir.size(), 1018u);
    const TestSupport::ScopedEnvironment env({"SELVO_RPC_DIR=" + longDir});
    const pid_t render = startRender({"--bundle", VELMORA_OFX_BUNDLE, "--out", out, a, b});
    EXPECT_EQ(finish(render), 0) << readFile(box.dir + "/stderr");
    EXPECT_TRUE(readFile(out + "/a.png").size() > 0 && readFile(out + "/b.png").size() > 0)
        << "a frame was not painted";
    const std::string log = readFile(out + "/render.log");
    // The leaf "vrpc" and 16 hexadecimal digits, the separator and the
    // terminating zero leave 1002 bytes of the 1024 for the folder.
    const std::string said = "the mailbox folder " + longDir +
                             " (SELVO_RPC_DIR) is too long for the link's mailbox names: 1018 bytes, at most 1002; "
                             "the mailboxes go to /tmp/ instead\n";
    EXPECT_EQ(countOf(log, said), 1) << log;
    EXPECT_EQ(countOf(log, "is too long for the link's mailbox names"), 1) << log;
    EXPECT_TRUE(filesIn(longDir).empty()) << "a mailbox file in the long folder";
    // The mailboxes the link used in /tmp/ are gone.
    const std::string mark = "sharedName() == /tmp/";
    const std::string link = box.linkLog();
    const auto at = link.find(mark);
    ASSERT_NE(at, std::string::npos) << "the link log names no mailbox in /tmp/";
    const std::string shared = "/tmp/" + link.substr(at + mark.size(), 20);
    for (const char *suffix : {"_m2s", "_s2m"})
        EXPECT_NE(access((shared + suffix).c_str(), F_OK), 0) << shared << suffix << " remains";
}

} // namespace
