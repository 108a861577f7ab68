#pragma once

// The filter application's process: the Qt side, the About dialog, the main
// loop's hook and the server run.

namespace Selvo {
namespace VRPC {

// Creates the Qt side once (logger, application object); does nothing when
// an application object exists. With no display at all the offscreen
// platform is used and About requests are answered at once.
void vrpc_init_gui();
// Deletes the application object if one exists.
void vrpc_done_gui();
// Shows the About dialog modally (main thread only). While the server runs
// it closes by itself when the link shuts down or the host ends.
void showAbout();
// The main loop's hook: shows a requested About dialog and, once it has
// closed, answers every request that waited for it.
void vrpc_throttle();

// The whole process: exit code 0 after serving, 1 after the About-only
// mode (fewer than three arguments), 2 when the link cannot be opened.
int server_main(int argc, char** argv);

} // namespace VRPC
} // namespace Selvo
