/*
 * Implements the docking kit: docks are registered in the process-wide DockList, and while a
 * FloatingDock is dragged its showDockZone signal reaches updateDockZone, which asks docks in
 * priority order for a drop at the cursor and lights the answering dock's zone widget. On release,
 * takeMe reaches comeToMe, which hands the floating dock to that target's takeDock. LineDockLayout
 * stacks items at their preferred heights and drives its own scroll bar, shifting items by a
 * negative offset. LineDock offers gaps between its groups and moves a floating dock's groups into
 * them; FloatingDock sizes itself to its layout and follows its owner window's minimised state.
 */
#include "BaseDock.h"

#include "TabBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidgetItem>

#include <algorithm>

namespace Selvo {
namespace GUI {

namespace {

// Search priorities: lower is asked first.
constexpr int kLinePriority = 1;
constexpr int kGroupPriority = 10;
constexpr int kOtherPriority = 100;

// Height of the strip that marks a gap of a line as the drop position.
constexpr int kGapZoneHeight = 6;
// Opacity of the lit drop zone's fill (of 255).
constexpr int kZoneFillAlpha = 80;
// Step of the line's scroll bar for one arrow click.
constexpr int kScrollSingleStep = 20;
// The largest widget size Qt accepts.
constexpr qint64 kWidgetSizeMax = 16777215;

// The drop zone: a translucent highlight over the dock that would take the
// dragged dock. It never takes the mouse.
class DockZone : public QWidget {
public:
    explicit DockZone(QWidget* parent) : QWidget(parent)
    {
        // Mouse events pass through to the dock's own widgets underneath, so a lit zone never
        // blocks them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Highlight);
        // The outline keeps the highlight colour fully opaque; only the fill is made translucent,
        // at 80 of 255.
        const QColor frame = fill;
        fill.setAlpha(kZoneFillAlpha);
        painter.fillRect(rect(), fill);
        painter.setPen(frame);
        // Shrinking by one pixel keeps the one-pixel outline's right and bottom edges inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// True when the dragged dock is the dock or one of its parents up to its
// window: a dock cannot take a dock that holds it.
bool holds(const FloatingDock* dragged, const QWidget* dock)
{
    if (!dragged)
        return false;
    for (const QWidget* w = dock; w; w = w->parentWidget()) {
        if (w == dragged)
            return true;
        // The dragged floating dock is itself a window, so it is compared before this break when
        // the walk reaches it.
        if (w->isWindow())
            break;
    }
    return false;
}

// The screen a widget is on: the one under its centre, else the primary
// screen; null only when the system has no screen at all.
QScreen* screenOf(const QWidget* widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    if (QScreen* screen = QGuiApplication::screenAt(centre))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Adds in 64 bits and clamps to 0..16777215, so a size already at the Qt maximum plus margins
// cannot overflow: 16777215 + 4 gives 16777215, and 0 + -3 gives 0.
int cappedSum(int size, int margins)
{
    return int(std::min<qint64>(std::max<qint64>(qint64(size) + margins, 0), kWidgetSizeMax));
}

QSize plusMargins(const QSize& size, const QMargins& m)
{
    return QSize(cappedSum(size.width(), m.left() + m.right()), cappedSum(size.height(), m.top() + m.bottom()));
}

} // namespace

// ---------------------------------------------------------------------------
// BaseDock

BaseDock::BaseDock(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_zone(new DockZone(this)) {}

BaseDock::~BaseDock()
{
    // Besides dropping the entry, this clears the drop target when it is this dock. Every BaseDock
    // destructor relies on sDockList still being alive.
    Docking::sDockList.removeDock(this);
}

bool BaseDock::acceptsAreas(fDockArea areas) const
{
    // Any overlap is enough: accepting Left|Top and being asked for Top|Bottom gives true.
    return (m_areas & areas) != NoDockArea;
}

fDockType BaseDock::dockTypes() const
{
    return m_types;
}

std::shared_ptr<PDockOptions> BaseDock::dropOptions(const QPoint&, fDockArea, const FloatingDock*) const
{
    return nullptr;
}

void BaseDock::takeDock(QObject*, const std::shared_ptr<PDockOptions>&) {}

QWidget* BaseDock::zoneWidget() const
{
    return m_zone;
}

// ---------------------------------------------------------------------------
// The registry

int ByPriority::priority(const BaseDock* dock)
{
    if (qobject_cast<const LineDock*>(dock))
        return kLinePriority;
    if (qobject_cast<const DockPanelGroup*>(dock))
        return kGroupPriority;
    return kOtherPriority;
}

DockList::DockList() = default;

DockList::~DockList() = default;

void DockList::addDock(BaseDock* dock)
{
    // Null and already listed docks are ignored, so adding twice leaves a single entry.
    if (dock && !m_docks.contains(dock))
        m_docks.append(dock);
}

void DockList::removeDock(BaseDock* dock)
{
    m_docks.removeAll(dock);
    // Entries of docks destroyed meanwhile go as well.
    m_docks.removeAll(nullptr);
    // The zone is hidden before the reset because hideActiveZone reads m_active.
    if (m_active && m_active->first == dock) {
        hideActiveZone();
        m_active.reset();
    }
}

QList<BaseDock*> DockList::docks() const
{
    QList<BaseDock*> live;
    for (const QPointer<BaseDock>& dock : m_docks)
        if (dock)
            live.append(dock.data());
    return live;
}

ActiveDock DockList::findDockPanel(const QPoint& cursor, const FloatingDock* dragged, fDockType types,
                                   fDockArea areas) const
{
    QList<BaseDock*> order = docks();
    // A stable sort keeps registration order among equal priorities: two lines registered A then B
    // are asked A first.
    std::stable_sort(order.begin(), order.end(), ByPriority());
    for (BaseDock* dock : order) {
        if (!dock->acceptsAreas(areas) || !(dock->dockTypes() & types) || dock->window()->isMinimized())
            continue;
        if (holds(dragged, dock))
            continue;
        // The first dock that offers a drop wins; later docks are not asked.
        if (std::shared_ptr<PDockOptions> options = dock->dropOptions(cursor, areas, dragged))
            return std::make_shared<std::pair<QPointer<BaseDock>, std::shared_ptr<PDockOptions>>>(dock, options);
    }
    return nullptr;
}

void DockList::hideActiveZone()
{
    // The target dock may have been destroyed since it was chosen, leaving its guarded pointer
    // null.
    if (!m_active || !m_active->first)
        return;
    QWidget* zone = m_active->first->zoneWidget();
    zone->hide();
    // Emptying the geometry leaves the zone covering nothing until updateDockZone places it again.
    zone->setGeometry(QRect());
    zone->update();
}

void DockList::updateDockZone(QPoint cursor, fDockType types, fDockArea areas)
{
    // The old zone goes first, so at most one zone is lit at a time.
    hideActiveZone();
    m_active.reset();
    // sender() is the emitting floating dock; on a direct call it is null, the cast yields null
    // and holds() then excludes no dock.
    m_active = findDockPanel(cursor, qobject_cast<FloatingDock*>(sender()), types, areas);
    if (!m_active)
        return;
    QWidget* zone = m_active->first->zoneWidget();
    const QRect rect = m_active->second->zoneRect;
    zone->setGeometry(rect);
    // An invalid rectangle keeps the zone hidden, but the target stays set, so a drop there still
    // docks.
    if (rect.isValid()) {
        zone->show();
        zone->raise();
        zone->repaint();
    }
}

void DockList::comeToMe()
{
    // Hold the target: taking the dock may change the registry.
    const ActiveDock active = m_active;
    if (active && active->first) {
        active->first->takeDock(sender(), active->second);
        // Only the zone of the target that was used is hidden; if takeDock set a new target
        // meanwhile, its zone is left alone.
        if (m_active == active)
            hideActiveZone();
    }
    m_active.reset();
}

namespace Docking {
DockList sDockList;
} // namespace Docking

// ---------------------------------------------------------------------------
// SelvoMainWindow

SelvoMainWindow::SelvoMainWindow(QWidget* parent) : BaseDock(parent) {}

SelvoMainWindow::~SelvoMainWindow() = default;

void SelvoMainWindow::changeEvent(QEvent* event)
{
    BaseDock::changeEvent(event);
    // The base handler runs first; the signal then carries the state already in effect.
    if (event->type() == QEvent::WindowStateChange)
        emit myStateChanged(windowState());
}

// ---------------------------------------------------------------------------
// LineDockLayout

LineDockLayout::LineDockLayout(QWidget* parent) : QLayout(parent), m_scrollBar(new QScrollBar(Qt::Vertical, parent))
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    m_scrollBar->hide();
    m_scrollBar->setSingleStep(kScrollSingleStep);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &LineDockLayout::onValueChanged);
    // queueScrollTo emits this signal later, so this connection is what does the deferred
    // scrolling.
    connect(this, &LineDockLayout::scrollToWidget, this, &LineDockLayout::onScrollToWidget);
}

LineDockLayout::~LineDockLayout()
{
    // The layout owns its items and deletes them; the widgets inside them are not deleted here.
    qDeleteAll(m_items);
}

void LineDockLayout::watchGroup(QLayoutItem* item)
{
    if (auto* group = qobject_cast<DockPanelGroup*>(item->widget())) {
        // UniqueConnection keeps a group that is inserted again from getting duplicate
        // connections.
        connect(group, &DockPanelGroup::currentChanged, this, &LineDockLayout::onChildGroupTabChanged,
                Qt::UniqueConnection);
        connect(group, &DockPanelGroup::scrollGroup, this, &LineDockLayout::onScrollGroup, Qt::UniqueConnection);
    }
}

void LineDockLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    watchGroup(item);
    invalidate();
}

void LineDockLayout::insertWidget(int index, QWidget* widget)
{
    // This reparents the widget to the layout's widget before it is wrapped in an item.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    // The index is clamped: 7 with three items appends at 3, and -2 inserts at 0.
    m_items.insert(std::max(0, std::min(index, m_items.size())), item);
    watchGroup(item);
    invalidate();
}

int LineDockLayout::count() const
{
    return m_items.size();
}

QLayoutItem* LineDockLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* LineDockLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    // Forgetting the mark keeps setGeometry from reading an item that has left the layout.
    if (m_marked == item)
        m_marked = nullptr;
    if (QWidget* widget = item->widget())
        disconnect(widget, nullptr, this, nullptr);
    invalidate();
    return item;
}

int LineDockLayout::itemHeight(QLayoutItem* item) const
{
    // The preferred height is capped by the maximum, and the minimum wins over both: min 50, hint
    // 200, max 120 gives 120; min 150, max 120 gives 150.
    return std::max(item->minimumSize().height(),
                    std::min(item->sizeHint().height(), item->maximumSize().height()));
}

QSize LineDockLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width = std::max(width, item->sizeHint().width());
        // Spacing comes before every shown item but the first: three items of 40 with spacing 5
        // give 130.
        height += itemHeight(item) + (shown++ ? spacing() : 0);
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize LineDockLayout::minimumSize() const
{
    // Room for the widest item beside the scroll bar and for the tallest
    // item's minimum; the rest scrolls.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->minimumSize().height());
    }
    // Scroll bar width is reserved only once some shown item has a width.
    if (width > 0)
        width += m_scrollBar->sizeHint().width();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize LineDockLayout::maximumSize() const
{
    // Never taller than the whole line.
    return QSize(QLAYOUTSIZE_MAX, std::max(sizeHint().height(), minimumSize().height()));
}

void LineDockLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    int total = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            total += itemHeight(item) + (shown++ ? spacing() : 0);
    const int page = std::max(0, area.height());
    const bool scrolls = total > page;
    const int barWidth = scrolls ? m_scrollBar->sizeHint().width() : 0;
    {
        // Blocking signals stops a value clamped by the new range from calling onValueChanged and
        // relayout again in the middle of this layout.
        const QSignalBlocker blocker(m_scrollBar);
        // With total 300 and page 200 the range is 0..100; without scrolling it is 0..0, which
        // resets the value to 0.
        m_scrollBar->setRange(0, scrolls ? total - page : 0);
        m_scrollBar->setPageStep(page);
    }
    // The value is read after the range change, which may have clamped it: 80 with a new range
    // 0..30 becomes 30, giving offset -30.
    m_offset = -m_scrollBar->value();
    m_scrollBar->setGeometry(area.right() + 1 - barWidth, area.top(), barWidth, page);
    // Visibility is only touched when it has to change, avoiding extra show and hide events on
    // each layout pass.
    if (m_scrollBar->isHidden() == scrolls)
        m_scrollBar->setVisible(scrolls);

    // With a negative offset, scrolled items start above the content area.
    int y = area.top() + m_offset;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int height = itemHeight(item);
        const QRect place(area.left(), y, std::max(0, area.width() - barWidth), height);
        // Scrolled items start above the line; a widget item would clip
        // them at the top, so widgets are placed directly.
        if (QWidget* widget = item->widget())
            widget->setGeometry(place);
        else
            item->setGeometry(place);
        // Spacing is added after each shown item, matching the total computed above.
        y += height + spacing();
    }
    // A mark set by onScrollGroup is consumed here, and the scroll waits until this layout has
    // settled.
    if (m_marked) {
        QWidget* widget = m_marked->widget();
        m_marked = nullptr;
        if (widget)
            queueScrollTo(widget);
    }
}

void LineDockLayout::queueScrollTo(QWidget* widget)
{
    // Scrolling to a widget waits until the layout that asked has settled.
    // The widget may be destroyed meanwhile (its group closed or deleted):
    // the call holds it by a guarded pointer and is dropped when it is gone.
    QPointer<QWidget> guarded(widget);
    // Qt drops a queued functor whose context object is destroyed, so the call also dies with the
    // layout.
    QMetaObject::invokeMethod(
        this,
        [this, guarded] {
            if (guarded)
                emit scrollToWidget(guarded.data());
        },
        Qt::QueuedConnection);
}

void LineDockLayout::invalidate()
{
    QLayout::invalidate();
    // Every invalidation asks the owning floating dock to refit itself; FloatingDock connects this
    // to adjustSize.
    emit FloatingDockAdjustSize();
}

void LineDockLayout::relayout()
{
    // With a valid geometry it is applied again at once, so a new offset moves items immediately;
    // otherwise update() requests a layout later.
    if (geometry().isValid())
        setGeometry(geometry());
    else
        update();
}

int LineDockLayout::scrolledValue(int v, int p, int t, int h)
{
    const qint64 top = qint64(v) + t;
    if (t >= 0 && qint64(t) + h <= p)
        return v;
    // For v 100 and p 200: t 20 with h 50 fits and stays 100; t -30 gives 70 (top aligned); t 180
    // with h 50 gives 130 (bottom aligned).
    const qint64 value = (h > p || t < 0) ? top : top + h - p;
    // The result is clamped to int only; setValue on the scroll bar clamps it to the range.
    return int(std::max<qint64>(INT_MIN, std::min<qint64>(INT_MAX, value)));
}

void LineDockLayout::onValueChanged(int value)
{
    m_offset = -value;
    relayout();
}

void LineDockLayout::onChildGroupTabChanged(int)
{
    // sender() is the group whose current tab changed; a direct call with no sender does nothing.
    if (auto* widget = qobject_cast<QWidget*>(sender()))
        onScrollToWidget(widget);
}

void LineDockLayout::onScrollToWidget(const QWidget* widget)
{
    QWidget* owner = parentWidget();
    if (!widget || !owner || !owner->isAncestorOf(widget))
        return;
    // The scroll bar's top equals the content area's top, so this is the widget's top within the
    // visible page.
    const int top = widget->mapTo(owner, QPoint(0, 0)).y() - m_scrollBar->geometry().top();
    const int value = m_scrollBar->value();
    const int target = scrolledValue(value, m_scrollBar->pageStep(), top, widget->height());
    if (target != value)
        m_scrollBar->setValue(target);
}

void LineDockLayout::onShowScrollBar()
{
    relayout();
}

void LineDockLayout::onScrollGroup()
{
    // Groups ask to be scrolled into view only while the line actually scrolls.
    if (!m_scrollBar->isVisible())
        return;
    // The item of the sending group is marked; setGeometry then queues the scroll after laying
    // out.
    for (QLayoutItem* item : m_items)
        if (item->widget() && item->widget() == sender())
            m_marked = item;
    relayout();
}

// ---------------------------------------------------------------------------
// LineDock

LineDock::LineDock(QWidget* parent, Qt::WindowFlags flags) : BaseDock(parent, flags)
{
    // The layout installs itself on this widget; lineLayout() relies on it staying the widget's
    // layout.
    new LineDockLayout(this);
    setAcceptedAreas(AllDockAreas);
    setDockTypes(DockGroups);
}

LineDock::~LineDock() = default;

LineDockLayout* LineDock::lineLayout() const
{
    return static_cast<LineDockLayout*>(layout());
}

void LineDock::addGroup(DockPanelGroup* group, int index)
{
    LineDockLayout* line = lineLayout();
    // A negative index appends after the last item.
    line->insertWidget(index < 0 ? line->count() : index, group);
}

std::shared_ptr<PDockOptions> LineDock::dropOptions(const QPoint& cursor, fDockArea areas,
                                                    const FloatingDock* dragged) const
{
    // Only a visible line offers a drop, and only to a dragged dock that has groups to move.
    if (!isVisible() || !dragged || dragged->groups().isEmpty())
        return nullptr;
    const QPoint at = mapFromGlobal(cursor);
    if (!rect().contains(at))
        return nullptr;
    // The gap before the first group whose middle lies below the cursor.
    const LineDockLayout* line = lineLayout();
    // Indices count every item, empty ones included, so the index matches layout positions.
    int index = line->count();
    int gap = -1;
    int lastBottom = contentsRect().top();
    for (int i = 0; i < line->count(); ++i) {
        QLayoutItem* item = line->itemAt(i);
        if (item->isEmpty())
            continue;
        const QRect place = item->geometry();
        // Cursor y 120 over groups spanning 0..99 and 100..199 passes the first, whose centre is
        // 49, and stops at the second: index 1, gap 100.
        if (at.y() <= place.center().y()) {
            index = i;
            gap = place.top();
            break;
        }
        lastBottom = place.bottom() + 1;
    }
    if (gap < 0)
        gap = lastBottom;
    auto options = std::make_shared<PDockOptions>();
    // A six-pixel strip is centred on the gap and clipped to the widget: at gap 0 only rows 0 to 2
    // remain.
    options->zoneRect = QRect(0, gap - kGapZoneHeight / 2, width(), kGapZoneHeight).intersected(rect());
    options->area = areas & acceptedAreas();
    options->index = index;
    return options;
}

void LineDock::takeDock(QObject* sender, const std::shared_ptr<PDockOptions>& options)
{
    auto* floating = qobject_cast<FloatingDock*>(sender);
    // Only a floating dock other than this line can be taken.
    if (!floating || floating == this || !options)
        return;
    const int count = lineLayout()->count();
    // A stale index larger than the current count appends instead.
    int at = options->index < 0 ? count : std::min(options->index, count);
    // groups() returns a list made before the loop, so moving groups does not disturb the
    // iteration; at++ keeps their order.
    for (DockPanelGroup* group : floating->groups()) {
        floating->lineLayout()->removeWidget(group);
        addGroup(group, at++);
        // A group is shown only when it has tabs and isHideAll() is false.
        if (!group->groupLayout()->tabs().isEmpty() && !group->groupLayout()->isHideAll())
            group->show();
    }
    // The emptied floating dock is hidden, not deleted.
    floating->hide();
}

// ---------------------------------------------------------------------------
// FloatingDock

FloatingDock::FloatingDock(QWidget* parent) : LineDock(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    connect(this, &FloatingDock::showDockZone, &Docking::sDockList, &DockList::updateDockZone);
    connect(this, &FloatingDock::takeMe, &Docking::sDockList, &DockList::comeToMe);
    connect(lineLayout(), &LineDockLayout::FloatingDockAdjustSize, this, &FloatingDock::adjustSize);
    // The minimised-state link exists only when the parent's window is a SelvoMainWindow.
    if (parent)
        if (auto* owner = qobject_cast<SelvoMainWindow*>(parent->window()))
            connect(owner, &SelvoMainWindow::myStateChanged, this, &FloatingDock::onParentStateChanged);
}

FloatingDock::~FloatingDock() = default;

QList<DockPanelGroup*> FloatingDock::groups() const
{
    QList<DockPanelGroup*> groups;
    const LineDockLayout* line = lineLayout();
    // Items that are not groups are skipped.
    for (int i = 0; i < line->count(); ++i)
        if (auto* group = qobject_cast<DockPanelGroup*>(line->itemAt(i)->widget()))
            groups.append(group);
    return groups;
}

void FloatingDock::adjustSize()
{
    QLayout* line = layout();
    // The flag stops re-entry: setting size limits or resizing can invalidate the layout, which
    // emits FloatingDockAdjustSize again.
    if (!isVisible() || !line || m_adjusting)
        return;
    m_adjusting = true;
    const QMargins margins = contentsMargins();
    const QSize minimum = plusMargins(line->minimumSize(), margins);
    // Expanding the maximum to the minimum keeps the limits consistent.
    const QSize maximum = plusMargins(line->maximumSize(), margins).expandedTo(minimum);
    const int width = std::max(minimum.width(), std::min(this->width(), maximum.width()));
    int height = cappedSum(line->sizeHint().height(), margins.top() + margins.bottom());
    if (const QScreen* screen = screenOf(this)) {
        const qint64 screenHeight = screen->geometry().height();
        // This rounds nine tenths of the screen height up: 1080 gives 972, 1081 gives 973.
        height = int(std::min<qint64>(height, (9 * screenHeight + 9) / 10));
    }
    // The minimum height wins over the screen cap.
    height = std::max(minimum.height(), std::min(height, maximum.height()));
    setMinimumSize(minimum);
    setMaximumSize(maximum);
    if (width >= 0 && height >= 0)
        resize(width, height);
    m_adjusting = false;
}

void FloatingDock::onParentStateChanged(Qt::WindowStates state)
{
    bool hasContent = false;
    const LineDockLayout* line = lineLayout();
    for (int i = 0; i < line->count() && !hasContent; ++i)
        hasContent = !line->itemAt(i)->isEmpty();
    setVisible(!(state & Qt::WindowMinimized) && hasContent);
}

} // namespace GUI
} // namespace Selvo
