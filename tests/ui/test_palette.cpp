// Palette documents: the reader on good and broken documents, the shipped
// palettes of the skinned styles, lazy loading by the style and the global
// colour lookup.

#include "BaseStyle.h"
#include "Palette.h"
#include "StyleManager.h"
#include "UiTestSupport.h"

#include <QBuffer>
#include <QCommonStyle>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace Selvo::Style;

namespace {

// Every test document starts with this XML declaration, the palette DOCTYPE and the opening
// palette element. document() wraps a body between this head and the closing tail.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE palette>\n<palette version=\"1.0\">\n";
const char* const kTail = "</palette>\n";

QByteArray document(const QByteArray& body)
{
    return QByteArray(kHead) + body + kTail;
}

// Feeds the bytes through a read-only text QBuffer to the reader. The base palette is the starting
// point the document's entries are applied to.
QPalette readStd(const QByteArray& xml, const QPalette& base = QPalette())
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    XmlPaletteReader reader(&buffer);
    return reader.readStdPalette(base);
}

// The same for extended palettes. The reader returns the base with the document's colour ids
// added.
ExtendedPalette readExt(const QByteArray& xml, const ExtendedPalette& base = ExtendedPalette())
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    XmlPaletteReader reader(&buffer);
    return reader.readExtPalette(base);
}

// A palette in which every brush of every group is one sentinel colour, so
// that any role a document sets shows.
QPalette sentinelPalette()
{
    QPalette palette;
    // Covers every group and every role, so a role the document sets is told apart from one it
    // leaves alone.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            palette.setColor(static_cast<QPalette::ColorGroup>(group), static_cast<QPalette::ColorRole>(role),
                             QColor(1, 2, 3));
        }
    }
    return palette;
}

struct StdCase {
    const char* what;
    const char* body;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // Missing expected colours are compared against the sentinel 1,2,3.
    QColor expected; // invalid: the sentinel stays
};

void PrintTo(const StdCase& c, std::ostream* os) { *os << c.what; }


class UiStdPaletteReader : public ::testing::TestWithParam<StdCase> {};

TEST_P(UiStdPaletteReader, SetsOrLeavesTheRole)
{
    const StdCase& c = GetParam();
    const QPalette palette = readStd(document(c.body), sentinelPalette());
    // An invalid expected colour means the document must leave the sentinel in place.
    const QColor expected = c.expected.isValid() ? c.expected : QColor(1, 2, 3);
    EXPECT_EQ(palette.color(c.group, c.role), expected) << c.what;
}

// The cases show the standard reader's rules. Values are split on ';' with empty parts skipped,
// and the first three numbers are used. A part that is no number reads as 0, and a number outside
// 0..255 drops that group. Fewer than three numbers, or a missing attribute, drops only that
// group. Role names are trimmed but case-sensitive, and only color elements count.
INSTANTIATE_TEST_SUITE_P(
    UiDocuments, UiStdPaletteReader,
    ::testing::Values(
        StdCase{"three numbers", R"(<color name="Button" active="1;2;3" inactive="4;5;6" disabled="7;8;9"/>)",
                QPalette::Active, QPalette::Button, QColor(1, 2, 3, 255)},
        StdCase{"inactive group", R"(<color name="Button" active="1;2;3" inactive="4;5;6" disabled="7;8;9"/>)",
                QPalette::Inactive, QPalette::Button, QColor(4, 5, 6)},
        StdCase{"disabled group", R"(<color name="Button" active="1;2;3" inactive="4;5;6" disabled="7;8;9"/>)",
                QPalette::Disabled, QPalette::Button, QColor(7, 8, 9)},
        StdCase{"double separator", R"(<color name="Text" active="10;;20;30" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::Text, QColor(10, 20, 30)},
        StdCase{"more than three numbers", R"(<color name="Base" active="10;20;30;40" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::Base, QColor(10, 20, 30, 255)},
        StdCase{"part that is no number", R"(<color name="Base" active="x;20;30" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::Base, QColor(0, 20, 30)},
        StdCase{"name trimmed", R"(<color name="  Window  " active="9;9;9" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::Window, QColor(9, 9, 9)},
        StdCase{"tooltip role 18", R"(<color name="ToolTipBase" active="9;8;7" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::ToolTipBase, QColor(9, 8, 7)},
        StdCase{"names are case-sensitive", R"(<color name="button" active="9;9;9" inactive="9;9;9" disabled="9;9;9"/>)",
                QPalette::Active, QPalette::Button, QColor()},
        StdCase{"unknown role", R"(<color name="Frame" active="9;9;9" inactive="9;9;9" disabled="9;9;9"/>)",
                QPalette::Active, QPalette::Window, QColor()},
        StdCase{"other elements skipped", R"(<shade name="Button" active="9;9;9" inactive="9;9;9" disabled="9;9;9"/>)",
                QPalette::Active, QPalette::Button, QColor()},
        // Too few numbers: that group keeps its colour (nothing is read past
        // the end of the list), the other groups still apply.
        StdCase{"too few numbers skipped", R"(<color name="Button" active="1;2" inactive="4;5;6" disabled=""/>)",
                QPalette::Active, QPalette::Button, QColor()},
        StdCase{"too few: other group applies", R"(<color name="Button" active="1;2" inactive="4;5;6" disabled=""/>)",
                QPalette::Inactive, QPalette::Button, QColor(4, 5, 6)},
        StdCase{"empty attribute skipped", R"(<color name="Button" active="1;2" inactive="4;5;6" disabled=""/>)",
                QPalette::Disabled, QPalette::Button, QColor()},
        StdCase{"missing attribute skipped", R"(<color name="Button" active="1;2;3"/>)",
                QPalette::Disabled, QPalette::Button, QColor()},
        StdCase{"numbers outside 0..255 skipped", R"(<color name="Button" active="300;2;3" inactive="1;1;1" disabled="1;1;1"/>)",
                QPalette::Active, QPalette::Button, QColor()}),
    [](const ::testing::TestParamInfo<StdCase>& info) { return UiTest::caseName(info.index, info.param.what); });

// A document that breaks off yields the base unchanged, including entries read before the break.
// Nothing is applied piece by piece.
TEST(UiStdPaletteDocument, MalformedXmlReturnsTheBaseUnchanged)
{
    // A good entry before the break is dropped as well.
    const QByteArray xml = QByteArray(kHead) +
                           R"(<color name="Button" active="7;7;7" inactive="7;7;7" disabled="7;7;7"/>
                              <color name="Text" active="4;5;6")";
    const QPalette palette = readStd(xml, sentinelPalette());
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Button), QColor(1, 2, 3));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(1, 2, 3));
    // The same holds with a default palette as the base.
    const QPalette unchanged = readStd(QByteArray(kHead) + "<color name=\"Button\" active=\"9;9;9\"", QPalette());
    EXPECT_EQ(unchanged.color(QPalette::Active, QPalette::Button), QPalette().color(QPalette::Active, QPalette::Button));
}

TEST(UiStdPaletteDocument, OtherDocumentTypeThrows)
{
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE colours>\n<palette>"
                           "<color name=\"Button\" active=\"1;2;3\" inactive=\"1;2;3\" disabled=\"1;2;3\"/></palette>";
    // A DOCTYPE other than palette raises std::runtime_error with this exact message. The extended
    // reader throws in the same way.
    try {
        readStd(xml);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Type of document is not a palette");
    }
    EXPECT_THROW(readExt(xml), std::runtime_error);
}

TEST(UiStdPaletteDocument, DocumentWithoutTypeIsRead)
{
    // With no DOCTYPE at all the document is still read.
    const QPalette palette = readStd(
        "<palette><color name=\"Button\" active=\"1;2;3\" inactive=\"1;2;3\" disabled=\"1;2;3\"/></palette>");
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Button), QColor(1, 2, 3));
}

struct ExtCase {
    const char* what;
    const char* body;
    Skin::ColorId id;
    // An invalid expected colour means the id must be absent.
    QColor expected; // invalid: no entry
};

void PrintTo(const ExtCase& c, std::ostream* os) { *os << c.what; }


class UiExtPaletteReader : public ::testing::TestWithParam<ExtCase> {};

TEST_P(UiExtPaletteReader, StoresOrSkipsTheEntry)
{
    const ExtCase& c = GetParam();
    const ExtendedPalette palette = readExt(document(c.body));
    if (c.expected.isValid()) {
        ASSERT_TRUE(palette.contains(c.id)) << c.what;
        EXPECT_EQ(palette.getColor(c.id, QColor()), c.expected) << c.what;
    } else {
        EXPECT_FALSE(palette.contains(c.id)) << c.what;
    }
}

// The extended reader takes three numbers with alpha 255, or four with alpha. Two or five numbers
// drop the entry. Names are trimmed and must match the id names exactly as spelled, the None id is
// never stored, and a later entry for the same id replaces an earlier one.
INSTANTIATE_TEST_SUITE_P(
    UiDocuments, UiExtPaletteReader,
    ::testing::Values(
        ExtCase{"three numbers get alpha 255", R"(<color name="TabShadow" active="1;2;3"/>)", Skin::TabShadow,
                QColor(1, 2, 3, 255)},
        ExtCase{"four numbers carry alpha", R"(<color name="Splitter1" active="255;255;255;128"/>)", Skin::Splitter1,
                QColor(255, 255, 255, 128)},
        ExtCase{"two numbers are ignored", R"(<color name="TabShadow" active="1;2"/>)", Skin::TabShadow, QColor()},
        ExtCase{"five numbers are ignored", R"(<color name="TabShadow" active="1;2;3;4;5"/>)", Skin::TabShadow, QColor()},
        ExtCase{"misspelled names are the real names", R"(<color name="IndicatorArrowHidhlight" active="7;7;7"/>)",
                Skin::IndicatorArrowHidhlight, QColor(7, 7, 7)},
        ExtCase{"correct spelling is no id", R"(<color name="IndicatorArrowHighlight" active="7;7;7"/>)",
                Skin::IndicatorArrowHidhlight, QColor()},
        ExtCase{"names trimmed", R"(<color name=" WindowBase " active="7;7;7"/>)", Skin::WindowBase, QColor(7, 7, 7)},
        ExtCase{"None is never stored", R"(<color name="None" active="7;7;7"/>)", Skin::None, QColor()},
        ExtCase{"last entry wins", R"(<color name="WindowBase" active="1;1;1"/><color name="WindowBase" active="2;2;2"/>)",
                Skin::WindowBase, QColor(2, 2, 2)},
        ExtCase{"last id", R"(<color name="OnKeyBoardFocusColor" active="3;4;5;6"/>)", Skin::OnKeyBoardFocusColor,
                QColor(3, 4, 5, 6)}),
    [](const ::testing::TestParamInfo<ExtCase>& info) { return UiTest::caseName(info.index, info.param.what); });

TEST(UiExtPaletteDocument, SkipsNamesThatAreNoId)
{
    const ExtendedPalette palette = readExt(document(R"(<color name="TabTextColor" active="1;2;3"/>
                                                        <color name="None" active="1;2;3"/>)"));
    // Neither entry maps to a storable id, so the palette stays empty rather than holding a None
    // entry.
    EXPECT_TRUE(palette.isEmpty());
}

TEST(UiExtendedPaletteMap, AbsentIdGivesTheDefaultUnchanged)
{
    ExtendedPalette palette;
    palette.setColor(Skin::TabShadow, QColor(1, 2, 3, 4));
    // getColor returns the stored colour, or the given default when the id is absent. An invalid
    // default comes back invalid.
    EXPECT_EQ(palette.getColor(Skin::TabShadow, Qt::red), QColor(1, 2, 3, 4));
    EXPECT_EQ(palette.getColor(Skin::TabBorder, QColor(9, 9, 9)), QColor(9, 9, 9));
    EXPECT_FALSE(palette.getColor(Skin::TabBorder, QColor()).isValid());
    ExtendedPalette copy = palette;
    EXPECT_EQ(copy, palette);
}

TEST(UiColorIds, NamesRoundTrip)
{
    // colorIdName and colorIdFromName are inverses over every id below ColorIdCount.
    for (int id = 0; id < Skin::ColorIdCount; ++id)
        EXPECT_EQ(Skin::colorIdFromName(Skin::colorIdName(id)), id);
    // Three fixed indexes pin the numbering of the id list, so moving an id shows up here.
    EXPECT_EQ(Skin::colorIdName(33), QStringLiteral("ViewportTilteScheme"));
    EXPECT_EQ(Skin::colorIdName(95), QStringLiteral("NewDockPresetCheskedColor"));
    EXPECT_EQ(Skin::colorIdName(115), QStringLiteral("OnKeyBoardFocusColor"));
}

// The shipped light palette, as the product specifies it.
struct RoleColors {
    QPalette::ColorRole role;
    QColor active, inactive, disabled;
};

// Each role's expected active, inactive and disabled colours for the light style.
const RoleColors kSelvoStandard[] = {
    {QPalette::WindowText, {10, 10, 10}, {10, 10, 10}, {128, 128, 128}},
    {QPalette::Button, {185, 185, 185}, {185, 185, 185}, {205, 207, 210}},
    {QPalette::Light, {245, 245, 245}, {245, 245, 245}, {245, 245, 245}},
    {QPalette::Midlight, {125, 125, 125}, {125, 125, 125}, {144, 144, 144}},
    {QPalette::Dark, {85, 85, 85}, {85, 85, 85}, {85, 85, 85}},
    {QPalette::Mid, {199, 199, 199}, {203, 203, 203}, {199, 199, 199}},
    {QPalette::Text, {10, 10, 10}, {10, 10, 10}, {199, 199, 199}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {10, 10, 10}, {10, 10, 10}, {128, 128, 128}},
    {QPalette::Base, {246, 246, 246}, {246, 246, 246}, {239, 239, 239}},
    {QPalette::Window, {230, 230, 230}, {230, 230, 230}, {230, 230, 230}},
    {QPalette::Shadow, {125, 125, 125}, {125, 125, 125}, {125, 125, 125}},
    {QPalette::Highlight, {174, 174, 174}, {174, 174, 174}, {174, 174, 174}},
    {QPalette::HighlightedText, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    {QPalette::Link, {0, 140, 17}, {0, 140, 17}, {0, 0, 238}},
    {QPalette::LinkVisited, {0, 140, 17}, {0, 140, 17}, {82, 24, 139}},
    {QPalette::AlternateBase, {224, 224, 224}, {224, 224, 224}, {224, 224, 224}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

struct ExtColor {
    Skin::ColorId id;
    QColor color;
};

// The extended colours checked by exact value, alpha included.
const ExtColor kSelvoExtendedRead[] = {
    {Skin::ToolButtonHighlight, {81, 81, 91, 255}},
    {Skin::MenuItemHighlight, {81, 81, 91, 255}},
    {Skin::Splitter1, {255, 255, 255, 128}},
    {Skin::ColorWidget2Pen, {200, 0, 0, 255}},
    {Skin::ColorPalette1, {0, 0, 0, 100}},
    {Skin::ColorPalette2, {255, 255, 255, 155}},
    {Skin::ColorPaletteDelimiter, {255, 255, 255, 255}},
    {Skin::ColorPaletteInnerFrame, {217, 217, 217, 255}},
    {Skin::ColorPaletteGradient0, {119, 119, 119, 255}},
    {Skin::ColorPaletteGradient1, {185, 185, 185, 255}},
    {Skin::ColorPaletteGradient2, {0, 0, 3, 0}},
    {Skin::TabLineHighlight, {85, 85, 85, 255}},
    {Skin::TabLineShadow, {161, 161, 161, 255}},
    {Skin::TabShadow, {199, 199, 199, 255}},
    {Skin::NavigatorTicks, {136, 136, 136, 255}},
    {Skin::IndicatorArrowBase, {85, 85, 85, 255}},
    {Skin::IndicatorArrowShadow, {85, 85, 85, 255}},
    {Skin::IndicatorArrowHidhlight, {255, 255, 255, 255}},
    {Skin::IndicatorArrowDisabled, {200, 200, 200, 255}},
    {Skin::SliderFrame, {100, 100, 100, 255}},
    {Skin::SliderArrow, {100, 100, 100, 255}},
    {Skin::TopBarBackground, {106, 106, 106, 255}},
    {Skin::ProgressBarBackground, {200, 200, 200, 255}},
    {Skin::ProgressBarItem, {106, 106, 106, 255}},
    {Skin::WindowBase, {224, 224, 224, 255}},
    {Skin::RGBSliderHandleColor, {0, 0, 0, 255}},
    {Skin::NotificationsNewsItemBackgroundColor, {245, 245, 245, 255}},
};

// The ids 1 to 115 minus the 32 listed ones leave 83, which is the count checked against the
// shipped extended palette.
std::set<int> selvoExtendedIds()
{
    std::set<int> ids;
    const std::set<int> absent = {3,   4,   66,  72,  73,  74,  75,  76,  77,  83,  85,  86,  88,  89,  90,  92,
                                  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113, 114, 115};
    for (int id = 1; id <= 115; ++id) {
        if (!absent.count(id))
            ids.insert(id);
    }
    return ids;
}

class UiShippedPalettes : public ::testing::Test {
protected:
    void SetUp() override { UiTest::app(); }
};

TEST_F(UiShippedPalettes, SelvoStandardPaletteHasTheProductColours)
{
    SelvoStyle style;
    const QPalette palette = style.standardPalette();
    for (const RoleColors& entry : kSelvoStandard) {
        EXPECT_EQ(palette.color(QPalette::Active, entry.role), entry.active) << "role " << entry.role;
        EXPECT_EQ(palette.color(QPalette::Inactive, entry.role), entry.inactive) << "role " << entry.role;
        EXPECT_EQ(palette.color(QPalette::Disabled, entry.role), entry.disabled) << "role " << entry.role;
    }
}

TEST_F(UiShippedPalettes, SelvoExtendedPaletteHasTheProductIdsAndColours)
{
    SelvoStyle style;
    const ExtendedPalette* palette = style.extendedPalette();
    std::set<int> ids;
    // Collects the stored keys so the whole id set is compared, not only the sampled colours.
    for (auto it = palette->colors().cbegin(); it != palette->colors().cend(); ++it)
        ids.insert(it.key());
    EXPECT_EQ(ids.size(), 83u);
    EXPECT_EQ(ids, selvoExtendedIds());
    for (const ExtColor& entry : kSelvoExtendedRead)
        EXPECT_EQ(palette->getColor(entry.id, QColor()), entry.color) << Skin::colorIdName(entry.id).toStdString();
    // An id the light palette does not define must stay absent. getColor callers then get their
    // default.
    EXPECT_FALSE(palette->contains(Skin::ComboBoxFrameColor));
}

class UiVariantPalettes : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { UiTest::app(); }
};

// For each alternative style folder, every role in the table must be set in all three groups, that
// is, none may keep the sentinel. The extended document must hold exactly 85 entries.
TEST_P(UiVariantPalettes, HoldEveryRoleAnd85ExtendedIds)
{
    const QString folder = QStringLiteral(":/Styles/%1/").arg(QLatin1String(GetParam()));
    QFile standard(folder + QStringLiteral("Standard.palette"));
    ASSERT_TRUE(standard.open(QIODevice::ReadOnly | QIODevice::Text));
    XmlPaletteReader stdReader(&standard);
    const QPalette palette = stdReader.readStdPalette(sentinelPalette());
    for (const RoleColors& entry : kSelvoStandard) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_NE(palette.color(group, entry.role), QColor(1, 2, 3)) << "role " << entry.role;
    }

    QFile extended(folder + QStringLiteral("Extended.palette"));
    ASSERT_TRUE(extended.open(QIODevice::ReadOnly | QIODevice::Text));
    XmlPaletteReader extReader(&extended);
    const ExtendedPalette colors = extReader.readExtPalette(ExtendedPalette());
    EXPECT_EQ(colors.size(), 85);
    // Every colour the skinned drawing reads is there.
    for (const ExtColor& entry : kSelvoExtendedRead)
        EXPECT_TRUE(colors.contains(entry.id)) << Skin::colorIdName(entry.id).toStdString();
    // A dark or grey style really differs from the light one.
    SelvoStyle light;
    EXPECT_NE(palette.color(QPalette::Active, QPalette::Window),
              light.standardPalette().color(QPalette::Active, QPalette::Window));
}

// The folder name doubles as the test case name.
INSTANTIATE_TEST_SUITE_P(UiFolders, UiVariantPalettes, ::testing::Values("DarkStyle", "MidStyle"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A style retargeted to a folder on disk, for documents made by the test.
class UiStyleOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTest::app();
        ASSERT_TRUE(m_dir.isValid());
    }
    // The folder path ends with a slash, the form the tests hand to the ResourcePath property.
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    void write(const char* file, const QByteArray& content)
    {
        QFile out(folder() + QLatin1String(file));
        // Truncating lets a test replace a document in place.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }
    QTemporaryDir m_dir;
};

TEST_F(UiStyleOnDisk, WrongDocumentTypeKeepsDefaultAndIsNotReadAgain)
{
    write("Standard.palette", "<?xml version=\"1.0\"?><!DOCTYPE swatches><palette>"
                              "<color name=\"Button\" active=\"1;2;3\" inactive=\"1;2;3\" disabled=\"1;2;3\"/></palette>");
    SelvoStyle style;
    style.setProperty("ResourcePath", folder());
    // The wrong DOCTYPE makes the reader throw, so the style falls back to a default QPalette.
    EXPECT_EQ(style.standardPalette(), QPalette());

    write("Standard.palette", document(R"(<color name="Button" active="1;2;3" inactive="1;2;3" disabled="1;2;3"/>)"));
    // A valid document written afterwards is not picked up by the same style. The outcome of the
    // first attempt is kept and the file is not read again.
    EXPECT_EQ(style.standardPalette(), QPalette());

    SelvoStyle fresh;
    fresh.setProperty("ResourcePath", folder());
    // A new style object does read the corrected document.
    EXPECT_EQ(fresh.standardPalette().color(QPalette::Active, QPalette::Button), QColor(1, 2, 3));
}

TEST_F(UiStyleOnDisk, MissingDocumentsGiveDefaultAndEmptyPalettes)
{
    SelvoStyle style;
    style.setProperty("ResourcePath", folder());
    // With no documents the standard palette is the default QPalette. The extended palette still
    // exists, but it is empty.
    EXPECT_EQ(style.standardPalette(), QPalette());
    ASSERT_NE(style.extendedPalette(), nullptr);
    EXPECT_TRUE(style.extendedPalette()->isEmpty());
    // The palette object is kept: the same one comes back.
    EXPECT_EQ(style.extendedPalette(), style.extendedPalette());
}

TEST_F(UiStyleOnDisk, BrokenExtendedDocumentLeavesThePaletteEmpty)
{
    write("Extended.palette", "<?xml version=\"1.0\"?><!DOCTYPE other><palette>"
                              "<color name=\"TabShadow\" active=\"1;2;3\"/></palette>");
    SelvoStyle style;
    style.setProperty("ResourcePath", folder());
    // A wrong DOCTYPE in the extended document leaves an empty palette rather than a partial one.
    EXPECT_TRUE(style.extendedPalette()->isEmpty());
}

class UiGlobalColorLookup : public ::testing::Test {
protected:
    void SetUp() override { UiTest::app(); }
    // Puts a plain style back, so later tests do not see a skinned style.
    void TearDown() override { QApplication::setStyle(new QCommonStyle); }
};

TEST_F(UiGlobalColorLookup, FollowsTheInstalledStyle)
{
    QApplication::setStyle(new QCommonStyle);
    // Skin::getColor follows the installed application style. Under a style without an extended
    // palette, it returns the default.
    EXPECT_EQ(Skin::getColor(Skin::TabShadow, Qt::magenta), QColor(Qt::magenta));

    QApplication::setStyle(new SelvoStyle);
    // Under SelvoStyle a stored id gives its palette colour. An absent id and None give the
    // default.
    EXPECT_EQ(Skin::getColor(Skin::TabShadow, Qt::magenta), QColor(199, 199, 199, 255));
    EXPECT_EQ(Skin::getColor(Skin::ComboBoxFrameColor, Qt::magenta), QColor(Qt::magenta));
    EXPECT_EQ(Skin::getColor(Skin::None, Qt::magenta), QColor(Qt::magenta));

    QApplication::setStyle(new DarkStyle);
    // DarkStyle has its own values, and it also defines an id the light palette lacks.
    EXPECT_NE(Skin::getColor(Skin::TopBarBackground, Qt::magenta), QColor(106, 106, 106, 255));
    EXPECT_TRUE(Skin::getColor(Skin::ComboBoxFrameColor, QColor()).isValid());
}

} // namespace
