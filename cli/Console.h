#pragma once
// What the command-line program needs from the console it runs in, per
// platform: UTF-8 output a console shows as written, and Ctrl-C as a request
// to stop rather than the end of the process.
//
// Thread safety: call both from main() before any other thread writes or
// reads the flag; the handler may set the flag from any thread (on Windows it
// runs on a thread of its own).

#include <atomic>

namespace Cli {

// Windows: the console shows our UTF-8 ("Gerät") instead of reading the bytes
// in its OEM code page. Output to a file or pipe is UTF-8 everywhere anyway.
void prepareConsoleOutput();

// The first Ctrl-C (or Ctrl-Break) sets `interrupted`; a second one ends the
// process at once, as the default would.
void installInterruptHandler(std::atomic<bool>& interrupted);

}  // namespace Cli
