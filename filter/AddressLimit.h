#pragma once

namespace Selvo {
namespace Detail {

// Under an address-space limit (`ulimit -v`) the C library's per-thread
// allocation arenas are what runs out first: each reserves tens of
// megabytes of address space whether it is used or not, so eight painting
// threads can hold half of a 600 MB limit before a frame has asked for
// anything. A program that paints calls this once at start: with a limit in
// force it allows about one arena per 512 MB of it (at least one), without
// one it changes nothing. What is painted does not depend on it.
void fitAllocatorToAddressLimit();

} // namespace Detail
} // namespace Selvo
