/*
 * Dispatches each request the slave broker delivers to a handler that decodes it and answers on
 * the request's reply slot. Every reply goes through try_send_reply, which reads sbroker_ under
 * smtx and counts itself in g_senders, so detach_broker() cannot return the broker for destruction
 * while a send is under way. A reply that cannot be written into the mailbox folder ends the link
 * through end_link_unanswered(): g_linkEnd keeps the first exit status noted, and the broker is
 * shut down. Render requests move into a heap Message that the installed starter hands to a
 * thread. About requests are recorded in dlgFlag for the main thread, which takes them, finishes
 * them or drops them.
 */
#include "Slave.h"

#include "SlaveParams.h"

#include "VRPC/LinkEnd.h"
#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VRPC/Platform.h"
#include "VRPC/RenderFailure.h"
#include "VRPC/RpcUtils.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace Selvo {
namespace VRPC {

// Shared by the receiver thread and the main thread; every field is read and written only under
// its mtx.
DlgFlag dlgFlag;

namespace {

// Threads sending through sbroker_ right now; guarded by smtx.
int g_senders = 0;
// Notified under smtx when g_senders falls to 0; detach_broker() waits on it.
std::condition_variable g_sendersIdle;

// on_do_dialog reads this for each About request; with AnswerAtOnce the request is answered
// without a dialog.
std::atomic<DialogMode> g_dialogMode{DialogMode::Show};

// The exit status that tells the host why this process ended its link
// (LinkEnd.h); 0 while there is no such cause. The first cause stays.
std::atomic<int> g_linkEnd{0};

// The detached thread lets the dispatcher return at once; the Message belongs to vrpc_renderer
// from here on.
void startDetached(Message* request) { std::thread(vrpc_renderer, request).detach(); }

// Atomic, so setRenderThreadStarter() can swap it while on_render loads it on the broker's thread.
std::atomic<RenderThreadStarter> g_starter{&startDetached};

// A render reply of only its status header; needs no memory of its own, so
// it can answer even when none is left.
void send_status(std::int64_t slot, std::uint32_t status)
{
    char header[sizeof(RenderReplyHeader)];
    write_render_reply_header(header, status);
    send_reply(S2M_Image, slot, header, sizeof header);
}

void reply_text(std::int32_t type, std::int64_t slot, std::string const& text)
{
    send_reply(type, slot, text.data(), static_cast<std::int64_t>(text.size()));
}

void on_handshake(Message const& m)
{
    writeDebugLog("M2S_Handshake\n");
    std::uint32_t const pid = decode_handshake_request(m.data(), m.length());
    // A handshake without a process number keeps the host the broker read
    // from the mailbox: a host of 0 would end the server at once.
    if (pid != 0)
        host_id = static_cast<std::uint64_t>(processFromNumberSlave(pid));
    std::int64_t const self = currentProcessNumber();
    writeDebugLog("reply to host (pid %d), with slave pid %d\n", static_cast<int>(pid), static_cast<int>(self));
    std::vector<char> const reply = encode_handshake_reply(static_cast<std::uint64_t>(self));
    send_reply(S2M_Handshake, m.reply_slot, reply.data(), static_cast<std::int64_t>(reply.size()));
}

void shut_link_down()
{
    std::unique_lock<std::mutex> lk(smtx);
    Broker* const b = sbroker_;
    if (b) {
        // Counting as a sender makes detach_broker() wait until shutdown() returns, so b is not
        // destroyed during the call; smtx is released so that other senders are not blocked
        // meanwhile.
        ++g_senders; // keeps the broker alive for the call
        lk.unlock();
        b->shutdown();
        lk.lock();
        if (--g_senders == 0)
            g_sendersIdle.notify_all();
    } else {
        // With no broker there is nothing to shut down, so the shutdown flag is set directly to
        // end the main loop.
        shutdown = true;
    }
}

void on_quit(Message const& m)
{
    writeDebugLog("M2S_Quit\n");
    // The Quit reply is sent first, while the broker is still there to carry it.
    send_reply(S2M_Quit, m.reply_slot, nullptr, 0);
    shut_link_down();
}

void on_params_setup(Message const& m)
{
    writeDebugLog("M2S_ParamsSetup\n");
    std::int32_t kind = 0;
    // host changes only when the request decodes; otherwise it keeps its earlier value.
    if (decode_params_setup(m.data(), m.length(), kind))
        host = kind;
    reply_text(S2M_ParamStr, m.reply_slot, serialize(parameter_description()));
}

void on_do_dialog(Message const& m)
{
    writeDebugLog("M2S_DoDialog\n");
    if (dialogMode() == DialogMode::AnswerAtOnce) {
        send_reply(S2M_DialogDone, m.reply_slot, nullptr, 0);
        return;
    }
    // The result is ignored: whether this request starts a dialog or joins one, its slot is
    // answered by the main thread after finish_dialog().
    request_dialog(dlgFlag, m.reply_slot);
}

void on_render(Message& m)
{
    writeDebugLog("M2S_Render\n");
    std::int64_t const slot = m.reply_slot;
    RenderJobs& jobs = RenderJobs::instance();
    std::unique_ptr<Message> job;
    try {
        // Allocation may throw bad_alloc; the catch answers with a status so that the sender does
        // not wait for ever.
        job.reset(new Message);
        job->reply_slot = m.reply_slot;
        job->waiter = m.waiter;
        job->size = m.size;
        job->type = m.type;
        // The payload moves by swap, without a copy; m.size is set to 0 because m no longer holds
        // it.
        job->payload.swap(m.payload);
        m.size = 0;
    } catch (std::bad_alloc const&) {
        writeError("vrpc_dispatcher() : no memory for a render job\n");
        send_status(slot, RenderOutOfMemory);
        return;
    }
    // The job is counted before its thread can start and call end(); if the starter throws, end()
    // undoes the count.
    jobs.begin();
    try {
        g_starter.load()(job.get());
        // Ownership is released only once the starter has returned; on a throw the unique_ptr
        // still frees the job.
        job.release(); // the job owns it now
    } catch (std::exception const& e) {
        // No thread for the frame: the sender waits for this reply.
        writeError("vrpc_dispatcher() : render thread not started: %s\n", e.what());
        jobs.end();
        send_status(slot, RenderOutOfMemory);
    }
}

void on_param_changed(Message const& m)
{
    writeDebugLog("M2S_ParamChanged\n");
    ParamChangedView view{};
    if (!decode_param_changed(m.data(), m.length(), view)) {
        writeError("vrpc_dispatcher() : M2S_ParamChanged of %d bytes, no changes\n", m.size);
        reply_text(S2M_ChangeStr, m.reply_slot, std::string());
        return;
    }
    ptree const request = deserialize(view.values, view.values_len);
    reply_text(S2M_ChangeStr, m.reply_slot, serialize(param_changed_reply(view.id, request)));
}

void on_update_ui(Message const& m)
{
    writeDebugLog("M2S_UpdateUI\n");
    ptree const request = deserialize(m.data(), m.length());
    reply_text(S2M_ChangeStr, m.reply_slot, serialize(update_ui_reply(request)));
}

} // namespace

bool try_send_reply(std::int32_t type, std::int64_t replySlot, void const* data, std::int64_t len, int* unwritten)
{
    *unwritten = 0;
    std::unique_lock<std::mutex> lk(smtx);
    Broker* const b = sbroker_;
    // With no broker the reply is dropped and *unwritten stays 0, so send_reply() does not end the
    // link.
    if (!b) {
        lk.unlock();
        writeDebugLog("send_reply() : no link, reply %d dropped\n", type);
        return false;
    }
    ++g_senders;
    lk.unlock();
    bool sent = true;
    try {
        b->send_message_async(type, replySlot, data, len);
    } catch (std::exception const& e) {
        writeError("send_reply() : reply %d not sent: %s\n", type, e.what());
        // Only an UnwrittenError carries an errno value; any other failure returns false with
        // *unwritten left at 0.
        if (auto const* failed = dynamic_cast<UnwrittenError const*>(&e))
            *unwritten = failed->error();
        sent = false;
    }
    // The last sender out wakes detach_broker().
    lk.lock();
    if (--g_senders == 0)
        g_sendersIdle.notify_all();
    return sent;
}

bool send_reply(std::int32_t type, std::int64_t replySlot, void const* data, std::int64_t len)
{
    int unwritten = 0;
    if (try_send_reply(type, replySlot, data, len, &unwritten))
        return true;
    if (unwritten != 0)
        end_link_unanswered(unwritten);
    return false;
}

void end_link_unanswered(int err)
{
    // note_link_end() keeps an earlier cause, so the status logged below can differ from the one
    // derived here.
    int const status = exitStatusForUnwrittenReply(err);
    note_link_end(status);
    writeError("vrpc: a reply cannot be written into the mailbox folder (%s): the link is ended, and this process "
               "ends with status %d to tell its host why\n",
               std::strerror(err), link_end_status());
    shut_link_down();
}

void note_link_end(int status)
{
    int none = 0;
    // The exchange succeeds only while the value is still 0: noting 3 and then 5 leaves 3.
    g_linkEnd.compare_exchange_strong(none, status);
}

int link_end_status()
{
    return g_linkEnd.load();
}

void setRenderThreadStarter(RenderThreadStarter starter)
{
    // Passing null restores the default detached-thread starter.
    g_starter = starter ? starter : &startDetached;
}

void attach_broker(Broker* broker)
{
    std::lock_guard<std::mutex> lk(smtx);
    sbroker_ = broker;
}

Broker* open_server_link(std::string const& sharedName)
{
    return open_server_link([&sharedName]() { return new Broker(sharedName, false, MessageHandler(&vrpc_dispatcher)); });
}

Broker* open_server_link(std::function<Broker*()> const& build)
{
    std::lock_guard<std::mutex> lk(smtx);
    // build() runs under smtx, so any reply sent from a request that arrives meanwhile blocks
    // until the pointer is stored.
    sbroker_ = build();
    return sbroker_;
}

Broker* detach_broker()
{
    std::unique_lock<std::mutex> lk(smtx);
    Broker* const b = sbroker_;
    sbroker_ = nullptr;
    // sbroker_ is cleared first, so no new sender can take it; the wait releases smtx until the
    // count reaches 0.
    g_sendersIdle.wait(lk, [] { return g_senders == 0; });
    return b;
}

// ---------------------------------------------------------------------------

void setDialogMode(DialogMode mode) { g_dialogMode = mode; }
DialogMode dialogMode() { return g_dialogMode.load(); }

bool request_dialog(DlgFlag& flag, std::int64_t replySlot)
{
    std::lock_guard<std::mutex> lk(flag.mtx);
    // Every slot is recorded, even when a dialog is already wanted or open, so each request gets
    // its own S2M_DialogDone.
    flag.replySlots.push_back(replySlot);
    if (flag.request || flag.open)
        return false;
    flag.request = true;
    flag.done = false;
    return true;
}

bool take_dialog_request(DlgFlag& flag)
{
    std::lock_guard<std::mutex> lk(flag.mtx);
    if (!flag.request)
        return false;
    flag.request = false;
    // open makes later request_dialog() calls join this dialog instead of asking for a second one.
    flag.open = true;
    return true;
}

std::vector<std::int64_t> finish_dialog(DlgFlag& flag)
{
    std::vector<std::int64_t> replySlots;
    {
        std::lock_guard<std::mutex> lk(flag.mtx);
        flag.open = false;
        flag.done = true;
        // The swap empties the list under the lock; slots recorded after it wait for the next
        // dialog.
        replySlots.swap(flag.replySlots);
    }
    flag.cv.notify_all();
    return replySlots;
}

std::vector<std::int64_t> drop_dialog_requests(DlgFlag& flag)
{
    std::vector<std::int64_t> replySlots;
    {
        std::lock_guard<std::mutex> lk(flag.mtx);
        // Unlike finish_dialog(), this also clears request, so a dialog not yet taken is never
        // shown.
        flag.request = false;
        flag.open = false;
        flag.done = true;
        replySlots.swap(flag.replySlots);
    }
    flag.cv.notify_all();
    return replySlots;
}

// ---------------------------------------------------------------------------

void vrpc_dispatcher(Message& message)
{
    switch (message.type) {
    case M2S_Handshake: on_handshake(message); break;
    case M2S_Quit: on_quit(message); break;
    case M2S_ParamsSetup: on_params_setup(message); break;
    case M2S_DoDialog: on_do_dialog(message); break;
    case M2S_Render: on_render(message); break;
    case M2S_ParamChanged: on_param_changed(message); break;
    case M2S_UpdateUI: on_update_ui(message); break;
    default:
        // Nothing else may come from a plug-in: stop serving in order.
        shut_link_down();
        qCritical("vrpc_dispatcher() : unexpected message %d", message.type);
        break;
    }
}

} // namespace VRPC
} // namespace Selvo
