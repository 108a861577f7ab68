#pragma once
// The message broker: one end of the link between a host plug-in (master)
// and the filter application (slave). It sends messages asynchronously or
// synchronously (a request that blocks until the peer's reply arrives),
// runs a receiver thread that hands every reply to the sender waiting for it
// and every request to a handler, and on the slave side a watchdog that
// shuts the link down when the host process has ended.

#include "Pump.h"

#include <boost/function.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Selvo {
namespace VRPC {

// One received message.
struct Message {
    std::int64_t waiter = 0;     // reply token carried by a reply; 0 in a request
    std::int64_t reply_slot = 0; // token the peer must echo; 0 unless a sync request
    std::int32_t size = 0;       // payload length in bytes
    std::int32_t type = 0;       // message code
    std::vector<char> payload;

    const char* data() const { return payload.data(); }
    // Bytes actually held (never more than the payload vector).
    std::size_t length() const
    {
        return size > 0 && static_cast<std::size_t>(size) <= payload.size()
                   ? static_cast<std::size_t>(size)
                   : 0;
    }
};

// What a synchronous sender waits on. The token written into the request is
// a number from this broker's table of pending requests, never an address:
// a reply whose token is unknown (or whose sender has given up) is logged
// and dropped.
struct ReplyRecord {
    Message msg;
    std::mutex mtx;
    std::condition_variable cv;
    bool arrived = false;
    bool abandoned = false; // the sender has returned; a late reply is dropped
};

// A named counting semaphore that applies no limit: wait() and release() do
// nothing. Render requests pass through it; it must not become a limit.
class Semaphore {
public:
    Semaphore(const char* name, int initial, int maximum);
    void wait() {}
    void release() {}

private:
    std::unique_ptr<char> token_;
};

// One part of a payload that is written into the mailbox in pieces, so that
// a caller need not assemble a frame-sized block first (the *_parts sends:
// the parts are written one after the other as one message).
using Chunk = MessagePart;

using MessageHandler = boost::function<void(Message&)>;

// A send whose message could not be written into its mailbox file (the
// folder's file system failed it): error() is the errno value of the write.
class UnwrittenError : public std::runtime_error {
public:
    UnwrittenError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// A send whose message found no room in the mailbox folder (a file system
// that promised room it did not keep): what() says so, naming the folder,
// in the words of reserve_room().
class NoRoomError : public UnwrittenError {
public:
    using UnwrittenError::UnwrittenError;
};

// Master: a request left without its reply because the filter application
// ended the link and said why (see LinkEnd.h): what() is that reason, in
// words for the user.
class LinkEndedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BrokerBase {
public:
    BrokerBase(const std::string& basename, bool master, const MessageHandler& handler);
    ~BrokerBase();
    BrokerBase(const BrokerBase&) = delete;
    BrokerBase& operator=(const BrokerBase&) = delete;

    void send_message_async(std::int32_t type, std::int64_t waiter, const void* data,
                            std::int64_t len);
    // send_message_async waiting at most `bound` for the slot; a slot not
    // freed in time writes an error line (no alert), shuts the link down and
    // returns false. For the quit request of a set-down or an unload.
    bool send_message_async_within(std::int32_t type, std::int64_t waiter, const void* data,
                                   std::int64_t len, std::chrono::milliseconds bound);
    void send_message_async_parts(std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                                  std::size_t count);
    // Without a time-out (`seconds` 0) the wait is bounded all the same, by
    // linkTimes().replyWait (M2S_DoDialog excepted: it waits on a person);
    // past it, as for a reply that matches no request, the peer counts as
    // hung: alert, link shut down, and on the master the launched child
    // ended. A request the link ended under for a known cause (end_reason())
    // throws LinkEndedError.
    void send_message_sync(std::int32_t type, std::int64_t waiter, const void* data,
                           std::int64_t len, Message& reply, int seconds);
    void send_message_sync_parts(std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                                 std::size_t count, Message& reply, int seconds);
    // send_message_sync inside the semaphore, for any type.
    void send_message_pool(std::int32_t type, std::int64_t waiter, const void* data,
                           std::int64_t len, Message& reply, int seconds);

    // Master, before a request whose reply is large (a render): makes sure
    // the mailbox folder has room for the request of `requestLen` payload
    // bytes and for its reply of `replyLen` bytes, so that neither side
    // fails for want of it halfway (a reply the peer cannot write would
    // leave the request waiting). The room stays reserved for later
    // messages. False, with a reason for the user in `why`, when it cannot
    // be had; the folder then has all the room back that this call took
    // (the request's too when the reply's is missing).
    bool reserve_room(std::uint64_t requestLen, std::uint64_t replyLen, std::string* why);

    // The shutdown steps: flag, both mailboxes signalled, waiting senders
    // woken, receiver joined (unless called on the receiver thread).
    void shutdown();
    // This end could not store into a mailbox header, and the link went down
    // for it: the errno value why (Pump::headerError()); 0 when it could.
    int header_error() const;
    // Why the link ended, when that is known: on the master, the cause the
    // filter application's exit status carries (LinkEnd.h); on either end,
    // a header it could not store into. Empty otherwise. Kept once known,
    // so later requests can say it too.
    std::string end_reason();
    // Not shut down: neither this end, nor the process-wide flag, nor either
    // mailbox by the peer.
    bool running() const;

    std::uint64_t this_pid() const;
    std::uint64_t other_pid() const;
    void set_this_pid(std::uint64_t pid);
    void set_other_pid(std::uint64_t pid);

    Semaphore& semaphore() { return semaphore_; }
    bool master() const { return master_; }
    const std::string& basename() const { return basename_; }
    // The folder of both mailbox files.
    std::string mailbox_folder() const;

private:
    struct Writer; // a slot held for one outgoing message

    void receiver();
    void watchdog();
    void deliver_reply(Message& m);
    void dispatch(Message& m);

    void send_async(const char* fn, std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                    std::size_t count);
    bool send_async_within(const char* fn, std::int32_t type, std::int64_t waiter,
                           const Chunk* chunks, std::size_t count,
                           std::chrono::milliseconds bound, bool alert);
    void send_sync(const char* fn, std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                   std::size_t count, Message& reply, int seconds);
    std::uint64_t checked_length(const char* fn, std::int32_t type, const Chunk* chunks,
                                 std::size_t count) const;
    // Takes the outgoing slot within `bound`; false (link shut down) when it
    // is not freed in time. `alert`: the failure is shown to the user.
    bool take_slot(std::int32_t type, std::chrono::milliseconds bound, bool alert);
    // Writes the message into the slot this sender holds and posts it: 0,
    // or the errno value of the failure (the slot is handed back empty).
    int write_slot(std::int32_t type, std::int64_t waiter, std::int64_t reply_slot,
                   const Chunk* chunks, std::size_t count);
    // The exception of a send whose message could not be written:
    // NoRoomError when the folder had no room for it.
    [[noreturn]] void unwritten(const char* fn, int err) const;
    // Whether the peer has ended; `pid` receives its number and
    // `stopped` whether it was asked to end (by SIGINT, SIGTERM or SIGHUP:
    // a stop, as when the user stops the whole job, is no failure).
    bool peer_gone(std::int64_t* pid, bool* stopped) const;
    // The peer is alive but does not answer as it must: alert, shutdown, and
    // (master) the launched child is ended, as for a dead child.
    void peer_hung(const char* why);
    // A request that is left without its reply: throws LinkEndedError when
    // the link ended for a known cause (a peer that ended with one raises
    // no alert: the request fails with the reason). A link the peer took down is
    // followed by its end: the launched child is given a moment to end, so
    // that its exit status can tell why.
    void throw_if_ended();
    // A store into one of this end's headers found no room: the whole end
    // goes down at once (the receiver may be waiting on the other mailbox,
    // which the failing one does not wake).
    void header_lost();
    // This end goes down: its flag, both mailboxes' shutdown (so that the
    // peer's waits end too) and every waiting sender. `foundHere`: for a
    // failure this end found itself, so that no sender waits for the peer's
    // end to say why.
    void go_down(bool foundHere);

    // Slave: removes both mailbox files once the host has ended. A host
    // that is killed or crashes cannot remove them itself, and nothing
    // else would.
    void remove_files_of_ended_host();

    // This end is down; the process-wide flag too when this is the newest
    // end of the process.
    void set_down();
    void mark_down();
    void wake_waiters();
    void abandon_token(std::int64_t token);

    Semaphore semaphore_;
    Pump reader_;
    Pump writer_;
    MessageHandler handler_;
    std::thread receiver_;
    std::thread watchdog_;
    std::string basename_;

    const bool master_;
    std::uint64_t generation_ = 0; // order of construction within the process
    std::atomic<bool> stopped_{false};
    // shutdown() was called on this end (by its owner, or for a failure it
    // found itself), not only seen from the peer.
    std::atomic<bool> ended_here_{false};
    std::mutex end_mtx_;
    std::string end_reason_; // guarded by end_mtx_
    std::atomic<int> active_senders_{0}; // threads inside a send of this broker
    std::atomic<std::thread::id> receiver_id_{};
    std::atomic<bool> host_files_removed_{false};
    std::mutex join_mtx_;

    std::mutex pending_mtx_;
    std::unordered_map<std::int64_t, std::shared_ptr<ReplyRecord>> pending_;
    std::int64_t next_token_ = 0;

    std::mutex room_mtx_; // one reservation of room at a time

    std::mutex watchdog_mtx_;
    std::condition_variable watchdog_cv_;
    bool watchdog_stop_ = false;
};

// The handle the plug-ins and the filter application hold.
class Broker {
public:
    Broker(const std::string& basename, bool master, const MessageHandler& handler);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    void shutdown();
    bool running() const;
    // BrokerBase::reserve_room; a broker without its base has no room.
    bool reserve_room(std::uint64_t requestLen, std::uint64_t replyLen, std::string* why);
    // BrokerBase::mailbox_folder; empty without a base.
    std::string mailbox_folder() const;
    // BrokerBase::header_error and end_reason; 0 and empty without a base.
    int header_error() const;
    std::string end_reason();

    void send_message_async(std::int32_t type, std::int64_t waiter, const void* data,
                            std::int64_t len);
    bool send_message_async_within(std::int32_t type, std::int64_t waiter, const void* data,
                                   std::int64_t len, std::chrono::milliseconds bound);
    void send_message_async_parts(std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                                  std::size_t count);
    // Render requests (type 5) pass through the semaphore.
    void send_message_sync(std::int32_t type, std::int64_t waiter, const void* data,
                           std::int64_t len, Message& reply, int seconds);
    void send_message_sync_parts(std::int32_t type, std::int64_t waiter, const Chunk* chunks,
                                 std::size_t count, Message& reply, int seconds);

    std::uint64_t this_pid() const;
    std::uint64_t other_pid() const;
    void set_this_pid(std::uint64_t pid);
    void set_other_pid(std::uint64_t pid);

    BrokerBase* base() { return p_.get(); }

private:
    std::unique_ptr<BrokerBase> p_;
};

// Sends through a broker pointer that may be null (the plug-ins keep theirs
// in a global that is null while no link exists): a null pointer gives an
// error line and std::runtime_error "send_message_sync() - this is NULL"
// (likewise "send_message_async() - this is NULL").
void send_message_async(Broker* broker, std::int32_t type, std::int64_t waiter,
                        const void* data, std::int64_t len);
void send_message_sync(Broker* broker, std::int32_t type, std::int64_t waiter, const void* data,
                       std::int64_t len, Message& reply, int seconds);
void send_message_sync_parts(Broker* broker, std::int32_t type, std::int64_t waiter,
                             const Chunk* chunks, std::size_t count, Message& reply, int seconds);

} // namespace VRPC
} // namespace Selvo
