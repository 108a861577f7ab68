// A small program that runs the process-wide logger the way the filter
// application does, so tests can look at the log file, standard error and
// the exit of a real process.
//
//   logger_probe <log path | "-" for the default> <mode>

#include "SelvoLogger.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Selvo;

namespace {

Q_LOGGING_CATEGORY(probeCategory, "probe.cat")
Q_LOGGING_CATEGORY(qtCategory, "qt.probe")

// Logs from a static destructor, after main has returned and, depending on
// the order of destruction, after the log file has been closed.
struct LateLogger {
    bool armed = false;
    ~LateLogger()
    {
        if (armed)
            qCritical("late line from a static destructor");
    }
};
LateLogger lateLogger;

int runThreads()
{
    constexpr int kThreads = 8;
    constexpr int kLines = 30;
    // Longer than a pipe holds, so that only the logger's own
    // serialisation keeps lines on standard error whole.
    std::string const payload(70000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &payload]() {
            for (int i = 0; i < kLines; ++i)
                qCritical("T%d L%d %s END", t, i, payload.c_str());
        });
    for (std::thread& th : threads)
        th.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string const path = argv[1];
    std::string const mode = argv[2];
    if (path != "-")
        SelvoLogger::SetLogFileName(path.c_str());
    SelvoLogger::initLogger();
    SelvoLogger::initLogger(); // a second call changes nothing

    // Keep the system log out of tests: lines meant for it go to stdout.
    SelvoLogger::setSystemLogSink([](QtMsgType, QByteArray const& line) {
        std::fprintf(stdout, "SYSLOG:%s\n", line.constData());
        std::fflush(stdout);
    });

    if (mode == "basic") {
        qCritical("critical line");
        qWarning("warning line");
        qCWarning(SelvoLogger::libkernel) << "kernel warning";
        qCCritical(SelvoLogger::libkernel) << "kernel critical";
        qCInfo(qtCategory) << "qt info";
        qCDebug(qtCategory) << "qt debug";
        qCInfo(probeCategory) << "probe info";
        qCDebug(probeCategory) << "probe debug";
        return 0;
    }
    if (mode == "threads")
        return runThreads();
    if (mode == "reentry" || mode == "reentry-direct") {
        // Qt itself sends a message raised inside a handler to its default
        // output; a handler called again directly must not wait for itself
        // either.
        bool const direct = mode == "reentry-direct";
        std::atomic<int> depth{0};
        SelvoLogger::setSystemLogSink([&depth, direct](QtMsgType, QByteArray const& line) {
            std::fprintf(stdout, "SYSLOG:%s\n", line.constData());
            if (!line.contains("outer") || depth.fetch_add(1) != 0)
                return;
            if (direct)
                SelvoLogger::selvoMessageOutput(QtCriticalMsg, QMessageLogContext(nullptr, 0, nullptr, "default"),
                                                QStringLiteral("inner line raised while writing"));
            else
                qCritical("inner line raised while writing");
        });
        qCritical("outer line");
        qCritical("next line");
        return 0;
    }
    if (mode == "afterclose") {
        qCritical("before close");
        SelvoLogger::closeLogFile();
        qCritical("after close");
        lateLogger.armed = true;
        return 0;
    }
    if (mode == "many") {
        for (int i = 0; i < 3; ++i)
            qCritical("message %d", i);
        return 0;
    }
    return 2;
}
