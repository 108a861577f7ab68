// PNG frames of the painting tools: the up-front check of a frame, and
// writing a painting so that no reader ever sees half of it.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace Selvo {
namespace Tools {

// Why a frame cannot be painted at all, or empty when it is a PNG image
// that decodes completely (a file cut off in its pixel data is refused
// here, not halfway through a run). The PNG library's own complaints are
// kept off standard error.
std::string frameProblem(const std::string &path);

// Checks a whole run's frames before anything starts: each must pass
// frameProblem(), no two may be written to the same file, and no painting
// may replace the frame it is made from (a frame inside the output folder).
// `targetOf` gives the file a frame's painting goes to. Returns the first
// problem as one line ("<frame>: <why>"), or empty when all is well.
std::string checkFrames(const std::vector<std::string> &frames,
                        const std::function<QString(const std::string &)> &targetOf);

enum class SaveResult {
    Written, // the picture is in place under its name
    Failed,  // it could not be written; `error` says why
    Stopped, // `keep` said no once it was written: nothing was put in place
};

// Writes `image` as PNG into a temporary file in the folder of `path` and
// renames it to `path` only when it is complete and `keep()` still holds;
// otherwise the temporary file goes and whatever `path` held stays as it
// was.
SaveResult savePng(const QImage &image, const QString &path, const std::function<bool()> &keep,
                   std::string *error);

} // namespace Tools
} // namespace Selvo
