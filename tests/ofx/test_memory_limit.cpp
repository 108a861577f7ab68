// The painting programs under a memory limit (ulimit -v), with threads
// that cannot be started and with no descriptor left, as on a shared
// machine: a frame that does not fit
// fails with a reason that says so, the other frames are painted, nothing
// hangs or aborts, and no mailbox file or filter application is left.
#include "VelmoraOfxSupport.h"
#include "RenderRoads.h"
#include "../support/ScopedEnvironment.h"

#include <QImage>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>

using namespace VelmoraOfxTest;

namespace {

constexpr rlim_t kMegabyte = 1024 * 1024;

class MemoryLimit : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(childProcesses().empty()) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        EXPECT_TRUE(eventually([&] { return processesNaming(box.rpcDir).empty(); }, std::chrono::seconds(5)))
            << "a filter application remains";
    }

    // Processes anywhere whose command line names `text` (the link's shared
    // name lies in the sandbox's mailbox folder), this one's children or not.
    static std::vector<pid_t> processesNaming(const std::string &text)
    {
        std::vector<pid_t> found;
        for (const std::string &name : filesIn("/proc")) {
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string cmd = readFile("/proc/" + name + "/cmdline");
            std::replace(cmd.begin(), cmd.end(), '\0', ' ');
            if (cmd.find(text) != std::string::npos)
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    }

    // Runs `program` with `args` under an address-space limit of `limit`
    // bytes (0: none), for at most `bound`; a program that is still running
    // then is killed and the test fails.
    RunResult runLimited(const std::string &program, const std::vector<std::string> &args, rlim_t limit,
                         std::chrono::seconds bound = std::chrono::seconds(120))
    {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outFile = box.dir + "/stdout", errFile = box.dir + "/stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(126);
            if (limit) {
                const rlimit rl{limit, limit};
                if (setrlimit(RLIMIT_AS, &rl) != 0)
                    _exit(125);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0);
        return finishWithOutputIn(pid, outFile, errFile, bound);
    }

    // An opaque frame with a pattern; stored uncompressed, so that a large
    // one is made quickly.
    std::string writeFrame(const std::string &name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qRgb((x * 255) / w, (y * 255) / h, (x * 7 + y * 13) & 255);
        }
        const std::string path = box.dir + "/" + name;
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG", 100));
        return path;
    }

    static bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

    Sandbox box;
};

// At 600 MB a 4K frame (whose painting needs far more) fails with the
// reason and the run ends 1; a 1080p frame fits once the allocator's arenas
// are fitted to the limit, and small frames fit, so all but the 4K one are
// painted: around it (small, 1080p, 4K, small), and right after it, when
// the 1080p frame is a size not painted before in the run and the failed
// frame's planes must not be kept waiting for a frame of its own size.
TEST_F(MemoryLimit, AFrameThatDoesNotFitFailsWithItsReasonAndTheOthersArePainted)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a program built with it cannot start "
                    "under a memory limit";
#endif
    const std::string a = writeFrame("a.png", 160, 120);
    const std::string hd = writeFrame("hd.png", 1920, 1080);
    const std::string big = writeFrame("uhd.png", 3840, 2160);
    const std::string b = writeFrame("b.png", 120, 90);
    const struct {
        const char *what;
        std::vector<std::string> frames;  // the 4K frame among them
        std::vector<std::string> painted; // the names of the pictures made
    } orders[] = {
        {"small, 1080p, 4K, small", {a, hd, big, b}, {"a", "hd", "b"}},
        {"4K, then 1080p", {big, hd}, {"hd"}},
    };
    for (const Road &road : roads())
        for (const auto &order : orders) {
            SCOPED_TRACE(road.name + ": " + order.what);
            const std::string out = box.dir + "/painted";
            removeTree(out);
            std::vector<std::string> args = road.options;
            args.insert(args.end(), {"--out", out});
            args.insert(args.end(), order.frames.begin(), order.frames.end());

            const RunResult r = runLimited(road.program, args, 600 * kMegabyte);

            EXPECT_EQ(r.exit, 1) << r.out << r.err;
            for (const std::string &name : order.painted)
                EXPECT_TRUE(exists(out + "/" + name + road.suffix + ".png")) << name << " was not painted\n"
                                                                             << r.out << r.err;
            EXPECT_FALSE(exists(out + "/uhd" + road.suffix + ".png"));
            // One line for the frame that failed, with its reason.
            const std::vector<std::string> err = linesOf(r.err);
            const auto failed = std::find_if(err.begin(), err.end(), [&](const std::string &l) {
                return l.find(big + ": ") != std::string::npos;
            });
            ASSERT_NE(failed, err.end()) << r.err;
            EXPECT_NE(failed->find("not enough memory for a 3840x2160 frame"), std::string::npos) << *failed;
            if (road.name == "velmora_ofx_render") {
                const std::size_t count = order.frames.size();
                const std::size_t bigAt = static_cast<std::size_t>(
                    std::find(order.frames.begin(), order.frames.end(), big) - order.frames.begin());
                const std::string of = " of " + std::to_string(count) + ": ";
                EXPECT_NE(r.out.find("frame " + std::to_string(bigAt + 1) + of + big + " FAILED"), std::string::npos)
                    << r.out;
                EXPECT_NE(r.out.find("frame " + std::to_string(count) + of + order.frames.back() + " -> "),
                          std::string::npos)
                    << r.out;
                EXPECT_NE(r.out.find(std::to_string(count - 1) + " frame" + (count == 2 ? "" : "s") +
                                     " painted, 1 failed"),
                          std::string::npos)
                    << r.out;
            }
            EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
            // The filter application may still be on its way out when the
            // program has ended.
            EXPECT_TRUE(eventually([&] { return processesNaming(box.rpcDir).empty(); }, std::chrono::seconds(5)))
                << "a filter application remains";
        }
}

// Standard error cannot be copied when the log takes its place (no
// descriptor left): the run stops with a line that names the log and the
// reason, before any frame is painted, for the log in the output folder and
// for a listing's log in the temporary folder alike.
TEST_F(MemoryLimit, ALogThatCannotTakeStandardErrorIsNamedWithTheReason)
{
    const std::string a = writeFrame("a.png", 32, 24);
    const std::string out = box.dir + "/painted";
    const std::string tmp = box.dir + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string log;  // the start of the log's name in the line
    } cases[] = {
        {"the output folder's log", {"--out", out, a}, out + "/render.log"},
        {"a listing's log", {"--list"}, tmp + "/velmora_ofx_render-"},
    };
    std::vector<std::string> words = TestSupport::preloadEnvironment(DUP_FAILS_SHIM);
    words.insert(words.end(), {"TMPDIR=" + tmp, "VELMORA_DUP_FAILS=1"});
    std::vector<RunResult> results;
    {
        const TestSupport::ScopedEnvironment preloaded(words);
        for (const auto &c : cases)
            results.push_back(runLimited(VELMORA_OFX_RENDER, c.args, 0, std::chrono::seconds(60)));
    }

    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const RunResult &r = results[i];
        EXPECT_EQ(r.exit, 1) << r.out << r.err;
        const std::vector<std::string> err = linesOf(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_EQ(err[0].rfind("velmora_ofx_render: cannot write the log file " + cases[i].log, 0), 0u) << err[0];
        const std::string reason = std::string(": ") + std::strerror(EMFILE);
        EXPECT_TRUE(err[0].size() > reason.size() && err[0].compare(err[0].size() - reason.size(), reason.size(), reason) == 0)
            << err[0];
    }
    EXPECT_FALSE(exists(out + "/a.png"));
    EXPECT_TRUE(filesIn(tmp).empty()) << "a listing's log is left";
}

// No thread can be started at all: each frame fails with the reason at once
// (none waits for a thread that never came), every frame gets its line and
// the run goes on to its end, exit 1. The render program runs the test
// effect, which paints in the program's own process: the render's own thread
// is the first any frame needs there.
TEST_F(MemoryLimit, WithoutThreadsEveryFrameFailsWithItsReason)
{
    const std::string a = writeFrame("a.png", 64, 48);
    const std::string big = writeFrame("uhd.png", 3840, 2160);
    const std::string out = box.dir + "/painted";
    std::vector<std::string> words = TestSupport::preloadEnvironment(THREAD_LIMIT_SHIM);
    words.push_back("VELMORA_THREADS_LEFT=0");
    for (const Road &road : roads({"--bundle", TEST_OFX_BUNDLE})) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        std::vector<std::string> args = road.options;
        args.insert(args.end(), {"--out", out, big, a});
        RunResult r;
        {
            const TestSupport::ScopedEnvironment preloaded(words);
            r = runLimited(road.program, args, 0, std::chrono::seconds(60));
        }

        EXPECT_EQ(r.exit, 1) << r.out << r.err;
        const std::vector<std::string> err = linesOf(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0].rfind(road.name + ": " + big + ": not enough memory for a 3840x2160 frame (", 0), 0u)
            << err[0];
        EXPECT_EQ(err[1].rfind(road.name + ": " + a + ": not enough memory for a 64x48 frame (", 0), 0u) << err[1];
        std::vector<std::string> left = filesIn(out);
        if (road.name == "velmora_ofx_render") {
            const std::vector<std::string> lines = linesOf(r.out);
            ASSERT_EQ(lines.size(), 4u) << r.out;
            EXPECT_EQ(lines[1].rfind("frame 1 of 2: " + big + " FAILED", 0), 0u) << lines[1];
            EXPECT_EQ(lines[2].rfind("frame 2 of 2: " + a + " FAILED", 0), 0u) << lines[2];
            EXPECT_EQ(lines[3].rfind("0 frames painted, 2 failed", 0), 0u) << lines[3];
            left.erase(std::remove(left.begin(), left.end(), "render.log"), left.end());
        }
        EXPECT_TRUE(left.empty()) << "a picture was written";
    }
}

} // namespace
