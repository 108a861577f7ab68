// The render program with test effects whose clips take RGB images only, or
// RGBA on the Source clip and RGB on the Output clip: each clip is handed
// images of components it declared, an opaque frame is painted whichever
// they are, and a frame with see-through pixels that no declared image can
// carry is refused with the reason instead of painted without its alpha.
#include "VelmoraOfxSupport.h"

#include <QFileInfo>
#include <QImage>

using namespace VelmoraOfxTest;

namespace {

enum class Alpha {
    None,       // an RGB frame
    Opaque,     // an RGBA frame whose alpha is 255 throughout
    SeeThrough, // an RGBA frame with one see-through pixel
};

class RenderComponents : public ::testing::Test {
protected:
    struct Run {
        int exit = -1;
        std::vector<std::string> errLines;
    };

    // The render program with `args`; its standard output is not looked at.
    Run render(const std::vector<std::string> &args)
    {
        const RunResult r = runProgram(VELMORA_OFX_RENDER, args, "/dev/null", box.dir + "/stderr");
        return {r.exit, linesOf(r.err)};
    }

    // A 13x9 frame of a colour pattern; the see-through one is opaque but
    // for its last pixel, so that one pixel decides.
    std::string frame(const std::string &name, Alpha alpha)
    {
        QImage img(13, 9, alpha == Alpha::None ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgba(x * 19 + y, 200 - x * 7, y * 27, 255));
        if (alpha == Alpha::SeeThrough)
            img.setPixel(img.width() - 1, img.height() - 1, qRgba(10, 20, 30, 128));
        const std::string path = box.dir + "/" + name + ".png";
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        EXPECT_EQ(QImage(QString::fromStdString(path)).hasAlphaChannel(), alpha != Alpha::None) << path;
        return path;
    }

    std::string paintingOf(const std::string &name) const { return out + "/" + name + ".png"; }

    Sandbox box;
    const std::string out = box.dir + "/painted";
};

// The test effects paint the frame with its colours inverted and its alpha
// kept: an RGBA frame stays RGBA, an RGB frame RGB.
void expectInvertedPainting(const std::string &framePath, const std::string &paintingPath)
{
    const QImage frame(QString::fromStdString(framePath));
    const QImage painting(QString::fromStdString(paintingPath));
    ASSERT_FALSE(painting.isNull()) << paintingPath << " was not painted";
    EXPECT_EQ(painting.hasAlphaChannel(), frame.hasAlphaChannel());
    QImage expected = frame.convertToFormat(QImage::Format_ARGB32);
    expected.invertPixels(QImage::InvertRgb);
    EXPECT_TRUE(painting.convertToFormat(QImage::Format_ARGB32) == expected);
}

TEST_F(RenderComponents, EachClipIsHandedTheComponentsItDeclared)
{
    struct Case {
        const char *bundle;
        Alpha alpha;
        const char *depth;
    };
    const Case cases[] = {
        {TEST_PICKY_RGB_BUNDLE, Alpha::None, "byte"},    {TEST_PICKY_RGB_BUNDLE, Alpha::None, "short"},
        {TEST_PICKY_RGB_BUNDLE, Alpha::Opaque, "float"}, {TEST_PICKY_SPLIT_BUNDLE, Alpha::None, "byte"},
        {TEST_PICKY_SPLIT_BUNDLE, Alpha::Opaque, "byte"}, {TEST_PICKY_SPLIT_BUNDLE, Alpha::Opaque, "short"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "frame" + std::to_string(n++);
        SCOPED_TRACE(std::string(c.bundle) + " " + name + " at " + c.depth);
        const std::string path = frame(name, c.alpha);
        const Run r = render({"--bundle", c.bundle, "--out", out, "--depth", c.depth, path});
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.errLines, std::vector<std::string>{});
        expectInvertedPainting(path, paintingOf(name));
    }
}

// An RGB image cannot carry a see-through frame, on the Source clip nor on
// the Output clip: that frame is refused with the reason and not painted,
// and the run's other frames are.
TEST_F(RenderComponents, ASeeThroughFrameNoDeclaredImageCanCarryIsRefusedWithTheReason)
{
    struct Case {
        const char *bundle;
        const char *clip; // the clip whose images cannot carry the alpha
    };
    for (const Case &c : {Case{TEST_PICKY_RGB_BUNDLE, "Source"}, Case{TEST_PICKY_SPLIT_BUNDLE, "Output"}}) {
        SCOPED_TRACE(c.bundle);
        removeTree(out);
        const std::string seeThrough = frame("see-through", Alpha::SeeThrough);
        const std::string opaque = frame("opaque", Alpha::Opaque);
        const Run r = render({"--bundle", c.bundle, "--out", out, seeThrough, opaque});
        EXPECT_EQ(r.exit, 1);
        ASSERT_FALSE(r.errLines.empty());
        EXPECT_EQ(r.errLines.front(), "velmora_ofx_render: " + seeThrough + ": the plug-in's " + c.clip +
                                          " clip takes only OfxImageComponentRGB images, and this frame has "
                                          "see-through pixels");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(paintingOf("see-through"))));
        expectInvertedPainting(opaque, paintingOf("opaque"));
    }
}

} // namespace
