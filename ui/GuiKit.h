#pragma once

// Small widget utilities of the UI library: the soft drop shadow that popups
// and panels cast, the application font, the layout item that tells the
// styles where a line of docks sits, and two spin boxes that report a value
// once the user lets go of the mouse.

#include <QDoubleSpinBox>
#include <QFont>
#include <QLayoutItem>
#include <QLine>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSpinBox>
#include <QVector>

class QPainter;

namespace Selvo {
namespace GUI {

// Paints the shadow of a rounded rectangle along its right and bottom sides:
// solid black at the given opacity up to radius pixels from the corner
// centres, then fading to nothing over shadowWidth pixels. The shadow is
// shifted by shadowWidth / 2 + 2 from the rectangle's top and left and
// reaches radius pixels under its three shadowed corners; the caller paints
// the rectangle itself afterwards. Nothing is painted when the shadow has no
// extent (width and radius both 0) or either is negative; the opacity is
// clamped into 0..1 (NaN counts as 0).
void drawDropShadowRounded(QPainter* painter, const QRect& rect, int shadowWidth, int radius,
                           double opacity);

// The application font: the "Roboto" family at the default size and weight.
// The first call that finds no such family in the font database registers
// the library's Roboto regular and bold faces and keeps the family name
// they register under; later calls register nothing while that family is
// known.
QFont getRobotoFont();

// The layout item of a line of docks inside a main window's layout. It
// carries the rectangle of its line dock, read by the styles when they draw
// the separators between dock areas.
class MainWindowItem : public QLayoutItem {
public:
    explicit MainWindowItem(QWidget* widget = nullptr, const QRect& lineDockRect = QRect());

    QRect lineDockRect() const;
    void setLineDockRect(const QRect& rect);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;
    // With a widget: empty while the widget is hidden. Without one: empty
    // while the line dock rectangle is not valid.
    bool isEmpty() const override;
    QWidget* widget() override;

private:
    QPointer<QWidget> m_widget;
    QRect m_lineDockRect;
    QRect m_geometry;
};

// The separator lines beside the line docks of a main window's four dock
// areas, in drawing order. Every index that any of the four lists holds is
// visited; at each index the lists are taken in the order top, bottom, left,
// right, and an entry counts when it is a MainWindowItem that is not empty.
// Its line dock rectangle r gives, for top and bottom items, r's top and
// bottom edges, then its left edge when the item widget's left contents
// margin is above 0 and its right edge when the right margin is; for left
// and right items r's left and right edges, then the top and bottom edges by
// the top and bottom margins. An item without a widget has no margins.
QVector<QLine> dockSeparatorLines(const QList<QLayoutItem*>& top, const QList<QLayoutItem*>& bottom,
                                  const QList<QLayoutItem*>& left, const QList<QLayoutItem*>& right);

namespace Detail {
// The held state of a spin box: set by code or by a mouse press, and when
// set by a press, cleared by the release, which then tells whether the value
// moved meanwhile. A press whose release can no longer arrive (the box
// disabled or hidden, its focus or mouse grab taken away) ends the same way.
template <typename T>
class SpinHold {
public:
    bool held() const { return m_held; }
    void set(bool held)
    {
        m_held = held;
        m_pressed = false;
    }
    void press(T value)
    {
        if (m_held)
            return;
        m_held = true;
        m_pressed = true;
        m_valueAtPress = value;
    }
    // True when the release ends a hold that a press began and the value
    // differs from the one at the press.
    bool release(T value)
    {
        if (!m_pressed)
            return false;
        m_pressed = false;
        m_held = false;
        // Spin boxes round every value to their decimals, so an unchanged
        // value compares equal exactly.
        return value != m_valueAtPress;
    }

private:
    bool m_held = false;
    bool m_pressed = false;
    T m_valueAtPress{};
};

// Whether the event takes away the release of a press on the widget: the
// widget is disabled or hidden, or loses its focus (to another widget, a
// popup that grabs the mouse, or another window).
bool endsPress(const QWidget& widget, const QEvent& event);

// Ends box's press when event takes its release away; reports the value
// once if it moved while held.
template <typename Box, typename T>
void endLostPress(Box& box, SpinHold<T>& hold, const QEvent& event)
{
    if (endsPress(box, event) && hold.release(box.value()))
        emit box.ButtonReleased(box.value());
}
} // namespace Detail

// A spin box that repeats every value change as ButtonReleased, except while
// it is held: a mouse button pressed on it holds it (arrows auto-repeating,
// the value dragged), and releasing the button reports the value once if it
// changed meanwhile. Code may hold it as well.
class TrueSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TrueSpinBox(QWidget* parent = nullptr);

    bool isHeld() const { return m_hold.held(); }
    void setHeld(bool held) { m_hold.set(held); }

signals:
    void ButtonReleased(int value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void onValueChanged(int v);

private:
    Detail::SpinHold<int> m_hold;
};

// TrueSpinBox for double values.
class TrueSpinBoxDbl : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TrueSpinBoxDbl(QWidget* parent = nullptr);

    bool isHeld() const { return m_hold.held(); }
    void setHeld(bool held) { m_hold.set(held); }

signals:
    void ButtonReleased(double value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void onValueChanged(double v);

private:
    Detail::SpinHold<double> m_hold;
};

} // namespace GUI
} // namespace Selvo
