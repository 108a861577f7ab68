#include "Slave.h"

#include "SlaveParams.h"

#include "Filter.h"
#include "VRPC/LinkEnd.h"
#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace Selvo {
namespace VRPC {

namespace {

int coreCount()
{
    long const n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Holds one painting slot of the gate for a scope.
class PaintSlot {
public:
    explicit PaintSlot(RenderJobs& jobs) : m_jobs(jobs), m_held(jobs.acquire()) {}
    ~PaintSlot()
    {
        if (m_held)
            m_jobs.release();
    }
    bool held() const { return m_held; }
    PaintSlot(PaintSlot const&) = delete;
    PaintSlot& operator=(PaintSlot const&) = delete;

private:
    RenderJobs& m_jobs;
    bool m_held;
};

// Ends a job's count when the job's scope ends, whatever way it ends.
struct JobScope {
    ~JobScope() { RenderJobs::instance().end(); }
};

} // namespace

// ---------------------------------------------------------------------------

RenderJobs::RenderJobs() : m_limit(coreCount()) {}

RenderJobs& RenderJobs::instance()
{
    // Never destroyed: detached jobs may still end while the process exits.
    static RenderJobs* jobs = new RenderJobs;
    return *jobs;
}

void RenderJobs::begin()
{
    std::lock_guard<std::mutex> lk(m_mtx);
    ++m_running;
}

void RenderJobs::end()
{
    std::lock_guard<std::mutex> lk(m_mtx);
    --m_running;
    m_cv.notify_all();
}

int RenderJobs::running() const
{
    std::lock_guard<std::mutex> lk(m_mtx);
    return m_running;
}

bool RenderJobs::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lk(m_mtx);
    return m_cv.wait_for(lk, timeout, [this] { return m_running == 0; });
}

bool RenderJobs::acquire()
{
    std::unique_lock<std::mutex> lk(m_mtx);
    m_cv.wait(lk, [this] { return m_stopped || m_painting < m_limit; });
    if (m_stopped)
        return false;
    ++m_painting;
    if (m_painting > m_peak)
        m_peak = m_painting;
    return true;
}

void RenderJobs::release()
{
    std::lock_guard<std::mutex> lk(m_mtx);
    --m_painting;
    m_cv.notify_all();
}

void RenderJobs::stop()
{
    std::lock_guard<std::mutex> lk(m_mtx);
    m_stopped = true;
    m_cv.notify_all();
}

int RenderJobs::limit() const
{
    std::lock_guard<std::mutex> lk(m_mtx);
    return m_limit;
}

void RenderJobs::setLimit(int limit)
{
    std::lock_guard<std::mutex> lk(m_mtx);
    m_limit = limit > 0 ? limit : 1;
    m_cv.notify_all();
}

int RenderJobs::peakPainting() const
{
    std::lock_guard<std::mutex> lk(m_mtx);
    return m_peak;
}

// ---------------------------------------------------------------------------

std::vector<char> status_reply(std::uint32_t status)
{
    std::vector<char> reply(sizeof(RenderReplyHeader));
    write_render_reply_header(reply.data(), status);
    return reply;
}

std::vector<char> render_request(char const* data, std::size_t len, int hostKind)
{
    RenderRequestView view{};
    std::string why;
    if (!validate_render_request(data, len, view, &why)) {
        writeError("vrpc_renderer() : %s\n", why.c_str());
        return status_reply(RenderBadRequest);
    }
    RenderRequestHeader const& h = view.header;
    std::string const text(view.params, view.params_len);
    writeDebugLog("vrpc_renderer() prm_str %d chars\nsize %dx%d sample (%d/%d,%d/%d)\n", h.prm_str_len, h.width,
                  h.height, h.sample_x.num, static_cast<int>(h.sample_x.den), h.sample_y.num,
                  static_cast<int>(h.sample_y.den));
    writeDebugLog("params:\n%s\n", text.c_str());
    // Filter paints 8-bit A,R,G,B only; deeper rows would be painted as
    // bytes and come back as noise.
    if (h.bytes_per_channel != 1) {
        writeError("vrpc_renderer() : %d bytes per channel are not supported\n", h.bytes_per_channel);
        return status_reply(RenderBadRequest);
    }

    ptree const tree = deserialize(text);
    Velmora_paramsCalc const calc(render_settings(tree, hostKind));

    std::vector<char> reply;
    try {
        reply.assign(sizeof(RenderReplyHeader) + view.pixel_bytes, 0);
    } catch (std::bad_alloc const&) {
        writeError("vrpc_renderer() : no memory for a reply of %zu bytes\n", view.pixel_bytes);
        return status_reply(RenderOutOfMemory);
    }
    if (view.pixel_bytes == 0)
        return reply; // no rows: the header alone

    PaintSlot slot(RenderJobs::instance());
    if (!slot.held())
        return status_reply(RenderFailed); // the server is stopping
    int const stride = static_cast<int>(view.stride);
    bool done = false;
    try {
        done = Filter(Selvo::Detail::SizeT<int>{h.width, h.height}, view.pixels, stride,
                      reinterpret_cast<unsigned char*>(reply.data() + sizeof(RenderReplyHeader)), stride, 0, calc);
    } catch (std::bad_alloc const&) {
        writeError("vrpc_renderer() : out of memory while painting %dx%d\n", h.width, h.height);
        return status_reply(RenderOutOfMemory);
    } catch (std::system_error const& e) {
        // No thread or other system resource for the painting: the frame
        // does not fit this process as it is now, as with memory.
        writeError("vrpc_renderer() : no resources while painting %dx%d: %s\n", h.width, h.height, e.what());
        return status_reply(RenderOutOfMemory);
    } catch (std::exception const& e) {
        writeError("vrpc_renderer() : painting failed: %s\n", e.what());
        return status_reply(RenderFailed);
    } catch (...) {
        writeError("vrpc_renderer() : painting failed\n");
        return status_reply(RenderFailed);
    }
    if (!done) {
        writeError("vrpc_renderer() : the frame %dx%d was refused\n", h.width, h.height);
        return status_reply(RenderFailed);
    }
    return reply;
}

void vrpc_renderer(Message* request)
{
    JobScope const scope;
    std::unique_ptr<Message> owned(request);
    std::int64_t const slot = owned->reply_slot;
    std::size_t const len = owned->length();
    std::vector<char> payload;
    payload.swap(owned->payload);
    owned.reset();

    std::vector<char> reply;
    try {
        reply = render_request(payload.data(), len, host.load());
    } catch (std::bad_alloc const&) {
        reply.clear();
    } catch (std::exception const& e) {
        writeError("vrpc_renderer() : %s\n", e.what());
        reply.clear();
    }
    std::vector<char>().swap(payload);
    if (reply.empty()) {
        // Even with no memory left the sender gets its answer.
        char header[sizeof(RenderReplyHeader)];
        write_render_reply_header(header, RenderOutOfMemory);
        send_reply(S2M_Image, slot, header, sizeof header);
        return;
    }
    int unwritten = 0;
    if (try_send_reply(S2M_Image, slot, reply.data(), static_cast<std::int64_t>(reply.size()), &unwritten) ||
        unwritten == 0)
        return;
    if (reply.size() > sizeof(RenderReplyHeader) && wantOfRoom(unwritten)) {
        // The painted frame found no room in the mailbox folder (a small or
        // full file system): the sender still gets its answer, a status alone,
        // which fits the room the mailbox was made with. Should even that
        // fail, the link ends.
        char header[sizeof(RenderReplyHeader)];
        write_render_reply_header(header, RenderNoRoom);
        send_reply(S2M_Image, slot, header, sizeof header);
        return;
    }
    // The folder failed the write for another reason (its file system has
    // failed): a status saying "no room" would be wrong, and nothing more
    // can be written there.
    end_link_unanswered(unwritten);
}

} // namespace VRPC
} // namespace Selvo
