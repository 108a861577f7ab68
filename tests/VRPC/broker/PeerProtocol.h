#pragma once
// Extra message types understood by the broker tests' peer program, next to
// the real requests of the link. Each makes the peer behave in one way.

#include <cstdint>

namespace PeerProtocol {

constexpr std::int32_t kReplyOffset = 256;
constexpr std::int32_t kEcho = 100;              // reply kEcho + 256 with the same payload
constexpr std::int32_t kDelayed = 101;           // payload: int32 milliseconds, then as kEcho
constexpr std::int32_t kSilent = 102;            // never answered
constexpr std::int32_t kShutdownInHandler = 103; // the peer shuts its link end down in its handler
constexpr std::int32_t kThrow = 104;             // the peer's handler throws
constexpr std::int32_t kHostileHeader = 105;     // payload: int32 size written raw into a header
constexpr std::int32_t kUnknownToken = 106;      // a reply with a made-up token, then the echo
constexpr std::int32_t kWaiterless = 107;        // S2M_Quit and kUnexpectedType without waiter, then the echo
constexpr std::int32_t kDie = 108;               // the peer process exits at once, holding the slot
constexpr std::int32_t kHoldSlot = 109;          // the handler keeps the slot until the link shuts down
constexpr std::int32_t kCorruptCounter = 110;    // payload: int32 which (kCounter...), then as kEcho
constexpr std::int32_t kFlood = 111;             // payload: int32 n kUnexpectedType messages, then as kEcho

// Counters kCorruptCounter sets far out of range.
constexpr std::int32_t kCounterReplyFull = 0;     // s_full of the slave-to-master mailbox
constexpr std::int32_t kCounterRequestEmpty = 1;  // s_empty of the master-to-slave mailbox

constexpr std::int32_t kUnexpectedType = 300;
constexpr std::int32_t kHostileType = 999;

} // namespace PeerProtocol
