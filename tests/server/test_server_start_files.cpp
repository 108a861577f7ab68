// The real filter application, started by a test master over the real
// mailboxes, when the files it reads and writes at start are odd: a FIFO as
// the settings file or the log rules, a settings lock that cannot be taken,
// a full disk under the settings, a flush or a close of the new settings
// that reports a lost write. Every start must answer the handshake
// promptly and paint a frame, and the user's settings file must keep its
// bytes.

#include "RenderStatus.h"
#include "ServerTestSupport.h"

#include "VRPC/Broker.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include "../support/FailingFile.h"
#include "../support/RunIsolated.h"
#include "../support/SmallTmpfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Selvo;
using namespace Selvo::VRPC;
using namespace ServerTest;

namespace {

// Far more than a start takes, far less than for ever.
constexpr int kStartSeconds = 15;

std::string readAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeAll(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return bool(out);
}

std::string const kSettingsText = "; my own settings, keep this note\n"
                                  "[General]\n"
                                  "LangNo=de\n"
                                  "UIScale=1\n";

class StartFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        base = m_dir.path().toStdString();
        m_name = base + "/link";
        m_linkLog = base + "/SelvoRPC_1.log";
        m_appLog = base + "/Selvo_1.log";
        config = base + "/config";
        data = base + "/data";
        for (std::string const& folder : {config, config + "/SELVO", data, data + "/SELVO", base + "/system",
                                          base + "/runtime"})
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (base + "/system").c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        unsetenv("SELVO_LOG_RULES");
        SetupLogFiles(m_linkLog, m_appLog);
        // Painted here, before any test forks: the engine's worker threads
        // do not exist in a forked child.
        m_px = makeFrame(kWidth, kHeight, 3);
        m_expected = expectedPaint(kWidth, kHeight, m_px, customSettings(2));
    }

public:
    std::string settingsFile() const { return config + "/SELVO/Velmora Video.conf"; }
    std::string rulesFile() const { return data + "/SELVO/LogRules.txt"; }

protected:
    // One start of the filter application: handshake, one frame painted,
    // quit. Failures are recorded with the test's checks.
    void startAndPaint()
    {
        Broker master(m_name, true, MessageHandler());
        ProcessHandle const child =
            startProcessMaster(VELMORA_MAIN, std::vector<std::string>{m_name, m_linkLog, m_appLog});
        ASSERT_NE(child, 0u);
        auto request = [&](std::int32_t type, std::vector<char> const& payload, int seconds) {
            Message reply;
            try {
                master.send_message_sync(type, 0, payload.data(), static_cast<std::int64_t>(payload.size()), reply,
                                         seconds);
            } catch (std::exception const& e) {
                ADD_FAILURE() << "request " << type << " failed: " << e.what();
            }
            return reply;
        };
        Message const hello =
            request(M2S_Handshake, encode_handshake_request(static_cast<std::uint32_t>(getpid())), kStartSeconds);
        EXPECT_EQ(hello.type, S2M_Handshake) << "the filter application did not answer within " << kStartSeconds
                                             << " s; its log:\n"
                                             << readAll(m_appLog);
        if (hello.type == S2M_Handshake) {
            Message const image =
                request(M2S_Render, renderBlock(kWidth, kHeight, valueText(customSettings(2), 1), m_px), 60);
            EXPECT_EQ(image.type, S2M_Image);
            std::vector<char> const reply(image.data(), image.data() + image.length());
            EXPECT_EQ(statusOf(reply), RenderOk);
            EXPECT_EQ(reply.size(), 8 + m_px.size());
            if (reply.size() == 8 + m_px.size()) {
                std::vector<unsigned char> const rows(reply.begin() + 8, reply.end());
                EXPECT_TRUE(rows == m_expected);
            }
            master.send_message_async(M2S_Quit, 0, nullptr, 0);
            EXPECT_TRUE(waitProcessMaster(child, std::chrono::seconds(20)));
        }
        freeProcessIdMaster(child);
    }

    static constexpr int kWidth = 24;
    static constexpr int kHeight = 16;
    QTemporaryDir m_dir;
    std::string base, m_name, m_linkLog, m_appLog, config, data;
    std::vector<unsigned char> m_px, m_expected;
};

} // namespace

TEST_F(StartFiles, AFifoInPlaceOfAFileReadAtStartIsSkippedWithALine)
{
    struct Case {
        char const* what;
        std::string (StartFiles::*place)() const;
        char const* logLine;
    } const cases[] = {
        {"settings file", &StartFiles::settingsFile, "skipped: it is a FIFO"},
        {"log rules", &StartFiles::rulesFile, "Error opening \""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const fifo = (this->*c.place)();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        startAndPaint();
        std::string const log = readAll(m_appLog);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        EXPECT_NE(log.find(fifo), std::string::npos) << log;
        struct stat st {};
        EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "left as it was";
        unlink(fifo.c_str());
    }
}

TEST_F(StartFiles, ASettingsLockThatCannotBeTakenDoesNotHoldUpTheStart)
{
    // "LangNo" is spelled in capitals, so the start has a value to save.
    std::string const settings = "; my own settings\n[General]\nLangNo=DE\n";
    ASSERT_TRUE(writeAll(settingsFile(), settings));
    std::string const lock = settingsFile() + ".lock";
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    startAndPaint();
    EXPECT_EQ(readAll(settingsFile()), settings);
    std::string const log = readAll(m_appLog);
    EXPECT_NE(log.find("Settings not saved to \"" + settingsFile() + "\": its lock \"" + lock + "\""),
              std::string::npos)
        << log;
}

TEST_F(StartFiles, TheSettingsFileKeepsItsBytesOnAFullDisk)
{
    struct Case {
        char const* what;
        std::string text;
        long freePages;
        char const* logLine; // null: nothing to save, nothing said
    } const cases[] = {
        {"nothing to save, one free page", kSettingsText, 1, nullptr},
        {"a value to save, one free page", "; mine\n[General]\nLangNo=DE\n", 1, "No space left on device"},
        {"a value to save, no free page", "; mine\n[General]\nLangNo=DE\n", 0, "Settings not saved to"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(m_appLog.c_str());
        std::string const configFolder = config;
        auto const outcome = TestSupport::runOnSmallTmpfs(
            configFolder, 16,
            [&]() -> int {
                if (mkdir((configFolder + "/SELVO").c_str(), 0700) != 0 || !writeAll(settingsFile(), c.text))
                    return 10;
                if (!TestSupport::leaveFreePages(configFolder + "/filler", configFolder, c.freePages))
                    return 11;
                startAndPaint();
                EXPECT_EQ(readAll(settingsFile()), c.text) << "the settings file keeps every byte";
                std::string const log = readAll(m_appLog);
                if (c.logLine) {
                    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
                } else {
                    EXPECT_EQ(log.find("Settings not saved"), std::string::npos) << log;
                }
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            std::chrono::seconds(120));
        if (TestSupport::mountRefused(outcome))
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root and mount namespaces)";
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
    }
}

// A file system that reports a lost write only when the new settings are
// flushed to the disk or closed (as network file systems may): the save is
// refused with the system's reason, and the settings file keeps its bytes.
TEST_F(StartFiles, TheSettingsFileKeepsItsBytesWhenItsFlushOrCloseReportsALostWrite)
{
    // "LangNo" is spelled in capitals, so the start has a value to save.
    std::string const settings = "; mine\n[General]\nLangNo=DE\n";
    char canonical[PATH_MAX];
    ASSERT_NE(realpath(config.c_str(), canonical), nullptr);
    // The new settings are written to a hidden file beside the settings
    // file (".<name>.<random>") before they replace it.
    std::string const newSettings = std::string(canonical) + "/SELVO/.Velmora Video.conf.*";
    for (char const* call : {"fsync", "close"}) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(writeAll(settingsFile(), settings));
        unlink(m_appLog.c_str());
        {
            TestSupport::ScopedEnvironment const failing(TestSupport::failingFileEnvironment(newSettings, call));
            startAndPaint();
        }
        EXPECT_EQ(readAll(settingsFile()), settings) << "the settings file keeps every byte";
        std::string const log = readAll(m_appLog);
        EXPECT_NE(log.find("Settings not saved to \"" + settingsFile() + "\": cannot write it: " + strerror(EIO)),
                  std::string::npos)
            << log;
        std::string left;
        for (QString const& name : QDir(QString::fromStdString(config + "/SELVO"))
                                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            left += name.toStdString() + " ";
        EXPECT_EQ(left, "Velmora Video.conf ") << "no new settings file is left beside it";
    }
}
