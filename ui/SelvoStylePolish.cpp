// The skinned style's work outside geometry and drawing proper: preparing
// widgets for the style and undoing it, the resize bookkeeping of top-level
// windows, the animation of busy progress bars, standard icons from the
// style's own artwork, icon pixmaps for disabled widgets and item text.

#include "BaseStyle.h"
#include "Palette.h"
#include "PolishConstants.h"
#include "PolishSteps.h"
#include "StyleIcons.h"
#include "StyleManager.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSplitterHandle>
#include <QStyleOption>
#include <QTabBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

#include <algorithm>

namespace Selvo {
namespace Style {

namespace PolishSteps {

// Widgets that show hover feedback. Tool buttons get hover at polish but
// keep it at unpolish (the attribute matters to Qt's own auto-raise too).
bool showsHover(const QWidget* widget, bool withToolButtons)
{
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QGroupBox*>(widget) ||
        qobject_cast<const QSplitterHandle*>(widget) || qobject_cast<const QTabBar*>(widget) ||
        qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QSlider*>(widget) ||
        qobject_cast<const QSizeGrip*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
        qobject_cast<const QRadioButton*>(widget))
        return true;
    if (withToolButtons && qobject_cast<const QToolButton*>(widget))
        return true;
    for (const char* className : Polish::HoverClassNames) {
        if (widget->inherits(className))
            return true;
    }
    return false;
}

bool isToolBarOrChild(const QWidget* widget)
{
    return qobject_cast<const QToolBar*>(widget) || qobject_cast<const QToolBar*>(widget->parentWidget());
}

void polishTopBar(QWidget* widget, const ExtendedPalette& colours)
{
    widget->setContentsMargins(0, 0, 0, 0);
    if (auto* frame = qobject_cast<QFrame*>(widget))
        frame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    QPalette palette = widget->palette();
    const QColor background = colours.getColor(Skin::TopBarBackground, palette.color(QPalette::Window));
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        palette.setColor(g, QPalette::Window, background);
        palette.setColor(g, QPalette::WindowText, Qt::white);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void polishButtonIcon(QAbstractButton* button, const QString& shape)
{
    const QString iconName = button->property(selvoIconProperty).toString();
    if (iconName.isEmpty())
        return;
    if (button->icon().isNull())
        button->setIcon(iconByPrefix(iconName, button->property(selvoIconSizeProperty).toSize()));
    if (!button->icon().isNull() && !shape.isEmpty()) {
        const QSize probe(Polish::IconProbeSize, Polish::IconProbeSize);
        button->setIconSize(button->icon().actualSize(probe, QIcon::Normal, QIcon::Off));
    }
}

} // namespace PolishSteps

namespace {

const char* standardIconName(QStyle::StandardPixmap pixmap)
{
    for (const auto& entry : StandardIcons::Table) {
        if (entry.pixmap == pixmap)
            return entry.name;
    }
    return nullptr;
}

int greyValue(const QColor& colour)
{
    return ItemText::RedWeight * colour.red() + ItemText::GreenWeight * colour.green() +
           ItemText::BlueWeight * colour.blue();
}

} // namespace

using namespace PolishSteps;

void SelvoStyle::polish(QWidget* widget)
{
    BaseStyle::polish(widget);
    if (!widget)
        return;
    const QString shape = widget->property(selvoShapeProperty).toString();
    if (shape == QLatin1String(selvoShapeTopBar))
        polishTopBar(widget, *extendedPalette());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        polishButtonIcon(button, shape);
    if (showsHover(widget, true))
        widget->setAttribute(Qt::WA_Hover, true);
    polishBars(widget);
}

void SelvoStyle::unpolish(QWidget* widget)
{
    if (widget) {
        if (showsHover(widget, false))
            widget->setAttribute(Qt::WA_Hover, false);
        unpolishBars(widget);
    }
    BaseStyle::unpolish(widget);
}

void SelvoStyle::polishBars(QWidget* widget)
{
    if (qobject_cast<QMenuBar*>(widget) || isToolBarOrChild(widget))
        widget->setBackgroundRole(QPalette::Window);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        bar->installEventFilter(this);
        // A bar that is already on screen (the style changed under it) sends
        // no show event to this style: it is listed now.
        if (bar->isVisible())
            watchBusyBar(bar);
    }
    StyleManager::RescaleWidget(widget, false);
}

void SelvoStyle::unpolishBars(QWidget* widget)
{
    if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QToolBox*>(widget) || isToolBarOrChild(widget))
        widget->setBackgroundRole(QPalette::Button);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        bar->removeEventFilter(this);
        // Without the filter the style would never hear of the bar's
        // destruction; a listed bar would be a dangling pointer at the
        // next animation tick.
        forgetBusyBar(bar);
    }
}

void SelvoStyle::polish(QApplication* app)
{
    StyleManager::RescaleApplicationFont(app);
    BaseStyle::polish(app);
}

void SelvoStyle::unpolish(QApplication* app)
{
    BaseStyle::unpolish(app);
}

void SelvoStyle::polish(QPalette& palette)
{
    BaseStyle::polish(palette);
}

bool SelvoStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched || !event)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !qobject_cast<QMainWindow*>(widget) &&
                !widget->inherits(Polish::KitMainWindowClass)) {
                widget->setProperty(Polish::LastWindowScaleProperty, m_scale);
                widget->setProperty(Polish::LastWindowRectProperty, widget->geometry());
            }
        }
        break;
    case QEvent::Show:
        if (auto* bar = qobject_cast<QProgressBar*>(watched))
            watchBusyBar(bar);
        break;
    case QEvent::Hide:
    case QEvent::Destroy:
        // A destroyed bar is no progress bar any more by now (only its
        // QWidget part is left): it is recognised by address alone.
        forgetBusyBar(watched);
        break;
    default:
        break;
    }
    return false;
}

void SelvoStyle::watchBusyBar(QProgressBar* bar)
{
    if (!m_busyBars.contains(bar))
        m_busyBars.append(bar);
    if (m_busyBars.size() == 1 && m_animationTimer == 0) {
        m_animationClock.start();
        m_animationTimer = startTimer(Busy::FrameMs);
    }
}

void SelvoStyle::forgetBusyBar(const QObject* object)
{
    if (m_busyBars.isEmpty())
        return;
    m_busyBars.erase(std::remove_if(m_busyBars.begin(), m_busyBars.end(),
                                    [object](QProgressBar* bar) { return static_cast<QObject*>(bar) == object; }),
                     m_busyBars.end());
    if (m_busyBars.isEmpty() && m_animationTimer != 0) {
        killTimer(m_animationTimer);
        m_animationTimer = 0;
    }
}

void SelvoStyle::timerEvent(QTimerEvent* event)
{
    if (!event)
        return;
    if (m_animationTimer != 0 && event->timerId() == m_animationTimer) {
        m_animationStep = static_cast<int>(m_animationClock.elapsed() / Busy::FrameMs);
        for (QProgressBar* bar : qAsConst(m_busyBars)) {
            if (bar->minimum() == 0 && bar->maximum() == 0)
                bar->update();
        }
    }
    event->ignore();
}

QIcon SelvoStyle::standardIcon(StandardPixmap standardPixmap, const QStyleOption* option,
                               const QWidget* widget) const
{
    if (const char* name = standardIconName(standardPixmap)) {
        const QIcon icon = iconByPrefix(QLatin1String(name), QSize(-1, -1));
        if (!icon.isNull()) {
            // The button keeps the name, so that its icon follows later
            // style and scale changes (see polish).
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                const_cast<QAbstractButton*>(button)->setProperty(selvoIconProperty, QString::fromLatin1(name));
            return icon;
        }
    }
    return BaseStyle::standardIcon(standardPixmap, option, widget);
}

QPixmap SelvoStyle::generatedIconPixmap(QIcon::Mode iconMode, const QPixmap& pixmap,
                                        const QStyleOption* option) const
{
    // The common style reads the option's palette for disabled and selected
    // pixmaps; without an option the application palette stands in, as Qt's
    // own icon engines pass it.
    QStyleOption fallback;
    if (!option) {
        fallback.palette = QGuiApplication::palette();
        option = &fallback;
    }
    // A fake-disabled palette shows disabled text like active text: its
    // icons stay ungreyed too.
    if (iconMode == QIcon::Disabled &&
        option->palette.color(QPalette::Active, QPalette::WindowText) ==
            option->palette.color(QPalette::Disabled, QPalette::WindowText))
        iconMode = QIcon::Active;
    return BaseStyle::generatedIconPixmap(iconMode, pixmap, option);
}

void SelvoStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                              const QString& text, QPalette::ColorRole textRole) const
{
    if (!painter || text.isEmpty())
        return;
    const QPen callerPen = painter->pen();
    // Roles outside the palette's table count as no role.
    const bool hasRole = textRole != QPalette::NoRole && textRole >= 0 && textRole < QPalette::NColorRoles;
    if (hasRole) {
        painter->setPen(QPen(pal.brush(pal.currentColorGroup(), textRole), callerPen.widthF(), Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
    }
    const QRect textRect = rect.adjusted(0, -ItemText::Raise, 0, 0);

    if (!enabled) {
        if (proxy()->styleHint(SH_DitherDisabledText, nullptr, nullptr)) {
            QRect bounds;
            painter->drawText(textRect, flags, text, &bounds);
            painter->fillRect(bounds, QBrush(painter->background().color(), Qt::Dense5Pattern));
            painter->setPen(callerPen);
            return;
        }
        if (proxy()->styleHint(SH_EtchDisabledText, nullptr, nullptr)) {
            const QPen textPen = painter->pen();
            // Without a role the text's own pen colour decides.
            const QColor textColour = hasRole ? pal.color(QPalette::Inactive, textRole) : textPen.color();
            const QColor etch = greyValue(textColour) < ItemText::DarkBelow
                                    ? pal.color(QPalette::Light)
                                    : QColor(ItemText::EtchGrey, ItemText::EtchGrey, ItemText::EtchGrey);
            painter->setPen(etch);
            const double offset = (m_scale - 1.0) * ItemText::EtchScaleFactor + ItemText::EtchBaseOffset;
            painter->drawText(QRectF(textRect).translated(offset, offset), flags, text);
            painter->setPen(textPen);
        }
    }
    painter->drawText(textRect, flags, text);
    painter->setPen(callerPen);
}

} // namespace Style
} // namespace Selvo
