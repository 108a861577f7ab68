#pragma once

// Status words of a render reply (the first four bytes of S2M_Image). The
// After Effects plug-in hands a nonzero status straight to its host as the
// render's error code, so each value is one of that interface's own codes.
// The numbers are the link's own, which the plug-ins explain to the user.

#include "VRPC/RenderFailure.h"

#include <cstdint>

namespace Selvo {
namespace VRPC {

enum RenderStatus : std::uint32_t {
    // Rendered; the rows follow the header.
    RenderOk = 0,
    // Memory or a thread for the frame could not be had (PF_Err_OUT_OF_MEMORY).
    RenderOutOfMemory = kRenderStatusOutOfMemory,
    // The painting failed inside, or the server was stopping
    // (PF_Err_INTERNAL_STRUCT_DAMAGED).
    RenderFailed = kRenderStatusFailed,
    // The request itself is unusable: header and payload disagree, negative
    // sizes, or a channel depth other than 8 bits (PF_Err_BAD_CALLBACK_PARAM).
    RenderBadRequest = kRenderStatusBadRequest,
    // The painted frame found no room in the mailbox folder; only its
    // status could be sent (PF_Err_INVALID_INDEX).
    RenderNoRoom = kRenderStatusNoRoom,
};

} // namespace VRPC
} // namespace Selvo
