#pragma once
// The messages that cross the link: their codes, how each is sent, and the
// exact byte layout of every payload, with encoders and validators used by
// both sides. Every reader validates a payload here before it touches it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Selvo {
namespace VRPC {

// The payload layouts below are little-endian; this build writes them
// straight from memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the link's payloads are little-endian");

enum MessageCode : std::int32_t {
    M2S_Handshake = 1,
    M2S_Quit = 2,
    M2S_ParamsSetup = 3,
    M2S_DoDialog = 4,
    M2S_Render = 5,
    M2S_ParamChanged = 6,
    M2S_UpdateUI = 7,

    S2M_Handshake = 257,
    S2M_Quit = 258,
    S2M_DialogDone = 259,
    S2M_Image = 260,
    S2M_ParamStr = 261,
    S2M_ChangeStr = 262,
};

enum HostKind : std::int32_t {
    Host_Other = 0,
    Host_FXTC = 1,
    Host_PrMr = 2,
    Host_OpFX = 3,
};

// The host kind of a host application id (four characters, first in the top
// byte, as After Effects hosts report it): FXTC, PrMr and OpFX are known in
// either byte order; anything else is Host_Other.
HostKind host_kind_from_app_id(std::uint32_t app_id);

enum class SendMode {
    Async,       // write and return
    Sync,        // wait for the reply without a time-out
    SyncTimeout, // wait for the reply at most `seconds`
};

// The handshake is the only request with a time-out.
constexpr int kHandshakeTimeoutSeconds = 30;

// How a request is sent and which reply answers it.
struct RequestRule {
    std::int32_t request;
    SendMode mode;
    int seconds;        // time-out of SyncTimeout, else 0
    bool in_semaphore;  // sent inside the broker's semaphore
    std::int32_t reply; // the code of the answer
};

// The rule of a request code; null for codes that are not requests.
const RequestRule* request_rule(std::int32_t code);
// The reply code answering a request code; 0 when there is none.
std::int32_t reply_code_for(std::int32_t request);
bool is_request_code(std::int32_t code);
bool is_reply_code(std::int32_t code);
// Name of a code ("M2S_Render"), or "unknown" for codes outside the table.
const char* message_name(std::int32_t code);

// Largest payload any message may carry (the mailbox capacity less 32).
constexpr std::uint64_t kLargestPayload = 122008576ull;

// ---------------------------------------------------------------------------
// Render request block: header, parameter text, pixels.

struct SampleFactor {
    std::int32_t num;
    std::uint32_t den;
};

struct RenderRequestHeader {
    std::int32_t width;
    std::int32_t height;
    SampleFactor sample_x;
    SampleFactor sample_y;
    std::int32_t time;
    std::int32_t time_step;
    std::int32_t prm_str_len;
    std::uint8_t p_count;
    std::int8_t bytes_per_channel;
    std::uint8_t reserved[2];
};

static_assert(std::is_standard_layout<RenderRequestHeader>::value, "plain layout");
static_assert(std::is_trivially_copyable<RenderRequestHeader>::value, "copied as bytes");
static_assert(sizeof(SampleFactor) == 8, "numerator and denominator");
static_assert(offsetof(SampleFactor, num) == 0 && offsetof(SampleFactor, den) == 4, "factor");
static_assert(sizeof(RenderRequestHeader) == 40, "render request header is 40 bytes");
static_assert(offsetof(RenderRequestHeader, width) == 0, "width");
static_assert(offsetof(RenderRequestHeader, height) == 4, "height");
static_assert(offsetof(RenderRequestHeader, sample_x) == 8, "sample_x");
static_assert(offsetof(RenderRequestHeader, sample_y) == 16, "sample_y");
static_assert(offsetof(RenderRequestHeader, time) == 24, "time");
static_assert(offsetof(RenderRequestHeader, time_step) == 28, "time_step");
static_assert(offsetof(RenderRequestHeader, prm_str_len) == 32, "prm_str_len");
static_assert(offsetof(RenderRequestHeader, p_count) == 36, "p_count");
static_assert(offsetof(RenderRequestHeader, bytes_per_channel) == 37, "bytes_per_channel");
static_assert(offsetof(RenderRequestHeader, reserved) == 38, "reserved");

struct RenderReplyHeader {
    std::uint32_t status; // 0 = rendered
    std::uint32_t reserved;
};

static_assert(std::is_standard_layout<RenderReplyHeader>::value, "plain layout");
static_assert(sizeof(RenderReplyHeader) == 8, "render reply header is 8 bytes");
static_assert(offsetof(RenderReplyHeader, status) == 0, "status");
static_assert(offsetof(RenderReplyHeader, reserved) == 4, "reserved");

// A header for a frame of width x height with 1/1 sampling and the given
// channel depth; the caller fills time, time step and parameter count.
RenderRequestHeader make_render_header(std::int32_t width, std::int32_t height,
                                       std::int32_t prm_str_len,
                                       std::int8_t bytes_per_channel = 1);

// Bytes of one pixel row (width x 4 x bytes per channel), in 64 bits.
std::uint64_t render_stride(const RenderRequestHeader& h);
// Bytes of all pixel rows, in 64 bits.
std::uint64_t render_pixel_bytes(const RenderRequestHeader& h);
// Exact length of the request block that `h` describes, in 64 bits.
std::uint64_t render_request_size(const RenderRequestHeader& h);
// Exact length of the reply block to the request `h`, in 64 bits.
std::uint64_t render_reply_size(const RenderRequestHeader& h);

// What a checked render request refers to; pointers into the payload.
struct RenderRequestView {
    RenderRequestHeader header;
    const char* params;
    std::size_t params_len;
    const unsigned char* pixels;
    std::size_t stride;
    std::size_t pixel_bytes;
};

// Checks a received render request before anything reads its text or
// pixels: no negative width, height or text length, 1 or 2 bytes per
// channel, the block and its reply within the largest payload, and the
// payload at least as long as the header says (all in 64-bit arithmetic, so
// no product can wrap). A frame of height 0 is valid and has no rows. On failure returns false with the reason in
// `error` (when given).
bool validate_render_request(const char* data, std::size_t len, RenderRequestView& out,
                             std::string* error = nullptr);

// Checks the header fields alone (size limits and consistency), without a
// payload. Used by the writer before it builds a block.
bool validate_render_header(const RenderRequestHeader& h, std::string* error = nullptr);

// Builds a request block in one buffer. Throws std::runtime_error when the
// header does not match the text or pixel sizes or the block is too big.
std::vector<char> encode_render_request(const RenderRequestHeader& h, const std::string& params,
                                        const void* pixels, std::size_t pixel_bytes);

// What a checked render reply refers to.
struct RenderReplyView {
    std::uint32_t status;
    const unsigned char* pixels; // valid rows when status is 0
    std::size_t pixel_bytes;
};

// Accepts a reply only when its type is S2M_Image and it holds the status
// header and every row the request asked for; then a nonzero status is the
// render's error and status 0 means the pixels are valid.
bool validate_render_reply(std::int32_t type, const char* data, std::size_t len,
                           const RenderRequestHeader& request, RenderReplyView& out,
                           std::string* error = nullptr);

// Writes the 8-byte reply header (status, then zeros) into `dst`.
void write_render_reply_header(void* dst, std::uint32_t status);

// ---------------------------------------------------------------------------
// Small payloads.

// M2S_Handshake: unsigned 32-bit process number of the master.
std::vector<char> encode_handshake_request(std::uint32_t master_pid);
// The master's number, 0 when the payload is shorter than 4 bytes.
std::uint32_t decode_handshake_request(const char* data, std::size_t len);

// S2M_Handshake: unsigned 64-bit process number of the slave.
std::vector<char> encode_handshake_reply(std::uint64_t slave_pid);
// The slave's number, 0 when the payload is shorter than 8 bytes (then no
// comparison with the launched child is made).
std::uint64_t decode_handshake_reply(const char* data, std::size_t len);

// M2S_ParamsSetup: signed 32-bit host kind.
std::vector<char> encode_params_setup(std::int32_t host_kind);
// False when the payload is shorter than 4 bytes.
bool decode_params_setup(const char* data, std::size_t len, std::int32_t& host_kind);

// M2S_ParamChanged: changed id, frame width and height (or zeros), then the
// value list from byte 12.
constexpr std::size_t kParamChangedFixedBytes = 12;
std::vector<char> encode_param_changed(std::int32_t id, std::int32_t width, std::int32_t height,
                                       const std::string& values);
struct ParamChangedView {
    std::int32_t id;
    std::int32_t width;
    std::int32_t height;
    const char* values;
    std::size_t values_len;
};
// False when the payload is shorter than its 12 fixed bytes.
bool decode_param_changed(const char* data, std::size_t len, ParamChangedView& out);

} // namespace VRPC
} // namespace Selvo
