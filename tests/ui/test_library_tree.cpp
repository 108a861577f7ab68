// Every file of the library's "SelvoLib" tree: present from program start to
// exit, each picture a drawn picture of the size its name or kind gives,
// state pictures told apart, and a real CMYK colour profile.

#include "UiResources.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The tree's files as the library's callers name them.
const char* const kAbout[] = {
    "selvo-normal.svg",  "selvo-normal-hovered.svg",  "selvo-normal-clicked.svg",
    "close-normal.svg",  "close-normal-hovered.svg",  "close-normal-clicked.svg",
    "cancel-normal.svg", "cancel-normal-hovered.svg", "cancel-normal-clicked.svg",
    "download-pak-normal.svg", "download-pak-normal-hovered.svg", "download-pak-normal-clicked.svg"};
// Push-button pictures in four modes, radio-button pictures in the same four modes both unchecked
// and checked.
const char* const kAboutAbout[] = {
    "push_button.png", "push_button_hover.png", "push_button_clicked.png", "push_button_disabled.png",
    "radiobutton_normal.png", "radiobutton_hover.png", "radiobutton_clicked.png", "radiobutton_disabled.png",
    "radiobutton_normal_checked.png", "radiobutton_hover_checked.png", "radiobutton_clicked_checked.png",
    "radiobutton_disabled_checked.png"};
// Some cursors exist both as PNG and SVG; CursorPngsMatchTheirSvgs expects 15 such pairs, and
// HoldsExactlyTheListedFolders expects these 67 names to be the folder's whole content.
const char* const kCursors[] = {
    "Dragging_32x32.png", "EyeDropAdd_32x32.png", "EyeDropSub_32x32.png", "EyeDrop_32x32.png",
    "EyeDrop_frame.png", "EyeDrop_frame.svg", "HandClose.png", "HandOpen.png", "LinePen_32x32.png",
    "MagicWand_32x32.png", "ZoomIn.png", "ZoomNone.png", "ZoomOut.png", "copy_cursor.svg", "crop_cursor.png",
    "crop_cursor.svg", "cur_add_point.svg", "cur_circle.svg", "cur_close_line.svg", "cur_del_point.svg",
    "cur_edit_point.svg", "cur_element.svg", "cur_freehand.svg", "cur_move_point.svg", "cur_persp_crop.svg",
    "cur_poligon.svg", "cur_round_rectangle.svg", "cur_square.svg", "cur_star.svg", "disabled_tool.png",
    "disabled_tool.svg", "ibeam_cursor.png", "move_cursor.png", "move_cursor.svg", "move_cursor_cut.png",
    "move_cursor_cut.svg", "move_pivot_cursor.png", "move_pivot_cursor.svg", "move_select_16x16.png",
    "paint_bucket_32x32.png", "pen_cursor.png", "rotate_cursor.png", "rotate_cursor.svg",
    "size_bdiag_cursor.png", "size_bdiag_cursor.svg", "size_fdiag_cursor.png", "size_fdiag_cursor.svg",
    "size_hor_cursor.png", "size_hor_cursor.svg", "size_ver_cursor.png", "size_ver_cursor.svg",
    "sizeall_16x16.png", "skew_bdiag_cursor.png", "skew_bdiag_cursor.svg", "skew_fdiag_cursor.png",
    "skew_fdiag_cursor.svg", "skew_hor_cursor.png", "skew_hor_cursor.svg", "skew_ver_cursor.png",
    "skew_ver_cursor.svg", "split_hor_copy_cursor.svg", "split_hor_cursor.svg", "split_ver_copy_cursor.svg",
    "split_ver_cursor.svg", "text_create_16x16.png", "text_edit_16x16.png", "zoom.png"};
// Both "flag_es" and "flag_sp" are listed; StatePicturesOfOneFamilyDiffer requires the two to
// differ.
const char* const kFlags[] = {"flag_de.png", "flag_en.png", "flag_es.png", "flag_fr.png", "flag_it.png",
                              "flag_jp.png", "flag_pt.png", "flag_ru.png", "flag_sp.png"};
const char* const kImages[] = {"NotFound.png", "selvo-logo.png", "selvo_logo.png", "clock.png",
                               "flickr_logo.png", "loader.gif", "watermark.png"};
const char* const kPng[] = {
    "Blue_brush.png", "ColorSliderThumb.png", "ColorSliderThumb3x.png", "Grey_brush.png", "Left_brush.png",
    "Right_brush.png", "Slider_brush.png", "ThumbnailsView.png", "Warning.png", "bkgr.png", "circle.png",
    "go-next-24.png", "go-next-32.png", "minus-hot.png", "minus-normal.png", "minus-pressed.png", "palette.png",
    "pause-hot.png", "pause-normal.png", "pause-pressed.png", "pin_01.png", "pin_02.png", "pin_02.svg",
    "pin_cur.png", "pin_cur.svg", "plus-hot.png", "plus-normal.png", "plus-pressed.png",
    "preset_delete-normal.png", "preset_save-normal.png", "print-1.png", "print-2.png", "print-3.png",
    "print-4.png", "print-5.png", "print-6.png", "print-7.png", "print-8.png", "print-9.png", "print-album.png",
    "print-chain.png", "print-portrait.png", "redo-disabled.png", "redo-hot.png", "redo-normal.png",
    "redo-pressed.png", "undo-disabled.png", "undo-hot.png", "undo-normal.png", "undo-pressed.png",
    "unpin_cur.png", "unpin_cur.svg"};
const char* const kGallery[] = {
    "back_user-normal.svg", "delete-normal.svg", "delete-normal-hovered.svg", "delete-normal-clicked.svg",
    "heart.svg", "liked-checked.svg", "liked-normal.svg", "liked-normal-hovered.svg", "settings-normal.svg",
    "settings-normal-hovered.svg", "settings-normal-clicked.svg", "warning-normal.svg"};

// The template takes the array length from the array itself, so each list adds all its names as
// ":/folder/name" resource paths.
template <size_t N>
void addAll(QStringList* paths, const char* folder, const char* const (&names)[N])
{
    for (const char* name : names)
        paths->append(QStringLiteral(":/%1/%2").arg(QLatin1String(folder), QLatin1String(name)));
}

QStringList pictures()
{
    // Builds strings only and opens no file, so it can run before any application object exists.
    QStringList paths;
    addAll(&paths, "about", kAbout);
    addAll(&paths, "about/about", kAboutAbout);
    addAll(&paths, "cursors", kCursors);
    addAll(&paths, "flags", kFlags);
    addAll(&paths, "images", kImages);
    addAll(&paths, "png", kPng);
    addAll(&paths, "png/gallery", kGallery);
    return paths;
}

QStringList everyFile()
{
    // Fonts and the profile are added only here, so they are checked for presence but never drawn
    // as pictures.
    QStringList paths = pictures();
    paths << QStringLiteral(":/fonts/Roboto-Regular.ttf") << QStringLiteral(":/fonts/Roboto-Bold.ttf")
          << QStringLiteral(":/profile/cmyk.icc");
    return paths;
}

// The size a picture is drawn at: what its name says, else what such a
// picture has in desktop toolkits.
QSize expectedSize(const QString& path)
{
    // Entries match by path prefix, first match wins, so order matters: ":/png/ColorSliderThumb3x"
    // must come before ":/png/ColorSliderThumb", or the 3x picture would get 12x10 instead of
    // 36x30. ":/png/pin_0" covers pin_01 and pin_02 but not pin_cur.
    const struct {
        const char* path;
        QSize size;
    } named[] = {
        {":/about/selvo", {107, 100}},          {":/about/about/push_button", {96, 28}},
        {":/about/about/radiobutton", {16, 16}}, {":/images/NotFound", {128, 128}},
        {":/images/selvo-logo", {200, 60}},      {":/images/selvo_logo", {64, 64}},
        {":/images/flickr_logo", {96, 32}},      {":/images/watermark", {256, 128}},
        {":/images/loader", {32, 32}},           {":/png/Blue_brush", {48, 12}},
        {":/png/Grey_brush", {48, 12}},          {":/png/Left_brush", {12, 12}},
        {":/png/Right_brush", {12, 12}},         {":/png/ColorSliderThumb3x", {36, 30}},
        {":/png/ColorSliderThumb", {12, 10}},    {":/png/Warning", {32, 32}},
        {":/png/bkgr", {16, 16}},                {":/png/circle", {16, 16}},
        {":/png/Slider_brush", {16, 16}},        {":/png/pin_0", {16, 16}},
        {":/png/pin_cur", {32, 32}},             {":/png/unpin_cur", {32, 32}},
        {":/flags/", {24, 16}},
    };
    // Name marks are checked before the table and cursors: ":/cursors/move_select_16x16.png" gives
    // 16x16 here, before the cursor folder rule would give 32x32.
    if (path.contains(QLatin1String("_16x16")))
        return {16, 16};
    // "-32." catches "go-next-32.png" and not "go-next-24.png", which falls through to 24x24.
    if (path.contains(QLatin1String("_32x32")) || path.contains(QLatin1String("-32.")) ||
        path.startsWith(QLatin1String(":/cursors/")))
        return {32, 32};
    for (const auto& entry : named) {
        if (path.startsWith(QLatin1String(entry.path)))
            return entry.size;
    }
    // Buttons and tool-bar icons.
    return {24, 24};
}

// A picture as the tree holds it, transparent where it is; SVGs at their
// own size.
QImage load(const QString& path)
{
    // SVGs are drawn at their default size onto a transparent ARGB32 image, so uncovered pixels
    // keep alpha 0; an SVG that does not parse gives a null image, which callers assert against.
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return QImage();
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        return image;
    }
    // Rasters are converted to the same ARGB32 format, so pixel reads compare PNGs and SVGs alike.
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

int colourCount(const QImage& image)
{
    // Counts distinct ARGB values; a count of 1 means a single fill or a blank picture.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Share of pixels that differ by more than a rounding step in some channel.
double differingShare(const QImage& a, const QImage& b)
{
    // Pictures of different sizes count as wholly different, so they pass the "differ" checks and
    // fail the "match" checks.
    if (a.size() != b.size())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // More than 8 in any channel counts as a difference: red 200 against 205 is the same,
            // 200 against 210 differs.
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8 || std::abs(qAlpha(p) - qAlpha(q)) > 8)
                ++differing;
        }
    }
    return double(differing) / (a.width() * a.height());
}

// The paths that do not open, or open empty, as one line.
std::string missing(const QStringList& paths)
{
    QStringList gone;
    for (const QString& path : paths) {
        QFile file(path);
        // A path counts as missing when it cannot be opened or opens at zero bytes.
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            gone << path;
    }
    // Gives "" when every path is present, so the checks compare against "" and print the missing
    // paths on failure.
    return gone.join(QLatin1Char(' ')).toStdString();
}

// The trees register themselves at program start; the filter application's
// application object adds a registration of its own for its lifetime and
// drops it when it goes. Every path resolves throughout. (No application
// object exists before this test: each test runs in a process of its own.)
TEST(LibraryTree, EveryFileResolvesBeforeDuringAndAfterTheApplicationObject)
{
    // The checks rely on there being no application object yet.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const QStringList paths = everyFile();
    EXPECT_EQ(missing(paths), "") << "before the application object";
    {
        int argc = 1;
        char name[] = "test_ui_style";
        char* argv[] = {name, nullptr};
        // Lives only for this block, so the next checks run after it is gone.
        auto app = std::make_unique<QApplication>(argc, argv);
        // Each registration call is expected to return 1; the tree is registered on top of the
        // start-up registration, and the matching cleanup calls must leave the files reachable
        // afterwards.
        EXPECT_EQ(qInitResources_SelvoLib(), 1);
        EXPECT_EQ(qInitResources_SelvoLib_qm(), 1);
        EXPECT_EQ(missing(paths), "") << "while the application object lives";
        EXPECT_EQ(qCleanupResources_SelvoLib_qm(), 1);
        EXPECT_EQ(qCleanupResources_SelvoLib(), 1);
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(missing(paths), "") << "after the application object";
    // A translation file is also checked after cleanup, so the translations' registration outlives
    // it too.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/translate/Translations/selvolib_de.qm")));
}

TEST(LibraryTree, HoldsExactlyTheListedFolders)
{
    // Nothing in the picture folders that callers do not know of.
    const struct {
        const char* folder;
        int count;
    } folders[] = {{":/about", 12}, {":/about/about", 12}, {":/cursors", 67}, {":/flags", 9},
                   {":/images", 7}, {":/png", 52},         {":/png/gallery", 12}};
    for (const auto& folder : folders) {
        // Only files are listed, so the "about/about" and "png/gallery" subfolders do not count
        // towards their parents.
        EXPECT_EQ(QDir(QLatin1String(folder.folder)).entryList(QDir::Files).size(), folder.count)
            << folder.folder;
    }
    // 12 + 12 + 67 + 9 + 7 + 52 + 12 = 171 paths, one per listed file.
    EXPECT_EQ(pictures().size(), 12 + 12 + 67 + 9 + 7 + 52 + 12);
}

class LibraryPicture : public ::testing::TestWithParam<std::string>, UiTest::WithApplication {};

TEST_P(LibraryPicture, IsADrawnPictureOfItsSize)
{
    const QString path = QString::fromStdString(GetParam());
    const QImage image = load(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), expectedSize(path)) << path.toStdString();
    // Not blank: more than one colour, and something clearly visible (the
    // watermark is half transparent throughout).
    EXPECT_GT(colourCount(image), 1) << path.toStdString();
    // The most opaque pixel must reach 96 of 255; a half-transparent picture, at about 128,
    // passes, while a faint or empty one fails.
    int mostOpaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            mostOpaque = std::max(mostOpaque, qAlpha(image.pixel(x, y)));
    }
    EXPECT_GE(mostOpaque, 96) << path.toStdString();
}

std::vector<std::string> pictureList()
{
    std::vector<std::string> list;
    for (const QString& path : pictures())
        list.push_back(path.toStdString());
    return list;
}

// ValuesIn calls pictureList when the suite is set up; that is safe before any application object
// because it only builds strings.
INSTANTIATE_TEST_SUITE_P(EveryPicture, LibraryPicture, ::testing::ValuesIn(pictureList()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return UiTest::caseName(info.index, info.param);
                         });

// The pictures of one family differ from each other, as the icon loader's
// states must.
TEST(LibraryTree, StatePicturesOfOneFamilyDiffer)
{
    UiTest::app();
    // Every pair inside a family is compared, eight radio-button pictures giving 28 pairs; more
    // than 1% must differ, so at least 6 of a 24x24 picture's 576 pixels.
    const QStringList families[] = {
        {":/about/selvo-normal.svg", ":/about/selvo-normal-hovered.svg", ":/about/selvo-normal-clicked.svg"},
        {":/about/close-normal.svg", ":/about/close-normal-hovered.svg", ":/about/close-normal-clicked.svg"},
        {":/about/cancel-normal.svg", ":/about/cancel-normal-hovered.svg", ":/about/cancel-normal-clicked.svg"},
        {":/about/download-pak-normal.svg", ":/about/download-pak-normal-hovered.svg",
         ":/about/download-pak-normal-clicked.svg"},
        {":/about/about/push_button.png", ":/about/about/push_button_hover.png",
         ":/about/about/push_button_clicked.png", ":/about/about/push_button_disabled.png"},
        {":/about/about/radiobutton_normal.png", ":/about/about/radiobutton_hover.png",
         ":/about/about/radiobutton_clicked.png", ":/about/about/radiobutton_disabled.png",
         ":/about/about/radiobutton_normal_checked.png", ":/about/about/radiobutton_hover_checked.png",
         ":/about/about/radiobutton_clicked_checked.png", ":/about/about/radiobutton_disabled_checked.png"},
        {":/png/minus-normal.png", ":/png/minus-hot.png", ":/png/minus-pressed.png"},
        {":/png/plus-normal.png", ":/png/plus-hot.png", ":/png/plus-pressed.png"},
        {":/png/pause-normal.png", ":/png/pause-hot.png", ":/png/pause-pressed.png"},
        {":/png/undo-normal.png", ":/png/undo-hot.png", ":/png/undo-pressed.png", ":/png/undo-disabled.png"},
        {":/png/redo-normal.png", ":/png/redo-hot.png", ":/png/redo-pressed.png", ":/png/redo-disabled.png"},
        {":/png/gallery/delete-normal.svg", ":/png/gallery/delete-normal-hovered.svg",
         ":/png/gallery/delete-normal-clicked.svg"},
        {":/png/gallery/settings-normal.svg", ":/png/gallery/settings-normal-hovered.svg",
         ":/png/gallery/settings-normal-clicked.svg"},
        {":/png/gallery/liked-normal.svg", ":/png/gallery/liked-normal-hovered.svg",
         ":/png/gallery/liked-checked.svg"},
        // Pictures of one tool that say different things.
        {":/cursors/ZoomIn.png", ":/cursors/ZoomOut.png", ":/cursors/ZoomNone.png", ":/cursors/zoom.png"},
        {":/cursors/EyeDrop_32x32.png", ":/cursors/EyeDropAdd_32x32.png", ":/cursors/EyeDropSub_32x32.png",
         ":/cursors/EyeDrop_frame.png"},
        {":/cursors/HandOpen.png", ":/cursors/HandClose.png"},
        {":/png/pin_01.png", ":/png/pin_02.png"},
        {":/flags/flag_es.png", ":/flags/flag_sp.png"},
    };
    for (const QStringList& family : families) {
        for (int i = 0; i < family.size(); ++i) {
            for (int j = i + 1; j < family.size(); ++j) {
                EXPECT_GT(differingShare(load(family[i]), load(family[j])), 0.01)
                    << family[i].toStdString() << " vs " << family[j].toStdString();
            }
        }
    }
}

// The pointer's states follow the About dialog's look: the hovered state
// turns the glyph red, the pressed one sits on a solid red disc, the
// disabled one is pale.
TEST(LibraryTree, StateColoursFollowTheAboutDialog)
{
    UiTest::app();
    // Red minus green over fully opaque pixels only; pure red scores 255 and grey 0, and the start
    // value 0 keeps negative scores out.
    const auto mostRed = [](const QImage& image) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255)
                    best = std::max(best, qRed(p) - qGreen(p));
            }
        }
        return best;
    };
    const QImage normal = load(QStringLiteral(":/png/undo-normal.png"));
    const QImage hot = load(QStringLiteral(":/png/undo-hot.png"));
    const QImage pressed = load(QStringLiteral(":/png/undo-pressed.png"));
    const QImage disabled = load(QStringLiteral(":/png/undo-disabled.png"));
    EXPECT_LT(mostRed(normal), 20);
    EXPECT_GT(mostRed(hot), 120);
    EXPECT_GT(mostRed(pressed), 120);
    // Pressed: the disc fills the middle of the picture's edge-to-edge square.
    EXPECT_EQ(qAlpha(pressed.pixel(3, 12)), 255);
    EXPECT_EQ(qAlpha(normal.pixel(3, 12)), 0);
    // Starts at white and keeps the darkest grey of the opaque pixels; above 140 means no dark
    // stroke.
    int darkest = 255;
    for (int y = 0; y < disabled.height(); ++y) {
        for (int x = 0; x < disabled.width(); ++x) {
            if (qAlpha(disabled.pixel(x, y)) == 255)
                darkest = std::min(darkest, qGray(disabled.pixel(x, y)));
        }
    }
    EXPECT_GT(darkest, 140);
    // Radio buttons: the dot shows only when checked.
    const QImage radio = load(QStringLiteral(":/about/about/radiobutton_normal.png"));
    const QImage checked = load(QStringLiteral(":/about/about/radiobutton_normal_checked.png"));
    // (8,8) is the centre of the 16x16 radio picture.
    EXPECT_GT(qGray(radio.pixel(8, 8)), 200);
    EXPECT_LT(qGray(checked.pixel(8, 8)), 100);
}

// A cursor drawn both ways shows the same picture either way.
TEST(LibraryTree, CursorPngsMatchTheirSvgs)
{
    UiTest::app();
    int pairs = 0;
    for (const char* name : kCursors) {
        const QString png = QStringLiteral(":/cursors/") + QLatin1String(name);
        // Only PNGs with an SVG of the same name are compared; the rest are skipped.
        if (!png.endsWith(QLatin1String(".png")))
            continue;
        QString svg = png;
        svg.replace(QLatin1String(".png"), QLatin1String(".svg"));
        if (!QFile::exists(svg))
            continue;
        ++pairs;
        // The PNG and the SVG drawn at its own size must agree on all but 2% of pixels; a size
        // mismatch counts as 100%.
        EXPECT_LT(differingShare(load(png), load(svg)), 0.02) << name;
    }
    // The 15 pairs are the cursors listed above under both extensions.
    EXPECT_EQ(pairs, 15);
}

// Cursors are black glyphs outlined in white, so they show on any picture;
// the hot spot of the pointing ones is at the glyph's tip (a cross-hair's
// centre is open, so its arm is looked at).
TEST(LibraryTree, CursorsShowOnLightAndDarkPictures)
{
    UiTest::app();
    for (const char* name : kCursors) {
        const QImage image = load(QStringLiteral(":/cursors/") + QLatin1String(name));
        int black = 0;
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Only nearly opaque pixels count, so antialiased edges are not counted as black
                // or white.
                if (qAlpha(p) < 250)
                    continue;
                black += qGray(p) < 40;
                white += qGray(p) > 215;
            }
        }
        EXPECT_GT(black, 8) << name;
        EXPECT_GT(white, 8) << name;
    }
    // Each point must be more than half opaque in the loaded picture.
    const struct {
        const char* name;
        QPoint tip;
    } tips[] = {{"copy_cursor.svg", {3, 3}},       {"Dragging_32x32.png", {3, 3}},
                {"EyeDrop_32x32.png", {3, 28}},    {"pen_cursor.png", {3, 28}},
                {"ZoomIn.png", {12, 12}},          {"cur_circle.svg", {9, 4}},
                {"move_cursor.png", {16, 16}},     {"size_hor_cursor.png", {2, 16}}};
    for (const auto& tip : tips) {
        const QImage image = load(QStringLiteral(":/cursors/") + QLatin1String(tip.name));
        EXPECT_GT(qAlpha(image.pixel(tip.tip)), 128) << tip.name;
    }
}

TEST(LibraryTree, FlagsAreThreeToTwo)
{
    UiTest::app();
    for (const char* name : kFlags) {
        const QImage flag = load(QStringLiteral(":/flags/") + QLatin1String(name));
        // Integer form of width / height = 3 / 2: 24x16 gives 48 = 48.
        EXPECT_EQ(flag.width() * 2, flag.height() * 3) << name;
        // A flag covers its whole field.
        EXPECT_EQ(qAlpha(flag.pixel(0, 0)), 255) << name;
        EXPECT_EQ(qAlpha(flag.pixel(flag.width() - 1, flag.height() - 1)), 255) << name;
    }
    // Japan: a red disc in the middle of white.
    const QImage japan = load(QStringLiteral(":/flags/flag_jp.png"));
    // (12,8) is the centre of the 24x16 flag, and (1,1) lies near the corner.
    EXPECT_GT(qRed(japan.pixel(12, 8)), 150);
    EXPECT_LT(qGreen(japan.pixel(12, 8)), 60);
    EXPECT_EQ(japan.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(LibraryTree, LoaderIsALoopingAnimation)
{
    UiTest::app();
    QImageReader reader(QStringLiteral(":/images/loader.gif"));
    ASSERT_TRUE(reader.supportsAnimation());
    // Twelve frames are expected, and QImageReader reports a loop count of 0 only for an animation
    // that plays once.
    EXPECT_EQ(reader.imageCount(), 12);
    EXPECT_NE(reader.loopCount(), 0);
    std::vector<QImage> frames;
    for (QImage frame; reader.read(&frame);)
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(frames.size(), 12u);
    // Each frame must differ from the next by more than 1%.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(differingShare(frames[i], frames[i + 1]), 0.01) << i;
    // Transparent around the spinner, so it sits on any window.
    EXPECT_EQ(qAlpha(frames[0].pixel(16, 16)), 0);
}

TEST(LibraryTree, CompressionAsListed)
{
    for (const char* name : kAbout) {
        const QString path = QStringLiteral(":/about/") + QLatin1String(name);
        const bool close = path.startsWith(QLatin1String(":/about/close"));
        // Only the "close" pictures are zlib-compressed in the tree; the other About pictures are
        // stored as they are.
        EXPECT_EQ(QResource(path).compressionAlgorithm(),
                  close ? QResource::ZlibCompression : QResource::NoCompression)
            << name;
    }
    EXPECT_EQ(QResource(QStringLiteral(":/cursors/crop_cursor.svg")).compressionAlgorithm(),
              QResource::NoCompression);
}

quint32 bigEndian32(const QByteArray& data, int at)
{
    // Reads four bytes as a big-endian number at the offset; callers check the data is long enough
    // first.
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData()) + at);
}

TEST(LibraryTree, ProfileIsACmykIccProfile)
{
    QFile file(QStringLiteral(":/profile/cmyk.icc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // 132 bytes are the 128-byte header plus the 4-byte tag count that follows it.
    ASSERT_GE(data.size(), 132);
    // Header: its own size, the signature, the CMYK data colour space, a
    // version 2 or 4 profile of an output (or colour-space) class.
    EXPECT_EQ(bigEndian32(data, 0), quint32(data.size()));
    EXPECT_EQ(data.mid(36, 4), QByteArray("acsp"));
    EXPECT_EQ(data.mid(16, 4), QByteArray("CMYK"));
    // The header's byte 8 holds the major version.
    const int major = static_cast<uchar>(data.at(8));
    EXPECT_TRUE(major == 2 || major == 4) << major;
    EXPECT_TRUE(data.mid(12, 4) == "prtr" || data.mid(12, 4) == "spac") << data.mid(12, 4).constData();
    // Its tag table stays inside the file and holds the transforms from and
    // to the connection space and a description.
    const quint32 tags = bigEndian32(data, 128);
    ASSERT_GT(tags, 0u);
    // Each tag entry is 12 bytes: signature, offset and size; the whole table is checked to fit
    // before any entry is read.
    ASSERT_LE(132 + tags * 12, quint32(data.size()));
    QSet<QByteArray> signatures;
    for (quint32 i = 0; i < tags; ++i) {
        const int entry = 132 + int(i) * 12;
        signatures.insert(data.mid(entry, 4));
        // Held in 64 bits so offset plus size cannot wrap before it is compared with the file
        // size.
        const quint64 offset = bigEndian32(data, entry + 4);
        const quint64 size = bigEndian32(data, entry + 8);
        EXPECT_LE(offset + size, quint64(data.size())) << data.mid(entry, 4).constData();
    }
    EXPECT_TRUE(signatures.contains("A2B0"));
    EXPECT_TRUE(signatures.contains("B2A0"));
    EXPECT_TRUE(signatures.contains("desc"));
}

} // namespace
