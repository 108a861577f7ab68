// The user settings file: values and keys in the file's text format, edits
// that touch only their own lines, and saves that never cost the earlier
// file or hold the program up (full disk, a lock that cannot be taken, a
// FIFO or folder in a settings file's place).

#include "AppVars.h"
#include "SettingsFile.h"

#include "../support/OtherUser.h"
#include "../support/RunIsolated.h"
#include "../support/SmallTmpfs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <cstdio>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Selvo;

namespace {

QByteArray readBytes(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(QString const& path, QByteArray const& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// A settings file's text read back by QSettings, from a file of its own
// (QSettings keeps what it read per file name, so each check gets a new one).
QSettings* readBack(QTemporaryDir const& dir, QByteArray const& text)
{
    static int n = 0;
    QString const path = dir.filePath(QStringLiteral("readback%1.conf").arg(++n));
    if (!writeBytes(path, text))
        return nullptr;
    return new QSettings(path, QSettings::IniFormat);
}

// The user and system settings folders of one test, inside a temporary
// folder; the product's user settings file is `file()`.
class UserSettingsFolders : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        user = m_dir.filePath(QStringLiteral("config"));
        system = m_dir.filePath(QStringLiteral("system"));
        QDir().mkpath(user + QStringLiteral("/SELVO"));
        QDir().mkpath(system + QStringLiteral("/SELVO"));
        Locations::setSettingsFolders(user, system);
    }
    void TearDown() override { Locations::setSettingsFolders(); }

    QString file() const { return user + QStringLiteral("/SELVO/Velmora Video.conf"); }
    QString orgFile() const { return user + QStringLiteral("/SELVO.conf"); }
    QString systemFile() const { return system + QStringLiteral("/SELVO/Velmora Video.conf"); }

    // The names in the product's settings folder.
    QStringList namesInFolder() const
    {
        return QDir(user + QStringLiteral("/SELVO")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString user;
    QString system;
};

struct Reports {
    QStringList lines;
    SettingsFile::Reporter reporter()
    {
        return [this](QString const& line) { lines << line; };
    }
    bool any(QString const& text) const { return !lines.filter(text).isEmpty(); }
};

// Groups, a sub-group and a group whose name starts like another's.
QByteArray const kGroupsText = "[General]\nLangNo=de\n[View]\nMode=1\nSub\\Deep=2\n[Viewer]\nKeep=1\n";

QByteArray const kUserText = "; chosen by hand, keep this note\n"
                             "[General]\n"
                             "LangNo=de\n"
                             "UIScale=1.5\n"
                             "\n"
                             "[View]\n"
                             "# another note\n"
                             "Mode=dark\n";

// What QSettings reads from `text` as a fresh reader: all keys as it keeps
// them, the values of those a look-up reaches, and its status.
struct QtReading {
    QStringList keys;
    QMap<QString, QVariant> values;
    QSettings::Status status;
};

// A key as a look-up finds it.
QString normalized(QString key)
{
    while (key.contains(QStringLiteral("//")))
        key.replace(QStringLiteral("//"), QStringLiteral("/"));
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

QtReading qtReading(QTemporaryDir const& dir, QByteArray const& text)
{
    std::unique_ptr<QSettings> settings(readBack(dir, text));
    QtReading out;
    if (!settings) {
        ADD_FAILURE() << "cannot write a file to read back";
        return out;
    }
    out.keys = settings->allKeys();
    for (QString const& key : out.keys)
        if (!key.isEmpty() && normalized(key) == key)
            out.values.insert(key, settings->value(key));
    out.status = settings->status();
    QFile::remove(settings->fileName());
    return out;
}

// The keys QSettings keeps for `text` after its remove of each of
// `removed` (sorted). It reads every group first: a QSettings that has not
// yet read the group a key lies in leaves that key in a remove of its group
// (so "[A\\]\nx=4\n" keeps "A///x" through remove("A"), and a "[View\]"
// group hides the keys of "[View]" from remove("View/Mode")).
QStringList qtKeysAfterRemoving(QTemporaryDir const& dir, QByteArray const& text, QStringList const& removed)
{
    std::unique_ptr<QSettings> settings(readBack(dir, text));
    if (!settings) {
        ADD_FAILURE() << "cannot write a file to read back";
        return {};
    }
    settings->allKeys();
    for (QString const& key : removed)
        settings->remove(key);
    QStringList keys = settings->allKeys();
    keys.sort();
    // Nothing is written back: with a folder in the file's place its save
    // fails at once, where a real one would wait for the disk.
    QString const file = settings->fileName();
    QFile::remove(file);
    QDir().mkdir(file);
    settings.reset();
    QDir().rmdir(file);
    return keys;
}

// A text as a failure shows it: every byte that is not printable as %XX.
std::string shown(QByteArray const& text)
{
    return text.toPercentEncoding(" =[];\"\\").toStdString();
}

// Keys as a failure shows them.
std::string listed(QStringList const& keys)
{
    std::string out;
    for (QString const& key : keys)
        out += "[" + shown(key.toUtf8()) + "] ";
    return out;
}

// The lines of `text` as [start, end) without their line ends ("\r\n",
// "\n" or "\r").
std::vector<std::pair<int, int>> linesOf(QByteArray const& text)
{
    std::vector<std::pair<int, int>> out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\n' && text.at(i) != '\r')
            continue;
        out.emplace_back(start, i);
        if (text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    out.emplace_back(start, text.size());
    return out;
}

// Whether the lines of `before` that hold none of `touched` (byte ranges,
// the last byte included) are all in `after`, in their order and byte for
// byte, and `after` has at most `added` lines more than those. Empty lines
// do not count: a removed line between a "\r" and a "\n" makes the two one
// line end.
bool otherLinesKept(QByteArray const& before, QByteArray const& after, std::vector<std::pair<int, int>> const& touched,
                    int added)
{
    QList<QByteArray> kept;
    for (auto const& line : linesOf(before)) {
        bool hit = false;
        for (auto const& range : touched)
            hit = hit || (range.first <= line.second && range.second >= line.first);
        if (!hit && line.second > line.first)
            kept << before.mid(line.first, line.second - line.first);
    }
    int next = 0;
    int lines = 0;
    for (auto const& line : linesOf(after)) {
        if (line.second == line.first)
            continue;
        ++lines;
        if (next < kept.size() && after.mid(line.first, line.second - line.first) == kept.at(next))
            ++next;
    }
    return next == kept.size() && lines - kept.size() <= added;
}

} // namespace

TEST(SettingsText, ValuesAndKeysReadBackThroughQSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString const nul = QStringLiteral("a") + QChar(0) + QStringLiteral("1b");
    QVariant const values[] = {
        QStringLiteral("de"), QString(), QStringLiteral("two words"), QStringLiteral(" leading"),
        QStringLiteral("trailing "), QStringLiteral("semi;colon"), QStringLiteral("comma,list"),
        QStringLiteral("eq=sign"), QStringLiteral("quote\"d"), QStringLiteral("back\\slash"),
        QStringLiteral("@at"), QStringLiteral("@@twice"), QStringLiteral("ümlaut"), QStringLiteral("日本語"),
        QStringLiteral("tab\there"), QStringLiteral("line\nbreak\r\n"), QStringLiteral("\x01" "1f"), nul,
        QStringLiteral("#hash ; and more"), QStringLiteral("[bracket]"), QStringLiteral("😀 face"),
        QVariant(42), QVariant(-7LL), QVariant(1.5), QVariant(true), QVariant(4000000000u),
    };
    QString const keys[] = {QStringLiteral("LangNo"), QStringLiteral("View/Scale"), QStringLiteral("two words/k ey"),
                            QStringLiteral("General/x"), QStringLiteral("deep/er/key"), QStringLiteral("ü"),
                            QStringLiteral("gen%eral")};
    for (QString const& key : keys) {
        for (QVariant const& value : values) {
            SCOPED_TRACE(key.toStdString() + " = " + value.toString().toStdString());
            QByteArray encoded;
            ASSERT_TRUE(SettingsText::encodeValue(value, encoded));
            SettingsText::Edits edits;
            edits.insert(key, encoded);
            QByteArray const text = SettingsText::edited(kUserText, edits).value_or("not edited");
            std::unique_ptr<QSettings> settings(readBack(dir, text));
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->status(), QSettings::NoError);
            EXPECT_EQ(settings->value(key).toString(), value.toString());
            // Nothing else changed.
            EXPECT_EQ(settings->value(QStringLiteral("UIScale")).toString(), QStringLiteral("1.5"));
            EXPECT_EQ(settings->value(QStringLiteral("View/Mode")).toString(), QStringLiteral("dark"));
        }
    }
    // Kinds of values the writer does not store are refused, not mangled.
    QByteArray out;
    EXPECT_FALSE(SettingsText::encodeValue(QStringList{QStringLiteral("a"), QStringLiteral("b")}, out));
    EXPECT_FALSE(SettingsText::encodeValue(QByteArray("raw"), out));
    EXPECT_TRUE(SettingsText::encodeValue(QVariant(), out));
    EXPECT_EQ(out, QByteArray("@Invalid()"));
}

// Edits of texts as QSettings reads them (among them files that a writer
// reading the text its own way refused to save): each gets its edit, and
// its other lines stay.
TEST(SettingsText, AnEditChangesOnlyTheLinesOfItsKeys)
{
    QByteArray const bom("\xEF\xBB\xBF", 3);
    struct Case {
        char const* what;
        QByteArray before;
        QString key;
        std::optional<QByteArray> value;
        QByteArray after;
    };
    Case const cases[] = {
        {"comments and other keys stay", kUserText, "LangNo", QByteArray("fr"),
         "; chosen by hand, keep this note\n[General]\nLangNo=fr\nUIScale=1.5\n\n[View]\n# another note\nMode=dark\n"},
        {"spacing and a comment after the value stay", "[General]\nLangNo = DE ; mine\n", "LangNo", QByteArray("de"),
         "[General]\nLangNo = de; mine\n"},
        {"keys before any header are the top level", "LangNo=DE\n[View]\nMode=1\n", "LangNo", QByteArray("de"),
         "LangNo=de\n[View]\nMode=1\n"},
        {"every line of a repeated key", "[General]\nA=1\nA=2\n", "A", QByteArray("3"), "[General]\nA=3\nA=3\n"},
        {"a new top-level key goes first", "[View]\nMode=1\n", "LangNo", QByteArray("de"),
         "[General]\nLangNo=de\n\n[View]\nMode=1\n"},
        {"a new key joins its group", "[General]\nA=1\n\n[View]\nMode=1\n", "View/Size", QByteArray("2"),
         "[General]\nA=1\n\n[View]\nMode=1\nSize=2\n"},
        {"a new group goes last", "[General]\nA=1\n", "Other/K", QByteArray("v"), "[General]\nA=1\n\n[Other]\nK=v\n"},
        {"an empty file", "", "LangNo", QByteArray("de"), "[General]\nLangNo=de\n"},
        {"no line end at the end", "[General]\nA=1", "B", QByteArray("2"), "[General]\nA=1\nB=2\n"},
        {"Windows line ends", "[General]\r\nA=1\r\n", "B", QByteArray("2"), "[General]\r\nA=1\r\nB=2\r\n"},
        {"lines the reader does not understand stay", "junk without equals\n\x01\x02 binary\n[General]\nLangNo=fr\n",
         "LangNo", QByteArray("de"), "junk without equals\n\x01\x02 binary\n[General]\nLangNo=de\n"},
        {"a value continued on the next line is replaced whole", "[General]\nA=one\\\ntwo\nB=2\n", "A",
         QByteArray("x"), "[General]\nA=x\nB=2\n"},
        {"a removed key's line goes", "[General]\nA=1\nB=2\n", "A", std::nullopt, "[General]\nB=2\n"},
        {"removing a missing key changes nothing", kUserText, "Missing", std::nullopt, kUserText},
        {"a group named General", "[General]\nA=1\n", "General/K", QByteArray("v"),
         "[General]\nA=1\n\n[%General]\nK=v\n"},
        {"a header without its ']'", "[Recent files\nA=1\n", "LangNo", "de",
         "[General]\nLangNo=de\n\n[Recent files\nA=1\n"},
        {"a header whose ']' is on a later line", "[Recent files\nA=1\n[View]\nB=2\n", "LangNo", "de",
         "[General]\nLangNo=de\n\n[Recent files\nA=1\n[View]\nB=2\n"},
        {"a byte-order mark before a header", bom + "[View]\nMode=1\n", "LangNo", "de",
         bom + "[General]\nLangNo=de\n\n[View]\nMode=1\n"},
        {"a byte-order mark, a key in a group", bom + "[View]\nMode=1\n", "View/Mode", "2", bom + "[View]\nMode=2\n"},
        {"a byte-order mark and UTF-8 values", bom + "; mine\n[General]\nLangNo=DE\n[View]\nName=\xC3\xBC\n", "LangNo",
         "de", bom + "; mine\n[General]\nLangNo=de\n[View]\nName=\xC3\xBC\n"},
        {"a byte-order mark glued to the first key", bom + "LangNo=DE\n[View]\nB=1\n", "LangNo", "de",
         bom + "LangNo=DE\nLangNo=de\n[View]\nB=1\n"},
        {"a form feed before a key", "[General]\n\fLangNo=DE\n", "LangNo", "de",
         "[General]\n\fLangNo=DE\nLangNo=de\n"},
        {"a vertical tab before a key", "\vLangNo=DE\n[View]\nB=1\n", "LangNo", "de",
         "\vLangNo=DE\nLangNo=de\n[View]\nB=1\n"},
        {"an empty key in a group", "[View]\n=x\n", "LangNo", "de", "[General]\nLangNo=de\n\n[View]\n=x\n"},
        {"an empty key at the top", "=x\n", "LangNo", "de", "=x\nLangNo=de\n"},
        {"a key no look-up reaches", "\\\\server\\share=1\n", "LangNo", "de", "\\\\server\\share=1\nLangNo=de\n"},
        {"a group no look-up reaches", "[View\\]\nMode=1\n", "LangNo", "de",
         "[General]\nLangNo=de\n\n[View\\]\nMode=1\n"},
        {"a last line ending in a backslash", "[General]\nA=x\\", "LangNo", "de", "[General]\nA=x\\\n\nLangNo=de\n"},
        {"a last line ending in a backslash and CR", "[General]\r\nA=x\\\r", "LangNo", "de",
         "[General]\r\nA=x\\\r\r\nLangNo=de\r\n"},
        {"a last line with an open quote", "[General]\nA=\"x", "LangNo", "de", "[General]\nLangNo=de\nA=\"x"},
        {"an open quote and a new group", "[General]\nA=\"x\n[Not a header", "View/Mode", "1",
         "[View]\nMode=1\n\n[General]\nA=\"x\n[Not a header"},
        {"an open quote and no header", "A=1\nB=\"x", "View/Mode", "1",
         "A=1\n[View]\nMode=1\n\n[General]\nB=\"x"},
        {"a %-escape of a negative number", "%-1=1\nLangNo=DE\n", QString(QChar(0xFFFF)), "2", "%-1=2\nLangNo=DE\n"},
        {"a %U-escape of a negative number", "[General]\na%U-001=1\n", QStringLiteral("a") + QChar(0xFFFF), "2",
         "[General]\na%U-001=2\n"},
        {"a %-escape with a blank", "Lang% 4eNo=1\n", QStringLiteral("Lang") + QChar(4) + QStringLiteral("eNo"), "2",
         "Lang% 4eNo=2\n"},
        {"a %-escaped letter", "[General]\nLang%4eo=DE\n", "LangNo", "de", "[General]\nLang%4eo=de\n"},
        // Removals take a key's whole group, as QSettings' remove does.
        {"a group goes with its sub-groups, not a look-alike", kGroupsText, "View", std::nullopt,
         "[General]\nLangNo=de\n[View]\n[Viewer]\nKeep=1\n"},
        {"a group spelled with extra slashes", kGroupsText, "/View//", std::nullopt,
         "[General]\nLangNo=de\n[View]\n[Viewer]\nKeep=1\n"},
        {"a sub-group", kGroupsText, "View/Sub", std::nullopt,
         "[General]\nLangNo=de\n[View]\nMode=1\n[Viewer]\nKeep=1\n"},
        {"a group in another letter case stays", kGroupsText, "view", std::nullopt, kGroupsText},
        {"an empty key removes every key", kGroupsText + "[A\\\\]\nx=4\n", "", std::nullopt,
         "[General]\n[View]\n[Viewer]\n[A\\\\]\n"},
        {"a key of slashes only removes every key", "=x\n\\\\server\\share=1\n[View\\]\nMode=1\n", "/",
         std::nullopt, "[View\\]\n"},
        {"a group whose name ends in an escaped slash", kGroupsText + "[A\\\\]\nx=4\n", "A", std::nullopt,
         kGroupsText + "[A\\\\]\n"},
        {"a key that is a group too", "[General]\nView=0\nLangNo=de\n[View]\nMode=1\n", "View", std::nullopt,
         "[General]\nLangNo=de\n[View]\n"},
        {"a key's sub-keys, not a doubled slash", "[View]\nMode=1\nMode\\x=2\n[View\\]\nMode=3\n", "View/Mode",
         std::nullopt, "[View]\n[View\\]\nMode=3\n"},
        {"%-escaped group and key names", "[General]\nk%20x=1\nkx=5\n[k%20x]\ny=2\n[k x]\nz=3\n", "k x",
         std::nullopt, "[General]\nkx=5\n[k%20x]\n[k x]\n"},
        {"a group named General", "[General]\nA=1\n[%General]\nB=2\n", "General", std::nullopt,
         "[General]\nA=1\n[%General]\n"},
        {"top-level keys with slashes, not another group's", "View\\Mode=1\nLangNo=de\n[Other]\nView\\x=1\n", "View",
         std::nullopt, "LangNo=de\n[Other]\nView\\x=1\n"},
        {"a group's comments stay", "[View]\n; mine\nMode=1 ; why\nSub\\Deep=\"two\nlines\"\n[Viewer]\nKeep=1\n",
         "View", std::nullopt, "[View]\n; mine\n; why\n[Viewer]\nKeep=1\n"},
        {"a group with Windows line ends", "[View]\r\nMode=1\r\nSub\\Deep=2\r\n[Viewer]\r\nKeep=1\r\n", "View",
         std::nullopt, "[View]\r\n[Viewer]\r\nKeep=1\r\n"},
        {"a group in two stretches", "[View]\nMode=1\n[Other]\nK=1\n[View]\nSize=2\n", "View", std::nullopt,
         "[View]\n[Other]\nK=1\n[View]\n"},
        {"a byte-order mark and a group", bom + "LangNo=DE\n[View]\nB=1\n", "View", std::nullopt,
         bom + "LangNo=DE\n[View]\n"},
        {"a byte-order mark glued to a key, every key removed", bom + "LangNo=DE\n[View]\nB=1\n", "", std::nullopt,
         "[View]\n"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsText::Edits edits;
        edits.insert(c.key, c.value);
        std::optional<QByteArray> const text = SettingsText::edited(c.before, edits);
        ASSERT_TRUE(text);
        EXPECT_EQ(shown(*text), shown(c.after));

        // Saved through the careful writer, whose read-back compares the
        // old and the new text as fresh readers see them, while a reader of
        // this process has the old text already.
        QString const path = dir.filePath(QStringLiteral("case.conf"));
        ASSERT_TRUE(writeBytes(path, c.before));
        {
            QSettings const earlier(path, QSettings::IniFormat);
            earlier.allKeys();
            QString error;
            EXPECT_TRUE(saveSettingsEdits(path, edits, &error)) << error.toStdString();
        }
        EXPECT_EQ(shown(readBytes(path)), shown(c.after));
        QtReading const before = qtReading(dir, c.before);
        QtReading const after = qtReading(dir, readBytes(path));
        QStringList expectedKeys;
        if (c.value) {
            expectedKeys = before.keys;
            expectedKeys.removeAll(c.key);
            EXPECT_EQ(after.values.value(c.key).toString(), QString::fromLatin1(*c.value));
            expectedKeys << c.key;
            expectedKeys.sort();
        } else {
            expectedKeys = qtKeysAfterRemoving(dir, c.before, {c.key});
        }
        EXPECT_EQ(listed(after.keys), listed(expectedKeys));
        for (QString const& key : before.values.keys()) {
            if (key != c.key && expectedKeys.contains(key)) {
                EXPECT_EQ(after.values.value(key), before.values.value(key)) << key.toStdString();
            }
        }
        QFile::remove(path);
    }
}

using SettingsFileSaves = UserSettingsFolders;

TEST_F(SettingsFileSaves, AValueThatDidNotChangeWritesNothing)
{
    ASSERT_TRUE(writeBytes(file(), kUserText));
    struct timeval const past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(file()).constData(), past), 0);

    SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
    Reports reports;
    settings.setReporter(reports.reporter());
    settings.setValue(QStringLiteral("LangNo"), QStringLiteral("de"));
    settings.setValue(QStringLiteral("UIScale"), 1.5);
    EXPECT_EQ(readBytes(file()), kUserText);
    EXPECT_EQ(QFileInfo(file()).lastModified().toSecsSinceEpoch(), 1000000000);
    EXPECT_EQ(namesInFolder(), QStringList{QStringLiteral("Velmora Video.conf")}) << "no lock or new file left";

    // A change rewrites only its own line, and reads back at once.
    settings.setValue(QStringLiteral("LangNo"), QStringLiteral("fr"));
    QByteArray expected = kUserText;
    expected.replace("LangNo=de", "LangNo=fr");
    EXPECT_EQ(readBytes(file()), expected);
    EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("fr"));
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(namesInFolder(), QStringList{QStringLiteral("Velmora Video.conf")});

    // Two changes of the same length in quick succession are both seen by
    // a reader that judges by size and modification time.
    for (char const* code : {"es", "it", "pt"}) {
        settings.setValue(QStringLiteral("LangNo"), QString::fromLatin1(code));
        QSettings const other(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
        EXPECT_EQ(other.value(QStringLiteral("LangNo")).toString(), QString::fromLatin1(code));
    }
}

namespace {

// A remove (or, with no key, a clear) through the settings interface.
void removeThrough(ISettings& settings, std::optional<QString> const& key)
{
    if (key)
        settings.remove(*key);
    else
        settings.clear();
}

// Keys and the values a look-up reaches of settings seen through the
// interface, as a failure shows them.
std::string contentOf(ISettings const& settings)
{
    QStringList keys = settings.allKeys();
    keys.sort();
    std::string out;
    for (QString const& key : keys)
        out += "[" + shown(key.toUtf8()) + "]=" + shown(settings.value(key, QVariant()).toString().toUtf8()) + " ";
    return out;
}

} // namespace

// The interface's remove and clear on the user's settings file do what they
// do on QSettings (seen through the same interface, on a copy of the file):
// a group goes with its sub-groups, a clear takes every key; only the lines
// of the keys that go change.
TEST_F(SettingsFileSaves, RemoveAndClearDoWhatQSettingsDoes)
{
    QByteArray const bom("\xEF\xBB\xBF", 3);
    QByteArray const withEscapedGroup = kGroupsText + "[A\\\\]\nx=4\n";
    struct Case {
        char const* what;
        QByteArray before;
        std::optional<QString> key; // none: clear
        QByteArray after;
    } const cases[] = {
        {"a group, not its look-alike", kGroupsText, QStringLiteral("View"),
         "[General]\nLangNo=de\n[View]\n[Viewer]\nKeep=1\n"},
        {"a clear takes a key in a group named with an escaped slash", withEscapedGroup, std::nullopt,
         "[General]\n[View]\n[Viewer]\n[A\\\\]\n"},
        {"a remove of the empty key clears", withEscapedGroup, QString(), "[General]\n[View]\n[Viewer]\n[A\\\\]\n"},
        {"a group named with an escaped slash", withEscapedGroup, QStringLiteral("A"), kGroupsText + "[A\\\\]\n"},
        {"a sub-group spelled with slashes", kGroupsText, QStringLiteral("//View/Sub/"),
         "[General]\nLangNo=de\n[View]\nMode=1\n[Viewer]\nKeep=1\n"},
        {"comments stay", kUserText, QStringLiteral("View"),
         "; chosen by hand, keep this note\n[General]\nLangNo=de\nUIScale=1.5\n\n[View]\n# another note\n"},
        {"a key that is a group too", "[General]\nView=0\nLangNo=de\n[View]\nMode=1\n", QStringLiteral("View"),
         "[General]\nLangNo=de\n[View]\n"},
        {"%-escaped names", "[General]\nk%20x=1\nkx=5\n[k%20x]\ny=2\n", QStringLiteral("k x"),
         "[General]\nkx=5\n[k%20x]\n"},
        {"a group in another letter case stays", kGroupsText, QStringLiteral("view"), kGroupsText},
        {"a missing group changes nothing", kGroupsText, QStringLiteral("Nothing"), kGroupsText},
        {"a byte-order mark goes with the last key glued to it", bom + "LangNo=DE\n[View]\nB=1\n", std::nullopt,
         "[View]\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(file(), c.before));
        QString const copy = m_dir.filePath(QStringLiteral("reference-%1.conf").arg(&c - cases));
        ASSERT_TRUE(writeBytes(copy, c.before));
        QSettings qt(copy, QSettings::IniFormat);
        TSettings<QSettings> reference(qt);
        // Read whole first: QSettings' remove passes over the keys of a
        // group it has not read yet.
        reference.allKeys();
        removeThrough(reference, c.key);

        SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
        Reports reports;
        settings.setReporter(reports.reporter());
        removeThrough(settings, c.key);
        EXPECT_EQ(contentOf(settings), contentOf(reference));
        EXPECT_EQ(shown(readBytes(file())), shown(c.after));
        EXPECT_EQ(settings.status(), reference.status()); // a damaged line is a FormatError to both
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
        // A reader of its own finds the same.
        QSettings fresh(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
        TSettings<QSettings> const freshView(fresh);
        EXPECT_EQ(contentOf(freshView), contentOf(reference));
        EXPECT_EQ(namesInFolder(), QStringList{QStringLiteral("Velmora Video.conf")});
    }
}

// A remove that cannot be written as a careful edit (the key glued to a
// byte-order mark goes while others stay: QSettings keeps it spelled with
// the mark in front) is refused and said; the file stays byte for byte,
// and the run goes on without the removed keys.
TEST_F(SettingsFileSaves, ARemoveWithNoRoomIsRefusedAndSaid)
{
    QByteArray const mark("\xEF\xBB\xBF", 3);
    QByteArray const text = mark + "Recent\\A=1\nLangNo=de\n[Recent]\nC=3\n";
    ASSERT_TRUE(writeBytes(file(), text));
    SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
    Reports reports;
    settings.setReporter(reports.reporter());
    QString const glued = QString::fromLatin1(mark + "Recent");
    ASSERT_TRUE(settings.allKeys().contains(glued + QStringLiteral("/A")));
    settings.remove(glued);
    EXPECT_EQ(shown(readBytes(file())), shown(text));
    EXPECT_EQ(settings.status(), QSettings::AccessError);
    ASSERT_EQ(reports.lines.size(), 1) << reports.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports.any(QStringLiteral("Settings not saved to \"") + file())) << reports.lines.first().toStdString();
    QStringList keys = settings.allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("LangNo"), QStringLiteral("Recent/C")}));
    EXPECT_FALSE(settings.contains(glued + QStringLiteral("/A")));
    EXPECT_EQ(settings.value(glued + QStringLiteral("/A"), 7).toInt(), 7);
    EXPECT_EQ(settings.value(QStringLiteral("Recent/C"), QVariant()).toInt(), 3);
    EXPECT_EQ(namesInFolder(), QStringList{QStringLiteral("Velmora Video.conf")});
}

TEST_F(SettingsFileSaves, AFullDiskKeepsTheEarlierFile)
{
    // Zero free pages: not even the lock can be made. One free page: the
    // lock takes it and the new file's write fails.
    for (long pages : {0L, 1L}) {
        SCOPED_TRACE(pages);
        QString const config = user;
        QString const target = file();
        auto const outcome = TestSupport::runOnSmallTmpfs(
            QFile::encodeName(config).toStdString(), 16,
            [&]() -> int {
                QDir().mkpath(config + QStringLiteral("/SELVO"));
                QByteArray const before = kUserText + QByteArray(3000, '#') + "\n";
                if (!writeBytes(target, before))
                    return 10;
                if (!TestSupport::leaveFreePages(QFile::encodeName(config + QStringLiteral("/filler")).toStdString(),
                                                 QFile::encodeName(config).toStdString(), pages))
                    return 11;
                SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
                Reports reports;
                settings.setReporter(reports.reporter());
                settings.setValue(QStringLiteral("LangNo"), QStringLiteral("ru"));
                EXPECT_EQ(readBytes(target), before) << "the earlier file keeps every byte";
                EXPECT_EQ(settings.status(), QSettings::AccessError);
                EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("ru"))
                    << "the run goes on with the value it set";
                EXPECT_TRUE(reports.any(QStringLiteral("Settings not saved to \"") + target))
                    << reports.lines.join(QLatin1Char('\n')).toStdString();
                if (pages > 0) {
                    EXPECT_TRUE(reports.any(QStringLiteral("No space left on device")))
                        << reports.lines.join(QLatin1Char('\n')).toStdString();
                }
                // A group removed, then every key: the file keeps every
                // byte, the run goes on without them.
                settings.remove(QStringLiteral("View"));
                EXPECT_EQ(readBytes(target), before);
                EXPECT_FALSE(settings.contains(QStringLiteral("View/Mode")));
                EXPECT_TRUE(settings.contains(QStringLiteral("UIScale")));
                settings.clear();
                EXPECT_EQ(readBytes(target), before);
                EXPECT_EQ(settings.allKeys(), QStringList());
                EXPECT_EQ(QDir(config + QStringLiteral("/SELVO")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                          QStringList{QStringLiteral("Velmora Video.conf")})
                    << "no new file or lock is left";
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            std::chrono::seconds(60));
        if (TestSupport::mountRefused(outcome))
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root and mount namespaces)";
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
    }
}

TEST_F(SettingsFileSaves, ALockThatCannotBeTakenGivesUpInTime)
{
    struct Case {
        char const* what;
        bool folder;
    } const cases[] = {{"a folder named like the lock", true}, {"a damaged lock file", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(file(), kUserText));
        QString const lock = file() + QStringLiteral(".lock");
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(lock));
        else
            ASSERT_TRUE(writeBytes(lock, "not a lock\x01\x02"));
        QString const target = file();
        auto const outcome = TestSupport::runIsolated(
            [&]() -> int {
                SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
                Reports reports;
                settings.setReporter(reports.reporter());
                settings.setValue(QStringLiteral("LangNo"), QStringLiteral("fr"));
                EXPECT_EQ(readBytes(target), kUserText);
                EXPECT_TRUE(reports.any(QStringLiteral("its lock \"") + target + QStringLiteral(".lock\"")))
                    << reports.lines.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("fr"));
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
        if (c.folder)
            QDir(lock).removeRecursively();
        else
            QFile::remove(lock);
    }
}

TEST_F(SettingsFileSaves, FilesThatAreNotRegularAreSkipped)
{
    struct Case {
        char const* what;
        QString (SettingsFileSaves::*place)() const;
        bool fifo; // else a folder
    } const cases[] = {
        {"a FIFO as the settings file", &SettingsFileSaves::file, true},
        {"a folder as the settings file", &SettingsFileSaves::file, false},
        {"a FIFO as the organisation's file", &SettingsFileSaves::orgFile, true},
        {"a FIFO as the system's file", &SettingsFileSaves::systemFile, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(user).removeRecursively();
        QDir(system).removeRecursively();
        QDir().mkpath(user + QStringLiteral("/SELVO"));
        QDir().mkpath(system + QStringLiteral("/SELVO"));
        QString const odd = (this->*c.place)();
        bool const userFileIsOdd = odd == file();
        if (!userFileIsOdd) {
            ASSERT_TRUE(writeBytes(file(), kUserText));
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(odd));
        }
        QString const target = file();
        auto const outcome = TestSupport::runIsolated(
            [&]() -> int {
                SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
                Reports reports;
                settings.setReporter(reports.reporter());
                EXPECT_TRUE(reports.any(QStringLiteral("Settings file \"") + odd + QStringLiteral("\" skipped")))
                    << reports.lines.join(QLatin1Char('\n')).toStdString();
                if (!userFileIsOdd) {
                    // The good file is still read, and saved to.
                    EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("de"));
                    settings.setValue(QStringLiteral("LangNo"), QStringLiteral("es"));
                    QByteArray expected = kUserText;
                    expected.replace("LangNo=de", "LangNo=es");
                    EXPECT_EQ(readBytes(target), expected);
                } else {
                    EXPECT_FALSE(settings.isWritable());
                    settings.setValue(QStringLiteral("LangNo"), QStringLiteral("es"));
                    EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("es"));
                    EXPECT_TRUE(reports.any(QStringLiteral("Settings not saved to \"") + target));
                }
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(odd).constData(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << "the odd file is left as it was";
    }
}

TEST_F(SettingsFileSaves, ALinkedSettingsFileStaysALinkAndItsTargetIsWritten)
{
    QString const kept = m_dir.filePath(QStringLiteral("dotfiles/velmora.conf"));
    ASSERT_TRUE(writeBytes(kept, kUserText));
    ASSERT_TRUE(QFile::link(kept, file()));
    SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
    Reports reports;
    settings.setReporter(reports.reporter());
    settings.setValue(QStringLiteral("LangNo"), QStringLiteral("it"));
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    QByteArray expected = kUserText;
    expected.replace("LangNo=de", "LangNo=it");
    EXPECT_EQ(readBytes(kept), expected);
}

TEST_F(SettingsFileSaves, MissingFoldersAreMadeOwnerOnlyWhateverTheUmask)
{
    // A group-writable umask (common where each user has a group of their
    // own) must not leave a settings folder that later saves refuse.
    QString const fresh = m_dir.filePath(QStringLiteral("fresh/config"));
    Locations::setSettingsFolders(fresh, system);
    mode_t const before = ::umask(002);
    struct RestoreUmask {
        mode_t mask;
        ~RestoreUmask() { ::umask(mask); }
    } const restore{before};

    for (char const* code : {"nl", "sv"}) {
        SCOPED_TRACE(code);
        SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
        Reports reports;
        settings.setReporter(reports.reporter());
        settings.setValue(QStringLiteral("LangNo"), QString::fromLatin1(code));
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(settings.status(), QSettings::NoError);
        QSettings const other(fresh + QStringLiteral("/SELVO/Velmora Video.conf"), QSettings::IniFormat);
        EXPECT_EQ(other.value(QStringLiteral("LangNo")).toString(), QString::fromLatin1(code));
    }
    for (QString const& folder : {m_dir.filePath(QStringLiteral("fresh")), fresh, fresh + QStringLiteral("/SELVO")}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// Another local user's settings, or their link at the settings' name, in a
// settings folder they can write (XDG_CONFIG_HOME pointing at a shared or
// another user's folder, as a run as root with a user's environment has):
// neither read nor written through, said once.
TEST_F(SettingsFileSaves, AFolderAnotherUserCanWriteIsNeitherReadNorWrittenThrough)
{
    std::string const missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    // The file a planted link points at: the running user's own, in a
    // folder of theirs.
    QString const victim = m_dir.filePath(QStringLiteral("mine/kept.conf"));
    ASSERT_TRUE(writeBytes(victim, kUserText));

    struct Case {
        char const* what;
        char const* folder;    // the user settings folder, of this user
        mode_t folderMode;     // ...with this mode
        bool theirSelvo;       // the folder given to the other user, who makes SELVO in it
        mode_t selvoMode;      // SELVO's mode
        bool link;             // a link to `victim` planted at the name, else a file of theirs
        char const* reason;
    } const cases[] = {
        {"another user's settings folder, a link at the name", "theirs", 0755, true, 0755, true,
         "belongs to user 65534"},
        {"another user's settings folder, a file of theirs", "theirs-file", 0755, true, 0755, false,
         "belongs to user 65534"},
        {"a settings folder everybody may write, a link at the name", "open", 0755, false, 0777, true,
         "everybody may write there"},
        {"a sticky settings folder as /tmp is, a link at the name", "sticky", 0755, false, 01777, true,
         "everybody may write there"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QString const folder = m_dir.filePath(QString::fromLatin1(c.folder));
        QString const selvo = folder + QStringLiteral("/SELVO");
        QString const name = selvo + QStringLiteral("/Velmora Video.conf");
        QByteArray const nativeSelvo = QFile::encodeName(selvo);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        if (c.theirSelvo) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), TestSupport::kNobodyUid, TestSupport::kNobodyGid),
                      0);
            ASSERT_EQ(TestSupport::runAsNobody([&]() { return ::mkdir(nativeSelvo.constData(), c.selvoMode); }), 0);
        } else {
            ASSERT_EQ(::mkdir(nativeSelvo.constData(), 0700), 0);
            ASSERT_EQ(::chmod(nativeSelvo.constData(), c.selvoMode), 0);
        }
        ASSERT_EQ(TestSupport::runAsNobody([&]() {
                      if (c.link)
                          return ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData());
                      return writeBytes(name, "[General]\nLangNo=de\n") ? 0 : 1;
                  }),
                  0);
        QByteArray const plantedBytes = readBytes(name);
        QStringList const before = QDir(selvo).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        Locations::setSettingsFolders(folder, system);
        SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
        Reports reports;
        settings.setReporter(reports.reporter());
        EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QStringLiteral("en")).toString(), QStringLiteral("en"))
            << "read their settings";
        EXPECT_FALSE(settings.isWritable());
        settings.setValue(QStringLiteral("LangNo"), QStringLiteral("fr"));
        settings.setValue(QStringLiteral("UIScale"), 2);
        EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("fr"))
            << "the run goes on with the values it has";
        EXPECT_EQ(settings.status(), QSettings::AccessError);

        // The writer on its own refuses the same, before it follows a link.
        SettingsText::Edits edits;
        edits.insert(QStringLiteral("LangNo"), QByteArray("fr"));
        QString error;
        EXPECT_FALSE(saveSettingsEdits(name, edits, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();

        EXPECT_EQ(readBytes(victim), kUserText) << "written through their link";
        EXPECT_EQ(readBytes(name), plantedBytes);
        EXPECT_EQ(QDir(selvo).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << "nothing of ours in their folder";
        QStringList const said = reports.lines.filter(name);
        ASSERT_EQ(said.size(), 1) << reports.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said.first().contains(QStringLiteral("its folder is not the user's own")) &&
                    said.first().contains(QString::fromLatin1(c.reason)))
            << said.first().toStdString();
    }
}

namespace {

// Settings texts as people, editors and other programs leave them, from a
// seed: comments, blank and damaged lines, Windows and old Mac line ends, a
// byte-order mark, groups and keys with escapes, quotes, continued lines,
// repeated keys, long lines, bytes that are not UTF-8.
class SettingsTextMaker {
public:
    explicit SettingsTextMaker(std::uint32_t seed) : m_random(seed) {}

    int below(int n) { return int(m_random() % std::uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QByteArray text()
    {
        static QByteArray const newlines[] = {"\n", "\n", "\n", "\r\n", "\r\n", "\r"};
        QByteArray const newline = newlines[below(6)];
        bool const mixed = chance(10);
        QByteArray out;
        if (chance(15))
            out += QByteArray("\xEF\xBB\xBF", 3);
        int const lines = below(15);
        for (int i = 0; i < lines; ++i) {
            if (chance(8))
                out += chance(50) ? " " : "\t";
            out += line();
            out += mixed ? newlines[below(6)] : newline;
        }
        if (chance(30))
            while (out.endsWith('\n') || out.endsWith('\r'))
                out.chop(1);
        return out;
    }

    // An edit of a key of `existing`, or of a new one.
    QString editKey(QStringList const& existing)
    {
        if (!existing.isEmpty() && chance(50))
            return existing.at(below(existing.size()));
        static QString const keys[] = {
            "LangNo", "UIScale", "View/Mode", "General/x", "general/y", "New Group/k", "A/B/C", "x y",
            "Recent files/A", "Sub/Key", QString(QChar(0xFFFF)), QStringLiteral("\u00fc"), "/View//Mode/", "A"};
        return keys[below(int(sizeof keys / sizeof keys[0]))];
    }

    // A group to remove as QSettings' remove takes it (with its key of the
    // same name, if any): one a stored key lies in, one that is spelled
    // like one, or "" for every key.
    QString removedGroup(QStringList const& stored)
    {
        if (chance(10))
            return chance(50) ? QString() : QStringLiteral("/");
        if (!stored.isEmpty() && chance(60)) {
            QString const key = stored.at(below(stored.size()));
            QList<int> slashes;
            for (int i = 0; i < key.size(); ++i)
                if (key.at(i) == QLatin1Char('/'))
                    slashes << i;
            return slashes.isEmpty() ? key : key.left(slashes.at(below(slashes.size())));
        }
        static QString const groups[] = {"View", "view", "Viewer", "View/", "/View//", " View ", "General",
                                         "general", "A", "A/B", "Sub", "Recent files", "x y", "k x", "%General",
                                         "View/Mode", "ü"};
        return groups[below(int(sizeof groups / sizeof groups[0]))];
    }

    std::optional<QByteArray> editValue()
    {
        if (chance(25))
            return std::nullopt;
        static QVariant const values[] = {
            QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("\u00fc"), QStringLiteral("\u65e5\u672c"),
            QStringLiteral("a;b"), QStringLiteral(" lead"), QStringLiteral("@at"), QStringLiteral("x\\y"),
            QStringLiteral("quote\""), QString(), QString(300, QLatin1Char('v')), QVariant(7), QVariant(1.5),
            QVariant(true), QStringLiteral("line\nbreak")};
        QByteArray encoded;
        SettingsText::encodeValue(values[below(int(sizeof values / sizeof values[0]))], encoded);
        return encoded;
    }

private:
    QByteArray line()
    {
        switch (below(10)) {
        case 0:
        case 1: {
            QByteArray header = "[" + group() + (chance(10) ? "" : "]");
            if (chance(10))
                header += " ;note";
            return header;
        }
        case 2:
            return pick({"; comment", ";", "#hash", "; [Not] a=header"});
        case 3:
            return pick({"", "   ", "\t"});
        case 4:
            return pick({"no equals", "\f", "[", "]", "\v=v"});
        default: {
            QByteArray entry = key() + pick({"", " ", "\t"}) + "=" + pick({"", " ", "  "}) + value();
            if (chance(10))
                entry += " ; note";
            return entry;
        }
        }
    }

    QByteArray group()
    {
        return pick({"General", "general", "%General", "%general", "View", "View\\", "A\\B", "Recent files", " View ",
                     "", "%41", "we%U00FCird", "\xC3\xBC", "View;x", "A\"B", QByteArray("General\0x", 9),
                     QByteArray("%General\0y", 10), "Sub", "gen%65ral"});
    }

    QByteArray key()
    {
        return pick({"LangNo", "LangNo", "UIScale", "A", "Mode", "Key", "x y", "k%20x", "%-1", "a%U-001", "Lang%4eo",
                     "%zz", "%", "a%U12", "\\\\server\\share", "Sub\\Key", "\\Lead", "Trail\\", "", "\fLangNo", "\vA",
                     "\xDC", "\xC3\xBC", "\xFF\xFE", "a\"b\"c", "A\tB", "%U00e9t\xE9", "% 4e", "%0x41",
                     QByteArray("nul\0key", 7)});
    }

    QByteArray value()
    {
        if (chance(3))
            return QByteArray(200 + below(3000), 'x');
        return pick({"1", "de", "DE", "", "  spaced  ", "\"quoted, with comma\"", "a,b,c", "x\\\\y", "\\x41\\n",
                     "@Invalid()", "@ByteArray(raw)", "@@at", "v ;comment", "\"open", "line\\\ncontinued",
                     "\xC3\xBC\xFF", "tab\there", "=eq", "\"multi\nline\"", "ends in\\", "\xE6\x97\xA5"});
    }

    QByteArray pick(std::initializer_list<QByteArray> list) { return *(list.begin() + below(int(list.size()))); }

    std::mt19937 m_random;
};

QByteArray withoutMark(QByteArray text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return text;
}

int fromEnvironment(char const* name, int fallback)
{
    bool ok = false;
    int const value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

// The writer's reading of many generated texts against QSettings' own, and
// its edits as QSettings reads them back. VELMORA_SETTINGS_CASES and
// VELMORA_SETTINGS_SEED run more cases, or others.
TEST(SettingsText, GeneratedTextsReadAndEditAsQSettingsReadsThem)
{
    int const count = fromEnvironment("VELMORA_SETTINGS_CASES", 3000);
    int const seed = fromEnvironment("VELMORA_SETTINGS_SEED", 20261213);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsTextMaker maker{std::uint32_t(seed)};
    // Group removes drawn apart, so that a seed gives the texts and key
    // edits it gave before they were added.
    SettingsTextMaker groups{std::uint32_t(seed) ^ 0x5bd1e995u};
    int refused = 0;
    for (int n = 0; n < count && !::testing::Test::HasFatalFailure(); ++n) {
        QByteArray const before = maker.text();
        SCOPED_TRACE("seed " + std::to_string(seed) + ", case " + std::to_string(n) + ": " +
                     shown(before));

        // The same keys, spelled alike, and the same verdict on damage.
        QtReading const qt = qtReading(dir, before);
        SettingsText::StoredKeys const ours = SettingsText::storedKeys(before);
        QStringList oursSorted = ours.keys;
        oursSorted.sort();
        oursSorted.removeDuplicates();
        ASSERT_EQ(listed(oursSorted), listed(qt.keys));
        ASSERT_EQ(ours.wellFormed, qt.status == QSettings::NoError);

        // Edits of different keys (two spellings of one key would contradict
        // each other).
        SettingsText::Edits edits;
        QSet<QString> editedKeys;
        int const editCount = 1 + maker.below(3);
        for (int i = 0; i < editCount; ++i) {
            QString const key = maker.editKey(qt.values.keys());
            std::optional<QByteArray> const value = maker.editValue();
            if (!editedKeys.contains(normalized(key)))
                edits.insert(key, value);
            editedKeys.insert(normalized(key));
        }
        bool const groupRemoved = groups.chance(35);
        if (groupRemoved) {
            QString const group = groups.removedGroup(qt.keys);
            if (!editedKeys.contains(normalized(group)))
                edits.insert(group, std::nullopt);
            editedKeys.insert(normalized(group));
        }
        std::string described;
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it)
            described += " " + it.key().toStdString() + "=" + (it.value() ? it.value()->toStdString() : "(removed)");
        SCOPED_TRACE("edits:" + described);

        // What QSettings' remove leaves of the keys: the removes come first.
        QStringList removed;
        bool setsAny = false;
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
            if (!it.value())
                removed << it.key();
            setsAny = setsAny || it.value();
        }
        QStringList const left = removed.isEmpty() ? qt.keys : qtKeysAfterRemoving(dir, before, removed);
        QSet<QString> gone;
        for (QString const& key : qt.keys)
            if (!left.contains(key))
                gone.insert(key);
        bool const marked = before.startsWith("\xEF\xBB\xBF");
        bool const glued = marked && !ours.spans.empty() && ours.spans.front().first == 0;
        bool const gluedRemoved = glued && gone.contains(ours.keys.first());

        std::optional<QByteArray> const after = SettingsText::edited(before, edits);
        if (!after) {
            // Only a text whose first key is glued to a byte-order mark has
            // no room for an edit: when that key is removed while other keys
            // stay or are set (the next line would be glued instead), or
            // when it runs to the end inside quotes (nothing can follow it,
            // nor go before it).
            bool const gluedOpen = glued && ours.spans.front().second == before.size();
            ASSERT_TRUE(gluedRemoved ? setsAny || !left.isEmpty() : gluedOpen);
            ++refused;
            continue;
        }
        QtReading const read = qtReading(dir, *after);
        ASSERT_EQ(read.status, qt.status);
        QStringList expectedKeys = left;
        QSet<QString> set;
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
            QString const key = normalized(it.key());
            if (!it.value())
                continue;
            set.insert(key);
            expectedKeys.removeAll(key);
            expectedKeys << key;
            QByteArray encoded;
            ASSERT_TRUE(SettingsText::encodeValue(read.values.value(key), encoded)) << key.toStdString();
            EXPECT_EQ(encoded, *it.value()) << key.toStdString();
        }
        // Each line of a key removed or set may come back changed (or as the
        // comment after it); a new key brings its line and maybe two
        // headers.
        std::vector<std::pair<int, int>> touched;
        int added = 3 * set.size();
        for (int i = 0; i < ours.keys.size(); ++i) {
            if (gone.contains(ours.keys.at(i)) || set.contains(ours.keys.at(i))) {
                touched.push_back(ours.spans[size_t(i)]);
                ++added;
            }
        }
        expectedKeys.sort();
        EXPECT_EQ(listed(read.keys), listed(expectedKeys));
        for (auto it = qt.values.constBegin(); it != qt.values.constEnd(); ++it) {
            if (!editedKeys.contains(it.key()) && left.contains(it.key())) {
                EXPECT_EQ(read.values.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        // Every other line keeps its bytes; the mark stays first, unless it
        // went with the key glued to it, when no key was left.
        EXPECT_EQ(after->startsWith("\xEF\xBB\xBF"), marked && !gluedRemoved);
        int const mark = marked ? 3 : 0;
        for (auto& span : touched)
            span = {qMax(0, span.first - mark), span.second - mark};
        EXPECT_TRUE(otherLinesKept(withoutMark(before), withoutMark(*after), touched, added))
            << shown(*after);

        // Now and then the whole save, whose read-back must agree.
        if (n % 25 == 0 || (groupRemoved && n % 5 == 0)) {
            QString const path = dir.filePath(QStringLiteral("saved.conf"));
            ASSERT_TRUE(writeBytes(path, before));
            QString error;
            EXPECT_TRUE(saveSettingsEdits(path, edits, &error)) << error.toStdString();
            EXPECT_EQ(readBytes(path), *after);
        }
    }
    EXPECT_LT(refused, count / 50 + 1) << "edits refused";
    std::printf("%d generated texts, %d with no room for their edits\n", count, refused);
}

// A settings file the user made read-only (to pin a setting), or one in a
// folder that takes no new files, is left as it is, as QSettings leaves it:
// the run goes on with the value it set, and says once why it is not
// saved. Root may write a read-only file, and QSettings does: so do we.
TEST(SettingsFileAccess, AFileTheUserCannotWriteStaysAsItIs)
{
    std::string const unavailable = TestSupport::otherUserUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    struct Case {
        char const* what;
        bool asNobody;
        mode_t fileMode;   // 0: no file
        mode_t folderMode; // of the SELVO folder
        bool writable;
    } const cases[] = {
        {"a read-only file", true, 0444, 0700, false},
        {"a missing file in a folder that takes no new files", true, 0, 0500, false},
        {"a read-only file, as root", false, 0444, 0700, true},
        {"a writable file", true, 0644, 0700, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        uid_t const owner = c.asNobody ? TestSupport::kNobodyUid : ::geteuid();
        gid_t const group = c.asNobody ? TestSupport::kNobodyGid : ::getegid();
        QString const config = dir.filePath(QStringLiteral("config"));
        QString const folder = config + QStringLiteral("/SELVO");
        QString const file = folder + QStringLiteral("/Velmora Video.conf");
        QString const probe = folder + QStringLiteral("/Probe.conf");
        ASSERT_TRUE(QDir().mkpath(folder));
        QByteArray const text = "; pinned by hand\n[General]\nLangNo=DE\n[View]\nMode=1\nSub\\Deep=2\n";
        for (QString const& path : {file, probe}) {
            if (c.fileMode != 0) {
                ASSERT_TRUE(writeBytes(path, text));
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
            }
        }
        for (QString const& path : {dir.path(), config, folder})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
        // Modes of their own whatever the umask: under umask 002 the folder
        // above would be open to the owner's group, which nobody's group
        // shares with other users, and so not the owner's own.
        ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        struct stat earlier {};
        ::stat(QFile::encodeName(file).constData(), &earlier);

        auto part = [&]() -> int {
            // QSettings' own verdict and save, on a file of the same kind.
            QSettings qt(probe, QSettings::IniFormat);
            bool const qtWritable = qt.isWritable();
            qt.setValue(QStringLiteral("LangNo"), QStringLiteral("de"));
            qt.sync();
            EXPECT_EQ(qtWritable, c.writable);
            EXPECT_EQ(qt.status() == QSettings::NoError, c.writable);

            Locations::setSettingsFolders(config, dir.filePath(QStringLiteral("system")));
            SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
            Reports reports;
            settings.setReporter(reports.reporter());
            EXPECT_EQ(settings.isWritable(), qtWritable);
            settings.setValue(QStringLiteral("LangNo"), QStringLiteral("de"));
            settings.setValue(QStringLiteral("UIScale"), 1.5);
            EXPECT_EQ(settings.value(QStringLiteral("LangNo"), QVariant()).toString(), QStringLiteral("de"));
            EXPECT_EQ(settings.value(QStringLiteral("UIScale"), QVariant()).toDouble(), 1.5);
            settings.remove(QStringLiteral("View"));
            EXPECT_FALSE(settings.contains(QStringLiteral("View/Mode")));
            EXPECT_FALSE(settings.contains(QStringLiteral("View/Sub/Deep")));
            EXPECT_EQ(settings.status() == QSettings::NoError, c.writable);
            if (c.writable) {
                EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
            } else {
                EXPECT_EQ(reports.lines.size(), 1) << reports.lines.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(reports.any(QStringLiteral("Settings not saved to \"") + file))
                    << reports.lines.join(QLatin1Char('\n')).toStdString();
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        };
        int const code = c.asNobody ? TestSupport::runAsNobody(part)
                                    : TestSupport::runIsolated(part, std::chrono::seconds(30)).code;
        EXPECT_EQ(code, 0);

        struct stat now {};
        bool const exists = ::stat(QFile::encodeName(file).constData(), &now) == 0;
        if (c.fileMode == 0) {
            EXPECT_FALSE(exists) << "no file is made";
        } else if (c.writable) {
            EXPECT_NE(readBytes(file), text);
            QSettings const saved(file, QSettings::IniFormat);
            EXPECT_EQ(saved.allKeys(), (QStringList{QStringLiteral("LangNo"), QStringLiteral("UIScale")}));
            EXPECT_EQ(now.st_mode & 07777, c.fileMode) << "the new file keeps the old one's permissions";
        } else {
            EXPECT_EQ(now.st_ino, earlier.st_ino) << "the file is not replaced";
            EXPECT_EQ(readBytes(file), text);
            EXPECT_EQ(now.st_mode & 07777, c.fileMode);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
}

// Two values of the same length saved in quick succession: the file keeps
// its size, and the clock that dates files moves in steps of milliseconds,
// so a reader that judges by size and modification time (QSettings, which
// keeps what it read of each file for its next reader in the process)
// would read the earlier value unless each save dates its file later than
// the one it replaces. On a tmpfs (no syncs to wait for) saves come fast
// enough for many to fall within one step.
TEST_F(SettingsFileSaves, EverySaveIsSeenByTheNextReader)
{
    QString const config = user;
    QString const target = file();
    auto const outcome = TestSupport::runOnSmallTmpfs(
        QFile::encodeName(config).toStdString(), 256,
        [&]() -> int {
            if (!writeBytes(target, kUserText))
                return 10;
            SettingsFile settings(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
            Reports reports;
            settings.setReporter(reports.reporter());
            int stale = 0;
            for (int i = 0; i < 200; ++i) {
                QString const code = i % 2 ? QStringLiteral("fr") : QStringLiteral("it");
                settings.setValue(QStringLiteral("LangNo"), code);
                QSettings const reader(QSettings::UserScope, QStringLiteral("SELVO"), QStringLiteral("Velmora Video"));
                if (reader.value(QStringLiteral("LangNo")).toString() != code)
                    ++stale;
            }
            EXPECT_EQ(stale, 0) << "saves of 200 that an immediate reader did not see";
            EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(60));
    if (TestSupport::mountRefused(outcome))
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and mount namespaces)";
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}
