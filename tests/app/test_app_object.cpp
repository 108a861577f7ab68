/*
 * Tests the application object's contract with Qt and with the rest of the program. It covers the
 * identity set on QCoreApplication, the user-settings groups, styleScaleChanged firing only on
 * change, the wiring to the style manager through "UIScale", the show_dialog overloads, the quit
 * signal, file-open events, multi-resolution icons, network warm-up, and the order of meta-object
 * methods. Every test uses the one object from AppTest::app(), so state such as the style scale
 * carries over between tests; tests that rely on it set it first.
 */
#include "AppTestSupport.h"

#include "AppVars.h"
#include "BaseStyle.h"
#include "StyleManager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileOpenEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <limits>

using Selvo::SelvoApplication;
using Selvo::Style::StyleManager;

TEST(AppObject, IdentityGivenToQt)
{
    SelvoApplication* app = AppTest::app();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("SELVO"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Velmora Video"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), SelvoApplication::makerDomain());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_EQ(app->argumentsGiven(), QStringList{QStringLiteral("test_app")});
    // The program ships no window icon files.
    EXPECT_TRUE(app->windowIconSet().isNull());
    EXPECT_EQ(SelvoApplication::instance(), app);
}

TEST(AppObject, UserSettingsGroups)
{
    SelvoApplication* app = AppTest::app();
    EXPECT_EQ(app->userSettings().group(), QString());
    EXPECT_EQ(app->userSettings(QStringLiteral("View")).group(), QStringLiteral("View"));
    EXPECT_TRUE(app->userSettings().isWritable());

    // The test expects group "/View/" with key "/Scale" to be read back as "View/Scale" in the
    // settings file.
    app->userSettings().setValue(QStringLiteral("UIScaleProbe"), 1.75);
    app->userSettings(QStringLiteral("/View/")).setValue(QStringLiteral("/Scale"), 2);
    EXPECT_DOUBLE_EQ(AppTest::userValue(QStringLiteral("UIScaleProbe")).toDouble(), 1.75);
    EXPECT_EQ(AppTest::userValue(QStringLiteral("View/Scale")).toInt(), 2);
    EXPECT_EQ(app->userSettings(QStringLiteral("View")).value(QStringLiteral("Scale")).toInt(), 2);
}

TEST(AppObject, StyleScaleSignalsOnlyChanges)
{
    SelvoApplication* app = AppTest::app();
    // Reset before the spy is made, because earlier tests may have left another scale.
    app->setStyleScale(1.0);
    QSignalSpy spy(app, &SelvoApplication::styleScaleChanged);
    app->setStyleScale(1.0);
    EXPECT_EQ(spy.count(), 0);
    app->setStyleScale(1.5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 1.5);
    app->setStyleScale(1.5);
    EXPECT_EQ(spy.count(), 1);
    // NaN never equals itself, so each NaN call counts as a change. The two calls take the count
    // from 1 to 3, and going back to 1.0 makes 4.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    app->setStyleScale(nan);
    app->setStyleScale(nan);
    EXPECT_EQ(spy.count(), 3);
    app->setStyleScale(1.0);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_DOUBLE_EQ(app->uiScale(), 1.0);
}

// The style manager reads "UIScale" through the application's user settings
// and reports the installed scale and the style change back.
TEST(AppObject, StyleManagerWiring)
{
    SelvoApplication* app = AppTest::app();
    app->setStyleScale(1.0);
    QSignalSpy scales(app, &SelvoApplication::styleScaleChanged);
    QSignalSpy changes(app, &SelvoApplication::styleChanged);

    app->userSettings().setValue(QStringLiteral("UIScale"), 0.75);
    // No scale argument is given here, so the manager takes 0.75 from "UIScale".
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    EXPECT_DOUBLE_EQ(StyleManager::StyleScale(), 0.75);
    EXPECT_DOUBLE_EQ(app->uiScale(), 0.75);
    ASSERT_EQ(scales.count(), 1);
    EXPECT_EQ(changes.count(), 1);

    // The same scale again: the style changes, the scale does not.
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    EXPECT_EQ(scales.count(), 1);
    EXPECT_EQ(changes.count(), 2);

    app->userSettings().setValue(QStringLiteral("UIScale"), 1.0);
    StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    EXPECT_DOUBLE_EQ(app->uiScale(), 1.0);
    EXPECT_EQ(scales.count(), 2);

    // The apply at 1.0 took styleChanged to 3; this direct emit makes 4.
    app->emitStyleChanged();
    EXPECT_EQ(changes.count(), 4);
}

TEST(AppObject, ShowDialogDefaultsToOneOkButtonWithoutIcon)
{
    SelvoApplication* app = AppTest::app();
    QString title;
    QString text;
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::Warning;
    // A zero timer runs inside the message box's modal loop, while show_dialog is blocked. The
    // ASSERT there returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = box->buttons().size();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    int result = -1;
    app->show_dialog(QStringLiteral("Title"), QStringLiteral("Some text"), QMessageBox::Ok, QMessageBox::NoIcon,
                     &result);
    EXPECT_EQ(title, QStringLiteral("Title"));
    EXPECT_EQ(text, QStringLiteral("Some text"));
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(result, QMessageBox::Ok);

    // Through the meta-object with two arguments, as other parts call it.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    // The two-argument overload exists in the meta-object because of default arguments, so
    // invokeMethod can find it by name.
    EXPECT_TRUE(QMetaObject::invokeMethod(app, "show_dialog", Q_ARG(QString, QStringLiteral("T")),
                                          Q_ARG(QString, QStringLiteral("X"))));
}

TEST(AppObject, QuitAnnouncesItself)
{
    SelvoApplication* app = AppTest::app();
    QSignalSpy spy(app, &SelvoApplication::quitting);
    app->quit();
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppObject, FileOpenRequestsOfExistingFilesAreKept)
{
    SelvoApplication* app = AppTest::app();
    QTemporaryDir dir;
    QString const existing = dir.filePath(QStringLiteral("frame.png"));
    QImage(4, 4, QImage::Format_RGB32).save(existing);
    QFileOpenEvent missing(dir.filePath(QStringLiteral("missing.png")));
    QFileOpenEvent present(existing);
    // Measured relative to the earlier count, because the shared object may already hold requests.
    // The missing file is dropped and only the existing one is added.
    int const before = app->openFileRequests().size();
    QCoreApplication::sendEvent(app, &missing);
    QCoreApplication::sendEvent(app, &present);
    ASSERT_EQ(app->openFileRequests().size(), before + 1);
    EXPECT_EQ(app->openFileRequests().last(), existing);
}

TEST(AppObject, MultiResolutionIconTakesTheSizesThatExist)
{
    AppTest::app();
    QTemporaryDir dir;
    QString const base = dir.filePath(QStringLiteral("Velmora Video_"));
    for (int size : {16, 48, 256}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        image.save(base + QStringLiteral("%1x%1.png").arg(size));
    }
    // A 20x20 file also exists, but only 16, 48 and 256 are expected in the icon.
    QImage(20, 20, QImage::Format_ARGB32).save(base + QStringLiteral("20x20.png"));
    QIcon const icon = SelvoApplication::multiResIcon(base);
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(48, 48), QSize(256, 256)}));
    // A base name with no matching files gives a null icon.
    EXPECT_TRUE(SelvoApplication::multiResIcon(dir.filePath(QStringLiteral("none_"))).isNull());
}

TEST(AppObject, NetworkWarmUpReportsReady)
{
    SelvoApplication* app = AppTest::app();
    // The warm-up may already have finished; if not, the test waits up to 10000 ms for
    // networkReady.
    if (!app->isNetworkReady()) {
        QSignalSpy spy(app, &SelvoApplication::networkReady);
        EXPECT_TRUE(spy.wait(10000));
    }
    EXPECT_TRUE(app->isNetworkReady());
}

// Other parts find the signals and slots by name through the meta-object.
TEST(AppObject, SignalsAndSlotsInTheirOrder)
{
    QMetaObject const& meta = SelvoApplication::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset skips the inherited QApplication methods. moc lists signals first,
    // then slots, in declaration order, and adds one show_dialog entry per default argument, which
    // gives the four shown.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    EXPECT_EQ(methods, (QStringList{
                           "languageChanged(QString)",
                           "styleScaleChanged(double)",
                           "styleChanged()",
                           "quitting()",
                           "networkReady()",
                           "switchLanguage(QString)",
                           "setStyleScale(double)",
                           "quit()",
                           "show_dialog(QString,QString,QMessageBox::StandardButtons,QMessageBox::Icon,int*)",
                           "show_dialog(QString,QString,QMessageBox::StandardButtons,QMessageBox::Icon)",
                           "show_dialog(QString,QString,QMessageBox::StandardButtons)",
                           "show_dialog(QString,QString)",
                           "translateUi()",
                           "OnNetInit()",
                       }));
}
