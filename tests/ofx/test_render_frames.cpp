// The frames of a main-job run on both roads (the render program and, when
// built, velmora_paint): nothing the run writes may land on a listed frame,
// a frame is painted as it was checked, a stop is seen while frames are
// checked, a frame the road cannot carry is refused from its header, a
// stopped picture write says nothing of its own on standard error, and a
// frame with a transparent colour paints as its RGBA copy does.
#include "VelmoraOfxSupport.h"
#include "EngineReference.h"
#include "FrameImages.h"
#include "RenderRoads.h"
#include "../support/PngKinds.h"

#include "FrameFiles.h"
#include "Presets.h"

#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace VelmoraOfxTest;

namespace {

// A PNG file that declares a w x h RGB frame and ends where its pixel data
// begins: the size can be read, the pixels cannot.
std::string declaredOnlyPng(std::uint32_t w, std::uint32_t h)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", bigEndian(w) + bigEndian(h) + std::string("\x08\x02\0\0\0", 5)) + bigEndian(65536) +
           "IDAT";
}

class RunFrames : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(childProcesses().empty()) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        for (const char *name : {"VELMORA_FAKE_PARAMS", "VELMORA_FAKE_JOURNAL", "VELMORA_FAKE_RENDER_MS"})
            unsetenv(name);
    }

    // Starts `program` with `args`; its standard output and error go to
    // files of the sandbox.
    pid_t start(const std::string &program, const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        return startWithOutputIn(std::move(all), box.dir + "/stdout", box.dir + "/stderr");
    }

    // Waits for a started program, at most `bound` (then it is killed and
    // the test fails).
    RunResult finish(pid_t pid, std::chrono::milliseconds bound = std::chrono::milliseconds(60000))
    {
        return finishWithOutputIn(pid, box.dir + "/stdout", box.dir + "/stderr", bound);
    }

    RunResult run(const Road &road, const std::vector<std::string> &args) { return finish(start(road.program, args)); }

    std::string save(const QImage &image, const std::string &name)
    {
        const std::string path = box.dir + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // The render program's plug-in with a stand-in filter application that
    // inverts every frame `renderMs` after it came.
    std::string slowInvertingBundle(const std::string &journal, int renderMs)
    {
        setenv("VELMORA_FAKE_JOURNAL", journal.c_str(), 1);
        setenv("VELMORA_FAKE_RENDER_MS", std::to_string(renderMs).c_str(), 1);
        return fakeAppBundle(box, "slow");
    }

    Sandbox box;
};

// Every file under the sandbox with its bytes, to see that a refused run
// changed nothing.
std::map<std::string, std::string> contentsUnder(const std::string &dir)
{
    std::map<std::string, std::string> all;
    for (const std::string &f : filesIn(dir)) {
        const std::string path = dir + "/" + f;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            for (const auto &inner : contentsUnder(path))
                all[f + "/" + inner.first] = inner.second;
        } else if (f != "stdout" && f != "stderr") {
            all[f] = S_ISLNK(st.st_mode) ? "link" : readFile(path);
        }
    }
    return all;
}

TEST_F(RunFrames, NothingTheRunWritesMayLandOnAListedFrame)
{
    const std::string x = box.dir + "/x", out = box.dir + "/out";
    mkdir(x.c_str(), 0700);
    mkdir(out.c_str(), 0700);
    mkdir((out + "/sub").c_str(), 0700);
    const std::string a = save(noise(40, 30, 1), "x/a.png");
    const std::string c = save(noise(20, 10, 2), "x/c.png");
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        const std::string paintingOfA = out + "/a" + road.suffix + ".png";
        const std::string canonicalPainting =
            QFileInfo(QString::fromStdString(paintingOfA)).absoluteFilePath().toStdString();
        struct Case {
            std::string what;
            std::function<void()> make; // puts something where the run writes
            std::vector<std::string> frames;
            std::string line;
            bool renderOnly;
        };
        // The plug-in road names a painting after the frame alone, so there
        // a frame in the output folder is another frame's painting by name.
        const std::string byA = "the painting of " + a;
        auto over = [&](const std::string &victim, const std::string &by) {
            if (road.name != "velmora_paint" && victim.find("/out/") != std::string::npos && by == byA)
                return a + " and " + victim + " would both be written to " + canonicalPainting;
            return victim + " would be overwritten by " + by + "; choose another output folder";
        };
        const std::vector<Case> cases = {
            {"a frame of the user's where a painting goes",
             [&] { save(noise(64, 48, 3), "out/a" + road.suffix + ".png"); }, {a, paintingOfA},
             over(paintingOfA, byA), false},
            {"a symbolic link to a listed frame where a painting goes",
             [&] { ASSERT_EQ(symlink("../x/c.png", paintingOfA.c_str()), 0); }, {a, c}, over(c, byA), false},
            {"a hard link of a listed frame where a painting goes",
             [&] { ASSERT_EQ(link(c.c_str(), paintingOfA.c_str()), 0); }, {a, c}, over(c, byA), false},
            {"a listed frame spelled with ..",
             [&] { save(noise(64, 48, 3), "out/a" + road.suffix + ".png"); },
             {a, out + "/sub/../a" + road.suffix + ".png"}, over(out + "/sub/../a" + road.suffix + ".png", byA), false},
            {"a frame named render.log in the output folder", [&] { save(noise(8, 8, 4), "out/render.log"); },
             {out + "/render.log"}, over(out + "/render.log", "the run's log"), true},
            {"a symbolic link named render.log to a listed frame",
             [&] { ASSERT_EQ(symlink("../x/c.png", (out + "/render.log").c_str()), 0); }, {a, c},
             over(c, "the run's log"), true},
        };
        for (const Case &k : cases) {
            if (k.renderOnly && road.name != "velmora_ofx_render")
                continue;
            SCOPED_TRACE(k.what);
            removeTree(out);
            mkdir(out.c_str(), 0700);
            mkdir((out + "/sub").c_str(), 0700);
            k.make();
            const std::map<std::string, std::string> before = contentsUnder(box.dir);
            std::vector<std::string> args = {"--out", out};
            args.insert(args.end(), k.frames.begin(), k.frames.end());
            const RunResult e = run(road, args);
            EXPECT_EQ(e.exit, 2) << e.out;
            EXPECT_EQ(e.err, road.name + ": " + k.line + "\n");
            EXPECT_EQ(e.out, "");
            EXPECT_TRUE(contentsUnder(box.dir) == before) << "a file was written or changed";
        }
    }
}

TEST_F(RunFrames, AFrameIsPaintedAsItWasCheckedEvenWhenItsFileChangesMeanwhile)
{
    const std::string out = box.dir + "/out", journal = box.dir + "/journal";
    const QImage second = noise(24, 16, 7);
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        unlink(journal.c_str());
        std::vector<std::string> args = {"--out", out};
        // The first frame keeps the run busy long enough for the second to
        // be replaced: on the engine road by its size, on the plug-in road
        // by a filter application that answers late.
        std::function<bool()> firstUnderWay;
        if (road.name == "velmora_paint") {
            args.push_back(save(noise(1920, 1080, 5), "first.png"));
            firstUnderWay = [&] { return QFileInfo::exists(QString::fromStdString(out)); };
        } else {
            args.insert(args.begin(), {"--bundle", slowInvertingBundle(journal, 1500)});
            args.push_back(save(noise(16, 12, 5), "first.png"));
            firstUnderWay = [&] { return readFile(journal).find("render len=") != std::string::npos; };
        }
        const std::string secondPath = save(second, "second.png");
        args.push_back(secondPath);
        const pid_t pid = start(road.program, args);
        ASSERT_TRUE(eventually(firstUnderWay, std::chrono::milliseconds(30000)));
        writeFile(secondPath, "no longer a picture\n");
        const RunResult e = finish(pid);

        EXPECT_EQ(e.exit, 0) << e.err;
        const QImage painted(QString::fromStdString(out + "/second" + road.suffix + ".png"));
        ASSERT_EQ(painted.size(), second.size());
        std::vector<unsigned char> want = argbOf(second);
        if (road.name == "velmora_paint") {
            want = engine(want, second.width(), second.height(), Selvo::builtinPresets()[0].values);
        } else {
            for (std::size_t i = 0; i < want.size(); ++i)
                if (i % 4 != 0)
                    want[i] = static_cast<unsigned char>(255 - want[i]);
        }
        EXPECT_TRUE(argbOf(painted) == want) << "the painting is not of the frame that was checked";
    }
}

TEST_F(RunFrames, AStopWhileFramesAreCheckedEndsTheRunWithinMoments)
{
    // A hundred names of one 4K frame: checking them all takes many seconds.
    const std::string frame = save(noise(3840, 2160, 9), "frame.png");
    std::vector<std::string> frames;
    for (int i = 0; i < 100; ++i) {
        frames.push_back(box.dir + "/frame" + std::to_string(i) + ".png");
        ASSERT_EQ(link(frame.c_str(), frames.back().c_str()), 0);
    }
    const std::string out = box.dir + "/out";
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        std::vector<std::string> args = {"--out", out};
        args.insert(args.end(), frames.begin(), frames.end());
        const pid_t pid = start(road.program, args);
        EXPECT_TRUE(eventually([&] { return readFile(box.dir + "/stdout") == "checking 100 frames\n"; },
                               std::chrono::milliseconds(30000)))
            << "the check does not say what it is doing";
        ASSERT_EQ(kill(pid, SIGINT), 0);
        const RunResult e = finish(pid, std::chrono::milliseconds(3000));
        EXPECT_EQ(e.exit, 130);
        EXPECT_EQ(e.err, road.name + ": stopped by SIGINT; 0 of 100 frames painted\n");
        EXPECT_EQ(e.out, "checking 100 frames\n");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
    }
}

TEST_F(RunFrames, AFrameTheRoadCannotCarryIsRefusedFromItsHeader)
{
    struct Case {
        std::string road;
        std::uint32_t w, h;
        std::string why; // empty: the size passes, the missing pixels do not
    };
    const std::string link = " pixels is larger than the effect can send to its filter application";
    const std::string engineRoad = " pixels is larger than this road paints (at most 33554432 pixels)";
    // The link carries 4 bytes a pixel and a 40-byte header in 122,008,576
    // bytes; the engine road paints at most 8192 x 4096 pixels.
    const std::vector<Case> cases = {
        {"velmora_ofx_render", 16000, 16000, "a frame of 16000 x 16000" + link},
        {"velmora_ofx_render", 5523, 5523, "a frame of 5523 x 5523" + link},
        {"velmora_ofx_render", 5522, 5523, ""},
        {"velmora_paint", 16000, 16000, "a frame of 16000 x 16000" + engineRoad},
        {"velmora_paint", 8192, 4097, "a frame of 8192 x 4097" + engineRoad},
        {"velmora_paint", 8192, 4096, ""},
    };
    const std::string out = box.dir + "/out";
    for (const Road &road : roads())
        for (const Case &c : cases) {
            if (c.road != road.name)
                continue;
            SCOPED_TRACE(road.name + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
            const std::string frame = box.dir + "/declared.png";
            writeFile(frame, declaredOnlyPng(c.w, c.h));
            const RunResult e = run(road, {"--out", out, frame});
            EXPECT_EQ(e.exit, 2);
            EXPECT_EQ(e.err, road.name + ": " + frame + ": " + (c.why.empty() ? "not a readable PNG image" : c.why) +
                                 "\n");
            EXPECT_EQ(e.out, "");
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
        }
}

TEST_F(RunFrames, AnEmptyPresetNameIsRefusedOnBothRoads)
{
    const std::string frame = save(noise(8, 6, 11), "f.png");
    const std::string out = box.dir + "/out";
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        const RunResult e = run(road, {"--preset", "", "--out", out, frame});
        EXPECT_EQ(e.exit, 2);
        EXPECT_EQ(e.err, road.name + ": no preset ''; --list shows them\n");
        EXPECT_EQ(e.out, "");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
    }
}

// The engine road names a painting after its frame (the name without its
// last extension, letter case and inner dots kept) and the preset's whole
// name as the list shows it, lower case, a dash for every character that
// is neither a letter nor a digit, however the name was typed.
TEST_F(RunFrames, TheEngineRoadNamesAPaintingAfterItsFrameAndThePresetsWholeName)
{
#ifndef VELMORA_PAINT
    GTEST_SKIP() << "velmora_paint is not built (VELMORA_BUILD_BENCH is off)";
#else
    const std::string frame = save(noise(8, 6, 12), "Shot.01.png");
    const std::string out = box.dir + "/out";
    const struct {
        const char *typed, *painting;
    } cases[] = {
        {"Default", "Shot.01-default.png"},
        {"abstract", "Shot.01-selvo-abstract.png"},
        {" SELVO fine STROKES ", "Shot.01-selvo-fine-strokes.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        removeTree(out);
        const RunResult r = finish(start(VELMORA_PAINT, {"--preset", c.typed, "--out", out, frame}));
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(filesIn(out), std::vector<std::string>{c.painting});
    }
#endif
}

// While it lives, a reader that waits on the FIFO `path` for a writer is
// let go after `patience`: the FIFO is opened for writing and closed again,
// so that the reader sees its end and a test fails instead of hanging.
class FifoWriterAfter {
public:
    FifoWriterAfter(const std::string &path, std::chrono::milliseconds patience)
        : thread_([this, path, patience] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (wake_.wait_for(lock, patience, [this] { return done_; }))
                  return;
              // Opening for writing without waiting works only while a
              // reader has the FIFO open.
              while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
                  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      close(fd);
                      released_ = true;
                  }
              }
          })
    {
    }
    ~FifoWriterAfter()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Whether a reader had to be let go.
    bool released()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;
};

// The check's images are handed out as they were decoded; a frame decoded
// again (the check keeps no more than its budget) must still be the bytes
// the check read, and a name that has become a FIFO meanwhile is refused at
// once, without waiting for a writer.
TEST_F(RunFrames, ATakenFrameIsTheCheckedOneOrNone)
{
    const QImage original = noise(30, 20, 13);
    const std::string path = save(original, "frame.png");
    Selvo::Tools::RunRules rules;
    rules.targetOf = [&](const std::string &) { return box.dir + "/out/frame.png"; };
    enum class Change { None, OtherPixels, Fifo };
    struct Case {
        const char *what;
        std::size_t keptBytes;
        Change change; // made to the file between the check and the take
        bool taken;
    };
    for (const Case &c : {Case{"kept, its file changed", Selvo::Tools::kKeptFrameBytes, Change::OtherPixels, true},
                          Case{"decoded again, unchanged", 0, Change::None, true},
                          Case{"decoded again, changed", 0, Change::OtherPixels, false},
                          Case{"decoded again, replaced by a FIFO", 0, Change::Fifo, false}}) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        save(original, "frame.png");
        Selvo::Tools::CheckedFrames checked(c.keptBytes);
        ASSERT_EQ(checked.check({path}, rules), "");
        EXPECT_EQ(checked.size(0), original.size());
        if (c.change == Change::OtherPixels) // the same size, other pixels
            save(noise(30, 20, 14), "frame.png");
        if (c.change == Change::Fifo) {
            ASSERT_EQ(unlink(path.c_str()), 0);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        std::string why = "-";
        QImage taken;
        {
            FifoWriterAfter writer(path, std::chrono::seconds(3));
            taken = checked.take(0, &why);
            EXPECT_FALSE(writer.released()) << "the take waited for a writer of the FIFO";
        }
        if (c.taken) {
            EXPECT_EQ(why, "");
            EXPECT_TRUE(argbOf(taken) == argbOf(original));
        } else {
            EXPECT_TRUE(taken.isNull());
            EXPECT_EQ(why, "changed since it was checked; not painted");
        }
    }
}

TEST_F(RunFrames, AStopIsSeenInsideALongDecode)
{
    const std::string path = save(noise(1600, 1200, 15), "frame.png");
    Selvo::Tools::RunRules rules;
    rules.targetOf = [&](const std::string &) { return box.dir + "/out/frame.png"; };
    int calls = 0, stopAt = 0;
    rules.keepGoing = [&] {
        ++calls;
        return stopAt == 0 || calls < stopAt;
    };

    Selvo::Tools::CheckedFrames whole;
    ASSERT_EQ(whole.check({path}, rules), "");
    const int perFrame = calls;
    ASSERT_GT(perFrame, 20) << "the decode of a large frame does not look at the stop as it goes";

    calls = 0;
    stopAt = perFrame / 2;
    Selvo::Tools::CheckedFrames stopped;
    EXPECT_EQ(stopped.check({path}, rules), "") << "a stop is not a problem of the frame";
    EXPECT_LE(calls, stopAt + 2) << "the decode went on after the stop";
}

// Standard error of this process, caught in a file while it lives.
class CaughtStderr {
public:
    explicit CaughtStderr(const std::string &path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CaughtStderr() { restore(); }
    std::string text()
    {
        restore();
        return readFile(path_);
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

TEST_F(RunFrames, AStoppedPictureWriteSaysNothingOnStandardError)
{
    const QImage picture = noise(800, 600, 17);
    const std::string target = box.dir + "/painting.png";
    int calls = 0;
    const std::function<bool()> keep = [&] { return ++calls < 3; };
    std::string error;
    CaughtStderr caught(box.dir + "/caught");
    const Selvo::Tools::SaveResult result = Selvo::Tools::savePng(picture, target, keep, &error);
    const std::string said = caught.text();
    EXPECT_EQ(result, Selvo::Tools::SaveResult::Stopped);
    EXPECT_EQ(said, "");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    std::vector<std::string> left = filesIn(box.dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>({"caught", "rpc", "state"})) << "a temporary file remains";
}

} // namespace

namespace {

// A w x h frame of 16-bit RGB whose white is transparent (a tRNS chunk, as
// ImageMagick writes it: `convert logo: -transparent white -depth 16 -define
// png:color-type=2 -define png:bit-depth=16`), and its 8-bit RGBA copy: the
// same colours (each 16-bit value is an 8-bit one times 257), alpha 0 where
// the frame is white, 255 elsewhere.
std::pair<TestSupport::PngPicture, TestSupport::PngPicture> transparentWhiteFrame(int w, int h, bool interlaced,
                                                                                  unsigned seed)
{
    std::mt19937 rng(seed);
    TestSupport::PngPicture deep, copy;
    deep.width = copy.width = w;
    deep.height = copy.height = h;
    deep.colour = PNG_COLOR_TYPE_RGB;
    deep.depth = 16;
    deep.interlaced = interlaced;
    deep.hasTrns = true;
    deep.trnsColour.red = deep.trnsColour.green = deep.trnsColour.blue = 65535;
    copy.colour = PNG_COLOR_TYPE_RGB_ALPHA;
    copy.depth = 8;
    for (int i = 0; i < w * h; ++i) {
        // A third of the pixels white, the others any colour.
        const bool white = rng() % 3 == 0;
        std::uint16_t c[3];
        for (std::uint16_t &v : c)
            v = static_cast<std::uint16_t>(white ? 255 : rng() % 256);
        for (std::uint16_t v : c) {
            deep.samples.push_back(static_cast<std::uint16_t>(v * 257));
            copy.samples.push_back(v);
        }
        copy.samples.push_back(c[0] == 255 && c[1] == 255 && c[2] == 255 ? 0 : 255);
    }
    return {deep, copy};
}

} // namespace

// Both roads paint a 16-bit RGB frame with a transparent colour exactly as
// its 8-bit RGBA copy, as the engine paints that copy, whatever depth the
// render program hands the plug-in (the link carries 8 bits a channel);
// a frame under 10 pixels a side comes back unchanged.
TEST_F(RunFrames, ASixteenBitFrameWithATransparentColourPaintsAsItsRgbaCopyOnBothRoads)
{
    struct Frame {
        std::string name;
        int w, h;
        bool interlaced;
    };
    const std::vector<Frame> frames = {{"big", 61, 47, false}, {"laced", 33, 20, true}, {"tiny", 7, 5, false}};
    std::vector<std::string> paths;
    std::map<std::string, std::vector<unsigned char>> copies; // A,R,G,B of each RGBA copy
    unsigned seed = 1;
    for (const Frame &f : frames) {
        const auto pair = transparentWhiteFrame(f.w, f.h, f.interlaced, seed++);
        for (const auto &named : {std::make_pair(f.name + "16", &pair.first), std::make_pair(f.name + "8", &pair.second)}) {
            const std::string path = box.dir + "/" + named.first + ".png";
            const std::string bytes = TestSupport::encodedPng(*named.second);
            ASSERT_FALSE(bytes.empty());
            writeFile(path, bytes);
            paths.push_back(path);
        }
        const QImage copy(QString::fromStdString(box.dir + "/" + f.name + "8.png"));
        ASSERT_EQ(copy.size(), QSize(f.w, f.h));
        copies[f.name] = argbOf(copy);
    }
    const std::string out = box.dir + "/out";
    std::map<std::string, std::vector<unsigned char>> firstRoad; // what the first road painted
    // The render program at every depth it hands the plug-in, the engine
    // road as it is.
    std::vector<Road> all = roads();
    for (const char *depth : {"short", "float"})
        all.push_back(roads({"--depth", depth})[0]);
    for (const Road &road : all) {
        SCOPED_TRACE(road.name + (road.options.empty() ? "" : " " + road.options.back()));
        removeTree(out);
        std::vector<std::string> args = road.options;
        args.insert(args.end(), {"--out", out});
        args.insert(args.end(), paths.begin(), paths.end());
        const RunResult e = run(road, args);
        ASSERT_EQ(e.exit, 0) << e.out << e.err;
        for (const Frame &f : frames) {
            SCOPED_TRACE(f.name);
            const std::string deep = readFile(out + "/" + f.name + "16" + road.suffix + ".png");
            const std::string copy = readFile(out + "/" + f.name + "8" + road.suffix + ".png");
            ASSERT_FALSE(copy.empty());
            EXPECT_TRUE(deep == copy) << "the 16-bit frame's painting differs from its RGBA copy's";
            const QImage painted(QString::fromStdString(out + "/" + f.name + "16" + road.suffix + ".png"));
            ASSERT_EQ(painted.size(), QSize(f.w, f.h));
            const std::vector<unsigned char> got = argbOf(painted);
            const std::vector<unsigned char> &in = copies[f.name];
            if (f.w < 10) {
                EXPECT_TRUE(got == in) << "a frame under 10 pixels did not come back unchanged";
            } else {
                EXPECT_TRUE(got == engine(in, f.w, f.h, Selvo::builtinPresets()[0].values))
                    << "not painted as the engine paints the RGBA copy";
                EXPECT_FALSE(got == in) << "not painted at all";
            }
            if (firstRoad.count(f.name))
                EXPECT_TRUE(got == firstRoad[f.name]) << "the roads disagree";
            else
                firstRoad[f.name] = got;
        }
    }
}
