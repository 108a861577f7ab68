// The render program and the real filter application with a mailbox folder
// whose file system fails while a frame is painted (a preloaded shim makes
// the filter application's writes fail from its reply on, or the stores
// into a mailbox header): the reply cannot be written, nor any status. The
// frame fails within seconds, not at the reply bound, with the reason; the
// next frame says the same reason; the run ends with a nonzero status and
// leaves no mailbox file and no process behind. Then the same with a real
// file system forced down (xfs_io's shutdown) while a 4K frame is painted.
#include "VelmoraOfxSupport.h"

#include "../support/FailingFolder.h"
#include "../support/RunIsolated.h"
#include "../support/SmallLoopDisk.h"

#include <QColor>
#include <QImage>

using namespace VelmoraOfxTest;
using TestSupport::FailingFolderCase;

namespace {

// A still frame of `w` x `h` pixels at `path`.
void saveFrame(const std::string &path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(200, 120, 90));
    EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

class FailingFolder : public ProcessesLeftTest, public ::testing::WithParamInterface<FailingFolderCase> {
protected:
    std::string frameFile(int w, int h)
    {
        const std::string path = box.dir + "/f" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        saveFrame(path, w, h);
        return path;
    }
};

TEST_P(FailingFolder, TheFrameFailsInSecondsWithTheReasonAndSoDoesTheNext)
{
    const FailingFolderCase &c = GetParam();
    const std::string first = frameFile(c.width, c.height);
    const std::string second = frameFile(32, 24);
    std::vector<std::string> words = TestSupport::failingFolderEnvironment(c);
    words.push_back("SELVO_RPC_TIMES=" + TestSupport::failingFolderTimes());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    {
        const TestSupport::ScopedEnvironment failing(words);
        pid = startWithOutputIn({VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--out", box.dir + "/painted",
                                 first, second},
                                box.dir + "/stdout", box.dir + "/stderr");
    }
    const RunResult run =
        finishWithOutputIn(pid, box.dir + "/stdout", box.dir + "/stderr", std::chrono::milliseconds(150000));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    const std::string reason = c.reason(box.rpcDir);
    const std::string context = "stdout:\n" + run.out + "stderr:\n" + run.err + "link log:\n" + box.linkLog();
    EXPECT_EQ(run.exit, 1) << context;
    EXPECT_LT(took, TestSupport::kFailingFolderReplyBoundMs) << "the run waited for the reply bound: " << context;
    EXPECT_NE(run.err.find("f" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                           ".png: the plug-in failed the frame (status 1): Velmora Video did not paint this frame: " +
                           reason + "\n"),
              std::string::npos)
        << context;
    EXPECT_EQ(run.out.find(" -> "), std::string::npos) << "a frame was painted: " << context;
    // The next frame fails with the same reason, not as if the filter
    // application had gone without a word.
    EXPECT_EQ(countOf(box.linkLog(), "[M]: render(): " + reason + "\n"), 2) << context;
    EXPECT_EQ(run.err.find("is not running"), std::string::npos) << context;
    EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains: " << context;
}

INSTANTIATE_TEST_SUITE_P(MidFrame, FailingFolder, ::testing::ValuesIn(TestSupport::failingFolderCases()),
                         [](const ::testing::TestParamInfo<FailingFolderCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Whether the filter application has taken the request out of the mailbox
// `m2s` (its slot is free again and holds a message of more than `bytes`):
// it is painting that frame now.
bool requestTaken(const std::string &m2s, std::int32_t bytes)
{
    const int fd = open(m2s.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint32_t empty = 0;
    std::int32_t size = 0;
    const bool read = pread(fd, &empty, sizeof empty, 0) == sizeof empty && pread(fd, &size, sizeof size, 40) == sizeof size;
    close(fd);
    return read && empty == 1 && size > bytes;
}

std::string mailboxEndingIn(const std::string &folder, const std::string &suffix)
{
    for (const std::string &name : filesIn(folder))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return folder + "/" + name;
    return std::string();
}

class ShutDownFolder : public ::testing::TestWithParam<TestSupport::SmallFileSystem> {
protected:
    Sandbox box;
};

// The mailbox folder's file system is forced down while a 4K frame is
// painted: the frame fails within seconds of it (not at the reply bound)
// with the reason, and so does the next; the run ends with status 1.
TEST_P(ShutDownFolder, AFrameFailsInSecondsWithTheReasonWhenTheFileSystemGoesDown)
{
    const TestSupport::SmallFileSystem &fs = GetParam();
    const std::string missing = TestSupport::cannotMake(fs);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    if (!TestSupport::toolInstalled("xfs_io"))
        GTEST_SKIP() << "xfs_io is not installed (scripts/install-deps.sh installs it)";
    const std::string folder = box.dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string big = box.dir + "/k4.png", small = box.dir + "/small.png";
    saveFrame(big, 3840, 2160);
    saveFrame(small, 64, 64);
    const std::string report = box.dir + "/report";
    const auto outcome = TestSupport::runIsolated(
        [&]() -> int {
            int refused = 0;
            FILE *out = TestSupport::reportAndMount(report, folder, fs, box.dir + "/image", &refused);
            if (!out)
                return refused;
            // The filter application is the render program's child: without
            // this, it goes to init once the render program is collected,
            // and what is left below could never count it.
            if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
                std::fprintf(out, "cannot collect the run's processes: %s\n", std::strerror(errno));
                std::fclose(out);
                return 96;
            }
            setenv("SELVO_RPC_DIR", folder.c_str(), 1);
            setenv("SELVO_RPC_TIMES", TestSupport::failingFolderTimes().c_str(), 1);
            const pid_t pid = startWithOutputIn({VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE, "--out",
                                                 box.dir + "/painted", big, small},
                                                box.dir + "/stdout", box.dir + "/stderr");
            const bool painting = eventually(
                [&] { return requestTaken(mailboxEndingIn(folder, "_m2s"), 3840 * 2160 * 4); },
                std::chrono::milliseconds(60000));
            const int down = std::system(("xfs_io -x -c 'shutdown -f' '" + folder + "' >/dev/null 2>&1").c_str());
            const auto start = std::chrono::steady_clock::now();
            const int exit = exitWithin(pid, std::chrono::milliseconds(150000));
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // The same grace as the end of a test gives a filter
            // application after its host.
            eventually([] { return childProcesses().empty(); }, std::chrono::milliseconds(5000));
            std::fprintf(out, "%d %d %d %lld %zu\n", painting ? 1 : 0, down, exit, static_cast<long long>(took.count()),
                         childProcesses().size());
            std::fclose(out);
            killChildProcesses();
            return 0;
        },
        std::chrono::milliseconds(240000));
    const std::string said = readFile(report);
    if (TestSupport::mountRefused(outcome))
        GTEST_SKIP() << fs.describe() << " cannot be mounted here: " << said;
    ASSERT_TRUE(outcome.ok()) << outcome.describe() << ": " << said;
    int painting = 0, down = -1, exit = -2;
    long long took = 0;
    std::size_t left = 1;
    ASSERT_EQ(std::sscanf(said.c_str(), "%d %d %d %lld %zu", &painting, &down, &exit, &took, &left), 5) << said;
    const std::string err = readFile(box.dir + "/stderr");
    const std::string context = fs.describe() + "\nstdout:\n" + readFile(box.dir + "/stdout") + "stderr:\n" + err +
                                "link log:\n" + box.linkLog();
    ASSERT_EQ(painting, 1) << "the frame was never seen painted: " << context;
    if (down != 0)
        GTEST_SKIP() << fs.describe() << " could not be forced down here (xfs_io shutdown): " << context;
    EXPECT_EQ(exit, 1) << context;
    EXPECT_LT(took, TestSupport::kFailingFolderReplyBoundMs) << "the run waited for the reply bound: " << context;
    // Which end meets the failed file system first decides the words (the
    // filter application's reply, or a header that either end stores
    // into); the folder and the error are in them either way.
    const std::string failed = "k4.png: the plug-in failed the frame (status 1): Velmora Video did not paint this frame: ";
    const std::size_t line = err.find(failed);
    ASSERT_NE(line, std::string::npos) << context;
    const std::string reason = err.substr(line + failed.size(), err.find('\n', line) - line - failed.size());
    EXPECT_NE(reason.find("the mailbox folder " + folder + ": Input/output error"), std::string::npos) << context;
    EXPECT_EQ(countOf(box.linkLog(), "[M]: render(): " + reason + "\n"), 2) << context;
    EXPECT_EQ(left, 0u) << "a process of the run remains: " << context;
}

INSTANTIATE_TEST_SUITE_P(ForcedDown, ShutDownFolder,
                         ::testing::Values(TestSupport::SmallFileSystem{"ext4", 163840, 0},
                                           TestSupport::SmallFileSystem{"xfs", 307200, 0}),
                         [](const ::testing::TestParamInfo<TestSupport::SmallFileSystem> &info) {
                             return std::string(info.param.type);
                         });

} // namespace
