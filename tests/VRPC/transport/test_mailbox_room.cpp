// Mailboxes on real, nearly full file systems of every kind this machine
// can make (tmpfs, ext4 with 4 KiB and 1 KiB blocks, ext2 without
// reservations, btrfs that writes anew, xfs, and ext4 and tmpfs seen
// through FUSE, which has neither reservations nor holes): a message that finds no room
// fails its write with an error and never faults the process (SIGBUS), a
// reservation that finds no room gives back what it took, the header stays
// writable on a full disk, and a broker whose frame's reply does not fit
// gives back the request's room as well.
#include "TransportTestSupport.h"

#include "../../support/SmallLoopDisk.h"

#include "VRPC/Broker.h"
#include "VRPC/Pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Selvo::VRPC;
using namespace TransportTest;
using TestSupport::SmallFileSystem;

namespace {

constexpr std::int32_t kMessage = 2 << 20;         // more than any disk below has left
constexpr std::int32_t kFitting = 100 * 1024;      // fits what is left
constexpr long kLeftKiB = 256;                     // room left on the disk

// Seen through bindfs (FUSE), a file system can neither reserve room nor
// punch holes: room is written, and given back by cutting the file short.
const SmallFileSystem kDisks[] = {
    {"tmpfs", 16384, 0},        {"ext4", 16384, 4096}, {"ext4", 8192, 1024},         {"ext2", 8192, 0},
    {"btrfs", 32768, 0},        {"xfs", 307200, 0},    {"ext4", 16384, 4096, true}, {"tmpfs", 16384, 0, true},
};

std::string nameOf(const SmallFileSystem& fs)
{
    return std::string(fs.type) + (fs.blockSize ? "_" + std::to_string(fs.blockSize / 1024) + "k" : std::string()) +
           (fs.throughFuse ? "_bindfs" : "");
}

// A reservation that says yes and keeps nothing, as a file system without
// reservations was once taken to (and as a copy-on-write one really is).
int emptyPromise(int, std::int64_t, std::int64_t)
{
    return 0;
}

// Counts failures of a part that runs in a forked child.
struct Checks {
    int failed = 0;
    void expect(bool ok, const std::string& what)
    {
        if (!ok) {
            std::fprintf(stderr, "%s\n", what.c_str());
            ++failed;
        }
    }
};

// A file system may keep a block or two of its own bookkeeping for a file
// whose room came and went (an extent tree that grew a level while the
// room was had, and stays with the file): with 4 KiB blocks that is one
// block as often as not, depending on how scattered the room was found.
long bookkeepingKiB(const std::string& folder)
{
    return 2 * long(TestSupport::blockSize(folder)) / 1024;
}

long freeKiB(const std::string& folder)
{
    ::sync();
    return TestSupport::freeBlocks(folder) * TestSupport::blockSize(folder) / 1024;
}

class MailboxRoom : public ::testing::TestWithParam<SmallFileSystem> {
protected:
    // Runs `part` in a forked child with the disk of this case mounted at
    // the folder it is given, nearly full (kLeftKiB free) after `before`
    // has made what must exist first. Skips when the disk cannot be made.
    void onNearlyFullDisk(const std::function<void(const std::string&)>& before,
                          const std::function<int(const std::string&)>& part, long leftKiB = kLeftKiB)
    {
        const SmallFileSystem fs = GetParam();
        const std::string missing = TestSupport::cannotMake(fs);
        if (!missing.empty())
            GTEST_SKIP() << fs.describe() << " cannot be made here: " << missing;
        const std::string folder = dir.path() + "/disk";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string errors = dir.path() + "/errors";
        const auto outcome = TestSupport::runIsolated(
            [&]() -> int {
                if (!std::freopen(errors.c_str(), "w", stderr))
                    return 98;
                const std::string why = TestSupport::mountSmallFileSystem(folder, fs, dir.path() + "/image");
                if (!why.empty()) {
                    std::fprintf(stderr, "%s\n", why.c_str());
                    return TestSupport::kNoPrivateMount;
                }
                before(folder);
                const long blocks = leftKiB * 1024 / TestSupport::blockSize(folder);
                const std::string filler = folder + "/filler";
                if (std::string(fs.type) == "btrfs" && leftKiB > 0) {
                    // btrfs counts room of its own as free and settles its
                    // count later: it is filled to about the room asked for.
                    ::sync();
                    long avail = freeKiB(folder) - leftKiB;
                    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                    while (fd >= 0 && avail > 0 && ::fallocate(fd, 0, 0, off_t(avail) * 1024) != 0)
                        avail -= 64;
                    const bool filled = fd >= 0;
                    if (fd >= 0)
                        ::close(fd);
                    ::sync();
                    if (!filled) {
                        std::fprintf(stderr, "cannot fill %s\n", fs.describe().c_str());
                        return 97;
                    }
                } else if (!TestSupport::leaveFreeBlocks(filler, folder, blocks)) {
                    std::fprintf(stderr, "cannot leave %ld blocks free on %s\n", blocks, fs.describe().c_str());
                    return 97;
                }
                return part(folder);
            },
            std::chrono::milliseconds(60000));
        const std::string said = readFile(errors);
        if (TestSupport::mountRefused(outcome))
            GTEST_SKIP() << fs.describe() << " cannot be mounted here: " << said;
        EXPECT_TRUE(outcome.ok()) << fs.describe() << ": " << outcome.describe() << "\n" << said;
    }

    // onNearlyFullDisk() with a mailbox made on the disk before it is filled.
    void withMailboxOnNearlyFullDisk(const std::function<int(Pump&, const std::string&)>& part, long leftKiB = kLeftKiB)
    {
        std::unique_ptr<Pump> box;
        onNearlyFullDisk([&](const std::string& folder) { box.reset(new Pump(folder + "/box", kMailboxCapacity, true)); },
                         [&](const std::string& folder) { return part(*box, folder); }, leftKiB);
    }

    void expectNoFaultForAMessageWithoutRoom(bool pastSizeLimit);

    // Whether the disk counts its free room to the block at once (btrfs
    // settles its count later, and keeps room of its own).
    static bool exactCount() { return std::string(GetParam().type) != "btrfs"; }

    TempDir dir;
};

// A message larger than the room left, after a reservation that kept
// nothing: the write fails with ENOSPC instead of faulting, no message is
// left in the header, and the disk has its room back. A message that fits
// goes, and the mapping reads what was written.
// Under a file-size limit that the file is past (a filter application
// whose logs have reached theirs), the message goes through the mapping:
// the same holds there.
void MailboxRoom::expectNoFaultForAMessageWithoutRoom(bool pastSizeLimit)
{
    withMailboxOnNearlyFullDisk([&](Pump& box, const std::string& folder) {
        Checks c;
        if (pastSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit tiny{1, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &tiny) != 0)
                return 96;
        }
        const long free = freeKiB(folder);
        const std::vector<char> big(kMessage, 'b');
        const MessagePart part{big.data(), big.size()};
        Detail::setReserveFunction(&emptyPromise);
        const int err = box.writeMessageParts(5, 0, 7, &part, 1);
        Detail::setReserveFunction(nullptr);
        c.expect(err == ENOSPC, "the write of a message without room answered " + std::to_string(err));
        c.expect(box.header()->size == 0 && box.header()->type == 0, "a message was left in the header");
        c.expect(exactCount() ? freeKiB(folder) >= free - bookkeepingKiB(folder) : freeKiB(folder) > free - 1024,
                 "the failed write kept " + std::to_string(free - freeKiB(folder)) + " KiB");
        if (!exactCount())
            return c.failed; // what is left on btrfs is not known to the block
        std::vector<char> fits(kFitting);
        for (std::size_t i = 0; i < fits.size(); ++i)
            fits[i] = char(i * 7 + 3);
        c.expect(box.writeMessage(6, 1, 2, fits.data(), kFitting), "a message that fits was not written");
        std::int64_t waiter = 0, slot = 0;
        std::int32_t size = 0, type = 0;
        std::vector<char> read;
        c.expect(box.readMessage(waiter, slot, size, type, read) && type == 6 && waiter == 1 &&
                     slot == 2 && read == fits,
                 "the mapping does not read the message written");
        return c.failed;
    });
}

TEST_P(MailboxRoom, AMessageWithoutRoomFailsItsWriteAndNeverFaults)
{
    expectNoFaultForAMessageWithoutRoom(false);
}

// Past a file-size limit a message goes through the mapping. Not on FUSE:
// it makes a mapping's pages writable without asking its file system for
// room, so a store there cannot learn that promised room is missing (room
// reserved there is written, and really there).
class MailboxRoomPastASizeLimit : public MailboxRoom {
};

TEST_P(MailboxRoomPastASizeLimit, AMessagePastAFileSizeLimitWithoutRoomFailsAndNeverFaults)
{
    expectNoFaultForAMessageWithoutRoom(true);
}

// A reservation larger than the room left fails and gives back what it got
// (ext4 keeps a failed fallocate's blocks; a file system without
// reservations is written instead, and that fails halfway too). One that
// fits then succeeds, and its room is real.
TEST_P(MailboxRoom, AFailedReservationGivesBackWhatItTook)
{
    withMailboxOnNearlyFullDisk([&](Pump& box, const std::string& folder) {
        Checks c;
        const long free = freeKiB(folder);
        const std::int64_t held = box.held();
        const int err = box.reserveStorage(kMessage);
        c.expect(err == ENOSPC, "a reservation without room answered " + std::to_string(err));
        c.expect(box.held() == held, "the failed reservation counts as held");
        c.expect(exactCount() ? freeKiB(folder) >= free - bookkeepingKiB(folder) : freeKiB(folder) > free - 1024,
                 "the failed reservation kept " + std::to_string(free - freeKiB(folder)) + " KiB");
        if (!exactCount())
            return c.failed;
        c.expect(box.reserveStorage(kFitting) == 0, "a reservation that fits failed");
        const long taken = (56 + kFitting - kMailboxHead) / 1024;
        c.expect(!exactCount() || freeKiB(folder) <= free - taken,
                 "the reservation took " + std::to_string(free - freeKiB(folder)) + " KiB, not " +
                     std::to_string(taken));
        const std::vector<char> fits(kFitting, 'f');
        c.expect(box.writeMessage(6, 1, 2, fits.data(), kFitting), "the reserved message was not written");
        return c.failed;
    });
}

// With the disk full to the last block, the header is still stored into
// (counters, shutdown flag, writer's number) and small messages go: the
// head has its own blocks from the start, and btrfs writes this file in
// place.
TEST_P(MailboxRoom, TheHeaderStaysWritableOnAFullDisk)
{
    withMailboxOnNearlyFullDisk([&](Pump& box, const std::string&) {
        Checks c;
        for (int round = 0; round < 3; ++round) {
            ::sync(); // written back: the next store is a first one again
            c.expect(box.waitEmptyFor(std::chrono::milliseconds(100)) == SlotWait::Taken, "no slot");
            const char text[] = "a small message";
            c.expect(box.writeMessage(3, 0, 9, text, sizeof text), "a small message was not written");
            box.postFull();
            box.setWriterPid(4242 + round);
            c.expect(box.waitFullFor(std::chrono::milliseconds(100)) == SlotWait::Taken, "no message");
            box.postEmpty();
        }
        c.expect(box.writerPid() == 4244, "the writer's number was not stored");
        box.signalShutdown();
        c.expect(box.header()->shutdown_flag.load() != 0, "the shutdown flag was not stored");
        return c.failed;
    }, 0);
}

// A broker asked for a frame whose request fits the folder and whose
// reply does not: it says so, and the folder has the request's room back,
// so a smaller frame that fits gets its room.
TEST_P(MailboxRoom, ABrokerWhoseReplyFindsNoRoomGivesBackTheRequestsRoom)
{
    std::unique_ptr<Broker> link;
    const long leftKiB = 6 * 1024;
    onNearlyFullDisk(
        [&](const std::string& folder) { link.reset(new Broker(folder + "/link", true, MessageHandler())); },
        [&](const std::string& folder) {
            Checks c;
            const long free = freeKiB(folder);
            std::string why;
            c.expect(!link->reserve_room(4u << 20, 4u << 20, &why), "8 MiB found room in 6 MiB");
            c.expect(why.find("no room for the reply in the mailbox folder " + folder + " (") == 0, "said: " + why);
            c.expect(why.find("a frame of this size needs 9 MB there") != std::string::npos, "said: " + why);
            c.expect(exactCount() ? freeKiB(folder) >= free - bookkeepingKiB(folder) : freeKiB(folder) > free - 1024,
                     "the frame that found no room kept " + std::to_string(free - freeKiB(folder)) + " KiB");
            c.expect(link->reserve_room(2u << 20, 2u << 20, &why), "4 MiB found no room in 6 MiB: " + why);
            link.reset();
            return c.failed;
        },
        leftKiB);
}

// Room promised and not kept (a reservation that keeps nothing, as a
// copy-on-write file system's is): the send of a message without room
// throws NoRoomError naming the folder, the folder has its room back, and
// the slot is free for the next message.
TEST_P(MailboxRoom, ASendWhoseRoomWasNotKeptFailsWithItsReason)
{
    std::unique_ptr<Broker> link;
    onNearlyFullDisk(
        [&](const std::string& folder) { link.reset(new Broker(folder + "/link", true, MessageHandler())); },
        [&](const std::string& folder) {
            Checks c;
            const long free = freeKiB(folder);
            const std::vector<char> big(kMessage, 'b');
            Detail::setReserveFunction(&emptyPromise);
            std::string why;
            c.expect(link->reserve_room(big.size(), big.size(), &why), "the empty promise was not taken: " + why);
            Message reply;
            try {
                link->send_message_sync(7, 0, big.data(), std::int64_t(big.size()), reply, 5);
                c.expect(false, "a message without room was sent");
            } catch (const NoRoomError& e) {
                const std::string said = e.what();
                c.expect(said.find("no room for the message in the mailbox folder " + folder +
                                   " (No space left on device)") == 0,
                         "said: " + said);
            }
            Detail::setReserveFunction(nullptr);
            c.expect(exactCount() ? freeKiB(folder) >= free - bookkeepingKiB(folder) : freeKiB(folder) > free - 1024,
                     "the message that found no room kept " + std::to_string(free - freeKiB(folder)) + " KiB");
            // A btrfs full to its last block may have no block left for the
            // header's next store either: the link then ends, cleanly.
            const char small[] = "next";
            link->send_message_async(8, 0, small, sizeof small);
            c.expect(link->running() || !exactCount(), "the link went down");
            link.reset();
            return c.failed;
        });
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MailboxRoom, ::testing::ValuesIn(kDisks),
                         [](const ::testing::TestParamInfo<SmallFileSystem>& info) { return nameOf(info.param); });

std::vector<SmallFileSystem> disksSeenDirectly()
{
    std::vector<SmallFileSystem> direct;
    for (const SmallFileSystem& fs : kDisks)
        if (!fs.throughFuse)
            direct.push_back(fs);
    return direct;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MailboxRoomPastASizeLimit, ::testing::ValuesIn(disksSeenDirectly()),
                         [](const ::testing::TestParamInfo<SmallFileSystem>& info) { return nameOf(info.param); });

} // namespace
