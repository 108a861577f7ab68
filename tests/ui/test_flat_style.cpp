// The flat styles' classes, their resources, widget polish and unpolish,
// the cached centred pictures and the rounded panel.

#include "FlatMetrics.h"
#include "GuiKit.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SkinStyleFixture.h"
#include "StyleConstants.h"
#include "StyleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <qdrawutil.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Selvo::Style;
using UiTest::InstalledSkin;

namespace {

// Each name given to the manager must come back as a style of the listed meta-object class. It
// must carry that name as its object name, and the listed folder, with its trailing slash, both in
// the resource-path property and from prefix().
TEST(UiFlatStyle, ManagerBuildsBothFlatStylesByName)
{
    UiTest::app();
    // One row per flat style: the name handed to the manager, the class name expected back and the
    // resource folder expected on the style.
    struct Case {
        const char* name;
        const char* className;
        const char* folder;
    };
    const Case cases[] = {
        {"ModernStyle", "Selvo::Style::ModernStyle", ":/Styles/ModernStyle/"},
        {"DaraviZizo", "Selvo::Style::DaraviZizo", ":/Styles/DaraviZizo/"},
    };
    for (const Case& k : cases) {
        // The manager hands back a bare pointer; holding it in unique_ptr deletes each style at
        // the end of its own iteration, so only one of them exists at a time.
        std::unique_ptr<QStyle> style(StyleManager::createStyle(QString::fromLatin1(k.name)));
        // ASSERT rather than EXPECT, so a null style ends the test before the dereferences below.
        ASSERT_TRUE(style) << k.name;
        EXPECT_STREQ(style->metaObject()->className(), k.className);
        EXPECT_EQ(style->objectName(), QLatin1String(k.name));
        EXPECT_EQ(style->property(resourcePathProperty).toString(), QLatin1String(k.folder));
        // qobject_cast succeeds for DaraviZizo too, so both names yield a ModernStyle or a class
        // derived from it, and prefix() and GetStyleFamily() are reached through that one type.
        auto* flat = qobject_cast<ModernStyle*>(style.get());
        ASSERT_TRUE(flat) << k.name;
        // Family 1 marks a flat style; the skinned SelvoStyle below reports 0, and that split is
        // what IsModernStyle is checked against next.
        EXPECT_EQ(flat->GetStyleFamily(), 1);
        EXPECT_EQ(flat->prefix(), QLatin1String(k.folder));
    }
    SelvoStyle skinned;
    EXPECT_EQ(skinned.GetStyleFamily(), 0);
}

// While a guard holding a DaraviZizo lives, IsModernStyle() is true; under the skinned style at
// scale 1.0 it is false, and once both guards are gone it stays false.
TEST(UiFlatStyle, IsModernStyleFollowsTheInstalledStyle)
{
    {
        // The braces bound the guard, so the flat style is installed only for this block.
        InstalledSkin flat(1.0, new DaraviZizo);
        EXPECT_TRUE(IsModernStyle());
    }
    {
        InstalledSkin skinned(1.0);
        EXPECT_FALSE(IsModernStyle());
    }
    EXPECT_FALSE(IsModernStyle()); // Qt's common style
}

// Every role of the standard palette and every extended id is given by the
// style's own documents: nothing falls back to Qt's default or to black.
TEST(UiFlatStyle, BothPalettesAreComplete)
{
    // Each folder's standard and extended palette documents are read straight from the resource
    // files, with no style involved; the styles themselves are checked at the end.
    UiTest::app();
    for (const char* folder : {Folders::ModernStyle, Folders::DaraviZizo}) {
        QFile standard(QLatin1String(folder) + QLatin1String(Files::StandardPalette));
        ASSERT_TRUE(standard.open(QIODevice::ReadOnly)) << folder;
        // Every role in all three colour groups starts as magenta, so a role the document leaves
        // out keeps magenta and fails the EXPECT_NE below.
        QPalette marker;
        const QColor magenta(255, 0, 255);
        // Groups 0 to 2 are Qt's Active, Disabled and Inactive, the three real colour groups.
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                marker.setColor(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r), magenta);
        XmlPaletteReader reader(&standard);
        // The marker goes in as the palette to read onto, which is what lets an unset role show
        // through.
        const QPalette read = reader.readStdPalette(marker);
        const QPalette::ColorRole roles[] = {
            QPalette::WindowText, QPalette::Button,     QPalette::Light,          QPalette::Midlight,
            QPalette::Dark,       QPalette::Mid,        QPalette::Text,           QPalette::BrightText,
            QPalette::ButtonText, QPalette::Base,       QPalette::Window,         QPalette::Shadow,
            QPalette::Highlight,  QPalette::HighlightedText, QPalette::Link,     QPalette::LinkVisited,
            QPalette::AlternateBase, QPalette::ToolTipBase, QPalette::ToolTipText,
        };
        // Pins the list at 19 roles, so an entry lost from the array fails here instead of quietly
        // checking less.
        ASSERT_EQ(sizeof(roles) / sizeof(roles[0]), 19u);
        for (const auto role : roles)
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                EXPECT_NE(read.color(group, role), magenta) << folder << " role " << role << " group " << group;

        QFile extended(QLatin1String(folder) + QLatin1String(Files::ExtendedPalette));
        ASSERT_TRUE(extended.open(QIODevice::ReadOnly)) << folder;
        XmlPaletteReader extendedReader(&extended);
        // Read onto an empty extended palette, so the size counts only the ids the document itself
        // names.
        const ExtendedPalette colours = extendedReader.readExtPalette(ExtendedPalette());
        // Ids run from 1 to ColorIdCount − 1, so a complete document holds ColorIdCount − 1
        // entries; together with the contains loop this means each id is there and nothing else
        // is.
        EXPECT_EQ(colours.size(), Skin::ColorIdCount - 1) << folder;
        for (int id = 1; id < Skin::ColorIdCount; ++id)
            EXPECT_TRUE(colours.contains(static_cast<Skin::ColorId>(id))) << folder << " " << qPrintable(Skin::colorIdName(id));
        // The document also names the tabs' text colour, which is no id.
        extended.seek(0);
        // The file is rewound first because the reader has already read through this same QFile;
        // the raw text is then searched for the TabTextColor entry.
        EXPECT_TRUE(extended.readAll().contains("name=\"TabTextColor\"")) << folder;
    }
    // Through the styles themselves, and the two looks differ.
    ModernStyle light;
    DaraviZizo grey;
    // The styles load the same documents on their own, and each must reach the full id count too.
    EXPECT_EQ(light.extendedPalette()->size(), Skin::ColorIdCount - 1);
    EXPECT_EQ(grey.extendedPalette()->size(), Skin::ColorIdCount - 1);
    EXPECT_NE(light.standardPalette().color(QPalette::Window), grey.standardPalette().color(QPalette::Window));
    // ModernStyle's window colour must be lighter than DaraviZizo's, not merely different.
    EXPECT_GT(light.standardPalette().color(QPalette::Window).lightness(),
              grey.standardPalette().color(QPalette::Window).lightness());
}

// Both flat folders must hold loadable down-arrow pictures in the normal and checked states, even
// while the application runs the skinned style.
TEST(UiFlatStyle, ArrowPicturesComeFromTheDrawingStylesFolder)
{
    InstalledSkin skinned(1.0); // the application's style is no flat style
    for (const char* folder : {Folders::ModernStyle, Folders::DaraviZizo}) {
        for (const char* picture : {FlatPictures::ArrowDownNormal, FlatPictures::ArrowDownChecked}) {
            QPixmap pixmap;
            // LoadPixmap both reports success and fills the pixmap, so each is checked.
            EXPECT_TRUE(StyleManager::LoadPixmap(pixmap, QLatin1String(folder) + QLatin1String(picture),
                                                 RasterizerDefault))
                << folder << picture;
            EXPECT_FALSE(pixmap.isNull());
        }
    }
    // Polishing a widget under a flat style set on it alone caches its own
    // arrows, not the application style's.
    QPixmapCache::clear();
    // The cache was cleared just before, so every entry found below was put there by this polish.
    DaraviZizo grey;
    QComboBox combo;
    // The style is polished onto the combo box directly, not installed, so the application's style
    // stays the skinned one.
    grey.polish(&combo);
    QPixmap cached;
    // ownPicture builds the path under this style's own folder, as the last check spells out, and
    // both arrow states land in the cache under that path.
    EXPECT_TRUE(QPixmapCache::find(grey.ownPicture(FlatPictures::ArrowDownNormal), &cached));
    EXPECT_TRUE(QPixmapCache::find(grey.ownPicture(FlatPictures::ArrowDownChecked), &cached));
    // The skinned style's arrow path must not be cached, although that style is the application's.
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral(":/Styles/SelvoStyle/components/arrow_down-normal.svg"), &cached));
    EXPECT_EQ(grey.ownPicture(FlatPictures::ArrowDownNormal),
              QStringLiteral(":/Styles/DaraviZizo/components/arrow_down-normal.svg"));
}

// Each test gets a ModernStyle installed at scale 1.0 for its whole run.
class UiFlatPolish : public ::testing::Test {
protected:
    UiFlatPolish() : skin(1.0, new ModernStyle) {}
    // The static_cast holds because the constructor above gave the guard a ModernStyle.
    ModernStyle* style() const { return static_cast<ModernStyle*>(skin.style()); }
    // Fixture members are destroyed after the test body, so widgets created in a test are gone
    // before the style is uninstalled.
    InstalledSkin skin;
};

// Polish turns on hover for every listed class but a plain QWidget, and bold text for all but tool
// buttons and check boxes. Unpolish undoes them only for some classes: tool buttons keep hover,
// and tree and list views keep hover and bold.
TEST_F(UiFlatPolish, HoverAndBoldFontsByWidgetClass)
{
    QPushButton push;
    QToolButton tool;
    QTreeView tree;
    QListView list;
    QCheckBox check;
    QComboBox combo;
    QTabBar tabs;
    QWidget plain;
    // hover and bold are the states after polish; the two AfterUnpolish fields are the states
    // after the matching unpolish.
    struct Case {
        const char* name;
        QWidget* widget;
        bool hover;
        bool bold;
        bool hoverAfterUnpolish;
        bool boldAfterUnpolish;
    };
    const Case cases[] = {
        {"push", &push, true, true, false, false},   {"tool", &tool, true, false, true, false},
        {"tree", &tree, true, true, true, true},     {"list", &list, true, true, true, true},
        {"check", &check, true, false, false, false}, {"combo", &combo, true, true, false, false},
        {"tabs", &tabs, true, true, false, false},   {"plain", &plain, false, false, false, false},
    };
    for (const Case& k : cases) {
        // Hover is cleared and the weight set to normal first, so the checks see only what polish
        // and unpolish set, not a default of the widget class.
        k.widget->setAttribute(Qt::WA_Hover, false);
        QFont font = k.widget->font();
        font.setWeight(QFont::Normal);
        k.widget->setFont(font);
        style()->polish(k.widget);
        EXPECT_EQ(k.widget->testAttribute(Qt::WA_Hover), k.hover) << k.name;
        EXPECT_EQ(k.widget->font().weight(), k.bold ? FlatFont::Bold : FlatFont::Normal) << k.name;
        style()->unpolish(k.widget);
        EXPECT_EQ(k.widget->testAttribute(Qt::WA_Hover), k.hoverAfterUnpolish) << k.name;
        EXPECT_EQ(k.widget->font().weight(), k.boldAfterUnpolish ? FlatFont::Bold : FlatFont::Normal) << k.name;
    }
}

// The UnBoldFont property opts a push button out of bold text only; hover is still switched on.
TEST_F(UiFlatPolish, UnBoldFontPropertyKeepsTheNormalWeight)
{
    QPushButton push;
    push.setProperty(FlatProperties::UnBoldFont, true);
    style()->polish(&push);
    EXPECT_EQ(push.font().weight(), FlatFont::Normal);
    EXPECT_TRUE(push.testAttribute(Qt::WA_Hover));
}

// Polish centres the text of all four spin-box classes and makes it bold. Unpolish restores the
// normal weight for each, but the alignment left behind depends on the class, from still centred
// for QSpinBox to plain AlignLeft for TrueSpinBox.
TEST_F(UiFlatPolish, SpinBoxAlignmentsThroughPolishAndUnpolish)
{
    QSpinBox spin;
    QDoubleSpinBox doubleSpin;
    Selvo::GUI::TrueSpinBox kit;
    Selvo::GUI::TrueSpinBoxDbl kitDouble;
    struct Case {
        const char* name;
        QAbstractSpinBox* box;
        int afterUnpolish;
    };
    const Case cases[] = {
        {"QSpinBox", &spin, Qt::AlignCenter},
        {"QDoubleSpinBox", &doubleSpin, Qt::AlignLeft | Qt::AlignVCenter},
        {"TrueSpinBox", &kit, Qt::AlignLeft},
        {"TrueSpinBoxDbl", &kitDouble, Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case& k : cases) {
        style()->polish(k.box);
        // Alignment flags are cast to int so they compare and print as numbers.
        EXPECT_EQ(static_cast<int>(k.box->alignment()), static_cast<int>(Qt::AlignCenter)) << k.name;
        EXPECT_EQ(k.box->font().weight(), FlatFont::Bold) << k.name;
        style()->unpolish(k.box);
        EXPECT_EQ(static_cast<int>(k.box->alignment()), k.afterUnpolish) << k.name;
        EXPECT_EQ(k.box->font().weight(), FlatFont::Normal) << k.name;
    }
}

// Group boxes become flat with left, vertically centred titles and lose flatness on unpolish. A
// frame tagged TopBar is stripped of margins and frame and filled, and menu and tool bars switch
// between Window and Button backgrounds.
TEST_F(UiFlatPolish, GroupBoxesTopBarsAndBars)
{
    QGroupBox group;
    style()->polish(&group);
    EXPECT_TRUE(group.isFlat());
    EXPECT_EQ(static_cast<int>(group.alignment()), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
    style()->unpolish(&group);
    EXPECT_FALSE(group.isFlat());

    QFrame topBar;
    // A boxed, sunken frame with margins, so polish has something to take away.
    topBar.setFrameStyle(QFrame::Box | QFrame::Sunken);
    topBar.setContentsMargins(3, 3, 3, 3);
    topBar.setProperty(selvoShapeProperty, QStringLiteral("TopBar"));
    style()->polish(&topBar);
    EXPECT_EQ(topBar.contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(topBar.frameStyle(), QFrame::NoFrame | QFrame::Plain);
    EXPECT_TRUE(topBar.autoFillBackground());
    // The expected colour is read from the style's own extended palette rather than written here,
    // so the check follows the document.
    const QColor topColour = style()->extendedPalette()->getColor(Skin::TopBarBackground, QColor());
    for (const auto group2 : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(topBar.palette().color(group2, QPalette::Window), topColour);
        EXPECT_EQ(topBar.palette().color(group2, QPalette::WindowText), QColor(Qt::white));
    }

    QMenuBar menuBar;
    QToolBar toolBar;
    QWidget onToolBar(&toolBar);
    // The plain widget parented to the tool bar shows that a child of a tool bar gets the same
    // background roles as the bar itself.
    for (QWidget* widget : {static_cast<QWidget*>(&menuBar), static_cast<QWidget*>(&toolBar), &onToolBar}) {
        style()->polish(widget);
        EXPECT_EQ(widget->backgroundRole(), QPalette::Window);
        style()->unpolish(widget);
        EXPECT_EQ(widget->backgroundRole(), QPalette::Button);
    }
}

// selvoIconProperty names the icon polish sets on a button. With the ToolButton shape the icon
// size also becomes the artwork's natural size, while a button without a shape keeps the icon size
// it had.
TEST_F(UiFlatPolish, ButtonsGetTheirStyleIconSizedToTheArtwork)
{
    QPushButton shaped;
    shaped.setProperty(selvoIconProperty, QStringLiteral("std/MessageBoxWarning"));
    shaped.setProperty(selvoShapeProperty, QStringLiteral("ToolButton"));
    style()->polish(&shaped);
    ASSERT_FALSE(shaped.icon().isNull());
    // actualSize never returns more than the size asked for, so the 512 bound caps the natural
    // size, as the check two lines down confirms.
    const QSize natural = shaped.icon().actualSize(QSize(512, 512));
    EXPECT_EQ(shaped.iconSize(), natural);
    EXPECT_LE(natural.width(), 512);

    QPushButton unshaped;
    // A size unlikely to match the artwork, so any change made by polish would show.
    unshaped.setIconSize(QSize(7, 7));
    unshaped.setProperty(selvoIconProperty, QStringLiteral("std/MessageBoxWarning"));
    style()->polish(&unshaped);
    EXPECT_FALSE(unshaped.icon().isNull());
    EXPECT_EQ(unshaped.iconSize(), QSize(7, 7));
}

// A polished busy bar is listed and drives an animation timer only while shown. Hiding drops it
// and stops the timer (id 0), and unpolish clears the listing even for a bar that is shown.
TEST_F(UiFlatPolish, ProgressBarsAreWatchedAndForgotten)
{
    auto bar = std::make_unique<QProgressBar>();
    // A range of 0 to 0 makes the bar a busy indicator with no known progress.
    bar->setRange(0, 0);
    style()->polish(bar.get());
    // Shown after polish: the listing happens on show, and the same bar is listed again when shown
    // a second time.
    bar->show();
    EXPECT_TRUE(style()->busyBars().contains(bar.get()));
    EXPECT_NE(style()->animationTimerId(), 0);
    bar->hide();
    EXPECT_FALSE(style()->busyBars().contains(bar.get()));
    EXPECT_EQ(style()->animationTimerId(), 0);
    bar->show();
    EXPECT_TRUE(style()->busyBars().contains(bar.get()));
    // Unpolish drops the filter and the listing: a later destruction leaves
    // nothing dangling.
    style()->unpolish(bar.get());
    EXPECT_TRUE(style()->busyBars().isEmpty());
    EXPECT_EQ(style()->animationTimerId(), 0);
    // Destroyed only after unpolish, the order the comment above relies on.
    bar.reset();
    // The event filter keeps the window bookkeeping of the skinned style.
    QWidget window;
    // The style is installed as an event filter by hand here; on show it records the window's
    // scale and rectangle as dynamic properties.
    window.installEventFilter(style());
    window.resize(120, 80);
    window.show();
    EXPECT_EQ(window.property("LastWindowScale").toDouble(), 1.0);
    EXPECT_EQ(window.property("LastWindowRect").toRect().size(), QSize(120, 80));
}

// PrintPixmapFromCache loads the picture, keys it in QPixmapCache by its path and draws it centred
// on the given point, with the top-left corner rounded to whole pixels.
TEST_F(UiFlatPolish, CachedPictureIsCentredOnWholePixels)
{
    QTemporaryDir dir;
    const QString even = UiTest::writePng(dir.filePath(QStringLiteral("even.png")), Qt::red, QSize(10, 10));
    const QString odd = UiTest::writePng(dir.filePath(QStringLiteral("odd.png")), Qt::blue, QSize(11, 7));
    struct Case {
        QString path;
        QPointF centre;
        QRectF expected;
    };
    // The even picture at (5.5, 5.5) has its top-left at 5.5 − 5 = 0.5, which rounds up to 1; at
    // (20, 30) the corner falls on 15, 25 with nothing to round.
    const Case cases[] = {
        {even, QPointF(5.5, 5.5), QRectF(1, 1, 10, 10)},
        {even, QPointF(20, 30), QRectF(15, 25, 10, 10)},
        {odd, QPointF(20, 30), QRectF(15, 27, 11, 7)}, // 14.5 and 26.5 round up
    };
    for (const Case& k : cases) {
        UiTest::RecordingDevice device;
        QPainter painter(&device);
        style()->PrintPixmapFromCache(&painter, k.path, k.centre);
        painter.end();
        const auto pictures = device.ofKind(UiTest::Drawn::Picture);
        // Exactly one picture is drawn per call, nothing extra.
        ASSERT_EQ(pictures.size(), 1u) << qPrintable(k.path);
        EXPECT_EQ(pictures[0].rect, k.expected) << qPrintable(k.path);
        QPixmap cached;
        // The cache key is the file path itself.
        EXPECT_TRUE(QPixmapCache::find(k.path, &cached));
    }
    // A picture that cannot be loaded draws nothing and is not cached.
    UiTest::RecordingDevice device;
    QPainter painter(&device);
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    style()->PrintPixmapFromCache(&painter, missing, QPointF(5, 5));
    painter.end();
    // Checks every recorded item, not only pictures.
    EXPECT_TRUE(device.items.empty());
    QPixmap cached;
    EXPECT_FALSE(QPixmapCache::find(missing, &cached));
}

// Runs draw on a 40 by 30 image filled white, so two panels drawn by different routines can be
// compared pixel for pixel with QImage equality.
QImage panelImage(const std::function<void(QPainter&)>& draw)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    // Ended before returning so the painter no longer holds the image.
    painter.end();
    return image;
}

// Edge colours of the panel tests: Midlight green, Dark and Light greys.
QPalette panelPalette()
{
    // Only the three roles the panels read are set, each to a distinct colour so the edges can be
    // told apart.
    QPalette palette;
    palette.setColor(QPalette::Midlight, QColor(10, 200, 30));
    palette.setColor(QPalette::Dark, QColor(60, 60, 60));
    palette.setColor(QPalette::Light, QColor(230, 230, 230));
    return palette;
}

// With radius 0, qDrawStylePanel must give exactly Qt's own panels: a plain panel equals
// qDrawPlainRect in the Midlight colour, and sunken and raised ones equal qDrawShadePanel with
// sunken true and false.
TEST(UiFlatPanel, RadiusZeroLooksLikeQtsOwnPanels)
{
    UiTest::app();
    const QPalette palette = panelPalette();
    const QBrush fill(QColor(200, 100, 50));
    const QRect r(3, 4, 30, 20);
    EXPECT_EQ(panelImage([&](QPainter& p) { qDrawStylePanel(&p, r, palette, QFrame::Plain, 2, 0, &fill); }),
              panelImage([&](QPainter& p) { qDrawPlainRect(&p, r, palette.color(QPalette::Midlight), 2, &fill); }));
    EXPECT_EQ(panelImage([&](QPainter& p) { qDrawStylePanel(&p, r, palette, QFrame::Sunken, 1, 0, nullptr); }),
              panelImage([&](QPainter& p) { qDrawShadePanel(&p, r, palette, true, 1, nullptr); }));
    EXPECT_EQ(panelImage([&](QPainter& p) { qDrawStylePanel(&p, r, palette, QFrame::Raised, 1, 0, nullptr); }),
              panelImage([&](QPainter& p) { qDrawShadePanel(&p, r, palette, false, 1, nullptr); }));
}

// With radius 6 the panel must leave the painter's pen, brush and hints as it found them, draw
// four straight edges stopping short of the rounded corners, and draw the fill before the edges.
TEST(UiFlatPanel, RoundedPanelEdgesAndRestoredPainter)
{
    UiTest::app();
    const QPalette palette = panelPalette();
    const QBrush fill(QColor(200, 100, 50));
    {
        // Sunken: dark top and left edges, light bottom and right, inside
        // R = (0.5, 0.5, 39, 29) for a one-pixel line.
        UiTest::RecordingDevice device;
        QPainter painter(&device);
        // A wide magenta pen and cyan brush unlike anything the panel uses, so a state not
        // restored shows up in the comparison.
        painter.setPen(QPen(Qt::magenta, 3));
        painter.setBrush(Qt::cyan);
        const UiTest::PainterState before = UiTest::PainterState::of(painter);
        qDrawStylePanel(&painter, QRect(0, 0, 40, 30), palette, QFrame::Sunken, 1, 6, &fill);
        EXPECT_EQ(UiTest::PainterState::of(painter), before)
            << UiTest::stateDifference(UiTest::PainterState::of(painter), before);
        painter.end();
        const auto lines = device.ofKind(UiTest::Drawn::Line);
        ASSERT_EQ(lines.size(), 4u);
        // The edges stop the radius short of each corner: the top one runs from 0.5 + 6 = 6.5 to
        // 39.5 − 6 = 33.5, the left one from 6.5 to 29.5 − 6 = 23.5; the order is top, left,
        // bottom, right.
        EXPECT_EQ(lines[0].line, QLineF(6.5, 0.5, 33.5, 0.5));
        EXPECT_EQ(lines[0].penColor(), QColor(60, 60, 60));
        EXPECT_EQ(lines[1].line, QLineF(0.5, 6.5, 0.5, 23.5));
        EXPECT_EQ(lines[2].line, QLineF(6.5, 29.5, 33.5, 29.5));
        EXPECT_EQ(lines[2].penColor(), QColor(230, 230, 230));
        EXPECT_EQ(lines[3].line, QLineF(39.5, 6.5, 39.5, 23.5));
        // Antialiasing is on while the edges are drawn, though the state check above shows it is
        // not left on.
        EXPECT_TRUE(lines[0].state.hints & QPainter::Antialiasing);
        // The fill comes first, under the edges.
        ASSERT_FALSE(device.items.empty());
        EXPECT_EQ(device.items.front().brushColor(), QColor(200, 100, 50));
    }
    {
        // Plain: one rounded outline in Midlight, the fill inside.
        UiTest::RecordingDevice device;
        QPainter painter(&device);
        // Plain: a single item, one outline path stroked and filled at once.
        qDrawStylePanel(&painter, QRect(0, 0, 40, 30), palette, QFrame::Plain, 2, 6, &fill);
        painter.end();
        ASSERT_EQ(device.items.size(), 1u);
        EXPECT_EQ(device.items[0].penColor(), QColor(10, 200, 30));
        EXPECT_EQ(device.items[0].state.pen.widthF(), 2.0);
        EXPECT_EQ(device.items[0].brushColor(), QColor(200, 100, 50));
        // The path is inset by half the 2-pixel pen, 1 on each side: 40 − 2 = 38 wide and 30 − 2 =
        // 28 high.
        EXPECT_EQ(device.items[0].path.boundingRect(), QRectF(1, 1, 38, 28));
    }
    {
        // Nothing for an empty rectangle; a warning for negative sizes, and
        // the panel is still drawn.
        UiTest::RecordingDevice device;
        QPainter painter(&device);
        qDrawStylePanel(&painter, QRect(0, 0, 0, 30), palette, QFrame::Plain, 1, 6, nullptr);
        EXPECT_TRUE(device.items.empty());
        // The collector gathers the warnings raised while it lives, so it is created just before
        // the bad call.
        UiTest::WarningCollector warnings;
        qDrawStylePanel(&painter, QRect(0, 0, 20, 10), palette, QFrame::Plain, -1, 6, nullptr);
        painter.end();
        EXPECT_TRUE(warnings.warnings().contains(QStringLiteral("qDrawStylePanel: Invalid parameters")));
        EXPECT_FALSE(device.items.empty());
    }
}

TEST(UiFlatPanel, HighDensityDevicesCoverTheSameLogicalRectangle)
{
    UiTest::app();
    const QPalette palette = panelPalette();
    const QBrush fill(QColor(200, 100, 50));
    // 80 by 60 device pixels at ratio 2, a logical 40 by 30.
    QImage image(80, 60, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Logical (5, 5, 30, 20) doubles to device pixels 10 to 69 across and 10 to 49 down.
    qDrawStylePanel(&painter, QRect(5, 5, 30, 20), palette, QFrame::Plain, 1, 4, &fill);
    painter.end();
    // Device pixels: the panel covers (10, 10)-(69, 49); outside stays white.
    EXPECT_EQ(image.pixelColor(40, 30), QColor(200, 100, 50));
    EXPECT_EQ(image.pixelColor(8, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(72, 30), QColor(Qt::white));
    // Column 11 lies just inside the panel's left edge, so it must be painted.
    EXPECT_NE(image.pixelColor(11, 30), QColor(Qt::white));
}

} // namespace
