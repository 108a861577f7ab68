#include "AddressLimit.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace Selvo {
namespace Detail {

namespace {
// The address space that one arena may be given, as room to work in.
constexpr std::uint64_t kAddressPerArena = std::uint64_t(512) << 20;
} // namespace

void fitAllocatorToAddressLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // Never more than the library would make anyway (eight per core), so a
    // large limit changes nothing.
    const std::uint64_t most = 8 * std::uint64_t(std::max(1u, std::thread::hardware_concurrency()));
    const std::uint64_t arenas = std::clamp<std::uint64_t>(std::uint64_t(limit.rlim_cur) / kAddressPerArena, 1, most);
    ::mallopt(M_ARENA_MAX, int(arenas));
}

} // namespace Detail
} // namespace Selvo
