// The painting tools' PNG frames against the PNG standard: every colour
// type at every bit depth, with and without a transparent colour (tRNS),
// plain and interlaced, on many random pictures, each pixel of the frame a
// run checks and paints compared with what the standard makes of the
// samples the picture was written from, and no byte of a decoded image left
// as it was before the decode.
#include "FrameFiles.h"
#include "FrameImages.h"
#include "PngDecoder.h"
#include "../support/PngKinds.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// An allocation that cannot be had returns null here as it does without
// the sanitizer, so that a frame too large for memory is seen as such.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

using Selvo::Tools::PngDecoder;
using TestSupport::PngPicture;
using TestSupport::PngPixel;
using VelmoraOfxTest::bigEndian;
using VelmoraOfxTest::pngChunk;

namespace {

QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

// Decodes `file` as the painting tools do; the image is filled with
// `fill` before the decode.
PngDecoder::Result decode(const QByteArray &file, QImage *image, unsigned char fill = 0, QImage::Format *format = nullptr)
{
    QByteArray data = file;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    PngDecoder decoder(buffer);
    if (!decoder.readHeader()) {
        *image = QImage();
        return PngDecoder::Result::Unreadable;
    }
    if (format)
        *format = decoder.format();
    return decoder.read(image, fill);
}

// The image a decoder must give for `p`, byte for byte: 16-bit pictures in
// RGBA64 (RGBX64 when no pixel can be transparent), others in ARGB32
// (RGB32).
QImage expectedImage(const PngPicture &p)
{
    const bool alpha = TestSupport::pngMayBeTransparent(p);
    const QImage::Format format = p.depth == 16 ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                                : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage image(p.width, p.height, format);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const PngPixel e = TestSupport::expectedPngPixel(p, x, y);
            if (p.depth == 16)
                reinterpret_cast<QRgba64 *>(image.scanLine(y))[x] = QRgba64::fromRgba64(e.r, e.g, e.b, e.a);
            else
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(e.r, e.g, e.b, e.a);
        }
    return image;
}

std::string describe(const PngPicture &p)
{
    std::ostringstream s;
    s << TestSupport::pngColourName(p.colour) << " " << p.depth << "-bit " << p.width << "x" << p.height
      << (p.interlaced ? " interlaced" : "") << (p.hasTrns ? " with tRNS" : "");
    if (p.hasTrns && p.colour == PNG_COLOR_TYPE_GRAY)
        s << " gray " << p.trnsColour.gray;
    if (p.hasTrns && p.colour == PNG_COLOR_TYPE_RGB)
        s << " colour " << p.trnsColour.red << "," << p.trnsColour.green << "," << p.trnsColour.blue;
    return s.str();
}

// The frame a run paints for the file `file`: checked and taken as the
// painting tools take it, kept from the check or (with `keptBytes` 0)
// decoded again when taken.
QImage frameOf(const QByteArray &file, const QTemporaryDir &dir, std::size_t keptBytes = Selvo::Tools::kKeptFrameBytes)
{
    const QString path = dir.filePath("frame.png");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
        return QImage();
    out.close();
    Selvo::Tools::RunRules rules;
    rules.targetOf = [&](const std::string &) { return dir.filePath("painted.png").toStdString(); };
    Selvo::Tools::CheckedFrames checked(keptBytes);
    const std::string problem = checked.check({path.toStdString()}, rules);
    EXPECT_EQ(problem, "");
    std::string why;
    return problem.empty() ? checked.take(0, &why) : QImage();
}

// Where two images of one format first differ, or empty.
std::string firstDifference(const QImage &got, const QImage &want)
{
    if (got.format() != want.format())
        return "format " + std::to_string(got.format()) + " instead of " + std::to_string(want.format());
    if (got.size() != want.size())
        return "another size";
    const int bytes = want.width() * want.depth() / 8;
    for (int y = 0; y < want.height(); ++y)
        for (int i = 0; i < bytes; ++i)
            if (got.constScanLine(y)[i] != want.constScanLine(y)[i])
                return "byte " + std::to_string(i) + " of row " + std::to_string(y) + " is " +
                       std::to_string(got.constScanLine(y)[i]) + " instead of " +
                       std::to_string(want.constScanLine(y)[i]);
    return std::string();
}

// Sizes that meet the edges of Adam7's passes and of packed bytes: a
// single pixel, single rows and columns, odd widths.
std::vector<QSize> sizesFor(std::mt19937 &rng)
{
    std::vector<QSize> sizes = {{1, 1}, {1, 7}, {9, 1}, {3, 2}, {7, 5}, {13, 9}};
    for (int i = 0; i < 8; ++i)
        sizes.push_back({1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 30)});
    return sizes;
}

// Every kind of picture, each pixel as the standard says: the frame a run
// takes holds the expected pixels at the picture's precision, and the
// decoder writes every byte of its image (decoded into an image filled
// with 0x00 and again into one filled with 0xff, both are the expected
// bytes).
TEST(PngDecoder, EveryKindDecodesAsTheStandardSaysAndWritesEveryByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(20261213);
    int pictures = 0;
    for (const auto &kind : TestSupport::allPngKinds())
        for (bool trns : {false, true}) {
            // The standard allows no tRNS chunk with an alpha channel.
            if (trns && (kind.first & PNG_COLOR_MASK_ALPHA))
                continue;
            for (bool interlaced : {false, true})
                for (const QSize &size : sizesFor(rng)) {
                    const PngPicture p = TestSupport::randomPngPicture(rng, kind.first, kind.second, trns, interlaced,
                                                                       size.width(), size.height());
                    SCOPED_TRACE(describe(p));
                    const QByteArray file = bytesOf(TestSupport::encodedPng(p));
                    ASSERT_FALSE(file.isEmpty());
                    const QImage want = expectedImage(p);
                    for (std::size_t kept : {Selvo::Tools::kKeptFrameBytes, std::size_t(0)}) {
                        const QImage frame = frameOf(file, dir, kept);
                        ASSERT_FALSE(frame.isNull());
                        EXPECT_EQ(frame.hasAlphaChannel(), TestSupport::pngMayBeTransparent(p));
                        ASSERT_EQ(firstDifference(frame.convertToFormat(want.format()), want), "")
                            << "in the frame a run takes" << (kept ? "" : " decoded again");
                    }
                    for (unsigned char fill : {0x00, 0xff}) {
                        QImage got;
                        QImage::Format format = QImage::Format_Invalid;
                        ASSERT_EQ(decode(file, &got, fill, &format), PngDecoder::Result::Decoded);
                        EXPECT_EQ(format, want.format()) << "the format said before the decode";
                        const std::string difference = firstDifference(got, want);
                        ASSERT_EQ(difference, "") << "decoded into an image filled with " << int(fill);
                        EXPECT_EQ(got.hasAlphaChannel(), TestSupport::pngMayBeTransparent(p));
                    }
                    ++pictures;
                }
        }
    EXPECT_GT(pictures, 700) << "the table lost kinds";
}

// What the tools did before with kinds Qt's reader decodes right stays
// what they do: the same 8-bit A,R,G,B the roads hand on, and alpha where
// Qt saw alpha. Qt gives a gray tRNS pixel of 2, 4 or 8 bits a black
// colour, so only the alpha of a transparent pixel is compared; a 16-bit
// RGB picture with tRNS is the kind Qt gets wrong.
TEST(PngDecoder, KindsQtDecodesRightComeOutAsBefore)
{
    std::mt19937 rng(7);
    for (const auto &kind : TestSupport::allPngKinds())
        for (bool trns : {false, true}) {
            if ((trns && (kind.first & PNG_COLOR_MASK_ALPHA)) || (trns && kind == std::make_pair(PNG_COLOR_TYPE_RGB, 16)))
                continue;
            for (bool interlaced : {false, true}) {
                const PngPicture p = TestSupport::randomPngPicture(rng, kind.first, kind.second, trns, interlaced,
                                                                   1 + static_cast<int>(rng() % 37),
                                                                   1 + static_cast<int>(rng() % 23));
                SCOPED_TRACE(describe(p));
                const QByteArray file = bytesOf(TestSupport::encodedPng(p));
                QImage ours;
                ASSERT_EQ(decode(file, &ours), PngDecoder::Result::Decoded);
                const QImage qt = QImage::fromData(file, "PNG");
                ASSERT_FALSE(qt.isNull());
                EXPECT_EQ(ours.hasAlphaChannel(), qt.hasAlphaChannel());
                const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
                const QImage b = qt.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
                        if (qAlpha(v) == 0)
                            ASSERT_EQ(qAlpha(u), 0) << x << "," << y;
                        else
                            ASSERT_EQ(u, v) << x << "," << y;
                    }
            }
        }
}

// The kind Qt gets wrong, as ImageMagick and PNG optimisers write it:
// 16-bit RGB whose tRNS colour becomes transparent, every other colour
// opaque, every channel in its place, in the frame a run takes.
TEST(PngDecoder, SixteenBitRgbWithATransparentColourHasItsChannelsInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        PngPicture p;
        p.width = 5;
        p.height = 3;
        p.colour = PNG_COLOR_TYPE_RGB;
        p.depth = 16;
        p.interlaced = interlaced;
        for (int i = 0; i < p.width * p.height; ++i) {
            const bool white = i % 3 == 0;
            p.samples.insert(p.samples.end(), {std::uint16_t(white ? 65535 : 1000 + i),
                                               std::uint16_t(white ? 65535 : 2000 + i),
                                               std::uint16_t(white ? 65535 : 3000 + i)});
        }
        p.hasTrns = true;
        p.trnsColour.red = p.trnsColour.green = p.trnsColour.blue = 65535;
        const QImage frame = frameOf(bytesOf(TestSupport::encodedPng(p)), dir);
        ASSERT_FALSE(frame.isNull());
        ASSERT_TRUE(frame.hasAlphaChannel());
        const QImage got = frame.convertToFormat(QImage::Format_RGBA64);
        for (int i = 0; i < p.width * p.height; ++i) {
            const QRgba64 c = reinterpret_cast<const QRgba64 *>(got.constScanLine(i / p.width))[i % p.width];
            const bool white = i % 3 == 0;
            EXPECT_EQ(c.red(), white ? 65535 : 1000 + i) << i;
            EXPECT_EQ(c.green(), white ? 65535 : 2000 + i) << i;
            EXPECT_EQ(c.blue(), white ? 65535 : 3000 + i) << i;
            EXPECT_EQ(c.alpha(), white ? 0 : 65535) << i;
        }
    }
}

// A file cut off anywhere, or with a damaged byte in its pixel data, is
// no frame: nothing is decoded from it (and nothing crashes).
TEST(PngDecoder, ACutOffOrDamagedFileIsUnreadable)
{
    std::mt19937 rng(3);
    const PngPicture p = TestSupport::randomPngPicture(rng, PNG_COLOR_TYPE_RGB, 16, true, true, 11, 7);
    const QByteArray file = bytesOf(TestSupport::encodedPng(p));
    QImage image;
    ASSERT_EQ(decode(file, &image), PngDecoder::Result::Decoded);
    for (int length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(decode(file.left(length), &image), PngDecoder::Result::Unreadable);
        EXPECT_TRUE(image.isNull());
    }
    // A byte of the compressed pixels changed: the chunk's CRC no longer
    // holds.
    const int idat = file.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    QByteArray damaged = file;
    damaged[idat + 6] = static_cast<char>(damaged[idat + 6] ^ 0x10);
    EXPECT_EQ(decode(damaged, &image), PngDecoder::Result::Unreadable);
    EXPECT_TRUE(image.isNull());
}

// A header that declares more pixels than memory can hold finds no memory
// for them: told apart from a damaged file.
TEST(PngDecoder, PixelsThatFindNoMemoryAreToldApartFromADamagedFile)
{
    PngPicture p;
    p.width = p.height = 1;
    p.colour = PNG_COLOR_TYPE_RGB;
    p.depth = 16;
    p.samples = {1, 2, 3};
    std::string file = TestSupport::encodedPng(p);
    // 1,000,000 x 1,000,000 pixels (the largest size libpng takes): the
    // header chunk after the signature made anew, the rest of its fields
    // kept.
    file.replace(8, 25, pngChunk("IHDR", bigEndian(1000000) + bigEndian(1000000) + file.substr(24, 5)));
    QByteArray data = bytesOf(file);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    PngDecoder decoder(buffer);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_EQ(decoder.size(), QSize(1000000, 1000000));
    QImage image;
    EXPECT_EQ(decoder.read(&image), PngDecoder::Result::OutOfMemory);
    EXPECT_TRUE(image.isNull());
}

} // namespace
