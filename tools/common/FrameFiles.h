// PNG frames of the painting tools: the up-front check of a run's frames,
// handing each frame to the painting as it was checked, and writing a
// painting so that no reader ever sees half of it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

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
    QString path;
    std::string what;
};

// What a road asks of a run's frames besides being complete PNG images.
struct RunRules {
    // Where the painting of a frame goes.
    std::function<QString(const std::string &)> targetOf;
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

    // Checks every frame: a PNG image of a size the road carries that
    // decodes completely; no two paintings go to the same file; and no
    // painting or other output is the same file as a listed frame (files
    // are compared, not their names, so links and ".." do not slip past).
    // Says "checking N frames" on standard output once this takes more than
    // a moment. Returns the first problem as one line ("<frame>: <why>"),
    // or empty when all is well or `keepGoing` said no.
    std::string check(const std::vector<std::string> &frames, const RunRules &rules);

    // The size of a checked frame.
    QSize size(std::size_t index) const { return frames_[index].size; }

    // The image of a checked frame, for its painting, once. It is the one
    // decoded by the check, or decoded again from a file whose bytes are
    // still those the check read. Null when it is not (`why` says so) or
    // when `keepGoing` said no (`why` empty).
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

// Writes `image` as PNG into a temporary file in the folder of `path` and
// renames it to `path` only when it is complete and `keep()` still holds;
// otherwise the temporary file goes and whatever `path` held stays as it
// was. The PNG library's complaint about a write that failed or was
// stopped stays off standard error; `error` says why.
SaveResult savePng(const QImage &image, const QString &path, const std::function<bool()> &keep,
                   std::string *error);

} // namespace Tools
} // namespace Selvo
