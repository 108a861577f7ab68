#pragma once
// The master side's child process: the link's shared name, the filter
// application inside the plug-in's own bundle, and its launch, liveness and
// end.
//
// Bundle layout on this platform (both plug-ins):
//   <Plugin bundle>/Contents/...                      the plug-in module
//   <Plugin bundle>/Contents/Info.plist               bundle values (XML plist)
//   <Plugin bundle>/Contents/Resources/VelmoraVideoMain.app/
//       Contents/Linux-x86-64/VelmoraVideoMain        the filter application
// The plug-in finds its bundle from the file of its own loaded module (as the
// kernel lists it, so always absolute): the folder above the nearest
// enclosing "Contents" folder.

#include "Platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Selvo {
namespace VThunk {

// Size of the shared-name buffer, terminating zero included.
constexpr std::size_t kSharedNameBytes = 1024;
// Most bytes of the child's executable path.
constexpr std::size_t kChildPathBytes = 2048;

// Identifier of the plug-in bundles (the same in all three deliverables).
extern const char* const bundle_id;
// The filter application's bundle, relative to the plug-in bundle.
extern const char* const child_name;
// The filter application's executable, relative to its own bundle.
extern const char* const child_executable;
extern const char* const effect_name;   // "SELVO Velmora Video"
extern const char* const product_name;  // "Velmora Video"
extern const char* const app_name;      // "VelmoraVideo"

// The launched child (0 when none).
extern std::atomic<VRPC::ProcessHandle> thunkChild;

// The shared name: a folder (SELVO_RPC_DIR, else TMP, else TEMP, else "/tmp/";
// an empty variable counts as unset) plus a fresh unpredictable leaf. Built
// once per process; never longer than kSharedNameBytes - 1. When the folder
// from the environment leaves no room, an error line is written and "/tmp/"
// is used instead; standard error says so too, once per process, with the
// folder, its variable and the longest folder that fits.
std::string sharedName();
// Forgets the shared name; the next sharedName() builds a new one.
void resetSharedName();

// The folder of this module's bundle (empty when the module is not inside
// one).
std::string SelfBundle();
// Looks up this module's file now, once for the process (the link calls it
// before it starts any thread of its own).
void primeSelfBundle();
// The bundle that holds the module at `modulePath` (empty when none).
std::string bundleOfModule(const std::string& modulePath);
// Makes SelfBundle() answer `bundlePath` instead of the module's own bundle
// (an empty text restores the module's own); for tests and tools.
void setSelfBundleOverride(const std::string& bundlePath);

// The filter application's executable inside `bundlePath` (empty when the
// bundle path is empty or the result would exceed kChildPathBytes - 1).
std::string childNameIn(const std::string& bundlePath);
// The filter application's executable inside this module's bundle.
std::string childName();

// Launches the filter application with shared name, link log path and server
// log path, unless a child is known; true when the child runs. Throws
// std::runtime_error "Main module '<path>' not found!" when the executable is
// missing, and the launch error when the launch fails.
bool initChild();
// A child is known and runs.
bool childIsRunning();
// Terminates a running child (reaping it) and forgets it.
void doneChild();
// Compares the process number of the handshake reply with the launched
// child's; on a difference the launched child is kept. Returns whether they
// agree.
bool setChildPID(std::uint64_t pid);
// The child's process number, 0 when none.
std::int64_t getChildPID();
// How the known child ended, as waitpid() reports it; -1 while it runs or
// when no child is known.
int childExitStatus();
// How the known child ended, in words ("killed by signal 9 (SIGKILL)",
// "exit status 3"), collecting it when it has just ended; empty while it
// runs, when no child is known, or when it ended cleanly (status 0): the
// filter application does that when its link goes down, which then is the
// cause, not its end.
std::string childEndInWords();
// This process's number as eight upper-case hexadecimal digits.
std::string pidAsString();

} // namespace VThunk
} // namespace Selvo
