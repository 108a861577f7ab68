// Style gallery: renders a showcase window in every skinned style at the UI
// scales 1.0 and 1.5 and writes each as a PNG file, for people to look at.
//
//   velmora_style_gallery [<output folder>]
//
// Needs a screen large enough for scale 1.5 (at least 1350 x 750 pixels);
// exits with an error when the screen caps the scale, so a picture is never
// mislabelled.
// A picture that cannot be written whole (a full disk, a file-size limit)
// fails the run with the system's reason and leaves an earlier picture of
// that name as it was.

#include "BaseStyle.h"
#include "GalleryFiles.h"
#include "GuiKit.h"
#include "KitPage.h"
#include "ResourceSheets.h"
#include "Palette.h"
#include "PolishConstants.h"
#include "StyleIcons.h"
#include "StyleManager.h"
#include "StylePainting.h"
#include "GeometryPages.h"
#include "StateGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace Selvo::Style;

namespace {

// Unscaled sizes of the showcase; the style manager scales them.
constexpr int kSplashWidth = 545;
// The splash is laid out at 545 x 185 unscaled; buildShowcase also scales its picture from these
// two numbers, so changing one changes both.
constexpr int kSplashHeight = 185;
constexpr int kCloseSize = 24;
constexpr int kMakerWidth = 112;
constexpr int kMakerHeight = 100;
constexpr int kMakerIconWidth = 107;
// 150 units hold the tallest drawing in the panel: the vertical handle bar ends at 44 + 96 = 140,
// and the third swatch row ends at 106 + 28 = 134.
constexpr int kSkinPanelHeight = 150;
// Each swatch box is kSwatchSize + 14 = 28 units square and boxes sit 40 units apart, which leaves
// a 12-unit gap between neighbours.
constexpr int kSwatchSize = 14;

// The extended colours that the skinned drawing reads.
const Skin::ColorId kShownColors[] = {
    Skin::ToolButtonHighlight, Skin::MenuItemHighlight, Skin::Splitter1, Skin::ColorWidget2Pen,
    Skin::ColorPaletteInnerFrame, Skin::TabLineHighlight, Skin::TabLineShadow, Skin::TabShadow,
    Skin::NavigatorTicks, Skin::IndicatorArrowBase, Skin::IndicatorArrowShadow,
    Skin::IndicatorArrowHidhlight, Skin::IndicatorArrowDisabled, Skin::SliderFrame, Skin::SliderArrow,
    Skin::TopBarBackground, Skin::ProgressBarBackground, Skin::ProgressBarItem, Skin::WindowBase,
    Skin::RGBSliderHandleColor, Skin::NotificationsNewsItemBackgroundColor,
};

// Draws the skin pictures and painting helpers: tool-bar handles in both
// directions, arrows in the four directions and swatches of the extended
// colours.
class SkinPanel : public QWidget {
public:
    // The minimum size is given in unscaled units, as the constants above are.
    explicit SkinPanel(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(kSplashWidth, kSkinPanelHeight);
    }

protected:
    // Every coordinate is written in unscaled units and passed through px, which multiplies by the
    // current style scale and truncates. At 1.5, px(8) is 12 and px(36) is 54.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const double s = StyleManager::StyleScale();
        const auto px = [s](int x) { return static_cast<int>(x * s); };
        QStyleOption option;
        option.initFrom(this);
        // The skin's WindowBase colour is read, with the widget's window colour passed as the
        // second argument.
        painter.fillRect(rect(), Skin::getColor(Skin::WindowBase, palette().color(QPalette::Window)));

        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(px(8), px(4), px(200), px(16)), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Tool-bar handles"));
        const QRect horizontalBar(px(8), px(24), px(220), px(14));
        painter.fillRect(horizontalBar, Skin::getColor(Skin::TopBarBackground, Qt::darkGray));
        // The horizontal bar is given Qt::Vertical and the vertical bar Qt::Horizontal. Only the
        // top-left corner of each bar is inset, by 4 and 5 units, before the handle is drawn.
        qt_plastique_draw_handle(&painter, &option, horizontalBar.adjusted(px(4), px(5), 0, 0), Qt::Vertical,
                                 this);
        const QRect verticalBar(px(8), px(44), px(14), px(96));
        painter.fillRect(verticalBar, palette().color(QPalette::Button));
        qt_plastique_draw_handle(&painter, &option, verticalBar.adjusted(px(5), px(4), 0, 0), Qt::Horizontal,
                                 this);

        painter.drawText(QRect(px(40), px(44), px(180), px(16)), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Arrows"));
        // The four directions are drawn left to right in this order, at unscaled x = 52, 88, 124
        // and 160.
        const eArrowDirection directions[] = {ArrowLeft, ArrowUp, ArrowRight, ArrowDown};
        int x = px(52);
        for (const eArrowDirection direction : directions) {
            {
                // The inner braces limit the isolation object to a single arrow. It is created
                // before the arrow pen is set and destroyed after DrawArrow.
                PainterIsolation isolation(&painter, false);
                painter.setPen(Skin::getColor(Skin::IndicatorArrowBase, Qt::black));
                // The arrow is placed by its point at y 84; px(6) and px(2) are passed as
                // DrawArrow's two size arguments.
                DrawArrow(&painter, QPoint(x, px(84)), px(6), px(2), direction);
            }
            x += px(36);
        }

        painter.drawText(QRect(px(250), px(4), px(290), px(16)), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Extended colours"));
        int index = 0;
        for (const Skin::ColorId id : kShownColors) {
            // Seven swatches per row. The 21 colours fill three rows, and the last one (index 20)
            // lands in column 6, row 2, at unscaled x 490 to 518, inside the 545-unit panel width.
            const int column = index % 7;
            const int row = index / 7;
            const QRect swatch(px(250 + column * 40), px(26 + row * 40), px(kSwatchSize + 14),
                               px(kSwatchSize + 14));
            painter.fillRect(swatch, palette().color(QPalette::Base));
            // The colour fills the box minus a 3-unit border. Magenta is passed as the second
            // argument of getColor, so a colour the skin returns as that default stands out.
            painter.fillRect(swatch.adjusted(px(3), px(3), -px(3), -px(3)), Skin::getColor(id, Qt::magenta));
            painter.setPen(palette().color(QPalette::Mid));
            // The rectangle is shrunk by one pixel on the right and bottom so the one-pixel
            // outline stays inside the filled box.
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
            ++index;
        }
    }
};

// Lays out a gallery page: a column that starts with the page's title.
QVBoxLayout* startPage(QWidget* window, const QString& styleName, double scale)
{
    // The layout is created with the window as its parent, so it becomes the window's layout and
    // owns the title label added to it.
    window->setWindowTitle(QStringLiteral("Velmora Video style gallery"));
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(20, 10, 20, 10);
    outer->setSpacing(8);
    // The percent is rounded: a scale of 1.5 gives "DarkStyle at 150 %".
    auto* title = new QLabel(QStringLiteral("%1 at %2 %").arg(styleName).arg(qRound(scale * 100)));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    outer->addWidget(title);
    return outer;
}

// The standard icons the skinned styles draw from their own artwork, each
// at the size its artwork gives at the UI scale.
QGroupBox* buildStandardIcons()
{
    auto* box = new QGroupBox(QStringLiteral("Standard icons"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    for (const auto& entry : StandardIcons::Table) {
        // Each icon is asked of the style installed at the time of the call, so the style and
        // scale must be applied before this runs.
        const QIcon icon = QApplication::style()->standardIcon(entry.pixmap);
        auto* picture = new QLabel;
        // actualSize returns the icon's own size, capped at the probe size, so every icon keeps
        // the size its artwork gives rather than one common size.
        picture->setPixmap(icon.pixmap(icon.actualSize(QSize(Polish::IconProbeSize, Polish::IconProbeSize))));
        picture->setToolTip(QLatin1String(entry.name));
        picture->setProperty("IgnoreScale", true);
        // Bottom alignment lines up icons of different heights along one base line.
        row->addWidget(picture, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    return box;
}

// Sliders in every arrangement the old slider style draws, beside a few
// widgets that its platform style draws.
std::unique_ptr<QWidget> buildSliderShowcase(const QString& styleName, double scale)
{
    // The returned pointer owns the top-level window; every widget added through a layout becomes
    // a child of that window and is deleted with it.
    auto window = std::make_unique<QWidget>();
    QVBoxLayout* outer = startPage(window.get(), styleName, scale);

    auto* sliders = new QGroupBox(QStringLiteral("Sliders"));
    auto* grid = new QGridLayout(sliders);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const struct {
        const char* caption;
        int value;
        QSlider::TickPosition ticks;
        bool enabled;
    } rows[] = {
        {"Horizontal", 30, QSlider::NoTicks, true},
        {"Ticks below", 60, QSlider::TicksBelow, true},
        {"Ticks above", 45, QSlider::TicksAbove, true},
        {"Ticks on both sides", 80, QSlider::TicksBothSides, true},
        {"At the start", 0, QSlider::NoTicks, true},
        {"At the end", 100, QSlider::NoTicks, true},
        {"Disabled", 45, QSlider::NoTicks, false},
    };
    int row = 0;
    // Each row pairs a caption in column 0 with a slider in column 1. After the loop, row equals
    // the number of rows, which is 7.
    for (const auto& r : rows) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(r.value);
        slider->setTickPosition(r.ticks);
        slider->setTickInterval(10);
        slider->setEnabled(r.enabled);
        slider->setMinimumWidth(260);
        grid->addWidget(new QLabel(QString::fromLatin1(r.caption)), row, 0);
        grid->addWidget(slider, row, 1);
        ++row;
    }
    auto* vertical = new QSlider(Qt::Vertical);
    vertical->setRange(0, 100);
    vertical->setValue(70);
    vertical->setTickPosition(QSlider::TicksBothSides);
    vertical->setTickInterval(10);
    vertical->setMinimumHeight(150);
    grid->addWidget(new QLabel(QStringLiteral("Vertical:\ntick marks only")), 0, 2, Qt::AlignTop);
    // The vertical slider starts at grid row 1 and spans row - 1 = 6 rows, so it covers rows 1 to
    // 6 under its caption in row 0.
    grid->addWidget(vertical, 1, 2, row - 1, 1, Qt::AlignHCenter);
    outer->addWidget(sliders);

    auto* native = new QGroupBox(QStringLiteral("Drawn by the platform style"));
    auto* line = new QHBoxLayout(native);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(12);
    line->addWidget(new QPushButton(QStringLiteral("Render")));
    auto* check = new QCheckBox(QStringLiteral("Relief lighting"));
    check->setChecked(true);
    line->addWidget(check);
    auto* spin = new QSpinBox;
    spin->setRange(1, 100);
    spin->setValue(42);
    line->addWidget(spin);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    line->addWidget(progress, 1);
    outer->addWidget(native);
    return window;
}

// Builds the window shown for skinned styles: the title, the splash picture, standard widgets,
// standard icons, the About buttons in every icon state, and a SkinPanel.
std::unique_ptr<QWidget> buildShowcase(const QString& styleName, double scale)
{
    auto window = std::make_unique<QWidget>();
    QVBoxLayout* outer = startPage(window.get(), styleName, scale);

    auto* splash = new QLabel;
    splash->setFixedSize(kSplashWidth, kSplashHeight);
    // The label's size is in unscaled units, while the pixmap is scaled by hand and truncated: at
    // 1.5 it becomes 817 x 277 from 545 x 185.
    splash->setPixmap(QPixmap(QStringLiteral(":/images/Resources/product_splash.png"))
                          .scaled(static_cast<int>(kSplashWidth * scale), static_cast<int>(kSplashHeight * scale),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    outer->addWidget(splash);

    auto* widgets = new QGroupBox(QStringLiteral("Standard widgets"));
    auto* grid = new QGridLayout(widgets);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    auto* render = new QPushButton(QStringLiteral("Render"));
    // The default flag gives this button the default-button look.
    render->setDefault(true);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* check = new QCheckBox(QStringLiteral("Relief lighting"));
    check->setChecked(true);
    auto* radio = new QRadioButton(QStringLiteral("Preview quality"));
    radio->setChecked(true);
    auto* edit = new QLineEdit(QStringLiteral("Impasto study"));
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">Open the product page</a>"));
    auto* spin = new QSpinBox;
    spin->setRange(1, 100);
    spin->setValue(42);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    grid->addWidget(render, 0, 0);
    grid->addWidget(disabled, 0, 1);
    grid->addWidget(check, 0, 2);
    grid->addWidget(radio, 1, 0);
    grid->addWidget(edit, 1, 1);
    grid->addWidget(link, 1, 2);
    grid->addWidget(spin, 2, 0);
    grid->addWidget(progress, 2, 1, 1, 2);
    outer->addWidget(widgets);
    outer->addWidget(buildStandardIcons());

    // The About dialog's buttons, on the dialog's own light palette.
    auto* about = new QGroupBox(QStringLiteral("About dialog buttons"));
    QPalette aboutPalette = about->palette();
    // All colour groups get the same two colours, so active, inactive and disabled states of the
    // box read alike.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        aboutPalette.setColor(g, QPalette::Window, QColor(244, 244, 244));
        aboutPalette.setColor(g, QPalette::WindowText, QColor(5, 64, 69));
    }
    about->setPalette(aboutPalette);
    // Without autofill the group box would not paint its own Window colour and the light
    // background would not appear.
    about->setAutoFillBackground(true);
    auto* bottom = new QHBoxLayout(about);
    bottom->setContentsMargins(10, 10, 10, 10);
    bottom->setSpacing(12);
    auto* close = new QToolButton;
    close->setFixedSize(kCloseSize, kCloseSize);
    // The button's box stays unscaled while the icon size is scaled. QSize times a double rounds,
    // so 24 gives 36 at 1.5 and the maker's 107 x 100 gives 161 x 150.
    close->setIconSize(QSize(kCloseSize, kCloseSize) * scale);
    close->setAutoRaise(true);
    setStyleIcon(close, ":/about/close", selvoShapeNone, QSize(-1, -1));
    bottom->addWidget(close, 0, Qt::AlignTop);
    auto* maker = new QToolButton;
    maker->setFixedSize(kMakerWidth, kMakerHeight);
    maker->setIconSize(QSize(kMakerIconWidth, kMakerHeight) * scale);
    maker->setAutoRaise(true);
    setStyleIcon(maker, ":/about/selvo", selvoShapeAbout, QSize(-1, -1));
    bottom->addWidget(maker);
    // The buttons' other states, as their icons hold them.
    const struct {
        const QToolButton* button;
        QIcon::Mode mode;
        const char* caption;
    } states[] = {{close, QIcon::Active, "hovered"},  {close, QIcon::Selected, "clicked"},
                  {maker, QIcon::Active, "hovered"},  {maker, QIcon::Selected, "clicked"},
                  {maker, QIcon::Disabled, "disabled"}};
    for (const auto& state : states) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* picture = new QLabel;
        const QIcon icon = state.button->icon();
        // Asking for up to 1000 x 1000 returns the icon's largest natural size. The mode selects
        // which state's pixmap is drawn, which shows the hovered, clicked and disabled looks
        // without any mouse events.
        const QPixmap pixmap = icon.pixmap(icon.actualSize(QSize(1000, 1000)), state.mode);
        picture->setPixmap(pixmap);
        picture->setAlignment(Qt::AlignCenter);
        picture->setProperty("IgnoreScale", true);
        picture->setMinimumSize(pixmap.size());
        column->addWidget(picture, 1);
        column->addWidget(new QLabel(QString::fromLatin1(state.caption)), 0, Qt::AlignHCenter);
        bottom->addLayout(column);
    }
    bottom->addStretch(1);
    outer->addWidget(about);

    outer->addWidget(new SkinPanel(window.get()));
    return window;
}


// Qt's warnings during the run: each is printed, and any fails the run.
int g_warnings = 0;
// The previous handler is kept so that every message is still passed on after it is counted.
QtMessageHandler g_defaultHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only warnings and critical messages count; debug and info messages are passed on without
    // being counted.
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++g_warnings;
    if (g_defaultHandler)
        g_defaultHandler(type, context, text);
}

} // namespace

// Exits with 1 if the folder cannot be made or if any page fails or Qt warns, with 2 if the screen
// limits a scale, and with 0 otherwise.
int main(int argc, char** argv)
{
    // Counted from before the application starts: a warning the platform
    // gives about its environment means the pictures were not made as a
    // user's screen makes them.
    g_defaultHandler = qInstallMessageHandler(countWarnings);
    // A file-size limit fails a picture's write with its reason instead of
    // killing the run part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // Without an argument, the folder is relative to the working directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("style-gallery");
    // mkpath also succeeds when the folder already exists, so earlier output is kept and
    // overwritten by name.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // The font is set once, before any style is applied; RescaleApplicationFont then adjusts it
    // for each style and scale.
    QApplication::setFont(Selvo::GUI::getRobotoFont());

    const char* const styles[] = {"SelvoStyle", "DarkStyle", "MidStyle", "ModernStyle", "DaraviZizo", "SelvoOldStyle"};
    const double scales[] = {1.0, 1.5};
    int failures = 0;
    for (const char* styleName : styles) {
        for (const double scale : scales) {
            // A new style object is created for every style and scale pair.
            QStyle* style = StyleManager::createStyle(QString::fromLatin1(styleName));
            // Only the skinned styles carry the scale; the old slider style
            // draws unscaled and only its windows' layouts follow the scale.
            const bool skinned = qobject_cast<SelvoStyle*>(style) != nullptr;
            // The style and the application font are applied before any window is built, so the
            // widgets are created under the current style and scale.
            StyleManager::applyStyle(style, scale);
            StyleManager::RescaleApplicationFont(&app);
            const QScreen* screen = QGuiApplication::primaryScreen();
            // With no primary screen the cap is taken as 1.0, so any run at 1.5 stops here with
            // exit code 2.
            const double cap = screen ? ScaleRules::screenCap(screen->virtualSize()) : 1.0;
            // The second test catches a skinned style that settled on a scale other than the one
            // requested, which would make the file name wrong.
            if (cap < scale || (skinned && StyleManager::StyleScale() != scale)) {
                std::fprintf(stderr, "the screen caps the scale at %.2f; %s at %.2f needs a larger screen\n",
                             cap, styleName, scale);
                return 2;
            }
            std::unique_ptr<QWidget> window = skinned ? buildShowcase(QString::fromLatin1(styleName), scale)
                                                      : buildSliderShowcase(QString::fromLatin1(styleName), scale);
            // Rescaling runs on the finished window and before it is shown, so the layout computed
            // by adjustSize already uses scaled sizes.
            StyleManager::RescaleWidget(window.get(), scale, true);
            window->show();
            window->adjustSize();
            // Processing events lets show and the layout take effect before the window is grabbed.
            QApplication::processEvents();
            const QString file =
                QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(styleName)).arg(qRound(scale * 100)));
            const QPixmap shot = window->grab();
            // When the main picture cannot be written, that pair's other pages are skipped and the
            // window is deleted on continue.
            if (!writeGalleryPng(shot.toImage(), file)) {
                ++failures;
                continue;
            }
            // The state grids show the skinned drawing; the old slider style
            // draws those elements through its platform style.
            if (skinned) {
                // Each helper returns the number of pages it could not write, and these counts add
                // to the run's failures.
                failures += writeStateGrids(folder, QString::fromLatin1(styleName), scale);
                failures += writeKitPage(folder, QString::fromLatin1(styleName), scale);
            }
            // Every skinned variant places its parts alike: one page each scale.
            if (QLatin1String(styleName) == QLatin1String("SelvoStyle"))
                failures += writeGeometryPage(folder, QString::fromLatin1(styleName), scale);
        }
    }
    // The resource sheets are written once, after the loop, while the last style and scale of the
    // loop (SelvoOldStyle at 1.5) are still applied.
    failures += writeResourceSheets(folder);
    if (g_warnings > 0)
        std::fprintf(stderr, "%d Qt warning(s) during the gallery run\n", g_warnings);
    // A single Qt warning fails the run even if every file was written.
    return failures == 0 && g_warnings == 0 ? 0 : 1;
}
