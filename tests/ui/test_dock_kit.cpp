// The dock kit: the registry's drop-zone search and drop zone, the line's
// scrolling, tab groups with their panels, and the floating dock's size and
// visibility.

#include "BaseDock.h"
#include "TabBar.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Selvo::GUI;

namespace {

DockList& registry()
{
    return Docking::sDockList;
}

// A dock of any kind that records every time the search asks it, and
// answers with a drop zone when told to.
template <typename Base>
class Probe : public Base {
public:
    template <typename... Args>
    Probe(QString name, QStringList* asked, Args... args) : Base(args...), name(std::move(name)), m_asked(asked)
    {
        Base::setAcceptedAreas(AllDockAreas);
        Base::setDockTypes(DockTabs | DockGroups);
    }

    QString name;
    bool answers = false;
    QRect zone = QRect(1, 2, 30, 40);
    int taken = 0;
    QObject* takenFrom = nullptr;

    std::shared_ptr<PDockOptions> dropOptions(const QPoint&, fDockArea, const FloatingDock*) const override
    {
        m_asked->append(name);
        if (!answers)
            return nullptr;
        auto options = std::make_shared<PDockOptions>();
        options->zoneRect = zone;
        return options;
    }
    void takeDock(QObject* sender, const std::shared_ptr<PDockOptions>&) override
    {
        ++taken;
        takenFrom = sender;
    }

private:
    QStringList* m_asked;
};

// Leaves the registry as it found it: empty.
struct RegistryFixture : ::testing::Test, UiTest::WithApplication {
    QStringList asked;
    void TearDown() override
    {
        for (BaseDock* dock : registry().docks())
            registry().removeDock(dock);
    }
};

using DockSearch = RegistryFixture;

TEST_F(DockSearch, LinesFirstThenGroupsThenOtherDocks)
{
    Probe<SelvoMainWindow> main(QStringLiteral("main"), &asked);
    Probe<DockPanelGroup> group(QStringLiteral("group"), &asked);
    Probe<LineDock> line(QStringLiteral("line"), &asked);
    Probe<FloatingDock> floating(QStringLiteral("floating"), &asked);
    registry().addDock(&main);
    registry().addDock(&group);
    registry().addDock(&line);
    registry().addDock(&floating);
    registry().addDock(&line); // entering twice changes nothing

    EXPECT_EQ(registry().findDockPanel(QPoint(5, 5), nullptr, DockTabs, AllDockAreas), nullptr);
    EXPECT_EQ(asked, QStringList({"line", "floating", "group", "main"}));

    // The first dock that answers is the target; no later dock is asked.
    asked.clear();
    group.answers = true;
    main.answers = true;
    const ActiveDock found = registry().findDockPanel(QPoint(5, 5), nullptr, DockTabs, AllDockAreas);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first, &group);
    EXPECT_EQ(found->second->zoneRect, QRect(1, 2, 30, 40));
    EXPECT_EQ(asked, QStringList({"line", "floating", "group"}));
}

TEST_F(DockSearch, DocksOfOtherAreasOrTypesOrInMinimisedWindowsAreNotAsked)
{
    Probe<LineDock> wrongArea(QStringLiteral("area"), &asked);
    Probe<LineDock> wrongType(QStringLiteral("type"), &asked);
    Probe<LineDock> minimised(QStringLiteral("minimised"), &asked);
    Probe<DockPanelGroup> fits(QStringLiteral("fits"), &asked);
    wrongArea.setAcceptedAreas(LeftDockArea);
    wrongType.setDockTypes(DockGroups);
    minimised.setWindowState(Qt::WindowMinimized);
    for (BaseDock* dock : std::initializer_list<BaseDock*>{&wrongArea, &wrongType, &minimised, &fits})
        registry().addDock(dock);
    registry().findDockPanel(QPoint(), nullptr, DockTabs, RightDockArea | CentreDockArea);
    EXPECT_EQ(asked, QStringList({"fits"}));
}

TEST_F(DockSearch, AFloatingDockDraggedOverItselfFindsNothingInItselfOrItsChildren)
{
    Probe<FloatingDock> floating(QStringLiteral("floating"), &asked);
    auto* inner = new Probe<DockPanelGroup>(QStringLiteral("inner"), &asked);
    floating.addGroup(inner);
    Probe<DockPanelGroup> outside(QStringLiteral("outside"), &asked);
    floating.answers = true;
    inner->answers = true;
    registry().addDock(&floating);
    registry().addDock(inner);
    registry().addDock(&outside);

    EXPECT_EQ(registry().findDockPanel(QPoint(), &floating, DockTabs, AllDockAreas), nullptr);
    EXPECT_EQ(asked, QStringList({"outside"}));

    // Dragged through its own signal: the zone of the outside dock lights.
    asked.clear();
    outside.answers = true;
    emit floating.showDockZone(QPoint(), DockTabs, AllDockAreas);
    ASSERT_NE(registry().activeDock(), nullptr);
    EXPECT_EQ(registry().activeDock()->first, &outside);
    EXPECT_FALSE(outside.zoneWidget()->isHidden());
    EXPECT_EQ(outside.zoneWidget()->geometry(), outside.zone);
    EXPECT_TRUE(floating.zoneWidget()->isHidden());
    EXPECT_TRUE(inner->zoneWidget()->isHidden());

    emit floating.takeMe();
    EXPECT_EQ(outside.taken, 1);
    EXPECT_EQ(outside.takenFrom, &floating);
    EXPECT_EQ(registry().activeDock(), nullptr);
    EXPECT_TRUE(outside.zoneWidget()->isHidden());
}

TEST_F(DockSearch, TheZoneMovesWithTheCursorAndAnInvertedZoneIsNotShown)
{
    Probe<LineDock> first(QStringLiteral("first"), &asked);
    Probe<DockPanelGroup> second(QStringLiteral("second"), &asked);
    registry().addDock(&first);
    registry().addDock(&second);
    first.answers = true;
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    EXPECT_FALSE(first.zoneWidget()->isHidden());

    first.answers = false;
    second.answers = true;
    second.zone = QRect(QPoint(10, 10), QPoint(5, 5));
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    EXPECT_TRUE(first.zoneWidget()->isHidden());
    EXPECT_TRUE(first.zoneWidget()->geometry().isEmpty());
    ASSERT_NE(registry().activeDock(), nullptr);
    EXPECT_EQ(registry().activeDock()->first, &second);
    EXPECT_TRUE(second.zoneWidget()->isHidden());
}

TEST_F(DockSearch, AnEmptyRegistryClearsTheZoneAndLeavesNothingToTake)
{
    EXPECT_TRUE(registry().docks().isEmpty());
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    EXPECT_EQ(registry().activeDock(), nullptr);
    registry().comeToMe();

    Probe<DockPanelGroup> target(QStringLiteral("target"), &asked);
    target.answers = true;
    registry().addDock(&target);
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    ASSERT_FALSE(target.zoneWidget()->isHidden());
    // The target leaves: its zone goes out with it, and with the registry
    // empty nothing is found or taken any more.
    registry().removeDock(&target);
    EXPECT_TRUE(target.zoneWidget()->isHidden());
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    EXPECT_EQ(registry().activeDock(), nullptr);
    registry().comeToMe();
    EXPECT_EQ(target.taken, 0);
}

TEST_F(DockSearch, ADockDestroyedWithoutLeavingIsNeverSearchedAgain)
{
    auto* gone = new Probe<LineDock>(QStringLiteral("gone"), &asked);
    auto* target = new Probe<DockPanelGroup>(QStringLiteral("target"), &asked);
    Probe<SelvoMainWindow> stays(QStringLiteral("stays"), &asked);
    registry().addDock(gone);
    registry().addDock(target);
    registry().addDock(&stays);
    target->answers = true;
    registry().updateDockZone(QPoint(), DockTabs, AllDockAreas);
    ASSERT_NE(registry().activeDock(), nullptr);

    delete gone;
    delete target; // the drop target itself
    EXPECT_EQ(registry().docks(), QList<BaseDock*>({&stays}));
    EXPECT_EQ(registry().activeDock(), nullptr);
    asked.clear();
    registry().comeToMe();
    EXPECT_EQ(registry().findDockPanel(QPoint(), nullptr, DockTabs, AllDockAreas), nullptr);
    EXPECT_EQ(asked, QStringList({"stays"}));
}

// ---------------------------------------------------------------------------
// Scrolling a line

struct ScrollCase {
    const char* name;
    int value, page, top, height;
    int expected;
};

const ScrollCase kScrollCases[] = {
    {"fully visible", 50, 100, 10, 40, 50},
    {"exactly filling the page", 50, 100, 0, 100, 50},
    {"bottom on the page's bottom", 50, 100, 60, 40, 50},
    {"just below the page: bottom aligned", 50, 100, 80, 40, 70},
    {"wholly below the page: bottom aligned", 0, 100, 150, 30, 80},
    {"starting above the page: top aligned", 50, 100, -20, 40, 30},
    {"taller than the page: top aligned", 50, 100, 10, 150, 60},
    {"taller and above: top aligned", 50, 100, -30, 150, 20},
    {"empty page", 0, 0, 5, 0, 5},
};

class LineScrollRule : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(LineScrollRule, ValueThatBringsTheWidgetIntoView)
{
    const ScrollCase& c = GetParam();
    EXPECT_EQ(LineDockLayout::scrolledValue(c.value, c.page, c.top, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineScrollRule, ::testing::ValuesIn(kScrollCases),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                             return UiTest::caseName(info.index, info.param.name);
                         });

// Content with a fixed preferred size.
class Sized : public QWidget {
public:
    explicit Sized(QSize hint, QWidget* parent = nullptr) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return QSize(20, 20); }

private:
    QSize m_hint;
};

// A group holding one shown panel with content of the given height.
DockPanelGroup* groupWithPanel(const QString& title, int height, QObject* panelOwner)
{
    auto* group = new DockPanelGroup;
    auto* panel = new DockPanel(title, new Sized(QSize(100, height)), panelOwner);
    group->addPanel(panel);
    panel->show();
    return group;
}

// Three groups with 200-pixel panels in a line 300 pixels high, shown: the
// line scrolls.
struct ScrollingLine : UiTest::WithApplication {
    QObject panels;
    LineDock line;
    DockPanelGroup* groups[3];

    ScrollingLine()
    {
        for (int i = 0; i < 3; ++i) {
            groups[i] = groupWithPanel(QStringLiteral("Panel %1").arg(i), 200, &panels);
            line.addGroup(groups[i]);
        }
        line.resize(150, 300);
        line.show();
        QApplication::processEvents();
    }
};

TEST(LineDockScrolling, AGroupScrolledIntoViewAndTheScrollBarFollowingTheContent)
{
    ScrollingLine f;
    LineDock& line = f.line;
    DockPanelGroup* const* groups = f.groups;
    QScrollBar* bar = line.lineLayout()->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int groupHeight = groups[0]->height();
    EXPECT_EQ(bar->pageStep(), 300);
    EXPECT_EQ(bar->maximum(), 3 * groupHeight - 300);
    EXPECT_EQ(groups[1]->y(), groupHeight);

    // The last group lies below the page: scrolled until its bottom is the
    // page's bottom.
    QMetaObject::invokeMethod(line.lineLayout(), "onScrollToWidget", Q_ARG(const QWidget*, groups[2]));
    EXPECT_EQ(bar->value(), 3 * groupHeight - 300);
    EXPECT_EQ(groups[2]->geometry().bottom(), 299);
    EXPECT_EQ(groups[0]->y(), -bar->value());

    // Back to the first group: its top aligned with the page's top.
    QMetaObject::invokeMethod(line.lineLayout(), "onScrollToWidget", Q_ARG(const QWidget*, groups[0]));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(groups[0]->y(), 0);

    // A group asking to be seen (a panel shown in it) is scrolled to once
    // the line has settled.
    groups[2]->blick(1);
    QApplication::processEvents();
    EXPECT_EQ(groups[2]->geometry().bottom(), 299);

    // Enough room: no scroll bar and no offset.
    line.resize(150, 3 * groupHeight + 10);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(groups[0]->y(), 0);
}

// Lets the line finish laying out, which may take more than one pass of the
// event loop. A settled line lays out at once when a group asks to be seen,
// so the scroll is queued there and then, not left for a later layout.
bool settled(LineDock& line)
{
    const int kMostPasses = 10;
    for (int pass = 0; pass < kMostPasses && !line.lineLayout()->geometry().isValid(); ++pass)
        QApplication::processEvents();
    return line.lineLayout()->geometry().isValid();
}

// A group that asks to be scrolled into view gets its scroll once the event
// loop comes round. Destroyed before that, the queued call is dropped: no
// scroll is asked for and the line stays as it was, however the group asked.
// Left alive, the same request scrolls it into view, so each case does
// queue a scroll before the deletion.
TEST(LineDockScrolling, AGroupDestroyedWhileItsScrollIsQueued)
{
    const struct {
        const char* how;
        std::function<void(DockPanelGroup*, DockPanel*)> ask;
    } cases[] = {
        {"highlight", [](DockPanelGroup* group, DockPanel*) { group->blick(1); }},
        {"panel shown", [](DockPanelGroup*, DockPanel* panel) { panel->show(); }},
    };
    for (const auto& c : cases) {
        for (const bool destroyed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.how << (destroyed ? ", group destroyed" : ", group kept"));
            // The widgets the line is asked to scroll to, by address only:
            // a destroyed one is never looked at.
            std::vector<quintptr> scrolledTo;
            ScrollingLine f;
            // A second panel of the last group, hidden until the case shows it.
            auto* late = new DockPanel(QStringLiteral("Late"), new Sized(QSize(100, 200)), &f.panels);
            f.groups[2]->addPanel(late);
            ASSERT_TRUE(settled(f.line));
            LineDockLayout* layout = f.line.lineLayout();
            QScrollBar* bar = layout->scrollBar();
            ASSERT_TRUE(bar->isVisible());
            ASSERT_EQ(bar->value(), 0);
            QObject::connect(layout, &LineDockLayout::scrollToWidget, layout,
                             [&scrolledTo](const QWidget* widget) { scrolledTo.push_back(quintptr(widget)); });

            DockPanelGroup* asking = f.groups[2];
            c.ask(asking, late);
            EXPECT_EQ(bar->value(), 0) << "scrolled before the event loop came round";
            // Nor is the scroll asked for yet: a request made now would carry
            // a pointer that the deletion below leaves dangling. Stop here
            // rather than let the event loop deliver it.
            ASSERT_TRUE(scrolledTo.empty()) << "the scroll was asked for before the event loop came round";
            if (destroyed)
                delete asking;
            QApplication::processEvents();
            if (destroyed) {
                EXPECT_TRUE(scrolledTo.empty()) << "the line was asked to scroll to the destroyed group";
                EXPECT_EQ(layout->count(), 2);
                EXPECT_EQ(bar->value(), 0);
                EXPECT_EQ(f.groups[0]->y(), 0);
            } else {
                EXPECT_EQ(scrolledTo, std::vector<quintptr>{quintptr(asking)});
                ASSERT_TRUE(settled(f.line));
                EXPECT_GT(bar->value(), 0);
                EXPECT_EQ(asking->geometry().bottom(), 299);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Tab groups

struct GroupFixture : UiTest::WithApplication {
    QObject owner;
    DockPanelGroup group;
    QList<DockPanel*> panels;

    explicit GroupFixture(int count, bool show = true)
    {
        for (int i = 0; i < count; ++i) {
            auto* panel = new DockPanel(QString(QChar('A' + i)), new Sized(QSize(100, 60)), &owner);
            group.addPanel(panel);
            panels.append(panel);
            if (show)
                panel->show();
        }
        group.resize(300, 200);
    }

    DockPanelGroupLayout* layout() const { return group.groupLayout(); }
    QString tabTitles() const
    {
        QString titles;
        for (DockPanel* panel : layout()->tabs())
            titles += panel->title();
        return titles;
    }
    QString barTitles() const
    {
        QString titles;
        for (int i = 0; i < layout()->tabBar()->count(); ++i)
            titles += layout()->tabBar()->tabText(i);
        return titles;
    }
};

TEST(DockTabs, MovingTheCurrentTabKeepsItCurrent)
{
    GroupFixture f(4);
    QSignalSpy changed(&f.group, &DockPanelGroup::currentChanged);
    EXPECT_EQ(f.layout()->currentIndex(), 0);
    f.layout()->tabBar()->moveTab(0, 2);
    EXPECT_EQ(f.tabTitles(), QStringLiteral("BCAD"));
    EXPECT_EQ(f.barTitles(), QStringLiteral("BCAD"));
    EXPECT_EQ(f.layout()->currentIndex(), 2);
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[0]);
    EXPECT_EQ(changed.size(), 0);

    // Moving another tab past the current one shifts the current index.
    f.layout()->tabBar()->moveTab(3, 0);
    EXPECT_EQ(f.tabTitles(), QStringLiteral("DBCA"));
    EXPECT_EQ(f.layout()->currentIndex(), 3);
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[0]);
}

TEST(DockTabs, AMovedTabKeepsItsPlaceAmongHiddenPanels)
{
    GroupFixture f(4);
    f.panels[1]->hide(); // B
    EXPECT_EQ(f.tabTitles(), QStringLiteral("ACD"));
    f.layout()->tabBar()->moveTab(0, 2); // A after D
    EXPECT_EQ(f.tabTitles(), QStringLiteral("CDA"));
    f.panels[1]->show();
    EXPECT_EQ(f.tabTitles(), QStringLiteral("BCDA"));
    EXPECT_EQ(f.barTitles(), QStringLiteral("BCDA"));
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[0]);
    EXPECT_EQ(f.layout()->tabBar()->currentIndex(), 3);
}

TEST(DockTabs, ClickingATabShowsItsPanelAndOutOfRangeIndicesAreIgnored)
{
    GroupFixture f(3);
    f.group.show();
    QSignalSpy changed(&f.group, &DockPanelGroup::currentChanged);
    f.layout()->tabBar()->setCurrentIndex(1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(f.panels[0]->content()->isHidden());
    EXPECT_FALSE(f.panels[1]->content()->isHidden());
    EXPECT_TRUE(f.layout()->checkButton()->isChecked());

    for (int index : {-1, 3, 1}) {
        QMetaObject::invokeMethod(f.layout(), "currentTabChanged", Q_ARG(int, index));
        EXPECT_EQ(f.layout()->currentIndex(), 1);
    }
    EXPECT_EQ(changed.size(), 1);
}

TEST(DockTabs, ClosingTabsRemovesThemAndTheNextTabTakesOver)
{
    GroupFixture f(4);
    f.group.show();
    QSignalSpy closedC(f.panels[2], &DockPanel::hidden_by_close);
    f.layout()->tabBar()->setCurrentIndex(1); // B

    // A tab before the current one: the current index moves down.
    emit f.layout()->tabBar()->tabCloseRequested(0);
    EXPECT_EQ(f.tabTitles(), QStringLiteral("BCD"));
    EXPECT_EQ(f.layout()->currentIndex(), 0);
    EXPECT_FALSE(f.panels[0]->isVisible());
    EXPECT_FALSE(f.panels[0]->toggleAction()->isChecked());

    // The current tab: removed, and the tab that takes its place shows.
    f.layout()->closeButton()->click();
    EXPECT_EQ(f.tabTitles(), QStringLiteral("CD"));
    EXPECT_EQ(f.barTitles(), QStringLiteral("CD"));
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[2]);
    EXPECT_FALSE(f.panels[2]->content()->isHidden());
    EXPECT_TRUE(f.panels[1]->content()->isHidden());
    EXPECT_TRUE(f.layout()->tabBar()->isVisibleTo(&f.group));

    // The last tab when current: the one before it takes over.
    f.layout()->tabBar()->setCurrentIndex(1);
    emit f.layout()->tabBar()->tabCloseRequested(1);
    EXPECT_EQ(f.tabTitles(), QStringLiteral("C"));
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[2]);
    // One tab: no tab bar, the title instead.
    EXPECT_FALSE(f.layout()->tabBar()->isVisibleTo(&f.group));
    EXPECT_TRUE(f.layout()->tabBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(f.layout()->titleLabel()->isVisibleTo(&f.group));
    EXPECT_EQ(f.layout()->titleLabel()->text(), QStringLiteral("C"));

    // The last one: the group goes.
    f.layout()->closeButton()->click();
    EXPECT_EQ(closedC.size(), 1);
    EXPECT_TRUE(f.tabTitles().isEmpty());
    EXPECT_EQ(f.layout()->currentIndex(), -1);
    EXPECT_TRUE(f.group.isHidden());
    // Nothing left to close.
    f.layout()->closeButton()->click();
    emit f.layout()->tabBar()->tabCloseRequested(0);
    EXPECT_EQ(closedC.size(), 1);
}

TEST(DockPanels, ShownAndHiddenThroughTheirActionsAndSlots)
{
    GroupFixture f(3, false);
    EXPECT_TRUE(f.tabTitles().isEmpty());
    EXPECT_TRUE(f.group.isHidden());

    f.panels[2]->toggleAction()->trigger();
    EXPECT_TRUE(f.panels[2]->isVisible());
    EXPECT_EQ(f.tabTitles(), QStringLiteral("C"));
    EXPECT_FALSE(f.group.isHidden());
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[2]);

    // Tabs come in at their panels' places, the current one stays current.
    f.panels[0]->show();
    EXPECT_EQ(f.tabTitles(), QStringLiteral("AC"));
    EXPECT_EQ(f.barTitles(), QStringLiteral("AC"));
    EXPECT_EQ(f.layout()->currentPanel(), f.panels[2]);
    EXPECT_EQ(f.layout()->currentIndex(), 1);
    EXPECT_EQ(f.layout()->tabBar()->currentIndex(), 1);
    EXPECT_TRUE(f.layout()->tabBar()->isVisibleTo(&f.group));
    EXPECT_TRUE(f.panels[0]->toggleAction()->isChecked());

    // Showing twice changes nothing; hiding takes the tab away.
    f.panels[0]->show();
    EXPECT_EQ(f.tabTitles(), QStringLiteral("AC"));
    f.panels[0]->toggleAction()->trigger();
    EXPECT_FALSE(f.panels[0]->isVisible());
    EXPECT_EQ(f.tabTitles(), QStringLiteral("C"));

    // A panel without content is marked visible but gets no tab until it
    // has some.
    DockPanel empty(QStringLiteral("E"), nullptr, nullptr);
    f.group.addPanel(&empty);
    empty.show();
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(f.tabTitles(), QStringLiteral("C"));
    empty.setContent(new Sized(QSize(10, 10)));
    EXPECT_EQ(f.tabTitles(), QStringLiteral("CE"));
    EXPECT_EQ(empty.content()->parentWidget(), &f.group);

    // A panel going away takes its tab with it.
    delete f.panels[2];
    f.panels.removeAt(2);
    EXPECT_EQ(f.tabTitles(), QStringLiteral("E"));
    EXPECT_EQ(f.layout()->currentPanel(), &empty);
}

TEST(DockPanels, ShowingAPanelShowsItsLineAndHideAllKeepsTheGroupHidden)
{
    GroupFixture f(2, false);
    QWidget window;
    auto* line = new LineDock(&window);
    line->addGroup(&f.group);
    line->hide();
    window.show();
    f.panels[0]->show();
    EXPECT_FALSE(line->isHidden());
    EXPECT_FALSE(f.group.isHidden());

    f.layout()->setHideAll(true);
    EXPECT_TRUE(f.group.isHidden());
    f.panels[1]->show();
    EXPECT_TRUE(f.group.isHidden());
    EXPECT_EQ(f.tabTitles(), QStringLiteral("AB"));
    f.layout()->setHideAll(false);
    EXPECT_FALSE(f.group.isHidden());
    line->lineLayout()->removeWidget(&f.group);
    f.group.setParent(nullptr);
}

// The header buttons' tooltips in the language loaded from the library's
// own translations, for a group built before the language came and for one
// built after; the source texts again once the language is gone.
TEST(DockTabs, HeaderTooltipsFollowTheLoadedLanguage)
{
    UiTest::app();
    auto tips = [](const DockPanelGroup& group) {
        const DockPanelGroupLayout* layout = group.groupLayout();
        return QStringList{layout->pinButton()->toolTip(), layout->menuButton()->toolTip(),
                           layout->checkButton()->toolTip(), layout->closeButton()->toolTip()};
    };
    const QStringList english{"Pin", "Menu", "Minimize", "Close"};
    const struct {
        const char* code;
        QStringList tips;
    } cases[] = {
        {"de", {"Anheften", "Menü", "Minimieren", "Schließen"}},
        {"fr", {"Épingler", "Menu", "Réduire", "Fermer"}},
        {"ru", {"Закрепить", "Меню", "Свернуть", "Закрыть"}},
        {"jp", {"固定", "メニュー", "最小化", "閉じる"}},
        {"cn", {"固定", "菜单", "最小化", "关闭"}},
        {"en", english},
    };
    DockPanelGroup before;
    ASSERT_EQ(tips(before), english);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/translate/Translations/selvolib_%1.qm")
                                        .arg(QLatin1String(c.code))));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        QApplication::processEvents();
        EXPECT_EQ(tips(before), c.tips);
        EXPECT_EQ(before.groupLayout()->closeButton()->accessibleName(), c.tips.last());
        DockPanelGroup after;
        EXPECT_EQ(tips(after), c.tips);
        QCoreApplication::removeTranslator(&translator);
        QApplication::processEvents();
        EXPECT_EQ(tips(before), english);
    }
}

TEST(DockPanels, PinnedMinimisedAndMenu)
{
    GroupFixture f(2);
    f.group.show();
    QSignalSpy pushing(&f.group, &DockPanelGroup::forcePushing);
    f.layout()->pinButton()->click();
    EXPECT_TRUE(f.panels[0]->isPinned());
    EXPECT_FALSE(f.panels[1]->isPinned());
    EXPECT_EQ(pushing.size(), 1);
    // The pin button shows the current panel's flag.
    f.layout()->tabBar()->setCurrentIndex(1);
    EXPECT_FALSE(f.layout()->pinButton()->isChecked());
    f.layout()->tabBar()->setCurrentIndex(0);
    EXPECT_TRUE(f.layout()->pinButton()->isChecked());

    // Minimised: the content hides and the group is no taller than its
    // header; expanded again, both come back.
    const int header = f.layout()->headerSize().height();
    f.layout()->checkButton()->click();
    EXPECT_TRUE(f.panels[0]->content()->isHidden());
    EXPECT_EQ(f.group.maximumHeight(), header);
    f.layout()->checkButton()->click();
    EXPECT_FALSE(f.panels[0]->content()->isHidden());
    EXPECT_EQ(f.group.maximumHeight(), QLAYOUTSIZE_MAX);

    // Switching tabs while minimised expands the group.
    f.layout()->checkButton()->click();
    f.layout()->tabBar()->setCurrentIndex(1);
    EXPECT_TRUE(f.layout()->checkButton()->isChecked());
    EXPECT_FALSE(f.panels[1]->content()->isHidden());
    EXPECT_EQ(f.group.maximumHeight(), QLAYOUTSIZE_MAX);
}

TEST(DockPanels, HidingAPanelEndsTheGroupsHighlight)
{
    GroupFixture f(2);
    f.group.show();
    QSignalSpy scroll(&f.group, &DockPanelGroup::scrollGroup);
    f.group.blick(10000);
    EXPECT_TRUE(f.group.isBlicking());
    EXPECT_EQ(scroll.size(), 1);
    f.panels[1]->hide();
    EXPECT_FALSE(f.group.isBlicking());
    EXPECT_FALSE(f.group.blickColor().isValid());
}

struct MenuCase {
    const char* name;
    QPoint at;
    QSize menu;
    QPoint expected;
};

const MenuCase kMenuCases[] = {
    {"room enough", {100, 100}, {50, 80}, {100, 100}},
    {"beyond the right edge", {780, 100}, {50, 80}, {750, 100}},
    {"beyond the bottom", {100, 560}, {50, 80}, {100, 520}},
    {"beyond both", {790, 590}, {50, 80}, {750, 520}},
    {"larger than the area", {100, 100}, {900, 700}, {0, 0}},
};

TEST(DockPanels, TheMenuStaysInsideTheAvailableArea)
{
    const QRect available(0, 0, 800, 600);
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockPanelGroupLayout::menuPosition(c.at, c.menu, available), c.expected);
    }
    EXPECT_EQ(DockPanelGroupLayout::menuPosition(QPoint(5, 5), QSize(10, 10), QRect()), QPoint(5, 5));
}

TEST(DockLifetimes, GroupsPanelsAndContentGoAwayInAnyOrder)
{
    UiTest::app();
    QObject owner;
    LineDock line;
    DockPanelGroup* first = groupWithPanel(QStringLiteral("First"), 50, &owner);
    DockPanelGroup* second = groupWithPanel(QStringLiteral("Second"), 50, &owner);
    line.addGroup(first);
    line.addGroup(second);
    QSignalSpy adjust(line.lineLayout(), &LineDockLayout::FloatingDockAdjustSize);

    // A group destroyed inside the line leaves it; its panel outlives it.
    DockPanel* orphan = first->groupLayout()->panels().first();
    delete first;
    EXPECT_EQ(line.lineLayout()->count(), 1);
    EXPECT_GE(adjust.size(), 1);
    EXPECT_EQ(orphan->group(), nullptr);
    EXPECT_EQ(orphan->content(), nullptr); // the group owned it
    orphan->hide();
    orphan->show();
    delete orphan;

    // Content destroyed under a shown panel: the panel has nothing to show.
    DockPanel* panel = second->groupLayout()->panels().first();
    delete panel->content();
    EXPECT_EQ(panel->content(), nullptr);
    panel->hide();
    EXPECT_TRUE(second->groupLayout()->tabs().isEmpty());
    panel->show();
    EXPECT_TRUE(second->groupLayout()->tabs().isEmpty());

    // A panel moved to another group leaves the first one's tabs.
    DockPanelGroup other;
    auto* moving = new DockPanel(QStringLiteral("Moving"), new Sized(QSize(10, 10)), &owner);
    second->addPanel(moving);
    moving->show();
    EXPECT_EQ(second->groupLayout()->tabs(), QList<DockPanel*>({moving}));
    other.addPanel(moving);
    EXPECT_TRUE(second->groupLayout()->tabs().isEmpty());
    EXPECT_EQ(other.groupLayout()->tabs(), QList<DockPanel*>({moving}));
    EXPECT_EQ(moving->content()->parentWidget(), &other);
    EXPECT_EQ(moving->group(), &other);
}

// ---------------------------------------------------------------------------
// Floating docks

TEST(FloatingDocks, HeightFollowsTheLineUpToNineTenthsOfTheScreen)
{
    UiTest::app();
    QObject panels;
    FloatingDock floating;
    floating.addGroup(groupWithPanel(QStringLiteral("Small"), 100, &panels));
    floating.resize(5, 5);
    floating.adjustSize(); // not visible: nothing happens
    EXPECT_EQ(floating.size(), QSize(5, 5));

    floating.show();
    QApplication::processEvents();
    floating.adjustSize();
    QLayout* line = floating.layout();
    EXPECT_EQ(floating.height(), line->sizeHint().height());
    EXPECT_EQ(floating.width(), line->minimumSize().width());
    EXPECT_EQ(floating.minimumSize(), line->minimumSize());

    // A line taller than the screen is capped, rounded up.
    floating.addGroup(groupWithPanel(QStringLiteral("Tall"), 5000, &panels));
    QApplication::processEvents();
    floating.adjustSize();
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(floating.height(), (9 * screenHeight + 9) / 10);
    EXPECT_TRUE(floating.lineLayout()->scrollBar()->isVisible());

    // Off every screen: the primary screen's height serves.
    floating.move(100000, 100000);
    ASSERT_EQ(QGuiApplication::screenAt(floating.geometry().center()), nullptr);
    floating.resize(200, 50);
    floating.adjustSize();
    EXPECT_EQ(floating.height(), (9 * screenHeight + 9) / 10);
    EXPECT_EQ(floating.width(), 200);
}

TEST(FloatingDocks, HiddenWhileTheMainWindowIsMinimisedOrTheLineIsEmpty)
{
    UiTest::app();
    QObject panels;
    qRegisterMetaType<Qt::WindowStates>();
    SelvoMainWindow window;
    QSignalSpy states(&window, &SelvoMainWindow::myStateChanged);
    FloatingDock floating(&window);
    ASSERT_TRUE(floating.isWindow());
    DockPanelGroup* group = groupWithPanel(QStringLiteral("P"), 50, &panels);
    floating.addGroup(group);
    floating.show();

    window.setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(0).value<Qt::WindowStates>(), Qt::WindowStates(Qt::WindowMinimized));
    EXPECT_TRUE(floating.isHidden());
    window.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(floating.isHidden());

    // Its only panel hidden, the group and then the line have nothing to show.
    group->groupLayout()->tabs().first()->hide();
    window.setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(floating.isHidden());
}

// ---------------------------------------------------------------------------
// Dropping a floating dock

// A main window with a line of groups, and a floating dock of its own that
// carries one group, both registered.
struct DropScene : RegistryFixture {
    QObject panels;
    SelvoMainWindow window;
    LineDock* line = nullptr;
    std::unique_ptr<FloatingDock> floating;
    DockPanelGroup* carried = nullptr;

    QList<DockPanelGroup*> build(const QStringList& titles, int height)
    {
        window.resize(400, height);
        line = new LineDock(&window);
        line->setGeometry(0, 0, 300, height);
        QList<DockPanelGroup*> groups;
        for (const QString& title : titles) {
            groups.append(groupWithPanel(title, 100, &panels));
            line->addGroup(groups.last());
        }
        window.show();
        QApplication::processEvents();
        floating = std::make_unique<FloatingDock>(&window);
        carried = groupWithPanel(QStringLiteral("Carried"), 100, &panels);
        floating->addGroup(carried);
        floating->show();
        registry().addDock(line);
        registry().addDock(floating.get());
        return groups;
    }
};

TEST_F(DropScene, PanelsDroppedOnAGroupJoinItsTabs)
{
    DockPanelGroup* target = build({QStringLiteral("Target")}, 400).first();
    registry().addDock(target);

    // Over the group: the line offers its gaps only to groups requested as
    // such, so asking for tabs finds the group.
    const QPoint over = target->mapToGlobal(target->rect().center());
    emit floating->showDockZone(over, DockTabs, CentreDockArea);
    ASSERT_NE(registry().activeDock(), nullptr);
    EXPECT_EQ(registry().activeDock()->first, target);
    EXPECT_EQ(target->zoneWidget()->geometry(), target->rect());
    EXPECT_TRUE(target->zoneWidget()->isVisible());

    emit floating->takeMe();
    QStringList titles;
    for (DockPanel* panel : target->groupLayout()->tabs())
        titles << panel->title();
    EXPECT_EQ(titles, QStringList({"Target", "Carried"}));
    EXPECT_TRUE(carried->isHidden());
    EXPECT_TRUE(floating->isHidden());
    EXPECT_FALSE(target->zoneWidget()->isVisible());
}

TEST_F(DropScene, GroupsDroppedOnALineGoIntoTheGapUnderTheCursor)
{
    DockPanelGroup* second = build({QStringLiteral("First"), QStringLiteral("Second")}, 600).last();

    // Just above the second group's middle: the gap between the two.
    const QPoint over = second->mapToGlobal(QPoint(10, second->height() / 2 - 5));
    emit floating->showDockZone(over, DockGroups, AllDockAreas);
    ASSERT_NE(registry().activeDock(), nullptr);
    EXPECT_EQ(registry().activeDock()->first, line);
    EXPECT_EQ(registry().activeDock()->second->index, 1);
    EXPECT_EQ(line->zoneWidget()->geometry(), QRect(0, second->y() - 3, line->width(), 6));

    emit floating->takeMe();
    QApplication::processEvents();
    ASSERT_EQ(line->lineLayout()->count(), 3);
    EXPECT_EQ(line->lineLayout()->itemAt(1)->widget(), carried);
    EXPECT_EQ(carried->parentWidget(), line);
    EXPECT_FALSE(carried->isHidden());
    EXPECT_TRUE(floating->isHidden());
    EXPECT_TRUE(floating->groups().isEmpty());
    EXPECT_GT(second->y(), carried->y());
}

} // namespace
