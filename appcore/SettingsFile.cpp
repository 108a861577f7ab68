#include "SettingsFile.h"

#include "AppVars.h"
#include "WholeFile.h"

#include "VRPC/UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QDataStream>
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

// How QSettings reads the text: only the tab, the space and the line ends
// are blanks (a form feed or vertical tab before a key belongs to the key);
// line ends, quotes, ';', '=' and '\' steer the reading of an entry.
enum Trait { Space = 1, Special = 2 };

int traitsOf(char c)
{
    switch (c) {
    case '\t':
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

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// A UTF-8 byte-order mark at the start: QSettings looks for headers only
// after it (and then reads values as UTF-8), but reads the keys before the
// first header from the very start, the mark glued to the first line.
int markLength(QByteArray const& data) { return data.startsWith("\xEF\xBB\xBF") ? 3 : 0; }

// One entry as QSettings reads it from `pos` up to `limit`: a header or a
// "key = value" line, which quotes and escaped line ends may carry over
// several lines; comment lines are skipped, and a ';' outside quotes ends
// the entry.
struct Entry {
    int start = 0;
    int end = 0; // its closing line end or ';', else `limit`
    int equals = -1;
    bool open = false;     // it runs to `limit`: what follows would join it
    bool inQuotes = false; // ... inside quotes, which no line end closes
};

bool readEntry(QByteArray const& data, int limit, int& pos, Entry& entry)
{
    bool inQuotes = false;
    entry.equals = -1;
    int start = pos;
    while (start < limit && (traitsOf(data.at(start)) & Space))
        ++start;
    int i = start;
    bool done = false;
    while (i < limit && !done) {
        char ch = data.at(i);
        while (!(traitsOf(ch) & Special)) {
            if (++i == limit)
                break;
            ch = data.at(i);
        }
        if (i == limit)
            break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && entry.equals == -1)
                entry.equals = i - 1;
        } else if (isLineEnd(ch)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                done = true;
            }
        } else if (ch == '\\') {
            if (i < limit) {
                char const escaped = data.at(i++);
                if (i < limit) {
                    char const next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < limit && !isLineEnd(data.at(i)))
                    ++i;
                while (i < limit && (traitsOf(data.at(i)) & Space))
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
    entry.open = !done;
    entry.inQuotes = inQuotes;
    return entry.end > entry.start;
}

// Keys compare without leading, trailing or doubled '/', as QSettings looks
// them up.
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

// What a header puts before the keys that follow it.
QString groupPrefix(QByteArray name)
{
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedKey(name) + QLatin1Char('/');
}

struct KeyLine {
    QString key; // as QSettings keeps it: its stretch's prefix and the name
    int start;
    int valueStart;
    int end;
};

// The entries between two headers (or before the first): QSettings reads
// the keys of each stretch apart from the rest of the text.
struct Stretch {
    QString prefix;  // "" for the top level, else the group and '/'
    int header = -1; // start of its header entry; -1 before the first header
    int begin = 0;   // where its keys begin: the end of its header, else the text's start
    int end = 0;
    int lastKey = -1; // its last key line, an index into Reading::keys
};

struct Reading {
    int mark = 0;
    std::vector<KeyLine> keys;
    std::vector<Stretch> stretches;
    bool wellFormed = true;
    Entry last; // the text's last entry (none: not open)
};

Reading read(QByteArray const& data)
{
    Reading out;
    int const size = data.size();
    out.mark = markLength(data);

    // The headers, over the whole text after the mark.
    Stretch current;
    int pos = out.mark;
    Entry e;
    while (readEntry(data, size, pos, e)) {
        out.last = e;
        if (data.at(e.start) != '[')
            continue;
        current.end = e.start;
        out.stretches.push_back(current);
        int const close = data.indexOf(']', e.start);
        bool const closed = close != -1 && close < e.end;
        if (!closed)
            out.wellFormed = false;
        current = Stretch{};
        current.prefix = groupPrefix(data.mid(e.start + 1, (closed ? close : e.end) - e.start - 1));
        current.header = e.start;
        current.begin = e.end;
    }
    current.end = size;
    out.stretches.push_back(current);

    // The keys, each stretch on its own.
    for (Stretch& s : out.stretches) {
        int at = s.begin;
        while (readEntry(data, s.end, at, e)) {
            if (e.equals < 0) {
                if (data.at(e.start) != ';')
                    out.wellFormed = false;
                continue;
            }
            int keyEnd = e.equals;
            while (keyEnd > e.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
                --keyEnd;
            int valueStart = e.equals + 1;
            while (valueStart < e.end && (data.at(valueStart) == ' ' || data.at(valueStart) == '\t'))
                ++valueStart;
            s.lastKey = int(out.keys.size());
            out.keys.push_back(
                KeyLine{s.prefix + unescapedKey(data.mid(e.start, keyEnd - e.start)), e.start, valueStart, e.end});
        }
    }
    return out;
}

// Just past the line end that follows `pos` (or the end of the text).
int pastLineEnd(QByteArray const& data, int pos)
{
    while (pos < data.size() && !isLineEnd(data.at(pos)))
        ++pos;
    if (pos < data.size() && data.at(pos) == '\r')
        ++pos;
    if (pos < data.size() && data.at(pos) == '\n')
        ++pos;
    return pos;
}

// The start of the line that holds the entry starting at `pos`.
int lineStartOf(QByteArray const& data, int pos)
{
    while (pos > 0 && (data.at(pos - 1) == ' ' || data.at(pos - 1) == '\t'))
        --pos;
    return pos;
}

// Whether a line put at `pos` would be glued to a byte-order mark: the
// first line of such a text is read with the mark in front of it.
bool gluedToMark(QByteArray const& data, Reading const& r, int pos)
{
    if (r.mark == 0)
        return false;
    for (int i = 0; i < pos; ++i)
        if (isLineEnd(data.at(i)))
            return false;
    return true;
}

// What must follow the text so that a line added after it is read as an
// entry of its own: a line end (two when the text ends on a '\' that takes
// the first), or nothing. None when the text ends inside quotes.
std::optional<QByteArray> closingOf(QByteArray const& text, Reading const& r, QByteArray const& newline)
{
    if (text.size() <= r.mark)
        return QByteArray();
    if (!r.last.open)
        return isLineEnd(text.back()) ? QByteArray() : newline;
    if (r.last.inQuotes)
        return std::nullopt;
    for (QByteArray const& closing : {newline, newline + newline}) {
        QByteArray const probe = text + closing + "k=v" + newline;
        int pos = r.last.start;
        Entry e;
        if (readEntry(probe, probe.size(), pos, e) && !e.open && e.end < text.size() + closing.size())
            return closing;
    }
    return std::nullopt;
}

// `text` with `line` added as the last key of the stretch `s`, or nothing
// when the stretch has no place for it.
std::optional<QByteArray> withLineIn(QByteArray text, Reading const& r, Stretch const& s, QByteArray const& line,
                                     QByteArray const& newline)
{
    int anchor = -1;
    int anchorStart = -1; // -1: the header
    if (s.lastKey >= 0) {
        anchor = r.keys[size_t(s.lastKey)].end;
        anchorStart = r.keys[size_t(s.lastKey)].start;
    } else if (s.header >= 0) {
        anchor = s.begin;
    } else {
        return std::nullopt;
    }
    int const at = pastLineEnd(text, anchor);
    if (at < text.size())
        return text.insert(at, line + newline);
    if (std::optional<QByteArray> const closing = closingOf(text, r, newline))
        return text + *closing + line + newline;
    // The stretch's last entry runs to the end inside quotes, which would
    // take in anything after it: the line goes before it.
    if (anchorStart < 0)
        return std::nullopt;
    int const before = lineStartOf(text, anchorStart);
    if (gluedToMark(text, r, before))
        return std::nullopt;
    return text.insert(before, line + newline);
}

QByteArray sectionHeader(QString const& section)
{
    if (section.isEmpty())
        return "[General]";
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return "[%" + section.toLatin1() + "]";
    return "[" + escapedKey(section) + "]";
}

// Whether removing `removed` (a key as a look-up spells it) takes the key
// QSettings keeps as `stored`: QSettings removes the key and every key of
// its group, comparing them as it keeps them, letter case included (so
// "View//Mode" belongs to the group "View" but not to "View/Mode", and
// "Viewer/Keep" to neither); removing "" removes every key.
bool removes(QString const& removed, QString const& stored)
{
    if (removed.isEmpty() || stored == removed)
        return true;
    return stored.size() > removed.size() && stored.at(removed.size()) == QLatin1Char('/') &&
           stored.startsWith(removed);
}

bool removesAny(QStringList const& removed, QString const& stored)
{
    for (QString const& key : removed)
        if (removes(key, stored))
            return true;
    return false;
}

// `text` without the lines of the keys that `removed` takes (see removes),
// from the last backwards so that the earlier positions still hold. The
// line glued to a byte-order mark cannot go while another key stays (the
// next line would be glued to it instead); when no key is left and none is
// set after (`mayEmpty`), it goes with the mark, which only says how
// values are read.
std::optional<QByteArray> withoutKeys(QByteArray text, QStringList const& removed, bool mayEmpty)
{
    Reading const r = read(text);
    bool everyKey = mayEmpty;
    for (KeyLine const& line : r.keys)
        everyKey = everyKey && removesAny(removed, line.key);
    for (auto it = r.keys.rbegin(); it != r.keys.rend(); ++it) {
        if (!removesAny(removed, it->key))
            continue;
        if (it->start < r.mark) {
            if (!everyKey)
                return std::nullopt;
            text.remove(0, pastLineEnd(text, it->end));
            continue;
        }
        // The whole line when nothing else is on it, else only the entry
        // (a comment after it stays).
        int const begin = lineStartOf(text, it->start);
        bool const lineStart = begin == 0 || isLineEnd(text.at(begin - 1));
        int end = it->end;
        while (end < text.size() && (text.at(end) == ' ' || text.at(end) == '\t'))
            ++end;
        bool const lineEnd = end == text.size() || isLineEnd(text.at(end));
        if (lineStart && lineEnd)
            text.remove(begin, pastLineEnd(text, end) - begin);
        else
            text.remove(it->start, it->end - it->start);
    }
    return text;
}

std::optional<QByteArray> withValue(QByteArray text, QString const& key, QByteArray const& value)
{
    QByteArray const newline = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    Reading const r = read(text);

    // Every line of the key gets the new value (the reader takes the last
    // one; none of them may say something else), from the last backwards
    // so that the earlier positions still hold.
    bool found = false;
    for (auto it = r.keys.rbegin(); it != r.keys.rend(); ++it) {
        if (it->key != key)
            continue;
        found = true;
        text.replace(it->valueStart, it->end - it->valueStart, value);
    }
    if (found)
        return text;

    // A new key: after the last key of its group's last stretch that has
    // room for it (the top level's: a "[General]" one first), or in a new
    // group.
    int const slash = key.indexOf(QLatin1Char('/'));
    QString const section = slash < 0 ? QString() : key.left(slash);
    QString const prefix = slash < 0 ? QString() : key.left(slash + 1);
    QByteArray const line = escapedKey(slash < 0 ? key : key.mid(slash + 1)) + '=' + value;
    for (auto s = r.stretches.rbegin(); s != r.stretches.rend(); ++s)
        if (s->prefix == prefix && s->header >= 0)
            if (std::optional<QByteArray> done = withLineIn(text, r, *s, line, newline))
                return done;
    if (section.isEmpty()) {
        if (std::optional<QByteArray> done = withLineIn(text, r, r.stretches.front(), line, newline))
            return done;
        // Top-level keys go first, where the reader expects "[General]";
        // after a byte-order mark, which must stay first.
        if (r.mark > 0 && r.stretches.front().lastKey >= 0)
            return std::nullopt;
        QByteArray const block = sectionHeader(section) + newline + line + newline;
        QByteArray const rest = text.mid(r.mark);
        return text.left(r.mark) + block + (rest.isEmpty() ? QByteArray() : newline) + rest;
    }
    QByteArray const block = sectionHeader(section) + newline + line + newline;
    if (std::optional<QByteArray> const closing = closingOf(text, r, newline)) {
        text += *closing;
        if (text.size() > r.mark)
            text += newline;
        return text + block;
    }
    // The text ends inside quotes: the new group goes before the stretch
    // that holds them, the top level taken up again after it.
    Stretch const& last = r.stretches.back();
    if (last.header >= 0)
        return text.insert(lineStartOf(text, last.header), block + newline);
    // (A header may take the place of a line glued to a byte-order mark
    // when that line is no key: the mark alone is a damaged line as well.)
    int const before = lineStartOf(text, r.last.start);
    if (gluedToMark(text, r, before) && r.last.equals >= 0)
        return std::nullopt;
    return text.insert(before, block + newline + sectionHeader(QString()) + newline);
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
            out += QLatin1Char(char(ch));
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (text.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        // The digits are read as a number the way QByteArray reads one
        // (blanks around it, a sign and "0x" included), and that number's
        // low 16 bits are the character: "%-1" is U+FFFF.
        bool ok = false;
        int const code = first + digits <= to ? text.mid(first, digits).toInt(&ok, 16) : 0;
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

std::optional<QByteArray> edited(QByteArray const& text, Edits const& edits)
{
    QStringList removed;
    bool setsAny = false;
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        if (!it.value())
            removed << normalizedKey(it.key());
        else
            setsAny = setsAny || !normalizedKey(it.key()).isEmpty();
    }
    std::optional<QByteArray> out = text;
    if (!removed.isEmpty())
        out = withoutKeys(text, removed, !setsAny);
    for (auto it = edits.constBegin(); it != edits.constEnd() && out; ++it) {
        QString const key = normalizedKey(it.key());
        if (it.value() && !key.isEmpty())
            out = withValue(*out, key, *it.value());
    }
    return out;
}

StoredKeys storedKeys(QByteArray const& text)
{
    Reading const r = read(text);
    StoredKeys out;
    out.wellFormed = r.wellFormed;
    for (KeyLine const& line : r.keys) {
        out.keys << line.key;
        out.spans.emplace_back(line.start, line.end);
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

// What QSettings reads from a settings file: every key as it keeps it,
// the values of those a look-up reaches, and its status once it has read
// them all (a damaged line is found only then).
struct Snapshot {
    QSettings::Status status = QSettings::NoError;
    QStringList keys;
    QMap<QString, QVariant> values;
};

Snapshot snapshotOf(QString const& file)
{
    QSettings const settings(file, QSettings::IniFormat);
    Snapshot out;
    out.keys = settings.allKeys();
    for (QString const& key : out.keys)
        if (!key.isEmpty() && SettingsText::normalizedKey(key) == key)
            out.values.insert(key, settings.value(key));
    out.status = settings.status();
    return out;
}

// QSettings as a fresh reader reads `text`: from a file beside `target`
// under a name no reader of this process has seen, so that nothing it
// remembers of an earlier read of the settings file stands in for it.
// The file is gone again on return; false (the reason in *why) when it
// cannot be written.
bool freshSnapshot(QByteArray const& target, QByteArray const& text, Snapshot& out, QString* why)
{
    QByteArray temporary;
    int const fd = openTemporaryBeside(target, &temporary);
    if (fd < 0) {
        *why = QStringLiteral("cannot write a copy of it to check against: ") + systemReason(errno);
        return false;
    }
    bool const written = VRPC::writeAllTo(fd, text.constData(), size_t(text.size()));
    int const writeError = errno;
    ::close(fd);
    if (written)
        out = snapshotOf(QFile::decodeName(temporary));
    ::unlink(temporary.constData());
    if (!written)
        *why = QStringLiteral("cannot write a copy of it to check against: ") + systemReason(writeError);
    return written;
}

// Two values QSettings read from the same text: equal, or stored alike
// (a value that is not equal to itself, such as a NaN, counts as kept).
bool sameValue(QVariant const& a, QVariant const& b)
{
    if (a == b)
        return true;
    if (a.userType() != b.userType())
        return false;
    QByteArray streamedA;
    QByteArray streamedB;
    QDataStream toA(&streamedA, QIODevice::WriteOnly);
    QDataStream toB(&streamedB, QIODevice::WriteOnly);
    toA << a;
    toB << b;
    return toA.status() == QDataStream::Ok && streamedA == streamedB;
}

// Whether `after` (the new text as QSettings reads it) holds the edits and
// every other key of `before` (the old text read the same way), with its
// value where a look-up reaches it; and is no more damaged than before.
bool readsBackRight(Snapshot const& before, Snapshot const& after, SettingsText::Edits const& edits)
{
    if (after.status != QSettings::NoError && before.status == QSettings::NoError)
        return false;
    QStringList removed;
    QSet<QString> set;
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        QString const key = SettingsText::normalizedKey(it.key());
        if (!it.value()) {
            removed << key;
            continue;
        }
        if (key.isEmpty())
            continue;
        set.insert(key);
        QByteArray encoded;
        auto const value = after.values.constFind(key);
        if (value == after.values.constEnd() || !SettingsText::encodeValue(*value, encoded) ||
            encoded != *it.value())
            return false;
    }
    // Removals come first: a key they take is back only when it is set.
    for (QString const& key : after.keys)
        if (!set.contains(key) && SettingsText::removesAny(removed, key))
            return false;
    auto edited = [&](QString const& key) { return set.contains(key) || SettingsText::removesAny(removed, key); };
    auto unedited = [&edited](QStringList const& keys) {
        QSet<QString> out;
        for (QString const& key : keys)
            if (!edited(key))
                out.insert(key);
        return out;
    };
    if (unedited(before.keys) != unedited(after.keys))
        return false;
    for (auto it = before.values.constBegin(); it != before.values.constEnd(); ++it)
        if (!edited(it.key()) && !sameValue(it.value(), after.values.value(it.key())))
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

// Why this user may not write the settings file `path`, judged as QSettings
// judges it before a save, for the user the program runs as: a file that
// exists must be writable by them (so root may write a read-only one); a
// missing one needs its folder, or the nearest folder above it that
// exists, to take their new files. Empty when it may be written.
QString writeProblem(QString const& path)
{
    std::string const native = QFile::encodeName(path).toStdString();
    if (::faccessat(AT_FDCWD, native.c_str(), F_OK, AT_EACCESS) == 0) {
        if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0)
            return QString();
        return QStringLiteral("it is read-only to this user (%1)").arg(systemReason(errno));
    }
    std::string folder = VRPC::folderOfPath(native);
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0) {
        int const error = errno;
        std::string const above = VRPC::folderOfPath(folder);
        if (error != ENOENT || above == folder)
            return QStringLiteral("its folder \"%1\" cannot be reached (%2)")
                .arg(QFile::decodeName(folder.c_str()), systemReason(error));
        folder = above;
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("\"%1\" stands where its folder would be").arg(QFile::decodeName(folder.c_str()));
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("the folder \"%1\" takes no new files of this user (%2)")
            .arg(QFile::decodeName(folder.c_str()), systemReason(errno));
    return QString();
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
    // The folder that holds the name, and the way to it, before a link at
    // the name is followed: in a folder another user can write, a link
    // there may be theirs, pointing at any file we can write. Missing
    // folders are made owner-only, and only in the user's own folders;
    // nothing at all (nor the lock file) goes where the user's are not.
    std::string foreign;
    if (VRPC::makePrivateFolder(QFile::encodeName(folder).toStdString(), &foreign).empty()) {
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
    // A file this user may not write stays as it is, as QSettings leaves
    // it (root may write any).
    if (existed) {
        QString const denied = writeProblem(QFile::decodeName(native));
        if (!denied.isEmpty()) {
            why = denied;
            return false;
        }
    }
    QString const readsWrong = QStringLiteral("its text could not be changed so that it reads back right");
    std::optional<QByteArray> const edited = SettingsText::edited(old, edits);
    if (!edited) {
        why = readsWrong;
        return false;
    }
    QByteArray const& text = *edited;
    if (text == old && (existed || text.isEmpty()))
        return true; // nothing changes; no file is made for nothing

    // Readers that judge by size and modification time (QSettings in any
    // process) must see the change even when the old file is just as long
    // and was written within the same millisecond; and the new file must
    // read back as the edits say before it may replace the old one, both
    // texts read afresh.
    QString refused; // the check's own reason, given as it is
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
        Snapshot before;
        if (existed && !freshSnapshot(native, old, before, &refused))
            return refused;
        // The edit was made on the writer's own reading of the old text,
        // which must find the keys QSettings finds.
        QStringList ownKeys = SettingsText::storedKeys(old).keys;
        ownKeys.sort();
        ownKeys.removeDuplicates();
        if (ownKeys == before.keys && readsBackRight(before, snapshotOf(QFile::decodeName(temp)), edits))
            return QString();
        return refused = readsWrong;
    };
    QString const reason = replaceFileWhole(QFile::decodeName(native), text, checked);
    if (!reason.isEmpty()) {
        why = !refused.isEmpty() ? refused : QStringLiteral("cannot write it: ") + reason;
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

bool SettingsFile::isWritable() const { return m_writable && writeProblem(m_file).isEmpty(); }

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
    // As QSettings removes: the key and every key of its group, and every
    // key when it is empty.
    QString const removed = SettingsText::normalizedKey(key);
    QMap<QString, Change> changes;
    for (QString const& stored : allKeys())
        if (SettingsText::removes(removed, stored))
            changes.insert(stored, std::nullopt);
    if (changes.isEmpty())
        return;
    SettingsText::Edits edits;
    edits.insert(removed, std::nullopt);
    save(edits, changes);
}

void SettingsFile::clear() { remove(QString()); }

void SettingsFile::save(SettingsText::Edits const& edits, QMap<QString, Change> const& changes)
{
    QString error;
    bool saved = false;
    // A file this user cannot write (not a regular file, or read-only to
    // them) is said once; every other failure each time it happens. A file
    // in a folder that is not the user's own was said when it was skipped.
    if (!m_foreignFolder)
        error = m_writable ? writeProblem(m_file) : QStringLiteral("it is not a regular file");
    bool const unwritable = m_foreignFolder || !error.isEmpty();
    if (!unwritable)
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
    if (m_foreignFolder || (unwritable && std::exchange(m_toldUnwritable, true)))
        return;
    report(QStringLiteral("Settings not saved to \"%1\": %2; this run goes on with the values it has")
               .arg(m_file, error));
}

} // namespace Selvo
