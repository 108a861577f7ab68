/*
 * Describes the link's messages: a rule table saying how each request is sent and which reply
 * answers it, names for logging, host kind from an application id, and the payload layouts with
 * their encoders, validators and decoders. A render payload is a fixed header, then parameter
 * text, then pixels. The size helpers derive every length from the header alone, so validation and
 * encoding agree on them. Decoders fill views that point into the caller's buffer, which must
 * outlive them.
 */
#include "Messages.h"

#include <cstring>
#include <stdexcept>

namespace Selvo {
namespace VRPC {

namespace {

// One rule per request: its send mode, its own time-out in seconds (0 for none), a flag set only
// for M2S_Render, and the reply code that answers it. M2S_Quit is asynchronous yet still names
// S2M_Quit.
constexpr RequestRule kRules[] = {
    {M2S_Handshake, SendMode::SyncTimeout, kHandshakeTimeoutSeconds, false, S2M_Handshake},
    {M2S_Quit, SendMode::Async, 0, false, S2M_Quit},
    {M2S_ParamsSetup, SendMode::Sync, 0, false, S2M_ParamStr},
    {M2S_DoDialog, SendMode::Sync, 0, false, S2M_DialogDone},
    {M2S_Render, SendMode::Sync, 0, true, S2M_Image},
    {M2S_ParamChanged, SendMode::Sync, 0, false, S2M_ChangeStr},
    {M2S_UpdateUI, SendMode::Sync, 0, false, S2M_ChangeStr},
};

struct CodeName {
    std::int32_t code;
    const char* name;
};

constexpr CodeName kNames[] = {
    {M2S_Handshake, "M2S_Handshake"},     {M2S_Quit, "M2S_Quit"},
    {M2S_ParamsSetup, "M2S_ParamsSetup"}, {M2S_DoDialog, "M2S_DoDialog"},
    {M2S_Render, "M2S_Render"},           {M2S_ParamChanged, "M2S_ParamChanged"},
    {M2S_UpdateUI, "M2S_UpdateUI"},       {S2M_Handshake, "S2M_Handshake"},
    {S2M_Quit, "S2M_Quit"},               {S2M_DialogDone, "S2M_DialogDone"},
    {S2M_Image, "S2M_Image"},             {S2M_ParamStr, "S2M_ParamStr"},
    {S2M_ChangeStr, "S2M_ChangeStr"},
};

// Stores the reason only when the caller passed somewhere to put it; error may be null.
bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// memcpy reads from any address, so payload fields need no alignment.
template <class T>
T read_le(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void append_le(std::vector<char>& out, T v)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

} // namespace

const RequestRule* request_rule(std::int32_t code)
{
    // Linear search: a code with no rule gives nullptr, and reply_code_for then gives 0.
    for (const RequestRule& r : kRules)
        if (r.request == code)
            return &r;
    return nullptr;
}

std::int32_t reply_code_for(std::int32_t request)
{
    const RequestRule* r = request_rule(request);
    return r ? r->reply : 0;
}

bool is_request_code(std::int32_t code)
{
    // A range test, not a table lookup: it is right only while the request codes run contiguously
    // from M2S_Handshake to M2S_UpdateUI.
    return code >= M2S_Handshake && code <= M2S_UpdateUI;
}

bool is_reply_code(std::int32_t code)
{
    return code >= S2M_Handshake && code <= S2M_ChangeStr;
}

const char* message_name(std::int32_t code)
{
    // Used for logging; a code missing from kNames gives "unknown", never null.
    for (const CodeName& n : kNames)
        if (n.code == code)
            return n.name;
    return "unknown";
}

HostKind host_kind_from_app_id(std::uint32_t app_id)
{
    struct Known {
        char code[5];
        HostKind kind;
    };
    static constexpr Known kKnown[] = {
        {"FXTC", Host_FXTC}, {"PrMr", Host_PrMr}, {"OpFX", Host_OpFX}};
    for (const Known& k : kKnown) {
        // Packs the four characters first-to-highest and also forms the byte-swapped value, so an
        // id stored in either byte order matches. Anything else is Host_Other.
        const std::uint32_t big = std::uint32_t(std::uint8_t(k.code[0])) << 24 |
                                  std::uint32_t(std::uint8_t(k.code[1])) << 16 |
                                  std::uint32_t(std::uint8_t(k.code[2])) << 8 |
                                  std::uint32_t(std::uint8_t(k.code[3]));
        const std::uint32_t little = (big >> 24) | ((big >> 8) & 0xFF00u) |
                                     ((big << 8) & 0xFF0000u) | (big << 24);
        if (app_id == big || app_id == little)
            return k.kind;
    }
    return Host_Other;
}

// ---------------------------------------------------------------------------

RenderRequestHeader make_render_header(std::int32_t width, std::int32_t height,
                                       std::int32_t prm_str_len, std::int8_t bytes_per_channel)
{
    RenderRequestHeader h;
    // Zeroes every field and any padding first, because the header is copied byte for byte into
    // the payload.
    std::memset(&h, 0, sizeof h);
    h.width = width;
    h.height = height;
    h.sample_x = {1, 1};
    h.sample_y = {1, 1};
    h.time_step = 1;
    h.prm_str_len = prm_str_len;
    h.bytes_per_channel = bytes_per_channel;
    return h;
}

// Every size below is computed from 32-bit fields in 64-bit unsigned
// arithmetic; callers reject negative fields first, so no product wraps.
std::uint64_t render_stride(const RenderRequestHeader& h)
{
    // Example: width 1920 at 2 bytes per channel gives 1920 × 4 × 2 = 15360 bytes per row. A
    // non-positive width or depth gives 0.
    if (h.width <= 0 || h.bytes_per_channel <= 0)
        return 0;
    return static_cast<std::uint64_t>(h.width) * 4u *
           static_cast<std::uint64_t>(h.bytes_per_channel);
}

std::uint64_t render_pixel_bytes(const RenderRequestHeader& h)
{
    if (h.height <= 0)
        return 0;
    return static_cast<std::uint64_t>(h.height) * render_stride(h);
}

std::uint64_t render_request_size(const RenderRequestHeader& h)
{
    // A negative text length counts as none here; validate_render_header rejects it anyway.
    const std::uint64_t text = h.prm_str_len > 0 ? static_cast<std::uint64_t>(h.prm_str_len) : 0;
    return sizeof(RenderRequestHeader) + text + render_pixel_bytes(h);
}

std::uint64_t render_reply_size(const RenderRequestHeader& h)
{
    return sizeof(RenderReplyHeader) + render_pixel_bytes(h);
}

bool validate_render_header(const RenderRequestHeader& h, std::string* error)
{
    // Negatives are refused before any size is computed, so the casts to uint64 in the size
    // helpers never wrap. A width or height of 0 passes and yields no pixels.
    if (h.width < 0 || h.height < 0)
        return fail(error, "render request: negative width or height");
    if (h.bytes_per_channel != 1 && h.bytes_per_channel != 2)
        return fail(error, "render request: bytes per channel must be 1 or 2");
    if (h.prm_str_len < 0)
        return fail(error, "render request: negative parameter text length");
    // Example: 1920 × 1080 at 2 bytes gives 16588800 pixel bytes. The header, plus the text for
    // the request, is added before the comparison.
    if (render_request_size(h) > kLargestPayload)
        return fail(error, "render request: frame too big for the link");
    if (render_reply_size(h) > kLargestPayload)
        return fail(error, "render request: reply too big for the link");
    return true;
}

bool validate_render_request(const char* data, std::size_t len, RenderRequestView& out,
                             std::string* error)
{
    if (!data || len < sizeof(RenderRequestHeader))
        return fail(error, "render request: shorter than its header");
    RenderRequestHeader h;
    // Copied out rather than cast, because the payload need not be aligned for the header.
    std::memcpy(&h, data, sizeof h);
    if (!validate_render_header(h, error))
        return false;
    // Bytes beyond the computed size are accepted and ignored.
    if (static_cast<std::uint64_t>(len) < render_request_size(h))
        return fail(error, "render request: shorter than its header says");
    out.header = h;
    out.params = data + sizeof(RenderRequestHeader);
    out.params_len = static_cast<std::size_t>(h.prm_str_len);
    // The pixels follow the parameter text directly, with nothing between them.
    out.pixels = reinterpret_cast<const unsigned char*>(out.params + out.params_len);
    out.stride = static_cast<std::size_t>(render_stride(h));
    out.pixel_bytes = static_cast<std::size_t>(render_pixel_bytes(h));
    return true;
}

std::vector<char> encode_render_request(const RenderRequestHeader& h, const std::string& params,
                                        const void* pixels, std::size_t pixel_bytes)
{
    std::string why;
    if (!validate_render_header(h, &why))
        throw std::runtime_error(why);
    // The header's text length must equal params.size(); the text is copied without a terminator.
    if (static_cast<std::uint64_t>(h.prm_str_len) != params.size())
        throw std::runtime_error("render request: parameter text length does not match");
    if (render_pixel_bytes(h) != pixel_bytes || (pixel_bytes > 0 && !pixels))
        throw std::runtime_error("render request: pixel size does not match");
    std::vector<char> block(static_cast<std::size_t>(render_request_size(h)));
    std::memcpy(block.data(), &h, sizeof h);
    if (!params.empty())
        std::memcpy(block.data() + sizeof h, params.data(), params.size());
    if (pixel_bytes > 0)
        std::memcpy(block.data() + sizeof h + params.size(), pixels, pixel_bytes);
    return block;
}

bool validate_render_reply(std::int32_t type, const char* data, std::size_t len,
                           const RenderRequestHeader& request, RenderReplyView& out,
                           std::string* error)
{
    if (type != S2M_Image)
        return fail(error, "render reply: no image reply");
    if (!data || len < sizeof(RenderReplyHeader))
        return fail(error, "render reply: shorter than its header");
    // The reply's length is checked against the request's header, not against anything in the
    // reply, so the caller must pass the header it sent.
    if (static_cast<std::uint64_t>(len) < render_reply_size(request))
        return fail(error, "render reply: shorter than the frame");
    out.status = read_le<std::uint32_t>(data);
    out.pixels = reinterpret_cast<const unsigned char*>(data + sizeof(RenderReplyHeader));
    out.pixel_bytes = static_cast<std::size_t>(render_pixel_bytes(request));
    return true;
}

void write_render_reply_header(void* dst, std::uint32_t status)
{
    // The second field is always zero; dst must have room for a whole RenderReplyHeader.
    RenderReplyHeader h{status, 0};
    std::memcpy(dst, &h, sizeof h);
}

// ---------------------------------------------------------------------------

std::vector<char> encode_handshake_request(std::uint32_t master_pid)
{
    std::vector<char> out;
    append_le(out, master_pid);
    return out;
}

std::uint32_t decode_handshake_request(const char* data, std::size_t len)
{
    // A null or short payload decodes to pid 0.
    return (data && len >= 4) ? read_le<std::uint32_t>(data) : 0u;
}

std::vector<char> encode_handshake_reply(std::uint64_t slave_pid)
{
    std::vector<char> out;
    append_le(out, slave_pid);
    return out;
}

std::uint64_t decode_handshake_reply(const char* data, std::size_t len)
{
    return (data && len >= 8) ? read_le<std::uint64_t>(data) : 0u;
}

std::vector<char> encode_params_setup(std::int32_t host_kind)
{
    std::vector<char> out;
    append_le(out, host_kind);
    return out;
}

bool decode_params_setup(const char* data, std::size_t len, std::int32_t& host_kind)
{
    if (!data || len < 4)
        return false;
    host_kind = read_le<std::int32_t>(data);
    return true;
}

std::vector<char> encode_param_changed(std::int32_t id, std::int32_t width, std::int32_t height,
                                       const std::string& values)
{
    std::vector<char> out;
    out.reserve(kParamChangedFixedBytes + values.size());
    append_le(out, id);
    append_le(out, width);
    append_le(out, height);
    if (!values.empty()) {
        // Values are appended after the three fixed fields; decode_param_changed reads the fields
        // back at offsets 0, 4 and 8 and takes the rest as values.
        out.resize(kParamChangedFixedBytes + values.size());
        std::memcpy(out.data() + kParamChangedFixedBytes, values.data(), values.size());
    }
    return out;
}

bool decode_param_changed(const char* data, std::size_t len, ParamChangedView& out)
{
    if (!data || len < kParamChangedFixedBytes)
        return false;
    out.id = read_le<std::int32_t>(data);
    out.width = read_le<std::int32_t>(data + 4);
    out.height = read_le<std::int32_t>(data + 8);
    out.values = data + kParamChangedFixedBytes;
    // The values are not terminated: values_len is every byte after the fixed part, possibly 0.
    out.values_len = len - kParamChangedFixedBytes;
    return true;
}

} // namespace VRPC
} // namespace Selvo
