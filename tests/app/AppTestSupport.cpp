/*
 * Builds one application object per test process inside a temporary home, and offers helpers that
 * read and write its settings and capture its log. app() does its set-up once: it writes log
 * rules, points XDG_DATA_HOME and the settings folders into the temporary home, and then
 * constructs the application. A global gtest environment deletes that object after the last test.
 * LogCapture installs a sink on the logger while it lives and removes the sink in its destructor.
 */
#include "AppTestSupport.h"

#include "AppVars.h"
#include "Languages.h"
#include "SelvoLogger.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace AppTest {

namespace {

QTemporaryDir& home()
{
    // A function-local static is created on first call and removed when statics are destroyed at
    // exit, so every caller gets the same folder.
    static QTemporaryDir dir;
    return dir;
}

Selvo::SelvoApplication* g_app = nullptr;

// Ends the application object before the program's statics go: its
// destructor waits for the SSL warm-up still running on Qt's thread pool.
class ApplicationEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        // If app() was never called, g_app is still null and the delete does nothing.
        delete g_app;
        g_app = nullptr;
    }
};

::testing::Environment* const g_end = ::testing::AddGlobalTestEnvironment(new ApplicationEnd);

} // namespace

QString homePath() { return home().path(); }

Selvo::SelvoApplication* app()
{
    // The lambda runs only once. The rules file, XDG_DATA_HOME and the settings folders are all in
    // place before the application object is constructed.
    static Selvo::SelvoApplication* instance = [] {
        QString const root = homePath();
        QDir().mkpath(root + QStringLiteral("/data/SELVO"));
        // The log shows lib.kernel down to debug lines, for LogCapture.
        QFile rules(root + QStringLiteral("/data/SELVO/LogRules.txt"));
        if (rules.open(QIODevice::WriteOnly))
            rules.write("[common]\nlib.kernel=debug\nqt*=warning\n");
        rules.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        Selvo::Locations::setSettingsFolders(root + QStringLiteral("/config"),
                                             root + QStringLiteral("/system"));
        // Copies at most size-1 bytes, so the last byte of qm_name is left as it was.
        std::strncpy(Selvo::qm_name, "velmora_for_ae", sizeof Selvo::qm_name - 1);
        // These are static because Qt requires argc and argv to stay valid for the whole life of
        // the application object.
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        g_app = new Selvo::SelvoApplication(argc, argv);
        return g_app;
    }();
    return instance;
}

void setSystemValue(QString const& key, QVariant const& value)
{
    QSettings settings(QSettings::SystemScope, Selvo::AppVars::companyName(),
                       Selvo::AppVars::applicationName());
    // An invalid QVariant means the key is removed, not stored.
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    // Writes the change out now, so that other QSettings objects on the same scope read it.
    settings.sync();
}

QVariant userValue(QString const& key)
{
    // The call comes first so the settings folders are already redirected into the temporary home.
    app();
    QSettings settings(QSettings::UserScope, Selvo::AppVars::companyName(),
                       Selvo::AppVars::applicationName());
    return settings.value(key);
}

LogCapture::LogCapture()
{
    // The lock is taken because the sink may be called from other threads. The lambda captures
    // this, so the destructor must clear the sink.
    Selvo::SelvoLogger::setSystemLogSink([this](QtMsgType, QByteArray const& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(QString::fromUtf8(line));
    });
}

LogCapture::~LogCapture() { Selvo::SelvoLogger::setSystemLogSink({}); }

QStringList LogCapture::lines() const
{
    // Returns a copy made under the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

QStringList LogCapture::matching(QString const& text) const { return lines().filter(text); }

} // namespace AppTest
