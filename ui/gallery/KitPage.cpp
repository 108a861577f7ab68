/*
 * Builds a window holding a LineDock with three dock panel groups beside a ShadowPanel, rescales
 * it, shows it and grabs it into a PNG. Every DockPanel is handed the local QObject `panels` as
 * its owner, and each group comes from the `group` helper. Before the grab, a FloatingDock emits
 * showDockZone at a point over the brush group. For that emit the line is registered in
 * Docking::sDockList, and it is removed again after the grab. The two processEvents calls let
 * layout and painting settle before geometry is read and before the window is grabbed.
 */
#include "KitPage.h"

#include "BaseDock.h"
#include "GalleryFiles.h"
#include "GuiKit.h"
#include "StyleManager.h"
#include "TabBar.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Selvo::GUI;
using Selvo::Style::StyleManager;

namespace {

// Unscaled sizes of the page; the style manager scales them.
constexpr int kLineWidth = 280;
constexpr int kLineHeight = 330;
// At scale 1 the lowest shadow rectangle ends at y 220 and its width-12 shadow reaches 232, inside
// this height of 250. The right-hand rectangles end at x 300, inside the width of 330.
constexpr int kShadowPanelWidth = 330;
constexpr int kShadowPanelHeight = 250;

// Panels of the line: a few with text, one with the kit's spin boxes and a
// tall one that makes the line scroll.
QWidget* textContent(const QString& text, int minimumHeight = 90)
{
    // The default minimum height of 90 keeps short panels readable. The "Colours" panel passes
    // 220, so the three groups together are taller than kLineHeight (330) and the line needs its
    // scroll bar.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(8);
    label->setMinimumHeight(minimumHeight);
    return label;
}

QWidget* spinContent()
{
    // Two form rows, one for each spin box kind of the kit (integer and double). Each is set to a
    // value inside its range, so both show digits in every style.
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    auto* size = new TrueSpinBox;
    size->setRange(1, 500);
    size->setValue(40);
    auto* opacity = new TrueSpinBoxDbl;
    opacity->setRange(0.0, 1.0);
    opacity->setSingleStep(0.05);
    opacity->setValue(0.75);
    layout->addRow(QStringLiteral("Size"), size);
    layout->addRow(QStringLiteral("Opacity"), opacity);
    return form;
}

DockPanelGroup* group(QObject* owner, const QList<QPair<QString, QWidget*>>& panels)
{
    // Adds one DockPanel per (title, content) pair, in list order, each with `owner`. Each panel
    // is shown once it is in the group. An empty list yields an empty group.
    auto* result = new DockPanelGroup;
    for (const auto& entry : panels) {
        auto* panel = new DockPanel(entry.first, entry.second, owner);
        result->addPanel(panel);
        panel->show();
    }
    return result;
}

// Rounded panels casting the kit's drop shadow, at the widths and radii the
// styles use.
class ShadowPanel : public QWidget {
public:
    explicit ShadowPanel(QWidget* parent = nullptr) : QWidget(parent)
    {
        setMinimumSize(kShadowPanelWidth, kShadowPanelHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The scale is read at paint time, so the shapes follow the style's current scale. px
        // truncates: at 1.5, px(4) = 6, px(30) = 45, px(120) = 180.
        const double s = StyleManager::StyleScale();
        const auto px = [s](int x) { return static_cast<int>(x * s); };
        // Four cases side by side: two rounded shadows, a square "popup" one, and one whose width
        // of 0 should leave no shadow. Literal zeros need no scaling because 0 times any scale is
        // 0.
        const struct {
            QRect rect;
            int width;
            int radius;
            double opacity;
            const char* caption;
        } shadows[] = {
            {QRect(px(20), px(30), px(120), px(70)), px(8), px(4), 0.5, "width 8, radius 4"},
            {QRect(px(180), px(30), px(120), px(70)), px(4), 0, 0.3, "popup: width 4, radius 0"},
            {QRect(px(20), px(150), px(120), px(70)), px(12), px(8), 0.6, "width 12, radius 8"},
            {QRect(px(180), px(150), px(120), px(70)), 0, 0, 0.5, "no extent: no shadow"},
        };
        for (const auto& shadow : shadows) {
            // The shadow is drawn first and the panel's filled rounded rectangle then covers its
            // inner part, so only the rim outside the rectangle stays visible.
            drawDropShadowRounded(&painter, shadow.rect, shadow.width, shadow.radius, shadow.opacity);
            // save/restore keeps the antialiasing hint and the Base brush away from the caption,
            // whose pen is set after the restore.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(palette().color(QPalette::Mid));
            painter.setBrush(palette().color(QPalette::Base));
            // The half-pixel shift moves the outline onto pixel centres so it is not blurred
            // across two pixels. With radius 0 this is a plain rectangle.
            painter.drawRoundedRect(QRectF(shadow.rect).adjusted(0.5, 0.5, 0.5, 0.5), shadow.radius,
                                    shadow.radius);
            painter.restore();
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(shadow.rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(shadow.caption));
        }
    }
};

} // namespace

int writeKitPage(const QString& folder, const QString& styleName, double scale)
{
    // `panels` is declared before `window`, so it is destroyed after the window when the function
    // returns (locals go in reverse order).
    QObject panels;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmora Video style gallery: kits"));
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(20, 10, 20, 10);
    // The percent is scale times 100, rounded: a scale of 1.25 gives "125 %".
    auto* title = new QLabel(QStringLiteral("%1 at %2 %: dock kit and GUI kit").arg(styleName).arg(qRound(scale * 100)));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    outer->addWidget(title);
    auto* row = new QHBoxLayout;
    outer->addLayout(row);

    auto* line = new LineDock;
    line->setFixedSize(kLineWidth, kLineHeight);
    line->addGroup(group(&panels, {{QStringLiteral("Layers"), textContent(QStringLiteral("Three panels share this group; the first is current."))},
                                   {QStringLiteral("History"), textContent(QStringLiteral("History"))},
                                   {QStringLiteral("Navigator"), textContent(QStringLiteral("Navigator"))}}));
    // The brush group is kept in a variable because the drop zone is aimed at its top edge below.
    DockPanelGroup* brushes = group(&panels, {{QStringLiteral("Brush"), spinContent()}});
    line->addGroup(brushes);
    line->addGroup(group(&panels, {{QStringLiteral("Colours"), textContent(QStringLiteral("A tall panel: the line scrolls."), 220)}}));
    row->addWidget(line, 0, Qt::AlignTop);
    row->addWidget(new ShadowPanel, 0, Qt::AlignTop);
    row->addStretch(1);

    // The whole widget tree is rescaled before the window is shown and sized, so adjustSize works
    // from the scaled sizes.
    StyleManager::RescaleWidget(&window, scale, true);
    window.show();
    window.adjustSize();
    // Runs the pending show, layout and paint events so that mapToGlobal below sees the group's
    // final place.
    QApplication::processEvents();

    // A floating dock carried over the gap above the brush group lights the
    // line's drop zone there.
    FloatingDock carried;
    carried.addGroup(group(&panels, {{QStringLiteral("Carried"), textContent(QString())}}));
    // The line is registered only for the drop-zone request and the grab. It is removed right
    // after the grab, before the file is written.
    Docking::sDockList.addDock(line);
    // The point is the horizontal centre of the brush group, 2 pixels below its top, mapped to
    // global coordinates. For a group 260 wide this is local (130, 2).
    emit carried.showDockZone(brushes->mapToGlobal(QPoint(brushes->width() / 2, 2)), DockGroups, AllDockAreas);
    QApplication::processEvents();

    const QString file =
        QDir(folder).filePath(QStringLiteral("%1-%2-kit.png").arg(styleName).arg(qRound(scale * 100)));
    // The grab happens before the line is removed from the dock list, so the lit zone is still
    // shown.
    const QPixmap shot = window.grab();
    Docking::sDockList.removeDock(line);
    // The result follows the header's convention: 0 when the PNG was written, 1 otherwise.
    return writeGalleryPng(shot.toImage(), file) ? 0 : 1;
}
