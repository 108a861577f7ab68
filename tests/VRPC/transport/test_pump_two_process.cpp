// The mailbox pair between two real processes: this test program as the
// master, the peer program as the slave.

#include "TransportTestSupport.h"

#include "VRPC/Platform.h"
#include "VRPC/Pump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace Selvo::VRPC;
using namespace TransportTest;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Tests a pair of Pump mailboxes shared by this test process as master and a separately started
// peer program as slave. The fixture makes both mailbox files with the master flag set and records
// this process as writer of the master-to-slave box. Its send and receive helpers each take a
// slot, move one message and hand the slot back. Each test must call create() before startPeer,
// because the paths and capacity string it passes to the peer come from the fixture. Most tests
// end by signalling shutdown on a mailbox and checking the peer's exit code.
constexpr std::int32_t kCapacity = 1 << 20;

// Xorshift bytes seeded from seed + 1, so seed 0 still starts from a nonzero state; the same seed
// always gives the same bytes.
std::vector<char> randomBytes(std::size_t n, unsigned seed)
{
    std::vector<char> v(n);
    std::uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (char& c : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Only the low 8 bits of the state go into each byte.
        c = char(x);
    }
    return v;
}

// The master's pair of mailboxes.
class MailboxPair : public testing::Test
{
protected:
    // Call create() before the path helpers are handed to a peer, and before send or receive,
    // which dereference m2s and s2m.
    void create(std::int32_t capacity = kCapacity)
    {
        capacity_ = capacity;
        m2s = std::make_unique<Pump>(m2sPath(), capacity, true);
        s2m = std::make_unique<Pump>(s2mPath(), capacity, true);
        m2s->setWriterPid(std::uint64_t(::getpid()));
    }
    std::string m2sPath() const { return dir.file("link_m2s"); }
    std::string s2mPath() const { return dir.file("link_s2m"); }
    std::string cap() const { return std::to_string(capacity_); }

    // ASSERT in this void helper returns only from send, so callers go on after a failed wait.
    void send(std::int32_t type, std::int64_t replySlot, const std::vector<char>& data)
    {
        ASSERT_EQ(m2s->waitEmptyFor(seconds(20)), SlotWait::Taken);
        ASSERT_TRUE(m2s->writeMessage(type, 0, replySlot, data.data(), std::int32_t(data.size())));
        m2s->postFull();
    }

    struct Received
    {
        std::int64_t waiter = 0, replySlot = 0;
        std::int32_t size = 0, type = 0;
        std::vector<char> payload;
    };
    Received receive()
    {
        Received r;
        EXPECT_EQ(s2m->waitFullFor(seconds(20)), SlotWait::Taken);
        EXPECT_TRUE(s2m->readMessage(r.waiter, r.replySlot, r.size, r.type, r.payload));
        s2m->postEmpty();
        return r;
    }

    TempDir dir;
    std::int32_t capacity_ = kCapacity;
    std::unique_ptr<Pump> m2s;
    std::unique_ptr<Pump> s2m;
};

} // namespace

TEST_F(MailboxPair, MessagesCrossIntactBetweenProcesses)
{
    create();
    const pid_t peer = startPeer({"echo", m2sPath(), s2mPath(), cap()});
    // Covers an empty payload, one byte, sizes around a 4096 or 65536 boundary, and the largest
    // payload the capacity allows.
    const std::size_t sizes[] = {0, 1, 4095, 65537, std::size_t(mailboxMaxPayload(kCapacity))};
    std::int64_t token = 100;
    for (std::size_t size : sizes) {
        // The size doubles as the seed, so each size carries different bytes.
        const std::vector<char> data = randomBytes(size, unsigned(size));
        send(5, ++token, data);
        const Received r = receive();
        // The peer's echo answers with type + 256, so 5 comes back as 261.
        EXPECT_EQ(r.type, 5 + 256) << size;
        EXPECT_EQ(r.waiter, token) << size; // the reply carries the request's token
        EXPECT_EQ(r.replySlot, 0) << size;
        EXPECT_EQ(r.size, std::int32_t(size));
        EXPECT_TRUE(r.payload == data) << size;
    }
    // The peer's echo mode stores its own pid as writer of the slave-to-master box.
    EXPECT_EQ(s2m->writerPid(), std::uint64_t(peer));
    m2s->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 0);
}

TEST_F(MailboxPair, TheLargestPayloadFitsTheRealMailbox)
{
    create(kMailboxCapacity);
    const pid_t peer = startPeer({"echo", m2sPath(), s2mPath(), cap()});
    const std::vector<char> data = randomBytes(std::size_t(kMaxPayload), 7);
    send(5, 1, data);
    const Received r = receive();
    EXPECT_EQ(r.size, kMaxPayload);
    EXPECT_TRUE(r.payload == data);
    // One byte more does not fit.
    ASSERT_EQ(m2s->waitEmptyFor(seconds(20)), SlotWait::Taken);
    const std::vector<char> more(std::size_t(kMaxPayload) + 1, 'm');
    const MessagePart tooBig{more.data(), more.size()};
    EXPECT_EQ(m2s->writeMessageParts(5, 0, 1, &tooBig, 1), EFBIG);
    m2s->postEmpty();
    m2s->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 0);
}

TEST_F(MailboxPair, SlotIsReleasedOnlyAfterTheReadersHandlerReturns)
{
    create();
    const std::string hold = dir.file("handler-may-return");
    const pid_t peer = startPeer({"echo", m2sPath(), s2mPath(), cap(), hold});
    send(4, 9, {'h', 'i'});

    // The peer's handler runs (it says so) and holds the slot.
    const Received note = receive();
    EXPECT_EQ(note.type, 1000);
    // While the peer's handler waits for the hold file, it keeps the m2s slot, so a short wait
    // here times out.
    EXPECT_EQ(m2s->waitEmptyFor(milliseconds(150)), SlotWait::Timeout);

    writeFile(hold, "go");
    const Received reply = receive();
    EXPECT_EQ(reply.type, 4 + 256);
    EXPECT_EQ(reply.payload, (std::vector<char>{'h', 'i'}));
    // The peer frees the slot only after sending its reply, so the slot can now be taken; it is
    // handed straight back.
    EXPECT_EQ(m2s->waitEmptyFor(seconds(20)), SlotWait::Taken);
    m2s->postEmpty();
    m2s->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 0);
}

TEST_F(MailboxPair, ShutdownWakesABlockedReaderInTheOtherProcess)
{
    create();
    const std::string ready = dir.file("ready");
    // The peer waits with the full default bound; only the shutdown can end
    // the wait early (exit 10 = woken by shutdown, 11 = timed out).
    const pid_t peer = startPeer({"block-read", m2sPath(), cap(), ready});
    ASSERT_TRUE(waitUntil([&] { return fileExists(ready); }));
    // Gives the peer time to go from touching the ready file to blocking in its wait.
    std::this_thread::sleep_for(milliseconds(50));
    m2s->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 10);
}

TEST_F(MailboxPair, ShutdownWakesABlockedWriterInTheOtherProcess)
{
    create();
    const std::string ready = dir.file("ready");
    const pid_t peer = startPeer({"block-write", s2mPath(), cap(), ready});
    ASSERT_TRUE(waitUntil([&] { return fileExists(ready); }));
    std::this_thread::sleep_for(milliseconds(50));
    // A value of 1 shows the peer's first message was posted and nobody has read it.
    EXPECT_EQ(s2m->header()->s_full.value(), 1u); // its first message waits, unread
    s2m->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 10);
}

TEST_F(MailboxPair, MasterRemovesBothFilesAndTheSlaveNever)
{
    create();
    const pid_t peer = startPeer({"echo", m2sPath(), s2mPath(), cap()});
    send(1, 1, {'x'});
    receive();
    m2s->signalShutdown();
    EXPECT_EQ(waitPeer(peer), 0);
    // The peer's Pumps are gone; the files stay until the master's go.
    EXPECT_TRUE(fileExists(m2sPath()));
    EXPECT_TRUE(fileExists(s2mPath()));
    // Destroying the master's Pumps is what removes both files.
    m2s.reset();
    s2m.reset();
    EXPECT_FALSE(fileExists(m2sPath()));
    EXPECT_FALSE(fileExists(s2mPath()));
}

TEST_F(MailboxPair, AKilledPeerIsDetectedAndTheMailboxesStillClose)
{
    create();
    const ProcessHandle h = startProcessMaster(peerPath(), {"echo", m2sPath(), s2mPath(), cap()});
    const std::int64_t pid = processToNumberMaster(h);
    send(1, 1, {'a'});
    receive();
    // The peer frees the slot right after its reply; kill it after that.
    ASSERT_TRUE(waitUntil([&] { return m2s->header()->s_empty.value() == 1; }));
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !processIsRunningSlave(pid); }));
    EXPECT_TRUE(waitProcessMaster(h, seconds(20)));
    EXPECT_FALSE(processIsRunningMaster(h));
    freeProcessIdMaster(h);
    // Nobody reads any more: the slot, once taken, stays taken.
    send(1, 2, {'b'});
    EXPECT_EQ(m2s->waitEmptyFor(milliseconds(100)), SlotWait::Timeout);
    m2s->signalShutdown();
    m2s.reset();
    s2m.reset();
    EXPECT_FALSE(fileExists(m2sPath()));
}
