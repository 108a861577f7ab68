// The render program and the real filter application with the mailbox
// folder on a small real file system of each kind, nearly full: ext4 with
// 4 KiB and with 1 KiB blocks around the room a 1920x1080 frame needs, ext2
// (which cannot reserve room), an empty ext4 and a tmpfs too small for a
// large frame but not for the next, and both seen through FUSE, where
// room can neither be reserved nor given back by punching a hole. Neither process ever dies of a fault
// (SIGBUS) in the mailbox mapping: every frame paints or fails with its
// reason, a frame that fits after one that found no room paints (its room
// was given back, also the request's when only the reply found none), and
// the folder is as free at the end as before the run. Every frame that
// fails says why on its own line, also frames that fail alike one after
// the other.
#include "VelmoraOfxSupport.h"

#include "../support/RunIsolated.h"
#include "../support/SmallLoopDisk.h"

#include <QColor>
#include <QImage>

#include <sys/stat.h>

using namespace VelmoraOfxTest;
using TestSupport::SmallFileSystem;

namespace {

// What becomes of one frame of a run.
enum class Fate { Painted, NoRoom, Either };

struct Frame {
    int width, height;
    Fate fate;
};

struct FolderCase {
    const char *name;
    SmallFileSystem fs;
    long freeBlocks; // left free before the run; -1: the file system as made
    std::vector<Frame> frames;
    // Both programs run with a reservation that says yes and keeps nothing
    // (as on a file system that writes every block anew): room is found
    // missing only when the message is written.
    bool emptyPromise = false;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr Frame hd(Fate f) { return {1920, 1080, f}; }
constexpr Frame tiny = {64, 64, Fate::Painted};

// ext4 images of 24 MB around the room of a 1920x1080 frame's request and
// reply (about 4,050 blocks of 4 KiB, 16,200 of 1 KiB): below it the frame
// finds no room, in a narrow band above it a store into the mapping once
// faulted, well above it the frame paints. A frame of 64x64 follows in the
// same run and always paints.
const FolderCase kCases[] = {
    {"ext4_4k_below", {"ext4", 24576, 4096}, 3990, {hd(Fate::NoRoom), tiny}},
    {"ext4_4k_edge", {"ext4", 24576, 4096}, 4082, {hd(Fate::Either), tiny}},
    {"ext4_4k_band", {"ext4", 24576, 4096}, 4090, {hd(Fate::Either), tiny}},
    {"ext4_4k_band_top", {"ext4", 24576, 4096}, 4100, {hd(Fate::Either), tiny}},
    {"ext4_4k_room", {"ext4", 24576, 4096}, 4400, {hd(Fate::Painted), tiny}},
    {"ext4_1k_below", {"ext4", 24576, 1024}, 16000, {hd(Fate::NoRoom), tiny}},
    {"ext4_1k_band", {"ext4", 24576, 1024}, 16330, {hd(Fate::Either), tiny}},
    {"ext4_1k_band_top", {"ext4", 24576, 1024}, 16400, {hd(Fate::Either), tiny}},
    {"ext4_1k_room", {"ext4", 24576, 1024}, 17400, {hd(Fate::Painted), tiny}},
    // ext2 cannot reserve: room is had by writing. 8 MB holds neither the
    // request nor the reply, 14 MB the request but not the reply.
    {"ext2_8mb", {"ext2", 8192, 0}, -1, {hd(Fate::NoRoom), hd(Fate::NoRoom), tiny}},
    {"ext2_14mb", {"ext2", 14336, 0}, -1, {hd(Fate::NoRoom), tiny}},
    // An empty ext4 of 8 MB: the failed reservation keeps nothing.
    {"ext4_8mb", {"ext4", 8192, 0}, -1, {hd(Fate::NoRoom), tiny}},
    // A 40 MB tmpfs: a 3840x2160 request fits, its reply does not; the
    // request's room goes back, and a 2560x1440 frame that fits paints.
    {"tmpfs_40mb", {"tmpfs", 40960, 0}, -1, {{3840, 2160, Fate::NoRoom}, {2560, 1440, Fate::Painted}}},
    // A 10 MB tmpfs holds a 1920x1080 request and not its reply: three such
    // frames in a row fail alike, each with the reason.
    {"tmpfs_10mb_three_frames", {"tmpfs", 10240, 0}, -1, {hd(Fate::NoRoom), hd(Fate::NoRoom), hd(Fate::NoRoom)}},
    // btrfs writes every block anew and xfs reserves as ext4 does: frames
    // that find no room fail with their reason, the next that fits paints.
    {"btrfs_24mb", {"btrfs", 24576, 0}, -1, {hd(Fate::Either), tiny}},
    {"xfs", {"xfs", 307200, 0}, 4150, {hd(Fate::Either), tiny}},
    // Seen through FUSE (bindfs), a file system neither reserves room nor
    // punches holes: what a frame without room wrote goes back by cutting
    // its file short, and the next frame that fits paints.
    {"ext4_8mb_bindfs", {"ext4", 8192, 0, true}, -1, {hd(Fate::NoRoom), {800, 600, Fate::Painted}}},
    {"tmpfs_40mb_bindfs", {"tmpfs", 40960, 0, true}, -1, {{3840, 2160, Fate::NoRoom}, {2560, 1440, Fate::Painted}}},
    // Room promised and not kept: the request does not fit 6 MB, and
    // fails with its reason; in 40 MB the request fits and the painted
    // reply does not, which the filter application says.
    {"tmpfs_6mb_empty_promise", {"tmpfs", 6144, 0}, -1, {hd(Fate::NoRoom), hd(Fate::NoRoom), tiny}, true},
    {"tmpfs_40mb_empty_promise",
     {"tmpfs", 40960, 0},
     -1,
     {{3840, 2160, Fate::NoRoom}, {3840, 2160, Fate::NoRoom}, tiny},
     true},
};

class MailboxFolders : public ::testing::TestWithParam<FolderCase> {
protected:
    // Frame `index` of a run, a file of its own.
    std::string frameFile(std::size_t index, int w, int h)
    {
        const std::string path =
            box.dir + "/f" + std::to_string(index + 1) + "_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        if (access(path.c_str(), F_OK) != 0) {
            QImage img(w, h, QImage::Format_RGB888);
            img.fill(QColor(90, 120, 200));
            EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        }
        return path;
    }

    Sandbox box;
};

// The first line of `text` that begins with `start`; empty when none does.
std::string lineStartingWith(const std::string &text, const std::string &start)
{
    for (const std::string &line : linesOf(text))
        if (line.rfind(start, 0) == 0)
            return line;
    return std::string();
}

long freeKiB(const std::string &folder)
{
    ::sync();
    return TestSupport::freeBlocks(folder) * TestSupport::blockSize(folder) / 1024;
}

TEST_P(MailboxFolders, EveryFramePaintsOrFailsWithItsReasonAndNothingFaults)
{
    const FolderCase &c = GetParam();
    const std::string missing = TestSupport::cannotMake(c.fs);
    if (!missing.empty())
        GTEST_SKIP() << c.fs.describe() << " cannot be made here: " << missing;
    std::vector<std::string> args = {"--bundle", VELMORA_OFX_BUNDLE, "--out", box.dir + "/painted"};
    for (std::size_t i = 0; i < c.frames.size(); ++i)
        args.push_back(frameFile(i, c.frames[i].width, c.frames[i].height));
    const std::string folder = box.dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string report = box.dir + "/report";
    const auto outcome = TestSupport::runIsolated(
        [&]() -> int {
            int refused = 0;
            FILE *out = TestSupport::reportAndMount(report, folder, c.fs, box.dir + "/image", &refused);
            if (!out)
                return refused;
            if (c.freeBlocks >= 0 && !TestSupport::leaveFreeBlocks(folder + "/filler", folder, c.freeBlocks)) {
                std::fprintf(out, "cannot leave %ld blocks free\n", c.freeBlocks);
                std::fclose(out);
                return 97;
            }
            const long before = freeKiB(folder);
            setenv("SELVO_RPC_DIR", folder.c_str(), 1);
            if (c.emptyPromise) {
                setenv("LD_PRELOAD", EMPTY_RESERVATION_SHIM, 1);
                const char *asan = getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            }
            const RunResult run = runProgram(VELMORA_OFX_RENDER, args, box.dir + "/stdout", box.dir + "/stderr");
            std::fprintf(out, "%d %ld %ld\n", run.exit, before, freeKiB(folder));
            std::fclose(out);
            return 0;
        },
        std::chrono::milliseconds(120000));
    const std::string said = readFile(report);
    if (TestSupport::mountRefused(outcome))
        GTEST_SKIP() << c.fs.describe() << " cannot be mounted here: " << said;
    ASSERT_TRUE(outcome.ok()) << outcome.describe() << ": " << said;
    int exit = -2;
    long before = 0, after = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "%d %ld %ld", &exit, &before, &after), 3) << said;
    const std::string out = readFile(box.dir + "/stdout");
    const std::string err = readFile(box.dir + "/stderr");
    const std::string context = c.fs.describe() + "\nstdout:\n" + out + "stderr:\n" + err;
    ASSERT_NE(exit, -1) << "the render program died of a signal: " << context;
    EXPECT_EQ((out + err).find("has ended"), std::string::npos) << "the filter application was lost: " << context;
    EXPECT_EQ(err.find("is not running"), std::string::npos) << context;
    bool anyFailed = false;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        const Frame &f = c.frames[i];
        const std::string file = frameFile(i, f.width, f.height);
        const bool painted =
            out.find("frame " + std::to_string(i + 1) + " of " + std::to_string(c.frames.size()) + ": " + file + " -> ") !=
            std::string::npos;
        // This frame's own line says why it failed.
        const std::string line = lineStartingWith(err, "velmora_ofx_render: " + file + ": ");
        const std::string failed = "the plug-in failed the frame (status 1): Velmora Video did not paint this frame: ";
        const bool noRoom =
            (line.find(failed + "no room for the ") != std::string::npos &&
             line.find(" in the mailbox folder " + folder + " (No space left on device)") != std::string::npos) ||
            line.find(failed + "the filter application found no room for the painted frame in the mailbox folder " +
                      folder + ";") != std::string::npos;
        anyFailed = anyFailed || !painted;
        if (f.fate == Fate::Painted)
            EXPECT_TRUE(painted) << "frame " << i + 1 << " was not painted: " << context;
        else if (f.fate == Fate::NoRoom)
            EXPECT_TRUE(!painted && noRoom) << "frame " << i + 1 << " did not fail for want of room: " << context;
        else
            EXPECT_TRUE(painted || noRoom) << "frame " << i + 1 << " neither painted nor failed for want of room: "
                                           << context;
    }
    EXPECT_EQ(exit, anyFailed ? 1 : 0) << context;
    EXPECT_EQ(after, before) << "KiB free before and after the run: " << context;
}

INSTANTIATE_TEST_SUITE_P(NearlyFull, MailboxFolders, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

} // namespace
