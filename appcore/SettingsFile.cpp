#include "SettingsFile.h"

#include "AppVars.h"
#include "WholeFile.h"

#include "VRPC/Platform.h"
#include "VRPC/UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Selvo {

namespace SettingsText {

namespace {

enum Trait { Space = 1, Special = 2 };

int traitsOf(char c)
{
    switch (c) {
    case '\t':
    case '\v':
    case '\f':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// One logical entry of the file as the reader sees it: a section header or
// a "key = value" line (quotes and escaped line ends may carry it over
// several lines); comment lines are skipped, and a ';' outside quotes ends
// an entry.
struct Entry {
    int start = 0;
    int end = 0;
    int equals = -1;
};

bool readEntry(QByteArray const& data, int& pos, Entry& entry)
{
    int const size = data.size();
    bool inQuotes = false;
    entry.equals = -1;
    int start = pos;
    while (start < size && (traitsOf(data.at(start)) & Space))
        ++start;
    int i = start;
    bool done = false;
    while (i < size && !done) {
        char ch = data.at(i);
        while (!(traitsOf(ch) & Special)) {
            if (++i == size)
                break;
            ch = data.at(i);
        }
        if (i == size)
            break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && entry.equals == -1)
                entry.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                done = true;
            }
        } else if (ch == '\\') {
            if (i < size) {
                char const escaped = data.at(i++);
                if (i < size) {
                    char const next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && (traitsOf(data.at(i)) & Space))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                done = true;
            }
        }
    }
    pos = i;
    entry.start = start;
    entry.end = i;
    return entry.end > entry.start;
}

// Keys compare without leading, trailing or doubled '/'.
QString normalizedKey(QString const& key)
{
    QString out;
    out.reserve(key.size());
    for (QChar const c : key) {
        if (c == QLatin1Char('/') && (out.isEmpty() || out.endsWith(QLatin1Char('/'))))
            continue;
        out += c;
    }
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

struct KeyLine {
    QString key;
    int start;
    int valueStart;
    int end;
};

struct Section {
    QString name;  // "" for the top-level keys
    bool header;   // false: the keys before the first header
    int lastEnd;   // end of its header or of its last key entry
};

struct Parsed {
    std::vector<KeyLine> keys;
    std::vector<Section> sections;
};

Parsed parse(QByteArray const& data)
{
    Parsed out;
    QString prefix;
    int pos = 0;
    Entry e;
    while (readEntry(data, pos, e)) {
        if (data.at(e.start) == '[') {
            int const close = data.indexOf(']', e.start);
            QByteArray name = close == -1 || close >= e.end ? data.mid(e.start + 1, e.end - e.start - 1)
                                                            : data.mid(e.start + 1, close - e.start - 1);
            name = name.trimmed();
            QString section;
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1));
            else
                section = normalizedKey(unescapedKey(name));
            prefix = section.isEmpty() ? QString() : section + QLatin1Char('/');
            out.sections.push_back(Section{section, true, e.end});
            continue;
        }
        if (e.equals < 0)
            continue;
        int keyEnd = e.equals;
        while (keyEnd > e.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        int valueStart = e.equals + 1;
        while (valueStart < e.end && (data.at(valueStart) == ' ' || data.at(valueStart) == '\t'))
            ++valueStart;
        QString const key = normalizedKey(prefix + unescapedKey(data.mid(e.start, keyEnd - e.start)));
        out.keys.push_back(KeyLine{key, e.start, valueStart, e.end});
        if (out.sections.empty())
            out.sections.push_back(Section{QString(), false, e.end});
        out.sections.back().lastEnd = e.end;
    }
    return out;
}

// Just past the line end that follows `pos` (or the end of the text).
int pastLineEnd(QByteArray const& data, int pos)
{
    while (pos < data.size() && data.at(pos) != '\n' && data.at(pos) != '\r')
        ++pos;
    if (pos < data.size() && data.at(pos) == '\r')
        ++pos;
    if (pos < data.size() && data.at(pos) == '\n')
        ++pos;
    return pos;
}

QByteArray sectionHeader(QString const& section)
{
    if (section.isEmpty())
        return "[General]";
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return "[%" + section.toLatin1() + "]";
    return "[" + escapedKey(section) + "]";
}

QByteArray applyOne(QByteArray text, QString const& key, std::optional<QByteArray> const& value)
{
    QByteArray const newline = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    Parsed const parsed = parse(text);

    // Every line of the key gets the new value (the reader takes the last
    // one; none of them may say something else), from the last backwards
    // so that the earlier positions still hold.
    bool found = false;
    for (auto it = parsed.keys.rbegin(); it != parsed.keys.rend(); ++it) {
        if (it->key != key)
            continue;
        found = true;
        if (value) {
            text.replace(it->valueStart, it->end - it->valueStart, *value);
            continue;
        }
        // Removed: the whole line when nothing else is on it, else only
        // the entry (a comment after it stays).
        int begin = it->start;
        while (begin > 0 && (text.at(begin - 1) == ' ' || text.at(begin - 1) == '\t'))
            --begin;
        bool const lineStart = begin == 0 || text.at(begin - 1) == '\n' || text.at(begin - 1) == '\r';
        int end = it->end;
        while (end < text.size() && (text.at(end) == ' ' || text.at(end) == '\t'))
            ++end;
        bool const lineEnd = end == text.size() || text.at(end) == '\n' || text.at(end) == '\r';
        if (lineStart && lineEnd)
            text.remove(begin, pastLineEnd(text, end) - begin);
        else
            text.remove(it->start, it->end - it->start);
    }
    if (found || !value)
        return text;

    // A new key: the end of its section's last stretch in the file, or a
    // new section.
    int const slash = key.indexOf(QLatin1Char('/'));
    QString const section = slash < 0 ? QString() : key.left(slash);
    QString const leaf = slash < 0 ? key : key.mid(slash + 1);
    QByteArray const line = escapedKey(leaf) + '=' + *value;

    Section const* target = nullptr;
    for (Section const& s : parsed.sections)
        if (s.name == section && (s.header || !target))
            target = &s;
    if (target) {
        int const at = pastLineEnd(text, target->lastEnd);
        QByteArray insert = line + newline;
        if (at == text.size() && !text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
            insert = newline + insert;
        text.insert(at, insert);
        return text;
    }
    QByteArray const block = sectionHeader(section) + newline + line + newline;
    if (section.isEmpty()) {
        // Top-level keys go first, where the reader expects "[General]".
        return text.isEmpty() ? block : block + newline + text;
    }
    if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
        text += newline;
    if (!text.isEmpty())
        text += newline;
    return text + block;
}

QByteArray escapedString(QString const& str)
{
    QByteArray result;
    result.reserve(str.size() + str.size() / 2);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (QChar const qc : str) {
        uint const ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                result += char(ch);
            }
        }
    }
    if (needsQuotes || (!result.isEmpty() && (result.startsWith(' ') || result.endsWith(' '))))
        result = '"' + result + '"';
    return result;
}

} // namespace

QByteArray escapedKey(QString const& key)
{
    static char const hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(key.size() * 3 / 2);
    for (QChar const qc : key) {
        uint const ch = qc.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
    return out;
}

QString unescapedKey(QByteArray const& text)
{
    QString out;
    int i = 0;
    int const to = text.size();
    while (i < to) {
        uchar const ch = uchar(text.at(i));
        if (ch == '\\') {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            out += QChar(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (text.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        ushort const code = first + digits <= to ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

bool encodeValue(QVariant const& value, QByteArray& out)
{
    QString text;
    switch (value.userType()) {
    case QMetaType::UnknownType:
        out = "@Invalid()";
        return true;
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        text = value.toString();
        break;
    default:
        return false;
    }
    if (text.contains(QChar::Null))
        text = QStringLiteral("@String(") + text + QLatin1Char(')');
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    out = escapedString(text);
    return true;
}

QByteArray edited(QByteArray const& text, Edits const& edits)
{
    QByteArray out = text;
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        QString const key = normalizedKey(it.key());
        if (!key.isEmpty())
            out = applyOne(out, key, it.value());
    }
    return out;
}

} // namespace SettingsText

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The whole content of a regular file, read without ever blocking on what
// is not one. `exists` is false (and true returned) for a missing file.
bool readRegularFile(QByteArray const& path, QByteArray& content, bool& exists, struct stat& st, QString* error)
{
    content.clear();
    exists = false;
    VRPC::FileProblem problem = VRPC::FileProblem::None;
    int const fd = VRPC::openRegularFile(path.toStdString(), st, problem);
    if (fd < 0 && problem == VRPC::FileProblem::CannotOpen) {
        if (errno == ENOENT)
            return true;
        *error = QStringLiteral("cannot read it: ") + systemReason(errno);
        return false;
    }
    exists = true;
    if (problem == VRPC::FileProblem::CannotExamine) {
        *error = QStringLiteral("cannot examine it: ") + systemReason(errno);
        return false;
    }
    if (problem == VRPC::FileProblem::NotRegular) {
        *error = QStringLiteral("it is ") + QString::fromStdString(VRPC::fileKindName(st.st_mode));
        return false;
    }
    char buffer[16384];
    for (;;) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QStringLiteral("cannot read it: ") + systemReason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, int(n));
    }
    ::close(fd);
    return true;
}

QString lockProblem(QLockFile const& lock, QString const& lockPath, int waitMs)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString app;
        if (lock.getLockInfo(&pid, &host, &app))
            return QStringLiteral("its lock \"%1\" is held by %2 (process %3) and was not given up within %4 ms")
                .arg(lockPath, app.isEmpty() ? QStringLiteral("another program") : app)
                .arg(pid)
                .arg(waitMs);
        return QStringLiteral("its lock \"%1\" cannot be taken (something that is not a lock file of ours "
                              "is in its place) within %2 ms")
            .arg(lockPath)
            .arg(waitMs);
    }
    case QLockFile::PermissionError:
        return QStringLiteral("its lock \"%1\" cannot be made: permission denied").arg(lockPath);
    default:
        return QStringLiteral("its lock \"%1\" cannot be made (is the disk full?)").arg(lockPath);
    }
}

// Whether the file at `path` reads back with the edits made and every
// other value as `before` holds it.
bool readsBackRight(QString const& path, QSettings const& before, SettingsText::Edits const& edits)
{
    QSettings const after(path, QSettings::IniFormat);
    if (after.status() != QSettings::NoError && before.status() == QSettings::NoError)
        return false;
    QSet<QString> edited;
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        QString const key = it.key();
        edited.insert(key);
        if (!it.value()) {
            if (after.contains(key))
                return false;
            continue;
        }
        QByteArray encoded;
        if (!after.contains(key) || !SettingsText::encodeValue(after.value(key), encoded) || encoded != *it.value())
            return false;
    }
    QStringList const beforeKeys = before.allKeys();
    QStringList const afterKeys = after.allKeys();
    for (QString const& key : beforeKeys)
        if (!edited.contains(key) && (!after.contains(key) || after.value(key) != before.value(key)))
            return false;
    for (QString const& key : afterKeys)
        if (!edited.contains(key) && !before.contains(key))
            return false;
    return true;
}

// Why the user's settings file `path` is neither read nor written: its
// folder is not the user's own (see VRPC::privateFolderProblem). Empty when
// it is, or when there is no such folder yet: there is nothing to read
// then, and a save makes the folder and checks it again.
QString userFolderProblem(QString const& path)
{
    QByteArray const folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 && errno == ENOENT)
        return QString();
    std::string const problem = VRPC::privateFolderProblem(folder.toStdString());
    if (problem.empty())
        return QString();
    return QStringLiteral("its folder is not the user's own: %1; nothing is read from it or saved to it, the "
                          "defaults hold")
        .arg(QString::fromStdString(problem));
}

} // namespace

QString settingsFileProblem(QString const& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString(); // missing (or unreachable): the reader sees no file
    if (S_ISREG(st.st_mode))
        return QString();
    return QStringLiteral("it is ") + QString::fromStdString(VRPC::fileKindName(st.st_mode));
}

bool saveSettingsEdits(QString const& path, SettingsText::Edits const& edits, QString* error, int lockWaitMs)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    QString const folder = QFileInfo(path).absolutePath();
    // Missing folders are made owner-only, whatever the umask.
    if (!VRPC::CreatePath(QFile::encodeName(folder).toStdString())) {
        why = QStringLiteral("its folder \"%1\" cannot be made").arg(folder);
        return false;
    }
    // The folder that holds the name, and the way to it, before a link at
    // the name is followed: in a folder another user can write, a link
    // there may be theirs, pointing at any file we can write.
    std::string foreign = VRPC::privateFolderProblem(QFile::encodeName(folder).toStdString());
    if (!foreign.empty()) {
        why = QString::fromStdString(foreign);
        return false;
    }
    // A settings file that is a link to the user's file elsewhere (kept
    // with their other dotfiles, say) stays a link: its target is written,
    // in a folder that must be the user's own too.
    QString target = path;
    QFileInfo const given(path);
    if (given.isSymLink()) {
        QString const resolved = given.canonicalFilePath();
        if (resolved.isEmpty()) {
            why = QStringLiteral("it is a link to \"%1\", which does not exist").arg(given.symLinkTarget());
            return false;
        }
        target = resolved;
        foreign = VRPC::privateFolderProblem(QFile::encodeName(QFileInfo(target).absolutePath()).toStdString());
        if (!foreign.empty()) {
            why = QString::fromStdString(foreign);
            return false;
        }
    }

    // The lock every QSettings writer takes too; never waited for without
    // end.
    QString const lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (!lock.tryLock(lockWaitMs)) {
        why = lockProblem(lock, lockPath, lockWaitMs);
        return false;
    }

    QByteArray const native = QFile::encodeName(target);
    QByteArray old;
    bool existed = false;
    struct stat oldStat {};
    if (!readRegularFile(native, old, existed, oldStat, &why))
        return false;
    QByteArray const text = SettingsText::edited(old, edits);
    if (text == old && (existed || text.isEmpty()))
        return true; // nothing changes; no file is made for nothing

    // Readers that judge by size and modification time (QSettings in any
    // process) must see the change even when the old file is just as long
    // and was written within the same millisecond; and the new file must
    // read back as the edits say before it may replace the old one.
    bool readsWrong = false;
    auto checked = [&](QByteArray const& temp) -> QString {
        struct stat newStat {};
        if (existed && ::stat(temp.constData(), &newStat) == 0 &&
            newStat.st_mtim.tv_sec == oldStat.st_mtim.tv_sec &&
            newStat.st_mtim.tv_nsec / 1000000 == oldStat.st_mtim.tv_nsec / 1000000) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1] = oldStat.st_mtim;
            times[1].tv_nsec = (times[1].tv_nsec / 1000000 + 1) * 1000000;
            if (times[1].tv_nsec >= 1000000000) {
                times[1].tv_sec += 1;
                times[1].tv_nsec -= 1000000000;
            }
            ::utimensat(AT_FDCWD, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
        QSettings const before(path, QSettings::IniFormat);
        if (readsBackRight(QFile::decodeName(temp), before, edits))
            return QString();
        readsWrong = true;
        return QStringLiteral("its text could not be changed so that it reads back right");
    };
    QString const reason = replaceFileWhole(QFile::decodeName(native), text, checked);
    if (!reason.isEmpty()) {
        why = readsWrong ? reason : QStringLiteral("cannot write it: ") + reason;
        return false;
    }
    return true;
}

SettingsFile::SettingsFile(QSettings::Scope scope, QString const& organization, QString const& application)
{
    // The files QSettings reads for this scope, the one it writes first.
    QStringList candidates;
    auto addFolder = [&](QString const& folder) {
        if (!application.isEmpty())
            candidates << folder + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                              QStringLiteral(".conf");
        candidates << folder + QLatin1Char('/') + organization + QStringLiteral(".conf");
    };
    if (scope == QSettings::UserScope)
        addFolder(Locations::userSettingsFolderInUse());
    int const userFiles = candidates.size();
    addFolder(Locations::systemSettingsFolderInUse());
    m_file = candidates.first();

    bool allRegular = true;
    for (int i = 0; i < candidates.size(); ++i) {
        QString const& file = candidates.at(i);
        // The user's files only from the user's own folders: one another
        // user can write may hold their file, or their link, at the name.
        QString const foreign = i < userFiles ? userFolderProblem(file) : QString();
        QString const problem = foreign.isEmpty() ? settingsFileProblem(file) : foreign;
        if (problem.isEmpty())
            continue;
        allRegular = false;
        if (file == m_file) {
            m_writable = false;
            m_foreignFolder = !foreign.isEmpty();
        }
        report(QStringLiteral("Settings file \"%1\" skipped: %2").arg(file, problem));
    }
    if (allRegular)
        m_read = std::make_unique<QSettings>(scope, organization, application);
    else if (m_writable)
        m_read = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
    else
        m_read = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    if (!m_writable)
        m_status = QSettings::AccessError;
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::setReporter(Reporter reporter)
{
    m_reporter = std::move(reporter);
    if (!m_reporter)
        return;
    QStringList const pending = std::exchange(m_pending, QStringList());
    for (QString const& problem : pending)
        m_reporter(problem);
}

void SettingsFile::report(QString const& problem)
{
    if (m_reporter)
        m_reporter(problem);
    else
        m_pending << problem;
}

void SettingsFile::sync() {}

QSettings::Status SettingsFile::status() const
{
    if (m_status != QSettings::NoError)
        return m_status;
    return m_read->status();
}

bool SettingsFile::isWritable() const { return m_writable; }

QString SettingsFile::group() const { return m_read->group(); }

bool SettingsFile::hasKeys() const { return !allKeys().isEmpty(); }

QStringList SettingsFile::allKeys() const
{
    QStringList keys = m_read->allKeys();
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        if (it.value())
            keys.append(it.key());
        else
            keys.removeAll(it.key());
    }
    keys.removeDuplicates();
    return keys;
}

bool SettingsFile::contains(QString const& key) const
{
    auto const it = m_unsaved.constFind(key);
    if (it != m_unsaved.constEnd())
        return bool(it.value());
    return m_read->contains(key);
}

QVariant SettingsFile::value(QString const& key, QVariant const& defaultValue) const
{
    auto const it = m_unsaved.constFind(key);
    if (it != m_unsaved.constEnd())
        return it.value() ? *it.value() : defaultValue;
    return m_read->value(key, defaultValue);
}

void SettingsFile::setValue(QString const& key, QVariant const& value)
{
    QByteArray encoded;
    if (!SettingsText::encodeValue(value, encoded)) {
        report(QStringLiteral("Setting \"%1\" not saved to \"%2\": values of type %3 are not stored")
                   .arg(key, m_file, QString::fromLatin1(value.typeName())));
        m_unsaved.insert(key, value);
        return;
    }
    QByteArray current;
    if (contains(key) && SettingsText::encodeValue(this->value(key, QVariant()), current) && current == encoded)
        return; // unchanged: the file stays exactly as it is
    SettingsText::Edits edits;
    edits.insert(key, encoded);
    QMap<QString, Change> changes;
    changes.insert(key, value);
    save(edits, changes);
}

void SettingsFile::remove(QString const& key)
{
    if (!contains(key))
        return;
    SettingsText::Edits edits;
    edits.insert(key, std::nullopt);
    QMap<QString, Change> changes;
    changes.insert(key, std::nullopt);
    save(edits, changes);
}

void SettingsFile::clear()
{
    SettingsText::Edits edits;
    QMap<QString, Change> changes;
    for (QString const& key : allKeys()) {
        edits.insert(key, std::nullopt);
        changes.insert(key, std::nullopt);
    }
    if (!edits.isEmpty())
        save(edits, changes);
}

void SettingsFile::save(SettingsText::Edits const& edits, QMap<QString, Change> const& changes)
{
    QString error;
    bool saved = false;
    if (m_foreignFolder) {
        // Said once, when the file was skipped: nothing goes there.
    } else if (!m_writable)
        error = QStringLiteral("it is not a regular file");
    else
        saved = saveSettingsEdits(m_file, edits, &error);
    if (saved) {
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            m_unsaved.remove(it.key());
        // Nothing is pending in the reader, so this only reads the new
        // file.
        m_read->sync();
        m_status = QSettings::NoError;
        return;
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        m_unsaved.insert(it.key(), it.value());
    m_status = QSettings::AccessError;
    if (!m_foreignFolder)
        report(QStringLiteral("Settings not saved to \"%1\": %2; this run goes on with the values it has")
                   .arg(m_file, error));
}

} // namespace Selvo
