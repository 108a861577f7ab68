#pragma once

// Tab groups of dock panels: a panel is a titled piece of content that the
// user shows, hides and pins; a group shows its visible panels as tabs with
// close, minimise, pin and menu buttons, one panel's content at a time.

#include "BaseDock.h"

#include <QColor>
#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QTabBar>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;

namespace Selvo {
namespace GUI {

// What an elided tab title ends with.
extern const QString Ellipses;

// The tab strip of a group: movable tabs with close buttons that shrink to
// their first letter and Ellipses before they scroll.
class TabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);

protected:
    QSize minimumTabSizeHint(int index) const override;
};

class DockPanelGroup;
class DockPanelGroupLayout;

// One panel: its content, menu, icon and the checkable action (its text is
// the tab title) that shows and hides it.
class DockPanel : public QObject {
    Q_OBJECT
public:
    explicit DockPanel(const QString& title, QWidget* content = nullptr, QObject* parent = nullptr);
    ~DockPanel() override;

    QString title() const;
    QWidget* content() const { return m_content; }
    // The content is reparented into the panel's group.
    void setContent(QWidget* content);
    QMenu* menu() const { return m_menu.get(); }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    QAction* toggleAction() const { return m_toggle; }
    DockPanelGroup* group() const { return m_group; }
    bool isVisible() const { return m_visible; }
    bool isPinned() const { return m_pinned; }

signals:
    void hidden_by_close();

public slots:
    void show();
    void hide();
    void hide_by_close();
    void setVisible(bool visible);
    void setPinned(bool pinned);

private:
    friend class DockPanelGroupLayout;

    QPointer<QWidget> m_content;
    std::unique_ptr<QMenu> m_menu;
    QIcon m_icon;
    QPointer<DockPanelGroup> m_group;
    QAction* m_toggle;
    bool m_visible = false;
    bool m_pinned = false;
};

// The layout item of one panel in its group: it lays out the panel's
// content.
class DockPanelItem : public QLayoutItem {
public:
    explicit DockPanelItem(DockPanel* panel);

    DockPanel* panel() const { return m_panel; }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;
    bool isEmpty() const override;
    QWidget* widget() override;

private:
    QPointer<DockPanel> m_panel;
    QRect m_geometry;
};

// The layout of a tab group: a header with the tab bar (or the one panel's
// title) and the buttons, and below it the current panel's content.
class DockPanelGroupLayout : public QLayout {
    Q_OBJECT
public:
    explicit DockPanelGroupLayout(DockPanelGroup* group);
    ~DockPanelGroupLayout() override;

    void addPanel(DockPanel* panel);
    // Takes the panel's tab away and forgets the panel; its content stays a
    // hidden child of the group.
    void removePanel(DockPanel* panel);
    // The items of all panels, and of the visible ones (the tabs), in order.
    QList<DockPanel*> panels() const;
    QList<DockPanel*> tabs() const;
    int currentIndex() const { return m_current; }
    DockPanel* currentPanel() const;
    bool hasTab(const DockPanel* panel) const;
    // The header row: the tab bar (or the one panel's title) and the buttons.
    QSize headerSize() const;

    TabBar* tabBar() const { return m_tabBar; }
    QToolButton* checkButton() const { return m_checkButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* pinButton() const { return m_pinButton; }
    QLabel* titleLabel() const { return m_title; }
    // Gives the header buttons their tooltips in the current language.
    void retranslate();

    void showTab(DockPanel* panel);
    void hideTab(DockPanel* panel);

    // While set, the group stays hidden even with tabs to show.
    bool isHideAll() const { return m_hideAll; }
    void setHideAll(bool hideAll);

    // Where a menu of that size pops up below the point at (the tab bar's
    // bottom left), moved left and up as far as needed to stay inside the
    // available area.
    static QPoint menuPosition(const QPoint& at, const QSize& menu, const QRect& available);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;

signals:
    void currentChanged(int index);

private slots:
    void currentTabChanged(int visibleIndex);
    void tabMoved(int from, int to);
    void onCloseTab(int visibleIndex);
    void buttonCloseClick();
    void buttonMinimizeClick(bool checked);
    void buttonMenuClick();
    void buttonPinnedClick(bool checked);

private:
    DockPanelItem* itemOf(const DockPanel* panel) const;
    bool isExpanded() const;
    void showCurrentContent();
    void updateTabBarState();
    void relayout();

    DockPanelGroup* m_group;
    QList<DockPanelItem*> m_items;
    QList<DockPanelItem*> m_tabs;
    TabBar* m_tabBar;
    QLabel* m_title;
    QToolButton* m_pinButton;
    QToolButton* m_menuButton;
    QToolButton* m_checkButton;
    QToolButton* m_closeButton;
    int m_current = -1;
    bool m_hideAll = false;
};

// A dock holding a tab group of panels.
class DockPanelGroup : public BaseDock {
    Q_OBJECT
public:
    explicit DockPanelGroup(QWidget* parent = nullptr);
    ~DockPanelGroup() override;

    DockPanelGroupLayout* groupLayout() const { return m_layout; }
    void addPanel(DockPanel* panel);

    // Draws attention to the group: its tab strip flashes in the highlight
    // colour, fading out over the duration.
    void blick(int durationMs = 600);
    QColor blickColor() const { return m_blickColor; }
    bool isBlicking() const { return m_blick != nullptr; }

    // Offers the whole group for the dragged dock's panels.
    std::shared_ptr<PDockOptions> dropOptions(const QPoint& cursor, fDockArea areas,
                                              const FloatingDock* dragged) const override;
    // Moves every panel of the floating dock into this group.
    void takeDock(QObject* sender, const std::shared_ptr<PDockOptions>& options) override;

signals:
    void currentChanged(int index);
    void scrollGroup();
    void forcePushing();

public slots:
    void On_BlickColorFinished();

private slots:
    void On_BlickColorChanged(QColor value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DockPanelGroupLayout* m_layout;
    QVariantAnimation* m_blick = nullptr;
    QColor m_blickColor;
};

} // namespace GUI
} // namespace Selvo
