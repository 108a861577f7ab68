// The render program of the main job, run as a user runs it: painted frames
// equal the engine's output for the same preset, the terminal gets progress
// and one summary line while the plug-in's standard error goes to the log,
// and unusable frames are refused with one line before anything starts.
#include "VelmoraOfxSupport.h"
#include "EngineReference.h"
#include "FrameImages.h"

#include "Presets.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <functional>
#include <regex>

extern char **environ;

using namespace VelmoraOfxTest;

namespace {

class RenderProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(childProcesses().empty()) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        unsetenv("VELMORA_FAKE_MODE");
        unsetenv("VELMORA_FAKE_PARAMS");
    }

    RunResult render(const std::vector<std::string> &args) { return run(VELMORA_OFX_RENDER, args); }

    RunResult run(const std::string &program, const std::vector<std::string> &args)
    {
        return runProgram(program, args, box.dir + "/stdout", box.dir + "/stderr");
    }

    // Starts the render program without waiting for it; its standard output
    // and error go to files of the sandbox.
    pid_t startRender(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {VELMORA_OFX_RENDER};
        all.insert(all.end(), args.begin(), args.end());
        return startProgram(all);
    }

    // Starts `all` (the program's path, then its arguments) as startRender
    // does; with `output` its standard output goes there instead.
    pid_t startProgram(std::vector<std::string> all, int output = -1)
    {
        return startWithOutputIn(std::move(all), box.dir + "/stdout", box.dir + "/stderr", output);
    }

    // Waits (bounded) for a started program; its exit status, or -1 when it
    // had to be killed or died of a signal.
    RunResult finish(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        return finishWithOutputIn(pid, box.dir + "/stdout", box.dir + "/stderr", bound);
    }

    // A frame of coarse noise, four levels a channel: a large one takes a
    // while to paint, and a picture of it (or of its inverse) seconds to
    // compress and write. Stored uncompressed, so that making it is quick.
    std::string writeNoiseFrame(const std::string &name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        unsigned seed = 12345;
        auto level = [&](int shift) { return static_cast<int>((seed >> shift) & 3) * 60; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                img.setPixel(x, y, qRgb(level(30), level(28), level(26)));
            }
        const std::string path = box.dir + "/" + name;
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG", 100));
        return path;
    }

    // A frame whose pixels follow a pattern; with alpha the pattern runs
    // through the alpha channel too.
    std::string writeFrame(const std::string &name, int w, int h, bool alpha)
    {
        QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y,
                             qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y + 91) & 255,
                                   alpha ? (x * 29 + y * 7 + 40) & 255 : 255));
        const std::string path = box.dir + "/" + name;
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    Sandbox box;
};

// The test plug-ins paint the inverse of their frame: every colour channel
// inverted, the alpha as the frame's (opaque when the frame has none).
void expectInverted(const QImage &in, const QImage &painted)
{
    ASSERT_EQ(painted.size(), in.size());
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb a = in.pixel(x, y), b = painted.pixel(x, y);
            ASSERT_EQ(qRed(b), 255 - qRed(a)) << x << "," << y;
            ASSERT_EQ(qGreen(b), 255 - qGreen(a)) << x << "," << y;
            ASSERT_EQ(qBlue(b), 255 - qBlue(a)) << x << "," << y;
            ASSERT_EQ(qAlpha(b), qAlpha(a)) << x << "," << y;
        }
}

TEST_F(RenderProgram, TwoFramesPaintAsTheEngineDoesWithProgressAndOneSummaryLine)
{
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    ASSERT_GT(presets.size(), 3u);
    const Selvo::Preset &preset = presets[3];
    const std::string opaque = writeFrame("opaque.png", 40, 30, false);
    const std::string seeThrough = writeFrame("see-through.png", 36, 28, true);
    const std::string out = box.dir + "/painted";

    const RunResult r = render({"--preset", preset.name, "--out", out, opaque, seeThrough});

    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "") << "nothing of the plug-in's chatter reaches the terminal";
    EXPECT_EQ(r.out.find("Thunk log"), std::string::npos);
    const std::string log = readFile(out + "/render.log");
    EXPECT_NE(log.find("\n* * *\nThunk log: "), std::string::npos) << "the link's notice, as it prints it: " << log;

    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "painting 2 frames; messages of the plug-in go to " + out + "/render.log");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("frame 1 of 2: " + opaque + " -> " + out +
                                                      "/opaque\\.png \\(40x30, [0-9.]+ s\\); elapsed [0-9.]+ s, "
                                                      "about [0-9.]+ s left")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("frame 2 of 2: " + seeThrough + " -> " + out +
                                                      "/see-through\\.png \\(36x28, [0-9.]+ s\\); elapsed [0-9.]+ s")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex("2 frames painted, 0 failed, [0-9]+\\.[0-9]{2} s per frame on average; images in " + out)))
        << lines[3];

    for (const std::string &frame : {opaque, seeThrough}) {
        const QImage in(QString::fromStdString(frame));
        const QImage painted(QString::fromStdString(out + "/" + frame.substr(box.dir.size() + 1)));
        ASSERT_FALSE(painted.isNull()) << frame;
        ASSERT_EQ(painted.size(), in.size());
        EXPECT_EQ(painted.hasAlphaChannel(), in.hasAlphaChannel()) << frame;
        const std::vector<unsigned char> want = engine(argbOf(in), in.width(), in.height(), preset.values);
        EXPECT_TRUE(argbOf(painted) == want) << frame << " differs from the engine's painting";
        EXPECT_FALSE(argbOf(painted) == argbOf(in)) << frame << " was not painted at all";
    }
}

TEST_F(RenderProgram, AFailedFrameGivesItsReasonAndTheLogsTailAndTheOthersGoOn)
{
    // A filter application with one parameter that answers every render
    // with a failure.
    const std::string bundle = fakeAppBundle(box, "failing");
    setenv("VELMORA_FAKE_MODE", "status", 1);
    const std::string a = writeFrame("a.png", 8, 6, false);
    const std::string b = writeFrame("b.png", 8, 6, true);
    const std::string out = box.dir + "/painted";

    const RunResult r = render({"--bundle", bundle, "--out", out, a, b});

    EXPECT_EQ(r.exit, 1);
    const std::vector<std::string> err = linesOf(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "velmora_ofx_render: " + a +
                          ": the plug-in failed the frame (status 1): Velmora Video did not paint this frame: the "
                          "filter application could not paint a 8x6 frame");
    EXPECT_NE(r.err.find("velmora_ofx_render: " + b + ": the plug-in failed"), std::string::npos) << r.err;
    // The link's notice of its log files stays in the log, which here says
    // nothing else, and out of the tail.
    EXPECT_NE(readFile(out + "/render.log").find("\n* * *\nThunk log: "), std::string::npos);
    for (const char *notice : {"* * *", "Thunk log: ", "AppLog: "})
        EXPECT_EQ(r.err.find(notice), std::string::npos) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[1].rfind("frame 1 of 2: " + a + " FAILED; elapsed ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("0 frames painted, 2 failed, ", 0), 0u) << lines[3];
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + "/a.png")));

    // A filter application that ends at its first frame: the tail shows
    // the link's own account of it.
    setenv("VELMORA_FAKE_MODE", "otherpid", 1);
    const RunResult ended = render({"--bundle", bundle, "--out", out, a});
    EXPECT_EQ(ended.exit, 1);
    const std::vector<std::string> endedErr = linesOf(ended.err);
    ASSERT_GE(endedErr.size(), 3u) << ended.err;
    EXPECT_EQ(endedErr[1], "  last lines of " + out + "/render.log:");
    EXPECT_NE(ended.err.find("has ended"), std::string::npos) << ended.err;
    for (const char *notice : {"* * *", "Thunk log: ", "AppLog: "})
        EXPECT_EQ(ended.err.find(notice), std::string::npos) << ended.err;
}

TEST_F(RenderProgram, WhatThePluginTellsTheHostEndsTheFramesReason)
{
    // A filter application that describes no parameters: the plug-in paints
    // nothing and says why through the host's message suite.
    const std::string bundle = box.makeBundle("empty", VELMORA_FAKE_APP);
    const std::string params = box.dir + "/params.txt";
    writeFile(params, "");
    setenv("VELMORA_FAKE_PARAMS", params.c_str(), 1);
    const std::string a = writeFrame("a.png", 8, 6, false);

    const RunResult r = render({"--bundle", bundle, "--out", box.dir + "/painted", a});

    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(linesOf(r.err).at(0), "velmora_ofx_render: " + a +
                                        ": the plug-in failed the frame (status 1): Velmora Video did not paint this "
                                        "frame: the filter application described no parameters");
}

TEST_F(RenderProgram, RendersAPluginAnsweringTheDefaultFromLoadAndCreateInstance)
{
    // The test effect inverts its source; here it answers load and create
    // instance as the standard's own examples do.
    setenv("TEST_OFX_ANSWERS", "load=default,create=default", 1);
    const std::string frame = writeFrame("frame.png", 12, 9, false);
    const std::string out = box.dir + "/painted";

    const RunResult r = render({"--bundle", TEST_OFX_BUNDLE, "--out", out, frame});
    unsetenv("TEST_OFX_ANSWERS");

    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const QImage in(QString::fromStdString(frame));
    ASSERT_FALSE(in.hasAlphaChannel());
    expectInverted(in, QImage(QString::fromStdString(out + "/frame.png")));
}

TEST_F(RenderProgram, UnusableFramesAreRefusedWithOneLineBeforeAnythingStarts)
{
    const std::string good = writeFrame("good.png", 8, 6, false);
    const std::string text = box.dir + "/notes.png";
    writeFile(text, "these are words, not pixels\n");
    const std::string empty = box.dir + "/empty.png";
    writeFile(empty, "");
    const std::string truncatedHeader = box.dir + "/cut.png";
    writeFile(truncatedHeader, readFile(good).substr(0, 12));
    // Whole header, pixel data cut off halfway.
    const std::string cutOff = box.dir + "/cut-off.png";
    const std::string noisy = readFile(writeFrame("noisy.png", 64, 48, true));
    writeFile(cutOff, noisy.substr(0, noisy.size() / 2));
    const std::string folder = box.dir + "/folder.png";
    mkdir(folder.c_str(), 0700);
    const std::string missing = box.dir + "/missing.png";
    const std::string twin = box.dir + "/twin";
    mkdir(twin.c_str(), 0700);
    copyFile(good, twin + "/good.png", 0644);
    const std::string out = box.dir + "/painted";

    struct Case {
        std::vector<std::string> frames;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{missing}, missing + ": no such file"},
        {{good, missing}, missing + ": no such file"},
        {{text}, text + ": not a PNG image"},
        {{empty}, empty + ": not a PNG image"},
        {{truncatedHeader}, truncatedHeader + ": not a readable PNG image"},
        {{good, cutOff}, cutOff + ": not a readable PNG image"},
        {{folder}, folder + ": is a folder, not a PNG image"},
        {{good, twin + "/good.png"}, good + " and " + twin + "/good.png would both be written to " + out + "/good.png"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--out", out};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const RunResult r = render(args);
        EXPECT_EQ(r.exit, 2) << c.line;
        EXPECT_EQ(r.err, "velmora_ofx_render: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out))) << "nothing was started for " << c.line;
    }

    // A frame inside the output folder would be replaced by its painting.
    const std::string inside = box.dir + "/good-copy.png";
    copyFile(good, inside, 0644);
    for (const std::string &folder : {box.dir, box.dir + "/./"}) {
        const RunResult r = render({"--out", folder, inside});
        EXPECT_EQ(r.exit, 2) << folder;
        EXPECT_EQ(r.err, "velmora_ofx_render: " + inside +
                             " would be overwritten by its own painting; choose another output folder\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(inside), readFile(good)) << "the frame itself is untouched";
    }
}

TEST_F(RenderProgram, ListsThePresetsAndRefusesAnUnknownOne)
{
    const RunResult list = render({"--list"});
    EXPECT_EQ(list.exit, 0);
    EXPECT_EQ(list.err, "");
    std::string names;
    for (const Selvo::Preset &p : Selvo::builtinPresets())
        names += p.name + "\n";
    EXPECT_EQ(list.out, names);

    const std::string frame = writeFrame("f.png", 4, 4, false);
    const std::string out = box.dir + "/painted";
    const RunResult r = render({"--preset", "Pointillist Sunset", "--out", out, frame});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "velmora_ofx_render: no preset 'Pointillist Sunset'; --list shows them\n");
    EXPECT_EQ(r.out, "") << "nothing is announced as painting";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + "/f.png")));

    // Names as people type them: any letter case, the "SELVO " prefix left
    // out or not.
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    ASSERT_GT(presets.size(), 3u);
    const Selvo::Preset &preset = presets[3];
    ASSERT_EQ(preset.name.rfind("SELVO ", 0), 0u) << preset.name;
    const std::string bare = QString::fromStdString(preset.name.substr(6)).toLower().toStdString();
    const std::string larger = writeFrame("g.png", 24, 18, false);
    const QImage in(QString::fromStdString(larger));
    const std::vector<unsigned char> want = engine(argbOf(in), in.width(), in.height(), preset.values);
    ASSERT_FALSE(want == engine(argbOf(in), in.width(), in.height(), presets[0].values))
        << "the frame tells the presets apart";
    const std::string shouted = " " + QString::fromStdString(preset.name).toUpper().toStdString();
    for (const std::string &typed : {bare, "selvo " + bare, shouted}) {
        const RunResult typedRun = render({"--preset", typed, "--out", out, larger});
        ASSERT_EQ(typedRun.exit, 0) << typed << ": " << typedRun.err;
        const QImage painted(QString::fromStdString(out + "/g.png"));
        EXPECT_TRUE(argbOf(painted) == want) << typed << " did not paint with " << preset.name;
    }
}

// An environment variable set for one test and put back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name)
    {
        if (const char *was = getenv(name)) {
            had_ = true;
            was_ = was;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, was_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_ = false;
    std::string was_;
};

// The filter application lists the presets in its user's language, which
// the user's settings file chooses; the untranslated names, which the
// engine road and the README use, work as well as the names it shows.
TEST_F(RenderProgram, APresetIsFoundByItsUntranslatedNameInEveryLanguage)
{
    // The user's settings and the system's live in the sandbox.
    const std::string config = box.dir + "/config";
    const ScopedEnv home("HOME", box.dir + "/home");
    const ScopedEnv userConfig("XDG_CONFIG_HOME", config);
    const ScopedEnv systemConfig("XDG_CONFIG_DIRS", box.dir + "/system-config");
    ASSERT_EQ(std::system(("mkdir -p '" + config + "/SELVO' '" + box.dir + "/home'").c_str()), 0);

    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    ASSERT_GT(presets.size(), 3u);
    ASSERT_EQ(presets[0].name, "Default");
    const std::string frame = writeFrame("g.png", 24, 18, false);
    const QImage in(QString::fromStdString(frame));
    const std::string out = box.dir + "/painted";

    for (const char *language : {"de", "fr", "ru"}) {
        SCOPED_TRACE(language);
        writeFile(config + "/SELVO/Velmora Video.conf", std::string("[General]\nLangNo=") + language + "\n");
        const RunResult list = render({"--list"});
        ASSERT_EQ(list.exit, 0) << list.err;
        const std::vector<std::string> shown = linesOf(list.out);
        ASSERT_EQ(shown.size(), presets.size()) << list.out;
        ASSERT_NE(shown[0], "Default") << "the plug-in does not show the language's names";

        // Typed names of the default preset and of another one, each
        // painting as the engine paints with that preset.
        const std::vector<std::pair<std::string, const Selvo::Preset *>> typed = {
            {"Default", &presets[0]},
            {"SELVO default", &presets[0]},
            {shown[0], &presets[0]},
            {QString::fromStdString(shown[0]).toUpper().toStdString(), &presets[0]},
            {presets[3].name, &presets[3]},
        };
        for (const auto &t : typed) {
            SCOPED_TRACE(t.first);
            removeTree(out);
            const RunResult r = render({"--preset", t.first, "--out", out, frame});
            ASSERT_EQ(r.exit, 0) << r.err;
            const QImage painted(QString::fromStdString(out + "/g.png"));
            EXPECT_TRUE(argbOf(painted) == engine(argbOf(in), in.width(), in.height(), t.second->values))
                << "not painted with " << t.second->name;
        }
        const RunResult unknown = render({"--preset", "Pointillist Sunset", "--out", out, frame});
        EXPECT_EQ(unknown.exit, 2);
        EXPECT_EQ(unknown.err, "velmora_ofx_render: no preset 'Pointillist Sunset'; --list shows them\n");
    }
}

// "--" ends the options: a frame whose name begins with "-" paints, on both
// roads; without it such a name is an option.
TEST_F(RenderProgram, AFrameNamedLikeAnOptionPaintsAfterTheEndOfOptions)
{
    const std::string frame = writeFrame("-a.png", 12, 9, false);
    const QImage in(QString::fromStdString(frame));
    const std::string out = box.dir + "/painted";
    struct Road {
        std::vector<std::string> command;
        std::string picture;
    };
    std::vector<Road> roads = {{{VELMORA_OFX_RENDER, "--bundle", TEST_OFX_BUNDLE}, "-a.png"}};
#ifdef VELMORA_PAINT
    roads.push_back({{VELMORA_PAINT}, "-a-default.png"});
#endif
    for (const Road &road : roads) {
        SCOPED_TRACE(road.command[0]);
        removeTree(out);
        // Run from the sandbox, so that the frame's name as given begins
        // with "-".
        std::vector<std::string> all = {"/usr/bin/env", "-C", box.dir};
        all.insert(all.end(), road.command.begin(), road.command.end());
        all.insert(all.end(), {"--out", out, "--", "-a.png"});
        const RunResult r = finish(startProgram(all));
        ASSERT_EQ(r.exit, 0) << r.err;
        const QImage painted(QString::fromStdString(out + "/" + road.picture));
        ASSERT_EQ(painted.size(), in.size()) << r.out;
        if (road.command[0] == VELMORA_OFX_RENDER)
            expectInverted(in, painted);
        else
            EXPECT_TRUE(argbOf(painted) == engine(argbOf(in), in.width(), in.height(),
                                                  Selvo::builtinPresets()[0].values));
    }
    // Before "--" the name is an option the render program does not know.
    std::vector<std::string> all = {"/usr/bin/env", "-C", box.dir, VELMORA_OFX_RENDER, "--out", out, "-a.png"};
    const RunResult r = finish(startProgram(all));
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "velmora_ofx_render: unknown option -a.png; --help shows the usage\n");
}

TEST_F(RenderProgram, WrongArgumentsAreOneLineAndHelpIsNotAnError)
{
    const std::string frame = writeFrame("f.png", 4, 4, false);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no frames to paint; --help shows the usage"},
        {{"--depth", "double", frame}, "--depth is byte, short or float, not 'double'"},
        {{"--set", "23", frame}, "--set wants ID=VALUE, not '23'"},
        {{"--set", "23=fast", frame}, "--set wants ID=VALUE, not '23=fast'"},
        {{"--frobnicate", frame}, "unknown option --frobnicate; --help shows the usage"},
        {{frame, "--out"}, "--out wants a value; --help shows the usage"},
    };
    for (const auto &c : cases) {
        const RunResult r = render(c.first);
        EXPECT_EQ(r.exit, 2) << c.second;
        EXPECT_EQ(r.err, "velmora_ofx_render: " + c.second + "\n");
    }
    const std::string notAFolder = box.dir + "/taken";
    writeFile(notAFolder, "a file where the output folder should be\n");
    const RunResult taken = render({"--out", notAFolder, frame});
    EXPECT_EQ(taken.exit, 1);
    EXPECT_EQ(taken.err, "velmora_ofx_render: cannot create the output folder " + notAFolder + ": Not a directory\n");

    const RunResult help = render({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out.rfind("usage: velmora_ofx_render", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
}

// --set takes only a finite number within the range the filter
// application declared for the parameter (the plug-in's host parameter
// carries it): the ends are taken, anything else is refused before
// anything is painted, naming the parameter and its range, and the run
// leaves no folder or file that it made. The real filter application's
// Vivid stroke (id 8, 0 to 100), and a description of every kind that the
// plug-in defines.
TEST_F(RenderProgram, ASetValueMustBeOneTheParameterHolds)
{
    const std::string frame = writeFrame("f.png", 8, 6, false);
    const std::string params = box.dir + "/described.txt";
    writeFile(params, "param\n{\n    id 2\n    name \"Amount\"\n    type slider\n    def 25\n    min -10\n"
                      "    max 250\n}\n"
                      "param\n{\n    id 3\n    name \"Turn\"\n    type angle\n    def 30\n    min 0\n    max 10\n}\n"
                      "param\n{\n    id 4\n    name \"Flag\"\n    type checkbox\n    def false\n}\n"
                      "param\n{\n    id 5\n    name \"Kind\"\n    type combobox\n    def 1\n"
                      "    values \"A|B|C\"\n}\n"
                      "param\n{\n    id 6\n    name \"Tint\"\n    type color\n    def 16711680\n}\n"
                      "param\n{\n    id 7\n    name \"Plain\"\n    type slider\n    def 7\n}\n"
                      "param\n{\n    id 9\n    name \"Reset\"\n    type button\n    caption \"Do it\"\n}\n");
    const std::string described = box.makeBundle("described", VELMORA_FAKE_APP);
    struct Case {
        std::string bundle, set;
        std::string refusal; // empty: the value is taken and the frame painted
    };
    const std::string real = VELMORA_OFX_BUNDLE;
    // The refusal of a value out of the range of parameter `id`.
    auto outOf = [](const std::string &parameter, const std::string &range, const std::string &value) {
        return "--set " + parameter + " wants " + range + ", not '" + value + "'";
    };
    const std::string vivid = "8 (Vivid stroke)", amount = "2 (Amount)", number = "a number from ";
    const std::vector<Case> cases = {
        {real, "8=0", ""},
        {real, "8=100", ""},
        {real, "8=100.0", ""},
        {real, "8=1000000", outOf(vivid, number + "0 to 100", "1000000")},
        {real, "8=100.001", outOf(vivid, number + "0 to 100", "100.001")},
        {real, "8=-5", outOf(vivid, number + "0 to 100", "-5")},
        {real, "8=-0.001", outOf(vivid, number + "0 to 100", "-0.001")},
        {real, "8=nan", outOf(vivid, number + "0 to 100", "nan")},
        {real, "8=inf", outOf(vivid, number + "0 to 100", "inf")},
        {real, "8=-inf", outOf(vivid, number + "0 to 100", "-inf")},
        {real, "8=1e400", outOf(vivid, number + "0 to 100", "1e400")},
        {described, "2=-10", ""},
        {described, "2=250", ""},
        {described, "2=250.5", outOf(amount, number + "-10 to 250", "250.5")},
        {described, "2=-10.5", outOf(amount, number + "-10 to 250", "-10.5")},
        // An angle's range is the plug-in's, whatever the description says.
        {described, "3=-180", ""},
        {described, "3=180", ""},
        {described, "3=181", outOf("3 (Turn)", number + "-180 to 180", "181")},
        {described, "4=0", ""},
        {described, "4=1", ""},
        {described, "4=2", outOf("4 (Flag)", "a whole number from 0 to 1", "2")},
        {described, "4=0.5", outOf("4 (Flag)", "a whole number from 0 to 1", "0.5")},
        // A choice by the index of its item, from 0.
        {described, "5=2", ""},
        {described, "5=3", outOf("5 (Kind)", "a whole number from 0 to 2", "3")},
        {described, "5=-1", outOf("5 (Kind)", "a whole number from 0 to 2", "-1")},
        {described, "5=1.5", outOf("5 (Kind)", "a whole number from 0 to 2", "1.5")},
        {described, "6=1", "--set 6 (Tint) holds 3 numbers; --set gives one"},
        // A slider described without a range: the plug-in's 0 to 100.
        {described, "7=100", ""},
        {described, "7=101", outOf("7 (Plain)", number + "0 to 100", "101")},
        {described, "9=1", "no parameter with id 9"},
        {described, "1=1", "no parameter with id 1"},
    };
    setenv("VELMORA_FAKE_PARAMS", params.c_str(), 1);
    const std::string parent = box.dir + "/new", out = parent + "/painted";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        removeTree(parent);
        const RunResult r = render({"--bundle", c.bundle, "--set", c.set, "--out", out, frame});
        if (c.refusal.empty()) {
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(QImage(QString::fromStdString(out + "/f.png")).size(), QSize(8, 6));
            continue;
        }
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, "velmora_ofx_render: " + c.refusal + "\n");
        EXPECT_EQ(r.out, "") << "nothing is announced as painting";
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(parent))) << "the run left the folders it made";
    }

    // Not a number at all: refused with the usage's words before the
    // plug-in is loaded.
    for (const std::string garbage : {"8=", "8=abc", "8=5x", "8= "}) {
        const RunResult r = render({"--set", garbage, "--out", out, frame});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, "velmora_ofx_render: --set wants ID=VALUE, not '" + garbage + "'\n");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(parent))) << garbage;
    }
}

// The main job's script: a cmake that configures fine, records every call
// and does `onBuild` for a build, so that a test sees whether anything was
// built.
std::string fakeCmake(const std::string &dir, const std::string &onBuild)
{
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    writeFile(bin + "/cmake", "#!/bin/sh\n"
                              "echo \"$*\" >>'" + dir + "/cmake-calls'\n"
                              "case \" $* \" in *\" --build \"*) " + onBuild + " ;; esac\n"
                              "exit 0\n");
    chmod((bin + "/cmake").c_str(), 0755);
    return bin;
}

// The script as a shell line: `bin` (a fake cmake) first on the path, the
// build folder and the paintings in `dir`, `options`, then `frame`; `shell`
// runs it ("exec bash" in place of the calling shell).
std::string paintScriptCommand(const std::string &bin, const std::string &dir, const std::string &options,
                               const std::string &frame, const std::string &shell = "bash")
{
    return "PATH='" + bin + "':\"$PATH\" BUILD_DIR='" + dir + "/build' " + shell + " '" + VELMORA_PAINT_SCRIPT +
           "' " + options + " -o '" + dir + "/painted' '" + frame + "'";
}

// The main job's script builds quietly, but a build that fails shows why.
TEST_F(RenderProgram, PaintScriptShowsWhyItsBuildFailed)
{
    // Every build fails with a compiler's complaint.
    const std::string bin = fakeCmake(box.dir, "echo 'main.cpp:1:1: error: the compiler stopped here'; exit 1");
    const std::string frame = writeFrame("f.png", 4, 4, false);
    for (const std::string &mode : {std::string(), std::string("--engine")}) {
        const std::string cmd = paintScriptCommand(bin, box.dir, mode, frame) + " >'" + box.dir + "/stdout' 2>'" +
                                box.dir + "/stderr'";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << mode << ": " << rc;
        const std::string err = readFile(box.dir + "/stderr");
        EXPECT_NE(err.find("paint.sh: building "), std::string::npos) << mode << ": " << err;
        EXPECT_NE(err.find("main.cpp:1:1: error: the compiler stopped here"), std::string::npos) << mode << ": "
                                                                                                << err;
        EXPECT_EQ(readFile(box.dir + "/stdout"), "") << mode;
    }
}

// Whether the program has a file of `dir` open for writing other than its
// log: a painting being written (its temporary file has no name yet).
bool writingInto(pid_t pid, const std::string &dir)
{
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : filesIn(fdDir)) {
        char target[4096];
        const ssize_t n = readlink((fdDir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string t(target, static_cast<size_t>(n));
        if (t.rfind(dir + "/", 0) == 0 && t.find("render.log") == std::string::npos)
            return true;
    }
    return false;
}

bool decodesCompletely(const std::string &path)
{
    QImageReader reader(QString::fromStdString(path));
    return !reader.read().isNull();
}

// The process number the stand-in filter application wrote to its journal.
pid_t fakeAppPid(const std::string &journal)
{
    const std::string text = readFile(journal);
    const auto at = text.find("start pid=");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stoi(text.substr(at + 10)));
}

// How soon a stop must take effect, from the signal to the program's end:
// generous for a run that has only to leave its frame and end the filter
// application (a tenth of a second here), and well short of writing the
// large noise frame's picture (about five seconds).
constexpr std::chrono::seconds kStopTakesEffect{2};

TEST_F(RenderProgram, AStopSignalEndsTheRunCleanlyAtEveryMoment)
{
    const std::string bundle = fakeAppBundle(box, "fake");
    const std::string journal = box.dir + "/journal";
    setenv("VELMORA_FAKE_JOURNAL", journal.c_str(), 1);
    const std::string small = writeFrame("small.png", 16, 12, false);
    const std::string other = writeFrame("other.png", 12, 10, true);
    const std::string large = writeNoiseFrame("large.png", 4000, 3000);
    const std::string out = box.dir + "/painted";
    // A render that does not return after a stop is waited for this long.
    constexpr std::chrono::seconds kRenderBound{10};

    struct Case {
        const char *moment;
        int signal;
        const char *mode;   // VELMORA_FAKE_MODE
        const char *delay;  // VELMORA_FAKE_RENDER_MS
        std::vector<std::string> frames;
        std::function<bool(pid_t)> marker; // when to send the signal
        std::vector<std::string> painted;  // complete pictures expected afterwards
        int paintedCount;
        bool renderHeld = false; // the filter application ignores the stop and never answers
    };
    const std::vector<Case> cases = {
        {"before the first frame", SIGTERM, "ok", "60000", {small, other},
         [&](pid_t) { return !filesIn(box.rpcDir).empty() && fakeAppPid(journal) != 0; }, {}, 0},
        {"in the middle of a frame that never ends", SIGINT, "silent", "0", {small, other},
         [&](pid_t) { return readFile(journal).find("render unanswered") != std::string::npos; }, {}, 0},
        {"while a picture is written", SIGHUP, "ok", "0", {large},
         [&](pid_t pid) { return writingInto(pid, out); }, {}, 0},
        {"after a frame, with the next one under way", SIGINT, "ok", "0", {small, large},
         [&](pid_t) { return readFile(box.dir + "/stdout").find("frame 1 of 2") != std::string::npos; },
         {"small.png"}, 1},
        {"in a render the filter application holds, ignoring the stop", SIGTERM, "stubborn", "0", {small, other},
         [&](pid_t) { return readFile(journal).find("render unanswered") != std::string::npos; }, {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment);
        removeTree(out);
        mkdir(out.c_str(), 0700);
        // A picture from an earlier run that an interrupted write must not
        // destroy.
        const std::string earlier = readFile(small);
        writeFile(out + "/large.png", earlier);
        unlink(journal.c_str());
        setenv("VELMORA_FAKE_MODE", c.mode, 1);
        setenv("VELMORA_FAKE_RENDER_MS", c.delay, 1);
        std::vector<std::string> args = {"--bundle", bundle, "--out", out};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const pid_t pid = startRender(args);
        ASSERT_TRUE(eventually([&] { return c.marker(pid); }, std::chrono::milliseconds(30000)));
        const pid_t app = fakeAppPid(journal);
        ASSERT_GT(app, 0) << "the filter application runs";
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, c.signal), 0);
        const RunResult r = finish(pid);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);

        EXPECT_EQ(r.exit, 128 + c.signal) << r.err;
        const std::string name = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(r.err, c.renderHeld ? "velmora_ofx_render: stopped by " + name +
                                            "; the plug-in did not return from its render within 10 s, so the "
                                            "program ends without it\n"
                                      : "velmora_ofx_render: stopped by " + name + "; " +
                                            std::to_string(c.paintedCount) + " of " +
                                            std::to_string(c.frames.size()) + " frames painted\n");
        const std::chrono::milliseconds bound =
            kStopTakesEffect + (c.renderHeld ? kRenderBound : std::chrono::seconds(0));
        EXPECT_LT(took.count(), bound.count()) << "ms from the signal to the program's end";
        EXPECT_EQ(r.out.find(" frames painted, "), std::string::npos) << "no summary after a stop: " << r.out;
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        const bool appEnded = eventually([&] { return kill(app, 0) != 0; }, std::chrono::milliseconds(3000));
        EXPECT_TRUE(appEnded) << "the filter application still runs";
        if (!appEnded)
            kill(app, SIGKILL);
        EXPECT_EQ(readFile(out + "/large.png"), earlier) << "the earlier picture was replaced";
        std::vector<std::string> pictures;
        for (const std::string &f : filesIn(out)) {
            if (f == "render.log" || f == "large.png")
                continue;
            pictures.push_back(f);
            EXPECT_TRUE(decodesCompletely(out + "/" + f)) << f << " is not a complete picture";
        }
        EXPECT_EQ(pictures, c.painted);
    }
    unsetenv("VELMORA_FAKE_JOURNAL");
    unsetenv("VELMORA_FAKE_RENDER_MS");
}

// A closed output pipe (`| head -1`) does not end a run: the lines are a
// report, the pictures are the job. Both roads paint every frame without
// their lines, and the render program ends the filter application and
// removes the link's files as after any run.
TEST_F(RenderProgram, AClosedOutputPipeLeavesThePicturesToCome)
{
    const std::string bundle = fakeAppBundle(box, "fake");
    const std::vector<std::string> frames = {writeFrame("a.png", 16, 12, false), writeFrame("b.png", 12, 10, true),
                                             writeFrame("c.png", 8, 6, false)};
    const std::string out = box.dir + "/painted";
    struct Road {
        std::vector<std::string> command;
        std::vector<std::string> pictures;
    };
    std::vector<Road> roads = {{{VELMORA_OFX_RENDER, "--bundle", bundle}, {"a.png", "b.png", "c.png"}}};
#ifdef VELMORA_PAINT
    roads.push_back({{VELMORA_PAINT}, {"a-default.png", "b-default.png", "c-default.png"}});
#endif
    for (Road &road : roads) {
        SCOPED_TRACE(road.command[0]);
        removeTree(out);
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        // Nobody reads: the first line written breaks the pipe.
        close(pipeEnds[0]);
        road.command.insert(road.command.end(), {"--out", out});
        road.command.insert(road.command.end(), frames.begin(), frames.end());
        const pid_t pid = startProgram(road.command, pipeEnds[1]);
        close(pipeEnds[1]);
        const RunResult r = finish(pid);

        EXPECT_EQ(r.exit, 0) << "ended by a signal (-1) or a failure: " << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> pictures;
        for (const std::string &f : filesIn(out))
            if (f != "render.log") {
                pictures.push_back(f);
                EXPECT_TRUE(decodesCompletely(out + "/" + f)) << f << " is not a complete picture";
            }
        std::sort(pictures.begin(), pictures.end());
        EXPECT_EQ(pictures, road.pictures);
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
    }
}

// Test effects that take only RGBA images, or only float images, and fail
// a render handed anything else: the host converts the frame to what they
// take and the painting back.
TEST_F(RenderProgram, EachPlugInGetsOnlyImagesItDeclared)
{
    const std::string opaque = writeFrame("opaque.png", 14, 9, false);
    const std::string seeThrough = writeFrame("see-through.png", 11, 7, true);
    const std::string out = box.dir + "/painted";
    struct Case {
        const char *bundle;
        std::vector<std::string> options;
        std::string frame;
        bool depthsInContext; // declared when described in the filter context
    };
    const std::vector<Case> cases = {
        {TEST_PICKY_RGBA_BUNDLE, {}, opaque, false},
        {TEST_PICKY_RGBA_BUNDLE, {"--depth", "short"}, opaque, false},
        {TEST_PICKY_RGBA_BUNDLE, {}, seeThrough, false},
        {TEST_PICKY_FLOAT_BUNDLE, {}, opaque, false},
        {TEST_PICKY_FLOAT_BUNDLE, {"--depth", "short"}, seeThrough, false},
        {TEST_PICKY_FLOAT_BUNDLE, {"--depth", "float"}, opaque, false},
        {TEST_PICKY_FLOAT_BUNDLE, {}, seeThrough, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + " " + c.frame + (c.options.empty() ? "" : " " + c.options[1]) +
                     (c.depthsInContext ? " (depths in context)" : ""));
        if (c.depthsInContext)
            setenv("TEST_PICKY_DEPTHS_IN_CONTEXT", "1", 1);
        else
            unsetenv("TEST_PICKY_DEPTHS_IN_CONTEXT");
        std::vector<std::string> args = {"--bundle", c.bundle, "--out", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.frame);
        const RunResult r = render(args);
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const QImage in(QString::fromStdString(c.frame));
        const QImage painted(QString::fromStdString(out + "/" + c.frame.substr(box.dir.size() + 1)));
        EXPECT_EQ(painted.hasAlphaChannel(), in.hasAlphaChannel());
        expectInverted(in, painted);
    }

    unsetenv("TEST_PICKY_DEPTHS_IN_CONTEXT");

    // Clips that take only alpha images: no colour frame can become one.
    setenv("TEST_PICKY_ALPHA_ONLY", "1", 1);
    const RunResult r = render({"--bundle", TEST_PICKY_RGBA_BUNDLE, "--out", out, opaque});
    unsetenv("TEST_PICKY_ALPHA_ONLY");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(linesOf(r.err).at(0), "velmora_ofx_render: " + opaque +
                                        ": the plug-in's Source clip takes only OfxImageComponentAlpha images");
}

// The estimate of the time left comes from the frames' own painting times:
// after a large slow frame a tiny one is not expected to take as long.
TEST_F(RenderProgram, TheTimeLeftFollowsTheFramesSizes)
{
    const std::string bundle = fakeAppBundle(box, "fake");
    setenv("VELMORA_FAKE_RENDER_MS", "800", 1);
    const std::string large = writeFrame("large.png", 400, 300, false);
    const std::string tiny = writeFrame("tiny.png", 4, 3, false);

    const RunResult r = render({"--bundle", bundle, "--out", box.dir + "/painted", large, tiny});
    unsetenv("VELMORA_FAKE_RENDER_MS");

    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[1], m, std::regex("\\(400x300, ([0-9.]+) s\\).*about ([0-9.]+) s left")))
        << lines[1];
    EXPECT_GE(std::stod(m[1]), 0.8);
    // 12 of 120012 pixels are left.
    EXPECT_LT(std::stod(m[2]), 0.1) << lines[1];
}

TEST_F(RenderProgram, PaintScriptRefusesOptionsOfTheOtherRoadBeforeBuilding)
{
    const std::string bin = fakeCmake(box.dir, "exit 1");
    const std::string frame = writeFrame("f.png", 4, 4, false);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-t 2", "-t sets the engine's threads; it applies only with --engine"},
        {"--engine --depth float", "--depth sets the images handed to the plug-in; it does not apply with --engine"},
        {"--depth double", "--depth is byte, short or float, not 'double'"},
        {"--engine -t abc", "-t wants a whole number from 0 (one per core) to 1024, not 'abc'"},
        {"--engine -t -3", "-t wants a whole number from 0 (one per core) to 1024, not '-3'"},
    };
    for (const auto &c : cases) {
        unlink((box.dir + "/cmake-calls").c_str());
        const std::string cmd = paintScriptCommand(bin, box.dir, c.first, frame) + " >'" + box.dir + "/stdout' 2>'" +
                                box.dir + "/stderr'";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << c.first << ": " << rc;
        EXPECT_EQ(readFile(box.dir + "/stderr"), "paint.sh: " + c.second + "\n") << c.first;
        EXPECT_EQ(readFile(box.dir + "/stdout"), "") << c.first;
        EXPECT_EQ(readFile(box.dir + "/cmake-calls"), "") << c.first << ": something was configured or built";
    }
}

TEST_F(RenderProgram, PaintScriptEndsItsBuildWhenStopped)
{
    // A build that runs until it is ended, noting its process number.
    const std::string bin = fakeCmake(box.dir, "echo $$ >'" + box.dir + "/build-pid'; exec sleep 60");
    const std::string frame = writeFrame("f.png", 4, 4, false);
    const std::string script = box.dir + "/run.sh";
    writeFile(script, paintScriptCommand(bin, box.dir, "", frame, "exec bash") + "\n");
    const pid_t pid = startProgram({"/bin/sh", script});
    ASSERT_TRUE(eventually([&] { return !readFile(box.dir + "/build-pid").empty(); }, std::chrono::milliseconds(60000)));
    const pid_t build = static_cast<pid_t>(std::stoi(readFile(box.dir + "/build-pid")));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const RunResult r = finish(pid);
    EXPECT_EQ(r.exit, 143) << r.err;
    EXPECT_TRUE(eventually([&] { return kill(build, 0) != 0; }, std::chrono::milliseconds(5000)))
        << "the build still runs";
}

#ifdef VELMORA_PAINT
// The engine road (velmora_paint, behind paint.sh --engine) follows the
// frame rules of the plug-in road.
TEST_F(RenderProgram, TheEngineRoadRefusesTheSameFramesWithTheSameReasons)
{
    const std::string good = writeFrame("good.png", 16, 12, false);
    const std::string missing = box.dir + "/missing.png";
    const std::string jpeg = box.dir + "/photo.png";
    ASSERT_TRUE(QImage(QString::fromStdString(good)).save(QString::fromStdString(jpeg), "JPG"));
    const std::string cutOff = box.dir + "/cut-off.png";
    const std::string noisy = readFile(writeFrame("noisy.png", 64, 48, true));
    writeFile(cutOff, noisy.substr(0, noisy.size() / 2));
    const std::string twin = box.dir + "/twin";
    mkdir(twin.c_str(), 0700);
    copyFile(good, twin + "/good.png", 0644);
    const std::string out = box.dir + "/painted";

    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{good, missing}, missing + ": no such file"},
        {{jpeg}, jpeg + ": not a PNG image"},
        {{good, cutOff}, cutOff + ": not a readable PNG image"},
        {{good, twin + "/good.png"},
         good + " and " + twin + "/good.png would both be written to " + out + "/good-default.png"},
        {{"--threads", "abc", good}, "--threads wants a whole number from 0 (one per core) to 1024, not 'abc'"},
        {{"--threads", "-3", good}, "--threads wants a whole number from 0 (one per core) to 1024, not '-3'"},
        {{"--preset", "Pointillist Sunset", good}, "no preset 'Pointillist Sunset'; --list shows them"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--out", out};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const RunResult r = run(VELMORA_PAINT, args);
        EXPECT_EQ(r.exit, 2) << c.second;
        EXPECT_EQ(r.err, "velmora_paint: " + c.second + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out))) << "nothing was started for " << c.second;
    }

    // An opaque frame comes out as an opaque picture, a see-through one
    // keeps its alpha.
    const std::string seeThrough = writeFrame("see-through.png", 16, 12, true);
    const RunResult r = run(VELMORA_PAINT, {"--out", out, good, seeThrough});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const QImage opaquePainting(QString::fromStdString(out + "/good-default.png"));
    const QImage seeThroughPainting(QString::fromStdString(out + "/see-through-default.png"));
    ASSERT_FALSE(opaquePainting.isNull());
    ASSERT_FALSE(seeThroughPainting.isNull());
    EXPECT_FALSE(opaquePainting.hasAlphaChannel());
    EXPECT_TRUE(seeThroughPainting.hasAlphaChannel());
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    const QImage in(QString::fromStdString(good));
    EXPECT_TRUE(argbOf(opaquePainting) == engine(argbOf(in), in.width(), in.height(), presets[0].values));
}

TEST_F(RenderProgram, TheEngineRoadEndsAtOnceWhenStopped)
{
    const std::string frame = writeNoiseFrame("large.png", 1200, 900);
    const std::string out = box.dir + "/painted";
    const pid_t pid = startProgram({VELMORA_PAINT, "--out", out, frame});
    // The output folder is made just before the painting starts.
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(QString::fromStdString(out)); },
                           std::chrono::milliseconds(30000)));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const RunResult r = finish(pid, std::chrono::seconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopTakesEffect) << "the stop took effect late";
    EXPECT_EQ(r.exit, 130);
    EXPECT_EQ(r.err, "velmora_paint: stopped by SIGINT; 0 of 1 frames painted\n");
    EXPECT_TRUE(filesIn(out).empty());

    // A stop while the picture is written: the earlier picture under its
    // name stays as it was, and no part of the new one is left.
    const std::string earlier = readFile(frame);
    writeFile(out + "/large-default.png", earlier);
    const pid_t writer = startProgram({VELMORA_PAINT, "--out", out, frame});
    ASSERT_TRUE(eventually([&] { return writingInto(writer, out); }, std::chrono::milliseconds(60000)));
    const auto writeSignalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(writer, SIGTERM), 0);
    const RunResult w = finish(writer);
    EXPECT_LT(std::chrono::steady_clock::now() - writeSignalled, kStopTakesEffect) << "the stop took effect late";
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"large-default.png"});
    EXPECT_TRUE(readFile(out + "/large-default.png") == earlier) << "the earlier picture was replaced";
    EXPECT_EQ(w.exit, 143);
    EXPECT_EQ(w.err, "velmora_paint: stopped by SIGTERM; 0 of 1 frames painted\n");
}
#endif

} // namespace
