#pragma once

// The user settings as the filter application keeps them: read through
// QSettings, written only when a value really changes, and then by a
// careful edit of the file's text rather than by QSettings' own rewrite.
//
// Why not QSettings' writing: it rewrites the whole file on every change
// (the user's comment lines go, a damaged file turns into escaped junk
// keys), it waits for ever for a lock it cannot take, and it puts a
// temporary file in place even when the disk filled up during the last
// write, leaving an empty settings file behind. Here a save waits a bounded
// time for the lock, changes only the lines of the keys it stores, checks
// every write, and replaces the file only with one that reads back right;
// when anything fails the earlier file stays as it was and the run goes on
// with the values it has.
//
// Reading never blocks either: a settings file that is not a regular file
// (a FIFO, a device, a folder) is skipped, not opened.

#include "SelvoSettings.h"

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Selvo {

// The settings file's text format (QSettings' INI format), as far as a
// careful edit needs it.
namespace SettingsText {

// A key or group name as the file spells it: letters, digits, '_', '-' and
// '.' stay, '/' becomes '\', anything else is written %XX or %UXXXX.
QByteArray escapedKey(QString const& key);
// The reverse of escapedKey, as QSettings reads keys.
QString unescapedKey(QByteArray const& text);

// The file's text of a value (right of the '='). False for kinds of values
// this writer does not store (lists, byte arrays, geometry and the like);
// strings, numbers, booleans and the invalid value are stored.
bool encodeValue(QVariant const& value, QByteArray& out);

// `text` with the given keys set to their encoded values, read as QSettings
// reads it. A value of std::nullopt removes as QSettings' remove does: the
// key and every key of its group ("View" takes "View/Mode" and
// "View/Sub/Deep", not "Viewer/Keep"), and every key for an empty key;
// removals come before the values set. Only the lines of those keys
// change: every other line, comments, headers and lines the reader does
// not understand included, stays byte for byte. A key that is not there
// yet goes after the last key of its group, or to a new group.
// Nothing when the text has no room for an edit: QSettings reads the first
// line after a byte-order mark with the mark glued to its key, so that key
// cannot go while other keys stay (the next line's key would take the
// mark; when no key stays and nothing is set, the mark goes with it), nor
// can a line be put before it, or after it when it opens quotes it never
// closes.
using Edits = QMap<QString, std::optional<QByteArray>>;
std::optional<QByteArray> edited(QByteArray const& text, Edits const& edits);

// The keys QSettings keeps for `text`, spelled as it keeps them (also the
// ones no look-up reaches, such as "View//Mode" or ""), one for each of
// their lines in the order of the text, with where that line lies (its
// first byte, and the line end or ';' that closes it); and whether it finds
// every line well formed (its status is FormatError when not).
struct StoredKeys {
    QStringList keys;
    std::vector<std::pair<int, int>> spans;
    bool wellFormed = true;
};
StoredKeys storedKeys(QByteArray const& text);

} // namespace SettingsText

// How long a save waits for the settings' lock file before it gives up.
constexpr int kSettingsLockWaitMs = 1000;

// Writes `edits` into the settings file `path`: under QSettings' own lock
// file (path + ".lock", waited for at most lockWaitMs), into a new file in
// the same folder whose every write, flush and close is checked and which
// must read back with the new values and every other value unchanged (the
// old and the new text both read by QSettings afresh); only then is it put
// in place. On failure the file is left as it was and *error says why (with
// the system's reason). The folder must be the user's own (see
// VRPC::privateFolderProblem); a file this user may not write (read-only to
// them) is left alone, as QSettings leaves it. Edits that change nothing
// write nothing.
bool saveSettingsEdits(QString const& path, SettingsText::Edits const& edits, QString* error,
                       int lockWaitMs = kSettingsLockWaitMs);

// Why `path` cannot be read as a settings file without risk (it exists but
// is not a regular file), or empty.
QString settingsFileProblem(QString const& path);

// The application's settings of one scope (user or system) for an
// organisation and application, as QSettings would find them.
class SettingsFile : public ISettings {
public:
    using Reporter = std::function<void(QString const& problem)>;

    SettingsFile(QSettings::Scope scope, QString const& organization, QString const& application);
    ~SettingsFile() override;

    // Receives every problem met: files skipped, saves that failed. The
    // ones met before a reporter was set are handed to it at once; until
    // then they wait (the log may not be up yet when the settings are
    // first read).
    void setReporter(Reporter reporter);

    // The file saves go to.
    QString fileName() const { return m_file; }

    // Nothing waits to be written: every change was saved when it was set.
    void sync() override;
    // AccessError after a save that failed (or a file that was skipped),
    // FormatError when QSettings found the file damaged, else NoError.
    QSettings::Status status() const override;
    // As QSettings judges it: false for a file this user may not write (a
    // read-only one, unless the user is root) or cannot make, and for one
    // that is not a regular file. Saves to such a file are not tried: the
    // run goes on with the values it sets, and says so once.
    bool isWritable() const override;
    QString group() const override;
    bool hasKeys() const override;
    QStringList allKeys() const override;
    // Saves at once, and only when the stored text of the value changes.
    void setValue(QString const& key, QVariant const& value) override;
    QVariant value(QString const& key, QVariant const& defaultValue) const override;
    // As QSettings does: the key and every key of its group (an empty key:
    // every key). Keys the system's files give stay, as QSettings leaves
    // them. A save that fails or is refused is reported, and the keys are
    // gone for this run only.
    void remove(QString const& key) override;
    // remove(""): every key of the user's file.
    void clear() override;
    bool contains(QString const& key) const override;

private:
    void report(QString const& problem);
    // A value this run set (std::nullopt: removed).
    using Change = std::optional<QVariant>;
    // Saves the edits; on failure keeps `changes` for this run only.
    void save(SettingsText::Edits const& edits, QMap<QString, Change> const& changes);

    QString m_file;
    bool m_writable = true;
    // The file's folder is not the user's own: it was skipped, said so once,
    // and nothing is ever written there.
    bool m_foreignFolder = false;
    std::unique_ptr<QSettings> m_read;
    // Changes this run made but could not save: they hold until the end of
    // the run.
    QMap<QString, Change> m_unsaved;
    QSettings::Status m_status = QSettings::NoError;
    // Whether the report that the file cannot be written was made.
    bool m_toldUnwritable = false;
    Reporter m_reporter;
    QStringList m_pending;
};

} // namespace Selvo
