// VelmoraVideoOFX: the render action. One host render becomes one
// M2S_Render request (header, value list, 8-bit A,R,G,B rows of the render
// window, top row first); the S2M_Image reply is written back into the
// output image.
#include "OFX_Thunk.h"
#include "PixelConvert.h"

#include "VRPC/Messages.h"
#include "VRPC/RenderFailure.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <stdexcept>
#include <vector>

namespace Selvo {
namespace OFX {

namespace {

// Releases the images fetched for one render, source first, on every path.
struct FetchedImages {
    OfxPropertySetHandle source = nullptr;
    OfxPropertySetHandle output = nullptr;
    ~FetchedImages()
    {
        if (source)
            effectSuite()->clipReleaseImage(source);
        if (output)
            effectSuite()->clipReleaseImage(output);
    }
};

bool read_depth(OfxPropertySetHandle image, PixelDepth& depth)
{
    char* text = nullptr;
    if (propSuite()->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &text) != kOfxStatOK || !text)
        return false;
    if (std::strcmp(text, kOfxBitDepthByte) == 0)
        depth = PixelDepth::Byte;
    else if (std::strcmp(text, kOfxBitDepthShort) == 0)
        depth = PixelDepth::Short;
    else if (std::strcmp(text, kOfxBitDepthFloat) == 0)
        depth = PixelDepth::Float;
    else
        return false;
    return true;
}

bool read_components(OfxPropertySetHandle image, int& components)
{
    char* text = nullptr;
    if (propSuite()->propGetString(image, kOfxImageEffectPropComponents, 0, &text) != kOfxStatOK || !text)
        return false;
    if (std::strcmp(text, kOfxImageComponentRGBA) == 0)
        components = 4;
    else if (std::strcmp(text, kOfxImageComponentRGB) == 0)
        components = 3;
    else
        return false;
    return true;
}

// Row bytes, bounds and data address; false when any of them cannot be read
// or they do not describe memory that can be read safely.
bool read_layout(OfxPropertySetHandle image, HostImage& img)
{
    const OfxPropertySuiteV1* ps = propSuite();
    int bounds[4] = {};
    void* data = nullptr;
    if (ps->propGetInt(image, kOfxImagePropRowBytes, 0, &img.rowBytes) != kOfxStatOK ||
        ps->propGetIntN(image, kOfxImagePropBounds, 4, bounds) != kOfxStatOK ||
        ps->propGetPointer(image, kOfxImagePropData, 0, &data) != kOfxStatOK)
        return false;
    img.x1 = bounds[0];
    img.y1 = bounds[1];
    img.x2 = bounds[2];
    img.y2 = bounds[3];
    img.data = static_cast<unsigned char*>(data);
    return img.usable();
}

// What the user was last shown about each instance's failed frames.
std::mutex reportMutex;
std::map<OfxImageEffectHandle, std::string> reported;

constexpr const char kRenderMessageId[] = "velmora.render";

// A frame that cannot be painted for a reason the user can act on: the link
// log keeps the reason, and the host shows it through its message suite.
// One reason is shown once until a frame of that instance paints again, so
// a timeline of failing frames does not bury the user in messages. Every
// failed frame sets the reason as the instance's standing error, which a
// host shows without asking anyone to dismiss it: so a host can tell each
// failed frame's own reason, also one that is not shown again.
OfxStatus failForUser(OfxImageEffectHandle effect, const std::string& reason)
{
    VRPC::writeError("render(): %s\n", reason.c_str());
    const std::string text = "Velmora Video did not paint this frame: " + reason;
    {
        // The standing error changes under the lock, so that frames of one
        // instance failing and painting at once leave the last one's state.
        std::lock_guard<std::mutex> lock(reportMutex);
        standingErrorToHost(effect, kRenderMessageId, text);
        std::string& last = reported[effect];
        if (last == reason)
            return kOfxStatFailed;
        last = reason;
    }
    errorToHost(effect, kRenderMessageId, text);
    return kOfxStatFailed;
}

// A painted frame clears what its instance's failed frames left standing.
void paintedForUser(OfxImageEffectHandle effect)
{
    std::lock_guard<std::mutex> lock(reportMutex);
    if (reported.erase(effect) != 0)
        clearStandingError(effect);
}

// Why a render got no usable answer: with none at all the link went down
// under it, and how the filter application ended (when it did) says why.
std::string unusableReplyReason(const VRPC::Message& reply, const std::string& why)
{
    if (VRPC::unanswered_render(reply.type, reply.length()))
        return VRPC::unanswered_render_reason(VThunk::childEndInWords());
    return "the filter application's answer for the frame cannot be used (" + why + ")";
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "\"" : ", \"") + n + "\"";
    return text;
}

} // namespace

void forget_render_reports(OfxImageEffectHandle effect)
{
    std::lock_guard<std::mutex> lock(reportMutex);
    reported.erase(effect);
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    if (!getHostSuites())
        return kOfxStatErrMissingHostFeature;
    const OfxPropertySuiteV1* ps = propSuite();
    const OfxImageEffectSuiteV1* es = effectSuite();

    double time = 0;
    int window[4] = {};
    if (ps->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK ||
        ps->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
        return kOfxStatFailed;

    OfxImageClipHandle sourceClip = nullptr, outputClip = nullptr;
    es->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, nullptr);
    es->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, nullptr);

    FetchedImages images;
    if (es->clipGetImage(outputClip, time, nullptr, &images.output) != kOfxStatOK || !images.output) {
        images.output = nullptr;
        return failForUser(effect, "the host gave no output image for the frame");
    }
    if (es->clipGetImage(sourceClip, time, nullptr, &images.source) != kOfxStatOK || !images.source) {
        images.source = nullptr;
        return failForUser(effect, "the host gave no source image for the frame");
    }

    HostImage src, dst;
    if (!read_depth(images.source, src.depth) || !read_depth(images.output, dst.depth) ||
        !read_components(images.source, src.components) || !read_components(images.output, dst.components))
        return failForUser(effect, "the host gave images of a kind the effect does not take (it takes RGB or RGBA "
                                   "at 8 or 16 bits or float per channel)");
    if (!read_layout(images.source, src) || !read_layout(images.output, dst))
        return failForUser(effect, "the host gave images whose rows, bounds or pixels cannot be read");

    // The frame is read and written only where both images have pixels.
    const int x1 = std::max({window[0], src.x1, dst.x1});
    const int y1 = std::max({window[1], src.y1, dst.y1});
    const int x2 = std::min({window[2], src.x2, dst.x2});
    const int y2 = std::min({window[3], src.y2, dst.y2});
    const long long wideWidth = std::max(0LL, static_cast<long long>(x2) - x1);
    const long long wideHeight = std::max(0LL, static_cast<long long>(y2) - y1);
    if (wideWidth > INT_MAX || wideHeight > INT_MAX)
        return failForUser(effect, "the host asked for a window of " + std::to_string(wideWidth) + " x " +
                                       std::to_string(wideHeight) + " pixels, more than it can paint");
    const int width = static_cast<int>(wideWidth);
    const int height = static_cast<int>(wideHeight);

    // No painting with settings that are missing: a value list without every
    // value parameter fails the frame.
    bool complete = false;
    std::vector<std::string> missing;
    std::string params = cur_params_checked(effect, time, &complete, &missing);
    if (!complete) {
        if (missing.empty())
            return failForUser(effect, "the filter application described no parameters");
        return failForUser(effect, "the host gave no value for the parameter" +
                                       std::string(missing.size() > 1 ? "s " : " ") + joined(missing));
    }
    if (!linkUsable()) {
        // A link that ended for a cause keeps saying it for every later frame.
        const std::string ended = broker ? broker->end_reason() : std::string();
        if (!ended.empty())
            return failForUser(effect, ended);
        return failForUser(effect, "its filter application VelmoraVideoMain is not running; restart the host to "
                                   "start it again");
    }

    const std::size_t headerBytes = sizeof(VRPC::RenderRequestHeader);
    const std::uint64_t pixelBytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
    const std::uint64_t total = headerBytes + params.size() + pixelBytes;
    // The link refuses a request this big anyway; refuse it before a buffer
    // of that size is made.
    if (total > VRPC::kLargestPayload) {
        VRPC::writeError("render(): a request of %llu bytes is too big for the link\n",
                         static_cast<unsigned long long>(total));
        failForUser(effect, "a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is larger than the effect can send to its filter application");
        throw std::runtime_error("send_message_sync -- too big data");
    }
    std::vector<char> request(static_cast<std::size_t>(total), 0);
    VRPC::writeDebugLog("data.size = %d + %d + %d * %d * %d = %d\n", static_cast<int>(headerBytes),
                        static_cast<int>(params.size()), width, height, 4, static_cast<int>(total));

    VRPC::RenderRequestHeader header =
        VRPC::make_render_header(width, height, static_cast<std::int32_t>(params.size()), 1);
    header.time = headerTime(time);
    header.time_step = 1;
    header.p_count = 0;
    std::memcpy(request.data(), &header, headerBytes);
    std::memcpy(request.data() + headerBytes, params.data(), params.size());
    packWindow(src, x1, y1, width, height,
               reinterpret_cast<unsigned char*>(request.data() + headerBytes + params.size()));

    // The folder must hold the painted frame as well as the request: a reply
    // that cannot be written there would leave this frame waiting.
    const std::uint64_t replyBytes = sizeof(VRPC::RenderReplyHeader) + pixelBytes;
    std::string noRoom;
    if (VRPC::Broker* b = broker.get())
        if (!b->reserve_room(total, replyBytes, &noRoom))
            return failForUser(effect, noRoom);

    VRPC::Message reply;
    try {
        VRPC::send_message_sync(broker.get(), VRPC::M2S_Render, 0, request.data(), static_cast<std::int64_t>(total),
                                reply, 0);
    } catch (const VRPC::NoRoomError& e) {
        return failForUser(effect, e.what()); // the room was promised, and then not there
    } catch (const VRPC::LinkEndedError& e) {
        return failForUser(effect, e.what()); // the filter application could not answer, and said why
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A request the link could not carry (an I/O error of the mailbox
        // folder, say) keeps its status from the action's barrier; the user
        // learns why all the same.
        failForUser(effect, VRPC::unsent_render_reason(e.what()));
        throw;
    }
    std::vector<char>().swap(request);
    std::string().swap(params);

    // A failure is answered with the status header alone: its reason goes
    // to the user, and the output is left as it was.
    if (reply.type == VRPC::S2M_Image && reply.length() >= sizeof(VRPC::RenderReplyHeader)) {
        VRPC::RenderReplyHeader answered;
        std::memcpy(&answered, reply.data(), sizeof answered);
        if (answered.status != 0) {
            VRPC::writeError("render(): the filter application answered status %u\n", answered.status);
            failForUser(effect, VRPC::render_failure_reason(answered.status, width, height,
                                                             broker ? broker->mailbox_folder() : std::string()));
            return answered.status == VRPC::kRenderStatusOutOfMemory ? kOfxStatErrMemory : kOfxStatFailed;
        }
    }
    // A reply of another type or too short for the frame fails the render;
    // the output is then left as it was.
    VRPC::RenderReplyView view{};
    std::string why;
    if (!VRPC::validate_render_reply(reply.type, reply.data(), reply.length(), header, view, &why)) {
        VRPC::writeError("render(): unusable reply (type %d, %d bytes): %s\n", reply.type,
                         static_cast<int>(reply.length()), why.c_str());
        return failForUser(effect, unusableReplyReason(reply, why));
    }
    if (view.status != 0) {
        VRPC::writeError("render(): the filter application answered status %u\n", view.status);
        return kOfxStatFailed;
    }
    unpackWindow(view.pixels, x1, y1, width, height, dst);
    paintedForUser(effect);
    return kOfxStatOK;
}

} // namespace OFX
} // namespace Selvo
