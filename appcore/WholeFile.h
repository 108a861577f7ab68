#pragma once

// Replacing a file that someone keeps (a picture, an icon the build embeds)
// so that it is either the new bytes, all of them, or the earlier file,
// untouched: never an empty or cut-off file when the disk fills or a
// file-size limit is reached.

#include <QByteArray>
#include <QString>

class QIODevice;

#include <functional>

namespace Selvo {

// Writes `bytes` to a new file beside `path`, checks every write, syncs and
// closes it, and only then renames it over `path`. On failure nothing is put
// in place, the new file is removed, and the system's reason ("No space left
// on device", "File too large") comes back; an empty string means done.
// A file already at `path` lends the new one its permissions; a symbolic
// link there is replaced itself, never followed.
//
// `beforeRename`, when given, is asked last, with the new file complete and
// closed under its temporary name (`temporary`): it may look at the file or
// touch it, and an answer that is not empty stops the replacement with that
// answer as the reason. Once in place, the folder is synced too, so the new
// name survives a crash of the machine.
//
// A program that may run under a file-size limit ignores SIGXFSZ, so that a
// write past the limit fails here (EFBIG) instead of killing it half-way.
QString replaceFileWhole(const QString& path, const QByteArray& bytes,
                         const std::function<QString(const QByteArray& temporary)>& beforeRename = {});

// replaceFileWhole with what `encode` writes into memory (a picture saved
// as PNG, say), so that nothing reaches the disk before the encoding is
// complete. `encode` gets a device open for writing and returns false when
// it fails; `notEncoded` is then the reason, and nothing is written.
QString replaceFileWithEncoded(const QString& path, const std::function<bool(QIODevice* device)>& encode,
                               const QString& notEncoded);

// Makes a new, empty file beside `target` that no one else has, for the
// bytes that are to replace it: hidden (".<name>.xxxxxx"), its name cut
// short where the folder's longest name asks for it, and never inside a
// UTF-8 character (a folder that checks its names refuses half of one).
// Returns its descriptor, open for writing and closed on exec, with its
// name in `temporary`; -1 with errno set when none can be made (EISDIR when
// `target` names no file).
int openTemporaryBeside(const QByteArray& target, QByteArray* temporary);

} // namespace Selvo
