/*
 * Draws one PNG page that shows each complex control of the application style with the rectangles
 * of its parts outlined in colour and listed in a legend with their coordinates. rows() builds the
 * captioned panels, each a function that draws its control at the origin and appends a Part for
 * each sub-control rectangle it asks the style for. drawPanel() runs one panel, outlines its
 * parts, writes the legend and returns the height used. renderPage() first runs every panel
 * clipped on a 1 x 1 image to learn the heights, then draws the rows down a page of that height,
 * repeating mirrored rows right to left in a second column. writeGeometryPage() names the file
 * from the style and scale and returns 0 on success, 1 on failure.
 */
#include "GeometryPages.h"

#include "BaseStyle.h"
#include "GalleryFiles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Unscaled sizes of the page; the scale multiplies them.
constexpr int kMargin = 16;
constexpr int kCaptionHeight = 22;
// The page is two panel columns wide plus three margins: 2 x 330 + 3 x 16 = 708 pixels at scale 1.
constexpr int kPanelWidth = 330;
constexpr int kLegendItemWidth = 160;
constexpr int kLegendRowHeight = 16;
constexpr int kSwatch = 10;
constexpr int kRowGap = 14;

// One outlined part: its name and the colour of its outline.
struct Part {
    const char* name;
    QColor color;
    // In the control's own coordinates; an invalid rectangle is not outlined and is listed as
    // "(none)".
    QRect rect;
};

// What a control's panel draws: the control through the style, then the
// rectangles of its parts.
struct Panel {
    QSize size; // of the control, scaled
    // Called with the control's rectangle at the origin and the direction to lay it out in; it
    // draws the control and appends its parts.
    std::function<void(QPainter*, QStyle*, const QRect&, Qt::LayoutDirection, std::vector<Part>&)> draw;
};

struct Row {
    const char* caption;
    Panel panel;
    bool mirrored; // also shown right to left
};

const QColor kRed(220, 40, 40);
const QColor kGreen(20, 150, 60);
const QColor kBlue(30, 90, 220);
const QColor kOrange(235, 140, 0);
const QColor kMagenta(200, 40, 200);
const QColor kTeal(0, 150, 160);

// An option for drawing without a widget: enabled and active, in the given direction, with the
// application's palette and the painter's font metrics.
template <class T>
T optionFor(const QRect& rect, Qt::LayoutDirection direction, const QPainter* painter)
{
    T option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.direction = direction;
    option.palette = QApplication::palette();
    option.fontMetrics = painter->fontMetrics();
    return option;
}

std::vector<Row> rows(double scale)
{
    // Scaled sizes are truncated: at scale 1.5, px(45) gives 67.
    const auto px = [scale](int x) { return static_cast<int>(x * scale); };
    QStyle* style = QApplication::style();
    std::vector<Row> list;

    {
        QStyleOptionSpinBox probe;
        probe.frame = true;
        // The height is what the style makes of a framed spin box around content 40 wide and 0
        // high, so the panel takes the style's own height for it.
        const int height = style->sizeFromContents(QStyle::CT_SpinBox, &probe, QSize(px(40), 0)).height();
        list.push_back({"Spin box: edit field, up, down", {QSize(px(120), height),
            [](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
                auto option = optionFor<QStyleOptionSpinBox>(r, d, p);
                option.frame = true;
                option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
                option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                                     QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
                option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                s->drawComplexControl(QStyle::CC_SpinBox, &option, p);
                parts.push_back({"edit field", kBlue, s->subControlRect(QStyle::CC_SpinBox, &option,
                                                                         QStyle::SC_SpinBoxEditField)});
                parts.push_back({"up", kRed, s->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp)});
                parts.push_back(
                    {"down", kGreen, s->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown)});
            }},
            true});
    }
    {
        QStyleOptionComboBox probe;
        // The same for a combo box around content of 100 x 14, scaled.
        const int height = style->sizeFromContents(QStyle::CT_ComboBox, &probe, QSize(px(100), px(14))).height();
        list.push_back({"Combo box: edit field, arrow", {QSize(px(160), height),
            [](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
                auto option = optionFor<QStyleOptionComboBox>(r, d, p);
                option.currentText = QStringLiteral("Impasto");
                option.subControls = QStyle::SC_All;
                // Drawn from its pieces: the common style has no whole
                // combo-box drawing of its own.
                QStyleOptionButton panel;
                // Only the common QStyleOption fields (rect, state, direction, palette, font
                // metrics) are copied into the button option.
                static_cast<QStyleOption&>(panel) = option;
                s->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, p);
                s->drawControl(QStyle::CE_ComboBoxLabel, &option, p);
                QStyleOption arrow = option;
                // The arrow is drawn in the rectangle the style gives for the combo box's arrow
                // part, the same one outlined below.
                arrow.rect = s->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow);
                s->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, p);
                parts.push_back({"edit field", kBlue, s->subControlRect(QStyle::CC_ComboBox, &option,
                                                                         QStyle::SC_ComboBoxEditField)});
                parts.push_back(
                    {"arrow", kRed, s->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow)});
            }},
            true});
    }
    const auto scrollBar = [](Qt::Orientation orientation) {
        // Both bars span 0..100 with the slider at 30 and a page step of 25, and list all six of
        // their parts.
        return [orientation](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
            auto option = optionFor<QStyleOptionSlider>(r, d, p);
            option.orientation = orientation;
            if (orientation == Qt::Horizontal)
                option.state |= QStyle::State_Horizontal;
            option.minimum = 0;
            option.maximum = 100;
            option.pageStep = 25;
            option.sliderPosition = option.sliderValue = 30;
            option.subControls = QStyle::SC_All;
            s->drawComplexControl(QStyle::CC_ScrollBar, &option, p);
            const struct {
                const char* name;
                QColor color;
                QStyle::SubControl sc;
            } list[] = {{"groove", kTeal, QStyle::SC_ScrollBarGroove},
                        {"sub-page", kOrange, QStyle::SC_ScrollBarSubPage},
                        {"add-page", kMagenta, QStyle::SC_ScrollBarAddPage},
                        {"sub-line", kRed, QStyle::SC_ScrollBarSubLine},
                        {"add-line", kGreen, QStyle::SC_ScrollBarAddLine},
                        {"slider", kBlue, QStyle::SC_ScrollBarSlider}};
            // The rectangles are asked for after drawing, from the same option, so they match what
            // was drawn.
            for (const auto& part : list)
                parts.push_back({part.name, part.color, s->subControlRect(QStyle::CC_ScrollBar, &option, part.sc)});
        };
    };
    // The bar's thickness comes from the style's metric and is not scaled again by px.
    const int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    list.push_back({"Horizontal scroll bar (pages meet under the slider)",
                    {QSize(px(260), extent), scrollBar(Qt::Horizontal)}, true});
    list.push_back({"Vertical scroll bar", {QSize(extent, px(150)), scrollBar(Qt::Vertical)}, false});

    const auto slider = [](Qt::Orientation orientation, QSlider::TickPosition ticks) {
        return [orientation, ticks](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d,
                                    std::vector<Part>& parts) {
            auto option = optionFor<QStyleOptionSlider>(r, d, p);
            option.orientation = orientation;
            if (orientation == Qt::Horizontal)
                option.state |= QStyle::State_Horizontal;
            option.tickPosition = ticks;
            // An interval of 10 over 0..100 gives 11 ticks, with the handle at 40.
            option.tickInterval = 10;
            option.minimum = 0;
            option.maximum = 100;
            option.sliderPosition = option.sliderValue = 40;
            option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
            s->drawComplexControl(QStyle::CC_Slider, &option, p);
            parts.push_back({"groove", kTeal, s->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove)});
            parts.push_back({"handle", kBlue, s->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle)});
        };
    };
    list.push_back({"Slider, ticks below", {QSize(px(220), px(44)), slider(Qt::Horizontal, QSlider::TicksBelow)},
                    false});
    list.push_back({"Slider without ticks, vertical slider", {QSize(px(220), px(120)),
        [slider, px](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
            // A 150 x 30 horizontal slider at the top-left and, 170 pixels along, a 30-wide
            // vertical one of the panel's full height.
            slider(Qt::Horizontal, QSlider::NoTicks)(p, s, QRect(r.topLeft(), QSize(px(150), px(30))), d, parts);
            std::vector<Part> vertical;
            slider(Qt::Vertical, QSlider::NoTicks)(p, s, QRect(r.left() + px(170), r.top(), px(30), r.height()), d,
                                                  vertical);
            parts.insert(parts.end(), vertical.begin(), vertical.end());
            // The horizontal slider pushed two parts, so erasing from the third removes the
            // vertical ones again; both sliders share the legend's groove and handle entries.
            parts.erase(parts.begin() + 2, parts.end()); // one legend for both
            // The vertical slider's parts are outlined here with the same colours, since
            // drawPanel() only outlines the parts that remain.
            for (const Part& part : vertical) {
                p->setPen(part.color);
                p->drawRect(part.rect.adjusted(0, 0, -1, -1));
            }
        }},
        false});

    list.push_back({"Group box: check box, label, frame, contents", {QSize(px(260), px(90)),
        [](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
            // A QGroupBox is passed as the widget for drawing and for every rectangle, carrying
            // the application's font.
            QGroupBox box;
            box.setFont(QApplication::font());
            auto option = optionFor<QStyleOptionGroupBox>(r, d, p);
            option.text = QStringLiteral("Relief");
            option.textAlignment = Qt::AlignLeft;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxCheckBox |
                                 QStyle::SC_GroupBoxContents;
            // The check box is drawn checked.
            option.state |= QStyle::State_On;
            option.lineWidth = 1;
            s->drawComplexControl(QStyle::CC_GroupBox, &option, p, &box);
            const struct {
                const char* name;
                QColor color;
                QStyle::SubControl sc;
            } list[] = {{"frame", kTeal, QStyle::SC_GroupBoxFrame},
                        {"contents", kOrange, QStyle::SC_GroupBoxContents},
                        {"check box", kRed, QStyle::SC_GroupBoxCheckBox},
                        {"label", kBlue, QStyle::SC_GroupBoxLabel}};
            for (const auto& part : list)
                parts.push_back({part.name, part.color, s->subControlRect(QStyle::CC_GroupBox, &option, part.sc, &box)});
        }},
        true});

    list.push_back({"Tab: buttons, icon, text", {QSize(px(200), px(30)),
        [px](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection d, std::vector<Part>& parts) {
            auto option = optionFor<QStyleOptionTab>(r, d, p);
            option.shape = QTabBar::RoundedNorth;
            option.text = QStringLiteral("Brushes");
            option.leftButtonSize = QSize(px(16), px(16));
            option.rightButtonSize = QSize(px(16), px(16));
            QPixmap picture(px(16), px(16));
            picture.fill(kOrange);
            option.icon = QIcon(picture);
            option.iconSize = picture.size();
            option.state |= QStyle::State_Selected;
            s->drawControl(QStyle::CE_TabBarTab, &option, p);
            // The button and text rectangles come from the style's sub-element rectangles for a
            // selected north tab with 16 x 16 buttons and icon.
            parts.push_back({"left button", kRed, s->subElementRect(QStyle::SE_TabBarTabLeftButton, &option)});
            parts.push_back({"right button", kGreen, s->subElementRect(QStyle::SE_TabBarTabRightButton, &option)});
            parts.push_back({"text", kBlue, s->subElementRect(QStyle::SE_TabBarTabText, &option)});
            // The icon's rectangle is only known through SelvoStyle::tabLayout, so other styles
            // list no icon part.
            if (const auto* skin = qobject_cast<const Selvo::Style::SelvoStyle*>(s)) {
                QRect text;
                QRect icon;
                skin->tabLayout(&option, nullptr, &text, &icon);
                parts.push_back({"icon", kMagenta, icon});
            }
        }},
        true});

    list.push_back({"Size-grip pictures: normal, hovered, pressed, disabled (grip below the overhang)",
                    {QSize(px(300), px(60)),
        [px](QPainter* p, QStyle* s, const QRect& r, Qt::LayoutDirection, std::vector<Part>& parts) {
            const auto* skin = qobject_cast<const Selvo::Style::SelvoStyle*>(s);
            // Under any other style this panel draws nothing and has an empty legend.
            if (!skin)
                return;
            QStyleOption option;
            // The grip's size from the style, asked for with no content.
            const QSize grip = s->sizeFromContents(QStyle::CT_SizeGrip, &option, QSize());
            const struct {
                const char* name;
                const char* picture;
                QColor color;
                QStyle::State state;
            } pictures[] = {
                {"normal", "skin/statusbar-resizeico.png", kBlue, QStyle::State_Enabled},
                {"hovered", "skin/statusbar-resizeico-hover.png", kTeal, QStyle::State_Enabled | QStyle::State_MouseOver},
                {"pressed", "skin/statusbar-resizeico-clicked.png", kOrange, QStyle::State_Enabled | QStyle::State_Sunken},
                {"disabled", "skin/statusbar-resizeico-disabled.png", kMagenta, QStyle::State_None}};
            int x = r.left();
            for (const auto& entry : pictures) {
                QPixmap picture;
                // A picture that cannot be loaded is skipped without moving x, so the next one
                // takes its place.
                if (!skin->getPixmap(entry.picture, picture))
                    continue;
                // Each on a patch of the window colour, as a status bar shows it.
                const QRect patch(x, r.top(), picture.width() + px(16), r.height());
                p->fillRect(patch, QApplication::palette().color(QPalette::Window).darker(106));
                // Drawn by the style into the grip's own rectangle and clipped
                // to it, as a size grip widget shows it.
                const QRect gripRect(QPoint(patch.right() + 1 - grip.width(), patch.bottom() + 1 - grip.height()),
                                     grip);
                QStyleOptionSizeGrip gripOption;
                gripOption.rect = gripRect;
                gripOption.state = entry.state;
                gripOption.palette = QApplication::palette();
                p->save();
                p->setClipRect(gripRect);
                s->drawControl(QStyle::CE_SizeGrip, &gripOption, p);
                p->restore();
                parts.push_back({entry.name, entry.color, gripRect});
                // Three times larger beside it, pixel for pixel, with the
                // grip outlined.
                const int zoom = 3;
                // The enlarged picture starts 4 pixels, scaled, right of the patch, its bottom on
                // the panel's bottom.
                const QRect large(patch.right() + 1 + px(4), r.bottom() + 1 - zoom * picture.height(),
                                  zoom * picture.width(), zoom * picture.height());
                p->fillRect(large, QApplication::palette().color(QPalette::Window).darker(106));
                p->drawPixmap(large, picture);
                p->setPen(entry.color);
                // The grip's area, also three times larger, is outlined from the enlarged
                // picture's bottom-right corner.
                p->drawRect(QRect(large.right() + 1 - zoom * grip.width(), large.bottom() + 1 - zoom * grip.height(),
                                  zoom * grip.width(), zoom * grip.height())
                                .adjusted(0, 0, -1, -1));
                // The next picture starts 14 pixels, scaled, past the enlarged one.
                x = large.right() + 1 + px(14);
            }
        }},
        false});
    return list;
}

int legendHeight(const std::vector<Part>& parts, int panelWidth, double scale)
{
    // The same item count per legend line as drawPanel() uses: at scale 1, 330 / 160 gives 2, and
    // 5 parts take 3 lines, 48 pixels.
    const int perRow = std::max(1, panelWidth / static_cast<int>(kLegendItemWidth * scale));
    const int lines = (static_cast<int>(parts.size()) + perRow - 1) / perRow;
    return lines * static_cast<int>(kLegendRowHeight * scale);
}

// Draws a panel at top-left; returns its height.
int drawPanel(QPainter* painter, const Row& row, const QPoint& at, Qt::LayoutDirection direction, double scale,
              bool measureOnly)
{
    // When measuring, the panel is still drawn, under a 1 x 1 clip, because only drawing fills its
    // parts and the legend's height depends on their count.
    const auto px = [scale](int x) { return static_cast<int>(x * scale); };
    const int panelWidth = px(kPanelWidth);
    // Controls are laid out at the origin, as widgets lay out theirs.
    const QRect control(QPoint(0, 0), row.panel.size);
    std::vector<Part> parts;
    // The outer save undoes the translation before the legend, which is placed in page
    // coordinates.
    painter->save();
    painter->translate(at);
    {
        painter->save();
        if (measureOnly)
            painter->setClipRect(QRect(0, 0, 1, 1));
        row.panel.draw(painter, QApplication::style(), control, direction, parts);
        painter->restore();
    }
    if (!measureOnly) {
        painter->save();
        painter->setBrush(Qt::NoBrush);
        for (const Part& part : parts) {
            if (!part.rect.isValid())
                continue;
            painter->setPen(QPen(part.color, 1));
            // Shrunk by one pixel so the outline's right and bottom edges stay inside the part's
            // rectangle.
            painter->drawRect(part.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
    painter->restore();
    // The legend starts 6 pixels, scaled, below the control's bottom edge.
    const int legendTop = at.y() + control.bottom() + 1 + px(6);
    const int perRow = std::max(1, panelWidth / px(kLegendItemWidth));
    if (!measureOnly) {
        // Entries fill each legend line left to right, then move to the next line.
        for (size_t i = 0; i < parts.size(); ++i) {
            const int column = static_cast<int>(i) % perRow;
            const int line = static_cast<int>(i) / perRow;
            const QPoint corner(at.x() + column * px(kLegendItemWidth), legendTop + line * px(kLegendRowHeight));
            painter->fillRect(QRect(corner + QPoint(0, px(3)), QSize(px(kSwatch), px(kSwatch))), parts[i].color);
            const QString text = parts[i].rect.isValid()
                                     ? QStringLiteral("%1 %2,%3 %4x%5")
                                           .arg(QLatin1String(parts[i].name))
                                           .arg(parts[i].rect.x())
                                           .arg(parts[i].rect.y())
                                           .arg(parts[i].rect.width())
                                           .arg(parts[i].rect.height())
                                     : QStringLiteral("%1 (none)").arg(QLatin1String(parts[i].name));
            painter->setPen(QApplication::palette().color(QPalette::WindowText));
            painter->drawText(QRect(corner + QPoint(px(kSwatch + 3), 0), QSize(px(kLegendItemWidth - kSwatch - 4),
                                                                                px(kLegendRowHeight))),
                              Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    // The same height in both passes, because the parts are collected in both.
    return control.height() + px(6) + legendHeight(parts, panelWidth, scale);
}

QImage renderPage(double scale)
{
    const auto px = [scale](int x) { return static_cast<int>(x * scale); };
    const std::vector<Row> list = rows(scale);

    // First pass: measure.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    // The page's height starts with the top margin and adds, for each row, its caption, its panel
    // and the gap after it.
    int height = px(kMargin);
    std::vector<int> heights;
    {
        QPainter painter(&probe);
        painter.setFont(QApplication::font());
        for (const Row& row : list) {
            // Heights come from the left-to-right run only; a mirrored copy is drawn at the same y
            // beside it.
            const int panel = drawPanel(&painter, row, QPoint(0, 0), Qt::LeftToRight, scale, true);
            heights.push_back(panel);
            height += px(kCaptionHeight) + panel + px(kRowGap);
        }
    }
    const int width = 2 * px(kPanelWidth) + 3 * px(kMargin);
    // The bottom margin is added here, after the last row's gap.
    QImage image(width, height + px(kMargin), QImage::Format_ARGB32_Premultiplied);
    image.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    int y = px(kMargin);
    for (size_t i = 0; i < list.size(); ++i) {
        const Row& row = list[i];
        painter.setPen(QApplication::palette().color(QPalette::WindowText));
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.drawText(QRect(px(kMargin), y, width - 2 * px(kMargin), px(kCaptionHeight)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromLatin1(row.caption) +
                             (row.mirrored ? QStringLiteral("  —  left to right | right to left") : QString()));
        painter.restore();
        y += px(kCaptionHeight);
        drawPanel(&painter, row, QPoint(px(kMargin), y), Qt::LeftToRight, scale, false);
        if (row.mirrored)
            drawPanel(&painter, row, QPoint(2 * px(kMargin) + px(kPanelWidth), y), Qt::RightToLeft, scale, false);
        // The measured height places the next row, so both passes must give each panel the same
        // height.
        y += heights[i] + px(kRowGap);
    }
    return image;
}

} // namespace

int writeGeometryPage(const QString& folder, const QString& styleName, double scale)
{
    const QImage image = renderPage(scale);
    // The file is named from the style and the scale in percent: style "selvo" at scale 1.5 gives
    // "selvo-150-geometry.png".
    const QString file =
        QDir(folder).filePath(QStringLiteral("%1-%2-geometry.png").arg(styleName).arg(qRound(scale * 100)));
    return writeGalleryPng(image, file) ? 0 : 1;
}
