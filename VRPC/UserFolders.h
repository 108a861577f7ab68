#pragma once
// The user's own folders, and the checks that keep log lines out of places
// another local user prepared: a log folder someone else made first (in a
// shared temporary folder, say), a symbolic link planted at a log's name,
// or a file of that name that belongs to someone else.
//
// Plain C library only: the link, the plug-ins and the filter application's
// Qt layers all use these, so every program agrees on one home folder.

#include <cstddef>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace Selvo {
namespace VRPC {

// The user's home folder: $HOME when it holds an absolute path, else the
// home folder of the user's password entry, else the system temporary
// folder ($TMPDIR when absolute, else "/tmp"). Never empty; no trailing '/'
// unless it is "/" itself.
std::string userHomeFolder();

// Empty when `folder` may hold this user's private files, else why not:
// after resolving links it must be a folder owned by this user that no
// other user can write, and every folder above it must belong to this user
// or to root and be writable by nobody else (a sticky folder such as /tmp
// counts as safe: nobody can move another's entries in it). The way as it
// is looked up, link by link, must pass the same: the links on it belong
// to this user or to root, and every folder an entry is looked up in,
// also one a link leads into, is writable by nobody else. So no other
// user can swap the folder, or any folder or link on its way, after the
// check. A folder that is not there yet is refused with the reason of the
// nearest folder on its way that is there, when that one may not take the
// user's new folders (see makePrivateFolder).
//
// Writable by others counts the named entries of a folder's POSIX access
// ACL too: a named user other than this one (root aside), or a named group
// that does not hold this user alone (by the rule below), whose entry the
// ACL's mask lets write.
//
// A folder its group may write counts as unwritable by others when that
// group holds this user alone: no other user is listed in it or has it as
// primary group (the private group each user gets on Debian and Ubuntu,
// whose logins' umask 002 makes folders such as ~/.config mode 0775). A
// group without users, or one whose members cannot be told because the
// user or group database cannot be read, is refused. This is the one rule
// for the user's own folders: the link's logs, the filter application's log
// and its settings all go by it.
std::string privateFolderProblem(const std::string& folder);

// The folder `folder` resolves to when privateFolderProblem() has nothing
// against it, else empty with the reason in *why (when given).
std::string privateFolder(const std::string& folder, std::string* why = nullptr);

// privateFolder() for a folder whose missing folders are made first, each
// with mode 0700, but only when the nearest folder on its way that is
// there may take them: it passes privateFolder(), or it is root's and
// nobody else may write it or it is sticky (as /tmp), with the way to it
// as privateFolder() wants it. Nothing is made in another user's folder (a
// run as root with another user's HOME leaves nothing of root's in that
// home). Each folder made is checked with privateFolder() too, and the
// making stops at the first that fails. The resolved folder, else empty
// with the reason in *why (when given).
std::string makePrivateFolder(const std::string& folder, std::string* why = nullptr);

// Opens the log file `path` for appending, creating it with mode 0600 when
// it is missing. Refused (-1, the reason in *why when given) when its folder
// is not private (see above), when the name is a symbolic link or anything
// but a regular file, when the file belongs to another user or has more
// than one name (a hard link to someone's file). Never blocks on a FIFO.
// The descriptor is close-on-exec and blocking.
int openOwnLogFile(const std::string& path, std::string* why = nullptr);

// openOwnLogFile() for the file `leaf` in `realFolder`, a folder that
// privateFolder() has already resolved and accepted: only the checks on the
// file itself, cheap enough for every line. No other user can change that
// folder or any above it, so the earlier check still holds.
int openOwnLogFileIn(const std::string& realFolder, const std::string& leaf, std::string* why = nullptr);

// Writes all `size` bytes at `data` to `fd`, going on after a signal or a
// short write. False with errno set when a write fails, or with EIO when a
// write takes nothing (so a stuck descriptor cannot hold the caller in a
// loop).
bool writeAllTo(int fd, const void* data, std::size_t size);

// The folder that holds `path`: "." for a bare name, "/" for a name at the
// root, else all before the last '/'.
std::string folderOfPath(const std::string& path);

// The name after the last '/' of `path` (all of it when there is none).
std::string leafOfPath(const std::string& path);

// Why a file was not opened.
enum class FileProblem {
    None,
    CannotOpen,    // the open failed; errno says why
    CannotExamine, // its status could not be had (fstat); errno says why
    NotRegular,    // a FIFO, a device, a folder...: the status says which
    Link,          // a symbolic link, which is not followed
    OtherUser,     // it belongs to another user (the status says who)
    SecondName,    // it has more than one name: a hard link to someone's file
};

// Opens `path` for reading without ever waiting on what is there (the open
// of a FIFO waits for a writer) and keeps it only when it is a regular
// file: then its descriptor, close-on-exec and blocking again, with `st`
// describing it and `problem` None. Otherwise -1, with `problem` saying
// why (errno and `st` as told there).
int openRegularFile(const std::string& path, struct stat& st, FileProblem& problem);

// Why the file that `st` describes (from lstat or fstat) may not take our
// lines: Link, NotRegular, OtherUser or SecondName, in that order; None for
// a regular file of this user's own with one name.
FileProblem ownFileProblem(const struct stat& st);

// Opens `path` for appending, made with `mode` when it is missing, never
// following a link at its name and never waiting on a FIFO: its descriptor,
// close-on-exec and blocking, when it is a file of this user's own (see
// ownFileProblem), with `st` describing it and `problem` None. Otherwise -1
// with `problem` saying why: CannotOpen or CannotExamine (errno says why;
// ENXIO for a FIFO no one reads), Link, or what ownFileProblem found.
int openOwnFileToAppend(const std::string& path, mode_t mode, struct stat& st, FileProblem& problem);

// As openOwnFileToAppend, for a file that is there already, which is
// neither made nor emptied nor appended to: the check of a file that is to
// be replaced whole. A missing file is CannotOpen with errno ENOENT.
int openOwnFileThere(const std::string& path, struct stat& st, FileProblem& problem);

// What a file of mode `mode` that is not a regular file is, as a message
// names it: "a folder", "a FIFO", "a socket", "a character device", "a
// block device", else "not a regular file".
std::string fileKindName(mode_t mode);

} // namespace VRPC
} // namespace Selvo
