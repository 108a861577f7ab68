#pragma once

// Replacing a file that someone keeps (a picture, an icon the build embeds)
// so that it is either the new bytes, all of them, or the earlier file,
// untouched: never an empty or cut-off file when the disk fills or a
// file-size limit is reached.

#include <QByteArray>
#include <QString>

namespace Selvo {

// Writes `bytes` to a new file beside `path`, checks every write, syncs and
// closes it, and only then renames it over `path`. On failure nothing is put
// in place, the new file is removed, and the system's reason ("No space left
// on device", "File too large") comes back; an empty string means done.
// A file already at `path` lends the new one its permissions; a symbolic
// link there is replaced itself, never followed.
//
// A program that may run under a file-size limit ignores SIGXFSZ, so that a
// write past the limit fails here (EFBIG) instead of killing it half-way.
QString replaceFileWhole(const QString& path, const QByteArray& bytes);

// Writes all of `bytes` to the open descriptor `fd`, going on after short
// writes and interruptions. Returns false with errno set (EIO when a write
// takes nothing) as soon as a write fails.
bool writeAllBytes(int fd, const QByteArray& bytes);

} // namespace Selvo
