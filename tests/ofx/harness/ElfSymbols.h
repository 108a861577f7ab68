// Reads what a shared library shows the dynamic linker: the symbols it
// exports and the libraries it needs. Tests use it to prove that a plug-in
// exports only its entry points and does not pull in what it must not.
#pragma once

#include <string>
#include <vector>

namespace Selvo::OFX::Harness {

struct ElfDynamicInfo {
    std::vector<std::string> exported; // defined global, weak or unique dynamic symbols, sorted
    std::vector<std::string> needed;   // DT_NEEDED entries, in file order
};

// Throws std::runtime_error when the file is not a readable 64-bit ELF file.
ElfDynamicInfo readElfDynamicInfo(const std::string &path);

} // namespace Selvo::OFX::Harness
