#include "VSlave.h"

#include "AppVars.h"
#include "Languages.h"
#include "SelvoApplication.h"
#include "StyleManager.h"
#include "VideoAbout0.h"
#include "SelvoLogger.h"
#include "Slave.h"
#include "SystemInfo.h"

#include "VRPC/Broker.h"
#include "VRPC/LinkEnd.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include <unistd.h>

namespace Selvo {
namespace VRPC {

namespace {

// The application object's arguments live as long as the object.
int g_argc = 0;
char g_dummy[] = "dummy";
char* g_argv[] = {g_dummy, nullptr};

// Set while the process serves a host: the About dialog then closes itself
// when the link or the host ends.
bool g_serving = false;

// How long the stopping server waits for render jobs still painting.
constexpr std::chrono::seconds kJobDrain{10};

bool hostAlive() { return processIsRunningSlave(static_cast<std::int64_t>(host_id.load())); }

// No display to show windows on: use the offscreen platform, so that a
// render node without any display still starts and serves.
void chooseHeadlessPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Milliseconds after which the About dialog closes by itself, from
// SELVO_ABOUT_CLOSE_MS (unattended runs); 0 when not set.
int autoCloseMs()
{
    bool ok = false;
    int const ms = qEnvironmentVariableIntValue("SELVO_ABOUT_CLOSE_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

bool noDisplay()
{
    QString const platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Nobody can see or close a dialog without a display, unless it closes by
// itself.
bool dialogCanClose() { return !noDisplay() || autoCloseMs() > 0; }

std::string systemInfoText()
{
    return SystemInfo::osText() + "  Processors:" + std::to_string(SystemInfo::processorCount()) +
           " RAM:" + std::to_string(SystemInfo::physicalMemoryMb()) + "Mb";
}

// Ends the link: the broker is shut down (every wait of the link ends), the
// pointer is cleared once no one sends through it, the render jobs are
// given time to end, and only then is the broker destroyed. Jobs of a host
// that has ended have nobody to answer: they are not waited for.
bool stopServing()
{
    Broker* broker = nullptr;
    {
        std::lock_guard<std::mutex> lk(smtx);
        broker = sbroker_;
    }
    if (broker) {
        broker->shutdown();
        if (int const err = broker->header_error())
            note_link_end(exitStatusForHeader(err));
    }
    // A link ended for a cause has nobody to answer either: the host learns
    // the cause from this process's end, which must come soon.
    bool const answerable = hostAlive() && link_end_status() == 0;
    broker = detach_broker();
    RenderJobs& jobs = RenderJobs::instance();
    jobs.stop();
    bool const idle = jobs.waitIdle(answerable ? kJobDrain : std::chrono::seconds(0));
    drop_dialog_requests(dlgFlag);
    delete broker;
    return idle;
}

// The names Qt files settings under and the version the log header shows.
void setIdentity()
{
    QCoreApplication::setOrganizationName(AppVars::companyName());
    QCoreApplication::setApplicationName(AppVars::applicationName());
    QCoreApplication::setApplicationVersion(AppVars::applicationVersion());
}

} // namespace

void vrpc_init_gui()
{
    if (QCoreApplication::instance())
        return;
    setIdentity();
    SelvoLogger::initLogger();
    chooseHeadlessPlatform();
    std::strncpy(qm_name, "velmora_for_ae", sizeof qm_name - 1);
    new SelvoApplication(g_argc, g_argv);
    QCoreApplication::processEvents();
    Style::StyleManager::applyStyle(Style::StyleManager::createStyle(QStringLiteral("SelvoStyle")));
    setDialogMode(dialogCanClose() ? DialogMode::Show : DialogMode::AnswerAtOnce);
}

void vrpc_done_gui() { delete QCoreApplication::instance(); }

void showAbout()
{
    VideoAbout0 dialog;
    if (g_serving) {
        // Quit, a broken link or a vanished host close the dialog: the main
        // loop must go on to end the process.
        dialog.closeWhen([] { return shutdown.load() || !hostAlive(); });
    }
    // The dialog's own reject() ignores Escape on purpose; done() closes it.
    if (int const ms = autoCloseMs())
        QTimer::singleShot(ms, &dialog, [&dialog]() { dialog.done(QDialog::Rejected); });
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
}

void vrpc_throttle()
{
    if (!take_dialog_request(dlgFlag))
        return;
    try {
        showAbout();
    } catch (std::exception const& e) {
        qCritical("showAbout() failed: %s", e.what());
    } catch (...) {
        qCritical("showAbout() failed");
    }
    for (std::int64_t slot : finish_dialog(dlgFlag))
        send_reply(S2M_DialogDone, slot, nullptr, 0);
}

int server_main(int argc, char** argv)
{
    AutoreleasePool const pool; // lives for the whole run
    (void)pool;
    if (argc < 4 || !argv) {
        vrpc_init_gui();
        if (dialogCanClose())
            showAbout();
        else
            std::fprintf(stderr, "%s %s\n", AppVars::applicationName().toUtf8().constData(),
                         AppVars::applicationBuildRev().toUtf8().constData());
        vrpc_done_gui();
        return 1;
    }
    std::string const sharedName = argv[1];
    std::string const linkLog = argv[2];
    std::string const appLog = argv[3];

    SetupLogFiles(linkLog, appLog);
    setIdentity();
    SelvoLogger::SetLogFileName(appLog.c_str());
    SelvoLogger::initLogger();
    AppVars::pluginAsExternalProcess = true;

    writeDebugLog("System info:\n\t%s\n", systemInfoText().c_str());
    writeDebugLog("[VMain] Start\n");
    bringCurrentProcessToFront();

    vrpc_init_gui();

    try {
        open_server_link(sharedName);
    } catch (std::exception const& e) {
        writeError("[VMain] cannot open the link %s: %s\n", sharedName.c_str(), e.what());
        qCritical("cannot open the link %s: %s", sharedName.c_str(), e.what());
        vrpc_done_gui();
        return 2;
    }
    g_serving = true;

    while (!shutdown.load()) {
        if (!hostAlive())
            break;
        vrpc_throttle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    g_serving = false;
    bool const idle = stopServing();
    // Nonzero when the link ended for a cause the host must learn: the
    // status carries it (LinkEnd.h), so nothing that runs at a normal end
    // (destructors that may meet the failed folder, a sanitizer's report)
    // may change it or hold it back.
    int const status = link_end_status();
    if (status != 0) {
        writeDebugLog("[VMain] Finish, the link ended for a cause (%d)\n", status);
        SelvoLogger::closeLogFile();
        std::fflush(nullptr);
        _exit(status);
    }
    vrpc_done_gui();
    writeDebugLog("[VMain] Finish\n");
    if (!idle) {
        // A job still paints: the process ends without running static
        // destructors under it.
        SelvoLogger::closeLogFile();
        std::fflush(nullptr);
        _exit(0);
    }
    return 0;
}

} // namespace VRPC
} // namespace Selvo
