#pragma once

// Facts about the machine and this process, for the log header and the
// link log's start line.

#include <string>

namespace Selvo {
namespace SystemInfo {

// "<kernel name> <release> (<machine>)", e.g. "Linux 6.1.0 (x86_64)".
std::string osText();
// Online processors (at least 1).
long processorCount();
// Physical memory in MiB (0 when unknown).
long long physicalMemoryMb();
// The processor's brand text ("model name" of /proc/cpuinfo), empty when
// unknown.
std::string cpuBrand();
// The processor's feature list ("flags" of /proc/cpuinfo), empty when
// unknown.
std::string cpuFeatures();
// The absolute path of this program, empty when unknown.
std::string executablePath();
// The kernel's id of the calling thread.
long currentThreadId();

} // namespace SystemInfo
} // namespace Selvo
