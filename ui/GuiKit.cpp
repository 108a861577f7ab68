/*
 * Paints a rounded drop shadow out of gradient-filled squares and strips, supplies the Roboto
 * application font, and provides a layout item that carries a line dock rectangle, along with the
 * routine that turns such items into separator lines. The two spin boxes share one scheme through
 * Detail::SpinHold. A mouse press starts a hold before the base class can step the value, and
 * valueChanged is echoed as ButtonReleased only while no hold is active. The hold ends on the
 * release of the last mouse button or, through event(), when Detail::endsPress sees that the
 * release can no longer come. Ending a hold emits once, and only if the value moved.
 */
#include "GuiKit.h"

#include <QBrush>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Selvo {
namespace GUI {

namespace {

// Where the fading starts between the solid part and the transparent end,
// as fractions of the fading stretch, and the opacity left at each.
constexpr double kFadeNearStop = 0.2;
constexpr double kFadeFarStop = 0.8;
constexpr double kFadeNearOpacity = 0.9;
constexpr double kFadeFarOpacity = 0.1;

// Opaque black with only the alpha changed; every caller passes a fraction inside 0..1 because the
// opacity is clamped before use.
QColor shadowColor(double alpha)
{
    QColor color(Qt::black);
    color.setAlphaF(alpha);
    return color;
}

} // namespace

void drawDropShadowRounded(QPainter* painter, const QRect& rect, int shadowWidth, int radius,
                           double opacity)
{
    const int s = shadowWidth;
    const int r = radius;
    // Without extent the gradients would divide by zero; negative lengths
    // describe no shadow at all.
    if (!painter || s < 0 || r < 0 || s + r <= 0)
        return;
    const double a = std::isnan(opacity) ? 0.0 : std::min(1.0, std::max(0.0, opacity));
    // n is the reach of each corner square from its centre: r pixels of solid shadow followed by s
    // pixels of fade.
    const int n = s + r;
    // Offset of the shadow from the rectangle's top and left edges; with s = 10, o = 10 / 2 + 2 =
    // 7.
    const int o = s / 2 + 2;
    // f is where the solid part of the radial gradient ends. With s = 10 and r = 6, n = 16 and f =
    // 0.375, so the stops below fall at 0.375, 0.5, 0.875 and 1.0.
    const double f = double(r) / double(n);
    const int x1 = rect.left();
    const int y1 = rect.top();
    const int x2 = rect.right();
    const int y2 = rect.bottom();

    const QColor c0 = shadowColor(a);
    const QColor c1 = shadowColor(kFadeNearOpacity * a);
    const QColor c2 = shadowColor(kFadeFarOpacity * a);
    const QColor c3 = shadowColor(0.0);

    // Centre and focal point are reset by every corner call, so the origin given here is always
    // overwritten.
    QRadialGradient radial(QPointF(0.0, 0.0), double(n));
    radial.setColorAt(0.0, c0);
    radial.setColorAt(f, c0);
    radial.setColorAt(f + kFadeNearStop * (1.0 - f), c1);
    radial.setColorAt(f + kFadeFarStop * (1.0 - f), c2);
    radial.setColorAt(1.0, c3);

    // Its stops are fractions of the s-pixel fade alone, since strips carry no solid part; start
    // and final stop are set per strip.
    QLinearGradient linear;
    linear.setColorAt(0.0, c0);
    linear.setColorAt(kFadeNearStop, c1);
    linear.setColorAt(kFadeFarStop, c2);
    linear.setColorAt(1.0, c3);

    // A rectangle too small for its strips leaves them out rather than
    // painting a turned-over strip.
    auto fill = [painter](const QRect& piece, const QGradient& gradient) {
        if (piece.isValid())
            painter->fillRect(piece, QBrush(gradient));
    };
    // Both lambdas change the one shared gradient before filling; QBrush copies the gradient when
    // it is built, so each piece is painted with the settings of its own call.
    auto corner = [&](const QPoint& topLeft, const QPoint& centre) {
        radial.setCenter(centre);
        radial.setFocalPoint(centre);
        fill(QRect(topLeft, topLeft + QPoint(n - 1, n - 1)), radial);
    };
    auto strip = [&](const QRect& piece, const QPoint& from, const QPoint& to) {
        linear.setStart(from);
        linear.setFinalStop(to);
        fill(piece, linear);
    };

    // Top-right, bottom-right and bottom-left corners, each centred on the
    // corner that touches the rectangle.
    corner(QPoint(x2 + 1 - r, y1 + o), QPoint(x2 + 1 - r, y1 + o + n - 1));
    // Bottom-right corner: the square begins r pixels inside the rectangle at its centre, so its
    // solid quarter disc lies under the rounded corner and the fade runs outwards to the right and
    // down.
    corner(QPoint(x2 + 1 - r, y2 + 1 - r), QPoint(x2 + 1 - r, y2 + 1 - r));
    corner(QPoint(x1 + o, y2 + 1 - r), QPoint(x1 + o + n - 1, y2 + 1 - r));
    // Bottom edge fading downwards, right edge fading to the right.
    strip(QRect(QPoint(x1 + o + n, y2 + 1), QPoint(x2 - r, y2 + 1 + s)), QPoint(x1 + o + n, y2 + 1),
          QPoint(x1 + o + n, y2 + 1 + s));
    // Each strip runs exactly between two corner squares, from one past the end of the first (o +
    // n) to one before the start of the next (x2 + 1 - r or y2 + 1 - r); its gradient spans the s
    // pixels outside the edge.
    strip(QRect(QPoint(x2 + 1, y1 + o + n), QPoint(x2 + 1 + s, y2 - r)), QPoint(x2 + 1, y1 + o + n),
          QPoint(x2 + 1 + s, y1 + o + n));
}

QFont getRobotoFont()
{
    // The family name is set once, thread-safely; the registration itself
    // happens on the GUI thread like every use of the font database.
    static QString family = QStringLiteral("Roboto");
    // An empty style list means the font database does not know the family, so the faces are
    // registered; the check runs on every call.
    if (QFontDatabase().styles(family).isEmpty()) {
        const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Bold.ttf"));
        // If loading the regular face failed, regular is -1, the family list is empty and value(0)
        // gives an empty string, so the name stays "Roboto".
        const QString registered = QFontDatabase::applicationFontFamilies(regular).value(0);
        if (!registered.isEmpty())
            family = registered;
    }
    return QFont(family, -1, -1, false);
}

// The widget is held in a QPointer: once it is deleted, the item behaves as a widgetless one and
// answers from its line dock rectangle.
MainWindowItem::MainWindowItem(QWidget* widget, const QRect& lineDockRect)
    : m_widget(widget), m_lineDockRect(lineDockRect)
{
}

QRect MainWindowItem::lineDockRect() const
{
    return m_lineDockRect;
}

void MainWindowItem::setLineDockRect(const QRect& rect)
{
    m_lineDockRect = rect;
}

QSize MainWindowItem::sizeHint() const
{
    return m_widget ? m_widget->sizeHint() : m_lineDockRect.size();
}

QSize MainWindowItem::minimumSize() const
{
    // The larger of the widget's minimum size hint and its explicit minimum in each dimension;
    // without a widget, an invalid QSize of -1 by -1.
    return m_widget ? m_widget->minimumSizeHint().expandedTo(m_widget->minimumSize()) : QSize();
}

QSize MainWindowItem::maximumSize() const
{
    return m_widget ? m_widget->maximumSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

Qt::Orientations MainWindowItem::expandingDirections() const
{
    return Qt::Vertical | Qt::Horizontal;
}

void MainWindowItem::setGeometry(const QRect& rect)
{
    // The rectangle is stored even without a widget, so geometry() returns the last rectangle set.
    m_geometry = rect;
    if (m_widget)
        m_widget->setGeometry(rect);
}

QRect MainWindowItem::geometry() const
{
    return m_geometry;
}

bool MainWindowItem::isEmpty() const
{
    if (m_widget)
        return m_widget->isHidden();
    return !m_lineDockRect.isValid();
}

QWidget* MainWindowItem::widget()
{
    return m_widget.data();
}

QVector<QLine> dockSeparatorLines(const QList<QLayoutItem*>& top, const QList<QLayoutItem*>& bottom,
                                  const QList<QLayoutItem*>& left, const QList<QLayoutItem*>& right)
{
    QVector<QLine> lines;
    const QList<QLayoutItem*>* const lists[] = {&top, &bottom, &left, &right};
    int count = 0;
    // The longest list sets how many indexes are visited; shorter lists are simply passed over
    // beyond their ends.
    for (const auto* list : lists)
        count = std::max(count, list->size());
    for (int i = 0; i < count; ++i) {
        for (int which = 0; which < 4; ++which) {
            // QList::value returns a null pointer past the end, and dynamic_cast of null or of
            // another item type yields null, so both are skipped.
            auto* item = dynamic_cast<MainWindowItem*>(lists[which]->value(i));
            if (!item || item->isEmpty())
                continue;
            const QRect r = item->lineDockRect();
            const QWidget* widget = item->widget();
            const QMargins m = widget ? widget->contentsMargins() : QMargins();
            const QLine topEdge(r.topLeft(), r.topRight());
            const QLine bottomEdge(r.bottomLeft(), r.bottomRight());
            const QLine leftEdge(r.topLeft(), r.bottomLeft());
            const QLine rightEdge(r.topRight(), r.bottomRight());
            // Indexes 0 and 1 are the top and bottom lists, whose main lines run horizontally.
            if (which < 2) {
                lines << topEdge << bottomEdge;
                if (m.left() > 0)
                    lines << leftEdge;
                if (m.right() > 0)
                    lines << rightEdge;
            } else {
                lines << leftEdge << rightEdge;
                if (m.top() > 0)
                    lines << topEdge;
                if (m.bottom() > 0)
                    lines << bottomEdge;
            }
        }
    }
    return lines;
}

namespace Detail {

bool endsPress(const QWidget& widget, const QEvent& event)
{
    switch (event.type()) {
    case QEvent::Hide:
    case QEvent::FocusOut:
        return true;
    case QEvent::EnabledChange:
        // EnabledChange also arrives when the widget becomes enabled again; only the change to
        // disabled ends a press.
        return !widget.isEnabled();
    default:
        return false;
    }
}

} // namespace Detail

TrueSpinBox::TrueSpinBox(QWidget* parent) : QSpinBox(parent)
{
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &TrueSpinBox::onValueChanged);
}

void TrueSpinBox::onValueChanged(int v)
{
    // While held, whether by a press or by setHeld, changes are swallowed. A hold begun by setHeld
    // never reports on its own, because release acts only after a press.
    if (!m_hold.held())
        emit ButtonReleased(v);
}

// The hold starts before the base class steps the value for a pressed
// arrow, and ends once every button is up.
void TrueSpinBox::mousePressEvent(QMouseEvent* event)
{
    m_hold.press(value());
    QSpinBox::mousePressEvent(event);
}

void TrueSpinBox::mouseReleaseEvent(QMouseEvent* event)
{
    QSpinBox::mouseReleaseEvent(event);
    // Releasing one of several pressed buttons keeps the hold; only when no button remains down is
    // it ended and a moved value reported. A press made while code already holds the box was
    // ignored, so its release reports nothing.
    if (event->buttons() == Qt::NoButton && m_hold.release(value()))
        emit ButtonReleased(value());
}

// The base class stops an arrow's auto-repeat on these events first, so the
// value is final when the lost press is reported.
bool TrueSpinBox::event(QEvent* event)
{
    const bool handled = QSpinBox::event(event);
    // release acts only on a pending press, so a FocusOut followed by a Hide reports at most once.
    Detail::endLostPress(*this, m_hold, *event);
    return handled;
}

TrueSpinBoxDbl::TrueSpinBoxDbl(QWidget* parent) : QDoubleSpinBox(parent)
{
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &TrueSpinBoxDbl::onValueChanged);
}

void TrueSpinBoxDbl::onValueChanged(double v)
{
    // Same rule as the integer box: changes are echoed only while not held.
    if (!m_hold.held())
        emit ButtonReleased(v);
}

void TrueSpinBoxDbl::mousePressEvent(QMouseEvent* event)
{
    m_hold.press(value());
    QDoubleSpinBox::mousePressEvent(event);
}

void TrueSpinBoxDbl::mouseReleaseEvent(QMouseEvent* event)
{
    QDoubleSpinBox::mouseReleaseEvent(event);
    // As in the integer box, the hold ends only when the last button is up.
    if (event->buttons() == Qt::NoButton && m_hold.release(value()))
        emit ButtonReleased(value());
}

bool TrueSpinBoxDbl::event(QEvent* event)
{
    const bool handled = QDoubleSpinBox::event(event);
    Detail::endLostPress(*this, m_hold, *event);
    return handled;
}

} // namespace GUI
} // namespace Selvo
