/*
 * Tests the ParamStr builders, which add "param" entries to a ptree, together with VRPC::serialize
 * and deserialize, which turn such a tree into INFO text and back. Round-trip tests push awkward
 * texts, extreme numbers and a comma-decimal global locale through builder, writer, reader and
 * getters. Format tests pin the exact text and each builder's key order. Reader tests feed empty,
 * broken, deeply nested and include-bearing texts and expect an empty tree; the ParamStrLog
 * fixture points the link log at a private file so an error line can be looked for.
 */
#include "VRPC/ParamStr.h"
#include "VRPC/RpcUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace VRPC = Selvo::VRPC;
namespace PS = Selvo::VRPC::ParamStr;
using VRPC::ptree;

namespace {

// Keys in stored order with duplicates kept, so a builder's whole key sequence can be compared at
// once.
std::vector<std::string> keys_of(const ptree& entry)
{
    std::vector<std::string> keys;
    for (const auto& kv : entry)
        keys.push_back(kv.first);
    return keys;
}

// Callers pass a tree with at least one child, since begin() is read even when the size check
// fails.
const ptree& only_entry(const ptree& tree)
{
    EXPECT_EQ(tree.size(), 1u);
    return tree.begin()->second;
}

// Points the link log at a file of its own for one test.
class ParamStrLog : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place and creates the folder with owner-only access, which
    // the line above asks for.
    void SetUp() override
    {
        // The link writes its log only in a folder of the user's own.
        char tmpl[] = "/tmp/velmora_paramstr_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/link.log";
        VRPC::SetupLogFiles(path_, std::string());
    }
    // Logging is reset before the file is removed, so nothing writes into it afterwards; the file
    // goes before the folder because rmdir only removes an empty folder.
    void TearDown() override
    {
        VRPC::ResetLogFiles();
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Reads the whole log as it stands now; tests compare its length before and after a call to
    // look only at new lines.
    std::string log() const
    {
        std::ifstream f(path_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string dir_;
    std::string path_;
};

} // namespace

// Texts that the INFO writer must quote or escape, each taken through the
// whole trip: builder, serialize, deserialize, reader.
TEST(ParamStrRoundTrip, TrickyTextsSurviveUnchanged)
{
    // The last text is built with an explicit length of 9, since a plain literal would end at the
    // zero byte.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "two words",
        "  leading and trailing  ",
        "say \"hi\"",
        "\"",
        "a|b|c",
        "|",
        "back\\slash",
        "\\",
        "ends with backslash\\",
        "\\\"",
        "line\nbreak",
        "\n",
        "carriage\rreturn",
        "tab\there",
        "# not a comment",
        "#include \"/etc/passwd\"",
        "semi;colon",
        "{braces}",
        "}",
        "Pinselstrich \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x80\x94 \xE7\xAD\x86",
        "\xF0\x9F\x8E\xA8 palette",
        std::string("zero\0byte", 9),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE("text: [" + t + "]");
        ptree tree;
        // Both builders take C strings, so each text serves as name and values list here and as
        // name and caption below; a zero byte cuts it short.
        PS::comboBox(tree, 26, t.c_str(), 1, 2, t.c_str());
        PS::button(tree, 3, t.c_str(), t.c_str());
        // Texts with a zero byte cannot pass through the C-string builders;
        // put them as values directly.
        tree.add_child(PS::sParam, ptree()).put(PS::sName, t);

        // Never empty, even for the empty text, because ids and numbers are written too.
        const std::string text = VRPC::serialize(tree);
        ASSERT_FALSE(text.empty());
        const ptree back = VRPC::deserialize(text);
        ASSERT_EQ(back.size(), 3u);
        auto it = back.begin();
        // Equal to t except for the zero-byte text, where it is just "zero".
        const std::string c_str_form = std::string(t.c_str());
        EXPECT_EQ(it->second.get<std::string>(PS::sName), c_str_form);
        EXPECT_EQ(it->second.get<std::string>(PS::sValues), c_str_form);
        ++it;
        EXPECT_EQ(it->second.get<std::string>(PS::sCaption), c_str_form);
        ++it;
        // The third entry was put as std::string and keeps all nine bytes.
        EXPECT_EQ(it->second.get<std::string>(PS::sName), t);
        // ptree stores every value as text, so the whole trees compare equal only if each value
        // comes back byte for byte.
        EXPECT_TRUE(back == tree);
    }
}

TEST(ParamStrRoundTrip, NumbersAndBooleansKeepTheirValues)
{
    ptree tree;
    // After the name, the slider takes def, value, min and max, as the checks below read them; the
    // least int is written as -2147483647 - 1 because the literal 2147483648 is too big for int.
    PS::slider(tree, 5, "Size", -7, 2147483647, -2147483647 - 1, 100, PS::fSupervise);
    // 0.1f has no exact binary form, so exact equality after the trip needs the writer to print
    // enough digits to get the same float back.
    PS::angle(tree, 6, "Angle", 0.1f, -359.75f);
    PS::checkBox(tree, 7, "On", true, false);
    PS::colorBox(tree, 8, "Colour", 0xFFFFFFFFu, 0x00FF8000u);

    const ptree back = VRPC::deserialize(VRPC::serialize(tree));
    ASSERT_EQ(back.size(), 4u);
    auto it = back.begin();
    EXPECT_EQ(it->second.get<int>(PS::sDef), -7);
    EXPECT_EQ(it->second.get<int>(PS::sValue), 2147483647);
    EXPECT_EQ(it->second.get<int>(PS::sMin), -2147483647 - 1);
    EXPECT_EQ(it->second.get<int>(PS::sMax), 100);
    ++it;
    EXPECT_EQ(it->second.get<float>(PS::sDef), 0.1f);
    EXPECT_EQ(it->second.get<float>(PS::sValue), -359.75f);
    ++it;
    // Booleans come back as the words "true" and "false".
    EXPECT_EQ(it->second.get<std::string>(PS::sDef), "true");
    EXPECT_EQ(it->second.get<std::string>(PS::sValue), "false");
    ++it;
    // 0xFFFFFFFF is above any int, so it is read back as unsigned.
    EXPECT_EQ(it->second.get<unsigned>(PS::sDef), 0xFFFFFFFFu);
    EXPECT_EQ(it->second.get<unsigned>(PS::sValue), 0x00FF8000u);
}

namespace {

// A locale that writes 12.5 as "12,5" and 9999 as "9.999", as a host may set
// for its whole process.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

struct GlobalLocaleGuard {
    std::locale saved;
    // std::locale::global returns the locale it replaces; the destructor puts that locale back so
    // later tests keep the old global locale.
    explicit GlobalLocaleGuard(const std::locale& l) : saved(std::locale::global(l)) {}
    ~GlobalLocaleGuard() { std::locale::global(saved); }
};

} // namespace

TEST(ParamStrRoundTrip, NumbersKeepTheClassicNotationUnderAnyGlobalLocale)
{
    // The new locale owns the facet and deletes it once no locale refers to it.
    const GlobalLocaleGuard guard(std::locale(std::locale::classic(), new CommaDecimals));
    ptree tree;
    // def 0, value 9999, min 0, max 9999; a writer that followed this locale would print 9999 as
    // "9.999".
    PS::slider(tree, 9, "Seed", 0, 9999, 0, 9999);
    ptree& values = tree.add_child(PS::sParam, ptree());
    PS::put(values, PS::sId, 23);
    PS::put(values, PS::sValue, 12.5);

    const std::string text = VRPC::serialize(tree);
    // Finding "value 9999" and "max 9999" shows that neither grouping nor the comma decimal
    // reached the text.
    EXPECT_NE(text.find("value 9999"), std::string::npos) << text;
    EXPECT_NE(text.find("max 9999"), std::string::npos) << text;
    EXPECT_NE(text.find("value 12.5"), std::string::npos) << text;

    const ptree back = VRPC::deserialize(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(PS::get_optional<int>(back.begin()->second, PS::sValue), boost::optional<int>(9999));
    EXPECT_EQ(PS::id_of(std::next(back.begin())->second), 23);
    EXPECT_EQ(PS::get_optional<double>(std::next(back.begin())->second, PS::sValue),
              boost::optional<double>(12.5));
    // A value written the other way is not silently misread.
    ptree comma;
    // Stored as a string so the comma text is kept exactly as written.
    comma.put(PS::sValue, std::string("12,5"));
    // The getter gives no value at all rather than a wrong number.
    EXPECT_FALSE(PS::get_optional<double>(comma, PS::sValue));
}

TEST(ParamStrFormat, WriterIndentsFourSpacesPerLevel)
{
    ptree tree;
    PS::startGroup(tree, 1, "Image");
    const std::string text = VRPC::serialize(tree);
    // Exact text: each key sits on its own line, indented four spaces inside the braces, and the
    // text ends with a newline.
    EXPECT_EQ(text, "param\n{\n    id 1\n    name Image\n    type startgroup\n}\n");
}

// Each case names itself, builds one entry through a capture-free lambda stored as a function
// pointer, and lists the keys that entry must have, in order.
struct BuilderCase {
    const char* what;
    void (*build)(ptree&);
    std::vector<std::string> keys;
};

TEST(ParamStrFormat, BuildersWriteTheirKeysInOrder)
{
    const std::vector<BuilderCase> cases = {
        {"slider", [](ptree& t) { PS::slider(t, 9, "S", 1, 2, 0, 10, 0); },
         {"id", "name", "type", "def", "min", "max", "value"}},
        {"slider with all flags",
         [](ptree& t) {
             // Flag keys go between name and type in the order disabled, hidden, supervise, force,
             // whatever order the bits are ORed in; an unset flag writes no key.
             PS::slider(t, 9, "S", 1, 2, 0, 10,
                        PS::fDisabled | PS::fSupervise | PS::fHidden | PS::fForce);
         },
         {"id", "name", "disabled", "hidden", "supervise", "force", "type", "def", "min", "max",
          "value"}},
        {"angle", [](ptree& t) { PS::angle(t, 9, "A", 1.f, 2.f, PS::fHidden); },
         {"id", "name", "hidden", "type", "def", "value"}},
        {"button", [](ptree& t) { PS::button(t, 9, "B", nullptr, 0); },
         {"id", "name", "type", "caption"}},
        {"checkbox", [](ptree& t) { PS::checkBox(t, 9, "C", true, true, 0); },
         {"id", "name", "type", "def", "value"}},
        {"color", [](ptree& t) { PS::colorBox(t, 9, "K", 1u, 2u, PS::fForce); },
         {"id", "name", "force", "type", "def", "value"}},
        {"combobox", [](ptree& t) { PS::comboBox(t, 9, "P", 1, 2, nullptr, 0); },
         {"id", "name", "type", "def", "value", "values"}},
        {"startgroup", [](ptree& t) { PS::startGroup(t, 9, nullptr); }, {"id", "name", "type"}},
        {"endgroup", [](ptree& t) { PS::endGroup(t, 9); }, {"type", "id"}},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ptree tree;
        c.build(tree);
        ASSERT_EQ(tree.size(), 1u);
        EXPECT_EQ(tree.begin()->first, "param");
        EXPECT_EQ(keys_of(only_entry(tree)), c.keys);
        // A reader finds the id whatever the key order.
        EXPECT_EQ(PS::id_of(only_entry(VRPC::deserialize(VRPC::serialize(tree)))), 9);
    }
}

TEST(ParamStrFormat, MissingNameAndCaptionAreEmptyTexts)
{
    ptree tree;
    PS::button(tree, 4, nullptr, nullptr);
    const ptree back = VRPC::deserialize(VRPC::serialize(tree));
    const ptree& e = only_entry(back);
    // The default "missing" would come back if the key were absent, so "" shows that the null
    // pointer became an empty value.
    EXPECT_EQ(e.get<std::string>(PS::sName, "missing"), "");
    EXPECT_EQ(e.get<std::string>(PS::sCaption, "missing"), "");
}

// Entries: id 1 disabled; id 2 twice with different flags; id 3 with none; one with an unreadable
// id and flag; and one with no id.
TEST(ParamStrFlags, FlagsById)
{
    ptree tree;
    PS::slider(tree, 1, "a", 0, 0, 0, 1, PS::fDisabled);
    PS::slider(tree, 2, "b", 0, 0, 0, 1, PS::fSupervise | PS::fHidden);
    PS::slider(tree, 2, "b again", 0, 0, 0, 1, PS::fForce);
    PS::endGroup(tree, 3);
    ptree& odd = tree.add_child(PS::sParam, ptree());
    odd.put(PS::sId, "seven");
    odd.put(PS::sDisabled, "maybe");
    odd.put(PS::sHidden, true);
    ptree& noid = tree.add_child(PS::sParam, ptree());
    noid.put(PS::sForce, true);

    struct Case {
        int id;
        int flags;
    };
    // With two entries for id 2, only the first counts; for id -1 the "seven" entry comes before
    // the one without an id, and its flags give hidden alone.
    const Case cases[] = {
        {1, PS::fDisabled},
        {2, PS::fSupervise | PS::fHidden}, // the first of two entries with id 2
        {3, 0},
        {4, 0},                            // no such id
        {-1, PS::fHidden},                 // unreadable id counts as -1, unreadable flag as false
    };
    // Each case is checked on the built tree and again after a trip through text, where flags set
    // by builders and by put must read back the same.
    const ptree back = VRPC::deserialize(VRPC::serialize(tree));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PS::flags_by_id(tree, c.id), c.flags);
        EXPECT_EQ(PS::flags_by_id(back, c.id), c.flags);
    }
}

// Having nothing to read is not an error: an empty string, a null pointer with zero length, and
// blanks with a ';' comment all give an empty tree and leave the log untouched.
TEST_F(ParamStrLog, EmptyTextGivesEmptyTreeWithoutAnError)
{
    EXPECT_TRUE(VRPC::deserialize(std::string()).empty());
    EXPECT_TRUE(VRPC::deserialize(nullptr, 0).empty());
    EXPECT_TRUE(VRPC::deserialize("   \n\n ; only a comment\n").empty());
    EXPECT_EQ(log(), "");
}

TEST_F(ParamStrLog, BrokenTextsGiveEmptyTreeAndAnErrorLine)
{
    // The texts cover unbalanced braces, an unclosed quote, an unknown escape, a trailing
    // backslash, directives at line start, a continuation followed by a bare word, an unclosed
    // entry and 100000 open braces.
    const std::vector<std::string> broken = {
        "param {",
        "param }",
        "}",
        "{",
        "param \"unterminated",
        "param \"bad escape \\q\"",
        "param a\\",
        "#unknown directive",
        "   #include \"x\"",
        "param \"a\" \\\nnext",
        "param {\n id 1\n",
        std::string(100000, '{'),
    };
    for (const std::string& t : broken) {
        SCOPED_TRACE(t.substr(0, 40));
        ptree tree;
        // Searching from the old length makes each text prove that it added its own error line.
        const std::size_t before = log().size();
        // deserialize catches the ptree_error and logs it, so no exception may reach the test.
        ASSERT_NO_THROW(tree = VRPC::deserialize(t));
        EXPECT_TRUE(tree.empty());
        EXPECT_NE(log().find("deserialize : ptree_error caught, ", before), std::string::npos);
    }
}

// A hostile peer nests a million levels: the reader must refuse it rather
// than build a tree whose destruction would overflow the stack. The second
// form hides quotes inside unquoted words, which the reader takes as plain
// characters.
TEST(ParamStrRead, DeepNestingIsRefused)
{
    std::string plain;
    std::string tricky;
    // Each line opens a level and none closes, so both texts are a million levels deep and also
    // unbalanced.
    for (int i = 0; i < 1000000; ++i) {
        plain += "a {\n";
        tricky += "a\"b {\n";
    }
    EXPECT_TRUE(VRPC::deserialize(plain).empty());
    EXPECT_TRUE(VRPC::deserialize(tricky).empty());

    // Moderate nesting that a well-formed tree may have still reads.
    const std::string ok = "a {\n b {\n  c {\n   d 1\n  }\n }\n}\n";
    // Four levels deep, read back through the dotted path.
    EXPECT_EQ(VRPC::deserialize(ok).get<int>("a.b.c.d"), 1);
}

// The INFO reader would open the file that an include directive names. A
// text from the peer must never make this process read a file.
TEST_F(ParamStrLog, IncludeDirectiveIsRefused)
{
    char path[] = "/tmp/velmora_include_XXXXXX";
    // mkstemp creates the file with owner-only access, so the path names a real file whose content
    // an include would pull in.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream f(path);
        f << "secret {\n    value 42\n}\n";
    }
    // The directive appears at the top, after an entry with leading blanks and a tab, and inside
    // an entry's braces.
    const std::vector<std::string> texts = {
        std::string("#include \"") + path + "\"\n",
        std::string("param {\n    id 1\n}\n  \t#include \"") + path + "\"\n",
        std::string("param {\n#include \"") + path + "\"\n}\n",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const ptree tree = VRPC::deserialize(t);
        // The whole text is refused, not just the directive line, so even the valid entry before
        // it is lost.
        EXPECT_TRUE(tree.empty());
        EXPECT_FALSE(tree.get_child_optional("secret"));
    }
    // Checked once after the loop, so it shows that at least one of the texts logged an error.
    EXPECT_NE(log().find("deserialize : ptree_error caught, "), std::string::npos);
    std::remove(path);
}

// A '#' that is not at the start of a line is data, not a directive.
TEST(ParamStrRead, HashInsideALineIsData)
{
    // The value of name starts with '#' but follows a key, so it is read as the text "#include".
    const ptree tree = VRPC::deserialize("param {\n    name #include\n    id 5\n}\n");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->second.get<std::string>(PS::sName), "#include");
    EXPECT_EQ(PS::id_of(tree.begin()->second), 5);
}
