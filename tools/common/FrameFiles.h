// PNG frames of the painting tools: the up-front check of a run's frames,
// handing each frame to the painting as it was checked, and writing a
// painting so that no reader ever sees half of it.
//
// Paths are the bytes the user gave, never decoded and encoded again: a
// name in another encoding than the locale's (Latin-1 on a UTF-8 system)
// reaches the system as it was typed.
#pragma once

#include "VRPC/UserFolders.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Selvo {
namespace Tools {

// Decoded frames kept from the check for the painting, at most this many
// bytes together; the others are decoded again when their turn comes.
constexpr std::size_t kKeptFrameBytes = std::size_t(256) << 20;

// A file a run writes besides its paintings, and what it is ("the log").
struct OtherOutput {
    std::string path;
    std::string what;
};

// What a road asks of a run's frames besides being complete PNG images.
struct RunRules {
    // Where the painting of a frame goes.
    std::function<std::string(const std::string &)> targetOf;
    // The folder the paintings go to (made after the check when it is not
    // there yet).
    std::string outputFolder;
    // Why a frame of this size cannot travel this road, or empty; asked with
    // the size from the frame's header, before its pixels are decoded.
    std::function<std::string(const QSize &)> sizeProblem;
    // Files the run writes besides the paintings.
    std::vector<OtherOutput> otherOutputs;
    // Looked at between frames and inside a long decode: false ends the
    // work at once (a stop signal).
    std::function<bool()> keepGoing;
};

// The frames of a run, checked once before anything is written and then
// handed to the painting one by one, each exactly as it was checked.
class CheckedFrames {
public:
    explicit CheckedFrames(std::size_t keptBytes = kKeptFrameBytes) : keptBytes_(keptBytes) {}

    // Checks every frame: a regular file (a FIFO, a device or a socket is
    // refused before anything could block on it) holding a PNG image of a
    // size the road carries that decodes completely; no two paintings go to
    // the same file, nor to two names the output folder does not tell apart
    // (a folder that ignores letter case); no painting or other output is
    // the same file as a listed frame (files are compared, not their names,
    // so links and ".." do not slip past); an other output that is there
    // already is a regular file of its own (not a link); and the output
    // folder is the user's or writable by nobody else.
    // Says "checking N frames" on standard output once this takes more than
    // a moment. Returns the first problem as one line ("<frame>: <why>"),
    // or empty when all is well or `keepGoing` said no.
    std::string check(const std::vector<std::string> &frames, const RunRules &rules);

    // The size of a checked frame.
    QSize size(std::size_t index) const { return frames_[index].size; }

    // The image of a checked frame, for its painting, once. It is the one
    // decoded by the check, or decoded again from a file whose bytes are
    // still those the check read. Null when it is not or when there is not
    // memory enough to decode it (`why` says so), or when `keepGoing` said
    // no (`why` empty).
    QImage take(std::size_t index, std::string *why);

private:
    struct Frame {
        std::string path;
        QSize size;
        QByteArray digest; // of the file's bytes as the check read them
        QImage kept;       // the decoded image, while the budget allows
    };

    std::size_t keptBytes_;
    std::function<bool()> keepGoing_;
    std::vector<Frame> frames_;
};

enum class SaveResult {
    Written, // the picture is in place under its name
    Failed,  // it could not be written; `error` says why
    Stopped, // `keep` said no once it was written: nothing was put in place
};

// Gives the new file `fd`, made to replace the file `earlier` describes,
// that file's permissions, and its owner and group as far as this process
// may give them (a user who is not root keeps a group they are in), so
// that a replaced file is still the user's as they left it.
void keepPermissionsOf(const struct stat &earlier, int fd);

// Writes `image` as PNG into a temporary file in the folder of `path` and
// renames it to `path` only when every byte has reached the file (each
// write, the flush to the disk and the close succeeded) and `keep()` still
// holds; otherwise the temporary file goes and whatever `path` held keeps
// every byte. The rename replaces the name itself: a symbolic link there is
// replaced, never followed, and something that is neither a regular file
// nor a link is left alone (the save fails). A picture that replaces a
// file keeps that file's permissions, owner and group (keepPermissionsOf);
// a new one has those the umask leaves. The temporary name stays within the
// folder's longest name. The PNG library's complaint about a write that
// failed or was stopped stays off standard error; `error` says why, with
// the system's reason ("No space left on device").
SaveResult savePng(const QImage &image, const std::string &path, const std::function<bool()> &keep,
                   std::string *error);

// The last part without its last extension, as a painting is named after
// its frame ("a.b" of "x/a.b.png").
std::string baseNameOf(const std::string &path);
// `leaf` in `folder`.
std::string pathIn(const std::string &folder, const std::string &leaf);
// `path` made absolute from the working folder, with ".", empty parts and
// a ".." with what precedes it taken out, as QDir::cleanPath does.
std::string absolutePath(const std::string &path);
// Why a file the run writes besides its paintings (the log) may not be
// written into what is there already, as the user reads it: `problem` from
// VRPC::ownFileProblem or VRPC::openOwnFileToAppend; empty for None and for
// a failed open or status, which are no fault of what is there.
std::string otherOutputProblem(VRPC::FileProblem problem);

// Why the paintings may not go into `folder`, or empty: a folder of
// another user that others may write into (someone there could plant a
// link where a painting or the log goes). Nothing to say of a folder that
// is not there yet.
std::string outputFolderProblem(const std::string &folder);
// Makes `folder` and the folders above it that are missing; false with the
// system's reason in `why` when it cannot. With `made`, each folder made
// here is added to it, the highest first.
bool makeFolders(const std::string &folder, std::string *why, std::vector<std::string> *made = nullptr);
// Removes the folders `made` listed (the highest first), the deepest first,
// each only while it is empty: what a run refused before it painted made
// goes again, and nothing that anyone put into them since.
void removeMadeFolders(const std::vector<std::string> &made);
// Makes the output folder `folder` and asks again whether the paintings
// may go there (someone may have made it first): the line that says why
// not, with the exit status in `status` (1: it cannot be made; 2: it is
// not a folder to write in), or empty when it is ready. `made` as for
// makeFolders.
std::string readyOutputFolder(const std::string &folder, int *status, std::vector<std::string> *made = nullptr);

// Why a frame of `size` failed for want of memory (or of a thread for its
// painting, which `detail` then names): "not enough memory for a WxH
// frame", with " (detail)" when there is one.
std::string notEnoughMemoryFor(const QSize &size, const std::string &detail);

} // namespace Tools
} // namespace Selvo
