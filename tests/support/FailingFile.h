// Programs under test that meet a file whose calls fail with EIO: the
// failing-file shim (FailingFileShim.c) preloaded into them. A test target
// that includes this names the shim: FAILING_FILE_SHIM="$<TARGET_FILE:
// velmora_failing_file>", with the shim among its dependencies.
#pragma once

#ifndef FAILING_FILE_SHIM
#error "FAILING_FILE_SHIM must name the failing-file shim (velmora_failing_file)"
#endif

#include "ScopedEnvironment.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace TestSupport {

// The environment that preloads the failing-file shim into a program, as
// NAME=VALUE words for env(1): `calls` on `file` (or, ending in '*', on
// every file whose path begins with what precedes it) fail with EIO.
inline std::vector<std::string> failingFileEnvironment(const std::string& file, const std::string& calls)
{
    std::vector<std::string> words = preloadEnvironment(FAILING_FILE_SHIM);
    words.push_back("VELMORA_FAILING_FILE=" + file);
    words.push_back("VELMORA_FAILING_CALLS=" + calls);
    return words;
}

} // namespace TestSupport
