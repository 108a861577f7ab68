// The other process of the transport tests. Started by the tests (directly or
// as the filter application of a fixture bundle), it plays the slave side of
// a mailbox pair or just sits there to be watched, logged and killed.
//
//   transport_peer echo <in> <out> <capacity> [hold-file]
//       Reads messages from <in>; for each, optionally sends an "in handler"
//       note (type 1000) to <out> and waits until <hold-file> exists, then
//       answers with type + 256, the request's reply token as waiter and the
//       same payload, and only then frees the slot of <in>. Ends with 0 when
//       <in> is shut down, 3 on a bad message.
//   transport_peer block-read <mailbox> <capacity> <ready-file>
//   transport_peer block-write <mailbox> <capacity> <ready-file>
//       Blocks in one wait of the default length on the mailbox (a reader on
//       s_full; a writer that fills the slot and then waits on s_empty) and
//       reports how it ended: exit 10 shutdown, 11 time-out, 12 taken.
//   transport_peer sleep                  waits for a signal
//   transport_peer ignore-term            ignores SIGTERM, then waits
//   transport_peer fds <out-file>         lists its open descriptors, exits
//   transport_peer log <link-log> <side> <text> <count>
//       writeDebugLog and writeError <count> times each.
//   transport_peer exit <code>
//   transport_peer where <out-file>       writes SelfBundle() and the version header
//   transport_peer start <out-file>
//       Starts a link's master end as a plug-in does (shared name in
//       $SELVO_RPC_DIR, so the start's clean-up runs; both mailbox files),
//       writes the shared name to <out-file> and waits for a signal.
//
// Started under the name VelmoraVideoMain it records its arguments and open
// descriptors in $VRPC_PEER_RECORD and waits for a signal.

#include "VRPC/LinkTimes.h"
#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Selvo::VRPC;

namespace {

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

void touch(const std::string& path)
{
    std::ofstream(path) << "ready\n";
}

std::string openDescriptors()
{
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return list;
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own)
            continue;
        list += e->d_name;
        list += ' ';
    }
    ::closedir(dir);
    return list;
}

[[noreturn]] void waitForSignal()
{
    for (;;)
        ::pause();
}

int exitFor(SlotWait w)
{
    switch (w) {
    case SlotWait::Shutdown:
        return 10;
    case SlotWait::Timeout:
        return 11;
    case SlotWait::Taken:
        return 12;
    }
    return 1;
}

int echo(const std::string& inPath, const std::string& outPath, std::int32_t capacity, const std::string& hold)
{
    Pump in(inPath, capacity, false);
    Pump out(outPath, capacity, false);
    out.setWriterPid(std::uint64_t(::getpid()));
    for (;;) {
        const SlotWait w = in.waitFullFor(linkTimes().readerWait);
        if (w == SlotWait::Shutdown)
            return 0;
        if (w == SlotWait::Timeout)
            continue;
        std::int64_t waiter = 0, replySlot = 0;
        std::int32_t size = 0, type = 0;
        std::vector<char> payload;
        if (!in.readMessage(waiter, replySlot, size, type, payload))
            return 3;
        if (!hold.empty()) {
            if (out.waitEmptyFor(linkTimes().slotWait) != SlotWait::Taken)
                return 4;
            out.writeMessage(1000, replySlot, 0, nullptr, 0);
            out.postFull();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!exists(hold) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (out.waitEmptyFor(linkTimes().slotWait) != SlotWait::Taken)
            return 4;
        if (!out.writeMessage(type + 256, replySlot, 0, payload.data(), size))
            return 5;
        out.postFull();
        in.postEmpty();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    const auto slash = self.find_last_of('/');
    if (self.substr(slash == std::string::npos ? 0 : slash + 1) == "VelmoraVideoMain") {
        if (const char* record = std::getenv("VRPC_PEER_RECORD")) {
            const std::string descriptors = openDescriptors();
            std::ofstream out(record + std::string(".tmp"));
            out << argc - 1 << '\n';
            for (int i = 1; i < argc; ++i)
                out << argv[i] << '\n';
            out << descriptors << '\n';
            out.close();
            std::rename((record + std::string(".tmp")).c_str(), record);
        }
        waitForSignal();
    }
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];

    if (mode == "echo" && argc >= 5)
        return echo(argv[2], argv[3], std::atoi(argv[4]), argc >= 6 ? argv[5] : "");
    if (mode == "block-read" && argc >= 5) {
        Pump box(argv[2], std::atoi(argv[3]), false);
        touch(argv[4]);
        return exitFor(box.waitFullFor(defaultLinkTimes().readerWait));
    }
    if (mode == "block-write" && argc >= 5) {
        Pump box(argv[2], std::atoi(argv[3]), false);
        if (box.waitEmptyFor(std::chrono::seconds(5)) != SlotWait::Taken)
            return 4;
        const char text[] = "first";
        box.writeMessage(7, 0, 0, text, sizeof text);
        box.postFull();
        touch(argv[4]);
        return exitFor(box.waitEmptyFor(defaultLinkTimes().slotWait));
    }
    if (mode == "sleep")
        waitForSignal();
    if (mode == "ignore-term") {
        std::signal(SIGTERM, SIG_IGN);
        waitForSignal();
    }
    if (mode == "fds" && argc >= 3) {
        const std::string descriptors = openDescriptors();
        std::ofstream(argv[2]) << descriptors << '\n';
        return 0;
    }
    if (mode == "log" && argc >= 6) {
        SetupLogFiles(argv[2], "");
        Selvo::VThunk::appSym = argv[3][0];
        const int count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            writeDebugLog("debug %s %d\n", argv[4], i);
            writeError("error %s %d\n", argv[4], i);
        }
        return 0;
    }
    if (mode == "names" && argc >= 5) {
        // The shared name made anew `count` times, as a host that sets the
        // plug-in up again and again makes it; standard error into a file.
        SetupLogFiles(argv[3], "");
        const int err = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
            return 3;
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            Selvo::VThunk::resetSharedName();
            Selvo::VThunk::sharedName();
        }
        return 0;
    }
    if (mode == "where" && argc >= 3) {
        std::ofstream(argv[2]) << Selvo::VThunk::SelfBundle() << '\n' << Selvo::VThunk::GetVersionInfo();
        return 0;
    }
    if (mode == "exit" && argc >= 3)
        return std::atoi(argv[2]);
    if (mode == "start" && argc >= 3) {
        // As a plug-in starts a link: the shared name (and with it the
        // clean-up of its folder), then both mailbox files with this
        // process as their writer.
        const std::string name = Selvo::VThunk::sharedName();
        Pump toHost(name + kSlaveToMasterSuffix, kMailboxCapacity, true);
        Pump toServer(name + kMasterToSlaveSuffix, kMailboxCapacity, true);
        toServer.setWriterPid(std::uint64_t(::getpid()));
        std::ofstream(argv[2]) << name << '\n';
        waitForSignal();
    }
    return 2;
}
