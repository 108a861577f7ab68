// The render command: the input layer's rows and the current values go to
// the filter application in one request; the painted rows come back into
// the host's output world.
#include "VideoThunk.h"

#include "VRPC/Platform.h"
#include "VRPC/RenderFailure.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace Selvo {

namespace {

std::runtime_error renderError(const std::string &what)
{
    return std::runtime_error("CmdRender(): " + what);
}

} // namespace

PF_Err AEPlugin::CmdRender()
{
    init_ids();

    if (!params || !params[0] || !output)
        throw renderError("no input layer or output world");
    PF_EffectWorld *input = &params[0]->u.ld;
    const A_long width = input->width;
    const A_long height = input->height;
    // Hosts give this effect 8-bit worlds (it declares no deep colour); a
    // deep world would come back from the filter as noise.
    const int bytesPerChannel = (input->world_flags & PF_WorldFlag_DEEP) ? 2 : 1;
    if (bytesPerChannel != 1 || (output->world_flags & PF_WorldFlag_DEEP))
        throw renderError("16-bit worlds are not supported, the effect renders 8 bits per channel");
    if (width < 0 || height < 0)
        throw renderError("the input layer has a negative size");
    const std::size_t stride = static_cast<std::size_t>(width) * 4 * bytesPerChannel;
    if (height > 1 && (input->rowbytes < 0 || static_cast<std::size_t>(input->rowbytes) < stride))
        throw renderError("the input layer's rows overlap");

    if (!in_data->utils || !in_data->utils->get_pixel_data8)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Pixel8 *src = nullptr;
    PF_Pixel8 *dst = nullptr;
    if (const PF_Err err = in_data->utils->get_pixel_data8(input, nullptr, &src))
        return err;
    if (const PF_Err err = in_data->utils->get_pixel_data8(output, nullptr, &dst))
        return err;
    if ((!src && stride > 0 && height > 0) || (!dst && output->width > 0 && output->height > 0))
        throw renderError("a world has no pixels");

    VRPC::writeDebugLog("CmdRender(): %dx%d (%d), sample (%d/%d,%d/%d), p_count = %d, time %d/%d\n", width, height,
                        bytesPerChannel, in_data->downsample_x.num, static_cast<int>(in_data->downsample_x.den),
                        in_data->downsample_y.num, static_cast<int>(in_data->downsample_y.den),
                        VRPC::num_params.load(), in_data->current_time, in_data->time_step);

    const std::string text = cur_params();

    VRPC::RenderRequestHeader header;
    std::memset(&header, 0, sizeof header);
    header.width = width;
    header.height = height;
    header.sample_x = VRPC::SampleFactor{in_data->downsample_x.num, in_data->downsample_x.den};
    header.sample_y = VRPC::SampleFactor{in_data->downsample_y.num, in_data->downsample_y.den};
    header.time = in_data->current_time;
    header.time_step = in_data->time_step;
    header.prm_str_len = static_cast<std::int32_t>(text.size());
    header.p_count = static_cast<std::uint8_t>(in_data->num_params & 0xff);
    header.bytes_per_channel = static_cast<std::int8_t>(bytesPerChannel);
    std::string why;
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || !VRPC::validate_render_header(header, &why))
        throw renderError("the frame cannot be sent: " + why);
    const std::uint64_t pixelBytes = VRPC::render_pixel_bytes(header);
    VRPC::writeDebugLog("data.size = %d + %d + %d * %d * %d = %llu\n", 40, static_cast<int>(text.size()), width,
                        height, 4 * bytesPerChannel,
                        static_cast<unsigned long long>(VRPC::render_request_size(header)));

    // The request goes into the mailbox in parts: header, text, then the
    // rows straight from the host's world (one part when they are packed).
    std::vector<VRPC::Chunk> parts;
    parts.reserve(2 + static_cast<std::size_t>(height));
    parts.push_back(VRPC::Chunk{&header, sizeof header});
    parts.push_back(VRPC::Chunk{text.data(), text.size()});
    const auto *srcBytes = reinterpret_cast<const unsigned char *>(src);
    if (pixelBytes > 0) {
        if (static_cast<std::size_t>(input->rowbytes) == stride) {
            parts.push_back(VRPC::Chunk{srcBytes, static_cast<std::size_t>(pixelBytes)});
        } else {
            for (A_long y = 0; y < height; ++y)
                parts.push_back(VRPC::Chunk{srcBytes + static_cast<std::size_t>(y) * input->rowbytes, stride});
        }
    }

    VRPC::Message reply;
    // The link may be replaced by another thread; this request keeps the one
    // it started on, and names that one's folder should the reply find no
    // room there.
    std::shared_ptr<VRPC::Broker> b = Detail::linkBroker();
    // The folder must hold the painted frame as well as the request: a
    // reply that cannot be written there would leave this frame waiting.
    std::string noRoom;
    if (b && !b->reserve_room(VRPC::render_request_size(header), sizeof(VRPC::RenderReplyHeader) + pixelBytes,
                              &noRoom))
        throw renderError(noRoom);
    try {
        VRPC::send_message_sync_parts(b.get(), VRPC::M2S_Render, 0, parts.data(), parts.size(), reply, 0);
    } catch (const VRPC::NoRoomError &e) {
        throw renderError(e.what()); // the room was promised, and then not there
    } catch (const VRPC::LinkEndedError &e) {
        throw renderError(e.what()); // the filter application could not answer, and said why
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        throw renderError(VRPC::unsent_render_reason(e.what())); // an I/O error of the mailbox folder, say
    }

    // No answer at all: the link went down under the frame; how the filter
    // application ended, when it did, says why.
    if (VRPC::unanswered_render(reply.type, reply.length()))
        throw renderError(VRPC::unanswered_render_reason(VThunk::childEndInWords()));
    if (reply.type != VRPC::S2M_Image || reply.length() < sizeof(VRPC::RenderReplyHeader))
        throw renderError("no image from the filter application");
    VRPC::RenderReplyHeader status;
    std::memcpy(&status, reply.data(), sizeof status);
    if (status.status == VRPC::kRenderStatusNoRoom)
        throw renderError(
            VRPC::render_failure_reason(status.status, width, height, b ? b->mailbox_folder() : std::string()));
    b.reset();
    if (status.status != 0) {
        // The status is the host's error code; the host shows the reason
        // with it.
        VRPC::writeError("CmdRender(): the filter application reports error %u\n", status.status);
        if (out_data) {
            Detail::copyToHostField(out_data->return_msg, sizeof out_data->return_msg,
                                    "Velmora Video did not paint this frame: " +
                                        VRPC::render_failure_reason(status.status, width, height));
            out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        }
        return static_cast<PF_Err>(status.status);
    }
    if (reply.length() < sizeof(VRPC::RenderReplyHeader) + pixelBytes)
        throw renderError("the image from the filter application is incomplete");

    // Into the output world with its own size and row bytes: never more rows
    // or columns than it has.
    const A_long rows = std::min(height, output->height);
    const std::size_t rowBytes = static_cast<std::size_t>(std::max<A_long>(0, std::min(width, output->width))) * 4;
    if (rows <= 0 || rowBytes == 0)
        return PF_Err_NONE;
    if (rows > 1 && (output->rowbytes < 0 || static_cast<std::size_t>(output->rowbytes) < rowBytes))
        throw renderError("the output world's rows overlap");
    const unsigned char *painted = reinterpret_cast<const unsigned char *>(reply.data()) + sizeof status;
    auto *out = reinterpret_cast<unsigned char *>(dst);
    if (static_cast<std::size_t>(output->rowbytes) == stride && rowBytes == stride) {
        std::memcpy(out, painted, static_cast<std::size_t>(rows) * stride);
    } else {
        for (A_long y = 0; y < rows; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * output->rowbytes,
                        painted + static_cast<std::size_t>(y) * stride, rowBytes);
    }
    return PF_Err_NONE;
}

} // namespace Selvo
