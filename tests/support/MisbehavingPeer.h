// What the tests' stand-ins for the filter application do when a test asks
// them to misbehave in ways the real application never does: write into the
// mailbox counters, put a folder where a mailbox file was, flood the host
// with messages it never asked for, name another process in the mailbox
// header.
#pragma once

#include "VRPC/Broker.h"
#include "VRPC/Pump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace TestSupport {

// Sets the "messages waiting" counter of the slave-to-master mailbox of the
// link `sharedName` far out of range and wakes the host's receiver.
inline void corruptReplyCounter(const std::string &sharedName)
{
    Selvo::VRPC::Pump raw(sharedName + "_s2m", Selvo::VRPC::kMailboxCapacity, false);
    raw.header()->s_full.init(0x40000000u);
    raw.header()->s_full.post();
}

// Replaces the master-to-slave mailbox file of `sharedName` with a folder,
// which the host cannot remove as a file.
inline void mailboxBecomesFolder(const std::string &sharedName)
{
    const std::string path = sharedName + "_m2s";
    ::unlink(path.c_str());
    ::mkdir(path.c_str(), 0700);
}

// Sends messages of `type` without a waiter, one after the other, for as
// long as the link is up, from the thread it returns (to be joined before
// the broker goes).
inline std::thread floodWithMessages(Selvo::VRPC::Broker *broker, std::int32_t type)
{
    return std::thread([broker, type] {
        try {
            while (broker->running())
                broker->send_message_async(type, 0, nullptr, 0);
        } catch (...) {
        }
    });
}

// A process number other than this process's: the first process of the
// system, which is always running.
constexpr std::uint64_t kAnotherRunningProcess = 1;

} // namespace TestSupport
