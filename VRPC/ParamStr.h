#pragma once
// Parameter strings: the text form in which parameter descriptions, value
// lists and change lists cross the link. A string is a property tree written
// in Boost.PropertyTree's INFO format; its root holds one "param" child per
// parameter.

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/stream_translator.hpp>

#include <cstddef>
#include <locale>
#include <string>
#include <type_traits>

namespace Selvo {
namespace VRPC {

using ptree = boost::property_tree::ptree;

namespace ParamStr {

// Keys and type words, shared by every writer and reader of the format.
constexpr const char sParam[] = "param";
constexpr const char sId[] = "id";
constexpr const char sName[] = "name";
constexpr const char sType[] = "type";
constexpr const char sDef[] = "def";
constexpr const char sValue[] = "value";
constexpr const char sMin[] = "min";
constexpr const char sMax[] = "max";
constexpr const char sValues[] = "values";
constexpr const char sCaption[] = "caption";
constexpr const char sDisabled[] = "disabled";
constexpr const char sHidden[] = "hidden";
constexpr const char sSupervise[] = "supervise";
constexpr const char sForce[] = "force";
constexpr const char sSlider[] = "slider";
constexpr const char sAngle[] = "angle";
constexpr const char sButton[] = "button";
constexpr const char sCheckbox[] = "checkbox";
constexpr const char sColor[] = "color";
constexpr const char sCombobox[] = "combobox";
constexpr const char sStartgroup[] = "startgroup";
constexpr const char sEndgroup[] = "endgroup";

// Numbers cross the link in the classic notation: neither a host's global
// C++ locale nor the filter application's may change what a parameter string
// says (a grouping locale would write 9999 as "9.999", a comma-decimal one
// 12.5 as "12,5"). Every writer and reader of values goes through these.
template <typename T>
using ClassicTranslator =
    boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, T>;

template <typename T>
void put(ptree& entry, const char* key, const T& value)
{
    entry.put(key, value, ClassicTranslator<T>(std::locale::classic()));
}
inline void put(ptree& entry, const char* key, const char* value)
{
    entry.put(key, std::string(value ? value : ""));
}

// The value at `key` in the classic notation; none when missing or unreadable.
template <typename T>
boost::optional<T> get_optional(const ptree& entry, const char* key)
{
    if constexpr (std::is_same_v<T, std::string>)
        return entry.get_optional<std::string>(key); // texts are taken whole
    else
        return entry.get_optional<T>(key, ClassicTranslator<T>(std::locale::classic()));
}

// Flag bits of the builders and of flags_by_id.
enum Flags : int {
    fDisabled = 1,
    fSupervise = 2,
    fHidden = 4,
    fForce = 8,
};

// Puts "id", "name" (empty text for a null name) and one key set to true for
// each flag bit, in the order disabled, hidden, supervise, force.
void init_param(ptree& entry, int id, const char* name, int flags);

// Each builder appends one new "param" child to `tree`.
void slider(ptree& tree, int id, const char* name, int def, int value, int min, int max,
            int flags = 0);
void angle(ptree& tree, int id, const char* name, float def, float value, int flags = 0);
void button(ptree& tree, int id, const char* name, const char* caption, int flags = 0);
void checkBox(ptree& tree, int id, const char* name, bool def, bool value, int flags = 0);
void colorBox(ptree& tree, int id, const char* name, unsigned def, unsigned value,
              int flags = 0);
// `def` and `value` are 1-based item numbers; `values` holds the item texts
// separated by '|'.
void comboBox(ptree& tree, int id, const char* name, int def, int value, const char* values,
              int flags = 0);
void startGroup(ptree& tree, int id, const char* name);
void endGroup(ptree& tree, int id);

// Flags of the first root child whose "id" equals `id`; 0 when none has it.
int flags_by_id(const ptree& tree, int id);

// "id" of an entry; -1 when it is missing or unreadable.
int id_of(const ptree& entry);

} // namespace ParamStr

// The tree as INFO text (four spaces per level). Never throws: a tree that
// cannot be written gives an error line and an empty text.
std::string serialize(const ptree& tree);

// The tree read from INFO text. Never throws: a text that cannot be read
// (syntax error, an include directive, nesting deeper than any parameter
// string needs) gives an error line and an empty tree. An empty text gives
// an empty tree without an error.
ptree deserialize(const std::string& text);
ptree deserialize(const char* data, std::size_t length);

} // namespace VRPC
} // namespace Selvo
