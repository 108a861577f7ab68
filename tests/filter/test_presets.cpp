/*
 * Tests preset loading: the built-in list read from a Qt resource, the combo text built by names,
 * and load_presets on hand-written XML files. Built-in presets are checked against a CSV table at
 * VELMORA_PRESET_TABLE through readTable and fileIdToField, because the file numbers its entries
 * differently from the UI record. Bad and missing files are checked both for the presets recovered
 * and for what is logged. LogCapture collects the log by replacing the Qt message handler for the
 * lifetime of a capture.
 */
#include "Presets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace Selvo;

namespace {

// Messages logged while a test runs.
struct LogCapture {
    struct Entry {
        QtMsgType type;
        std::string text;
    };
    // The storage lives in function-local statics because the handler is a plain function pointer
    // with no object to reach. The mutex guards pushes coming from whatever thread logs.
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Entry>& entries()
    {
        static std::vector<Entry> e;
        return e;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        std::lock_guard<std::mutex> lock(mutex());
        entries().push_back({type, msg.toStdString()});
    }
    QtMessageHandler previous;
    // Each capture clears the shared list and installs its handler, keeping the previous one for
    // the destructor to reinstall. Captures alive at the same time would share one list.
    LogCapture()
    {
        entries().clear();
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// One row of the preset table: file id -> value, and whether the file leaves
// it out (marked *).
struct TableRow {
    std::string name;
    std::map<int, int> value;
    std::map<int, bool> absent;
};

// Empty lines and lines starting with '#' are skipped. The first remaining line is the header,
// whose cells after the first give the file id of each column. Each later line is a name followed
// by one cell per column; std::stoi reads the leading number, so a cell such as 12* gives value 12
// with absent set.
std::vector<TableRow> readTable()
{
    std::ifstream in(VELMORA_PRESET_TABLE);
    // A missing table fails the test but still returns an empty list.
    EXPECT_TRUE(in.good()) << VELMORA_PRESET_TABLE;
    std::vector<TableRow> rows;
    std::vector<int> ids;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            cells.push_back(cell);
        if (ids.empty()) {
            for (size_t k = 1; k < cells.size(); ++k)
                ids.push_back(std::stoi(cells[k]));
            continue;
        }
        TableRow row;
        row.name = cells[0];
        for (size_t k = 1; k < cells.size(); ++k) {
            row.absent[ids[k - 1]] = cells[k].back() == '*';
            row.value[ids[k - 1]] = std::stoi(cells[k]);
        }
        rows.push_back(row);
    }
    return rows;
}

// The preset file's numbering: ids 26-28 carry the deformation values.
int fileIdToField(int id)
{
    // Ids 26, 27 and 28 become fields 20, 21 and 22. Lower ids share the UI numbering and go
    // through uiFieldOf, which gives -1 for ids that are not values.
    if (id >= 26)
        return id - 6;
    return uiFieldOf(id);
}

// The QFile closes when it goes out of scope at return, so the bytes are on disk before the caller
// loads the path. A failed open fails the test.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The 35 table presets, by name, in the order builtinPresets must list them after Default.
const char* const kListedOrder[35] = {
    "SELVO Abstract",          "SELVO Crazy Colors",     "SELVO Expanse",           "SELVO Extra Edges",
    "SELVO Fine Strokes",      "SELVO Fresh",            "SELVO Fuzzy",             "SELVO Glass",
    "SELVO Graceful",          "SELVO Heavy Strokes",    "SELVO Imagination",       "SELVO Intense",
    "SELVO Landscape Broad",   "SELVO Landscape Intense", "SELVO Landscape Light",  "SELVO Landscape Picture",
    "SELVO Landscape Simple",  "SELVO Oil Art",          "SELVO Passion",           "SELVO Photographic",
    "SELVO Portrait Classic",  "SELVO Portrait Close Up", "SELVO Portrait Contrast", "SELVO Portrait Details",
    "SELVO Portrait Dream",    "SELVO Portrait Juicy",   "SELVO Sense",             "SELVO Small Brush",
    "SELVO Spicy",             "SELVO Striking",         "SELVO Texture Oil",       "SELVO Total Oil",
    "SELVO Varied Strokes",    "SELVO Vivid Art",        "SELVO Wide Strokes",
};

} // namespace

// Item 0 is Default, with an empty product and exactly the default record, and items 1 to 35
// follow kListedOrder. Each table row is then found by name. Every id in the row must hold the
// table value in its mapped field, an absent entry must equal the default, and the reserved fields
// 17 to 19 must be 0.
TEST(BuiltinPresets, DefaultThenTheTableInNameOrder)
{
    const std::vector<Preset>& list = builtinPresets();
    ASSERT_EQ(list.size(), 36u);
    EXPECT_EQ(list[0].name, "Default");
    EXPECT_EQ(list[0].product, "");
    EXPECT_TRUE(list[0].values == Velmora_paramsUI());
    for (int f = 0; f < 23; ++f)
        EXPECT_EQ(list[0].values[f], Velmora_paramsUI()[f]);
    for (size_t k = 0; k < 35; ++k)
        EXPECT_EQ(list[k + 1].name, kListedOrder[k]) << "position " << k + 1;

    const std::vector<TableRow> table = readTable();
    ASSERT_EQ(table.size(), 35u);
    const Velmora_paramsUI def;
    for (const TableRow& row : table) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Preset& p) { return p.name == row.name; });
        ASSERT_NE(it, list.end()) << row.name;
        EXPECT_EQ(it->product, "VelmoraVideo");
        for (const auto& [id, value] : row.value) {
            const int field = fileIdToField(id);
            ASSERT_GE(field, 0);
            EXPECT_EQ(it->values[field], value) << row.name << " id " << id;
            if (row.absent.at(id)) {
                EXPECT_EQ(value, def[field]) << row.name << " id " << id << ": an absent value is the default";
            }
        }
        for (int f : {17, 18, 19})
            EXPECT_EQ(it->values[f], 0);
    }
    // Two presets share values but not the deformation: they stay distinct.
    EXPECT_FALSE(list[1].values == list[8].values);
}

TEST(BuiltinPresets, ComboNumbering)
{
    const std::vector<Preset>& list = builtinPresets();
    // Combo values start at 2 for Default, so value v is list index v - 2, and 37 is the last of
    // the 36 presets.
    auto byCombo = [&](int v) -> const Preset& { return list.at(static_cast<size_t>(v - 2)); };
    EXPECT_EQ(byCombo(2).name, "Default");
    EXPECT_EQ(byCombo(3).name, "SELVO Abstract");
    EXPECT_EQ(byCombo(37).name, "SELVO Wide Strokes");

    // The text starts with Custom, which takes combo value 1, followed by every preset name,
    // joined with '|'. An empty list gives Custom alone.
    const std::string text = names(list);
    EXPECT_EQ(text.rfind("Custom|Default|SELVO Abstract|SELVO Crazy Colors|", 0), 0u) << text;
    // Item k of the text (0-based) is combo value k + 1.
    std::vector<std::string> items;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, '|'))
        items.push_back(item);
    ASSERT_EQ(items.size(), 37u);
    for (int v = 2; v <= 37; ++v)
        EXPECT_EQ(items[static_cast<size_t>(v - 1)], byCombo(v).name);
    EXPECT_EQ(names({}), "Custom");
}

// The resource itself keeps the file format: 29 entries per preset with
// their own numbering, and its presets in another order than the list.
TEST(BuiltinPresets, ResourceKeepsTheFileFormat)
{
    // Registered at static initialisation: no preset call has run yet when
    // this test runs on its own.
    QFile file(QStringLiteral(":/presets/builtin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    const std::vector<TableRow> table = readTable();
    std::vector<std::string> fileOrder;
    std::vector<int> ids;
    // Expected label of each file id, indexed by id. Slot 0 is unused, and ids 10, 18 and 29 carry
    // an empty label.
    const char* labels[30] = {nullptr, "Image", "Region", "Gradient level", "Factor", "Tolerance stroke",
                              "Finishing", "Relief", "Vivid stroke", "Seed", "", "Strokes", "Thickness stroke",
                              "Length stroke", "Min lenght stroke", "Thickness hair", "Density hair",
                              "Spread stroke", "", "Abstract", "Stroke hue", "Stroke saturation",
                              "Stroke luminance", "Image hue", "Image saturation", "Image luminance",
                              "Deformation amount", "Deformation detail", "Deformation random", ""};
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("PresetList")) {
            sawRoot = true;
        } else if (xml.name() == QLatin1String("Preset")) {
            // A preset's 29-entry count is checked when the next preset begins, and for the last
            // preset after the loop.
            if (!fileOrder.empty()) {
                EXPECT_EQ(ids.size(), 29u) << fileOrder.back();
            }
            ids.clear();
            fileOrder.push_back(xml.attributes().value(QLatin1String("Name")).toString().toStdString());
            EXPECT_EQ(xml.attributes().value(QLatin1String("P")), QLatin1String("VelmoraVideo"));
        } else if (xml.name() == QLatin1String("Param")) {
            const auto a = xml.attributes();
            const int id = a.value(QLatin1String("Id")).toInt();
            ids.push_back(id);
            // Ids must run 1, 2, 3 and on in document order, without gaps.
            EXPECT_EQ(id, static_cast<int>(ids.size()));
            const int ct = a.value(QLatin1String("CT")).toInt();
            // Ids 1, 11 and 19 take CT 11, ids 10, 18 and 29 take CT 12, and all other ids take CT
            // 8.
            const int expectedCt = (id == 1 || id == 11 || id == 19) ? 11 : (id == 10 || id == 18 || id == 29) ? 12 : 8;
            EXPECT_EQ(ct, expectedCt) << "id " << id;
            EXPECT_EQ(a.value(QLatin1String("Name")).toString().toStdString(), labels[id]) << "id " << id;
            // The table is in file order, so the row for the current preset sits at the same
            // position; the order itself is checked after the loop.
            const TableRow& row = table.at(fileOrder.size() - 1);
            // Entries with CT other than 8 never carry a Value. A table id has one exactly when
            // the table does not mark it absent, and ids missing from the table always carry one.
            if (ct != 8) {
                EXPECT_FALSE(a.hasAttribute(QLatin1String("Value"))) << "id " << id;
            } else if (row.absent.count(id)) {
                EXPECT_EQ(a.hasAttribute(QLatin1String("Value")), !row.absent.at(id)) << row.name << " id " << id;
            } else {
                EXPECT_TRUE(a.hasAttribute(QLatin1String("Value"))) << "image entry " << id;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(sawRoot);
    EXPECT_EQ(ids.size(), 29u);
    ASSERT_EQ(fileOrder.size(), 35u);
    for (size_t k = 0; k < 35; ++k)
        EXPECT_EQ(fileOrder[k], table[k].name) << "the file follows the table's order";
    std::vector<std::string> sorted = fileOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(sorted, fileOrder) << "the resource must not already be sorted";
}

// Eight threads spin until all of them have started, so their first calls to builtinPresets
// overlap. All must get the same object, fully built with 36 entries, and a later call must return
// it too.
TEST(BuiltinPresets, BuiltOnceWhenFirstCalledFromManyThreads)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<const std::vector<Preset>*> seen(kThreads, nullptr);
    std::vector<size_t> sizes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            const std::vector<Preset>& list = builtinPresets();
            seen[static_cast<size_t>(t)] = &list;
            sizes[static_cast<size_t>(t)] = list.size();
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
        EXPECT_EQ(sizes[static_cast<size_t>(t)], 36u);
    }
    EXPECT_EQ(&builtinPresets(), seen[0]);
}

// Names are expected in byte order, not locale order: uppercase before lowercase (B before b), a
// prefix before its extensions (Ab before Abc), and a multi-byte UTF-8 name after every ASCII one.
// The two presets named Ab keep their file order, which shows in their products X and second.
// Self-closing and open-close elements both count.
TEST(LoadPresets, SortsByteByByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetList>\n"
        "<Preset Name=\"b\" P=\"X\"/>\n"
        "<Preset Name=\"\xc3\x89t\xc3\xa9\" P=\"X\"></Preset>\n"
        "<Preset Name=\"Abc\" P=\"X\"></Preset>\n"
        "<Preset Name=\"B\" P=\"X\"></Preset>\n"
        "<Preset Name=\"Ab\" P=\"X\"></Preset>\n"
        "<Preset Name=\"z\"></Preset>\n"
        "<Preset Name=\"Ab\" P=\"second\"></Preset>\n"
        "</PresetList>\n";
    const auto list = load_presets(writeFile(dir, "unsorted.xml", xml));
    const std::vector<std::string> expected = {"Ab", "Ab", "Abc", "B", "b", "z", "\xc3\x89t\xc3\xa9"};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(list[k].name, expected[k]);
    EXPECT_EQ(list[0].product, "X");  // equal names keep their file order
    EXPECT_EQ(list[1].product, "second");
    EXPECT_EQ(list[5].product, "");   // no "P" attribute
}

TEST(LoadPresets, ValuesByFileId)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each Param probes one rule: rounding, text that is no number, numbers beyond 32 bits, nan,
    // missing values, non-numeric ids, ids mapping to no field, and group entries with a Value.
    const QByteArray xml =
        "<PresetList><Preset Name=\"p\" P=\"VelmoraVideo\">"
        "<Param Id=\"1\" CT=\"11\" Name=\"Image\" Value=\"99\"/>"
        "<Param Id=\"2\" CT=\"8\" Name=\"Region\"/>"               // no value: default 3 stays
        "<Param Id=\"3\" CT=\"8\" Name=\"Gradient level\" Value=\"2.5\"/>"
        "<Param Id=\"4\" CT=\"8\" Name=\"Factor\" Value=\"-2.5\"/>"
        "<Param Id=\"5\" CT=\"8\" Name=\"Tolerance stroke\" Value=\"2.4999\"/>"
        "<Param Id=\"6\" CT=\"8\" Name=\"Finishing\" Value=\"abc\"/>"  // not a number: 0
        "<Param Id=\"7\" CT=\"8\" Name=\"Relief\" Value=\"1e3\"/>"
        "<Param Id=\"8\" CT=\"8\" Name=\"Vivid stroke\" Value=\"500\"/>"  // out of range, stored
        "<Param Id=\"9\" CT=\"8\" Name=\"Seed\"/>"
        "<Param Id=\"10\" CT=\"12\" Value=\"5\"/>"
        "<Param Id=\"x\" CT=\"8\" Name=\"junk\" Value=\"77\"/>"   // id not a number: ignored
        "<Param Id=\"17\" CT=\"8\" Value=\"33\"/>"
        "<Param Id=\"20\" CT=\"8\" Value=\"11\"/>"
        "<Param Id=\"22\" CT=\"8\" Value=\"44\"/>"
        "<Param Id=\"23\" CT=\"8\" Name=\"Image hue\" Value=\"66\"/>"  // unread entries
        "<Param Id=\"24\" CT=\"8\" Value=\"67\"/>"
        "<Param Id=\"25\" CT=\"8\" Value=\"68\"/>"
        "<Param Id=\"26\" CT=\"8\" Value=\"40\"/>"
        "<Param Id=\"27\" CT=\"8\" Value=\"7\"/>"
        "<Param Id=\"28\" CT=\"8\" Value=\"1234\"/>"
        "<Param Id=\"29\" CT=\"12\" Value=\"8\"/>"
        "<Param Id=\"1e9\" CT=\"8\" Value=\"9\"/>"
        "<Param Id=\"0\" CT=\"8\" Value=\"9\"/>"
        "<Param Id=\"12\" CT=\"8\" Value=\"1e30\"/>"  // beyond 32 bits: saturates
        "<Param Id=\"13\" CT=\"8\" Value=\"nan\"/>"
        "</Preset></PresetList>";
    const auto list = load_presets(writeFile(dir, "values.xml", xml));
    ASSERT_EQ(list.size(), 1u);
    // Starting from the default record, only these fields change. 2.5 gives 3, -2.5 gives -3 and
    // 2.4999 gives 2, so halves round away from zero. abc and nan give 0, and 1e30 saturates at
    // INT32_MAX. Ids 1, 10, 23 to 25, 29, 0, x and 1e9 change nothing, and Region and Seed keep
    // their defaults because their entries have no Value.
    Velmora_paramsUI expected;
    expected[Velmora_paramsUI::GradientLevel] = 3;
    expected[Velmora_paramsUI::Factor] = -3;
    expected[Velmora_paramsUI::ToleranceStroke] = 2;
    expected[Velmora_paramsUI::Finishing] = 0;
    expected[Velmora_paramsUI::Relief] = 1000;
    expected[Velmora_paramsUI::VividStroke] = 500;
    expected[Velmora_paramsUI::SpreadStroke] = 33;
    expected[Velmora_paramsUI::StrokeHue] = 11;
    expected[Velmora_paramsUI::StrokeLuminance] = 44;
    expected[Velmora_paramsUI::DeformationAmount] = 40;
    expected[Velmora_paramsUI::DeformationDetail] = 7;
    expected[Velmora_paramsUI::DeformationRandom] = 1234;
    expected[Velmora_paramsUI::ThicknessStroke] = INT32_MAX;
    expected[Velmora_paramsUI::LengthStroke] = 0;
    for (int f = 0; f < 23; ++f)
        EXPECT_EQ(list[0].values[f], expected[f]) << "field " << f;
}

// Bad files: what comes out, and what is logged.
TEST(LoadPresets, BadFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray one = "<Preset Name=\"one\" P=\"V\"><Param Id=\"2\" CT=\"8\" Value=\"9\"/></Preset>";
    struct Case {
        const char* label;
        QByteArray bytes;
        std::vector<std::string> names;
        bool logsError;
    };
    // Presets completed before a parse error are kept and the one being read is dropped, so most
    // broken files still yield one. Each error case must log exactly one critical message with the
    // fixed prefix and a trailing newline. A different root, nested elements or an empty list log
    // nothing.
    const Case cases[] = {
        {"empty", QByteArray(), {}, true},
        {"not xml", "this is not a preset file", {}, true},
        {"last preset without end tag", "<PresetList>" + one + "<Preset Name=\"two\"><Param Id=\"2\" Value=\"4\"/>", {"one"}, true},
        {"cut inside an element", "<PresetList>" + one + "<Preset Name=\"two\"><Par", {"one"}, true},
        {"mismatched tag after a preset", "<PresetList>" + one + "<Preset Name=\"two\"></Param></PresetList>", {"one"}, true},
        {"error before any end tag", "<PresetList><Preset Name=\"a\"><Param Id=\"2\" Value=\"4\"></Preset>", {}, true},
        {"two roots", "<PresetList>" + one + "</PresetList><PresetList/>", {"one"}, true},
        {"other root and nesting", "<Other><Group>" + one + "</Group></Other>", {"one"}, false},
        {"no presets", "<PresetList></PresetList>", {}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new capture per case clears the log, so the count covers this file only.
        LogCapture log;
        const auto list = load_presets(writeFile(dir, (std::to_string(n++) + ".xml").c_str(), c.bytes));
        std::vector<std::string> got;
        for (const Preset& p : list)
            got.push_back(p.name);
        EXPECT_EQ(got, c.names) << c.label;
        // When one is recovered, the value 9 from its Param Id 2 must have landed in Region.
        if (!list.empty() && list[0].name == "one") {
            EXPECT_EQ(list[0].values[Velmora_paramsUI::Region], 9) << c.label;
        }
        int criticals = 0;
        for (const auto& e : LogCapture::entries()) {
            if (e.type == QtCriticalMsg) {
                ++criticals;
                EXPECT_EQ(e.text.rfind("load_presets() - QXmlStreamReader return error: ", 0), 0u) << e.text;
                EXPECT_EQ(e.text.back(), '\n');
            }
        }
        EXPECT_EQ(criticals, c.logsError ? 1 : 0) << c.label;
    }
}

TEST(LoadPresets, MissingFileGivesEmptyListSilently)
{
    // A missing path, an empty path and a directory all give an empty list, and nothing is logged
    // at any level.
    LogCapture log;
    EXPECT_TRUE(load_presets(QStringLiteral("/nonexistent/dir/presets.xml")).empty());
    EXPECT_TRUE(load_presets(QString()).empty());
    QTemporaryDir dir;
    EXPECT_TRUE(load_presets(dir.path()).empty());  // a folder is no preset file
    for (const auto& e : LogCapture::entries())
        ADD_FAILURE() << "logged: " << e.text;
}

TEST(ParamNames, NamesById)
{
    const std::map<int, std::string> expected = {
        {1, "Image"}, {2, "Region"}, {3, "Gradient level"}, {4, "Factor"}, {5, "Tolerance stroke"},
        {6, "Finishing"}, {7, "Relief"}, {8, "Vivid stroke"}, {9, "Seed"}, {11, "Strokes"},
        {12, "Thickness stroke"}, {13, "Length stroke"}, {14, "Min length stroke"}, {15, "Thickness hair"},
        {16, "Density hair"}, {17, "Spread stroke"}, {19, "Abstract"}, {20, "Stroke hue"},
        {21, "Stroke saturation"}, {22, "Stroke luminance"}, {23, "Deformation amount"},
        {24, "Deformation detail"}, {25, "Deformation random"}, {27, "Preset"},
    };
    // Ids -2 to 30 are probed. Named ids must match both the map and the item table's name, while
    // gaps such as 10, 18 and 26 and ids out of range give an empty string.
    for (int id = -2; id <= 30; ++id) {
        const auto it = expected.find(id);
        EXPECT_EQ(GetParamNameStr(id), it == expected.end() ? std::string() : it->second) << "id " << id;
        if (it != expected.end()) {
            EXPECT_EQ(it->second, uiItemInfo(id)->name) << "the table and the translatable names agree";
        }
    }
}
