// Runs a program whose writes really fail: on a small tmpfs that is full (or
// has only a few pages left) in a private mount namespace, under a
// file-size limit, or with the failing-file shim making the flush to the
// disk or the close of a new file report a lost write. The files of a seed folder are on the disk before the run
// (the "earlier" files the program must not spoil); afterwards the disk's
// files are copied out, so a test can compare them byte for byte and see
// what was left behind.
// For a program started as a child; SmallTmpfs.h gives code of the test
// process itself (in a forked child) the small file system instead.
#pragma once

#include "FailingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace TestSupport {

// How the writes fail.
struct WriteFailure {
    // FailedSync, FailedClose: the flush to the disk (fsync) or the close of
    // every new hidden file in the disk's folder (a temporary file,
    // ".<name>.<random>") fails with EIO, as a network file system reports
    // a write it lost.
    enum Kind { FullDisk, FileSizeLimit, FailedSync, FailedClose } kind = FullDisk;
    // FullDisk: bytes left free on the disk (whole pages); FileSizeLimit:
    // the limit in bytes.
    qint64 bytes = 0;
    // FileSizeLimit only: SIGXFSZ ignored by the caller (as a careful caller
    // does), else left at its default, which kills a program that does not
    // ignore it itself.
    bool ignoreSigxfsz = true;
    QString describe() const
    {
        if (kind == FullDisk)
            return bytes == 0 ? QStringLiteral("full disk") : QStringLiteral("disk with %1 bytes free").arg(bytes);
        if (kind == FailedSync)
            return QStringLiteral("a flush to the disk that reports a lost write");
        if (kind == FailedClose)
            return QStringLiteral("a close that reports a lost write");
        return QStringLiteral("file-size limit of %1 bytes, SIGXFSZ %2")
            .arg(bytes)
            .arg(ignoreSigxfsz ? QStringLiteral("ignored") : QStringLiteral("default"));
    }
    // The system's reason a program gives for the failed write.
    QString reason() const
    {
        return QString::fromLocal8Bit(std::strerror(kind == FullDisk ? ENOSPC : kind == FileSizeLimit ? EFBIG : EIO));
    }
};

struct DiskOutcome {
    bool ran = false;   // false: the disk could not be made (see why)
    QString why;
    int exitCode = -1;  // -1: killed by a signal
    QString errors;     // the program's stderr
    std::map<QString, QByteArray> files; // name -> bytes, on the disk after the run
};

// Runs `program args` with `{disk}` in the arguments replaced by the disk's
// folder. A file-size limit applies to the whole command, or, where an
// argument is `{limit}`, only to what follows it (a program started by a
// wrapper that must not be limited itself, such as xvfb-run). `work` is a
// scratch folder of the test's own.
inline DiskOutcome runWithFailingWrites(const QString& work, const QString& seed, const WriteFailure& failure,
                                        const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    DiskOutcome outcome;
    const QString disk = work + QStringLiteral("/disk");
    const QString after = work + QStringLiteral("/after");
    QDir(disk).removeRecursively();
    QDir(after).removeRecursively();
    QDir().mkpath(disk);
    QDir().mkpath(after);
    // The program itself, with the failing-file shim preloaded where asked.
    QStringList invocation{program};
    if (failure.kind == WriteFailure::FailedSync || failure.kind == WriteFailure::FailedClose) {
        // The shim compares the paths the system gives for open files.
        const QString hidden = QFileInfo(disk).canonicalFilePath() + QStringLiteral("/.*");
        invocation = QStringList{QStringLiteral("env")};
        for (const std::string& word :
             failingFileEnvironment(hidden.toStdString(), failure.kind == WriteFailure::FailedSync ? "fsync" : "close"))
            invocation << QString::fromStdString(word);
        invocation << program;
    }
    QStringList command;
    bool limitInside = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("{limit}")) {
            limitInside = true;
            if (failure.kind == WriteFailure::FileSizeLimit)
                command << QStringLiteral("prlimit") << QStringLiteral("--fsize=%1").arg(failure.bytes)
                        << QStringLiteral("--");
            continue;
        }
        command << QString(arg).replace(QStringLiteral("{disk}"), disk);
    }

    // The disk is 1 MB; the filler takes every page but the ones asked to
    // stay free. Exit 90 means the namespace or the mount was refused.
    const QString script = QStringLiteral(
        "disk=$1 seed=$2 after=$3 mode=$4 bytes=$5 ignore=$6 wrap=$7; shift 7\n"
        "if [ \"$mode\" = disk ]; then\n"
        "  mount -t tmpfs -o size=1m velmora-test \"$disk\" || exit 90\n"
        "fi\n"
        "cp -a \"$seed\"/. \"$disk\"/ || exit 91\n"
        "if [ \"$mode\" = disk ]; then\n"
        "  cat /dev/zero > \"$disk/.filler\" 2>/dev/null\n"
        "  [ \"$bytes\" -gt 0 ] && { truncate -s -\"$bytes\" \"$disk/.filler\" || exit 91; }\n"
        "  \"$@\" 2> \"$after/.stderr\"; status=$?\n"
        "  rm -f \"$disk/.filler\"\n"
        "elif [ \"$mode\" = limit ]; then\n"
        "  [ \"$ignore\" = 1 ] && trap '' XFSZ\n"
        "  if [ \"$wrap\" = 1 ]; then\n"
        "    prlimit --fsize=\"$bytes\" -- \"$@\" 2> \"$after/.stderr\"; status=$?\n"
        "  else\n"
        "    \"$@\" 2> \"$after/.stderr\"; status=$?\n"
        "  fi\n"
        "else\n"
        "  \"$@\" 2> \"$after/.stderr\"; status=$?\n"
        "fi\n"
        "cp -a \"$disk\"/. \"$after\"/ || exit 91\n"
        "echo $status > \"$after/.status\"\n");
    QStringList shellArgs;
    QString shell = QStringLiteral("sh");
    if (failure.kind == WriteFailure::FullDisk) {
        shell = QStringLiteral("unshare");
        shellArgs << QStringLiteral("-m") << QStringLiteral("--propagation") << QStringLiteral("private")
                  << QStringLiteral("sh");
    }
    shellArgs << QStringLiteral("-c") << script << QStringLiteral("sh") << disk << seed << after
              << (failure.kind == WriteFailure::FullDisk        ? QStringLiteral("disk")
                  : failure.kind == WriteFailure::FileSizeLimit ? QStringLiteral("limit")
                                                                : QStringLiteral("shim"))
              << QString::number(failure.bytes) << (failure.ignoreSigxfsz ? QStringLiteral("1") : QStringLiteral("0"))
              << (limitInside ? QStringLiteral("0") : QStringLiteral("1")) << invocation << command;
    QProcess shellProcess;
    shellProcess.start(shell, shellArgs);
    if (!shellProcess.waitForStarted()) {
        outcome.why = shell + QStringLiteral(" cannot be started");
        return outcome;
    }
    if (!shellProcess.waitForFinished(timeoutMs)) {
        shellProcess.kill();
        shellProcess.waitForFinished();
        outcome.why = QStringLiteral("the run did not end within %1 ms").arg(timeoutMs);
        outcome.ran = true;
        return outcome;
    }
    const QString shellErrors = QString::fromLocal8Bit(shellProcess.readAllStandardError());
    if (shellProcess.exitCode() == 90) {
        outcome.why = QStringLiteral("a tmpfs cannot be mounted in a private mount namespace here "
                                     "(needs root or CAP_SYS_ADMIN): ") + shellErrors;
        return outcome;
    }
    QFile status(after + QStringLiteral("/.status"));
    if (!status.open(QIODevice::ReadOnly)) {
        outcome.why = QStringLiteral("the disk could not be prepared: ") + shellErrors;
        return outcome;
    }
    outcome.ran = true;
    const int code = status.readAll().trimmed().toInt();
    // sh reports a program ended by signal N as 128 + N.
    outcome.exitCode = code > 128 ? -1 : code;
    QFile errors(after + QStringLiteral("/.stderr"));
    if (errors.open(QIODevice::ReadOnly))
        outcome.errors = QString::fromLocal8Bit(errors.readAll());
    const QDir afterDir(after);
    for (const QString& name : afterDir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot)) {
        if (name == QLatin1String(".status") || name == QLatin1String(".stderr"))
            continue;
        QFile file(afterDir.filePath(name));
        outcome.files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not a file>");
    }
    return outcome;
}

// The names on the disk after a run, in order, between spaces.
inline std::string namesOnDisk(const DiskOutcome& run)
{
    QStringList list;
    for (const auto& file : run.files)
        list << file.first;
    return list.join(QLatin1Char(' ')).toStdString();
}

} // namespace TestSupport
