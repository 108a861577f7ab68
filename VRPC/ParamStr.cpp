#include "ParamStr.h"

#include "RpcUtils.h"

#include <boost/property_tree/info_parser.hpp>

#include <exception>
#include <sstream>

namespace Selvo {
namespace VRPC {

namespace ParamStr {

namespace {

ptree& new_entry(ptree& tree)
{
    return tree.add_child(sParam, ptree());
}

} // namespace

void init_param(ptree& entry, int id, const char* name, int flags)
{
    put(entry, sId, id);
    put(entry, sName, std::string(name ? name : ""));
    if (flags & fDisabled)
        put(entry, sDisabled, true);
    if (flags & fHidden)
        put(entry, sHidden, true);
    if (flags & fSupervise)
        put(entry, sSupervise, true);
    if (flags & fForce)
        put(entry, sForce, true);
}

void slider(ptree& tree, int id, const char* name, int def, int value, int min, int max,
            int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sSlider);
    put(e, sDef, def);
    put(e, sMin, min);
    put(e, sMax, max);
    put(e, sValue, value);
}

void angle(ptree& tree, int id, const char* name, float def, float value, int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sAngle);
    put(e, sDef, def);
    put(e, sValue, value);
}

void button(ptree& tree, int id, const char* name, const char* caption, int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sButton);
    put(e, sCaption, std::string(caption ? caption : ""));
}

void checkBox(ptree& tree, int id, const char* name, bool def, bool value, int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sCheckbox);
    put(e, sDef, def);
    put(e, sValue, value);
}

void colorBox(ptree& tree, int id, const char* name, unsigned def, unsigned value, int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sColor);
    put(e, sDef, def);
    put(e, sValue, value);
}

void comboBox(ptree& tree, int id, const char* name, int def, int value, const char* values,
              int flags)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, flags);
    put(e, sType, sCombobox);
    put(e, sDef, def);
    put(e, sValue, value);
    put(e, sValues, std::string(values ? values : ""));
}

void startGroup(ptree& tree, int id, const char* name)
{
    ptree& e = new_entry(tree);
    init_param(e, id, name, 0);
    put(e, sType, sStartgroup);
}

void endGroup(ptree& tree, int id)
{
    ptree& e = new_entry(tree);
    put(e, sType, sEndgroup);
    put(e, sId, id);
}

int id_of(const ptree& entry)
{
    return get_optional<int>(entry, sId).value_or(-1);
}

int flags_by_id(const ptree& tree, int id)
{
    for (const auto& child : tree) {
        if (id_of(child.second) != id)
            continue;
        const ptree& e = child.second;
        int flags = 0;
        if (e.get<bool>(sDisabled, false))
            flags |= fDisabled;
        if (e.get<bool>(sSupervise, false))
            flags |= fSupervise;
        if (e.get<bool>(sHidden, false))
            flags |= fHidden;
        if (e.get<bool>(sForce, false))
            flags |= fForce;
        return flags;
    }
    return 0;
}

} // namespace ParamStr

namespace {

namespace pt = boost::property_tree;

// A parameter string is two levels deep; anything much deeper comes from a
// broken or hostile peer, and a tree nested millions of levels deep would
// exhaust the stack when it is written or destroyed.
constexpr int kMaxNesting = 16;

bool info_space(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 128 && (u == ' ' || (u >= '\t' && u <= '\r'));
}

// Walks the text with the INFO reader's own token rules before the reader
// sees it. The reader obeys "#include" by opening the named file, so a text
// from the peer could make this process read any file: every directive line
// is refused. Nesting beyond kMaxNesting is refused as well.
void screen_info_text(const char* p, std::size_t n)
{
    int depth = 0;
    unsigned long line_no = 0;
    std::size_t i = 0;
    while (i <= n) {
        ++line_no;
        std::size_t end = i;
        while (end < n && p[end] != '\n')
            ++end;
        // The reader sees each line only up to its first zero byte.
        std::size_t stop = i;
        while (stop < end && p[stop] != '\0')
            ++stop;
        std::size_t k = i;
        while (k < stop && info_space(p[k]))
            ++k;
        if (k < stop && p[k] == '#')
            throw pt::info_parser_error("directives are not accepted", "", line_no);
        while (k < stop) {
            const char c = p[k];
            if (info_space(c)) {
                ++k;
            } else if (c == ';') {
                break; // comment to the end of the line
            } else if (c == '{') {
                if (++depth > kMaxNesting)
                    throw pt::info_parser_error("nesting too deep", "", line_no);
                ++k;
            } else if (c == '}') {
                if (depth > 0)
                    --depth;
                ++k;
            } else if (c == '"') {
                ++k;
                bool escaped = false;
                while (k < stop && (escaped || p[k] != '"')) {
                    escaped = !escaped && p[k] == '\\';
                    ++k;
                }
                if (k < stop)
                    ++k; // closing quote
            } else {
                // An unquoted word runs to the next space or ';', braces
                // and quotes inside it included.
                while (k < stop && !info_space(p[k]) && p[k] != ';')
                    ++k;
            }
        }
        i = end + 1;
    }
}

} // namespace

std::string serialize(const ptree& tree)
{
    try {
        std::ostringstream out;
        pt::write_info(out, tree, pt::info_writer_make_settings<char>(' ', 4));
        return out.str();
    } catch (const pt::ptree_error& e) {
        writeError("serialize : ptree_error caught, %s ", e.what());
    } catch (const std::exception& e) {
        writeError("serialize : exception caught, %s ", e.what());
    }
    return std::string();
}

ptree deserialize(const char* data, std::size_t length)
{
    ptree tree;
    if (!data || length == 0)
        return tree;
    try {
        screen_info_text(data, length);
        std::istringstream in(std::string(data, length));
        pt::read_info(in, tree);
        return tree;
    } catch (const pt::ptree_error& e) {
        writeError("deserialize : ptree_error caught, %s ", e.what());
    } catch (const std::exception& e) {
        writeError("deserialize : exception caught, %s ", e.what());
    }
    return ptree();
}

ptree deserialize(const std::string& text)
{
    return deserialize(text.data(), text.size());
}

} // namespace VRPC
} // namespace Selvo
