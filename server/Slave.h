#pragma once

// The filter application's side of the link: the message dispatcher that
// the slave broker calls for every request, the render jobs it starts, the
// hand-over of About requests to the main thread, and the safe use of the
// process's broker by every thread that replies.

#include "RenderStatus.h"

#include "VRPC/Broker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

namespace Selvo {
namespace VRPC {

// ---------------------------------------------------------------------------
// Replies

// Sends one reply through the process's broker (sbroker_). The pointer is
// taken under smtx and the broker is marked in use until the send returns,
// so detach_broker() never lets it be destroyed under a sender. Returns
// false, and drops the reply, when there is no broker any more or the send
// failed.
// A reply whose write into the mailbox folder fails cannot be answered at
// all: the link is ended then (end_link_unanswered()), so that the host
// does not wait for it.
bool send_reply(std::int32_t type, std::int64_t replySlot, void const* data, std::int64_t len);
// send_reply without ending the link: `*unwritten` receives the errno value
// of a write that failed (0 when the reply went, or had no link to go by).
bool try_send_reply(std::int32_t type, std::int64_t replySlot, void const* data, std::int64_t len, int* unwritten);

// The mailbox folder failed a reply's write with `err`: there is no way
// left to answer the host. The cause is noted as the exit status this
// process will end with, and the link is shut down, which ends the main
// loop; the host reads the status when it collects this process.
void end_link_unanswered(int err);
// Notes `status` (LinkEnd.h) as the exit status of this process unless a
// cause is noted already.
void note_link_end(int status);
// The exit status noted; 0 when none.
int link_end_status();

// Installs `broker` as the process's broker under smtx. The caller may hold
// no lock; see open_server_link() for building it under smtx.
void attach_broker(Broker* broker);

// Builds the slave-side broker on the mailboxes of `sharedName` with
// vrpc_dispatcher as its handler, holding smtx from before construction
// until the pointer is stored, so that no request that arrives meanwhile is
// answered through a missing broker. Throws what the broker throws.
Broker* open_server_link(std::string const& sharedName);
// The same with the broker built by `build` (which may throw).
Broker* open_server_link(std::function<Broker*()> const& build);

// Clears sbroker_ under smtx and waits until no thread is sending through
// it any more; returns the broker (null when none), which the caller may
// then shut down and destroy.
Broker* detach_broker();

// ---------------------------------------------------------------------------
// About requests

// Hands About requests from the receiver thread to the main thread. The
// receiver never waits for the dialog: it records the request's reply slot
// and returns, so the incoming mailbox stays free for renders while the
// dialog is open; the main thread replies S2M_DialogDone to every recorded
// slot once the dialog has closed.
struct DlgFlag {
    std::mutex mtx;
    std::condition_variable cv;
    bool request = false; // a dialog is wanted and not yet shown
    bool done = false;    // the last dialog has closed
    bool open = false;    // a dialog is showing
    std::vector<std::int64_t> replySlots; // requests waiting for the dialog to close
};

extern DlgFlag dlgFlag;

enum class DialogMode {
    Show,        // the main thread shows the About dialog
    AnswerAtOnce // no display: requests are answered at once
};
void setDialogMode(DialogMode mode);
DialogMode dialogMode();

// Receiver side: records a request; returns whether a new dialog was
// requested (false when one is already wanted or open: the request is then
// answered when that one closes).
bool request_dialog(DlgFlag& flag, std::int64_t replySlot);
// Main-thread side: whether a dialog is wanted; if so it becomes open.
bool take_dialog_request(DlgFlag& flag);
// Main-thread side: the dialog closed; returns the slots to answer.
std::vector<std::int64_t> finish_dialog(DlgFlag& flag);
// At shutdown: forgets every request (their replies cannot be sent any
// more) and returns their slots.
std::vector<std::int64_t> drop_dialog_requests(DlgFlag& flag);

// ---------------------------------------------------------------------------
// Render jobs

// Counts render jobs from their hand-over to the end of their reply, and
// limits how many frames are painted at once.
class RenderJobs {
public:
    static RenderJobs& instance();

    // A job is handed over / has ended.
    void begin();
    void end();
    int running() const;
    // Waits until no job runs; false when `timeout` passed first.
    bool waitIdle(std::chrono::milliseconds timeout);

    // The counting gate around painting: at most limit() frames at once.
    // acquire() returns false (without a slot) once stop() was called.
    bool acquire();
    void release();
    void stop();
    int limit() const;
    void setLimit(int limit);
    // Largest number of frames painted at the same time so far.
    int peakPainting() const;

private:
    RenderJobs();
    mutable std::mutex m_mtx;
    std::condition_variable m_cv;
    int m_running = 0;
    int m_painting = 0;
    int m_peak = 0;
    int m_limit = 1;
    bool m_stopped = false;
};

// Answers one render request: `request` is owned by the job. Parses the
// request, renders it and sends S2M_Image with a status header to the
// request's reply slot; every failure is answered with a nonzero status.
void vrpc_renderer(Message* request);

// Renders a request payload into a reply (header and rows); the reply's
// status tells how it went. Used by vrpc_renderer.
std::vector<char> render_request(char const* data, std::size_t len, int hostKind);

// A reply of only the status header.
std::vector<char> status_reply(std::uint32_t status);

// How the dispatcher starts a render job's thread: the default starts a
// detached std::thread running vrpc_renderer. Tests replace it to see a
// failed start answered (null restores the default). A starter that throws
// leaves the request with the caller.
using RenderThreadStarter = void (*)(Message* request);
void setRenderThreadStarter(RenderThreadStarter starter);

// ---------------------------------------------------------------------------

// The broker's handler: answers every request of the link.
void vrpc_dispatcher(Message& message);

} // namespace VRPC
} // namespace Selvo
