/*
 * Tests Pump, a one-message mailbox that two processes share through a mapped file, and the
 * clean-up of such files. The creating side (third constructor argument true) makes a fresh
 * owner-only file of mailboxFileSize(capacity) bytes and removes it when destroyed; the opening
 * side checks the file's size, mode and type before mapping it and never removes it by name. The
 * slot is governed by two counters in MailboxHeader: a writer takes s_empty, writes a message,
 * posts s_full; the reader takes s_full, reads, posts s_empty. A shutdown flag wakes every waiter.
 * Seams in Detail replace disk reservation and file removal, so tests can force a full disk or
 * failing removals, which hand the file to eraser threads.
 */
#include "TransportTestSupport.h"

#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>

#include <boost/interprocess/exceptions.hpp>

#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Selvo::VRPC;
using namespace TransportTest;
using std::chrono::milliseconds;

namespace {

// At 4096 bytes the largest payload is 4096 - 32 = 4064.
constexpr std::int32_t kSmall = 4096; // a small mailbox keeps these tests light

// The result of one attempt to open a mailbox as the non-creating side.
struct Opened
{
    bool ok;
    std::string error; // "interprocess" for Boost's exception, else the text
};

// The Pump is destroyed at once; Boost's exception is recorded as "interprocess" and any
// runtime_error by its text, so cases can compare exact messages.
Opened tryOpen(const std::string& path, std::int32_t capacity)
{
    try {
        Pump p(path, capacity, false);
        return {true, ""};
    } catch (const boost::interprocess::interprocess_exception&) {
        return {false, "interprocess"};
    } catch (const std::runtime_error& e) {
        return {false, e.what()};
    }
}

// Gives reproducible bytes per seed, so a round trip compares real content and each message
// differs from the last.
std::vector<char> pattern(std::size_t n, unsigned seed)
{
    std::vector<char> v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : v) {
        x = x * 1664525u + 1013904223u;
        // The top byte of each step is kept, as it varies most between steps.
        c = char(x >> 24);
    }
    return v;
}

// Reservation seams.
std::atomic<int> reserveCalls{0};
// The end offset of the last reservation asked for, offset plus length.
std::atomic<std::int64_t> lastReserveLength{0};
// Counts calls and reports success without touching the disk.
int recordingReserve(int, std::int64_t offset, std::int64_t length)
{
    ++reserveCalls;
    lastReserveLength = offset + length;
    return 0;
}
// Reports ENOSPC as if the disk were full.
int fullDisk(int, std::int64_t, std::int64_t)
{
    return ENOSPC;
}

// Removal seams.
std::atomic<int> removeFailuresLeft{0};
// fetch_sub returns the value before the decrement, so a start value of 4 gives four EBUSY results
// before the real unlink runs.
int failingThenRealRemove(const char* path)
{
    if (removeFailuresLeft.fetch_sub(1) > 0)
        return EBUSY;
    return ::unlink(path) == 0 ? 0 : errno;
}
// Every removal fails, so the file can never go through the seam.
int neverRemove(const char*)
{
    return EBUSY;
}

} // namespace

// A fresh mailbox is a regular 0600 file of the exact size, with s_empty 1 so the slot starts free
// and s_full 0.
TEST(MailboxFile, CreatedFreshOwnerOnlyAndInitialised)
{
    TempDir dir;
    LinkLogCapture log;
    const std::string path = dir.file("box_m2s");
    {
        Pump p(path, kSmall, true);
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(std::uint64_t(st.st_size), mailboxFileSize(kSmall));
        const MailboxHeader* h = p.header();
        EXPECT_EQ(h->s_empty.value(), 1u);
        EXPECT_EQ(h->s_full.value(), 0u);
        EXPECT_EQ(h->capacity, std::uint32_t(kSmall));
        EXPECT_EQ(h->shutdown_flag.load(), 0);
        EXPECT_EQ(h->writer_pid.load(), 0u);
        EXPECT_TRUE(p.creator());
        // 4096 - 32 = 4064 bytes of payload.
        EXPECT_EQ(p.maxPayload(), kSmall - 32);
    }
    // Destroying the creating Pump removes the file and logs both the open and the removal.
    EXPECT_FALSE(fileExists(path)); // the creator removes it
    const std::string text = log.text();
    EXPECT_NE(text.find("[S]: Pump : " + path + "\n"), std::string::npos);
    EXPECT_NE(text.find("[S]: Successfully removed " + path + "\n"), std::string::npos);
}

// An old, larger, 0644 file full of 0x5A bytes is replaced by one of the right size and mode with
// a zeroed header and payload.
TEST(MailboxFile, CreatingOverAnExistingFileGivesAFreshZeroedOne)
{
    TempDir dir;
    const std::string path = dir.file("box");
    writeFile(path, std::string(mailboxFileSize(kSmall) + 100, '\x5A'), 0644);
    Pump p(path, kSmall, true);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), mailboxFileSize(kSmall));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(p.header()->s_empty.value(), 1u);
    EXPECT_EQ(p.header()->size, 0);
    EXPECT_EQ(p.header()->type, 0);
    const std::vector<char> zeros(std::size_t(p.maxPayload()), 0);
    EXPECT_EQ(std::memcmp(p.payload(), zeros.data(), zeros.size()), 0);
}

// The opening side removes a mailbox whose creator has ended: the file it
// mapped, never one made under the same name since; its mapping stays
// usable afterwards.
TEST(MailboxFile, AnOpenerRemovesOnlyTheFileItMapped)
{
    // An opener's removal also works while the creator is alive, and the mapping stays shared
    // after the name is gone.
    TempDir dir;
    const std::string path = dir.file("box");
    {
        Pump creator(path, kSmall, true);
        Pump opener(path, kSmall, false);
        EXPECT_TRUE(opener.removeMappedFile());
        EXPECT_FALSE(fileExists(path));
        // The creator sees the opener's write, so both still map the same unlinked file.
        opener.setWriterPid(4242);
        EXPECT_EQ(creator.writerPid(), 4242u);
        // A second removal reports success because nothing under the name is left.
        EXPECT_TRUE(opener.removeMappedFile()); // nothing left to remove
    }
    {
        Pump creator(path, kSmall, true);
        Pump opener(path, kSmall, false);
        // The name is unlinked and a different file is made under it.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        writeFile(path, "a newer file", 0600);
        // The removal succeeds but leaves the newer file, so only the file this Pump mapped can
        // go.
        EXPECT_TRUE(opener.removeMappedFile());
        EXPECT_EQ(readFile(path), "a newer file");
    }
}

// A start's clean-up running without pause beside a master that makes its
// mailboxes: every mailbox made is there under its name for as long as it
// lives, also when the clean-up came between the file's creation and its
// lock.
TEST(MailboxFile, ACleanUpBesideTheCreatorNeverTakesALiveFile)
{
    TempDir dir;
    const std::string path = dir.file("box_m2s");
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    // Calls removeUnusedMailbox in a tight loop to hit every point of each creation.
    std::thread cleanUp([&] {
        while (!stop.load())
            if (removeUnusedMailbox(path, kSmall))
                ++taken;
    });
    // Its destructor stops and joins the thread even when an ASSERT leaves the test body early.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Join()
        {
            stop = true;
            t.join();
        }
    } join{stop, cleanUp};
    // 2000 rounds give the race many chances to occur.
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        Pump box(path, kSmall, true);
        // The round number marks which file is under the name.
        box.setWriterPid(i);
        // The name leads to this Pump's file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "the live mailbox was removed, round " << i;
        std::uint64_t seen = 0;
        // writer_pid is read back at byte 16 of the file; a different value means the name leads
        // to another file.
        EXPECT_EQ(::pread(fd, &seen, sizeof seen, 16), ssize_t(sizeof seen));
        ::close(fd);
        ASSERT_EQ(seen, i) << "another file under the name, round " << i;
    }
    // After the last Pump, the creator's own removal leaves nothing.
    EXPECT_FALSE(fileExists(path));
}

// With the master killed, nothing holds its files: the clean-up removes a
// full one and an empty one (a creator killed before it could size it),
// but never one that is not the user's own mailbox.
TEST(MailboxFile, TheCleanUpRemovesOnlyUnheldMailboxesOfThisUser)
{
    // Only a 0600 file that is exactly the mailbox size or empty is removed; any other size or
    // mode bits for others keep it.
    TempDir dir;
    struct Case {
        const char* what;
        std::uint64_t size;
        unsigned mode;
        bool removed;
    } const cases[] = {
        {"a full mailbox", mailboxFileSize(kSmall), 0600, true},
        {"an empty one", 0, 0600, true},
        {"another size", 100, 0600, false},
        {"readable by others", mailboxFileSize(kSmall), 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("box");
        // O_EXCL makes the test create the file itself.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
        ASSERT_GE(fd, 0);
        ::fchmod(fd, c.mode);
        ASSERT_EQ(::ftruncate(fd, off_t(c.size)), 0);
        ::close(fd);
        EXPECT_EQ(removeUnusedMailbox(path, kSmall), c.removed);
        EXPECT_EQ(fileExists(path), !c.removed);
        ::unlink(path.c_str());
    }
    // While a Pump of either side has it, it stays.
    const std::string path = dir.file("held");
    {
        Pump master(path, kSmall, true);
        // Held by its creator, the file is not removed.
        EXPECT_FALSE(removeUnusedMailbox(path, kSmall));
        Pump slave(path, kSmall, false);
        // Held by an opener too, it still stays.
        EXPECT_FALSE(removeUnusedMailbox(path, kSmall));
    }
    // It goes only when the creator's Pump is destroyed.
    EXPECT_FALSE(fileExists(path));
}

// A symlink at the mailbox path is replaced by a regular file; nothing is written through it into
// its target.
TEST(MailboxFile, PlantedSymlinkIsNeverFollowed)
{
    TempDir dir;
    const std::string victim = dir.file("victim.txt");
    writeFile(victim, "precious", 0644);
    const std::string path = dir.file("box");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    {
        Pump p(path, kSmall, true);
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(readFile(victim), "precious");

    // Something at the path that cannot be removed: creation fails, nothing
    // is written through it.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // A directory cannot be removed to make room, so creation throws and the directory is left as
    // it was.
    EXPECT_THROW(Pump(path, kSmall, true), boost::interprocess::interprocess_exception);
    struct stat st;
    EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Each case gives either success, Boost's error for a missing or unopenable file, a size mismatch,
// or an unsafe-file refusal.
TEST(MailboxFile, SlaveChecksWhatItOpens)
{
    TempDir dir;
    const std::string good = dir.file("good");
    Pump master(good, kSmall, true);

    // One byte short and one byte long must both count as a size mismatch.
    writeFile(dir.file("short"), std::string(mailboxFileSize(kSmall) - 1, '\0'));
    writeFile(dir.file("long"), std::string(mailboxFileSize(kSmall) + 1, '\0'));
    // Right size but readable by others.
    writeFile(dir.file("shared"), std::string(mailboxFileSize(kSmall), '\0'), 0644);
    writeFile(dir.file("group"), std::string(mailboxFileSize(kSmall), '\0'), 0660);
    // Right size but all zeros, so the header's capacity does not match and this also counts as a
    // size mismatch.
    writeFile(dir.file("nocapacity"), std::string(mailboxFileSize(kSmall), '\0'));
    ::symlink(good.c_str(), dir.file("link").c_str());
    ::mkdir(dir.file("folder").c_str(), 0700);

    struct Case
    {
        std::string file;
        std::int32_t capacity;
        Opened expected;
    };
    const Case cases[] = {
        {"good", kSmall, {true, ""}},
        {"missing", kSmall, {false, "interprocess"}},
        {"short", kSmall, {false, "Pump: size mismatch"}},
        {"long", kSmall, {false, "Pump: size mismatch"}},
        {"good", kSmall * 2, {false, "Pump: size mismatch"}},
        {"nocapacity", kSmall, {false, "Pump: size mismatch"}},
        {"shared", kSmall, {false, "Pump: unsafe mailbox file"}},
        {"group", kSmall, {false, "Pump: unsafe mailbox file"}},
        {"link", kSmall, {false, "Pump: unsafe mailbox file"}},
        {"folder", kSmall, {false, "interprocess"}},
    };
    for (const Case& c : cases) {
        const Opened got = tryOpen(dir.file(c.file), c.capacity);
        EXPECT_EQ(got.ok, c.expected.ok) << c.file;
        EXPECT_EQ(got.error, c.expected.error) << c.file;
    }
    // A Pump that opened a file never removes it.
    EXPECT_TRUE(fileExists(good));
    // Refused files stay in place, so refusing never removes.
    EXPECT_TRUE(fileExists(dir.file("short")));
}

// Lengths 0 to 4064 fit; 4065, -1 and INT_MAX are refused and each logs "does not fit", three
// times in all.
TEST(MailboxFile, MessageRoundTripAndPayloadBounds)
{
    TempDir dir;
    const std::string path = dir.file("box");
    Pump writer(path, kSmall, true);
    Pump reader(path, kSmall, false);
    LinkLogCapture log;

    struct Case
    {
        std::int32_t len;
        bool fits;
    };
    const Case cases[] = {{0, true}, {1, true}, {kSmall - 32, true}, {kSmall - 31, false}, {-1, false}, {INT_MAX, false}};
    int type = 1;
    for (const Case& c : cases) {
        // Each round first takes the slot as the writer, as the protocol requires.
        ASSERT_EQ(writer.waitEmptyFor(milliseconds(1000)), SlotWait::Taken) << c.len;
        const std::vector<char> data = pattern(c.fits ? std::size_t(c.len) : 0, unsigned(type));
        // Refused lengths get a pointer to one byte, so the refusal must come before any copy.
        static const char dummy = 0; // refused lengths come with (too little) data
        const bool written = writer.writeMessage(type, 11, 22, c.fits ? data.data() : &dummy, c.len);
        EXPECT_EQ(written, c.fits) << c.len;
        if (!written) {
            // A refused write returns the slot with postEmpty; otherwise the reader does so after
            // reading.
            writer.postEmpty(); // the writer gives the slot back
            ++type;
            continue;
        }
        writer.postFull();
        ASSERT_EQ(reader.waitFullFor(milliseconds(1000)), SlotWait::Taken);
        std::int64_t waiter = 0, replySlot = 0;
        std::int32_t size = -7, gotType = 0;
        // The payload and size start with other values to show that readMessage replaces them.
        std::vector<char> payload{'x'};
        ASSERT_TRUE(reader.readMessage(waiter, replySlot, size, gotType, payload));
        EXPECT_EQ(waiter, 11);
        EXPECT_EQ(replySlot, 22);
        EXPECT_EQ(gotType, type);
        EXPECT_EQ(size, c.len);
        EXPECT_EQ(payload, data);
        reader.postEmpty();
        ++type;
    }
    // Exactly the three refused lengths were logged.
    EXPECT_EQ(countOf(log.text(), "does not fit"), 3);
    EXPECT_FALSE(writer.shutdownRequested());
}

// A null pointer with a non-zero length is refused and leaves the header untouched; with length 0
// it is accepted.
TEST(MailboxFile, MissingDataIsRefusedWithoutWriting)
{
    TempDir dir;
    Pump p(dir.file("box"), kSmall, true);
    LinkLogCapture log;
    EXPECT_FALSE(p.writeMessage(3, 0, 0, nullptr, 10));
    EXPECT_EQ(p.header()->size, 0);
    EXPECT_EQ(p.header()->type, 0);
    EXPECT_TRUE(p.writeMessage(3, 0, 0, nullptr, 0));
}

// The creating Pump writes sizes into the header as a hostile peer could; each bad size must be
// refused without reading, raise the shutdown flag and log the size and path.
TEST(MailboxFile, BadLengthFromThePeerShutsTheMailboxDown)
{
    TempDir dir;
    const std::string path = dir.file("box");
    Pump hostile(path, kSmall, true);
    Pump reader(path, kSmall, false);
    LinkLogCapture log;

    const std::int32_t sizes[] = {-1, INT_MIN, kSmall - 31, kSmall, INT_MAX};
    for (std::int32_t size : sizes) {
        // The flag is cleared each round so every size is judged on its own.
        hostile.header()->shutdown_flag = 0;
        hostile.header()->size = size;
        std::int64_t waiter = 5, replySlot = 5;
        std::int32_t gotSize = 5, type = 5;
        std::vector<char> payload{'k'};
        EXPECT_FALSE(reader.readMessage(waiter, replySlot, gotSize, type, payload)) << size;
        EXPECT_EQ(payload, std::vector<char>{'k'}) << size; // nothing read
        EXPECT_TRUE(reader.shutdownRequested()) << size;
        EXPECT_NE(log.text().find("Pump: bad message size " + std::to_string(size) + " in " + path + "\n"),
                  std::string::npos);
    }
    // The largest valid length is read in full.
    hostile.header()->shutdown_flag = 0;
    // The largest valid size, 4064, is still read whole.
    hostile.header()->size = kSmall - 32;
    std::int64_t waiter, replySlot;
    std::int32_t size, type;
    std::vector<char> payload;
    EXPECT_TRUE(reader.readMessage(waiter, replySlot, size, type, payload));
    EXPECT_EQ(payload.size(), std::size_t(kSmall - 32));
}

TEST(MailboxFile, RoomIsReservedOnceBeyondTheHeadAndKeptForLaterMessages)
{
    TempDir dir;
    constexpr std::int32_t kRoomy = 1 << 20;
    Pump p(dir.file("box"), kRoomy, true);
    // The head bytes are held from the moment the file is made.
    EXPECT_EQ(p.held(), kMailboxHead); // written when the file was made
    Detail::setReserveFunction(&recordingReserve);
    reserveCalls = 0;
    // 1000 bytes fit within the held head, so no reservation is made.
    EXPECT_EQ(p.reserveStorage(1000), 0);
    EXPECT_EQ(reserveCalls.load(), 0); // within the head
    EXPECT_EQ(p.reserveStorage(300000), 0);
    EXPECT_EQ(reserveCalls.load(), 1);
    // The reservation ends at 56 + 300000 = 300056 bytes.
    EXPECT_EQ(lastReserveLength.load(), 56 + 300000); // this message, not the whole capacity
    EXPECT_EQ(p.reserveStorage(200000), 0);
    // 200000 ends below the 300056 already held, so no new call is made.
    EXPECT_EQ(reserveCalls.load(), 1); // already reserved
    EXPECT_EQ(p.held(), 56 + 300000);
    // kRoomy - 31 is one byte past the largest payload (kRoomy - 32), giving EFBIG.
    EXPECT_EQ(p.reserveStorage(kRoomy - 31), EFBIG);
    // nullptr puts the real reservation back for later tests.
    Detail::setReserveFunction(nullptr);
}

TEST(MailboxFile, FullDiskGivesACleanReservationFailure)
{
    TempDir dir;
    constexpr std::int32_t kRoomy = 1 << 20;
    Pump p(dir.file("box"), kRoomy, true);
    LinkLogCapture log;
    Detail::setReserveFunction(&fullDisk);
    // The seam's ENOSPC is returned as is, and the held size does not grow.
    EXPECT_EQ(p.reserveStorage(200000), ENOSPC);
    EXPECT_EQ(p.held(), kMailboxHead);
    // Creation reserves through the same seam, so it fails with Boost's exception.
    EXPECT_THROW(Pump(dir.file("other"), kSmall, true), boost::interprocess::interprocess_exception);
    EXPECT_FALSE(fileExists(dir.file("other"))); // a failed creation leaves no file
    Detail::setReserveFunction(nullptr);
}

// The slot starts free: waiting for full times out, waiting for empty succeeds once, then a second
// empty wait times out.
TEST(MailboxCounters, SlotProtocolAndTimeouts)
{
    TempDir dir;
    Pump p(dir.file("box"), kSmall, true);
    EXPECT_EQ(p.waitFullFor(milliseconds(20)), SlotWait::Timeout);
    EXPECT_EQ(p.waitEmptyFor(milliseconds(20)), SlotWait::Taken);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(p.waitEmptyFor(milliseconds(60)), SlotWait::Timeout);
    // A timeout is reported only after the full wait has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(60)); // a wait is never cut short
    p.postFull();
    EXPECT_EQ(p.header()->s_full.value(), 1u);
    EXPECT_EQ(p.waitFullFor(milliseconds(20)), SlotWait::Taken);
    p.postEmpty();
    EXPECT_EQ(p.header()->s_empty.value(), 1u);
    EXPECT_EQ(p.header()->s_full.value(), 0u);
}

TEST(MailboxCounters, AWaitingThreadWakesOnAPost)
{
    TempDir dir;
    Pump p(dir.file("box"), kSmall, true);
    std::atomic<int> result{-1};
    // The 60 second limit only bounds a failure; the post after 30 ms wakes the thread.
    std::thread reader([&] { result = int(p.waitFullFor(std::chrono::seconds(60))); });
    std::this_thread::sleep_for(milliseconds(30));
    p.postFull();
    reader.join();
    EXPECT_EQ(result.load(), int(SlotWait::Taken));
}

TEST(MailboxCounters, ShutdownWakesEveryWaiterOnBothCounters)
{
    TempDir dir;
    Pump p(dir.file("box"), kSmall, true);
    // With the slot already taken, the empty waiters below block as well as the full waiters.
    ASSERT_EQ(p.waitEmptyFor(milliseconds(10)), SlotWait::Taken); // the slot is owned: writers block
    std::vector<std::thread> waiters;
    std::atomic<int> shutdownSeen{0};
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] { shutdownSeen += p.waitEmptyFor(std::chrono::seconds(60)) == SlotWait::Shutdown; });
        waiters.emplace_back([&] { shutdownSeen += p.waitFullFor(std::chrono::seconds(60)) == SlotWait::Shutdown; });
    }
    std::this_thread::sleep_for(milliseconds(50));
    p.signalShutdown();
    for (std::thread& t : waiters)
        t.join();
    // All six waiters, three on each counter, must see Shutdown.
    EXPECT_EQ(shutdownSeen.load(), 6);
    EXPECT_TRUE(p.shutdownRequested());
    // Later waits end at once.
    EXPECT_EQ(p.waitEmptyFor(std::chrono::seconds(60)), SlotWait::Shutdown);
}

TEST(MailboxCounters, WriterPid)
{
    TempDir dir;
    Pump a(dir.file("box"), kSmall, true);
    Pump b(dir.file("box"), kSmall, false);
    a.setWriterPid(0x123456789ull);
    // A value above 32 bits passes through the shared header unchanged.
    EXPECT_EQ(b.writerPid(), 0x123456789ull);
}

TEST(MailboxRemoval, EraserRetriesUntilTheFileGoes)
{
    ScopedLinkTimes times(shortLinkTimes());
    TempDir dir;
    LinkLogCapture log;
    const std::string path = dir.file("box");
    Detail::setRemoveFileFunction(&failingThenRealRemove);
    // The first direct removal and three eraser retries fail; the fourth retry unlinks the file.
    removeFailuresLeft = 4; // the first removal and three retries fail
    { Pump p(path, kSmall, true); }
    EXPECT_TRUE(waitUntil([&] { return !fileExists(path); }));
    EXPECT_TRUE(waitUntil([&] { return log.text().find("Eraser thread: successfully removed") != std::string::npos; }));
    Detail::setRemoveFileFunction(nullptr);
    const std::string text = log.text();
    // The handover to the eraser is logged once, and the direct path logs no success of its own.
    EXPECT_EQ(countOf(text, "[S]: Can't remove " + path + ", use eraser thread\n"), 1);
    EXPECT_EQ(countOf(text, "[S]: Eraser thread: successfully removed " + path + "\n"), 1);
    EXPECT_EQ(countOf(text, "ERROR"), 0);
    EXPECT_EQ(countOf(text, "Successfully removed"), 0);
}

TEST(MailboxRemoval, EraserGivesUpWithOneErrorLine)
{
    ScopedLinkTimes times(shortLinkTimes());
    TempDir dir;
    LinkLogCapture log;
    const std::string path = dir.file("box");
    // Every removal fails, so the eraser must give up after its time.
    Detail::setRemoveFileFunction(&neverRemove);
    const auto start = std::chrono::steady_clock::now();
    { Pump p(path, kSmall, true); }
    EXPECT_TRUE(waitUntil([&] { return log.text().find("Eraser thread ERROR") != std::string::npos; }));
    // Giving up comes no sooner than the eraser's time limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, shortLinkTimes().eraser);
    // The pause lets the eraser finish using the seam before it is reset.
    std::this_thread::sleep_for(milliseconds(50)); // let the thread finish with the seam
    Detail::setRemoveFileFunction(nullptr);
    const std::string text = log.text();
    EXPECT_EQ(countOf(text, "[S]: Eraser thread ERROR: can't remove " + path + " after delayed retries\n"), 1);
    EXPECT_EQ(countOf(text, "successfully removed"), 0);
    EXPECT_TRUE(fileExists(path));
}

// The link's eraser threads never outlive it: stopping them (as the unload
// of a plug-in library does) ends a thread that would still retry for long,
// at once, with its error line, and leaves no thread of it behind.
TEST(MailboxRemoval, StoppedEraserThreadsEndAtOnceAndLeaveNoThread)
{
    // Long timings mean only a stop can end the eraser threads quickly.
    LinkTimes long_retry = shortLinkTimes();
    long_retry.eraser = std::chrono::milliseconds(60000);
    long_retry.eraserRetry = std::chrono::milliseconds(30000);
    ScopedLinkTimes times(long_retry);
    TempDir dir;
    LinkLogCapture log;
    // Counts this process's threads from /proc/self/task, skipping the dot entries.
    const auto threads = [] {
        std::size_t n = 0;
        if (DIR* d = ::opendir("/proc/self/task")) {
            while (const dirent* e = ::readdir(d))
                n += e->d_name[0] != '.';
            ::closedir(d);
        }
        return n;
    };
    const std::size_t before = threads();
    Detail::setRemoveFileFunction(&neverRemove);
    const std::string first = dir.file("one"), second = dir.file("two");
    { Pump a(first, kSmall, true); }
    { Pump b(second, kSmall, true); }
    // Each failed removal starts one eraser thread.
    EXPECT_TRUE(waitUntil([&] { return threads() == before + 2; }));
    const auto start = std::chrono::steady_clock::now();
    stopEraserThreads();
    // The stop returns well before a single retry interval would pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, long_retry.eraserRetry);
    // A joined thread's task may stay listed for a moment while the kernel
    // reaps it; one that was left running would stay for its whole retry.
    EXPECT_TRUE(waitUntil([&] { return threads() == before; })) << threads() << " threads, " << before << " before";
    Detail::setRemoveFileFunction(nullptr);
    const std::string text = log.text();
    // Each stopped thread logs its own error line, once.
    for (const std::string& path : {first, second})
        EXPECT_EQ(countOf(text, "[S]: Eraser thread ERROR: can't remove " + path +
                                    " before the link library goes away\n"),
                  1);
}

// A removal that fails in a process that cannot start one more thread (out of
// memory for its stack): the file stays, but the process goes on. The
// removal runs in a destructor, where an escaping exception ends the process.
TEST(MailboxRemovalDeathTest, NoThreadForTheEraserLeavesTheFileNotTheProcess)
{
    // The threadsafe style re-runs the test binary for the child, so the child does not inherit
    // the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child caps its address space at its current size plus 1 MiB so the eraser cannot get a
    // thread stack; exit 0 means the process survived and the file stayed, 12 means the cap could
    // not be set, 13 means the file went anyway.
    EXPECT_EXIT(
        {
            int code = 0;
            {
                // Gone before the child exits: _Exit runs no destructor.
                TempDir dir;
                const std::string path = dir.file("box");
                Detail::setRemoveFileFunction(&neverRemove);
                rlimit before{};
                ::getrlimit(RLIMIT_AS, &before);
                {
                    Pump p(path, kSmall, true);
                    // From here on no thread stack can be mapped.
                    rlimit limit = before;
                    std::size_t vmPages = 0;
                    std::ifstream("/proc/self/statm") >> vmPages;
                    limit.rlim_cur = vmPages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (1u << 20);
                    if (::setrlimit(RLIMIT_AS, &limit) != 0)
                        code = 12;
                }
                // The folder's removal may need memory again.
                ::setrlimit(RLIMIT_AS, &before);
                Detail::setRemoveFileFunction(nullptr);
                if (code == 0 && !fileExists(path))
                    code = 13;
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
