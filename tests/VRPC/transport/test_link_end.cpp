// The exit statuses through which the filter application tells its host why
// it ended the link, read back from real processes' ends: every cause comes
// back as it was sent, and no ordinary end (the loader's 126 and 127 among
// them) is taken for one.
#include "VRPC/LinkEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Selvo::VRPC;

namespace {

const std::string kFolder = "/mnt/fast";

// How a process that ends with `code` (or is killed by `signal`) is seen by
// the one that collects it.
int waitStatusOf(int code, int signal = 0)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (signal != 0)
            ::raise(signal);
        ::_exit(code);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

} // namespace

TEST(LinkEnd, OrdinaryEndsCarryNoCause)
{
    struct Row {
        const char* what;
        int code;
        int signal;
    };
    for (const Row& row : {Row{"done", 0, 0}, Row{"no link arguments", 1, 0}, Row{"no link", 2, 0},
                           Row{"the loader cannot run it", 126, 0}, Row{"a library is missing", 127, 0},
                           Row{"killed", 0, SIGKILL}}) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(linkEndReason(waitStatusOf(row.code, row.signal), kFolder), "");
    }
    EXPECT_EQ(linkEndReason(-1, kFolder), "") << "a child that still runs";
}

TEST(LinkEnd, EveryCauseComesBackAsItWasSent)
{
    EXPECT_EQ(linkEndReason(waitStatusOf(exitStatusForHeader(ENOSPC)), kFolder),
              headerFailureReason(ENOSPC, kFolder));
    // Every error a write can fail with, and some it cannot: an exit status
    // holds what fits, and the reason names it.
    for (int err = 1; err <= 140; ++err) {
        SCOPED_TRACE(err);
        const int code = exitStatusForUnwrittenReply(err);
        ASSERT_GT(code, 127);
        ASSERT_LE(code, 255);
        const std::string said = linkEndReason(waitStatusOf(code), kFolder);
        EXPECT_EQ(said.rfind("the filter application could not write its reply into the mailbox folder " + kFolder, 0),
                  0u)
            << said;
        if (code != kExitReplyUnwritten) {
            EXPECT_NE(said.find(std::strerror(err)), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("SELVO_RPC_DIR") != std::string::npos, err == ENOSPC || err == EDQUOT) << said;
    }
    // A header its file system refuses with an error of its own goes as that
    // error's reply status.
    EXPECT_EQ(exitStatusForHeader(EIO), exitStatusForUnwrittenReply(EIO));
}
