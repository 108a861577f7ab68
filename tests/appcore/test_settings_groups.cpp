/*
 * Tests the settings layer: group views that put a normalized group name in front of each key, a
 * read-only view with a writable subclass over the abstract ISettings interface, and the TSettings
 * adaptor that forwards that interface to a QSettings object. Compile-time checks fix the shape of
 * these types. MemorySettings stands in as a store and records the last full key a view built, so
 * tests can see exactly what was read or written. The SettingsFile fixture opens a real file in a
 * temporary folder and can reopen it, which lets tests check that values reach the disk.
 */
#include "SelvoSettings.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <type_traits>
#include <utility>

using namespace Selvo;

namespace {

// setValue is offered on temporary writable views only.
template <class T, class = void>
struct CanSetOnLvalue : std::false_type {};
// This specialization is chosen only when setValue can be called on an lvalue; otherwise
// substitution fails and the false_type primary template applies.
template <class T>
struct CanSetOnLvalue<T, std::void_t<decltype(std::declval<T&>().setValue(QString(), QVariant()))>>
    : std::true_type {};
template <class T, class = void>
struct CanSetOnRvalue : std::false_type {};
template <class T>
struct CanSetOnRvalue<T, std::void_t<decltype(std::declval<T&&>().setValue(QString(), QVariant()))>>
    : std::true_type {};

// A writable view's setValue can be called only on an rvalue, as in SettingsGroupRW(store,
// "View").setValue(...) or std::move(copy).setValue(...); a named view cannot write.
static_assert(CanSetOnRvalue<SettingsGroupRW>::value);
static_assert(!CanSetOnLvalue<SettingsGroupRW>::value);
// The read-only view offers no setValue at all.
static_assert(!CanSetOnRvalue<SettingsGroupRO>::value);
static_assert(std::is_abstract_v<ISettings>);
static_assert(std::has_virtual_destructor_v<SettingsGroupRO>);
static_assert(std::is_base_of_v<SettingsGroupRO, SettingsGroupRW>);

// Settings held in memory, recording what the views ask of them.
class MemorySettings final : public ISettings {
public:
    // The flag only changes what isWritable answers; setValue still stores the value.
    explicit MemorySettings(bool writable = true) : m_writable(writable) {}

    void clear() override { values.clear(); }
    void sync() override {}
    QSettings::Status status() const override { return QSettings::NoError; }
    bool isWritable() const override { return m_writable; }
    QString group() const override { return QString(); }
    bool hasKeys() const override { return !values.isEmpty(); }
    QStringList allKeys() const override { return values.keys(); }
    void setValue(QString const& key, QVariant const& value) override
    {
        // lastKey shows the full key a view passed down, e.g. "View/Scale" for group "/View/" and
        // key "/Scale".
        lastKey = key;
        values.insert(key, value);
    }
    QVariant value(QString const& key, QVariant const& value) const override
    {
        // lastKey is mutable so that this const read can record it too.
        lastKey = key;
        return values.value(key, value);
    }
    void remove(QString const& key) override { values.remove(key); }
    bool contains(QString const& key) const override { return values.contains(key); }

    QMap<QString, QVariant> values;
    mutable QString lastKey;

private:
    bool m_writable;
};

// A real settings file in a temporary folder, in the format the program
// uses on Linux.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        reopen();
    }

    // The adaptor is reset first because it refers to the QSettings object. Destroying the
    // QSettings writes out any pending changes, and the new one reads the file back from disk.
    void reopen()
    {
        adaptor.reset();
        qsettings.reset();
        qsettings = std::make_unique<QSettings>(fileName(), QSettings::NativeFormat);
        adaptor = std::make_unique<TSettings<QSettings>>(*qsettings);
    }

    // The folder below the temporary directory does not exist yet; QSettings creates it when it
    // writes the file.
    QString fileName() const { return m_tmp.path() + "/SELVO/Velmora Video.conf"; }

    QTemporaryDir m_tmp;
    std::unique_ptr<QSettings> qsettings;
    std::unique_ptr<TSettings<QSettings>> adaptor;
};

} // namespace

TEST(SettingsGroupNames, TrimSlashes)
{
    struct Case {
        char const* in;
        char const* out;
    };
    // Only leading and trailing slashes are removed. Inner runs stay, so "/a//b/" becomes "a//b",
    // and spaces are kept.
    Case const cases[] = {
        {"", ""},       {"/", ""},         {"///", ""},         {"View", "View"},
        {"/View", "View"}, {"View/", "View"}, {"//View//", "View"}, {"a/b", "a/b"},
        {"/a//b/", "a//b"}, {" View ", " View "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SettingsGroupRO::trimSlashes(c.in), QString(c.out));
    }
}

TEST(SettingsGroupNames, NormalizeGroup)
{
    struct Case {
        char const* in;
        char const* out;
    };
    // The trimmed name gets exactly one trailing slash, so "a/b//" becomes "a/b/". An empty or
    // all-slash name stays empty, with no slash.
    Case const cases[] = {
        {"", ""}, {"/", ""}, {"View", "View/"}, {"/View/", "View/"}, {"a/b//", "a/b/"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SettingsGroupRO::normalizeGroup(c.in), QString(c.out));
    }
}

TEST(SettingsGroupNames, GroupPrefixAndActualKey)
{
    struct Case {
        char const* group;
        char const* key;
        char const* trimmedGroup;
        char const* prefix;
        char const* actual;
    };
    // actualKey is the prefix plus the trimmed key, e.g. "//a//" with "//k//" gives "a/" + "k" =
    // "a/k". An empty key yields just the prefix "View/", but EmptyKeyNamesNoSetting shows that
    // reads and writes skip such a key.
    Case const cases[] = {
        {"/View/", "/Scale", "View", "View/", "View/Scale"},
        {"", "UIScale", "", "", "UIScale"},
        {"/", "/UIScale/", "", "", "UIScale"},
        {"View", "Scale/", "View", "View/", "View/Scale"},
        {"//a//", "//k//", "a", "a/", "a/k"},
        {"Base/View", "Sub/Key", "Base/View", "Base/View/", "Base/View/Sub/Key"},
        {"View", "", "View", "View/", "View/"},
    };
    MemorySettings store;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " | " + c.key);
        SettingsGroupRO const ro(store, c.group);
        SettingsGroupRW const rw(store, c.group);
        // The writable view is also checked through a base pointer, so both views are held to the
        // same name rules.
        for (SettingsGroupRO const* view : {&ro, static_cast<SettingsGroupRO const*>(&rw)}) {
            EXPECT_EQ(view->group(), QString(c.trimmedGroup));
            EXPECT_EQ(view->prefix(), QString(c.prefix));
            EXPECT_EQ(view->actualKey(c.key), QString(c.actual));
        }
    }
}

TEST(SettingsGroupViews, ReadAndWriteThroughTheActualKey)
{
    MemorySettings store;
    SettingsGroupRW(store, "/View/").setValue("/Scale", 1.5);
    EXPECT_EQ(store.lastKey, "View/Scale");
    EXPECT_EQ(store.values.keys(), QStringList{"View/Scale"});

    SettingsGroupRO const view(store, "View");
    EXPECT_EQ(view.value("Scale", 2.0).toDouble(), 1.5);
    EXPECT_EQ(store.lastKey, "View/Scale");
    // A missing key gives the default, and the default default is invalid.
    EXPECT_EQ(view.value("Missing", 2.0).toDouble(), 2.0);
    EXPECT_FALSE(view.value("Missing").isValid());
    // Another group does not see the key.
    EXPECT_FALSE(SettingsGroupRO(store, "Other").value("Scale").isValid());
}

TEST(SettingsGroupViews, EmptyKeyNamesNoSetting)
{
    struct Case {
        char const* group;
        char const* key;
    };
    // Each key trims to empty. The store already holds "View", so a write landing on "View" or
    // "View/" would show up as a changed value or a second entry.
    Case const cases[] = {{"View", ""}, {"View", "/"}, {"View", "///"}, {"", ""}, {"/", "/"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " | " + c.key);
        MemorySettings store;
        store.values.insert("View", "group's own name");
        SettingsGroupRW(store, c.group).setValue(c.key, 42);
        // Nothing written; in particular the group's own name is not
        // overwritten.
        EXPECT_EQ(store.values.size(), 1);
        EXPECT_EQ(store.values.value("View"), QVariant("group's own name"));
        // With an empty key, value returns the default without finding the group's own entry.
        EXPECT_EQ(SettingsGroupRO(store, c.group).value(c.key, "default"), QVariant("default"));
    }
}

TEST(SettingsGroupViews, Writability)
{
    struct Case {
        char const* what;
        bool storeWritable;
        bool rwExpected;
    };
    Case const cases[] = {{"writable store", true, true}, {"read-only store", false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettings store(c.storeWritable);
        SettingsGroupRO const ro(store, "View");
        SettingsGroupRW const rw(store, "View");
        // The read-only view says it is not writable even over a writable store; the writable view
        // follows the store.
        EXPECT_FALSE(ro.isWritable());
        EXPECT_EQ(rw.isWritable(), c.rwExpected);
        // Through the base: the writable view still answers for itself.
        SettingsGroupRO const& asBase = rw;
        EXPECT_EQ(asBase.isWritable(), c.rwExpected);
        // A read-only copy sliced from a writable view is read-only.
        SettingsGroupRO const sliced = rw;
        EXPECT_FALSE(sliced.isWritable());
    }
}

TEST(SettingsGroupViews, CopiesViewTheSameSettings)
{
    MemorySettings store;
    SettingsGroupRW const original(store, "View");
    // The copy writes to the same store as the original; std::move is needed because setValue
    // needs an rvalue.
    SettingsGroupRW copy = original;
    std::move(copy).setValue("UIScale", 1.25);
    EXPECT_EQ(original.value("UIScale").toDouble(), 1.25);
    EXPECT_EQ(copy.prefix(), "View/");
}

TEST_F(SettingsFile, AdaptorForwardsEveryOperation)
{
    EXPECT_EQ(adaptor->status(), QSettings::NoError);
    EXPECT_TRUE(adaptor->isWritable());
    EXPECT_FALSE(adaptor->hasKeys());
    EXPECT_TRUE(adaptor->allKeys().isEmpty());
    EXPECT_EQ(adaptor->group(), QString());

    adaptor->setValue("UIScale", 1.5);
    adaptor->setValue("View/Mode", "dark");
    EXPECT_TRUE(adaptor->hasKeys());
    EXPECT_TRUE(adaptor->contains("View/Mode"));
    EXPECT_EQ(adaptor->value("UIScale", 0).toDouble(), 1.5);
    EXPECT_EQ(adaptor->value("Missing", "fallback"), QVariant("fallback"));
    QStringList keys = adaptor->allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"UIScale", "View/Mode"}));

    // The adaptor sees the same object: the QSettings' current group counts.
    qsettings->beginGroup("View");
    EXPECT_EQ(adaptor->group(), "View");
    EXPECT_EQ(adaptor->allKeys(), QStringList{"Mode"});
    qsettings->endGroup();

    // Removing a group name removes every key under it, here "View/Mode", and leaves "UIScale".
    adaptor->remove("View");
    EXPECT_FALSE(adaptor->contains("View/Mode"));
    EXPECT_TRUE(adaptor->contains("UIScale"));

    adaptor->sync();
    EXPECT_EQ(adaptor->status(), QSettings::NoError);
    adaptor->clear();
    EXPECT_FALSE(adaptor->hasKeys());
}

TEST_F(SettingsFile, ValuesPersistThroughTheFile)
{
    // An empty group writes at the top level of the file.
    SettingsGroupRW(*adaptor, "").setValue("UIScale", 1.5);
    SettingsGroupRW(*adaptor, "/View/").setValue("/Scale", 2);
    adaptor->sync();
    ASSERT_EQ(adaptor->status(), QSettings::NoError);

    // Both objects are recreated, so the values below must come from the file on disk.
    reopen();
    EXPECT_EQ(qsettings->value("UIScale").toDouble(), 1.5);
    EXPECT_EQ(qsettings->value("View/Scale").toInt(), 2);
    EXPECT_EQ(SettingsGroupRO(*adaptor, "").value("UIScale", 1.0).toDouble(), 1.5);
    EXPECT_EQ(SettingsGroupRO(*adaptor, "View").value("Scale").toInt(), 2);
}

TEST_F(SettingsFile, AdaptorDoesNotOwnItsSettings)
{
    adaptor->setValue("LangNo", "de");
    // Destroying the adaptor leaves the QSettings object and its values in place.
    adaptor.reset();
    // The settings object outlives its adaptor untouched.
    EXPECT_EQ(qsettings->value("LangNo").toString(), "de");
    qsettings->sync();
    EXPECT_EQ(qsettings->status(), QSettings::NoError);
}

namespace {
// Read and write functions that always fail, so loading a file in this format gives
// QSettings::FormatError.
bool failingRead(QIODevice&, QSettings::SettingsMap&) { return false; }
bool failingWrite(QIODevice&, QSettings::SettingsMap const&) { return false; }
} // namespace

TEST(SettingsAdaptorErrors, StatusOfAnUnreadableFileIsReported)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString const fileName = tmp.path() + "/broken.conf";
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("anything");
    }
    // registerFormat returns InvalidFormat on failure, which would make the status check below
    // meaningless.
    QSettings::Format const broken = QSettings::registerFormat("brokenconf", failingRead, failingWrite);
    ASSERT_NE(broken, QSettings::InvalidFormat);
    QSettings settings(fileName, broken);
    TSettings<QSettings> adaptor(settings);
    EXPECT_EQ(adaptor.status(), QSettings::FormatError);
    EXPECT_FALSE(adaptor.hasKeys());
    // After a failed read the store has no keys, so a view falls back to the default, here 3.
    EXPECT_EQ(SettingsGroupRO(adaptor, "View").value("Scale", 3).toInt(), 3);
}
