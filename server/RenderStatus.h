#pragma once

// Status words of a render reply (the first four bytes of S2M_Image). The
// After Effects plug-in hands a nonzero status straight to its host as the
// render's error code, so each value is one of that interface's own codes.

#include <cstdint>

namespace Selvo {
namespace VRPC {

enum RenderStatus : std::uint32_t {
    // Rendered; the rows follow the header.
    RenderOk = 0,
    // Memory or a thread for the frame could not be had (PF_Err_OUT_OF_MEMORY).
    RenderOutOfMemory = 4,
    // The painting failed inside, or the server was stopping
    // (PF_Err_INTERNAL_STRUCT_DAMAGED).
    RenderFailed = 512,
    // The request itself is unusable: header and payload disagree, negative
    // sizes, or a channel depth other than 8 bits (PF_Err_BAD_CALLBACK_PARAM).
    RenderBadRequest = 516,
    // The painted frame found no room in the mailbox folder; only its
    // status could be sent (PF_Err_INVALID_INDEX, shared with the plug-ins
    // as kRenderStatusNoRoom).
    RenderNoRoom = 513,
};

} // namespace VRPC
} // namespace Selvo
