#pragma once

// The failures a render reply's status word stands for, in words a user can
// act on. Both plug-ins show these, so that a frame the filter application
// could not paint says why, not only a number.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Selvo {
namespace VRPC {

// Status words the filter application answers a render with (0: rendered).
// They are codes of the After Effects interface, which that plug-in hands
// to its host as the render's error.
constexpr std::uint32_t kRenderStatusOutOfMemory = 4;   // no memory or no thread for the frame
constexpr std::uint32_t kRenderStatusFailed = 512;      // the painting failed, or the server was stopping
constexpr std::uint32_t kRenderStatusBadRequest = 516;  // the request was unusable
// The painted frame found no room in the mailbox folder, so only its status
// could be sent: the user can give the link a roomier folder. The After
// Effects plug-in has always handed any status to its host as the render's
// error code, so this is one of that interface's codes too
// (PF_Err_INVALID_INDEX): a plug-in that does not know it still fails the
// frame, and no host takes it for a cancel.
constexpr std::uint32_t kRenderStatusNoRoom = 513;

// Why a render of width x height pixels answered with `status` (nonzero)
// was not painted; `mailboxFolder` is the link's folder, named when it had
// no room.
inline std::string render_failure_reason(std::uint32_t status, std::int32_t width, std::int32_t height,
                                         const std::string &mailboxFolder = std::string())
{
    const std::string frame = "a " + std::to_string(width) + "x" + std::to_string(height) + " frame";
    switch (status) {
    case kRenderStatusOutOfMemory:
        return "not enough memory for " + frame + " in the filter application";
    case kRenderStatusFailed:
        return "the filter application could not paint " + frame;
    case kRenderStatusBadRequest:
        return "the filter application could not use the request for " + frame;
    case kRenderStatusNoRoom:
        return "the filter application found no room for the painted frame in the mailbox folder " + mailboxFolder +
               "; SELVO_RPC_DIR chooses another folder";
    default:
        return "the filter application failed " + frame + " (status " + std::to_string(status) + ")";
    }
}

// Whether a render's reply, of `type` and `length` bytes, is no answer at
// all: the sender was woken by the link going down, not by a reply.
inline bool unanswered_render(std::int32_t type, std::size_t length)
{
    return type == 0 && length == 0;
}

// Why a render got no answer at all: the filter application ended while it
// painted (`ended` says how, as VThunk::childEndInWords() gives it), or the
// link to it went down while it still ran.
inline std::string unanswered_render_reason(const std::string &ended)
{
    if (!ended.empty())
        return "its filter application VelmoraVideoMain ended while painting the frame (" + ended + ")";
    return "the link to its filter application VelmoraVideoMain went down before the frame was painted";
}

// Why a render request could not be handed to the filter application
// (`what`: the link's own words, an I/O error of the mailbox folder, say).
inline std::string unsent_render_reason(const std::string &what)
{
    return "the frame could not be handed to the filter application: " + what;
}

} // namespace VRPC
} // namespace Selvo
