/*
 * Lays out dock panels as tab groups. A DockPanel holds the content, the checkable toggle action
 * and the visible and pinned flags, and routes each change of visibility to its group's layout
 * through showTab and hideTab. DockPanelGroupLayout keeps every panel's item in m_items and the
 * visible ones in m_tabs, in the same relative order. m_current indexes m_tabs and always matches
 * the tab bar's index; tab bar signals are blocked whenever the code moves the bar itself, so the
 * slots run only on user action. DockPanelGroup hosts the layout, flashes its header with a fading
 * animation, and takes in the panels of a floating dock dropped onto it.
 */
#include "TabBar.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace Selvo {
namespace GUI {

const QString Ellipses = QStringLiteral("...");

// ---------------------------------------------------------------------------
// TabBar

TabBar::TabBar(QWidget* parent) : QTabBar(parent)
{
    // Tabs can be dragged, and tabMoved mirrors each move in the item lists. Their close buttons
    // go to onCloseTab. With no focus policy, clicking a tab leaves focus with the panel content.
    setMovable(true);
    setTabsClosable(true);
    setDocumentMode(true);
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setFocusPolicy(Qt::NoFocus);
}

QSize TabBar::minimumTabSizeHint(int index) const
{
    // The full tab less the part of its title beyond the first letter.
    QSize size = tabSizeHint(index);
    const QString title = tabText(index);
    const int full = fontMetrics().horizontalAdvance(title);
    const int shortest = fontMetrics().horizontalAdvance(title.left(1) + Ellipses);
    // Titles of one letter or none are shorter than their letter plus Ellipses, so they keep the
    // full hint. Example: "Properties" at 70 px and "P..." at 20 px give a minimum 50 px narrower
    // than the full tab.
    if (shortest < full)
        size.rwidth() -= full - shortest;
    return size;
}

// ---------------------------------------------------------------------------
// DockPanel

DockPanel::DockPanel(const QString& title, QWidget* content, QObject* parent)
    : QObject(parent), m_menu(new QMenu), m_toggle(new QAction(title, this))
{
    m_toggle->setCheckable(true);
    // setVisible sets the action's checked state under a signal blocker, so this connection fires
    // only when the user toggles the action.
    connect(m_toggle, &QAction::toggled, this, &DockPanel::setVisible);
    setContent(content);
}

DockPanel::~DockPanel()
{
    // Detaching takes the panel's tab out of the bar and deletes its item before the panel goes.
    if (m_group)
        m_group->groupLayout()->removePanel(this);
}

QString DockPanel::title() const
{
    return m_toggle->text();
}

void DockPanel::setContent(QWidget* content)
{
    // hideTab hides panel->content(), so it must run while m_content is still the old widget.
    // Setting the same content again keeps the tab.
    if (m_group && m_content && m_content != content)
        m_group->groupLayout()->hideTab(this);
    m_content = content;
    // Without a group the content is only stored; addPanel reparents it later.
    if (!m_group || !content)
        return;
    content->setParent(m_group);
    // Content starts hidden because only the current tab's content is shown, by
    // showCurrentContent.
    content->hide();
    if (m_visible)
        m_group->groupLayout()->showTab(this);
}

void DockPanel::setVisible(bool visible)
{
    const bool shown = m_group && m_group->groupLayout()->hasTab(this);
    // Nothing to do when the flag already matches and, inside a group, the tab's presence matches
    // "visible and has content". A visible panel without content correctly has no tab, and a
    // repeated call can still add or drop a tab that is out of step.
    if (m_visible == visible && (!m_group || shown == (visible && m_content)))
        return;
    m_visible = visible;
    {
        // The blocker keeps setChecked from re-entering this slot through toggled.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(visible);
    }
    if (!m_group)
        return;
    if (visible) {
        if (m_content)
            m_group->groupLayout()->showTab(this);
    } else {
        // A running header flash is stopped before the tab goes.
        m_group->On_BlickColorFinished();
        m_group->groupLayout()->hideTab(this);
    }
}

void DockPanel::show()
{
    setVisible(true);
}

void DockPanel::hide()
{
    setVisible(false);
}

void DockPanel::hide_by_close()
{
    setVisible(false);
    // Emitted after hiding, so receivers see the panel already hidden.
    emit hidden_by_close();
}

void DockPanel::setPinned(bool pinned)
{
    // Only stored; currentTabChanged copies it to the pin button when the panel becomes current.
    m_pinned = pinned;
}

// ---------------------------------------------------------------------------
// DockPanelItem

DockPanelItem::DockPanelItem(DockPanel* panel) : m_panel(panel) {}

QSize DockPanelItem::sizeHint() const
{
    const QWidget* content = m_panel ? m_panel->content() : nullptr;
    // With no content the hint is an invalid size. Otherwise it is never smaller than minimumSize.
    return content ? content->sizeHint().expandedTo(minimumSize()) : QSize();
}

QSize DockPanelItem::minimumSize() const
{
    const QWidget* content = m_panel ? m_panel->content() : nullptr;
    // QWidget::minimumSizeHint is (-1,-1) for a widget without a layout; the final expandedTo
    // clamps it to zero.
    return content ? content->minimumSizeHint().expandedTo(content->minimumSize()).expandedTo(QSize(0, 0))
                   : QSize(0, 0);
}

QSize DockPanelItem::maximumSize() const
{
    const QWidget* content = m_panel ? m_panel->content() : nullptr;
    // Without content the item sets no upper bound.
    return content ? content->maximumSize() : QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX);
}

Qt::Orientations DockPanelItem::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void DockPanelItem::setGeometry(const QRect& rect)
{
    // The rect is kept even with no content, so geometry() reports the last rect given.
    m_geometry = rect;
    if (QWidget* content = widget())
        content->setGeometry(rect);
}

QRect DockPanelItem::geometry() const
{
    return m_geometry;
}

bool DockPanelItem::isEmpty() const
{
    // A hidden panel or one without content counts as empty.
    return !m_panel || !m_panel->content() || !m_panel->isVisible();
}

QWidget* DockPanelItem::widget()
{
    return m_panel ? m_panel->content() : nullptr;
}

// ---------------------------------------------------------------------------
// DockPanelGroupLayout

namespace {

QToolButton* headerButton(QWidget* parent, bool checkable)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Checkable for the pin and minimise buttons, whose checked state is the pinned and expanded
    // state.
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void setTip(QToolButton* button, const QString& tip)
{
    button->setToolTip(tip);
    // The same text serves screen readers.
    button->setAccessibleName(tip);
}

} // namespace

DockPanelGroupLayout::DockPanelGroupLayout(DockPanelGroup* group)
    : QLayout(group),
      m_group(group),
      m_tabBar(new TabBar(group)),
      m_title(new QLabel(group)),
      m_pinButton(headerButton(group, true)),
      m_menuButton(headerButton(group, false)),
      m_checkButton(headerButton(group, true)),
      m_closeButton(headerButton(group, false))
{
    // Tooltips are set here and again on every language change.
    retranslate();
    setContentsMargins(0, 0, 0, 0);
    // Both stay hidden until updateTabBarState picks one for the tab count.
    m_tabBar->hide();
    m_title->hide();
    m_title->setIndent(4);
    m_pinButton->setText(QStringLiteral("\u2022"));
    m_menuButton->setArrowType(Qt::DownArrow);
    m_checkButton->setIcon(group->style()->standardIcon(QStyle::SP_TitleBarShadeButton));
    // Checked means expanded; isExpanded reads this button.
    m_checkButton->setChecked(true);
    m_closeButton->setIcon(group->style()->standardIcon(QStyle::SP_TitleBarCloseButton));

    connect(m_tabBar, &QTabBar::currentChanged, this, &DockPanelGroupLayout::currentTabChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &DockPanelGroupLayout::tabMoved);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &DockPanelGroupLayout::onCloseTab);
    connect(m_closeButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonCloseClick);
    connect(m_checkButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMinimizeClick);
    connect(m_menuButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMenuClick);
    connect(m_pinButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonPinnedClick);
}

void DockPanelGroupLayout::retranslate()
{
    setTip(m_pinButton, tr("Pin"));
    setTip(m_menuButton, tr("Menu"));
    setTip(m_checkButton, tr("Minimize"));
    setTip(m_closeButton, tr("Close"));
}

DockPanelGroupLayout::~DockPanelGroupLayout()
{
    // Back pointers are cleared before the items are deleted, so panels destroyed later do not
    // call removePanel on this layout.
    for (DockPanelItem* item : m_items)
        if (DockPanel* panel = item->panel())
            panel->m_group = nullptr;
    qDeleteAll(m_items);
}

DockPanelItem* DockPanelGroupLayout::itemOf(const DockPanel* panel) const
{
    // Linear search; null when the panel is not in this group.
    for (DockPanelItem* item : m_items)
        if (item->panel() == panel)
            return item;
    return nullptr;
}

void DockPanelGroupLayout::addPanel(DockPanel* panel)
{
    // Null and duplicate panels are ignored.
    if (!panel || itemOf(panel))
        return;
    // A panel belongs to one group: it leaves its old one first, which removes its tab there.
    if (panel->m_group && panel->m_group != m_group)
        panel->m_group->groupLayout()->removePanel(panel);
    panel->m_group = m_group;
    m_items.append(new DockPanelItem(panel));
    if (QWidget* content = panel->content()) {
        content->setParent(m_group);
        content->hide();
        // A tab appears only for a panel marked visible.
        if (panel->m_visible)
            showTab(panel);
    }
    invalidate();
}

void DockPanelGroupLayout::removePanel(DockPanel* panel)
{
    DockPanelItem* item = itemOf(panel);
    if (!item)
        return;
    // hideTab must run first, since it looks the item up with itemOf.
    hideTab(panel);
    m_items.removeOne(item);
    delete item;
    panel->m_group = nullptr;
    invalidate();
}

QList<DockPanel*> DockPanelGroupLayout::panels() const
{
    QList<DockPanel*> panels;
    for (DockPanelItem* item : m_items)
        panels.append(item->panel());
    return panels;
}

QList<DockPanel*> DockPanelGroupLayout::tabs() const
{
    QList<DockPanel*> panels;
    for (DockPanelItem* item : m_tabs)
        panels.append(item->panel());
    return panels;
}

DockPanel* DockPanelGroupLayout::currentPanel() const
{
    // -1 or an index past the end means no current panel.
    return m_current >= 0 && m_current < m_tabs.size() ? m_tabs[m_current]->panel() : nullptr;
}

bool DockPanelGroupLayout::hasTab(const DockPanel* panel) const
{
    DockPanelItem* item = itemOf(panel);
    return item && m_tabs.contains(item);
}

bool DockPanelGroupLayout::isExpanded() const
{
    return m_checkButton->isChecked();
}

void DockPanelGroupLayout::setHideAll(bool hideAll)
{
    m_hideAll = hideAll;
    // The group shows only with at least one tab and hide-all off.
    m_group->setVisible(!m_tabs.isEmpty() && !m_hideAll);
}

void DockPanelGroupLayout::updateTabBarState()
{
    const int tabs = m_tabs.size();
    // Zero tabs: bar and title both hidden. One tab: the title label shows that panel's title. Two
    // or more: the tab bar shows.
    m_tabBar->setAttribute(Qt::WA_TransparentForMouseEvents, tabs == 1);
    m_tabBar->setVisible(tabs > 1);
    m_title->setText(tabs == 1 ? m_tabs.first()->panel()->title() : QString());
    m_title->setVisible(tabs == 1);
}

void DockPanelGroupLayout::relayout()
{
    invalidate();
    // Reapplying the current geometry places the header and content at once. This is skipped until
    // the layout has been given a valid rect.
    if (geometry().isValid())
        setGeometry(geometry());
}

void DockPanelGroupLayout::showCurrentContent()
{
    DockPanel* panel = currentPanel();
    // When minimised, the current content stays hidden.
    if (QWidget* content = panel ? panel->content() : nullptr)
        content->setVisible(isExpanded());
}

void DockPanelGroupLayout::currentTabChanged(int visibleIndex)
{
    // The tab bar reports -1 once it empties; out-of-range indexes are ignored.
    if (m_tabs.isEmpty() || visibleIndex < 0 || visibleIndex >= m_tabs.size())
        return;
    DockPanelItem* old = m_current >= 0 && m_current < m_tabs.size() ? m_tabs[m_current] : nullptr;
    if (old == m_tabs[visibleIndex])
        return;
    // The old content is cleared of focus and hidden before the new one shows.
    if (QWidget* content = old ? old->widget() : nullptr) {
        content->clearFocus();
        content->hide();
    }
    m_current = visibleIndex;
    {
        // Blocked so setting the bar's index from code does not call this slot again.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(visibleIndex);
    }
    // Switching tabs always expands a minimised group.
    m_checkButton->setChecked(true);
    {
        // The pin button takes the new panel's flag without emitting signals.
        const QSignalBlocker blocker(m_pinButton);
        m_pinButton->setChecked(currentPanel()->isPinned());
    }
    // A maximum of header height only applies while minimised.
    m_group->setMaximumSize(maximumSize());
    showCurrentContent();
    relayout();
    emit currentChanged(visibleIndex);
}

void DockPanelGroupLayout::tabMoved(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_tabs.size() || to >= m_tabs.size() || from == to)
        return;
    DockPanelItem* current = m_current >= 0 ? m_tabs[m_current] : nullptr;
    // The bar has already moved the tab. The dragged item goes to the m_items slot of the item it
    // landed on, then m_tabs is rebuilt in m_items order. Example: items A,B,C,D with tabs A,C,D;
    // dragging tab 0 to 2 moves A after D, giving items B,C,D,A and tabs C,D,A, as in the bar.
    m_items.move(m_items.indexOf(m_tabs[from]), m_items.indexOf(m_tabs[to]));
    QList<DockPanelItem*> tabs;
    for (DockPanelItem* item : m_items)
        if (m_tabs.contains(item))
            tabs.append(item);
    m_tabs = tabs;
    // The current item is found again by pointer, since its index may have shifted.
    m_current = current ? m_tabs.indexOf(current) : -1;
}

void DockPanelGroupLayout::onCloseTab(int visibleIndex)
{
    if (visibleIndex >= 0 && visibleIndex < m_tabs.size())
        if (DockPanel* panel = m_tabs[visibleIndex]->panel())
            panel->hide_by_close();
}

void DockPanelGroupLayout::buttonCloseClick()
{
    if (DockPanel* panel = currentPanel())
        panel->hide_by_close();
}

void DockPanelGroupLayout::buttonMinimizeClick(bool)
{
    // The click has already toggled the button, so showCurrentContent and maximumSize follow the
    // new state.
    if (m_tabs.isEmpty())
        return;
    showCurrentContent();
    m_group->setMaximumSize(maximumSize());
    relayout();
}

QPoint DockPanelGroupLayout::menuPosition(const QPoint& at, const QSize& menu, const QRect& available)
{
    QPoint position = at;
    if (!available.isValid())
        return position;
    // Clamped so the menu's right and bottom edges stay inside; when the menu is wider than the
    // area, left wins. Example: x 1900, menu 300 wide, area 0..1919 gives min(1900, 1620) = 1620.
    position.setX(std::max(available.left(), std::min(position.x(), available.right() + 1 - menu.width())));
    position.setY(std::max(available.top(), std::min(position.y(), available.bottom() + 1 - menu.height())));
    return position;
}

void DockPanelGroupLayout::buttonMenuClick()
{
    DockPanel* panel = currentPanel();
    QMenu* menu = panel ? panel->menu() : nullptr;
    if (!menu)
        return;
    // The point just below the header at the tab bar's left edge, in global coordinates.
    const QPoint below = m_group->mapToGlobal(QPoint(m_tabBar->geometry().left(), headerSize().height()));
    const QScreen* screen = QGuiApplication::screenAt(below);
    // A point on no screen falls back to the primary screen; with no screen at all, the empty rect
    // leaves the position unclamped.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    menu->popup(menuPosition(below, menu->sizeHint(), screen ? screen->availableGeometry() : QRect()));
}

void DockPanelGroupLayout::buttonPinnedClick(bool checked)
{
    if (DockPanel* panel = currentPanel())
        panel->setPinned(checked);
    relayout();
    // The flag is stored on the current panel, and the group re-lays out and emits forcePushing.
    emit m_group->forcePushing();
}

void DockPanelGroupLayout::hideTab(DockPanel* panel)
{
    const int index = m_tabs.indexOf(itemOf(panel));
    // A panel with no item, or with no tab, gives -1.
    if (index < 0)
        return;
    const bool wasCurrent = index == m_current;
    if (QWidget* content = panel->content()) {
        content->clearFocus();
        content->hide();
    }
    m_tabs.removeAt(index);
    {
        const QSignalBlocker blocker(m_tabBar);
        // Blocked so the bar's own current change does not reach currentTabChanged while m_current
        // still names the removed tab.
        m_tabBar->removeTab(index);
    }
    if (wasCurrent) {
        // The tab that took the closed one's place (or the one before it,
        // when the last tab went) shows next.
        m_current = -1;
        if (!m_tabs.isEmpty())
            currentTabChanged(std::min(index, m_tabs.size() - 1));
    } else if (index < m_current) {
        // A tab removed before the current one shifts its index down.
        --m_current;
    }
    updateTabBarState();
    if (m_tabs.isEmpty())
        m_group->hide();
    relayout();
}

void DockPanelGroupLayout::showTab(DockPanel* panel)
{
    DockPanelItem* item = itemOf(panel);
    if (!item)
        return;
    // The flag is set here too, so a direct call keeps panel and layout in step.
    panel->m_visible = true;
    if (!m_tabs.contains(item)) {
        // The new tab's position counts the tabs whose items come earlier in m_items. Example:
        // items A,B,C,D with tabs A,D; showing C gives position 1 and tabs A,C,D.
        int position = 0;
        for (DockPanelItem* other : m_items) {
            if (other == item)
                break;
            if (m_tabs.contains(other))
                ++position;
        }
        m_tabs.insert(position, item);
        {
            const QSignalBlocker blocker(m_tabBar);
            m_tabBar->insertTab(position, panel->icon(), panel->title());
            // Inserting at or before the current tab shifts its index. The bar keeps showing the
            // same tab, or the first one when none is current.
            if (m_current >= 0 && position <= m_current)
                ++m_current;
            m_tabBar->setCurrentIndex(std::max(0, m_current));
        }
    }
    updateTabBarState();
    m_group->setVisible(!m_tabs.isEmpty() && !isHideAll());
    // The first tab shown in a group becomes current.
    if (m_current < 0)
        currentTabChanged(m_tabs.indexOf(item));
    relayout();
    // The nearest LineDock ancestor is shown, so a group inside a hidden line becomes visible.
    for (QWidget* w = m_group->parentWidget(); w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<LineDock*>(w)) {
            line->show();
            break;
        }
    }
    emit m_group->scrollGroup();
}

QSize DockPanelGroupLayout::headerSize() const
{
    // Height is the tallest of bar, title and buttons. Width is the bar's minimum with several
    // tabs, otherwise the title's, plus the four buttons' widths.
    int height = std::max(m_tabBar->sizeHint().height(), m_title->sizeHint().height());
    int width = m_tabs.size() > 1 ? m_tabBar->minimumSizeHint().width() : m_title->minimumSizeHint().width();
    for (const QToolButton* button : {m_pinButton, m_menuButton, m_checkButton, m_closeButton}) {
        height = std::max(height, button->sizeHint().height());
        width += button->sizeHint().width();
    }
    return QSize(width, height);
}

void DockPanelGroupLayout::addItem(QLayoutItem* item)
{
    // Only a panel item whose panel is not already here is accepted. Anything else is deleted, as
    // the layout owns items handed to addItem.
    if (auto* panelItem = dynamic_cast<DockPanelItem*>(item)) {
        if (panelItem->panel() && !itemOf(panelItem->panel())) {
            m_items.append(panelItem);
            invalidate();
            return;
        }
    }
    qWarning("DockPanelGroupLayout: only dock panels can be added to a tab group");
    delete item;
}

int DockPanelGroupLayout::count() const
{
    return m_items.size();
}

QLayoutItem* DockPanelGroupLayout::itemAt(int index) const
{
    // QList::value gives null out of range, as QLayout expects of itemAt.
    return m_items.value(index);
}

QLayoutItem* DockPanelGroupLayout::takeAt(int index)
{
    // The caller owns the returned item. Its panel loses its tab and its back pointer.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    DockPanelItem* item = m_items[index];
    if (DockPanel* panel = item->panel()) {
        hideTab(panel);
        panel->m_group = nullptr;
    }
    m_items.removeOne(item);
    invalidate();
    return item;
}

QSize DockPanelGroupLayout::sizeHint() const
{
    QSize size = headerSize();
    DockPanel* panel = currentPanel();
    DockPanelItem* item = panel ? itemOf(panel) : nullptr;
    // The header sits above the current content while expanded. Example: a header of 200x24 and
    // content of 150x300 give 200x324 plus margins, which are zero.
    if (item && isExpanded()) {
        const QSize content = item->sizeHint();
        size = QSize(std::max(size.width(), content.width()), size.height() + content.height());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DockPanelGroupLayout::minimumSize() const
{
    QSize size = headerSize();
    DockPanel* panel = currentPanel();
    DockPanelItem* item = panel ? itemOf(panel) : nullptr;
    if (item && isExpanded()) {
        const QSize content = item->minimumSize();
        size = QSize(std::max(size.width(), content.width()), size.height() + content.height());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DockPanelGroupLayout::maximumSize() const
{
    if (isExpanded())
        return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX);
    // Minimised: the header only.
    const QMargins m = contentsMargins();
    // Width stays unbounded; height is capped to the header.
    return QSize(QLAYOUTSIZE_MAX, headerSize().height() + m.top() + m.bottom());
}

void DockPanelGroupLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const int header = headerSize().height();
    int right = area.right() + 1;
    // Buttons are placed right to left: close, minimise, menu, pin. Example: a width of 300 and
    // buttons 24 px wide leave right at 204.
    for (QToolButton* button : {m_closeButton, m_checkButton, m_menuButton, m_pinButton}) {
        const int width = button->sizeHint().width();
        right -= width;
        button->setGeometry(right, area.top(), width, header);
    }
    // Bar and title share the remaining strip; updateTabBarState shows at most one of them.
    const QRect strip(area.left(), area.top(), std::max(0, right - area.left()), header);
    m_tabBar->setGeometry(strip);
    m_title->setGeometry(strip);
    DockPanel* panel = currentPanel();
    // Content gets the rest below the header, never a negative height, and is not placed while
    // minimised.
    if (DockPanelItem* item = panel ? itemOf(panel) : nullptr)
        if (isExpanded())
            item->setGeometry(QRect(area.left(), area.top() + header, area.width(),
                                    std::max(0, area.height() - header)));
}

// ---------------------------------------------------------------------------
// DockPanelGroup

DockPanelGroup::DockPanelGroup(QWidget* parent) : BaseDock(parent), m_layout(new DockPanelGroupLayout(this))
{
    // The group accepts only the centre area and only tab docking.
    setAcceptedAreas(CentreDockArea);
    setDockTypes(DockTabs);
    connect(m_layout, &DockPanelGroupLayout::currentChanged, this, &DockPanelGroup::currentChanged);
}

DockPanelGroup::~DockPanelGroup() = default;

void DockPanelGroup::addPanel(DockPanel* panel)
{
    m_layout->addPanel(panel);
}

void DockPanelGroup::blick(int durationMs)
{
    // Any running flash is stopped first, so at most one animation exists.
    On_BlickColorFinished();
    QColor start = palette().color(QPalette::Highlight);
    QColor end = start;
    end.setAlpha(0);
    m_blick = new QVariantAnimation(this);
    m_blick->setStartValue(start);
    m_blick->setEndValue(end);
    // At least 1 ms.
    m_blick->setDuration(std::max(1, durationMs));
    connect(m_blick, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { On_BlickColorChanged(value.value<QColor>()); });
    connect(m_blick, &QVariantAnimation::finished, this, &DockPanelGroup::On_BlickColorFinished);
    m_blick->start();
    emit scrollGroup();
}

void DockPanelGroup::On_BlickColorChanged(QColor value)
{
    m_blickColor = value;
    update(0, 0, width(), m_layout->headerSize().height());
}

void DockPanelGroup::On_BlickColorFinished()
{
    // The animation may be the sender now emitting finished, hence deleteLater. Clearing m_blick
    // makes isBlicking false.
    QVariantAnimation* animation = m_blick;
    const bool fromAnimation = animation && sender() == animation;
    if (animation) {
        m_blick = nullptr;
        animation->stop();
        animation->deleteLater();
    }
    // An invalid colour makes paintEvent draw nothing.
    m_blickColor = QColor();
    // The animation's own end leaves its last, transparent colour painted.
    if (!fromAnimation)
        update();
}

void DockPanelGroup::paintEvent(QPaintEvent* event)
{
    BaseDock::paintEvent(event);
    // The flash is drawn over the base painting, and only while it has some opacity.
    if (!m_blickColor.isValid() || m_blickColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), m_layout->headerSize().height()), m_blickColor);
}

// A language loaded while the group lives reaches its header's tooltips.
void DockPanelGroup::changeEvent(QEvent* event)
{
    BaseDock::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_layout->retranslate();
}

std::shared_ptr<PDockOptions> DockPanelGroup::dropOptions(const QPoint& cursor, fDockArea areas,
                                                          const FloatingDock* dragged) const
{
    // Only a visible group offers a zone, and only to a dock with at least one panel in any of its
    // groups.
    if (!isVisible() || !dragged)
        return nullptr;
    bool hasPanels = false;
    for (DockPanelGroup* group : dragged->groups())
        hasPanels = hasPanels || !group->groupLayout()->panels().isEmpty();
    if (!hasPanels || !rect().contains(mapFromGlobal(cursor)))
        return nullptr;
    auto options = std::make_shared<PDockOptions>();
    options->zoneRect = rect();
    options->area = areas & acceptedAreas();
    // The whole group is the zone; dropped panels go after the existing items.
    options->index = m_layout->count();
    return options;
}

void DockPanelGroup::takeDock(QObject* sender, const std::shared_ptr<PDockOptions>&)
{
    auto* floating = qobject_cast<FloatingDock*>(sender);
    if (!floating)
        return;
    for (DockPanelGroup* group : floating->groups()) {
        if (group == this)
            continue;
        // panels() returns a list, so addPanel taking each panel out of its old group does not
        // change the list this loop walks.
        for (DockPanel* panel : group->groupLayout()->panels())
            addPanel(panel);
    }
    // The emptied floating dock is hidden.
    floating->hide();
}

} // namespace GUI
} // namespace Selvo
