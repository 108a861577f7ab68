#include "Broker.h"

#include "LinkEnd.h"
#include "LinkTimes.h"
#include "Messages.h"
#include "Platform.h"
#include "RpcUtils.h"
#include "UserFolders.h"
#include "VThunkChild.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <sys/wait.h>

namespace Selvo {
namespace VRPC {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kSemaphoreName[] = "SELVO_VIDEO_FILTERS";

const char* waiter_tag(std::int64_t waiter)
{
    return waiter != 0 ? "[waiter]" : "[none]";
}

// A process ended by a request to end (a Ctrl-C given to the whole job, a
// closed terminal, a SIGTERM) did as it was asked: that is no failure.
bool ended_by_stop(int status)
{
    if (status == -1 || !WIFSIGNALED(status))
        return false;
    const int sig = WTERMSIG(status);
    return sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
}

// The process-wide flag: set once the newest link end of this process shuts
// down.
std::atomic<bool>& process_shutdown()
{
    return Selvo::VRPC::shutdown;
}

// The flag belongs to the newest link end. A host may let go of an older end
// only after a newer one is up (a request still waiting on the old link keeps
// it alive until it returns); that late shutdown must not end the new link.
// Building an end and setting the flag on shutdown both happen under this
// mutex, so neither can slip between the other's check and store.
std::mutex& link_flag_mutex()
{
    static std::mutex m;
    return m;
}

std::uint64_t newest_link = 0; // guarded by link_flag_mutex()

// Counts a thread inside a send, so that destruction can let it leave
// before the mailboxes are unmapped.
class SenderScope {
public:
    explicit SenderScope(std::atomic<int>& n) : n_(n) { ++n_; }
    ~SenderScope() { --n_; }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;

private:
    std::atomic<int>& n_;
};

// Holds the broker's semaphore for one request, also when an exception
// passes.
class SemaphoreScope {
public:
    explicit SemaphoreScope(Semaphore& s) : s_(s) { s_.wait(); }
    ~SemaphoreScope() { s_.release(); }
    SemaphoreScope(const SemaphoreScope&) = delete;
    SemaphoreScope& operator=(const SemaphoreScope&) = delete;

private:
    Semaphore& s_;
};

} // namespace

Semaphore::Semaphore(const char*, int, int) : token_(new char(0)) {}

// ---------------------------------------------------------------------------
// Construction and destruction

BrokerBase::BrokerBase(const std::string& basename, bool master, const MessageHandler& handler)
    : semaphore_(kSemaphoreName, 5, 5),
      reader_(basename + (master ? kSlaveToMasterSuffix : kMasterToSlaveSuffix), kMailboxCapacity, master),
      writer_(basename + (master ? kMasterToSlaveSuffix : kSlaveToMasterSuffix), kMailboxCapacity, master),
      handler_(handler),
      basename_(basename),
      master_(master)
{
    // A new link starts live, also after an earlier link of this process
    // was shut down (a reconnect depends on it).
    {
        std::lock_guard<std::mutex> lk(link_flag_mutex());
        generation_ = ++newest_link;
        process_shutdown() = false;
    }

    // Whatever the bundle look-up needs is taken now, before this end has a
    // thread: a receiver that first looked it up while its library is being
    // unloaded would wait on the loader's lock that the unload holds while it
    // waits for the receiver.
    VThunk::primeSelfBundle();

    reader_.onHeaderLost([this] { header_lost(); });
    writer_.onHeaderLost([this] { header_lost(); });
    writer_.setWriterPid(static_cast<std::uint64_t>(currentProcessNumber()));
    // The master wrote its own number into its outgoing mailbox before it
    // launched us: the slave knows its host before the handshake, and before
    // its watchdog first looks at it.
    if (!master_ && host_id.load() == 0)
        host_id = reader_.writerPid();

    receiver_ = std::thread(&BrokerBase::receiver, this);
    writeDebugLog("BrokerBase ctor, [%s] basename = %s\n", master_ ? "Master" : "Slave",
                  basename_.c_str());
    if (!master_) {
        try {
            watchdog_ = std::thread(&BrokerBase::watchdog, this);
        } catch (...) {
            shutdown();
            throw;
        }
    }
}

BrokerBase::~BrokerBase()
{
    shutdown();
    // Senders on other threads return at once now that the link is down;
    // let them leave before the mailboxes go away.
    for (int i = 0; i < 5000 && active_senders_.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard<std::mutex> lk(watchdog_mtx_);
        watchdog_stop_ = true;
    }
    watchdog_cv_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
    flushPeerErrors();
}

// ---------------------------------------------------------------------------
// Shutdown

bool BrokerBase::running() const
{
    return !stopped_.load() && !process_shutdown().load() && !reader_.shutdownRequested() &&
           !writer_.shutdownRequested();
}

void BrokerBase::set_down()
{
    stopped_ = true;
    std::lock_guard<std::mutex> lk(link_flag_mutex());
    if (generation_ == newest_link)
        process_shutdown() = true;
}

void BrokerBase::mark_down()
{
    set_down();
    wake_waiters();
}

// Every sender blocked on a reply re-checks the flags at once instead of at
// its next poll. The records are collected first so that no record's mutex
// is taken while the table is locked.
void BrokerBase::wake_waiters()
{
    std::vector<std::shared_ptr<ReplyRecord>> records;
    {
        std::lock_guard<std::mutex> lk(pending_mtx_);
        records.reserve(pending_.size());
        for (auto& kv : pending_)
            records.push_back(kv.second);
    }
    for (auto& rec : records) {
        std::lock_guard<std::mutex> lk(rec->mtx);
        rec->cv.notify_all();
    }
}

void BrokerBase::remove_files_of_ended_host()
{
    if (master_)
        return; // the master removes its files when its end is destroyed
    const std::uint64_t host = host_id.load();
    if (host == 0 || processIsRunningSlave(static_cast<std::int64_t>(host)) || host_files_removed_.exchange(true))
        return;
    writeDebugLog("BrokerBase : host %llu has ended, its mailbox files go\n",
                  static_cast<unsigned long long>(host));
    reader_.removeMappedFile();
    writer_.removeMappedFile();
}

void BrokerBase::go_down(bool foundHere)
{
    if (foundHere)
        ended_here_ = true;
    set_down();
    reader_.signalShutdown();
    writer_.signalShutdown();
    wake_waiters();
}

void BrokerBase::header_lost()
{
    go_down(false); // the header's error says why, not the peer
}

int BrokerBase::header_error() const
{
    const int err = reader_.headerError();
    return err != 0 ? err : writer_.headerError();
}

std::string BrokerBase::end_reason()
{
    std::lock_guard<std::mutex> lk(end_mtx_);
    if (end_reason_.empty()) {
        if (master_)
            end_reason_ = linkEndReason(VThunk::childExitStatus(), mailbox_folder());
        const int headerError = header_error();
        if (end_reason_.empty() && headerError != 0)
            end_reason_ = headerFailureReason(headerError, mailbox_folder());
    }
    return end_reason_;
}

void BrokerBase::throw_if_ended()
{
    if (master_ && !ended_here_.load() && header_error() == 0) {
        // The filter application ends right after it has taken the link
        // down; its exit status says why. (A header this end could not
        // store into says why by itself.)
        const Clock::time_point deadline = Clock::now() + linkTimes().childExit;
        while (VThunk::childIsRunning() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string why = end_reason();
    if (why.empty())
        return;
    writeError("send_message_sync() : the filter application ended the link: %s\n", why.c_str());
    throw LinkEndedError(why);
}

void BrokerBase::shutdown()
{
    writeDebugLog("BrokerBase dtor, basename = %s\n", basename_.c_str());
    go_down(true);
    remove_files_of_ended_host();

    // The filter application shuts down from its handler, on the receiver
    // thread: that receiver ends by itself once the handler returns.
    if (receiver_id_.load() == std::this_thread::get_id())
        return;
    std::lock_guard<std::mutex> lk(join_mtx_);
    if (receiver_.joinable())
        receiver_.join();
}

// ---------------------------------------------------------------------------
// Receiver

void BrokerBase::receiver()
{
    receiver_id_ = std::this_thread::get_id();
    const LinkTimes times = linkTimes();
    while (running()) {
        const SlotWait w = reader_.waitFullFor(times.readerWait);
        if (w == SlotWait::Timeout)
            continue;
        if (w == SlotWait::Shutdown || reader_.shutdownRequested()) {
            writeDebugLog("Pump::Reader(): shutdown encountered\n");
            // Both directions go down together, so the peer's receiver wakes
            // too (a mailbox found corrupt is flagged only by this side).
            writer_.signalShutdown();
            mark_down();
        }
        if (!running()) {
            writeDebugLog("BrokerBase::receiver() : shutdown\n");
            reader_.postEmpty();
            break;
        }

        Message m;
        bool read = false;
        try {
            read = reader_.readMessage(m.waiter, m.reply_slot, m.size, m.type, m.payload);
            if (!read) {
                // The peer wrote a header that does not fit the mailbox:
                // nothing it sends can be trusted any more.
                writeError("BrokerBase::receiver() : bad message header, the link is shut down\n");
            }
        } catch (const std::exception& e) {
            // No memory for the payload (a host short of it): an exception
            // must not end the process from this thread, and the message is
            // lost, so the sides waiting on it are released by the shutdown.
            read = false;
            writeError("BrokerBase::receiver() : message not read (%s), the link is shut down\n", e.what());
        }
        if (!read) {
            go_down(true);
            break;
        }
        writeDebugLog("BrokerBase::receiver() : type = %d (%d bytes), %s\n", m.type, m.size,
                      waiter_tag(m.waiter));

        if (m.waiter != 0)
            deliver_reply(m);
        else
            dispatch(m);

        // Only now is the slot free again.
        reader_.postEmpty();
    }
    // The receiver ends only once the link is down, whoever noticed it first
    // (a handler that saw the mailbox flags, for instance): make that known
    // to every loop of this process and to every waiting sender.
    mark_down();
}

void BrokerBase::deliver_reply(Message& m)
{
    std::shared_ptr<ReplyRecord> rec;
    {
        std::lock_guard<std::mutex> lk(pending_mtx_);
        auto it = pending_.find(m.waiter);
        if (it != pending_.end()) {
            rec = it->second;
            pending_.erase(it); // one reply per request; a second one is unknown
        }
    }
    if (!rec) {
        if (master_) {
            // Every request of a running link waits for its reply: a reply
            // that matches none of them means the child has lost track of
            // the requests, and the one it should have answered would wait
            // for nothing.
            char why[160];
            std::snprintf(why, sizeof why, "reply with unknown token %lld (type %d, %d bytes)",
                          static_cast<long long>(m.waiter), m.type, m.size);
            peer_hung(why);
            return;
        }
        writePeerError("BrokerBase::receiver() : reply with unknown token %lld (type %d, %d bytes) "
                       "dropped\n",
                       static_cast<long long>(m.waiter), m.type, m.size);
        return;
    }
    std::lock_guard<std::mutex> lk(rec->mtx);
    if (rec->abandoned) {
        writePeerError("BrokerBase::receiver() : late reply for token %lld (type %d) dropped, its "
                   "sender has returned\n",
                   static_cast<long long>(m.waiter), m.type);
        return;
    }
    std::swap(rec->msg, m);
    rec->arrived = true;
    rec->cv.notify_one();
    writeDebugLog("BrokerBase::receiver() : reply received\n");
}

void BrokerBase::dispatch(Message& m)
{
    // The slave answers an asynchronous quit, which has no waiter to
    // receive the answer; it is expected and needs no alert.
    if (master_ && m.type == S2M_Quit) {
        writeDebugLog("BrokerBase::receiver() : quit answer dropped\n");
        return;
    }
    writeDebugLog("BrokerBase::receiver() : dispatching...\n");
    if (!handler_) {
        writePeerError("BrokerBase::receiver() : no handler, message type %d dropped\n", m.type);
        return;
    }
    // A failing handler must not take the receiver thread, and with it the
    // process, down.
    try {
        handler_(m);
    } catch (const std::exception& e) {
        writePeerError("BrokerBase::receiver() : handler failed on message type %d: %s\n", m.type,
                       e.what());
    } catch (...) {
        writePeerError("BrokerBase::receiver() : handler failed on message type %d\n", m.type);
    }
}

// ---------------------------------------------------------------------------
// Watchdog (slave)

void BrokerBase::watchdog()
{
    const auto period = linkTimes().watchdog;
    std::unique_lock<std::mutex> lk(watchdog_mtx_);
    while (running() && !watchdog_stop_) {
        if (watchdog_cv_.wait_for(lk, period, [this] { return watchdog_stop_; }))
            break;
        const std::uint64_t host = host_id.load();
        // 0: the host is not known yet (the handshake will tell).
        if (host != 0 && !processIsRunningSlave(static_cast<std::int64_t>(host))) {
            writeDebugLog("BrokerBase::watchdog() : host %llu has ended\n",
                          static_cast<unsigned long long>(host));
            lk.unlock();
            shutdown();
            lk.lock();
        }
    }
}

// ---------------------------------------------------------------------------
// Sending

bool BrokerBase::peer_gone(std::int64_t* pid, bool* stopped) const
{
    if (!master_)
        return false; // the slave's watchdog looks after its host
    *stopped = false;
    // The process this side launched is the peer. The number in the mailbox
    // header is only the peer's own word: a child that wrote another one
    // there would never be seen dying.
    const std::int64_t launched = VThunk::getChildPID();
    if (launched > 0) {
        *pid = launched;
        if (VThunk::childIsRunning())
            return false;
        *stopped = ended_by_stop(VThunk::childExitStatus());
        return true;
    }
    // A peer this process did not launch: its number is all there is.
    const std::int64_t peer = static_cast<std::int64_t>(reader_.writerPid());
    if (peer <= 0)
        return false;
    *pid = peer;
    return !processIsRunningSlave(peer);
}

void BrokerBase::peer_hung(const char* why)
{
    if (!running())
        return; // already down: whoever took it down has dealt with the child
    showErrorToUser("The filter process does not answer as it should (%s); it is ended", why);
    shutdown();
    // As for a dead child: the child goes too, so that the plug-in sees it
    // gone and fails at once (or starts a new one) instead of asking again.
    bool newest = false;
    {
        std::lock_guard<std::mutex> lk(link_flag_mutex());
        newest = generation_ == newest_link;
    }
    if (master_ && newest)
        VThunk::doneChild();
}

std::uint64_t BrokerBase::checked_length(const char* fn, std::int32_t type, const Chunk* chunks,
                                         std::size_t count) const
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += chunks[i].len;
        if (chunks[i].len > kLargestPayload || total > kLargestPayload) {
            writeError("%s -- too big data, type %d\n", fn, type);
            throw std::runtime_error(std::string(fn) + " -- too big data");
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (chunks[i].len > 0 && !chunks[i].data) {
            writeError("%s( %d ) - extra is NULL, xlen = %d\n", fn, type,
                       static_cast<int>(chunks[i].len));
            throw std::runtime_error(std::string(fn) + "() - extra is NULL");
        }
    }
    return total;
}

bool BrokerBase::take_slot(std::int32_t type, std::chrono::milliseconds bound, bool alert)
{
    const LinkTimes times = linkTimes();
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
        if (!running())
            return false;
        Clock::time_point step = deadline;
        if (master_)
            step = std::min(deadline, Clock::now() + std::min(times.syncPoll, times.childCheck));
        const SlotWait w = writer_.waitEmpty(step);
        if (w == SlotWait::Taken) {
            if (!writer_.shutdownRequested() && running())
                return true;
            writer_.postEmpty(); // nothing is written: hand the slot back
            if (writer_.shutdownRequested())
                mark_down();
            return false;
        }
        if (w == SlotWait::Shutdown) {
            reader_.signalShutdown();
            mark_down();
            return false;
        }
        if (Clock::now() < deadline) {
            // A master does not wait out the full bound for a child that has
            // died while it held the slot.
            std::int64_t pid = 0;
            bool stopped = false;
            if (peer_gone(&pid, &stopped)) {
                if (stopped)
                    writeError("Writer: the filter process %lld was stopped\n", static_cast<long long>(pid));
                else if (end_reason().empty())
                    showErrorToUser("Writer: the filter process %lld has ended", static_cast<long long>(pid));
                shutdown();
                return false;
            }
            continue;
        }
        if (alert)
            showErrorToUser("Writer: s_empty.timed_wait() failed");
        else
            writeError("Writer: no free slot within %lld ms, message %d not sent\n",
                       static_cast<long long>(bound.count()), type);
        // The peer is stuck: shut both directions so that every waiter of
        // either process wakes. The receiver ends by itself.
        go_down(true);
        return false;
    }
}

int BrokerBase::write_slot(std::int32_t type, std::int64_t waiter, std::int64_t reply_slot,
                           const Chunk* chunks, std::size_t count)
{
    const int err = writer_.writeMessageParts(type, waiter, reply_slot, chunks, count);
    if (err != 0) {
        writer_.postEmpty();
        return err;
    }
    writer_.postFull();
    return 0;
}

void BrokerBase::unwritten(const char* fn, int err) const
{
    if (wantOfRoom(err))
        throw NoRoomError("no room for the message in the mailbox folder " + mailbox_folder() + " (" +
                          std::strerror(err) + "); SELVO_RPC_DIR chooses another folder",
                          err);
    // In words for the user, who may be shown it as a frame's reason; the
    // log names the call.
    writeError("%s(): the message cannot be written (%s)\n", fn, std::strerror(err));
    throw UnwrittenError("the message cannot be written into the mailbox folder " + mailbox_folder() + " (" +
                             std::strerror(err) + ")",
                         err);
}

void BrokerBase::send_async(const char* fn, std::int32_t type, std::int64_t waiter,
                            const Chunk* chunks, std::size_t count)
{
    send_async_within(fn, type, waiter, chunks, count, linkTimes().slotWait, true);
}

bool BrokerBase::send_async_within(const char* fn, std::int32_t type, std::int64_t waiter,
                                   const Chunk* chunks, std::size_t count,
                                   std::chrono::milliseconds bound, bool alert)
{
    SenderScope inside(active_senders_);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += chunks[i].len;
    writeDebugLog("BrokerBase::send_message_async() : type = %d (%llu bytes), %s\n", type,
                  static_cast<unsigned long long>(total), waiter_tag(waiter));
    checked_length(fn, type, chunks, count);
    if (!take_slot(type, bound, alert)) {
        writeDebugLog("BrokerBase::send_message_async() : shutdown\n");
        return false;
    }
    if (const int err = write_slot(type, waiter, 0, chunks, count))
        unwritten(fn, err);
    return true;
}

void BrokerBase::abandon_token(std::int64_t token)
{
    std::lock_guard<std::mutex> lk(pending_mtx_);
    pending_.erase(token);
}

void BrokerBase::send_sync(const char* fn, std::int32_t type, std::int64_t waiter,
                           const Chunk* chunks, std::size_t count, Message& reply, int seconds)
{
    SenderScope inside(active_senders_);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += chunks[i].len;
    writeDebugLog("BrokerBase::send_message_sync() : type = %d (%llu bytes), %s\n", type,
                  static_cast<unsigned long long>(total), waiter_tag(waiter));
    checked_length(fn, type, chunks, count);

    // The token is a number from the table of pending requests; the peer
    // only echoes it.
    auto rec = std::make_shared<ReplyRecord>();
    std::int64_t token = 0;
    {
        std::lock_guard<std::mutex> lk(pending_mtx_);
        token = ++next_token_;
        pending_.emplace(token, rec);
    }

    const LinkTimes times = linkTimes();
    if (!take_slot(type, times.slotWait, true)) {
        writeDebugLog("BrokerBase::send_message_sync() : shutdown\n");
        abandon_token(token);
        reply = Message();
        throw_if_ended();
        return;
    }
    if (const int err = write_slot(type, waiter, token, chunks, count)) {
        abandon_token(token);
        unwritten(fn, err);
    }

    // A reply that arrives before we wait has set `arrived` under the
    // record's mutex; it is seen by the first check below.
    std::unique_lock<std::mutex> lk(rec->mtx);
    auto done = [&] { return rec->arrived || !running(); };
    auto peer_check = [&] {
        std::int64_t pid = 0;
        bool stopped = false;
        if (done() || !peer_gone(&pid, &stopped))
            return false;
        lk.unlock();
        if (stopped)
            writeError("send_message_sync() : the filter process %lld was stopped, msg %d\n",
                       static_cast<long long>(pid), type);
        else if (end_reason().empty())
            showErrorToUser("send_message_sync() : the filter process %lld has ended, msg %d",
                            static_cast<long long>(pid), type);
        shutdown();
        lk.lock();
        return true;
    };
    // The wait's bound: the caller's time-out; without one the reply bound,
    // so that a child that lives on and never answers cannot hold the host
    // for ever (past it the child counts as hung). Only the dialog, which
    // waits on a person, has no bound but the child's life.
    const bool timed = seconds != 0;
    const bool bounded = timed || type != M2S_DoDialog;
    const Clock::time_point deadline =
        Clock::now() + (timed ? std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::seconds(std::max(seconds, 0)))
                              : std::chrono::duration_cast<Clock::duration>(times.replyWait));
    while (!done()) {
        const Clock::time_point now = Clock::now();
        if (bounded && (seconds < 0 || now >= deadline)) {
            lk.unlock();
            if (timed) {
                showErrorToUser("send_message_sync() timeout (%d seconds), msg %d", seconds, type);
                shutdown();
            } else {
                char why[160];
                std::snprintf(why, sizeof why, "no reply within %lld ms, msg %d",
                              static_cast<long long>(times.replyWait.count()), type);
                peer_hung(why);
            }
            lk.lock();
            break;
        }
        // A master looks at its child more often than it wakes otherwise.
        const Clock::time_point wake = now + (master_ ? std::min(times.syncPoll, times.childCheck) : times.syncPoll);
        rec->cv.wait_until(lk, bounded ? std::min(deadline, wake) : wake);
        if (peer_check())
            break;
    }
    if (!rec->arrived)
        writeDebugLog("BrokerBase::send_message_sync() : shutdown\n");
    rec->abandoned = true;
    const bool arrived = rec->arrived;
    Message got;
    std::swap(got, rec->msg);
    lk.unlock();
    abandon_token(token);
    std::swap(reply, got);
    if (!arrived)
        throw_if_ended();
}

void BrokerBase::send_message_async(std::int32_t type, std::int64_t waiter, const void* data,
                                    std::int64_t len)
{
    if (len < 0) {
        writeError("send_message_async( %d ) - negative length %lld\n", type,
                   static_cast<long long>(len));
        throw std::runtime_error("send_message_async -- negative length");
    }
    const Chunk c{data, static_cast<std::size_t>(len)};
    send_async("send_message_async", type, waiter, &c, 1);
}

bool BrokerBase::send_message_async_within(std::int32_t type, std::int64_t waiter,
                                           const void* data, std::int64_t len,
                                           std::chrono::milliseconds bound)
{
    if (len < 0) {
        writeError("send_message_async( %d ) - negative length %lld\n", type,
                   static_cast<long long>(len));
        throw std::runtime_error("send_message_async -- negative length");
    }
    const Chunk c{data, static_cast<std::size_t>(len)};
    return send_async_within("send_message_async", type, waiter, &c, 1, bound, false);
}

void BrokerBase::send_message_async_parts(std::int32_t type, std::int64_t waiter,
                                          const Chunk* chunks, std::size_t count)
{
    send_async("send_message_async", type, waiter, chunks, chunks ? count : 0);
}

void BrokerBase::send_message_sync(std::int32_t type, std::int64_t waiter, const void* data,
                                   std::int64_t len, Message& reply, int seconds)
{
    if (len < 0) {
        writeError("send_message_sync( %d ) - negative length %lld\n", type,
                   static_cast<long long>(len));
        throw std::runtime_error("send_message_sync -- negative length");
    }
    const Chunk c{data, static_cast<std::size_t>(len)};
    send_sync("send_message_sync", type, waiter, &c, 1, reply, seconds);
}

void BrokerBase::send_message_sync_parts(std::int32_t type, std::int64_t waiter,
                                         const Chunk* chunks, std::size_t count, Message& reply,
                                         int seconds)
{
    send_sync("send_message_sync", type, waiter, chunks, chunks ? count : 0, reply, seconds);
}

void BrokerBase::send_message_pool(std::int32_t type, std::int64_t waiter, const void* data,
                                   std::int64_t len, Message& reply, int seconds)
{
    SemaphoreScope hold(semaphore_);
    send_message_sync(type, waiter, data, len, reply, seconds);
}

std::string BrokerBase::mailbox_folder() const
{
    return folderOfPath(basename_);
}

bool BrokerBase::reserve_room(std::uint64_t requestLen, std::uint64_t replyLen, std::string* why)
{
    // The request first: it goes anyway, and a folder too small for both
    // then names the reply, which is what needs the second share of room.
    struct Need {
        const char* what;
        Pump& mailbox;
        std::uint64_t len;
    } const needs[] = {{"request", writer_, requestLen}, {"reply", reader_, replyLen}};
    // One reservation at a time: one that fails gives back what it took,
    // and must not take back what another has just got.
    std::lock_guard<std::mutex> lk(room_mtx_);
    const std::int64_t before[2] = {writer_.held(), reader_.held()};
    for (std::size_t i = 0; i < 2; ++i) {
        const Need& n = needs[i];
        const int err = n.len > kLargestPayload ? EFBIG : n.mailbox.reserveStorage(static_cast<std::int32_t>(n.len));
        if (err == 0)
            continue;
        // No room for the reply: the request's room, taken for nothing,
        // goes back too.
        for (std::size_t j = 0; j < i; ++j)
            needs[j].mailbox.giveBack(before[j], std::max<std::int64_t>(before[j], sizeof(MailboxHeader) + needs[j].len));
        const std::string folder = mailbox_folder();
        // Both mailboxes keep room for a message of this size.
        const std::uint64_t total = 2 * sizeof(MailboxHeader) + requestLen + replyLen;
        const std::uint64_t mib = (total + (1u << 20) - 1) >> 20;
        char text[1024 + 256];
        std::snprintf(text, sizeof text,
                      "no room for the %s in the mailbox folder %.1024s (%s); a frame of this size needs %llu MB "
                      "there, SELVO_RPC_DIR chooses another folder",
                      n.what, folder.c_str(), std::strerror(err), static_cast<unsigned long long>(mib));
        writeError("BrokerBase::reserve_room() : %s\n", text);
        if (why)
            *why = text;
        return false;
    }
    return true;
}

std::uint64_t BrokerBase::this_pid() const
{
    return writer_.writerPid();
}

std::uint64_t BrokerBase::other_pid() const
{
    return reader_.writerPid();
}

void BrokerBase::set_this_pid(std::uint64_t pid)
{
    writer_.setWriterPid(pid);
}

void BrokerBase::set_other_pid(std::uint64_t pid)
{
    reader_.setWriterPid(pid);
}

// ---------------------------------------------------------------------------
// Broker

namespace {

[[noreturn]] void null_base(const char* fn, std::int32_t type, std::int64_t waiter,
                            const void* data, std::int64_t len)
{
    writeError("%s( %d, %lld, %p, %lld ) - p is NULL\n", fn, type, static_cast<long long>(waiter),
               data, static_cast<long long>(len));
    throw std::runtime_error(std::string(fn) + "() - p is NULL");
}

[[noreturn]] void null_broker(const char* fn, std::int32_t type, std::int64_t waiter,
                              const void* data, std::int64_t len)
{
    writeError("%s( %d, %lld, %p, %lld ) - this is NULL\n", fn, type,
               static_cast<long long>(waiter), data, static_cast<long long>(len));
    throw std::runtime_error(std::string(fn) + "() - this is NULL");
}

} // namespace

Broker::Broker(const std::string& basename, bool master, const MessageHandler& handler)
    : p_(new BrokerBase(basename, master, handler))
{
}

Broker::~Broker() = default;

void Broker::shutdown()
{
    if (p_)
        p_->shutdown();
}

bool Broker::running() const
{
    return p_ && p_->running();
}

std::string Broker::mailbox_folder() const
{
    return p_ ? p_->mailbox_folder() : std::string();
}

int Broker::header_error() const
{
    return p_ ? p_->header_error() : 0;
}

std::string Broker::end_reason()
{
    return p_ ? p_->end_reason() : std::string();
}

bool Broker::reserve_room(std::uint64_t requestLen, std::uint64_t replyLen, std::string* why)
{
    if (!p_) {
        if (why)
            *why = "no link";
        return false;
    }
    return p_->reserve_room(requestLen, replyLen, why);
}

void Broker::send_message_async(std::int32_t type, std::int64_t waiter, const void* data,
                                std::int64_t len)
{
    if (!p_)
        null_base("send_message_async", type, waiter, data, len);
    p_->send_message_async(type, waiter, data, len);
}

bool Broker::send_message_async_within(std::int32_t type, std::int64_t waiter, const void* data,
                                       std::int64_t len, std::chrono::milliseconds bound)
{
    if (!p_)
        null_base("send_message_async", type, waiter, data, len);
    return p_->send_message_async_within(type, waiter, data, len, bound);
}

void Broker::send_message_async_parts(std::int32_t type, std::int64_t waiter,
                                      const Chunk* chunks, std::size_t count)
{
    if (!p_)
        null_base("send_message_async", type, waiter, chunks, static_cast<std::int64_t>(count));
    p_->send_message_async_parts(type, waiter, chunks, count);
}

void Broker::send_message_sync(std::int32_t type, std::int64_t waiter, const void* data,
                               std::int64_t len, Message& reply, int seconds)
{
    if (!p_)
        null_base("send_message_sync", type, waiter, data, len);
    if (type == M2S_Render) {
        SemaphoreScope hold(p_->semaphore());
        p_->send_message_sync(type, waiter, data, len, reply, seconds);
    } else {
        p_->send_message_sync(type, waiter, data, len, reply, seconds);
    }
}

void Broker::send_message_sync_parts(std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                                     std::size_t count, Message& reply, int seconds)
{
    if (!p_)
        null_base("send_message_sync", type, waiter, chunks, static_cast<std::int64_t>(count));
    if (type == M2S_Render) {
        SemaphoreScope hold(p_->semaphore());
        p_->send_message_sync_parts(type, waiter, chunks, count, reply, seconds);
    } else {
        p_->send_message_sync_parts(type, waiter, chunks, count, reply, seconds);
    }
}

std::uint64_t Broker::this_pid() const
{
    return p_ ? p_->this_pid() : 0;
}

std::uint64_t Broker::other_pid() const
{
    return p_ ? p_->other_pid() : 0;
}

void Broker::set_this_pid(std::uint64_t pid)
{
    if (p_)
        p_->set_this_pid(pid);
}

void Broker::set_other_pid(std::uint64_t pid)
{
    if (p_)
        p_->set_other_pid(pid);
}

void send_message_async(Broker* broker, std::int32_t type, std::int64_t waiter, const void* data,
                        std::int64_t len)
{
    if (!broker)
        null_broker("send_message_async", type, waiter, data, len);
    broker->send_message_async(type, waiter, data, len);
}

void send_message_sync(Broker* broker, std::int32_t type, std::int64_t waiter, const void* data,
                       std::int64_t len, Message& reply, int seconds)
{
    if (!broker)
        null_broker("send_message_sync", type, waiter, data, len);
    broker->send_message_sync(type, waiter, data, len, reply, seconds);
}

void send_message_sync_parts(Broker* broker, std::int32_t type, std::int64_t waiter,
                             const Chunk* chunks, std::size_t count, Message& reply, int seconds)
{
    if (!broker)
        null_broker("send_message_sync", type, waiter, chunks, static_cast<std::int64_t>(count));
    broker->send_message_sync_parts(type, waiter, chunks, count, reply, seconds);
}

} // namespace VRPC
} // namespace Selvo
