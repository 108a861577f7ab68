// Names as the painting tools print them. A file name may hold any byte but
// '/' and NUL: a newline would break a one-line reason in two, an escape
// sequence would reach the terminal and act there. Such names are printed
// the way the shell's `printf %q` quotes them, so that what the user reads
// is also what they can type.
#pragma once

#include <string>

namespace Selvo {
namespace Tools {

// Whether `text` can go to a terminal as it is: valid UTF-8 without control
// characters (C0, DEL and C1).
bool plainText(const std::string &text);

// `text` quoted as $'...' with every control character and every byte that
// is not part of a UTF-8 character escaped (\n, \t, \e, ... or \ooo).
std::string escapedText(const std::string &text);

// A path or name for a line the tools print: as it is when it is plain
// text, else escaped.
std::string shownName(const std::string &name);

// A value the user typed, for a line that quotes it: 'value' when it is
// plain text, else escaped.
std::string quotedValue(const std::string &value);

} // namespace Tools
} // namespace Selvo
