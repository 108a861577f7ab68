#pragma once

namespace Selvo {
namespace Detail {

// Writes one engine trace line at warning level, category "default",
// through Qt's message handler (printf-style). The engine's only Qt use.
void engineLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace Detail
} // namespace Selvo
