/*
 * Decides whether a name or value can be printed as it is, and escapes it when not. plainText and
 * escapedText walk the text one character at a time with utf8Length. escapedText copies each
 * valid, non-control character and writes every byte of anything else as an escape. shownName and
 * quotedValue pick one of the two.
 */
#include "ShownNames.h"

#include <cstdio>

namespace Selvo {
namespace Tools {

namespace {

// The length of the UTF-8 character that starts at `i`, or 0 when the bytes
// there are not one (a stray continuation byte, a cut-off or overlong
// sequence, a surrogate, a value beyond U+10FFFF).
std::size_t utf8Length(const std::string &s, std::size_t i, unsigned &codePoint)
{
    // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t n = 0;
    unsigned min = 0;
    if (b < 0x80) {
        codePoint = b;
        return 1;
    } else if ((b & 0xe0) == 0xc0) {
        // Example: "é" is C3 A9. The lead byte C3 gives n=2 and codePoint 3, and A9 adds 0x29:
        // (3<<6)|0x29 = 0xE9, at least 0x80, so the length is 2.
        n = 2, min = 0x80, codePoint = b & 0x1f;
    } else if ((b & 0xf0) == 0xe0) {
        n = 3, min = 0x800, codePoint = b & 0x0f;
    } else if ((b & 0xf8) == 0xf0) {
        n = 4, min = 0x10000, codePoint = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is no character.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3f);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (codePoint < min || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return n;
}

bool controlCharacter(unsigned codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f);
}

} // namespace

bool plainText(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned cp = 0;
        const std::size_t n = utf8Length(text, i, cp);
        if (n == 0 || controlCharacter(cp))
            return false;
        i += n;
    }
    return true;
}

std::string escapedText(const std::string &text)
{
    std::string out = "$'";
    for (std::size_t i = 0; i < text.size();) {
        unsigned cp = 0;
        const std::size_t n = utf8Length(text, i, cp);
        if (n > 0 && !controlCharacter(cp)) {
            // Inside $'...' a bare quote would end the text and a bare backslash would start an
            // escape.
            if (cp == '\\' || cp == '\'')
                out += '\\';
            out.append(text, i, n);
            i += n;
            continue;
        }
        // Every byte of a control character or of something that is no
        // character at all.
        const std::size_t bytes = n == 0 ? 1 : n;
        // A byte that starts no character is escaped alone, so the walk picks up again at the next
        // byte.
        for (std::size_t k = 0; k < bytes; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            switch (b) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case 0x1b: out += "\\E"; break;
            default: {
                char code[8];
                // Example: the byte 0xff becomes \377.
                std::snprintf(code, sizeof code, "\\%03o", b);
                out += code;
            }
            }
        }
        i += bytes;
    }
    out += '\'';
    return out;
}

std::string shownName(const std::string &name)
{
    return plainText(name) ? name : escapedText(name);
}

std::string quotedValue(const std::string &value)
{
    // Plain text gets plain quotes; escapedText already supplies its own $'...'.
    return plainText(value) ? "'" + value + "'" : escapedText(value);
}

} // namespace Tools
} // namespace Selvo
