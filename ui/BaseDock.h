#pragma once

// Dockable tool panels: docks register with the global dock list; a floating
// dock dragged over a main window asks the list for the dock that would take
// it at the cursor, whose drop zone then lights up; lines of docks stack tab
// groups (TabBar.h) in a column that scrolls when it outgrows its height.

#include <QFlags>
#include <QLayout>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <utility>

class QScrollBar;

namespace Selvo {
namespace GUI {

class DockPanelGroup;
class FloatingDock;

// What a dock takes: single panels joining its tabs, or whole tab groups
// inserted into its line.
enum eDockType {
    NoDockType = 0x0,
    DockTabs = 0x1,
    DockGroups = 0x2,
};
Q_DECLARE_FLAGS(fDockType, eDockType)
Q_DECLARE_OPERATORS_FOR_FLAGS(fDockType)

// Where around or inside a dock the dragged dock would go.
enum eDockArea {
    NoDockArea = 0x0,
    LeftDockArea = 0x1,
    RightDockArea = 0x2,
    TopDockArea = 0x4,
    BottomDockArea = 0x8,
    CentreDockArea = 0x10,
    AllDockAreas = 0x1f,
};
Q_DECLARE_FLAGS(fDockArea, eDockArea)
Q_DECLARE_OPERATORS_FOR_FLAGS(fDockArea)

// A drop a dock offers for a cursor position.
struct PDockOptions {
    // The drop zone to light up, in the dock's own coordinates.
    QRect zoneRect;
    // The area the drop fills.
    fDockArea area = NoDockArea;
    // Where among the dock's items the dropped ones go (-1: at the end).
    int index = -1;
};

class BaseDock;

// The current drop target: the dock and the drop it offers. The dock is
// held weakly, as it may go away while a drag is under way.
using ActiveDock = std::shared_ptr<std::pair<QPointer<BaseDock>, std::shared_ptr<PDockOptions>>>;

// Root of every dock. A dock accepts some areas and dock types, offers drops
// at cursor positions and takes the docks dropped there; it owns the zone
// widget that lights up while it is the drop target.
class BaseDock : public QWidget {
    Q_OBJECT
public:
    explicit BaseDock(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BaseDock() override;

    // True when any of the requested areas is one this dock accepts.
    virtual bool acceptsAreas(fDockArea areas) const;
    virtual fDockType dockTypes() const;
    // The drop this dock offers at cursor (global coordinates) for the
    // dragged dock; empty when the point is no drop position. A plain dock
    // offers none.
    virtual std::shared_ptr<PDockOptions> dropOptions(const QPoint& cursor, fDockArea areas,
                                                      const FloatingDock* dragged) const;
    // Docks the sender (a floating dock) as the options say. A plain dock
    // takes nothing.
    virtual void takeDock(QObject* sender, const std::shared_ptr<PDockOptions>& options);

    fDockArea acceptedAreas() const { return m_areas; }
    void setAcceptedAreas(fDockArea areas) { m_areas = areas; }
    void setDockTypes(fDockType types) { m_types = types; }

    // The widget that shows this dock's drop zone; hidden unless the dock is
    // the drop target.
    QWidget* zoneWidget() const;

private:
    fDockArea m_areas = NoDockArea;
    fDockType m_types = NoDockType;
    QWidget* m_zone;
};

// Order of the drop-zone search: lines of docks (floating ones included)
// first, then tab groups, then every other dock.
struct ByPriority {
    static int priority(const BaseDock* dock);
    bool operator()(const BaseDock* a, const BaseDock* b) const { return priority(a) < priority(b); }
};

// The registry of docks and the current drop target.
class DockList : public QObject {
    Q_OBJECT
public:
    DockList();
    ~DockList() override;

    // A dock enters the list once (again: no change) and leaves it
    // explicitly or by being destroyed.
    void addDock(BaseDock* dock);
    void removeDock(BaseDock* dock);
    // The registered docks that still exist, in registration order.
    QList<BaseDock*> docks() const;

    // The dock that takes the dragged dock at the cursor, searched in
    // ByPriority order among the docks that accept the areas, share a type
    // and sit in a window that is not minimised; a dock never takes a dock
    // that contains it. Empty when none answers.
    ActiveDock findDockPanel(const QPoint& cursor, const FloatingDock* dragged, fDockType types,
                             fDockArea areas) const;

    // The current drop target (empty while none).
    ActiveDock activeDock() const { return m_active; }

public slots:
    // Docks the sending floating dock with the current target, if any, and
    // clears the target.
    void comeToMe();
    // Moves the lit drop zone to the dock that takes the sending floating
    // dock at the cursor, or clears it.
    void updateDockZone(QPoint cursor, fDockType types, fDockArea areas);

private:
    void hideActiveZone();

    QList<QPointer<BaseDock>> m_docks;
    ActiveDock m_active;
};

namespace Docking {
// The process's dock list.
extern DockList sDockList;
} // namespace Docking

// The top-level window of the dock kit; it announces every change of its
// window state.
class SelvoMainWindow : public BaseDock {
    Q_OBJECT
public:
    explicit SelvoMainWindow(QWidget* parent = nullptr);
    ~SelvoMainWindow() override;

signals:
    void myStateChanged(Qt::WindowStates state);

protected:
    void changeEvent(QEvent* event) override;
};

// A column of tab groups (or other widgets) that scrolls when it is taller
// than the space it gets. Items keep their preferred heights.
class LineDockLayout : public QLayout {
    Q_OBJECT
public:
    explicit LineDockLayout(QWidget* parent);
    ~LineDockLayout() override;

    void addItem(QLayoutItem* item) override;
    void insertWidget(int index, QWidget* widget);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    QScrollBar* scrollBar() const { return m_scrollBar; }
    // The scroll bar value that brings a widget into view: v the current
    // value, p the page step, t the widget's top relative to the scroll
    // bar's top and h its height. Unchanged when the widget is fully
    // visible; its top aligned when it is taller than the page or starts
    // above it; else its bottom aligned with the page's bottom.
    static int scrolledValue(int v, int p, int t, int h);

signals:
    void FloatingDockAdjustSize();
    void scrollToWidget(const QWidget* widget);

private slots:
    void onValueChanged(int value);
    void onChildGroupTabChanged(int);
    void onScrollToWidget(const QWidget* widget);
    void onShowScrollBar();
    void onScrollGroup();

private:
    void watchGroup(QLayoutItem* item);
    // Emits scrollToWidget(widget) once the event loop comes round, unless
    // the widget has been destroyed by then.
    void queueScrollTo(QWidget* widget);
    int itemHeight(QLayoutItem* item) const;
    void relayout();

    QList<QLayoutItem*> m_items;
    QScrollBar* m_scrollBar;
    int m_offset = 0;
    QLayoutItem* m_marked = nullptr;
};

// A line of docks inside a window.
class LineDock : public BaseDock {
    Q_OBJECT
public:
    explicit LineDock(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~LineDock() override;

    LineDockLayout* lineLayout() const;
    // Adds a tab group at the end of the line, or before index.
    void addGroup(DockPanelGroup* group, int index = -1);

    // Offers the gap between groups nearest the cursor for the dragged
    // dock's groups.
    std::shared_ptr<PDockOptions> dropOptions(const QPoint& cursor, fDockArea areas,
                                              const FloatingDock* dragged) const override;
    // Moves the floating dock's groups into the line at the offered gap.
    void takeDock(QObject* sender, const std::shared_ptr<PDockOptions>& options) override;
};

// A line of docks in a window of its own that the user drags over the main
// window. Dragging it announces the cursor to the dock list, dropping it
// asks the list to dock it.
class FloatingDock : public LineDock {
    Q_OBJECT
public:
    explicit FloatingDock(QWidget* parent = nullptr);
    ~FloatingDock() override;

    // The types and areas this dock asks for while dragged.
    fDockType requestedTypes() const { return m_requestedTypes; }
    fDockArea requestedAreas() const { return m_requestedAreas; }

    // The groups of the line, in order.
    QList<DockPanelGroup*> groups() const;

signals:
    void showDockZone(QPoint cursorPos, Selvo::GUI::fDockType dockType, Selvo::GUI::fDockArea areas);
    void takeMe();

public slots:
    // Fits the window to its line: width kept within the line's limits,
    // height the line's preferred height, at most nine tenths of the screen.
    void adjustSize();

private slots:
    // Shown only while the owner window is not minimised and the line holds
    // something to show.
    void onParentStateChanged(Qt::WindowStates state);

private:
    fDockType m_requestedTypes = DockTabs | DockGroups;
    fDockArea m_requestedAreas = AllDockAreas;
    bool m_adjusting = false;
};

} // namespace GUI
} // namespace Selvo

Q_DECLARE_METATYPE(Selvo::GUI::fDockType)
Q_DECLARE_METATYPE(Selvo::GUI::fDockArea)
