// Skinned style outside geometry and drawing: widget polish and unpolish,
// the window resize bookkeeping, the busy progress-bar animation, standard
// icons, icon pixmaps of disabled widgets and item text.

#include "AppVars.h"
#include "BaseStyle.h"
#include "Palette.h"
#include "PolishConstants.h"
#include "StyleConstants.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCommonStyle>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTabBar>
#include <QThread>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Selvo::Style;
using UiTest::Drawn;
using UiTest::RecordingDevice;

// A widget class of a Qt generation long gone that still counts as one with
// hover feedback, recognised by its class name.
class Q3DockWindowResizeHandle : public QWidget {
    Q_OBJECT
public:
    // A default constructor is all the table's make<W>() helper needs, since it builds each widget
    // with a plain new W and gives it a parent afterwards.
    Q3DockWindowResizeHandle() = default;
};

namespace {

// A top-level window that answers to the GUI kit's main-window class name
// without being a QMainWindow (the kit's class is recognised by name).
class KitNamedWindow : public QWidget {
public:
    // QObject::inherits() asks qt_metacast() for the class name, so a non-null answer for the
    // kit's main-window name makes this plain QWidget pass that check; the resize test asserts
    // exactly that before it relies on it.
    void* qt_metacast(const char* name) override
    {
        // The null check keeps qstrcmp away from a missing name, and the match is exact and
        // case-sensitive.
        if (name && qstrcmp(name, Polish::KitMainWindowClass) == 0)
            return this;
        // Every other name goes to QWidget, so the usual casts and inherits() checks still work
        // for the real base classes.
        return QWidget::qt_metacast(name);
    }
};

// ---------------------------------------------------------------------------
// Polish and unpolish as a table: widget class, hover and background role
// after polish and after unpolish.

enum class Role { Unchanged, Window, Button };

// One row of the polish table: how to build the widget, and what WA_Hover and the background role
// must be after polish and again after unpolish.
struct PolishCase {
    const char* name;
    // The factory receives the test's stack parent, so the widget and any helper parent it creates
    // are deleted with that parent.
    std::function<QWidget*(QWidget* parent)> make;
    // Each test clears WA_Hover before polishing, so a true here can only have been set by polish.
    bool hoverAfterPolish;
    bool hoverAfterUnpolish;
    // Role::Unchanged means the role equals the one the widget had just before that step, not a
    // fixed colour role.
    Role roleAfterPolish;
    Role roleAfterUnpolish;
};

// googletest prints a parameter through this overload, so a failing case shows its name rather
// than the struct's bytes.
void PrintTo(const PolishCase& c, std::ostream* os)
{
    *os << c.name;
}

// Works for any widget with a default constructor; setParent after construction avoids relying on
// each class's own parent constructor.
template <class W>
std::function<QWidget*(QWidget*)> make()
{
    return [](QWidget* parent) {
        auto* w = new W;
        w->setParent(parent);
        return w;
    };
}

// Each row becomes one instance of UiPolishTable.HoverAndBackgroundRole.
const PolishCase kPolishCases[] = {
    {"QPushButton", make<QPushButton>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QComboBox", make<QComboBox>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QSpinBox", make<QSpinBox>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QGroupBox", make<QGroupBox>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QSplitterHandle",
     [](QWidget* parent) {
         // A QSplitterHandle needs a splitter to belong to; the splitter hangs under the test's
         // parent, so both are freed with it.
         auto* splitter = new QSplitter(parent);
         return static_cast<QWidget*>(new QSplitterHandle(Qt::Horizontal, splitter));
     },
     true, false, Role::Unchanged, Role::Unchanged},
    {"QTabBar", make<QTabBar>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QScrollBar", make<QScrollBar>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QSlider", make<QSlider>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QSizeGrip", [](QWidget* parent) { return static_cast<QWidget*>(new QSizeGrip(parent)); }, true, false,
     Role::Unchanged, Role::Unchanged},
    {"QCheckBox", make<QCheckBox>(), true, false, Role::Unchanged, Role::Unchanged},
    {"QRadioButton", make<QRadioButton>(), true, false, Role::Unchanged, Role::Unchanged},
    // Tool buttons keep hover when the style goes.
    {"QToolButton", make<QToolButton>(), true, true, Role::Unchanged, Role::Unchanged},
    {"Q3DockWindowResizeHandle", make<Q3DockWindowResizeHandle>(), true, false, Role::Unchanged,
     Role::Unchanged},
    {"QLabel", make<QLabel>(), false, false, Role::Unchanged, Role::Unchanged},
    {"QMenuBar", make<QMenuBar>(), false, false, Role::Window, Role::Button},
    {"QToolBar", make<QToolBar>(), false, false, Role::Window, Role::Button},
    {"child of a QToolBar",
     [](QWidget* parent) {
         // The label itself is not a tool bar; this row checks that a child of a tool bar gets the
         // same Window role at polish and Button role at unpolish.
         auto* bar = new QToolBar(parent);
         return static_cast<QWidget*>(new QLabel(bar));
     },
     false, false, Role::Window, Role::Button},
    // Tool boxes only lose their role at unpolish.
    {"QToolBox", make<QToolBox>(), false, false, Role::Unchanged, Role::Button},
};

class UiPolishTable : public ::testing::TestWithParam<PolishCase>, public UiTest::WithApplication {};

// Turns a Role into the colour role to expect; Unchanged hands back the role measured before the
// step, e.g. a QLabel's role from before polish.
QPalette::ColorRole expected(Role role, QPalette::ColorRole before)
{
    switch (role) {
    case Role::Window: return QPalette::Window;
    case Role::Button: return QPalette::Button;
    case Role::Unchanged: break;
    }
    return before;
}

TEST_P(UiPolishTable, HoverAndBackgroundRole)
{
    const PolishCase& c = GetParam();
    SelvoStyle style;
    QWidget parent;
    QWidget* widget = c.make(&parent);
    // Hover is cleared first so that the after-polish value shows what polish decided, not the
    // widget's default.
    widget->setAttribute(Qt::WA_Hover, false);
    // This role is the baseline for an Unchanged expectation after polish.
    const QPalette::ColorRole before = widget->backgroundRole();

    style.polish(widget);
    EXPECT_EQ(widget->testAttribute(Qt::WA_Hover), c.hoverAfterPolish);
    EXPECT_EQ(widget->backgroundRole(), expected(c.roleAfterPolish, before));
    // The role after polish becomes the baseline for unpolish, so QToolBox, Unchanged then Button,
    // is measured against its polished role.
    const QPalette::ColorRole afterPolish = widget->backgroundRole();

    style.unpolish(widget);
    EXPECT_EQ(widget->testAttribute(Qt::WA_Hover), c.hoverAfterUnpolish);
    EXPECT_EQ(widget->backgroundRole(), expected(c.roleAfterUnpolish, afterPolish));
}

// Test names are built from each row's index and name through UiTest::caseName.
INSTANTIATE_TEST_SUITE_P(UiWidgets, UiPolishTable, ::testing::ValuesIn(kPolishCases),
                         [](const ::testing::TestParamInfo<PolishCase>& info) {
                             return UiTest::caseName(info.index, info.param.name);
                         });

class UiPolish : public ::testing::Test, public UiTest::WithApplication {
protected:
    // Sets the global flag before every test of this fixture and of fixtures derived from it.
    void SetUp() override { Selvo::AppVars::usingSelvoStyle = true; }
};

TEST_F(UiPolish, TopBarLosesMarginsAndFrameAndTakesTheTopBarColours)
{
    SelvoStyle style;
    // An invalid default makes a missing skin colour visible; the ASSERT stops the test before the
    // colour comparisons could pass vacuously.
    const QColor topBar = style.extendedPalette()->getColor(Skin::TopBarBackground, QColor());
    ASSERT_TRUE(topBar.isValid());
    QFrame frame;
    // A raised box frame and uneven margins make every change polish makes observable.
    frame.setFrameStyle(QFrame::Box | QFrame::Raised);
    frame.setContentsMargins(5, 6, 7, 8);
    frame.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeTopBar));
    QWidget plain;
    plain.setContentsMargins(3, 3, 3, 3);
    plain.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeTopBar));

    // Both a QFrame and a plain QWidget get the top-bar treatment; only the frame has a frame
    // style to lose.
    style.polish(&frame);
    style.polish(&plain);
    EXPECT_EQ(frame.frameStyle(), QFrame::NoFrame | QFrame::Plain);
    for (QWidget* w : {static_cast<QWidget*>(&frame), &plain}) {
        EXPECT_EQ(w->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_TRUE(w->autoFillBackground());
        // All three colour groups are checked, so even disabled top bars show the top-bar colour
        // with white text.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(w->palette().color(group, QPalette::Window), topBar) << group;
            EXPECT_EQ(w->palette().color(group, QPalette::WindowText), QColor(Qt::white)) << group;
        }
    }
    // Nothing of it is undone when the style goes: the next style decides.
    style.unpolish(&frame);
    // After unpolish the palette and frame style are still the polished ones.
    EXPECT_EQ(frame.palette().color(QPalette::Window), topBar);
    EXPECT_EQ(frame.frameStyle(), QFrame::NoFrame | QFrame::Plain);
}

TEST_F(UiPolish, TopBarWithoutTheExtendedColourKeepsTheWindowColour)
{
    SelvoStyle style;
    // The resource path points at an empty folder, so, as the test name says, the style has no
    // top-bar colour to offer.
    style.setProperty(resourcePathProperty, QStringLiteral(":/nowhere/"));
    QWidget bar;
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    bar.setPalette(palette);
    bar.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeTopBar));
    // Polish must keep the widget's own Window colour of 12, 34, 56 in the Disabled group too,
    // while the text still turns white.
    style.polish(&bar);
    EXPECT_EQ(bar.palette().color(QPalette::Disabled, QPalette::Window), QColor(12, 34, 56));
    EXPECT_EQ(bar.palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(UiPolish, ButtonsReceiveTheirStyleIcon)
{
    SelvoStyle style;
    // Tags a button with an icon name and, when given, a shape name and an icon size; a null shape
    // or an invalid size leaves that property unset.
    const auto tagged = [](QAbstractButton* button, const char* shape, const QVariant& size) {
        button->setProperty(selvoIconProperty, QStringLiteral("std/MessageBoxWarning"));
        if (shape)
            button->setProperty(selvoShapeProperty, QString::fromLatin1(shape));
        if (size.isValid())
            button->setProperty(selvoIconSizeProperty, size);
    };

    // No shape: the icon, at the requested size, but the icon size stays.
    QToolButton plain;
    // The 11 x 11 icon size is set beforehand to show that polish without a shape leaves the
    // button's icon size alone.
    plain.setIconSize(QSize(11, 11));
    tagged(&plain, nullptr, QSize(20, 20));
    style.polish(&plain);
    ASSERT_FALSE(plain.icon().isNull());
    // actualSize with a 512 x 512 probe gives the largest size the icon offers, here the requested
    // 20 x 20.
    EXPECT_EQ(plain.icon().actualSize(QSize(512, 512)), QSize(20, 20));
    EXPECT_EQ(plain.iconSize(), QSize(11, 11));

    // A shape: the button takes the icon's own size.
    QToolButton shaped;
    // selvoShapeNone still sets the shape property, and any shape is enough for the button to take
    // the icon's size.
    tagged(&shaped, selvoShapeNone, QSize(20, 20));
    style.polish(&shaped);
    EXPECT_EQ(shaped.iconSize(), QSize(20, 20));

    // No size asked: the artwork's size (the message-box icons are 32 x 32).
    QPushButton artwork;
    // An invalid QVariant leaves the size property unset.
    tagged(&artwork, selvoShapeToolBtn, QVariant());
    style.polish(&artwork);
    EXPECT_EQ(artwork.iconSize(), QSize(32, 32));

    // An icon of its own is kept; a shaped button still takes its size.
    QToolButton own;
    QPixmap red(14, 10);
    red.fill(Qt::red);
    own.setIcon(QIcon(red));
    // The cache key identifies this QIcon; an unchanged key proves polish did not replace the
    // button's own icon.
    const qint64 key = own.icon().cacheKey();
    tagged(&own, selvoShapeNone, QSize(20, 20));
    style.polish(&own);
    EXPECT_EQ(own.icon().cacheKey(), key);
    // The shaped button takes the 14 x 10 size of its own pixmap, not the requested 20 x 20.
    EXPECT_EQ(own.iconSize(), QSize(14, 10));

    // No name: nothing happens.
    QToolButton untagged;
    // Shape only and no icon name, so polish has no icon to fetch.
    untagged.setProperty(selvoShapeProperty, QString::fromLatin1(selvoShapeNone));
    style.polish(&untagged);
    EXPECT_TRUE(untagged.icon().isNull());
}

TEST_F(UiPolish, NullWidgetsAreIgnored)
{
    SelvoStyle style;
    style.polish(static_cast<QWidget*>(nullptr));
    style.unpolish(static_cast<QWidget*>(nullptr));
    // A null watched object and a null event both yield false, so nothing is swallowed.
    EXPECT_FALSE(style.eventFilter(nullptr, nullptr));
    QWidget widget;
    // A real object with a null event is also passed through.
    EXPECT_FALSE(style.eventFilter(&widget, nullptr));
}

TEST_F(UiPolish, ApplicationPolishRescalesTheApplicationFont)
{
    // The installed style's scale sets the font; polishing the application
    // object through any skinned style applies it.
    auto* installed = new SelvoStyle;
    StyleManager::applyStyle(installed, 1.0);
    installed->setStyleScale(2.0);
    SelvoStyle other;
    other.polish(qApp);
    EXPECT_EQ(QApplication::font().pixelSize(), 2 * Scale::BaseFontPixelSize);
    // Scale 1.0 is restored and applied so later tests start with the base font size.
    installed->setStyleScale(1.0);
    other.polish(qApp);
    EXPECT_EQ(QApplication::font().pixelSize(), Scale::BaseFontPixelSize);
}

// ---------------------------------------------------------------------------
// Resize bookkeeping of top-level windows.

TEST_F(UiPolish, ResizedDialogsRememberGeometryAndScaleButMainWindowsDoNot)
{
    // Scale 1.5 is what a dialog should record as its last window scale.
    SelvoStyle style;
    style.setStyleScale(1.5);
    QDialog dialog;
    QMainWindow mainWindow;
    KitNamedWindow kitWindow;
    // A child widget is not top-level, so it must record nothing even though it is resized like
    // the others.
    QWidget child(&dialog);
    ASSERT_TRUE(kitWindow.inherits(Polish::KitMainWindowClass));
    for (QWidget* w : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&mainWindow),
                       static_cast<QWidget*>(&kitWindow), &child}) {
        // The style sees each widget's events only through this filter.
        w->installEventFilter(&style);
        w->setGeometry(30, 40, 200, 120);
        // After setGeometry and resize the geometry is 30, 40, 220 x 130, which the dialog must
        // store as its last rect.
        w->resize(220, 130);
        // The widgets are never shown, so Qt defers their resize events; sending one by hand makes
        // it reach the style's filter now.
        QResizeEvent resize(QSize(220, 130), QSize(200, 120));
        QCoreApplication::sendEvent(w, &resize);
    }
    EXPECT_EQ(dialog.property(Polish::LastWindowScaleProperty), QVariant(1.5));
    EXPECT_EQ(dialog.property(Polish::LastWindowRectProperty).toRect(), dialog.geometry());
    // Main windows, windows recognised only by the kit's class name, and child widgets keep
    // neither property.
    for (QWidget* w : {static_cast<QWidget*>(&mainWindow), static_cast<QWidget*>(&kitWindow), &child}) {
        EXPECT_FALSE(w->property(Polish::LastWindowScaleProperty).isValid()) << w->metaObject()->className();
        EXPECT_FALSE(w->property(Polish::LastWindowRectProperty).isValid()) << w->metaObject()->className();
    }
}

// ---------------------------------------------------------------------------
// Busy progress-bar animation.

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the widget still handle the paint; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Five fixed passes of the event loop, enough to deliver paints queued by show() and update()
// without waiting on a condition.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class UiBusyAnimation : public UiPolish {
protected:
    // A bar in a window of its own, polished by the style under test.
    std::unique_ptr<QProgressBar> makeBar(int minimum, int maximum)
    {
        // The bar has no parent, so it is a window of its own, owned by the unique_ptr.
        auto bar = std::make_unique<QProgressBar>();
        // A range of 0 to 0 is Qt's busy, indeterminate bar; any other range gives a determinate
        // bar.
        bar->setRange(minimum, maximum);
        bar->resize(120, 20);
        // The style is only asked to polish the bar; the bar is not given the style with setStyle.
        style.polish(bar.get());
        return bar;
    }
    // Delivers a timer event with the style's own timer id, so the style steps at once instead of
    // waiting for the real timer.
    void tick()
    {
        // A zero id would mean no timer is running; the ASSERT ends only this helper, and the
        // failure is recorded against the test.
        ASSERT_NE(style.animationTimerId(), 0);
        QTimerEvent event(style.animationTimerId());
        QCoreApplication::sendEvent(&style, &event);
    }

    // Declared as a fixture member, so it outlives the bars, which are locals of each test body.
    SelvoStyle style;
};

TEST_F(UiBusyAnimation, OneTimerRunsWhileAnyBarIsShown)
{
    auto first = makeBar(0, 0);
    // The determinate bar still enters the busy list once shown, as the expectations below show;
    // only repainting is limited to busy bars.
    auto second = makeBar(0, 100);
    // Polish alone starts nothing: no bar is shown yet.
    EXPECT_EQ(style.animationTimerId(), 0);
    EXPECT_TRUE(style.busyBars().isEmpty());

    first->show();
    const int timer = style.animationTimerId();
    EXPECT_NE(timer, 0);
    // A second shown bar reuses the running timer instead of starting another.
    second->show();
    EXPECT_EQ(style.animationTimerId(), timer);
    EXPECT_EQ(style.busyBars(), (QList<QProgressBar*>{first.get(), second.get()}));

    // Hiding one bar drops it from the list, but the timer runs on while another bar is listed.
    first->hide();
    EXPECT_EQ(style.animationTimerId(), timer);
    EXPECT_EQ(style.busyBars(), QList<QProgressBar*>{second.get()});
    // When the last listed bar hides, the timer stops and its id reads 0.
    second->hide();
    EXPECT_EQ(style.animationTimerId(), 0);
    EXPECT_TRUE(style.busyBars().isEmpty());

    // Shown again: a new timer.
    first->show();
    EXPECT_NE(style.animationTimerId(), 0);
}

TEST_F(UiBusyAnimation, TicksStepTheClockAndRepaintOnlyBusyBars)
{
    auto busy = makeBar(0, 0);
    auto determinate = makeBar(0, 100);
    PaintCounter busyPaints, determinatePaints;
    busy->installEventFilter(&busyPaints);
    determinate->installEventFilter(&determinatePaints);
    QElapsedTimer sinceShow;
    sinceShow.start();
    busy->show();
    determinate->show();
    settle();
    // Paints caused by showing are discarded, so only the tick's repaints are counted.
    busyPaints.paints = 0;
    determinatePaints.paints = 0;

    // The step comes from elapsed time, so sleeping 130 ms before the tick guarantees a minimum
    // step.
    QThread::msleep(130);
    tick();
    settle();
    // At least 130 ms of the animation clock have passed: step 3 or more,
    // and never more than our own clock allows.
    EXPECT_GE(style.animationStep(), 3);
    // The upper bound uses elapsed time from before show(), which is at least as long as the
    // style's own clock has run.
    EXPECT_LE(style.animationStep(), sinceShow.elapsed() / Busy::FrameMs);
    EXPECT_GE(busyPaints.paints, 1);
    // The determinate bar is listed but never repainted by a tick.
    EXPECT_EQ(determinatePaints.paints, 0);

    // A foreign timer changes nothing.
    const int step = style.animationStep();
    QThread::msleep(90);
    // An id 1000 past the style's own cannot be its timer, so even after another 90 ms the step
    // must stay.
    QTimerEvent foreign(style.animationTimerId() + 1000);
    QCoreApplication::sendEvent(&style, &foreign);
    EXPECT_EQ(style.animationStep(), step);
}

TEST_F(UiBusyAnimation, TheRealTimerAdvancesTheStep)
{
    auto busy = makeBar(0, 0);
    busy->show();
    QElapsedTimer deadline;
    deadline.start();
    // Waits up to 5 seconds for the real timer to reach step 2, giving the loop at most 20 ms per
    // pass.
    while (style.animationStep() < 2 && deadline.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(style.animationStep(), 2);
}

TEST_F(UiBusyAnimation, DestroyedBarLeavesTheList)
{
    auto busy = makeBar(0, 0);
    busy->show();
    ASSERT_EQ(style.busyBars().size(), 1);
    // Destroying the bar alone must empty the list and stop the timer, so the style learns of the
    // destruction.
    busy.reset();
    EXPECT_TRUE(style.busyBars().isEmpty());
    EXPECT_EQ(style.animationTimerId(), 0);
}

TEST_F(UiBusyAnimation, BarUnpolishedAndThenDestroyedLeavesTheList)
{
    // The bar takes the style, is shown (listed), then gets another style:
    // the skinned style unpolishes it and no longer hears its destruction,
    // so unpolish itself has to drop it.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    auto bar = std::make_unique<QProgressBar>();
    bar->setRange(0, 0);
    auto keeper = std::make_unique<QProgressBar>();
    keeper->setRange(0, 0);
    // setStyle makes the skinned style polish the bar, which lists it once shown.
    bar->setStyle(&style);
    keeper->setStyle(&style);
    bar->show();
    keeper->show();
    ASSERT_EQ(style.busyBars().size(), 2);

    // Switching to Fusion unpolishes the bar in the skinned style, which must drop it from the
    // list there.
    bar->setStyle(fusion.get());
    EXPECT_EQ(style.busyBars(), QList<QProgressBar*>{keeper.get()});
    bar.reset();
    tick(); // would touch the freed bar if it were still listed
    EXPECT_EQ(style.busyBars(), QList<QProgressBar*>{keeper.get()});

    // When the last bar leaves, the timer stops as well.
    keeper->setStyle(fusion.get());
    EXPECT_TRUE(style.busyBars().isEmpty());
    EXPECT_EQ(style.animationTimerId(), 0);
}

TEST_F(UiBusyAnimation, BarAlreadyShownWhenPolishedIsListed)
{
    auto bar = std::make_unique<QProgressBar>();
    bar->setRange(0, 0);
    // Shown before it is polished, so polish itself has to list a bar that is already visible.
    bar->show();
    style.polish(bar.get());
    EXPECT_EQ(style.busyBars(), QList<QProgressBar*>{bar.get()});
    EXPECT_NE(style.animationTimerId(), 0);
    // Polished twice: still listed once.
    style.polish(bar.get());
    EXPECT_EQ(style.busyBars().size(), 1);
}

// ---------------------------------------------------------------------------
// Standard icons.

QImage renderArtwork(const QString& path)
{
    // Renders the SVG at its default size into a transparent ARGB32 image with antialiasing, the
    // reference the icons must match pixel for pixel.
    QSvgRenderer renderer(path);
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Through a pixmap, as the icon's pictures are.
    return QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage iconImage(const QIcon& icon)
{
    // The 512 x 512 probe picks the icon's natural size, so the image is compared at the artwork's
    // size.
    return icon.pixmap(icon.actualSize(QSize(512, 512))).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace
namespace Selvo {
namespace Style {
namespace StandardIcons {
// Defined in the namespace of Entry so googletest finds it by argument lookup and prints the
// entry's name.
void PrintTo(const Entry& entry, std::ostream* os)
{
    *os << entry.name;
}
} // namespace StandardIcons
} // namespace Style
} // namespace Selvo
namespace {

class UiStandardIcons : public ::testing::TestWithParam<StandardIcons::Entry>, public UiTest::WithApplication {
protected:
    void SetUp() override
    {
        Selvo::AppVars::usingSelvoStyle = true;
        // Each test of this suite starts with a fresh skinned style installed at scale 1.0.
        StyleManager::applyStyle(new SelvoStyle, 1.0);
    }
};

TEST_P(UiStandardIcons, ComeFromTheStyleArtworkAndTagButtons)
{
    const StandardIcons::Entry entry = GetParam();
    SelvoStyle style;
    QPushButton button;
    QLabel label;
    // Passing a push button lets the style tag it with the icon's name.
    const QIcon icon = style.standardIcon(entry.pixmap, nullptr, &button);
    ASSERT_FALSE(icon.isNull());
    // The artwork is found by the entry's name, e.g. a name N is read from
    // :/Styles/SelvoStyle/N-normal.svg.
    EXPECT_EQ(iconImage(icon),
              renderArtwork(QStringLiteral(":/Styles/SelvoStyle/%1-normal.svg").arg(QLatin1String(entry.name))));
    EXPECT_EQ(button.property(selvoIconProperty).toString(), QLatin1String(entry.name));

    // A label is not a button, so it gets no icon tag.
    style.standardIcon(entry.pixmap, nullptr, &label);
    EXPECT_FALSE(label.property(selvoIconProperty).isValid());
    // No widget at all still yields the icon.
    EXPECT_FALSE(style.standardIcon(entry.pixmap).isNull());
}

// Every row of StandardIcons::Table becomes one instance of this test.
INSTANTIATE_TEST_SUITE_P(UiStyleArtwork, UiStandardIcons, ::testing::ValuesIn(StandardIcons::Table),
                         [](const ::testing::TestParamInfo<StandardIcons::Entry>& info) {
                             return UiTest::caseName(info.index, info.param.name);
                         });

TEST_F(UiPolish, StandardIconsFollowTheInstalledScale)
{
    // The offscreen screen caps the installed scale at 1.0: the installed
    // style's scale is set directly.
    auto* installed = new SelvoStyle;
    StyleManager::applyStyle(installed, 1.0);
    SelvoStyle style;
    // The icons are made once, before any scale change, so their sizes must follow the installed
    // style's scale when asked later.
    const QIcon warning = style.standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon back = style.standardIcon(QStyle::SP_ArrowBack);
    const struct {
        double scale;
        int messageBox;
        int tool;
    } cases[] = {{1.0, 32, 16}, {1.5, 48, 24}, {2.0, 64, 32}, {1.25, 40, 20}};
    for (const auto& c : cases) {
        installed->setStyleScale(c.scale);
        const QSize probe(512, 512);
        EXPECT_EQ(warning.actualSize(probe), QSize(c.messageBox, c.messageBox)) << c.scale;
        EXPECT_EQ(back.actualSize(probe), QSize(c.tool, c.tool)) << c.scale;
        // The pixmap is checked as well, so the picture itself comes at the scaled size.
        EXPECT_EQ(warning.pixmap(warning.actualSize(probe)).size(), QSize(c.messageBox, c.messageBox)) << c.scale;
    }
    // Scale 1.0 is restored for the tests that follow.
    installed->setStyleScale(1.0);
}

TEST_F(UiPolish, MessageBoxesShowTheStyleIcons)
{
    StyleManager::applyStyle(new SelvoStyle, 1.0);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Render"), QStringLiteral("The frame could not be read."));
    const QImage shown = box.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The critical box's icon must be the style's artwork, not Qt's own.
    EXPECT_EQ(shown, renderArtwork(QStringLiteral(":/Styles/SelvoStyle/std/MessageBoxCritical-normal.svg")));
}

TEST_F(UiPolish, OtherStandardIconsAreTheCommonStyles)
{
    SelvoStyle style;
    QCommonStyle common;
    QPushButton button;
    // Icons the skin has no artwork for must come out as the common style draws them, compared at
    // 16 x 16.
    for (const auto sp : {QStyle::SP_TitleBarMinButton, QStyle::SP_DialogOkButton, QStyle::SP_DirIcon}) {
        const QIcon icon = style.standardIcon(sp, nullptr, &button);
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), common.standardIcon(sp).pixmap(16, 16).toImage()) << sp;
    }
    // None of these icons tags the button.
    EXPECT_FALSE(button.property(selvoIconProperty).isValid());
}

TEST_F(UiPolish, DarkStylesDrawLineIconsInLightInk)
{
    StyleManager::applyStyle(new DarkStyle, 1.0);
    DarkStyle dark;
    const QIcon list = dark.standardIcon(QStyle::SP_FileDialogListView);
    EXPECT_EQ(iconImage(list), renderArtwork(QStringLiteral(":/Styles/DarkStyle/std/view_list-normal.svg")));
    // The dark line icon must differ from the light style's, so it is really drawn in other ink.
    EXPECT_NE(iconImage(list), renderArtwork(QStringLiteral(":/Styles/SelvoStyle/std/view_list-normal.svg")));
    // The coloured message-box icons are shared.
    const QIcon warning = dark.standardIcon(QStyle::SP_MessageBoxWarning);
    EXPECT_EQ(iconImage(warning),
              renderArtwork(QStringLiteral(":/Styles/SelvoStyle/std/MessageBoxWarning-normal.svg")));
    // So are the panels' title-bar buttons, not Qt's dark built-in ones.
    const QIcon close = dark.standardIcon(QStyle::SP_TitleBarCloseButton);
    EXPECT_EQ(iconImage(close), renderArtwork(QStringLiteral(":/Styles/DarkStyle/std/titlebar_close-normal.svg")));
    EXPECT_NE(iconImage(close), renderArtwork(QStringLiteral(":/Styles/SelvoStyle/std/titlebar_close-normal.svg")));
    // The skinned light style is installed again so later tests do not run under the dark style.
    StyleManager::applyStyle(new SelvoStyle, 1.0);
}

// ---------------------------------------------------------------------------
// Icon pixmaps of disabled widgets.

QPixmap sample()
{
    // One green pixel in a red 8 x 8 image makes any greying change visible.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    image.setPixelColor(2, 2, QColor(20, 200, 60));
    return QPixmap::fromImage(image);
}

TEST_F(UiPolish, FakeDisabledPalettesKeepIconsUngreyed)
{
    SelvoStyle style;
    QCommonStyle common;
    QStyleOption option;
    // QPalette(QColor) builds a whole palette from one button colour; the two WindowText colours
    // set after it make the disabled colours real.
    option.palette = QPalette(QColor(120, 120, 120));
    option.palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    option.palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 10, 10));
    const QPixmap pixmap = sample();

    // Real disabled colours: greyed as the common style greys.
    const QImage greyed = style.generatedIconPixmap(QIcon::Disabled, pixmap, &option).toImage();
    EXPECT_EQ(greyed, common.generatedIconPixmap(QIcon::Disabled, pixmap, &option).toImage());
    // The greyed pixmap must differ from the input, so the comparison above is not between two
    // untouched images.
    EXPECT_NE(greyed, pixmap.toImage());

    // Disabled text like active text: the pixmap of the active mode.
    option.palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(10, 10, 10));
    EXPECT_EQ(style.generatedIconPixmap(QIcon::Disabled, pixmap, &option).toImage(),
              common.generatedIconPixmap(QIcon::Active, pixmap, &option).toImage());

    // Other modes are the common style's.
    EXPECT_EQ(style.generatedIconPixmap(QIcon::Selected, pixmap, &option).toImage(),
              common.generatedIconPixmap(QIcon::Selected, pixmap, &option).toImage());
}

TEST_F(UiPolish, IconPixmapsWithoutOptionUseTheApplicationPalette)
{
    // The common style would read the palette of a missing option.
    SelvoStyle style;
    QCommonStyle common;
    QStyleOption withAppPalette;
    withAppPalette.palette = QGuiApplication::palette();
    const QPixmap pixmap = sample();
    for (const auto mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        // Mirrors the style's rule for the application palette: Disabled becomes Active when its
        // active and disabled WindowText colours match.
        const QIcon::Mode commonMode =
            mode == QIcon::Disabled && withAppPalette.palette.color(QPalette::Active, QPalette::WindowText) ==
                                           withAppPalette.palette.color(QPalette::Disabled, QPalette::WindowText)
                ? QIcon::Active
                : mode;
        EXPECT_EQ(style.generatedIconPixmap(mode, pixmap, nullptr).toImage(),
                  common.generatedIconPixmap(commonMode, pixmap, &withAppPalette).toImage())
            << mode;
    }
}

// ---------------------------------------------------------------------------
// Item text.

// The skinned style with disabled text etched or dithered.
class HintedStyle : public SelvoStyle {
public:
    // Answers 1 for the single chosen hint and leaves every other hint to the skinned style.
    explicit HintedStyle(StyleHint on) : m_on(on) {}
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override
    {
        return hint == m_on ? 1 : SelvoStyle::styleHint(hint, option, widget, data);
    }

private:
    StyleHint m_on;
};

// What drawItemText produced: the recorded drawing calls, and the painter's pen once the call
// returned.
struct TextRun {
    std::vector<Drawn> records;
    QPen penAfter;
};

// Draws into a recording device with a fixed font, pen and background colour 40, 50, 60, which the
// dither test expects back on its pattern brush.
TextRun drawText(const QStyle& style, const QPalette& palette, bool enabled, const QString& text,
                 QPalette::ColorRole role, const QPen& pen = QPen(QColor(1, 2, 3), 2.0))
{
    RecordingDevice device;
    QPainter painter(&device);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    painter.setPen(pen);
    painter.setBackground(QColor(40, 50, 60));
    style.drawItemText(&painter, QRect(10, 20, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, palette, enabled, text,
                       role);
    TextRun run;
    // Read before end(), while the pen the style left behind is still set.
    run.penAfter = painter.pen();
    painter.end();
    run.records = device.items;
    return run;
}

// Where text drawn plainly into the rectangle raised by one pixel starts.
QPointF plainTextStart(const QString& text)
{
    RecordingDevice device;
    QPainter painter(&device);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // The rectangle starts at y 19 instead of 20 but keeps its bottom edge at 50, the place the
    // style is expected to draw item text.
    painter.drawText(QRect(10, 19, 200, 31), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.end();
    // Only the first text record's starting point is wanted.
    return device.ofKind(Drawn::Text).at(0).point;
}

QPalette textPalette(const QColor& inactiveText)
{
    QPalette palette(QColor(230, 230, 230));
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 10, 10));
    // Only this colour changes between the etch cases, and it decides there whether the etch is
    // the Light colour or a fixed grey.
    palette.setColor(QPalette::Inactive, QPalette::WindowText, inactiveText);
    palette.setColor(QPalette::Active, QPalette::Light, QColor(250, 250, 240));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 200));
    // Active is made the current group so the palette's plain colour lookups read active colours.
    palette.setCurrentColorGroup(QPalette::Active);
    return palette;
}

TEST_F(UiPolish, ItemTextUsesTheRoleColourOnePixelHigherAndRestoresThePen)
{
    SelvoStyle style;
    const QPen pen(QColor(1, 2, 3), 2.0);
    const TextRun run = drawText(style, textPalette(QColor(10, 10, 10)), true, QStringLiteral("Render"),
                                 QPalette::ButtonText, pen);
    // An enabled text with a role is drawn exactly once.
    ASSERT_EQ(run.records.size(), 1u);
    const Drawn& text = run.records[0];
    EXPECT_EQ(text.text, QStringLiteral("Render"));
    EXPECT_EQ(text.state.pen.color(), QColor(0, 0, 200));
    EXPECT_DOUBLE_EQ(text.state.pen.widthF(), 2.0);
    // The style's own pen keeps the caller's width but carries a square cap and bevel join, which
    // these checks pin down.
    EXPECT_EQ(text.state.pen.capStyle(), Qt::SquareCap);
    EXPECT_EQ(text.state.pen.joinStyle(), Qt::BevelJoin);
    EXPECT_EQ(text.point, plainTextStart(QStringLiteral("Render")));
    // The caller's pen is put back after drawing.
    EXPECT_EQ(run.penAfter, pen);

    // Without a role the painter's pen draws.
    const TextRun noRole = drawText(style, textPalette(QColor(10, 10, 10)), true, QStringLiteral("Render"),
                                    QPalette::NoRole, pen);
    ASSERT_EQ(noRole.records.size(), 1u);
    // With NoRole the text takes the painter's pen colour 1, 2, 3.
    EXPECT_EQ(noRole.records[0].state.pen.color(), QColor(1, 2, 3));

    // Empty text draws nothing; a null painter is ignored.
    EXPECT_TRUE(drawText(style, textPalette(Qt::black), true, QString(), QPalette::ButtonText).records.empty());
    // A null painter must simply return.
    style.drawItemText(nullptr, QRect(0, 0, 10, 10), 0, QPalette(), true, QStringLiteral("x"));
}

struct EtchCase {
    double scale;
    QColor inactiveText;
    QColor etch;
    // How far the etch is drawn right and down of the text, in pixels.
    double offset;
};

TEST_F(UiPolish, DisabledTextIsEtchedOnceBeforeTheText)
{
    const QColor light(250, 250, 240);
    const EtchCase cases[] = {
        {1.0, QColor(10, 10, 10), light, 1.0},                   // dark text: the Light colour
        {2.0, QColor(10, 10, 10), light, 1.5},                   // (2 - 1) / 2 + 1
        {1.5, QColor(10, 10, 10), light, 1.25},
        {1.0, QColor(200, 200, 200), QColor(180, 180, 180), 1.0}, // light text: fixed grey
        {1.0, QColor(141, 141, 140), light, 1.0},                 // 4511: just dark
        {1.0, QColor(141, 141, 141), QColor(180, 180, 180), 1.0}, // 4512: light
    };
    for (const EtchCase& c : cases) {
        // A fresh style per case, so each scale starts clean.
        HintedStyle style(QStyle::SH_EtchDisabledText);
        style.setStyleScale(c.scale);
        const TextRun run = drawText(style, textPalette(c.inactiveText), false, QStringLiteral("Relief"),
                                     QPalette::WindowText);
        // Only text records count; any other drawing the style records is ignored here.
        const auto texts = [&run] {
            std::vector<Drawn> found;
            for (const auto& r : run.records)
                if (r.kind == Drawn::Text)
                    found.push_back(r);
            return found;
        }();
        ASSERT_EQ(texts.size(), 2u) << c.scale;
        // The etch comes first, so the text is painted over it.
        EXPECT_EQ(texts[0].state.pen.color(), c.etch) << c.scale << " " << c.inactiveText.name().toStdString();
        EXPECT_EQ(texts[1].state.pen.color(), QColor(10, 10, 10));
        // The etch sits offset right and down of the text, within a 1/64 pixel tolerance.
        EXPECT_NEAR(texts[0].point.x() - texts[1].point.x(), c.offset, 1.0 / 64) << c.scale;
        EXPECT_NEAR(texts[0].point.y() - texts[1].point.y(), c.offset, 1.0 / 64) << c.scale;
        // The text itself stays where plain drawing would put it; only the etch moves.
        EXPECT_EQ(texts[1].point, plainTextStart(QStringLiteral("Relief")));
    }
}

TEST_F(UiPolish, DisabledTextIsDitheredWhenTheStyleSaysSo)
{
    HintedStyle style(QStyle::SH_DitherDisabledText);
    const QPen pen(QColor(1, 2, 3));
    const TextRun run =
        drawText(style, textPalette(QColor(10, 10, 10)), false, QStringLiteral("Dither"), QPalette::WindowText, pen);
    // Dithering draws the text once and then covers it with one rectangle.
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].kind, Drawn::Text);
    ASSERT_EQ(run.records[1].kind, Drawn::Rect);
    // The pattern brush in the painter's background colour thins the text already drawn.
    EXPECT_EQ(run.records[1].state.brush.style(), Qt::Dense5Pattern);
    EXPECT_EQ(run.records[1].state.brush.color(), QColor(40, 50, 60));
    EXPECT_GT(run.records[1].rect.width(), 0.0);
    // The pen is restored after dithering too.
    EXPECT_EQ(run.penAfter, pen);
}

TEST_F(UiPolish, DisabledTextWithoutHintsIsDrawnOnce)
{
    SelvoStyle style;
    const TextRun run =
        drawText(style, textPalette(QColor(10, 10, 10)), false, QStringLiteral("Plain"), QPalette::WindowText);
    // Disabled without either hint, the text is drawn once in the active dark colour.
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0].state.pen.color(), QColor(10, 10, 10));
}

TEST_F(UiPolish, EtchedTextWithoutRoleJudgesThePenColour)
{
    HintedStyle style(QStyle::SH_EtchDisabledText);
    // The light inactive colour would choose the grey etch, but with NoRole the dark pen colour 5,
    // 5, 5 is judged instead, so the Light colour 250, 250, 240 is used.
    const TextRun dark = drawText(style, textPalette(QColor(250, 250, 250)), false, QStringLiteral("x"),
                                  QPalette::NoRole, QPen(QColor(5, 5, 5)));
    ASSERT_EQ(dark.records.size(), 2u);
    EXPECT_EQ(dark.records[0].state.pen.color(), QColor(250, 250, 240));
    EXPECT_EQ(dark.records[1].state.pen.color(), QColor(5, 5, 5));
}

} // namespace

#include "test_polish.moc"
