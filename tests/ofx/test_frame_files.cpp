// The files of the main job's two roads (the render program and, when
// built, velmora_paint) where the system says no: a full disk and a
// file-size limit, frames that are not regular files, names with control
// characters or in another encoding than UTF-8, links planted by another
// user, and a folder that does not tell letter case apart. Each failure is
// made real: a small tmpfs in a private mount namespace, RLIMIT_FSIZE, a
// FIFO, a second user, a FAT image.
#include "VelmoraOfxSupport.h"
#include "FrameImages.h"
#include "RenderRoads.h"
#include "../support/FailingFile.h"
#include "../support/OtherUser.h"

#include "FrameFiles.h"
#include "ShownNames.h"
#include "StopSignals.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <sstream>

using namespace VelmoraOfxTest;

namespace {

// The roads with the test effect on the render program, which paints in its
// own process (the file handling is the program's, whatever the plug-in).
std::vector<Road> testEffectRoads()
{
    return roads({"--bundle", TEST_OFX_BUNDLE});
}

// Paths here are bytes, as the programs take them; Qt's names are not.
bool decodesCompletely(const std::string &path)
{
    const std::string bytes = readFile(path);
    return !bytes.empty() && !QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()),
                                               static_cast<int>(bytes.size()), "PNG")
                                  .isNull();
}

// Names in a folder, sorted.
std::vector<std::string> sortedFilesIn(const std::string &dir)
{
    std::vector<std::string> names = filesIn(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether every byte of `text` may go to a terminal: no control character
// but the newlines that end the lines.
bool noControlCharacters(const std::string &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7f;
    });
}

class FrameFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(childProcesses().empty()) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
    }

    // Runs `road` over `frames` into `out` with `before` in front of the
    // program (a command that sets a limit and then runs it).
    RunResult paint(const Road &road, const std::string &out, const std::vector<std::string> &frames,
                    const std::vector<std::string> &before = {}, std::chrono::milliseconds bound =
                                                                      std::chrono::milliseconds(60000))
    {
        std::vector<std::string> all = before;
        all.push_back(road.program);
        all.insert(all.end(), road.options.begin(), road.options.end());
        all.insert(all.end(), {"--out", out});
        all.insert(all.end(), frames.begin(), frames.end());
        const pid_t pid = startWithOutputIn(all, box.dir + "/stdout", box.dir + "/stderr");
        return finishWithOutputIn(pid, box.dir + "/stdout", box.dir + "/stderr", bound);
    }

    std::string save(const QImage &image, const std::string &name)
    {
        const std::string path = box.dir + "/" + name;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG")) << path;
        writeFile(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return path;
    }

    Sandbox box;
};

// ---- a full disk and a file-size limit ------------------------------------

// Whether this process may mount a file system in a mount namespace of its
// own; empty when it may, else why not.
std::string cannotMountPrivately()
{
    if (geteuid() != 0)
        return "mounting a tmpfs in a private mount namespace needs root";
    if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
        return "unshare -m is not allowed here";
    return std::string();
}

using TestSupport::failingFileEnvironment;

// A disk with no room for the picture, and one that reports a lost write
// only when the picture is flushed or closed (as network file systems do):
// either way the frame fails with the system's reason and the earlier
// picture of that name keeps every byte.
TEST_F(FrameFiles, AFullDiskOrALostWriteKeepsTheEarlierPictureWholeAndTheRunFailsWithTheSystemsReason)
{
    const std::string why = cannotMountPrivately();
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string frame = save(noise(640, 360, 1), "frame.png");
    const std::string earlier = readFile(save(noise(40, 30, 2), "earlier.png"));
    const std::string disk = box.dir + "/disk", results = box.dir + "/results";
    mkdir(disk.c_str(), 0700);
    // Inside a mount namespace of its own, so that the tmpfs is gone with
    // it: a 4 MB disk holding the earlier picture, then filled up and freed
    // again by `ROOM` bytes; the run, then what it left.
    const std::string script = box.dir + "/full-disk.sh";
    writeFile(script, "set -e\n"
                      "mount -t tmpfs -o size=4m tmpfs \"$DISK\"\n"
                      "mkdir \"$DISK/out\"\n"
                      "cp \"$EARLIER\" \"$DISK/out/$PICTURE\"\n"
                      "dd if=/dev/zero of=\"$DISK/filler\" bs=4096 2>/dev/null || true\n"
                      "if [ \"$ROOM\" -gt 0 ]; then truncate -s -\"$ROOM\" \"$DISK/filler\"; fi\n"
                      "status=0\n"
                      "\"$@\" >\"$RESULTS/stdout\" 2>\"$RESULTS/stderr\" || status=$?\n"
                      "echo $status >\"$RESULTS/exit\"\n"
                      "ls -A \"$DISK/out\" >\"$RESULTS/left\"\n"
                      "cp \"$DISK/out/$PICTURE\" \"$RESULTS/after\"\n");
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        const std::string picture = "frame" + road.suffix + ".png";
        // The picture's size, from a run where there is room.
        const std::string roomy = box.dir + "/roomy";
        removeTree(roomy);
        const RunResult first = paint(road, roomy, {frame});
        ASSERT_EQ(first.exit, 0) << first.err;
        const long size = static_cast<long>(readFile(roomy + "/" + picture).size());
        ASSERT_GT(size, 400000) << "the picture of noise hardly compresses";
        struct Case {
            const char *what;
            long room;           // bytes freed after the disk was filled
            const char *failing; // calls on the picture's temporary file that fail with EIO, or none
            int error;           // the system's reason the line gives
        };
        const long plenty = (2 * size + 4095) / 4096 * 4096;
        for (const Case &c : {Case{"no room at all", 0, nullptr, ENOSPC},
                              Case{"room for all but 2 KB", (size - 2048) / 4096 * 4096, nullptr, ENOSPC},
                              Case{"a flush to the disk that reports a lost write", plenty, "fsync", EIO},
                              Case{"a close that reports a lost write", plenty, "close", EIO}}) {
            SCOPED_TRACE(c.what);
            removeTree(results);
            mkdir(results.c_str(), 0700);
            setenv("DISK", disk.c_str(), 1);
            setenv("RESULTS", results.c_str(), 1);
            setenv("EARLIER", (box.dir + "/earlier.png").c_str(), 1);
            setenv("PICTURE", picture.c_str(), 1);
            setenv("ROOM", std::to_string(c.room).c_str(), 1);
            std::vector<std::string> command = {"unshare", "-m", "--propagation", "private", "sh", script};
            if (c.failing) {
                // Only the picture's temporary file (".<picture>.<random>").
                command.push_back("env");
                for (const std::string &v : failingFileEnvironment(disk + "/out/." + picture + ".*", c.failing))
                    command.push_back(v);
            }
            command.push_back(road.program);
            command.insert(command.end(), road.options.begin(), road.options.end());
            command.insert(command.end(), {"--out", disk + "/out", frame});
            const RunResult r = runProgram("/usr/bin/env", command, box.dir + "/stdout", box.dir + "/stderr");
            for (const char *name : {"DISK", "RESULTS", "EARLIER", "PICTURE", "ROOM"})
                unsetenv(name);
            ASSERT_EQ(r.exit, 0) << "the namespace's script failed: " << r.err;

            EXPECT_EQ(readFile(results + "/exit"), "1\n");
            const std::string err = readFile(results + "/stderr");
            EXPECT_EQ(err.substr(0, err.find('\n')), road.name + ": " + frame + ": cannot write " + disk + "/out/" + picture +
                                              ": " + std::strerror(c.error))
                << err;
            EXPECT_TRUE(readFile(results + "/after") == earlier) << "the earlier picture lost bytes";
            std::set<std::string> left;
            for (const std::string &f : linesOf(readFile(results + "/left")))
                left.insert(f);
            std::set<std::string> want = {picture};
            if (road.name == "velmora_ofx_render")
                want.insert("render.log");
            EXPECT_EQ(left, want) << "a temporary file remains";
            if (road.name == "velmora_ofx_render") {
                EXPECT_NE(readFile(results + "/stdout").find("0 frames painted, 1 failed"), std::string::npos)
                    << readFile(results + "/stdout");
            }
        }
    }
}

TEST_F(FrameFiles, AWritePastTheFileSizeLimitFailsThatPictureAndTheOthersGoOn)
{
    // 1200 x 900 pixels of noise make a picture of some 3 MB; the limit is
    // 1 MB.
    const std::string large = save(noise(1200, 900, 3), "large.png");
    const std::string small = save(noise(32, 24, 4), "small.png");
    const std::string out = box.dir + "/out";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        const RunResult r = paint(road, out, {large, small}, {"/usr/bin/prlimit", "--fsize=1048576:1048576", "--"});
        EXPECT_EQ(r.exit, 1) << "-1: killed by SIGXFSZ; " << r.err;
        EXPECT_EQ(linesOf(r.err).at(0), road.name + ": " + large + ": cannot write " + out + "/large" + road.suffix +
                                            ".png: File too large")
            << r.err;
        std::vector<std::string> want = {"small" + road.suffix + ".png"};
        if (road.name == "velmora_ofx_render")
            want.push_back("render.log");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sortedFilesIn(out), want) << "a temporary file remains, or the later frame was not painted";
        EXPECT_TRUE(decodesCompletely(out + "/small" + road.suffix + ".png"));
    }
}

// A picture that replaces a file keeps that file's permissions; a new one
// gets those the user's umask leaves, as any new file.
TEST_F(FrameFiles, APictureKeepsThePermissionsOfTheFileItReplaces)
{
    const QImage picture = noise(16, 12, 5);
    const std::function<bool()> keep = [] { return true; };
    const std::string kept = box.dir + "/kept.png", fresh = box.dir + "/fresh.png";
    writeFile(kept, "an earlier picture");
    chmod(kept.c_str(), 0640);
    const mode_t mask = umask(022);
    std::string error;
    EXPECT_EQ(Selvo::Tools::savePng(picture, kept, keep, &error), Selvo::Tools::SaveResult::Written) << error;
    EXPECT_EQ(Selvo::Tools::savePng(picture, fresh, keep, &error), Selvo::Tools::SaveResult::Written) << error;
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(decodesCompletely(kept));
}

// The run's log is a file the user keeps as the pictures beside it: one
// there already keeps the mode the user gave it, a new one has what the
// umask leaves, as a new picture has. Each road's new picture is held to
// the same rule.
TEST_F(FrameFiles, AnEarlierLogKeepsItsModeAndANewOneFollowsTheUmaskAsANewPicture)
{
    const std::string frame = save(noise(8, 6, 9), "f.png");
    const std::string out = box.dir + "/out";
    struct Case {
        const char *what;
        mode_t mask;
        mode_t earlierLog; // 0: no log there yet
    };
    const Case cases[] = {
        {"a new log, umask 022", 022, 0},
        {"a new log, umask 002", 002, 0},
        {"a new log, umask 000", 000, 0},
        {"a log of mode 0600, umask 022", 022, 0600},
        {"a log of mode 0600, umask 002", 002, 0600},
        {"a log of mode 0640, umask 000", 000, 0640},
    };
    for (const Road &road : testEffectRoads())
        for (const Case &c : cases) {
            SCOPED_TRACE(road.name + ", " + c.what);
            removeTree(out);
            ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
            const std::string log = out + "/render.log";
            const bool logged = road.name == "velmora_ofx_render";
            if (c.earlierLog && logged) {
                writeFile(log, "the log of an earlier run\n");
                ASSERT_EQ(chmod(log.c_str(), c.earlierLog), 0);
            }
            char mask[8];
            std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(c.mask));
            const RunResult r = paint(road, out, {frame}, {"/bin/sh", "-c", std::string("umask ") + mask + "; exec \"$@\"", "sh"});
            ASSERT_EQ(r.exit, 0) << r.err;
            const mode_t fresh = 0666 & ~c.mask;
            struct stat st {};
            ASSERT_EQ(stat((out + "/f" + road.suffix + ".png").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, fresh) << "the new picture";
            if (!logged)
                continue;
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.earlierLog ? c.earlierLog : fresh) << "the log";
            EXPECT_EQ(readFile(log).find("the log of an earlier run"), std::string::npos) << "the log was not replaced";
        }
}

// A root run into files of the user's (an administrator painting into a
// user's folder): a picture that replaces a file keeps that file's owner,
// group and mode, and the log its group and mode.
TEST_F(FrameFiles, AReplacedPictureKeepsItsOwnerAndGroupAndTheLogItsGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner and group needs root";
    const std::string frame = save(noise(8, 6, 10), "f.png");
    const std::string out = box.dir + "/out";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        const std::string picture = out + "/f" + road.suffix + ".png", log = out + "/render.log";
        writeFile(picture, "an earlier picture");
        ASSERT_EQ(chown(picture.c_str(), TestSupport::kNobodyUid, TestSupport::kNobodyGid), 0);
        ASSERT_EQ(chmod(picture.c_str(), 0640), 0);
        writeFile(log, "the log of an earlier run\n");
        ASSERT_EQ(chown(log.c_str(), 0, TestSupport::kNobodyGid), 0);
        ASSERT_EQ(chmod(log.c_str(), 0660), 0);
        const RunResult r = paint(road, out, {frame});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(decodesCompletely(picture));
        struct stat st {};
        ASSERT_EQ(stat(picture.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, TestSupport::kNobodyUid);
        EXPECT_EQ(st.st_gid, TestSupport::kNobodyGid);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (road.name != "velmora_ofx_render")
            continue;
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, TestSupport::kNobodyGid);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(readFile(log).find("the log of an earlier run"), std::string::npos) << "the log was not replaced";
    }
}

// ---- frames that are not regular files -----------------------------------

TEST_F(FrameFiles, AFrameThatIsNotARegularFileIsRefusedAtOnce)
{
    const std::string good = save(noise(8, 6, 6), "good.png");
    const std::string fifo = box.dir + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = box.dir + "/socket.png";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    struct Case {
        std::string frame, line;
    };
    std::vector<Case> cases = {
        {fifo, fifo + ": is a FIFO (named pipe), not a PNG image"},
        {socketPath, socketPath + ": is a socket, not a PNG image"},
        {"/dev/zero", "/dev/zero: is a character device, not a PNG image"},
    };
    struct stat st {};
    if (stat("/dev/loop0", &st) == 0 && S_ISBLK(st.st_mode))
        cases.push_back({"/dev/loop0", "/dev/loop0: is a block device, not a PNG image"});
    const std::string out = box.dir + "/out";
    for (const Road &road : testEffectRoads())
        for (const Case &c : cases) {
            SCOPED_TRACE(road.name + " " + c.frame);
            const auto t0 = std::chrono::steady_clock::now();
            const RunResult r = paint(road, out, {good, c.frame}, {}, std::chrono::milliseconds(5000));
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
            EXPECT_EQ(r.exit, 2);
            EXPECT_EQ(r.err, road.name + ": " + c.line + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out))) << "something was started";
        }
    close(sock);
}

// ---- names ---------------------------------------------------------------

// A painting program started without a standard stream (`2>&-`) gets
// /dev/null in its place before anything else is opened: otherwise the
// first file it opens (Qt's event descriptor, then a picture or the log)
// takes that number and what is meant for the terminal goes there.
TEST(StandardStreams, AMissingStreamGetsTheNullDevice)
{
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    for (int missing : {0, 2}) {
        SCOPED_TRACE(missing);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(missing);
            Selvo::Tools::keepStandardStreams();
            // What the program opens next does not take the stream's place.
            const int next = ::open("/dev/zero", O_RDONLY);
            struct stat st {};
            const int wrong = ::fstat(missing, &st) != 0 ? 1 : st.st_rdev != null.st_rdev ? 2 : next == missing ? 3 : 0;
            ::_exit(wrong);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no stream, 2: not /dev/null, 3: taken by a later file";
    }
}

// Both painting programs, the render program with the real plug-in and its
// filter application, started with no standard stream at all (`<&- >&-
// 2>&-`): the frame is painted and the run ends, as with the streams open.
TEST_F(FrameFiles, ARunWithoutStandardStreamsPaintsAndEnds)
{
    const std::string frame = save(noise(16, 12, 16), "f.png");
    const std::string out = box.dir + "/out";
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        const RunResult r = paint(road, out, {frame}, {"/bin/sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh"},
                                  std::chrono::milliseconds(30000));
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(QImage(QString::fromStdString(out + "/f" + road.suffix + ".png")).size(), QSize(16, 12));
    }
}

TEST(ShownNames, ControlCharactersAndStrayBytesAreEscapedAsTheShellReadsThemBack)
{
    struct Case {
        std::string name, shown;
    };
    const std::vector<Case> cases = {
        {"plain name.png", "plain name.png"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
        {"new\nline.png", "$'new\\nline.png'"},
        {"\x1b[31mred.png", "$'\\E[31mred.png'"},
        {"tab\tand\rreturn", "$'tab\\tand\\rreturn'"},
        {"it's\x07", "$'it\\'s\\a'"},
        {"back\\slash\x7f", "$'back\\\\slash\\177'"},
        {"lat\xe9.png", "$'lat\\351.png'"},
        {"c1 \xc2\x9b" "control", "$'c1 \\302\\233control'"},
        {"cut \xe2\x82", "$'cut \\342\\202'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Selvo::Tools::shownName(c.name), c.shown);
        EXPECT_TRUE(noControlCharacters(c.shown));
        if (c.shown == c.name)
            continue;
        // What is shown is what the shell reads back as the same bytes.
        const std::string cmd = "bash -c 'printf %s '\"$SHOWN\" >\"$SHOWN_OUT\"";
        Sandbox box;
        setenv("SHOWN", c.shown.c_str(), 1);
        setenv("SHOWN_OUT", (box.dir + "/back").c_str(), 1);
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        unsetenv("SHOWN");
        unsetenv("SHOWN_OUT");
        EXPECT_EQ(readFile(box.dir + "/back"), c.name);
    }
    EXPECT_EQ(Selvo::Tools::quotedValue("Default"), "'Default'");
    EXPECT_EQ(Selvo::Tools::quotedValue("a\nb"), "$'a\\nb'");
}

TEST_F(FrameFiles, NamesWithControlCharactersArePrintedEscapedInEveryLine)
{
    const std::string frame = save(noise(12, 9, 7), "new\nline \x1b[31mred.png");
    const std::string shownFrame = box.dir + "/new\\nline \\E[31mred.png";
    const std::string out = box.dir + "/out\nput";
    const std::string shownOut = box.dir + "/out\\nput";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        const RunResult r = paint(road, out, {frame});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(noControlCharacters(r.out)) << r.out;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = linesOf(r.out);
        const std::string painted = "$'" + shownOut + "/new\\nline \\E[31mred" + road.suffix + ".png'";
        if (road.name == "velmora_ofx_render") {
            ASSERT_EQ(lines.size(), 3u) << r.out;
            EXPECT_EQ(lines[0], "painting 1 frame; messages of the plug-in go to $'" + shownOut + "/render.log'");
            EXPECT_EQ(lines[1].rfind("frame 1 of 1: $'" + shownFrame + "' -> " + painted + " (12x9, ", 0), 0u)
                << lines[1];
            EXPECT_NE(lines[2].find("; images in $'" + shownOut + "'"), std::string::npos) << lines[2];
        } else {
            ASSERT_EQ(lines.size(), 1u) << r.out;
            EXPECT_EQ(lines[0].rfind("$'" + shownFrame + "' -> " + painted + " (12 x 9, ", 0), 0u) << lines[0];
        }
        EXPECT_TRUE(decodesCompletely(out + "/new\nline \x1b[31mred" + road.suffix + ".png"));

        // A reason names the frame the same way, on one line.
        const std::string missing = box.dir + "/gone\x1b]0;title\x07.png";
        const RunResult refused = paint(road, out, {missing});
        EXPECT_EQ(refused.exit, 2);
        EXPECT_EQ(refused.err, road.name + ": $'" + box.dir + "/gone\\E]0;title\\a.png': no such file\n");
    }
}

// Paths are the bytes the user gave, whatever the locale: a frame named in
// Latin-1 paints, its picture carries the same bytes, and an output folder
// named with a byte that is no UTF-8 is that folder and no other.
TEST_F(FrameFiles, NamesThatAreNotUtf8KeepTheirBytes)
{
    const std::string frame = save(noise(10, 8, 8), "lat\xe9.png");
    const std::string out = box.dir + "/out\xff";
    for (const char *locale : {"C", "C.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        for (const Road &road : testEffectRoads()) {
            SCOPED_TRACE(road.name + " " + locale);
            removeTree(out);
            const RunResult r = paint(road, out, {frame});
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(decodesCompletely(out + "/lat\xe9" + road.suffix + ".png"));
            std::vector<std::string> folders;
            for (const std::string &f : filesIn(box.dir))
                if (f.rfind("out", 0) == 0)
                    folders.push_back(f);
            EXPECT_EQ(folders, std::vector<std::string>{"out\xff"}) << "the output went to another folder";
            EXPECT_NE(r.out.find("$'" + box.dir + "/lat\\351.png'"), std::string::npos) << r.out;
        }
    }
    unsetenv("LC_ALL");
}

TEST_F(FrameFiles, TheSystemsReasonForAPathItCannotTake)
{
    // Longer than PATH_MAX: the system refuses it as such, it is not
    // "no such file".
    std::string tooLong = box.dir;
    while (tooLong.size() <= PATH_MAX)
        tooLong += "/" + std::string(200, 'd');
    tooLong += "/frame.png";
    const std::string out = box.dir + "/out";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        const RunResult r = paint(road, out, {tooLong});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, road.name + ": " + tooLong + ": cannot be read (File name too long)\n");
    }
}

// A frame whose status cannot be had once it is open (a failing disk) is
// refused with the system's reason, not taken for something other than a
// file, and nothing is painted.
TEST_F(FrameFiles, AFrameWhoseStatusCannotBeReadIsRefusedWithTheReason)
{
    const std::string a = save(noise(12, 9, 1), "a.png");
    const std::string b = save(noise(12, 9, 2), "b.png");
    const std::string out = box.dir + "/out";
    std::vector<std::string> failing = {"/usr/bin/env"};
    for (const std::string &v : failingFileEnvironment(a, "fstat"))
        failing.push_back(v);
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        const RunResult r = paint(road, out, {a, b}, failing);

        EXPECT_EQ(r.exit, 2) << r.out << r.err;
        EXPECT_EQ(r.err, road.name + ": " + a + ": cannot be read (" + std::strerror(EIO) + ")\n");
        EXPECT_NE(access((out + "/b" + road.suffix + ".png").c_str(), F_OK), 0) << r.out << r.err;
    }
}

// A picture whose name is near the longest a folder takes: its temporary
// name is cut short, not refused by the folder.
TEST_F(FrameFiles, APictureWithANameNearTheLongestIsWritten)
{
    const long longest = pathconf(box.dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const std::string out = box.dir + "/out";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        // The picture's name is four characters short of the longest.
        const std::size_t stem = static_cast<std::size_t>(longest) - 4 - (road.suffix.size() + 4);
        const std::string name = std::string(stem, 'n');
        const std::string frame = save(noise(8, 6, 9), name + ".png");
        const RunResult r = paint(road, out, {frame});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(decodesCompletely(out + "/" + name + road.suffix + ".png"));
        unlink(frame.c_str());
    }
}

// ---- a frame whose pixels find no memory ---------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitWorks = false; // the sanitizer's shadow memory needs more than any limit
#else
constexpr bool kAddressLimitWorks = true;
#endif

// The address space this process uses now, in bytes.
long long addressSpaceInUse()
{
    std::istringstream in(readFile("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7)) * 1024;
    return 0;
}

// A frame that is whole but whose pixels do not fit in the memory left is
// not called damaged, and does not stop the run: it fails alone when its
// turn comes, saying why.
TEST_F(FrameFiles, AFrameThatFindsNoMemoryIsNotCalledDamaged)
{
    if (!kAddressLimitWorks)
        GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
    std::string path;
    {
        QImage flat(6000, 4000, QImage::Format_RGB32);
        flat.fill(qRgb(40, 90, 160));
        path = save(flat, "flat.png");
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Room for everything but the 96 MB of the frame's pixels.
        const rlim_t limit = static_cast<rlim_t>(addressSpaceInUse() + (48LL << 20));
        const struct rlimit lim = {limit, limit};
        setrlimit(RLIMIT_AS, &lim);
        Selvo::Tools::RunRules rules;
        rules.targetOf = [&](const std::string &) { return box.dir + "/out/flat.png"; };
        Selvo::Tools::CheckedFrames checked(0);
        const std::string problem = checked.check({path}, rules);
        std::string why;
        if (problem.empty())
            checked.take(0, &why);
        const std::string said = problem + "|" + why;
        if (write(fds[1], said.data(), said.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        said.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, "|not enough memory to decode a frame of 6000 x 4000 pixels");
}

// ---- links planted by another user ---------------------------------------

// Runs `work` in a child process as the user nobody; whether it succeeded.
bool asNobody(const std::function<bool()> &work)
{
    return TestSupport::runAsNobody([&] {
               umask(0);
               return work() ? 0 : 1;
           }) == 0;
}

TEST_F(FrameFiles, LinksPlantedByAnotherUserLeaveTheirTargetsUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting links as a second user needs root (to become nobody)";
    // The other user must reach the folders of the sandbox, and make one
    // in a folder all may write (as /tmp is).
    ASSERT_EQ(chmod(box.dir.c_str(), 0755), 0);
    const std::string common = box.dir + "/common";
    ASSERT_EQ(mkdir(common.c_str(), 0777), 0);
    ASSERT_EQ(chmod(common.c_str(), 01777), 0);
    const std::string frame = save(noise(12, 9, 10), "a.png");
    const std::string victim = box.dir + "/victim", words = "the user's own words\n";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        const std::string picture = "a" + road.suffix + ".png";
        struct Case {
            const char *what;
            bool foreign;       // the folder is nobody's, not this user's
            bool plantLog;      // a link named render.log
            bool plantPicture;  // a link named as the picture
            int exit;
            std::string line;   // the one line on standard error
        };
        const std::string shared = common + "/shared";
        const std::vector<Case> cases = {
            {"a folder of another user that all may write", true, true, true, 2,
             shared + ": the output folder is another user's and others may write into it; choose a folder of "
                      "your own"},
            {"a link named as the picture in a folder of ours that all may write", false, false, true, 0, ""},
            {"a link named render.log in a folder of ours that all may write", false, true, false, 2,
             shared + "/render.log: a symbolic link; the run's log is not written there (remove it or "
                      "choose another output folder)"},
            {"a file of the other user named render.log in a folder of ours that all may write", false, false,
             false, 2,
             shared + "/render.log: a file of another user; the run's log is not written there (remove it or "
                      "choose another output folder)"},
        };
        for (const Case &c : cases) {
            const bool logOnly = !c.plantPicture && (c.plantLog || c.exit != 0);
            if (logOnly && road.name != "velmora_ofx_render")
                continue;
            SCOPED_TRACE(c.what);
            removeTree(shared);
            writeFile(victim, words);
            if (c.foreign) {
                ASSERT_TRUE(asNobody([&] { return mkdir(shared.c_str(), 0777) == 0; }));
            } else {
                ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
                ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
            }
            ASSERT_TRUE(asNobody([&] {
                if (!c.plantLog && !c.plantPicture && c.exit != 0) {
                    // A log file the other user made and may read.
                    const int fd = open((shared + "/render.log").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                    return fd >= 0 && close(fd) == 0;
                }
                return (!c.plantLog || symlink(victim.c_str(), (shared + "/render.log").c_str()) == 0) &&
                       (!c.plantPicture || symlink(victim.c_str(), (shared + "/" + picture).c_str()) == 0);
            }));
            const RunResult r = paint(road, shared, {frame});
            EXPECT_EQ(r.exit, c.exit) << r.err;
            EXPECT_EQ(readFile(victim), words) << "the link's target was written";
            if (c.exit != 0) {
                EXPECT_EQ(r.err, road.name + ": " + c.line + "\n");
                EXPECT_EQ(r.out, "");
                continue;
            }
            // The picture replaced the link itself.
            struct stat st {};
            ASSERT_EQ(lstat((shared + "/" + picture).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_TRUE(decodesCompletely(shared + "/" + picture));
        }
    }
}

// The state letter of process `pid` ('R', 'S', 'T' for stopped...), or 0.
char stateOf(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Someone else may make the output folder while the frames are checked:
// it is asked again once the run has made it (or found it made), and a
// folder of another user that others may write into is refused as when it
// was there before the run. A frame with 8 MB of private chunks, which a
// decoder reads past, listed under 60 names: the check takes seconds, the
// painting would take moments.
TEST_F(FrameFiles, AnOutputFolderAnotherUserMakesWhileTheFramesAreCheckedIsRefused)
{
    const std::string why = TestSupport::otherUserUnavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(chmod(box.dir.c_str(), 0755), 0);
    const std::string common = box.dir + "/common";
    ASSERT_EQ(mkdir(common.c_str(), 0777), 0);
    ASSERT_EQ(chmod(common.c_str(), 01777), 0);
    const std::string small = readFile(save(noise(16, 12, 15), "small.png"));
    const std::string padding = pngChunk("vlPa", std::string(std::size_t(1) << 20, '\0'));
    std::string heavy = small.substr(0, 33); // the signature and the header chunk
    for (int i = 0; i < 8; ++i)
        heavy += padding;
    heavy += small.substr(33);
    writeFile(box.dir + "/heavy.png", heavy);
    ASSERT_TRUE(decodesCompletely(box.dir + "/heavy.png"));
    std::vector<std::string> frames;
    for (int i = 0; i < 60; ++i) {
        frames.push_back(box.dir + "/f" + std::to_string(i) + ".png");
        ASSERT_EQ(link((box.dir + "/heavy.png").c_str(), frames.back().c_str()), 0);
    }
    const std::string out = common + "/out";
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        removeTree(out);
        std::vector<std::string> command = {road.program};
        command.insert(command.end(), road.options.begin(), road.options.end());
        command.insert(command.end(), {"--out", out});
        command.insert(command.end(), frames.begin(), frames.end());
        const pid_t pid = startWithOutputIn(command, box.dir + "/stdout", box.dir + "/stderr");
        const bool checking = eventually([&] { return readFile(box.dir + "/stdout") == "checking 60 frames\n"; },
                                         std::chrono::milliseconds(30000));
        // Held while the other user makes the folder, however fast this
        // machine checks the rest: the other user's mkdir finds no folder
        // there, so the run has not made it yet.
        const bool held = checking && kill(pid, SIGSTOP) == 0 && eventually([&] { return stateOf(pid) == 'T'; });
        const bool made = held && asNobody([&] { return mkdir(out.c_str(), 0777) == 0; });
        kill(pid, SIGCONT);
        const RunResult r = finishWithOutputIn(pid, box.dir + "/stdout", box.dir + "/stderr",
                                               std::chrono::milliseconds(60000));
        ASSERT_TRUE(checking) << "the check does not say what it is doing: " << r.out << r.err;
        ASSERT_TRUE(held) << "the run could not be held";
        ASSERT_TRUE(made) << "the other user could not make the folder first";
        EXPECT_EQ(r.exit, 2) << r.out << r.err;
        EXPECT_EQ(r.err, road.name + ": " + out +
                             ": the output folder is another user's and others may write into it; choose a folder "
                             "of your own\n");
        EXPECT_EQ(r.out, "checking 60 frames\n");
        EXPECT_EQ(sortedFilesIn(out), std::vector<std::string>()) << "the run wrote into the other user's folder";
    }
    removeTree(out);
}

// A user who keeps an earlier run's log under a second name (ln
// out/render.log keep.log) does not lose it to the next run into that
// folder: the run is refused before anything is written.
TEST_F(FrameFiles, ALogKeptUnderASecondNameIsNotTruncated)
{
    const std::string frame = save(noise(12, 9, 14), "a.png");
    const std::string out = box.dir + "/out", log = out + "/render.log", kept = box.dir + "/keep.log";
    const std::string words = "messages of an earlier run\n";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    writeFile(log, words);
    ASSERT_EQ(link(log.c_str(), kept.c_str()), 0);
    const RunResult r = paint(testEffectRoads().front(), out, {frame});
    EXPECT_EQ(r.exit, 2) << r.out << r.err;
    EXPECT_EQ(r.err, "velmora_ofx_render: " + log +
                         ": a second name of another file; the run's log is not written there (remove it or "
                         "choose another output folder)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(kept), words) << "the kept log was written into";
    EXPECT_EQ(sortedFilesIn(out), std::vector<std::string>{"render.log"}) << "something was painted";
}

TEST_F(FrameFiles, TheListingsLogIsANewFileUnderANameNoOneCouldForesee)
{
    // A temporary folder as /tmp is, with links to the user's file under
    // every name the program would take from its next 3,000 process
    // numbers, planted by another user where that can be.
    const std::string tmp = box.dir + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    ASSERT_EQ(chmod(box.dir.c_str(), 0755), 0);
    const std::string victim = box.dir + "/victim", words = "the user's own words\n";
    writeFile(victim, words);
    const long last = std::stol(readFile("/proc/sys/kernel/ns_last_pid"));
    auto plant = [&] {
        for (long pid = last + 1; pid <= last + 3000; ++pid)
            if (symlink(victim.c_str(), (tmp + "/velmora_ofx_render-" + std::to_string(pid) + ".log").c_str()) != 0)
                return false;
        return true;
    };
    if (geteuid() == 0)
        ASSERT_TRUE(asNobody(plant));
    else
        ASSERT_TRUE(plant());
    const std::vector<std::string> planted = sortedFilesIn(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);

    const RunResult listed = runProgram(VELMORA_OFX_RENDER, {"--bundle", TEST_OFX_BUNDLE, "--list"},
                                        box.dir + "/stdout", box.dir + "/stderr");
    EXPECT_EQ(listed.exit, 0) << listed.err;
    EXPECT_EQ(readFile(victim), words) << "the listing wrote through a planted link";
    EXPECT_EQ(sortedFilesIn(tmp), planted) << "the listing left its log";

    // A listing that fails keeps its log: a new file of the user's alone.
    const RunResult failed = runProgram(VELMORA_OFX_RENDER, {"--bundle", box.dir + "/no-such.ofx.bundle", "--list"},
                                        box.dir + "/stdout", box.dir + "/stderr");
    unsetenv("TMPDIR");
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(readFile(victim), words) << "the listing wrote through a planted link";
    std::vector<std::string> kept;
    for (const std::string &f : sortedFilesIn(tmp))
        if (!std::binary_search(planted.begin(), planted.end(), f))
            kept.push_back(f);
    ASSERT_EQ(kept.size(), 1u) << failed.err;
    EXPECT_NE(failed.err.find(tmp + "/" + kept[0]), std::string::npos) << "the line names the log: " << failed.err;
    struct stat st {};
    ASSERT_EQ(lstat((tmp + "/" + kept[0]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// ---- a folder that does not tell letter case apart -----------------------

// A FAT file system from an image, mounted through the user-space driver
// for as long as it lives; `why` says why not when it cannot be.
class FatFolder {
public:
    FatFolder(const std::string &dir) : image_(dir + "/fat.img"), mount_(dir + "/fat")
    {
        if (std::system("command -v mkfs.vfat >/dev/null && command -v fusefat >/dev/null") != 0) {
            why = "mkfs.vfat (dosfstools) or fusefat is not installed";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse cannot be used here";
            return;
        }
        mkdir(mount_.c_str(), 0755);
        const std::string make = "truncate -s 32M '" + image_ + "' && mkfs.vfat '" + image_ +
                                 "' >/dev/null 2>&1 && fusefat -o rw+ '" + image_ + "' '" + mount_ +
                                 "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            why = "the FAT image could not be mounted with fusefat";
            return;
        }
        mounted_ = true;
    }
    ~FatFolder()
    {
        if (mounted_)
            std::system(("fusermount -u '" + mount_ + "' 2>/dev/null || umount -l '" + mount_ + "'").c_str());
    }
    const std::string &path() const { return mount_; }
    std::string why;

private:
    std::string image_, mount_;
    bool mounted_ = false;
};

TEST_F(FrameFiles, AFolderThatIgnoresLetterCaseRefusesNamesItCannotTellApart)
{
    FatFolder fat(box.dir);
    if (!fat.why.empty())
        GTEST_SKIP() << fat.why;
    mkdir((box.dir + "/x").c_str(), 0755);
    mkdir((box.dir + "/up").c_str(), 0755);
    const std::string lower = save(noise(8, 6, 11), "x/a.png");
    const std::string upper = save(noise(8, 6, 12), "up/A.png");
    for (const Road &road : testEffectRoads()) {
        SCOPED_TRACE(road.name);
        // On FAT: refused before anything is written.
        const std::string out = fat.path() + "/out";
        const RunResult r = paint(road, out, {lower, upper});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, road.name + ": " + lower + " and " + upper + " would be written to " + out + "/a" +
                             road.suffix + ".png and " + out + "/A" + road.suffix +
                             ".png, which the output folder does not tell apart (it ignores letter case)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(filesIn(fat.path()), std::vector<std::string>()) << "something was left on the FAT folder";

        // A folder that tells them apart gets both pictures.
        const std::string apart = box.dir + "/apart";
        removeTree(apart);
        const RunResult both = paint(road, apart, {lower, upper});
        EXPECT_EQ(both.exit, 0) << both.err;
        EXPECT_TRUE(decodesCompletely(apart + "/a" + road.suffix + ".png"));
        EXPECT_TRUE(decodesCompletely(apart + "/A" + road.suffix + ".png"));

        // A picture whose name is four characters short of FAT's longest
        // (255) is written there: its temporary name is cut to fit.
        const std::string stem(255 - 4 - road.suffix.size() - 4, 'n');
        const std::string longFrame = save(noise(8, 6, 13), stem + ".png");
        const RunResult longName = paint(road, out, {longFrame});
        EXPECT_EQ(longName.exit, 0) << longName.err;
        EXPECT_TRUE(decodesCompletely(out + "/" + stem + road.suffix + ".png"));
        unlink(longFrame.c_str());
        removeTree(out);
    }
}

// The script's usage says what these files get.
TEST_F(FrameFiles, TheScriptsHelpSaysWhatTheseFilesGet)
{
    const RunResult r = runProgram("/bin/bash", {VELMORA_PAINT_SCRIPT, "--help"}, box.dir + "/stdout",
                                   box.dir + "/stderr");
    EXPECT_EQ(r.exit, 0);
    for (const char *said : {"not a regular file (FIFO, socket, device)", "ignores letter case",
                             "output folder of another", "a full disk or a write past ulimit -f fails the frame"})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << " is not said:\n" << r.out;
}

} // namespace
