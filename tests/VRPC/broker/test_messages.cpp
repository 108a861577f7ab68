/*
 * Tests for the VRPC message layer: the request-to-reply table, the host kind read from an
 * application id, and the byte layouts that encode, validate and decode render requests, render
 * replies and the small handshake, setup and parameter payloads. Each test builds bytes with the
 * encoders or by copying a header raw, then checks what the decoders and validators accept or
 * refuse. Nothing is shared between tests; each one stands alone.
 */
#include "VRPC/Messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace VRPC = Selvo::VRPC;
using VRPC::RenderRequestHeader;

namespace {

// Builds a block from a header copied byte for byte and extra_len filler bytes of 0x5A. Header
// fields can then claim any sizes, while the real payload length is set separately to test the
// validator.
std::vector<char> block_of(const RenderRequestHeader& h, std::size_t extra_len)
{
    std::vector<char> block(sizeof h + extra_len, '\x5A');
    std::memcpy(block.data(), &h, sizeof h);
    return block;
}

} // namespace

TEST(MessageCatalogue, RequestsAreAnsweredAsTheTableSays)
{
    struct Case {
        std::int32_t request;
        std::int32_t reply;
        VRPC::SendMode mode;
        int seconds;
        bool semaphore;
    };
    // ParamChanged and UpdateUI share reply 262, so a reply code does not identify a single
    // request.
    const Case cases[] = {
        {VRPC::M2S_Handshake, 257, VRPC::SendMode::SyncTimeout, 30, false},
        {VRPC::M2S_Quit, 258, VRPC::SendMode::Async, 0, false},
        {VRPC::M2S_ParamsSetup, 261, VRPC::SendMode::Sync, 0, false},
        {VRPC::M2S_DoDialog, 259, VRPC::SendMode::Sync, 0, false},
        {VRPC::M2S_Render, 260, VRPC::SendMode::Sync, 0, true},
        {VRPC::M2S_ParamChanged, 262, VRPC::SendMode::Sync, 0, false},
        {VRPC::M2S_UpdateUI, 262, VRPC::SendMode::Sync, 0, false},
    };
    // request_rule and reply_code_for must agree for each request, and both ends of each pair must
    // be recognised by their own code check.
    for (const Case& c : cases) {
        SCOPED_TRACE(VRPC::message_name(c.request));
        const VRPC::RequestRule* r = VRPC::request_rule(c.request);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->reply, c.reply);
        EXPECT_EQ(VRPC::reply_code_for(c.request), c.reply);
        EXPECT_EQ(r->mode, c.mode);
        EXPECT_EQ(r->seconds, c.seconds);
        EXPECT_EQ(r->in_semaphore, c.semaphore);
        EXPECT_TRUE(VRPC::is_request_code(c.request));
        EXPECT_TRUE(VRPC::is_reply_code(c.reply));
    }
    // Codes with no rule give a null rule and reply 0. This includes 256 and 260, so a reply code
    // is never taken for a request.
    for (std::int32_t code : {0, 8, 256, 263, -1, 260}) {
        EXPECT_EQ(VRPC::request_rule(code), nullptr) << code;
        EXPECT_EQ(VRPC::reply_code_for(code), 0) << code;
    }
    EXPECT_STREQ(VRPC::message_name(262), "S2M_ChangeStr");
    EXPECT_STREQ(VRPC::message_name(999), "unknown");
}

TEST(MessageCatalogue, HostKindFromApplicationId)
{
    // Packs four characters with the first in the top byte, so "FXTC" gives 0x46585443.
    auto code = [](const char* c) {
        return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
               std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
    };
    struct Case {
        std::uint32_t id;
        VRPC::HostKind kind;
    };
    // Each id and its byte-reversed form map to the same kind, so either byte order is recognised.
    // Lower case, a one-letter change, zero and all ones fall to Host_Other.
    const Case cases[] = {
        {code("FXTC"), VRPC::Host_FXTC}, {code("CTXF"), VRPC::Host_FXTC},
        {code("PrMr"), VRPC::Host_PrMr}, {code("rMrP"), VRPC::Host_PrMr},
        {code("OpFX"), VRPC::Host_OpFX}, {code("XFpO"), VRPC::Host_OpFX},
        {code("fxtc"), VRPC::Host_Other}, {code("FXTD"), VRPC::Host_Other},
        {0u, VRPC::Host_Other},          {0xFFFFFFFFu, VRPC::Host_Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VRPC::host_kind_from_app_id(c.id), c.kind) << std::hex << c.id;
    // The numeric values are pinned because the kind travels as a plain int32 in the params-setup
    // payload.
    EXPECT_EQ(VRPC::Host_Other, 0);
    EXPECT_EQ(VRPC::Host_FXTC, 1);
    EXPECT_EQ(VRPC::Host_PrMr, 2);
    EXPECT_EQ(VRPC::Host_OpFX, 3);
}

// Request size is 40 header bytes plus 0 text bytes plus 1 x 1 x 4 pixel bytes, giving 44. Reply
// size is an 8-byte reply header plus 4 pixel bytes, giving 12.
TEST(RenderBlocks, SmallestFrameSizes)
{
    // A 1 x 1 frame with an empty parameter text: 44 bytes out, 12 back.
    const RenderRequestHeader h = VRPC::make_render_header(1, 1, 0);
    const unsigned char argb[4] = {255, 10, 20, 30};
    const std::vector<char> block = VRPC::encode_render_request(h, "", argb, 4);
    ASSERT_EQ(block.size(), 44u);
    EXPECT_EQ(VRPC::render_reply_size(h), 12u);

    VRPC::RenderRequestView v{};
    ASSERT_TRUE(VRPC::validate_render_request(block.data(), block.size(), v));
    EXPECT_EQ(v.params_len, 0u);
    EXPECT_EQ(v.stride, 4u);
    ASSERT_EQ(v.pixel_bytes, 4u);
    EXPECT_EQ(std::memcmp(v.pixels, argb, 4), 0);
    // With no extra arguments, make_render_header sets a 1/1 sample ratio in x, a time step of 1,
    // and 1 byte per channel, which gives a stride of 4.
    EXPECT_EQ(v.header.sample_x.num, 1);
    EXPECT_EQ(v.header.sample_x.den, 1u);
    EXPECT_EQ(v.header.time_step, 1);
}

TEST(RenderBlocks, FieldsSitAtTheirOffsets)
{
    // Arguments are width, height, text length and bytes per channel. Distinct byte patterns show
    // whether each field landed at its offset in little-endian order.
    RenderRequestHeader h = VRPC::make_render_header(0x01020304, 0x05060708, 0x11, 2);
    h.sample_x = {-3, 4u};
    h.sample_y = {5, 0xFFFFFFFFu};
    h.time = -9;
    h.time_step = 25;
    h.p_count = 0xAB;
    // Sized for a 40-byte header; the memcpy of sizeof h relies on that size.
    unsigned char raw[40];
    std::memcpy(raw, &h, sizeof h);
    // Reads four bytes little-endian, so the first byte is the lowest.
    auto u32 = [&](int off) {
        return std::uint32_t(raw[off]) | std::uint32_t(raw[off + 1]) << 8 |
               std::uint32_t(raw[off + 2]) << 16 | std::uint32_t(raw[off + 3]) << 24;
    };
    EXPECT_EQ(u32(0), 0x01020304u);
    EXPECT_EQ(u32(4), 0x05060708u);
    EXPECT_EQ(u32(8), std::uint32_t(-3));
    EXPECT_EQ(u32(12), 4u);
    EXPECT_EQ(u32(16), 5u);
    EXPECT_EQ(u32(20), 0xFFFFFFFFu);
    EXPECT_EQ(u32(24), std::uint32_t(-9));
    EXPECT_EQ(u32(28), 25u);
    EXPECT_EQ(u32(32), 0x11u);
    EXPECT_EQ(raw[36], 0xAB);
    EXPECT_EQ(raw[37], 2);
    // Bytes 38 and 39 follow the bytes-per-channel byte and must stay zero.
    EXPECT_EQ(raw[38], 0);
    EXPECT_EQ(raw[39], 0);

    unsigned char reply[8];
    // Prefilled with 0xEE so the zero check on bytes 4 to 7 proves the writer cleared them.
    std::memset(reply, 0xEE, sizeof reply);
    VRPC::write_render_reply_header(reply, 0x0A0B0C0D);
    const unsigned char expected[8] = {0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(reply, expected, 8), 0);
}

// Headers written by a broken or hostile peer: the validator must refuse
// them before any text or pixel is read, with every size computed in 64
// bits so that huge fields cannot wrap around to a small length.
TEST(RenderBlocks, HostileHeadersAreRefused)
{
    struct Case {
        const char* what;
        std::int32_t width, height, prm_len;
        std::int8_t bpc;
        std::size_t payload_after_header;
        bool valid;
    };
    // The payload needed is the text length plus width x height x 4 x bytes per channel. For the
    // well-formed case that is 5 + 3 x 2 x 4 = 29 bytes. Extra trailing bytes are accepted, and
    // one byte fewer is refused.
    const Case cases[] = {
        {"well-formed", 3, 2, 5, 1, 5 + 3 * 2 * 4, true},
        {"longer than needed", 3, 2, 5, 1, 5 + 3 * 2 * 4 + 7, true},
        {"16-bit channels", 3, 2, 0, 2, 3 * 2 * 8, true},
        {"height 0 has no rows", 3, 0, 4, 1, 4, true},
        {"one byte short", 3, 2, 5, 1, 5 + 3 * 2 * 4 - 1, false},
        {"negative width", -1, 2, 0, 1, 64, false},
        {"negative height", 2, -1, 0, 1, 64, false},
        {"negative text length", 1, 1, -4, 1, 64, false},
        {"text longer than payload", 1, 1, INT_MAX, 1, 64, false},
        {"huge frame wraps in 32 bits", 65536, 65536, 0, 1, 64, false},
        {"largest fields", INT_MAX, INT_MAX, INT_MAX, 2, 64, false},
        {"zero bytes per channel", 1, 1, 0, 0, 64, false},
        {"three bytes per channel", 1, 1, 0, 3, 64, false},
        {"negative bytes per channel", 1, 1, 0, -1, 64, false},
        {"frame over the largest payload", 8000, 4000, 0, 1, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderRequestHeader h = VRPC::make_render_header(c.width, c.height, c.prm_len, c.bpc);
        const std::vector<char> block = block_of(h, c.payload_after_header);
        VRPC::RenderRequestView v{};
        std::string why;
        // The reason text is printed on a mismatch, and every refusal must fill it in.
        EXPECT_EQ(VRPC::validate_render_request(block.data(), block.size(), v, &why), c.valid)
            << why;
        if (!c.valid) {
            EXPECT_FALSE(why.empty());
        }
    }
    VRPC::RenderRequestView v{};
    // A 0 x 0 frame with no text needs only the 40-byte header. One byte less means even the
    // header is incomplete.
    const std::vector<char> header_only = block_of(VRPC::make_render_header(0, 0, 0), 0);
    EXPECT_TRUE(VRPC::validate_render_request(header_only.data(), header_only.size(), v));
    EXPECT_FALSE(VRPC::validate_render_request(header_only.data(), 39, v));
    EXPECT_FALSE(VRPC::validate_render_request(nullptr, 0, v));
}

TEST(RenderBlocks, EncoderRefusesMismatchedParts)
{
    // This header calls for exactly 3 text bytes and 2 x 2 x 4 = 16 pixel bytes. A longer text, a
    // short pixel buffer, null pixels or a negative width each throw std::runtime_error.
    const RenderRequestHeader h = VRPC::make_render_header(2, 2, 3);
    const std::vector<char> pixels(16, 1);
    EXPECT_NO_THROW(VRPC::encode_render_request(h, "abc", pixels.data(), 16));
    EXPECT_THROW(VRPC::encode_render_request(h, "abcd", pixels.data(), 16), std::runtime_error);
    EXPECT_THROW(VRPC::encode_render_request(h, "abc", pixels.data(), 15), std::runtime_error);
    EXPECT_THROW(VRPC::encode_render_request(h, "abc", nullptr, 16), std::runtime_error);
    EXPECT_THROW(VRPC::encode_render_request(VRPC::make_render_header(-2, 2, 3), "abc",
                                             pixels.data(), 16),
                 std::runtime_error);
}

TEST(RenderBlocks, ReplyIsAcceptedOnlyWhole)
{
    const RenderRequestHeader h = VRPC::make_render_header(2, 3, 0);
    // An 8-byte reply header plus 2 x 3 x 4 = 24 pixel bytes.
    std::vector<char> reply(8 + 2 * 3 * 4, 7);
    VRPC::write_render_reply_header(reply.data(), 0);
    VRPC::RenderReplyView v{};
    ASSERT_TRUE(VRPC::validate_render_reply(VRPC::S2M_Image, reply.data(), reply.size(), h, v));
    EXPECT_EQ(v.status, 0u);
    EXPECT_EQ(v.pixel_bytes, 24u);
    // The view points into the reply buffer just past the header; the pixels are not copied.
    EXPECT_EQ(v.pixels, reinterpret_cast<const unsigned char*>(reply.data() + 8));

    // A non-zero status is still accepted and passed back to the caller in the view.
    VRPC::write_render_reply_header(reply.data(), 5);
    ASSERT_TRUE(VRPC::validate_render_reply(VRPC::S2M_Image, reply.data(), reply.size(), h, v));
    EXPECT_EQ(v.status, 5u);

    // The size must match exactly, and the reply code must be S2M_Image. A missing byte, a wrong
    // code, a header-only block and a null buffer are all refused.
    EXPECT_FALSE(VRPC::validate_render_reply(VRPC::S2M_Image, reply.data(), reply.size() - 1, h, v));
    EXPECT_FALSE(VRPC::validate_render_reply(0, reply.data(), reply.size(), h, v));
    EXPECT_FALSE(VRPC::validate_render_reply(VRPC::S2M_ParamStr, reply.data(), reply.size(), h, v));
    EXPECT_FALSE(VRPC::validate_render_reply(VRPC::S2M_Image, reply.data(), 4, h, v));
    EXPECT_FALSE(VRPC::validate_render_reply(VRPC::S2M_Image, nullptr, 0, h, v));
}

TEST(SmallPayloads, HandshakeAndSetup)
{
    const std::vector<char> req = VRPC::encode_handshake_request(0xDEADBEEFu);
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(VRPC::decode_handshake_request(req.data(), req.size()), 0xDEADBEEFu);
    // Shorter than 4 bytes: the host's number reads as 0.
    EXPECT_EQ(VRPC::decode_handshake_request(req.data(), 3), 0u);
    EXPECT_EQ(VRPC::decode_handshake_request(nullptr, 0), 0u);

    const std::vector<char> rep = VRPC::encode_handshake_reply(4242u);
    ASSERT_EQ(rep.size(), 8u);
    EXPECT_EQ(VRPC::decode_handshake_reply(rep.data(), rep.size()), 4242u);
    // Fewer than 8 bytes: no number, so no comparison with the child.
    EXPECT_EQ(VRPC::decode_handshake_reply(rep.data(), 7), 0u);

    std::int32_t kind = -1;
    // The setup payload is just the host kind as 4 bytes. Decoding reports failure instead of
    // returning 0 when the payload is short.
    const std::vector<char> setup = VRPC::encode_params_setup(VRPC::Host_OpFX);
    ASSERT_EQ(setup.size(), 4u);
    ASSERT_TRUE(VRPC::decode_params_setup(setup.data(), setup.size(), kind));
    EXPECT_EQ(kind, VRPC::Host_OpFX);
    EXPECT_FALSE(VRPC::decode_params_setup(setup.data(), 2, kind));
}

TEST(SmallPayloads, ParamChanged)
{
    // Arguments are id, width and height, followed by the value text.
    const std::vector<char> full = VRPC::encode_param_changed(12, 1920, 1080, "param { id 12 }");
    VRPC::ParamChangedView v{};
    ASSERT_TRUE(VRPC::decode_param_changed(full.data(), full.size(), v));
    EXPECT_EQ(v.id, 12);
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    // The text is rebuilt from the pointer and its length, with no terminator assumed.
    EXPECT_EQ(std::string(v.values, v.values_len), "param { id 12 }");

    // Only the 12 fixed bytes: an empty value list.
    const std::vector<char> bare = VRPC::encode_param_changed(3, 0, 0, "");
    ASSERT_EQ(bare.size(), 12u);
    ASSERT_TRUE(VRPC::decode_param_changed(bare.data(), bare.size(), v));
    EXPECT_EQ(v.id, 3);
    EXPECT_EQ(v.values_len, 0u);

    // Fewer than the 12 fixed bytes is refused, not read as partial fields.
    EXPECT_FALSE(VRPC::decode_param_changed(bare.data(), 11, v));
}
