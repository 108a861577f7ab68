/*
 * Turns a float painting into output bytes for rows y0 to y1. Each pixel's canvas colour may be
 * shaded by a relief lit from a fixed direction, then washed toward white by the vivid setting.
 * The result is composited over an opaque white background, using an alpha taken from the settings
 * or from the destination itself. ReliefComposite sends A,R,G,B four-byte layouts through an SSE2
 * path that handles four interior pixels at a time and leaves row ends to finishPixel; other
 * layouts go through ReliefCompositeScalar. Coverage is read one row above and below each row, so
 * it is indexed over the whole frame, not just the band.
 */
#include "Relief.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ColorConvert.h"

namespace Selvo {

namespace {

// Light direction of the relief; its z component also sets the flat level.
constexpr float kLightX = -0.38302222f;
constexpr float kLightY = -0.66341394f;
// The three components form a unit vector (their squares sum to 1), so d below is a plain cosine.
constexpr float kLightZ = 0.64278764f;

// The background the painting is composited over: opaque white.
constexpr float kBackgroundValue = 255.0f;
constexpr float kBackgroundAlpha = 255.0f;

inline float clampf(float v, float lo, float hi)
{
    // NaN goes to lo, so that no later conversion sees it.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

inline unsigned char roundToByte(float v)
{
    const float c = clampf(v, 0.0f, 255.0f);
    // Adding 0.5 before truncation rounds halves up on the clamped, non-negative value: 127.5
    // gives 128, 127.4 gives 127.
    return static_cast<unsigned char>(static_cast<int>(c + 0.5f));
}

// Byte positions of the four channels inside one destination pixel, looked up through the format's
// indexOf and offset tables.
struct Offsets {
    int a, r, g, b;
    std::size_t pixelBytes;

    explicit Offsets(const DataStorage::PixelFormat& f)
        : a(f.offset[f.indexOf[DataStorage::kChannelAlpha]]),
          r(f.offset[f.indexOf[DataStorage::kChannelRed]]),
          g(f.offset[f.indexOf[DataStorage::kChannelGreen]]),
          b(f.offset[f.indexOf[DataStorage::kChannelBlue]]),
          pixelBytes(static_cast<std::size_t>(f.pixelBytes))
    {
    }
};

inline std::size_t at(int x, int y, int w)
{
    // The product is formed in size_t so that large frames cannot overflow an int index.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// One pixel, the definition every other path follows operation by operation.
inline void finishPixel(int x, int y, int w, int h, const float* canvas, const float* coverage, const float* source,
                        const ReliefSettings& s, const Offsets& o, unsigned char* dst)
{
    const std::size_t p = at(x, y, w);
    // The canvas holds four floats per pixel; only the first three are used here, as R, G and B.
    const float* cv = canvas + 4 * p;
    const float c = coverage[p];
    const float relief = s.relief;
    float out[3];
    // The negated comparisons also send NaN relief or coverage down the pass-through branch.
    if (!(relief > 0.0f) || !(c > 0.0f)) {
        out[0] = cv[0];
        out[1] = cv[1];
        out[2] = cv[2];
    } else {
        // At the frame edge the missing neighbour is replaced by the centre value, so the slope
        // there comes from one side only.
        const float left = x > 0 ? coverage[p - 1] : c;
        const float right = x + 1 < w ? coverage[p + 1] : c;
        const float up = y > 0 ? coverage[p - static_cast<std::size_t>(w)] : c;
        const float down = y + 1 < h ? coverage[p + static_cast<std::size_t>(w)] : c;
        // The surface normal is (gx, gy, 1) normalised. With left 1, right 0 and relief 250, gx is
        // 1, the normal is (0.707, 0, 0.707) and d is about 0.184.
        const float gx = (left - right) * relief / 250.0f;
        const float gy = (up - down) * relief / 250.0f;
        const float norm = std::sqrt(gy * gy + gx * gx + 1.0f);
        const float nx = gx / norm, ny = gy / norm, nz = 1.0f / norm;
        const float d = nx * kLightX + ny * kLightY + nz * kLightZ;
        // z component of the light reflected about the normal; the highlight below applies only
        // where it is positive.
        const float r = 2.0f * d * nz - kLightZ;
        float Y, Cb, Cr;
        RGBtoYUV(cv[0], cv[1], cv[2], Y, Cb, Cr);
        // On a flat patch d equals kLightZ, so the luma is kept. In the slope example above, d -
        // kLightZ is about -0.46, which darkens luma by about 0.23 of full scale.
        float y2 = (d - kLightZ) * 0.5f + Y / 255.0f;
        if (r > 0.0f) {
            const float r2 = r * r;
            const float r4 = r2 * r2;
            // r to the eighth power gives a narrow highlight. The min keeps y2 below 1 and scales
            // the gain with y2. A flat patch has r = kLightZ, so it still gains about 0.029 of
            // that headroom.
            y2 += r4 * r4 * std::min(1.0f - y2, 0.8f * y2);
        }
        y2 *= 255.0f;
        float R, G, B;
        YUVtoRGB(y2, Cb, Cr, R, G, B);
        out[0] = clampf(R, 0.0f, 255.0f);
        out[1] = clampf(G, 0.0f, 255.0f);
        out[2] = clampf(B, 0.0f, 255.0f);
    }
    if (s.vivid > 0.0f && c > 0.0f) {
        // The colour is mixed toward white with weight k: coverage 1 and vivid 1 give k = 0.5,
        // turning 100 into 177.5.
        const float k = c / (s.vivid + c);
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = clampf(out[ch] * k + (1.0f - k) * 255.0f, 0.0f, 255.0f);
    }
    unsigned char* px = dst + p * o.pixelBytes;
    // The alpha is read at the pixel's own offset in s.alpha when that buffer is set, otherwise
    // from the destination; either way it is written to the destination.
    const unsigned char alpha = s.alpha ? s.alpha[p * o.pixelBytes + static_cast<std::size_t>(o.a)] : px[o.a];
    px[o.a] = alpha;
    // Without deformation, only fully opaque pixels show the painting; any other alpha gives the
    // plain background.
    const float opacity = s.deformed ? source[4 * p + 3] / 255.0f : (alpha == 255 ? 1.0f : 0.0f);
    const float a = clampf(opacity, 0.0f, 1.0f);
    if (a > 0.0f) {
        // The background alpha is 255, so wb is 1 - a and the divisor is 1. For example, a = 0.5
        // and a value of 100 give 177.5, stored as 178.
        const float wb = (1.0f - a) * (kBackgroundAlpha / 255.0f);
        px[o.r] = roundToByte((wb * kBackgroundValue + out[0] * a) / (a + wb));
        px[o.g] = roundToByte((wb * kBackgroundValue + out[1] * a) / (a + wb));
        px[o.b] = roundToByte((wb * kBackgroundValue + out[2] * a) / (a + wb));
    } else {
        // This also covers a NaN opacity, which clampf has already turned into 0.
        px[o.r] = px[o.g] = px[o.b] = static_cast<unsigned char>(kBackgroundValue);
    }
}

#if defined(__SSE2__)

// Four neighbouring pixels in the lanes of SSE registers. Every lane does
// exactly the operations of finishPixel on its pixel, in the same order and
// precision (IEEE single: add, sub, mul, div and sqrt round the same in a
// lane as in a scalar register); branches become selections of both sides,
// and the lanes whose side is not taken are dropped unseen.
namespace v {

inline __m128 set(float f) { return _mm_set1_ps(f); }
// Lanes whose mask bits are all set take a, the others take b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// v >= lo ? (v <= hi ? v : hi) : lo
inline __m128 clamp(__m128 x, __m128 lo, __m128 hi)
{
    // Comparisons with NaN are false, so a NaN lane becomes lo, as in clampf.
    return select(_mm_cmpge_ps(x, lo), select(_mm_cmple_ps(x, hi), x, hi), lo);
}
// std::min(a, b): b < a ? b : a
inline __m128 stdMin(__m128 a, __m128 b) { return select(_mm_cmplt_ps(b, a), b, a); }

} // namespace v

// Pixels x .. x+3 of row y, all with both horizontal neighbours inside the
// frame; the format is A, R, G, B bytes.
inline void finishFour(int x, int y, int w, int h, const float* canvas, const float* coverage, const float* source,
                       const ReliefSettings& s, unsigned char* dst)
{
    const std::size_t p = at(x, y, w);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = v::set(1.0f);
    const __m128 full = v::set(255.0f);
    const __m128 c = _mm_loadu_ps(coverage + p);
    __m128 R = _mm_loadu_ps(canvas + 4 * p);
    __m128 G = _mm_loadu_ps(canvas + 4 * p + 4);
    __m128 B = _mm_loadu_ps(canvas + 4 * p + 8);
    __m128 unused = _mm_loadu_ps(canvas + 4 * p + 12);
    // The four loads hold 16 floats, four per pixel; after the transpose, each register holds one
    // component of all four pixels.
    _MM_TRANSPOSE4_PS(R, G, B, unused);
    // Stands in for the scalar c > 0 test; unpainted lanes keep their canvas colour through the
    // selections below.
    const __m128 painted = _mm_cmpgt_ps(c, zero);

    if (s.relief > 0.0f) {
        const __m128 relief = v::set(s.relief);
        const __m128 left = _mm_loadu_ps(coverage + p - 1);
        // The caller ensures x >= 1 and x + 4 < w, so both shifted loads stay inside the row.
        const __m128 right = _mm_loadu_ps(coverage + p + 1);
        const __m128 up = y > 0 ? _mm_loadu_ps(coverage + p - static_cast<std::size_t>(w)) : c;
        // Top and bottom rows use c in place of the missing row, matching finishPixel.
        const __m128 down = y + 1 < h ? _mm_loadu_ps(coverage + p + static_cast<std::size_t>(w)) : c;
        const __m128 gx = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(left, right), relief), v::set(250.0f));
        const __m128 gy = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(up, down), relief), v::set(250.0f));
        const __m128 norm = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(gy, gy), _mm_mul_ps(gx, gx)), one));
        const __m128 nx = _mm_div_ps(gx, norm);
        const __m128 ny = _mm_div_ps(gy, norm);
        const __m128 nz = _mm_div_ps(one, norm);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, v::set(kLightX)), _mm_mul_ps(ny, v::set(kLightY))),
                                    _mm_mul_ps(nz, v::set(kLightZ)));
        const __m128 r = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(v::set(2.0f), d), nz), v::set(kLightZ));
        // RGBtoYUV
        const __m128 Y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v::set(0.299f), R), _mm_mul_ps(v::set(0.587f), G)),
                                    _mm_mul_ps(v::set(0.114f), B));
        const __m128 Cb = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(v::set(-0.16874f), R), _mm_mul_ps(v::set(0.33126f), G)),
                                     _mm_mul_ps(v::set(0.5f), B));
        const __m128 Cr = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(v::set(0.5f), R), _mm_mul_ps(v::set(0.41869f), G)),
                                     _mm_mul_ps(v::set(0.08131f), B));
        __m128 y2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d, v::set(kLightZ)), v::set(0.5f)), _mm_div_ps(Y, full));
        const __m128 r2 = _mm_mul_ps(r, r);
        const __m128 r4 = _mm_mul_ps(r2, r2);
        const __m128 shine = _mm_add_ps(
            y2, _mm_mul_ps(_mm_mul_ps(r4, r4), v::stdMin(_mm_sub_ps(one, y2), _mm_mul_ps(v::set(0.8f), y2))));
        // Both outcomes are computed, and shine is kept only in lanes where r > 0.
        y2 = v::select(_mm_cmpgt_ps(r, zero), shine, y2);
        y2 = _mm_mul_ps(y2, full);
        // YUVtoRGB
        const __m128 Rl = _mm_add_ps(y2, _mm_mul_ps(v::set(1.402f), Cr));
        const __m128 Gl = _mm_sub_ps(_mm_sub_ps(y2, _mm_mul_ps(v::set(0.34414f), Cb)), _mm_mul_ps(v::set(0.71414f), Cr));
        const __m128 Bl = _mm_add_ps(y2, _mm_mul_ps(v::set(1.772f), Cb));
        R = v::select(painted, v::clamp(Rl, zero, full), R);
        G = v::select(painted, v::clamp(Gl, zero, full), G);
        B = v::select(painted, v::clamp(Bl, zero, full), B);
    }
    if (s.vivid > 0.0f) {
        // Vivid is positive here, so the divisor cannot be 0 even where coverage is 0; those lanes
        // are dropped by the selection anyway.
        const __m128 k = _mm_div_ps(c, _mm_add_ps(v::set(s.vivid), c));
        const __m128 white = _mm_mul_ps(_mm_sub_ps(one, k), full);
        R = v::select(painted, v::clamp(_mm_add_ps(_mm_mul_ps(R, k), white), zero, full), R);
        G = v::select(painted, v::clamp(_mm_add_ps(_mm_mul_ps(G, k), white), zero, full), G);
        B = v::select(painted, v::clamp(_mm_add_ps(_mm_mul_ps(B, k), white), zero, full), B);
    }

    unsigned char* px = dst + 4 * p;
    // Sixteen bytes, one pixel per 32-bit lane. On x86's little-endian order, the alpha byte at
    // offset 0 is the low byte of its lane.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.alpha ? s.alpha + 4 * p : px));
    const __m128i alpha = _mm_and_si128(bytes, _mm_set1_epi32(0xff));
    __m128 opacity;
    if (s.deformed) {
        const float* sp = source + 4 * p + 3;
        opacity = _mm_div_ps(_mm_setr_ps(sp[0], sp[4], sp[8], sp[12]), full);
    } else {
        // The all-ones mask where alpha is 255, ANDed with 1.0f, yields 1 or 0.
        opacity = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))), one);
    }
    const __m128 a = v::clamp(opacity, zero, one);
    const __m128 wb = _mm_mul_ps(_mm_sub_ps(one, a), v::set(kBackgroundAlpha / 255.0f));
    const __m128 back = _mm_mul_ps(wb, v::set(kBackgroundValue));
    const __m128 sum = _mm_add_ps(a, wb);
    const __m128 shown = _mm_cmpgt_ps(a, zero);
    const __m128 half = v::set(0.5f);
    auto toByte = [&](__m128 value) {
        const __m128 mixed = _mm_div_ps(_mm_add_ps(back, _mm_mul_ps(value, a)), sum);
        // The truncating conversion after clamping and adding 0.5 repeats roundToByte.
        const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(v::clamp(mixed, zero, full), half));
        // Lanes whose opacity is not above 0 get the background value, as in the scalar else
        // branch.
        return _mm_or_si128(_mm_and_si128(_mm_castps_si128(shown), rounded),
                            _mm_andnot_si128(_mm_castps_si128(shown), _mm_set1_epi32(static_cast<int>(kBackgroundValue))));
    };
    // Shifting R, G and B into bytes 1 to 3 rebuilds the A,R,G,B byte order, with the alpha
    // written back unchanged.
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(alpha, _mm_slli_epi32(toByte(R), 8)), _mm_or_si128(_mm_slli_epi32(toByte(G), 16), _mm_slli_epi32(toByte(B), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), packed);
}

#endif

} // namespace

// Processes rows y0 to y1 - 1 of a frame that is width by height, one pixel at a time through
// finishPixel.
void ReliefCompositeScalar(int width, int height, int y0, int y1, const float* canvas, const float* coverage,
                           const float* source, const ReliefSettings& settings,
                           const DataStorage::PixelFormat& format, unsigned char* dst)
{
    const Offsets o(format);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x)
            finishPixel(x, y, width, height, canvas, coverage, source, settings, o, dst);
}

void ReliefComposite(int width, int height, int y0, int y1, const float* canvas, const float* coverage,
                     const float* source, const ReliefSettings& settings, const DataStorage::PixelFormat& format,
                     unsigned char* dst)
{
    const Offsets o(format);
#if defined(__SSE2__)
    // Only this exact layout, for example argb8 with offsets 0, 1, 2, 3 and four-byte pixels,
    // matches the byte packing of finishFour.
    if (o.a == 0 && o.r == 1 && o.g == 2 && o.b == 3 && o.pixelBytes == 4) {
        for (int y = y0; y < y1; ++y) {
            // The first and last pixel of a row have a neighbour outside the
            // frame; the vectors take four at a time in between.
            int x = 0;
            finishPixel(x++, y, width, height, canvas, coverage, source, settings, o, dst);
            // The test x + 4 < width makes pixel x + 3 have a right neighbour. With width 10:
            // pixel 0 is scalar, the vectors take 1-4 and 5-8, and pixel 9 is scalar.
            for (; x + 4 < width; x += 4)
                finishFour(x, y, width, height, canvas, coverage, source, settings, dst);
            for (; x < width; ++x)
                finishPixel(x, y, width, height, canvas, coverage, source, settings, o, dst);
        }
        return;
    }
#endif
    // Used for any other layout, and for every layout when SSE2 is not available.
    ReliefCompositeScalar(width, height, y0, y1, canvas, coverage, source, settings, format, dst);
}

} // namespace Selvo
