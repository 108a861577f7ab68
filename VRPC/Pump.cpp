#include "Pump.h"

#include "LinkTimes.h"
#include "RpcUtils.h"
#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <algorithm>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/interprocess/errors.hpp>
#include <boost/interprocess/exceptions.hpp>

namespace Selvo {
namespace VRPC {

namespace bip = boost::interprocess;

namespace {

int realRemove(const char* path)
{
    return ::unlink(path) == 0 ? 0 : errno;
}

// fallocate() with `mode`, again after a signal: 0, or the errno value.
int allocateRange(int fd, int mode, std::int64_t offset, std::int64_t length)
{
    while (::fallocate(fd, mode, off_t(offset), off_t(length)) != 0) {
        if (errno == EINTR)
            continue;
        return errno;
    }
    return 0;
}

int realReserve(int fd, std::int64_t offset, std::int64_t length)
{
    return allocateRange(fd, 0, offset, length);
}

// A file system that cannot reserve room (ext2, NFSv3, many FUSE file
// systems) says so; room is then had by writing.
bool cannotReserve(int err)
{
    return err == EOPNOTSUPP || err == ENOSYS;
}

// Writes `count` parts, one after the other, at `offset` of the file:
// 0, or the errno value of the first failure.
int writeParts(int fd, const MessagePart* parts, std::size_t count, std::int64_t offset)
{
    std::vector<iovec> left;
    left.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (parts[i].len > 0)
            left.push_back(iovec{const_cast<void*>(parts[i].data), parts[i].len});
    std::size_t first = 0;
    while (first < left.size()) {
        const int n = int(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t done = ::pwritev(fd, left.data() + first, n, off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return ENOSPC;
        offset += done;
        // Skip what went; a part written in half goes on from its middle.
        std::size_t rest = std::size_t(done);
        while (first < left.size() && rest >= left[first].iov_len)
            rest -= left[first++].iov_len;
        if (rest > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    return 0;
}

// Writes zeros over [from, to) of the file: the room is then had for
// certain where it could not be reserved. One page of zeros, named once
// per page of the range in each write call.
int writeZeros(int fd, std::int64_t from, std::int64_t to)
{
    static const char zeros[4096] = {};
    std::vector<MessagePart> pages;
    while (from < to) {
        const std::int64_t span = std::min<std::int64_t>(to - from, std::int64_t(sizeof zeros) * IOV_MAX);
        pages.assign(std::size_t((span + std::int64_t(sizeof zeros) - 1) / std::int64_t(sizeof zeros)),
                     MessagePart{zeros, sizeof zeros});
        pages.back().len = std::size_t(span - std::int64_t(sizeof zeros) * std::int64_t(pages.size() - 1));
        if (const int err = writeParts(fd, pages.data(), pages.size(), from))
            return err;
        from += span;
    }
    return 0;
}

// The file-size limit (RLIMIT_FSIZE) of this process when a write ending
// at `end` would reach past it; 0 when it would not. A write call past it
// fails (and raises SIGXFSZ) even inside the file, a store through the
// mapping does not: a filter application whose logs have reached such a
// limit still answers.
std::uint64_t sizeLimitBelow(std::uint64_t end)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || end <= limit.rlim_cur)
        return 0;
    return std::uint64_t(limit.rlim_cur);
}

// Asks a copy-on-write file system (btrfs) to write this file in place:
// its blocks, once had, are then stored into again without new ones. Must
// come while the file is empty; a file system without the attribute (all
// others) is left as it is.
void preferInPlace(int fd)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_NOCOW_FL))
        return;
    flags |= FS_NOCOW_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}

std::atomic<Detail::RemoveFileFn> removeFn{&realRemove};
std::atomic<Detail::ReserveFn> reserveFn{&realReserve};

std::uint32_t* word(std::atomic<std::uint32_t>& a)
{
    return reinterpret_cast<std::uint32_t*>(&a);
}

// Sleeps while *addr == expected, at most until `deadline` on the monotonic
// clock. The futex is shared (not process-private): it keys on the file page,
// so a post from the other process wakes this one.
void futexWait(std::atomic<std::uint32_t>& a, std::uint32_t expected, MailboxCounter::Clock::time_point deadline)
{
    const auto since = deadline.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec ts;
    ts.tv_sec = time_t(secs.count());
    ts.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    ::syscall(SYS_futex, word(a), FUTEX_WAIT_BITSET, expected, &ts, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futexWakeAll(std::atomic<std::uint32_t>& a)
{
    ::syscall(SYS_futex, word(a), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Applies `op` with `arg` (FUTEX_OP_ADD, FUTEX_OP_OR) to the 32-bit word at
// `at` atomically in the kernel, and wakes the waiters of either process
// on it when `wakeAll`. The kernel makes the page writable itself: where
// the file system finds no block for it (a full copy-on-write one), that
// fails here with EFAULT instead of ending the process with SIGBUS at a
// store. 0, or the errno value.
int kernelOp(std::uint32_t* at, int op, int arg, bool wakeAll)
{
    // The call wakes at least one waiter on its first word whatever count
    // it is given: without wake-ups it names a word of this process that
    // nobody waits on. Its second wake-up is never wanted (no count is
    // below 0).
    static std::uint32_t nobody = 0;
    std::uint32_t* const woken = wakeAll ? at : &nobody;
    for (;;) {
        const long done = ::syscall(SYS_futex, woken, FUTEX_WAKE_OP, wakeAll ? INT_MAX : 1, nullptr, at,
                                    FUTEX_OP(op, arg, FUTEX_OP_CMP_LT, 0));
        if (done >= 0)
            return 0;
        if (errno != EINTR && errno != EAGAIN)
            return errno;
    }
}

// Whether `st` is of a regular file that only this user may read or write:
// the only file this user's mailbox may be.
bool isPrivateFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

[[noreturn]] void throwSystemError(int err)
{
    throw bip::interprocess_exception(bip::error_info(err));
}

// Whether the name `path` leads to the file open at `fd`.
bool nameLeadsTo(const std::string& path, int fd)
{
    struct stat named;
    struct stat open;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// Outcome of a lock attempt on a mailbox file.
enum class FileLock
{
    Taken,
    Busy,        // another open file holds a conflicting lock
    Unsupported, // the file system keeps no such locks
};

FileLock tryLock(int fd, int how)
{
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0)
            return FileLock::Taken;
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? FileLock::Busy : FileLock::Unsupported;
    }
}

// tryLock() again every millisecond while the lock is busy, until `patience`
// has passed (tried at least once): Busy only when it stayed taken.
FileLock lockWithin(int fd, int how, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const FileLock got = tryLock(fd, how);
        if (got != FileLock::Busy || std::chrono::steady_clock::now() >= end)
            return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every end of a link holds a shared lock on both mailbox files for as long
// as it has them open; the clean-up at start removes a file only when it can
// lock it exclusively. Process numbers play no part: they mean nothing in
// another PID namespace, and a number reused by an unrelated process would
// keep a dead pair alive. The kernel drops the lock with the last
// descriptor, so a killed end holds nothing.
//
// The clean-up holds its exclusive lock only for a moment; a shared lock
// that meets it is tried again for a while. False when it stays taken.
bool holdShared(int fd, std::chrono::milliseconds patience)
{
    // Unsupported counts as held: nothing can lock the file exclusively
    // either, so no clean-up ever takes it, and it stays as safe as a locked
    // one.
    return lockWithin(fd, LOCK_SH, patience) != FileLock::Busy;
}

// The folder that holds `path`, locked for one step. A clean-up checks a
// file and removes its name while it holds the folder exclusively; a
// creator makes and locks its file while it holds it shared. So no file can
// be made under a name between the clean-up's check of that name and its
// removal (a master that makes its files anew under its shared name right
// after its last end let go of them would otherwise lose the new ones). The
// folder may be shared with other users, who could hold its lock for ever:
// the creator waits for it a short while only and then goes on without it,
// and the clean-up never waits.
class FolderLock
{
public:
    FolderLock(const std::string& path, int how, std::chrono::milliseconds patience)
    {
        fd_ = ::open(folderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        held_ = lockWithin(fd_, how, patience) == FileLock::Taken;
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The eraser threads of this process. They are joinable, never detached:
// a thread left running when a plug-in library is unloaded would go on in
// code that is no longer there. Destroying the set (at unload or exit) ends
// them all; it is built after the log's state, so it goes before it.
class EraserThreads
{
public:
    EraserThreads()
    {
        // The log paths and the time bounds outlive this set.
        GetThunkLogPath();
        linkTimes();
    }
    ~EraserThreads() { stopAll(); }
    EraserThreads(const EraserThreads&) = delete;
    EraserThreads& operator=(const EraserThreads&) = delete;

    void start(const std::string& path, const LinkTimes& times)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reapFinished();
        auto state = std::make_shared<State>();
        jobs_.push_back(Job{std::thread(&EraserThreads::run, path, times, state), state});
    }

    void stopAll()
    {
        std::vector<Job> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs.swap(jobs_);
        }
        for (Job& job : jobs) {
            {
                std::lock_guard<std::mutex> lock(job.state->mutex);
                job.state->stop = true;
            }
            job.state->wake.notify_all();
        }
        for (Job& job : jobs)
            if (job.thread.joinable())
                job.thread.join();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        std::atomic<bool> finished{false};
    };
    struct Job
    {
        std::thread thread;
        std::shared_ptr<State> state;
    };

    // Joins the threads that have ended by themselves; the mutex is held.
    void reapFinished()
    {
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->state->finished.load()) {
                it->thread.join();
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void run(const std::string path, const LinkTimes times, std::shared_ptr<State> state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const int err = removeFn.load()(path.c_str());
            if (err == 0 || err == ENOENT) {
                writeDebugLog("Eraser thread: successfully removed %s\n", path.c_str());
                break;
            }
            std::unique_lock<std::mutex> lock(state->mutex);
            if (state->stop) {
                lock.unlock();
                writeError("Eraser thread ERROR: can't remove %s before the link library goes away\n", path.c_str());
                break;
            }
            if (std::chrono::steady_clock::now() - start >= times.eraser) {
                lock.unlock();
                writeError("Eraser thread ERROR: can't remove %s after delayed retries\n", path.c_str());
                break;
            }
            state->wake.wait_for(lock, times.eraserRetry, [&] { return state->stop; });
        }
        state->finished = true;
    }

    std::mutex mutex_;
    std::vector<Job> jobs_;
};

EraserThreads& eraserThreads()
{
    static EraserThreads threads;
    return threads;
}

void startEraser(const std::string& path)
{
    const LinkTimes times = linkTimes();
    // Runs from a destructor: a thread that cannot be started (no memory for
    // its stack, no more threads allowed) leaves the file behind with an
    // error line instead of ending the process.
    try {
        eraserThreads().start(path, times);
    } catch (const std::exception& e) {
        writeError("Eraser thread ERROR: can't start it (%s), %s is not removed\n", e.what(), path.c_str());
    }
}

} // namespace

void stopEraserThreads()
{
    eraserThreads().stopAll();
}

bool removeUnusedMailbox(const std::string& path, std::int32_t capacity)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // A mailbox of this user: a full one, or an empty one whose creator
    // ended before it could size it. A creator that is about to size its
    // file takes its lock first, so an empty file locked here is abandoned
    // (and a creator that loses it to this removal makes a new one).
    auto isMailbox = [&] {
        struct stat st;
        return ::fstat(fd, &st) == 0 && isPrivateFile(st) &&
               (st.st_size == 0 || std::uint64_t(st.st_size) == mailboxFileSize(capacity));
    };
    bool removed = false;
    if (isMailbox() && tryLock(fd, LOCK_EX) == FileLock::Taken && isMailbox()) {
        const FolderLock folder(path, LOCK_EX, std::chrono::milliseconds(0));
        if (folder.held() && nameLeadsTo(path, fd))
            removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd); // drops the lock, after the name is gone
    return removed;
}

namespace Detail {

void setRemoveFileFunction(RemoveFileFn fn)
{
    removeFn.store(fn ? fn : &realRemove);
}

void setReserveFunction(ReserveFn fn)
{
    reserveFn.store(fn ? fn : &realReserve);
}

} // namespace Detail

// ---------------------------------------------------------------------------
// Counter.

void MailboxCounter::init(std::uint32_t value)
{
    count_.store(value);
}

std::uint32_t MailboxCounter::value() const
{
    return count_.load();
}

bool MailboxCounter::post()
{
    // Increment and wake-up in one call, with the page made writable by the
    // kernel (see kernelOp()).
    const int err = kernelOp(word(count_), FUTEX_OP_ADD, 1, true);
    if (err == ENOSYS) {
        count_.fetch_add(1);
        futexWakeAll(count_);
        return true;
    }
    return err == 0;
}

bool MailboxCounter::tryWait(bool* unwritable)
{
    // The decrement is a store through the mapping: the kernel makes the
    // page writable first (adding 0, waking nobody), so that a page that
    // cannot be had fails here instead of faulting below.
    const int err = kernelOp(word(count_), FUTEX_OP_ADD, 0, false);
    if (err != 0 && err != ENOSYS) {
        if (unwritable)
            *unwritable = true;
        return false;
    }
    std::uint32_t c = count_.load();
    while (c > 0) {
        if (count_.compare_exchange_weak(c, c - 1))
            return true;
    }
    return false;
}

void MailboxCounter::wakeAll()
{
    futexWakeAll(count_);
}

bool MailboxCounter::timedWait(Clock::time_point deadline, const std::atomic<std::uint8_t>* abortFlag,
                               const std::atomic<std::uint8_t>* localAbort, bool* unwritable)
{
    // The wait sleeps in slices of at most a second, so a count raised
    // without a wake-up (by a peer that only increments) is still seen.
    constexpr auto kSlice = std::chrono::seconds(1);
    // A page that cannot be had is not always lost: a nearly full
    // copy-on-write file system refuses it while it settles its own room,
    // and has it again moments later. It counts as lost once it has been
    // refused this long (or at the deadline), not at the first refusal.
    constexpr auto kLostAfter = std::chrono::seconds(2);
    constexpr auto kLookAgain = std::chrono::milliseconds(5);
    bool refusedBefore = false;
    Clock::time_point refusedSince{};
    for (;;) {
        if ((abortFlag && abortFlag->load() != 0) || (localAbort && localAbort->load() != 0))
            return false;
        bool refused = false;
        if (tryWait(&refused))
            return true;
        const auto now = Clock::now();
        if (refused) {
            if (!refusedBefore) {
                refusedBefore = true;
                refusedSince = now;
            }
            if (now - refusedSince >= kLostAfter || now >= deadline) {
                if (unwritable)
                    *unwritable = true;
                return false;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(kLookAgain, deadline - now));
            continue;
        }
        refusedBefore = false;
        if (now >= deadline)
            return false;
        futexWait(count_, 0, std::min(deadline, now + kSlice));
    }
}

// ---------------------------------------------------------------------------
// File removal.

FileDeleter::~FileDeleter()
{
    if (deletePath_.empty())
        return;
    const int err = removeFn.load()(deletePath_.c_str());
    if (err == 0 || err == ENOENT) { // already gone counts as removed
        writeDebugLog("Successfully removed %s\n", deletePath_.c_str());
        return;
    }
    writeDebugLog("Can't remove %s, use eraser thread\n", deletePath_.c_str());
    startEraser(deletePath_);
}

// ---------------------------------------------------------------------------
// Mailbox.

Pump::Pump(const std::string& path, std::int32_t capacity, bool create)
    : capacity_(capacity), creator_(create), path_(path)
{
    writeDebugLog("Pump : %s\n", path.c_str());
    if (capacity < std::int32_t(32))
        throw std::runtime_error("Pump: size mismatch");
    const std::uint64_t fileSize = mailboxFileSize(capacity);
    try {
        struct stat st;
        if (create) {
            // The set of eraser threads is made before anything of this
            // mailbox can need one, so it outlives whatever removes files.
            eraserThreads();
            // A fresh file: whatever is at the path goes (a planted symlink is
            // removed, not followed), and the new file is made exclusively,
            // readable and writable by this user only.
            // A file-size limit below the mailbox's size: growing the file
            // would raise SIGXFSZ, which ends a process that has not chosen
            // to ignore it, and a plug-in must not change its host's signal
            // handling. The limit is asked for first, and the link fails as
            // a write past it does.
            if (sizeLimitBelow(fileSize) != 0)
                throwSystemError(EFBIG);
            // The file is locked before it is sized. A clean-up that came
            // between its creation and the lock may have removed it as an
            // abandoned empty one: then the name no longer leads to it, and
            // a new file is made.
            constexpr int kAttempts = 200;
            const FolderLock folder(path, LOCK_SH, std::chrono::milliseconds(100));
            for (int attempt = 1;; ++attempt) {
                ::unlink(path.c_str());
                fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd_ < 0)
                    throwSystemError(errno);
                deletePath_ = path;
                if (holdShared(fd_, std::chrono::milliseconds(5)) && nameLeadsTo(path, fd_))
                    break;
                ::close(fd_);
                fd_ = -1;
                if (attempt == kAttempts)
                    throwSystemError(EWOULDBLOCK);
            }
            ::fchmod(fd_, 0600);
            preferInPlace(fd_);
            if (::ftruncate(fd_, off_t(fileSize)) != 0)
                throwSystemError(errno);
            // The head gets its blocks now, written, with the header's
            // first values: every later store into it through the mapping
            // goes into a block the file already has.
            const std::int64_t head = mailboxHead(capacity);
            const int reserved = reserveFn.load()(fd_, 0, head);
            if (reserved != 0 && !cannotReserve(reserved))
                throwSystemError(reserved);
            MailboxHeader fresh;
            std::memset(static_cast<void*>(&fresh), 0, sizeof fresh);
            fresh.s_empty.init(1);
            fresh.s_full.init(0);
            fresh.capacity = std::uint32_t(capacity);
            const MessagePart first{&fresh, sizeof fresh};
            if (const int err = writeParts(fd_, &first, 1, 0))
                throwSystemError(err);
            if (const int err = writeZeros(fd_, std::int64_t(sizeof fresh), head))
                throwSystemError(err);
            // Written back now, so that the blocks are the file's own (not
            // only promised) before anything is stored through a mapping.
            if (::fdatasync(fd_) != 0)
                throwSystemError(errno);
            held_ = head;
        } else {
            if (::lstat(path.c_str(), &st) != 0)
                throwSystemError(errno);
            if (S_ISLNK(st.st_mode))
                throw std::runtime_error("Pump: unsafe mailbox file");
            fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0)
                throwSystemError(errno);
            if (::fstat(fd_, &st) != 0)
                throwSystemError(errno);
            if (!isPrivateFile(st))
                throw std::runtime_error("Pump: unsafe mailbox file");
            if (std::uint64_t(st.st_size) != fileSize)
                throw std::runtime_error("Pump: size mismatch");
            // This end holds the file as in use too, so a host that ends
            // first leaves a pair that no clean-up removes under us. Only a
            // clean-up can hold it exclusively, and only for a moment.
            if (!holdShared(fd_, std::chrono::milliseconds(1000)))
                writeError("Pump: %s stays locked by another process\n", path.c_str());
            held_ = mailboxHead(capacity); // the creator wrote it
        }

        mapping_.reset(new bip::file_mapping(path.c_str(), bip::read_write));
        region_.reset(new bip::mapped_region(*mapping_, bip::read_write));
        if (region_->get_size() != fileSize)
            throw std::runtime_error("Pump: size mismatch");

        // The mapping must be of the file checked above, not of one swapped
        // in under the same name meanwhile.
        struct stat mine;
        struct stat mapped;
        if (::fstat(fd_, &mine) != 0 || ::fstat(mapping_->get_mapping_handle().handle, &mapped) != 0 ||
            mine.st_dev != mapped.st_dev || mine.st_ino != mapped.st_ino)
            throw std::runtime_error("Pump: unsafe mailbox file");
        fileDevice_ = std::uint64_t(mine.st_dev);
        fileInode_ = std::uint64_t(mine.st_ino);

        header_ = static_cast<MailboxHeader*>(region_->get_address());
        if (!create && __atomic_load_n(&header_->capacity, __ATOMIC_ACQUIRE) != std::uint32_t(capacity)) {
            throw std::runtime_error("Pump: size mismatch");
        }
    } catch (...) {
        header_ = nullptr;
        region_.reset();
        mapping_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw; // a file this Pump created is removed by FileDeleter
    }
}

Pump::~Pump()
{
    header_ = nullptr;
    region_.reset();
    mapping_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    // A creating Pump's file goes in ~FileDeleter, after the unmapping.
}

SlotWait Pump::waitOn(MailboxCounter& counter, const char* name, Clock::time_point deadline)
{
    if (shutdownRequested())
        return SlotWait::Shutdown;
    bool lost = false;
    if (counter.timedWait(deadline, &header_->shutdown_flag, &unwritable_, &lost)) {
        // One message is in flight per direction at most: once taken, a
        // counter is 0 until the taker posts the other one, and only a
        // shutdown (flag first, then posts) raises it meanwhile. Anything
        // else is a peer that wrote into the counters: nothing it sends can
        // be trusted, and a count left standing would have this side take
        // "messages" for ever.
        const std::uint32_t left = counter.value();
        if (left != 0 && !shutdownRequested()) {
            writeError("Pump: counter %s out of range (%u after a take) in %s, the link is shut down\n", name, left,
                       path_.c_str());
            signalShutdown();
            return SlotWait::Shutdown;
        }
        return SlotWait::Taken;
    }
    if (lost) {
        headerUnwritable(name);
        return SlotWait::Shutdown;
    }
    return shutdownRequested() ? SlotWait::Shutdown : SlotWait::Timeout;
}

SlotWait Pump::waitEmpty(Clock::time_point deadline)
{
    return waitOn(header_->s_empty, "s_empty", deadline);
}

SlotWait Pump::waitFull(Clock::time_point deadline)
{
    return waitOn(header_->s_full, "s_full", deadline);
}

void Pump::postFull()
{
    if (!header_->s_full.post())
        headerUnwritable("s_full");
}

void Pump::postEmpty()
{
    if (!header_->s_empty.post())
        headerUnwritable("s_empty");
}

void Pump::headerUnwritable(const char* what)
{
    if (unwritable_.load() == 0) {
        // The kernel says only that the page cannot be had. The file system
        // tells why when asked for the head's blocks, which the file holds:
        // a failed or shut-down one answers with its error, one without
        // room for a page written anew (copy-on-write) takes the request.
        int err = allocateRange(fd_, 0, 0, mailboxHead(capacity_));
        if (err == 0 || cannotReserve(err) || err == EDQUOT)
            err = ENOSPC;
        int none = 0;
        headerError_.compare_exchange_strong(none, err);
    }
    const bool first = unwritable_.exchange(1) == 0;
    if (first) {
        const int err = headerError_.load();
        if (err == ENOSPC)
            writeError("Pump: no room in the folder to store %s in the header of %s, the link is shut down\n", what,
                       path_.c_str());
        else
            writeError("Pump: can't store %s in the header of %s (%s), the link is shut down\n", what, path_.c_str(),
                       std::strerror(err));
    }
    // The waiters of this process end their waits (a wake-up needs no
    // store); the peer's end when it sees this one gone.
    header_->s_full.wakeAll();
    header_->s_empty.wakeAll();
    if (first && headerLostHandler_)
        headerLostHandler_();
}

int Pump::headerError() const
{
    return unwritable_.load() != 0 ? headerError_.load() : 0;
}

void Pump::onHeaderLost(std::function<void()> handler)
{
    headerLostHandler_ = std::move(handler);
}

int Pump::reserveStorage(std::int32_t len)
{
    if (len < 0 || len > maxPayload())
        return EFBIG;
    const std::int64_t needed = std::int64_t(sizeof(MailboxHeader)) + len;
    std::lock_guard<std::mutex> lock(roomMtx_);
    if (needed <= held_)
        return 0;
    const std::int64_t from = held_;
    int err = reserveFn.load()(fd_, from, needed - from);
    if (cannotReserve(err))
        err = writeZeros(fd_, from, needed);
    if (err != 0) {
        // A reservation that fails halfway keeps what it got (ext4): give
        // it back, the folder is left as it was found.
        giveBackLocked(from);
        return err;
    }
    held_ = needed;
    return 0;
}

std::int64_t Pump::held() const
{
    std::lock_guard<std::mutex> lock(roomMtx_);
    return held_;
}

void Pump::giveBack(std::int64_t mark, std::int64_t expected)
{
    std::lock_guard<std::mutex> lock(roomMtx_);
    if (held_ != expected || mark >= held_)
        return;
    held_ = std::max(mark, mailboxHead(capacity_));
    giveBackLocked(held_);
}

void Pump::giveBackLocked(std::int64_t from)
{
    // Up to the end of the file: the block that holds the last byte asked
    // for goes too, and nothing beyond held_ is anybody's.
    from = std::max(from, mailboxHead(capacity_));
    const std::int64_t end = std::int64_t(mailboxFileSize(capacity_));
    if (end <= from)
        return;
    int err = allocateRange(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, end - from);
    if (cannotReserve(err) && sizeLimitBelow(std::uint64_t(end)) == 0) {
        // The file may lose all of it and be made as long again, with a
        // hole (not past a file-size limit: the file could not grow back).
        err = ::ftruncate(fd_, off_t(from)) == 0 && ::ftruncate(fd_, off_t(end)) == 0 ? 0 : errno;
    }
    if (err != 0)
        writeError("Pump: can't give back the room beyond %lld bytes of %s: %s\n", static_cast<long long>(from),
                   path_.c_str(), std::strerror(err));
}

int Pump::putParts(const MessagePart* parts, std::size_t count, std::int64_t offset, bool throughMapping)
{
    std::uint64_t len = 0;
    for (std::size_t i = 0; i < count; ++i)
        len += parts[i].len;
    if (len == 0)
        return 0;
    if (!throughMapping)
        return writeParts(fd_, parts, count, offset);
    // Past a file-size limit: through the mapping, after the kernel has
    // made every page of the range writable, with its block, or said why
    // not (EFAULT where a store would fault for want of room).
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    char* const base = static_cast<char*>(region_->get_address());
    const std::uintptr_t from = (std::uintptr_t(base) + std::uintptr_t(offset)) & ~(page - 1);
    const std::uintptr_t to = std::uintptr_t(base) + std::uintptr_t(offset) + len;
    while (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EFAULT ? ENOSPC : errno;
    }
    char* at = base + offset;
    for (std::size_t i = 0; i < count; ++i) {
        if (parts[i].len == 0)
            continue;
        std::memcpy(at, parts[i].data, parts[i].len);
        at += parts[i].len;
    }
    return 0;
}

int Pump::writeMessageParts(std::int32_t type, std::int64_t waiter, std::int64_t replySlot,
                            const MessagePart* parts, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (parts[i].len > 0 && !parts[i].data) {
            writeError("Pump: message %d of %llu bytes without data\n", type,
                       static_cast<unsigned long long>(parts[i].len));
            return EINVAL;
        }
        total += parts[i].len;
        if (parts[i].len > std::uint64_t(maxPayload()) || total > std::uint64_t(maxPayload())) {
            writeError("Pump: payload of %llu bytes does not fit %s\n", static_cast<unsigned long long>(total),
                       path_.c_str());
            return EFBIG;
        }
    }
    const std::int32_t len = std::int32_t(total);
    const std::int64_t end = std::int64_t(sizeof(MailboxHeader)) + len;
    std::lock_guard<std::mutex> lock(roomMtx_);
    // Into the file, never through the mapping: a folder without room for
    // it answers with an error here instead of a fault in the middle of the
    // copy. The file-size limit is asked once per message: the header
    // fields come before the payload's end.
    const bool throughMapping = sizeLimitBelow(std::uint64_t(end)) != 0;
    int err = putParts(parts, count, std::int64_t(sizeof(MailboxHeader)), throughMapping);
    if (err == 0) {
        held_ = std::max(held_, end);
        // The header fields, in the head.
        const std::int32_t fields[] = {type};
        const std::int64_t ids[] = {waiter, replySlot};
        const MessagePart tokens[] = {{ids, sizeof ids}, {&len, sizeof len}};
        const MessagePart code{fields, sizeof fields};
        static_assert(offsetof(MailboxHeader, reply_slot) == offsetof(MailboxHeader, waiter) + 8 &&
                          offsetof(MailboxHeader, size) == offsetof(MailboxHeader, reply_slot) + 8,
                      "waiter, reply_slot and size follow each other");
        err = putParts(tokens, 2, std::int64_t(offsetof(MailboxHeader, waiter)), throughMapping);
        if (err == 0)
            err = putParts(&code, 1, std::int64_t(offsetof(MailboxHeader, type)), throughMapping);
        if (err != 0) {
            writeError("Pump: can't write the header of message %d into %s: %s\n", type, path_.c_str(),
                       std::strerror(err));
            return err;
        }
        return 0;
    }
    // The room the write took goes back, and so does the room held for
    // later messages: it was promised and proved not there (a file system
    // that writes every block anew), and no message is in this file while
    // its writer holds the slot.
    held_ = mailboxHead(capacity_);
    giveBackLocked(held_);
    writeError("Pump: can't write %lld bytes into %s: %s\n", static_cast<long long>(end), path_.c_str(),
               std::strerror(err));
    return err;
}

bool Pump::writeMessage(std::int32_t type, std::int64_t waiter, std::int64_t replySlot, const void* data,
                        std::int32_t len)
{
    if (len < 0) {
        writeError("Pump: payload of %d bytes does not fit %s\n", len, path_.c_str());
        return false;
    }
    const MessagePart part{data, std::size_t(len)};
    return writeMessageParts(type, waiter, replySlot, &part, 1) == 0;
}

bool Pump::readMessage(std::int64_t& waiter, std::int64_t& replySlot, std::int32_t& size, std::int32_t& type,
                       std::vector<char>& payloadOut)
{
    // Each field is read from the file exactly once; only the local copies
    // are checked and used, so the peer cannot change a length after it has
    // been checked.
    const std::int32_t len = __atomic_load_n(&header_->size, __ATOMIC_ACQUIRE);
    if (len < 0 || len > maxPayload()) {
        writeError("Pump: bad message size %d in %s\n", len, path_.c_str());
        signalShutdown();
        return false;
    }
    waiter = __atomic_load_n(&header_->waiter, __ATOMIC_ACQUIRE);
    replySlot = __atomic_load_n(&header_->reply_slot, __ATOMIC_ACQUIRE);
    type = __atomic_load_n(&header_->type, __ATOMIC_ACQUIRE);
    size = len;
    payloadOut.assign(payload(), payload() + len);
    return true;
}

void Pump::signalShutdown()
{
    // The flag is the low byte of its aligned word; the three bytes beside
    // it stay as they are.
    static_assert(offsetof(MailboxHeader, shutdown_flag) % 4 == 0, "the shutdown flag starts a word");
    auto* flagWord = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(header_) +
                                                      offsetof(MailboxHeader, shutdown_flag));
    const int err = kernelOp(flagWord, FUTEX_OP_OR, 1, false);
    if (err == ENOSYS)
        header_->shutdown_flag.store(1);
    else if (err != 0)
        headerUnwritable("the shutdown flag");
    if (!header_->s_full.post())
        headerUnwritable("s_full");
    if (!header_->s_empty.post())
        headerUnwritable("s_empty");
}

bool Pump::shutdownRequested() const
{
    return unwritable_.load() != 0 || header_->shutdown_flag.load() != 0;
}

std::uint64_t Pump::writerPid() const
{
    return header_->writer_pid.load();
}

void Pump::setWriterPid(std::uint64_t pid)
{
    // Into the file, as a message's header fields are.
    const MessagePart part{&pid, sizeof pid};
    const std::int64_t at = std::int64_t(offsetof(MailboxHeader, writer_pid));
    if (putParts(&part, 1, at, sizeLimitBelow(std::uint64_t(at) + sizeof pid) != 0) != 0)
        headerUnwritable("writer_pid");
}

bool Pump::removeMappedFile()
{
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0)
        return errno == ENOENT;
    if (std::uint64_t(st.st_dev) != fileDevice_ || std::uint64_t(st.st_ino) != fileInode_)
        return true; // another file by now: not ours to remove
    const int err = removeFn.load()(path_.c_str());
    if (err == 0 || err == ENOENT) {
        writeDebugLog("Successfully removed %s\n", path_.c_str());
        return true;
    }
    writeError("Can't remove %s: %s\n", path_.c_str(), std::strerror(err));
    return false;
}

} // namespace VRPC
} // namespace Selvo
