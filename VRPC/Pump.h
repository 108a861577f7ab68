#pragma once
// One direction of the link: a mailbox file that both processes map, holding
// one message slot guarded by two counters.
//
// Slot protocol (one message in flight per direction):
//   writer: waitEmpty() -> writeMessage() -> postFull()
//   reader: waitFull() -> readMessage() -> handle the message -> postEmpty()
// The slot stays busy while the reader's handler runs. Shutting down sets the
// shutdown flag and posts both counters, which wakes every waiter of either
// process on either counter.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

namespace Selvo {
namespace VRPC {

// The two mailbox files of a link: its shared name followed by these.
constexpr char kMasterToSlaveSuffix[] = "_m2s";
constexpr char kSlaveToMasterSuffix[] = "_s2m";

// Capacity of every mailbox; the slave must use the master's value.
constexpr std::int32_t kMailboxCapacity = 122008608;
// File size of a mailbox of capacity `capacity`.
constexpr std::uint64_t mailboxFileSize(std::int32_t capacity) { return std::uint64_t(capacity) + 24; }
// Largest payload of a mailbox of capacity `capacity`.
constexpr std::int32_t mailboxMaxPayload(std::int32_t capacity) { return capacity - 32; }
constexpr std::int32_t kMaxPayload = mailboxMaxPayload(kMailboxCapacity); // 122,008,576

// A 4-byte counter in the mapped file. A post is an atomic increment; a wait
// decrements a positive count. Waiting sleeps in the kernel (a shared futex on
// the counter's word) with a deadline on the monotonic clock, so a step of the
// wall clock neither ends a wait early nor stretches it.
class MailboxCounter
{
public:
    using Clock = std::chrono::steady_clock;

    void init(std::uint32_t value);
    std::uint32_t value() const;
    // Increments the count and wakes the waiters of either process; false
    // when the page of the counter cannot be stored into (no room for it in
    // the folder of a copy-on-write file system), then nothing changed.
    bool post();
    // Decrements a positive count; false when it was 0, or when the page
    // cannot be stored into (then `*unwritable`, when given, is set, and
    // nothing changed).
    bool tryWait(bool* unwritable = nullptr);
    // Waits until the count can be decremented (true) or `deadline` passes
    // (false). `abortFlag` and `localAbort`, when given, end the wait
    // (false) once nonzero; post() of this counter wakes the waiter to look
    // at them (a waiter also looks every second). A page that cannot be
    // stored into for two seconds on end (or until `deadline`) ends the
    // wait (false, `*unwritable` set): a refusal that lasts is a folder
    // without room or a failed file system, not one settling its room.
    bool timedWait(Clock::time_point deadline, const std::atomic<std::uint8_t>* abortFlag = nullptr,
                   const std::atomic<std::uint8_t>* localAbort = nullptr, bool* unwritable = nullptr);
    // Wakes the waiters of either process without changing the count.
    void wakeAll();

private:
    std::atomic<std::uint32_t> count_;
};

// The 56-byte header at offset 0 of a mailbox file (little-endian).
struct MailboxHeader
{
    MailboxCounter s_empty;                    //  0: free slots; creator sets 1
    MailboxCounter s_full;                     //  4: messages waiting; creator sets 0
    std::uint32_t capacity;                    //  8: written by the creator
    std::atomic<std::uint8_t> shutdown_flag;   // 12: nonzero once shutting down
    std::uint8_t reserved0[3];                 // 13: zero, never written
    std::atomic<std::uint64_t> writer_pid;     // 16: process number of the writer
    std::int64_t waiter;                       // 24: reply token of a reply, 0 in a request
    std::int64_t reply_slot;                   // 32: token of a synchronous request, else 0
    std::int32_t size;                         // 40: payload length in bytes
    std::uint32_t reserved1;                   // 44: never written
    std::int32_t type;                         // 48: message code
    std::uint32_t reserved2;                   // 52: never written
    // payload follows at offset 56
};

// The layout is shared with the peer process: pin every byte of it.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the mailbox layout is little-endian");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "counters must be lock-free to live in shared memory");
static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the shutdown flag must be lock-free");
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "writer_pid must be lock-free");
static_assert(sizeof(MailboxCounter) == 4, "a counter is 4 bytes");
static_assert(std::is_standard_layout<MailboxHeader>::value, "MailboxHeader is a plain layout");
static_assert(sizeof(MailboxHeader) == 56, "MailboxHeader is 56 bytes");
static_assert(offsetof(MailboxHeader, s_empty) == 0, "s_empty at 0");
static_assert(offsetof(MailboxHeader, s_full) == 4, "s_full at 4");
static_assert(offsetof(MailboxHeader, capacity) == 8, "capacity at 8");
static_assert(offsetof(MailboxHeader, shutdown_flag) == 12, "shutdown_flag at 12");
static_assert(offsetof(MailboxHeader, reserved0) == 13, "reserved bytes at 13");
static_assert(offsetof(MailboxHeader, writer_pid) == 16, "writer_pid at 16");
static_assert(offsetof(MailboxHeader, waiter) == 24, "waiter at 24");
static_assert(offsetof(MailboxHeader, reply_slot) == 32, "reply_slot at 32");
static_assert(offsetof(MailboxHeader, size) == 40, "size at 40");
static_assert(offsetof(MailboxHeader, reserved1) == 44, "reserved word at 44");
static_assert(offsetof(MailboxHeader, type) == 48, "type at 48");
static_assert(offsetof(MailboxHeader, reserved2) == 52, "reserved word at 52");
static_assert(mailboxFileSize(kMailboxCapacity) == 122008632, "file size is capacity + 24");
static_assert(kMaxPayload == 122008576, "largest payload is capacity - 32");
static_assert(sizeof(MailboxHeader) + std::uint64_t(kMaxPayload) <= mailboxFileSize(kMailboxCapacity),
              "the largest payload fits the file");

// The first bytes of every mailbox file: the header and the room of every
// small message (anything but a frame). The creator writes them, so that
// they hold blocks of their own before either end maps the file: a store
// into the header through the mapping then never needs a new block, and a
// small message never needs more room than the link was made with. Room
// beyond them is taken per frame and may be given back; this never is.
constexpr std::int64_t kMailboxHead = 64 * 1024;
// The head of a mailbox of capacity `capacity` (a small test mailbox is
// all head).
constexpr std::int64_t mailboxHead(std::int32_t capacity)
{
    return std::int64_t(mailboxFileSize(capacity)) < kMailboxHead ? std::int64_t(mailboxFileSize(capacity))
                                                                    : kMailboxHead;
}

// One part of a message's payload; a message may be written in several.
struct MessagePart
{
    const void* data;
    std::size_t len;
};

// Removes a file when it is destroyed (an empty path does nothing). When the
// removal fails, an eraser thread keeps trying for linkTimes().eraser,
// pausing linkTimes().eraserRetry after each attempt. Eraser threads never
// outlive the link library: its unload (or the end of the process) stops and
// joins them.
class FileDeleter
{
public:
    FileDeleter() = default;
    explicit FileDeleter(std::string path) : deletePath_(std::move(path)) {}
    ~FileDeleter();
    FileDeleter(const FileDeleter&) = delete;
    FileDeleter& operator=(const FileDeleter&) = delete;

protected:
    std::string deletePath_;
};

// Ends every running eraser thread now (each gives up after one more attempt,
// with its error line) and waits for them.
void stopEraserThreads();

// Removes the mailbox file at `path` when no end of a link holds it: a
// regular file of this user, not a symlink, owner-only, of the size of a
// mailbox of `capacity` (or empty, as a creator killed before sizing it
// leaves it), that can be locked exclusively without waiting, and whose name
// still leads to the file locked. Every end holds a shared lock on its
// mailbox files for as long as it has them (see Pump), so a file of a live
// link is never removed, whatever PID namespace its ends run in. True when
// it was removed.
bool removeUnusedMailbox(const std::string& path, std::int32_t capacity);

// Outcome of a wait on a mailbox counter.
enum class SlotWait
{
    Taken,    // the counter was decremented: the caller owns the slot / message
    Shutdown, // the mailbox's shutdown flag is set (nothing usable was taken;
              // a counter found out of range sets the flag too)
    Timeout,  // the deadline passed
};

class Pump : public FileDeleter
{
public:
    using Clock = MailboxCounter::Clock;

    // Maps the mailbox at `path`. With `create` true (master) the file is made
    // fresh: any file at the path is removed, a new one is created exclusively
    // (a planted symlink is never followed) with owner-only access, sized
    // mailboxFileSize(capacity) and its header initialised. A file-size limit
    // (RLIMIT_FSIZE) below that size fails with EFBIG before anything is
    // made. Either way the Pump holds a shared lock on the file for its
    // whole life: the mark of a mailbox in use (removeUnusedMailbox()). With `create`
    // false (slave) the existing file is opened and checked: a regular file,
    // not a symlink, of this user, accessible by the owner only, of the
    // expected size ("Pump: size mismatch") and with the expected capacity.
    // Failing to create or open throws boost::interprocess::interprocess_exception;
    // an unsafe file throws std::runtime_error "Pump: unsafe mailbox file".
    Pump(const std::string& path, std::int32_t capacity, bool create);
    // Unmaps; a creating Pump then removes the file (FileDeleter).
    ~Pump();
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;

    MailboxHeader* header() { return header_; }
    const MailboxHeader* header() const { return header_; }
    char* payload() { return reinterpret_cast<char*>(header_) + sizeof(MailboxHeader); }
    std::int32_t capacity() const { return capacity_; }
    std::int32_t maxPayload() const { return mailboxMaxPayload(capacity_); }
    const std::string& path() const { return path_; }
    bool creator() const { return creator_; }

    // --- Slot protocol -----------------------------------------------------
    // Writer: take the slot. Shutdown wins over a free slot.
    SlotWait waitEmpty(Clock::time_point deadline);
    SlotWait waitEmptyFor(std::chrono::milliseconds wait) { return waitEmpty(Clock::now() + wait); }
    // Reader: take a message.
    SlotWait waitFull(Clock::time_point deadline);
    SlotWait waitFullFor(std::chrono::milliseconds wait) { return waitFull(Clock::now() + wait); }
    void postFull();
    void postEmpty();

    // Room in the folder. Nothing is ever stored through the mapping where
    // the file may still need a block for it (a full disk would then end
    // the process with SIGBUS): messages are written into the file with
    // write calls, which answer a full disk with an error, and the mapping
    // is only stored into within the head (kMailboxHead), which holds its
    // blocks from the creation on.

    // Makes sure the folder holds the blocks for the header and `len`
    // payload bytes of this file, before a message of that size is asked
    // for: reserved (fallocate), or, where the file system cannot reserve,
    // written with zeros. 0, or the errno value of the failure (EFBIG for a
    // length the mailbox cannot hold); a failure gives back whatever it
    // took. Room once had is kept for later messages (held()). A master
    // reserves the room of a reply before it asks for it, so that the
    // peer's reply does not fail for want of it.
    int reserveStorage(std::int32_t len);
    // Bytes from the start of the file whose room this end has made sure
    // of or written into.
    std::int64_t held() const;
    // Gives back the room beyond `mark` that reserveStorage() took, as long
    // as held() is still `expected` (nothing was written beyond `mark`
    // since): for a reservation of a frame that cannot go after all.
    void giveBack(std::int64_t mark, std::int64_t expected);

    // Writer, owning the slot: writes the payload (the parts one after the
    // other, `len` bytes in all) and then the header fields of the message
    // into the file. 0, or the errno value of the failure, with an error
    // line: EINVAL when a part of nonzero length has no data, EFBIG when
    // `len` is negative or above maxPayload(), ENOSPC (or another write
    // error) when the folder has no room; then no message is in the header
    // and the file gives back all its room beyond the head (what the write
    // took, and what was held for later messages but proved not there).
    int writeMessageParts(std::int32_t type, std::int64_t waiter, std::int64_t replySlot,
                          const MessagePart* parts, std::size_t count);
    // The same for one part; true when written.
    bool writeMessage(std::int32_t type, std::int64_t waiter, std::int64_t replySlot,
                      const void* data, std::int32_t len);

    // Reader, owning a message: copies the header fields and the payload out
    // of the file (the payload exactly once, into `payload`). Every length is
    // read once and checked against the mapping before use: a size below 0 or
    // above maxPayload() writes the error line "Pump: bad message size %d in
    // %s\n", shuts this mailbox down (as signalShutdown()) and returns
    // false, with nothing read.
    bool readMessage(std::int64_t& waiter, std::int64_t& replySlot, std::int32_t& size,
                     std::int32_t& type, std::vector<char>& payload);

    // Sets the shutdown flag, then posts s_full and s_empty so that every
    // waiter of either process wakes and sees it.
    void signalShutdown();
    // The flag is set, or this end could not store into the header (then
    // the link cannot go on, and this end counts as shut down).
    bool shutdownRequested() const;
    // Why, as an errno value: ENOSPC when the folder has no room for the
    // header's page, else what its file system answers (EIO for one that
    // has failed or was shut down); 0 while the header is writable.
    int headerError() const;
    // Called once, on the thread that found it, when this end first cannot
    // store into the header (after its error line); set before the mailbox
    // is used by more than one thread.
    void onHeaderLost(std::function<void()> handler);

    std::uint64_t writerPid() const;
    void setWriterPid(std::uint64_t pid);

    // Removes the file at path() while that name still leads to the file
    // this Pump mapped (a file made under the name since is left alone);
    // the mapping stays usable. For an opening side whose creator has ended
    // without removing its files. True when no file of this Pump is left
    // at the path.
    bool removeMappedFile();

private:
    SlotWait waitOn(MailboxCounter& counter, const char* name, Clock::time_point deadline);
    // A store into the header found no room: error line (once), and this
    // end counts as shut down.
    void headerUnwritable(const char* what);

    std::int32_t capacity_ = 0;
    bool creator_ = false;
    std::string path_;
    // Puts `count` parts, one after the other, at `offset` of the file with
    // write calls, or, `throughMapping` (past this process's file-size
    // limit, where a write call fails), through the mapping once the kernel
    // has made the pages writable: 0, or the errno value (ENOSPC when there
    // is no room).
    int putParts(const MessagePart* parts, std::size_t count, std::int64_t offset, bool throughMapping);
    // Gives back the room of the file beyond `from` (and beyond the head);
    // roomMtx_ held.
    void giveBackLocked(std::int64_t from);

    int fd_ = -1; // holds the shared lock; reserves and writes; close-on-exec
    // Guards held_, and keeps a reservation or its giving back from
    // meeting a message being written.
    mutable std::mutex roomMtx_;
    // Bytes from the start of the file whose room this end has reserved or
    // written into (at least the head): nothing beyond it holds a message,
    // so giving back room beyond it loses nothing.
    std::int64_t held_ = 0;
    // This end could not store into the header (see shutdownRequested()).
    std::atomic<std::uint8_t> unwritable_{0};
    std::function<void()> headerLostHandler_;
    std::atomic<int> headerError_{0};
    // Which file was mapped: its device and inode.
    std::uint64_t fileDevice_ = 0;
    std::uint64_t fileInode_ = 0;
    std::unique_ptr<boost::interprocess::file_mapping> mapping_;
    std::unique_ptr<boost::interprocess::mapped_region> region_;
    MailboxHeader* header_ = nullptr;
};

namespace Detail {
// Test seams: how a file is removed and how a range of a file's storage is
// reserved (fallocate; EOPNOTSUPP where the file system cannot). Each
// returns 0 on success or an errno value. Passing null restores the real
// operation.
using RemoveFileFn = int (*)(const char* path);
using ReserveFn = int (*)(int fd, std::int64_t offset, std::int64_t length);
void setRemoveFileFunction(RemoveFileFn fn);
void setReserveFunction(ReserveFn fn);
} // namespace Detail

} // namespace VRPC
} // namespace Selvo
