#pragma once
// What the command-line program needs from the console it runs in, per
// platform: UTF-8 output a console shows as written, and Ctrl-C as a request
// to stop rather than the end of the process.
//
// Thread safety: call both from main() before any other thread writes or
// reads the flag; the handler may set the flag from any thread (on Windows it
// runs on a thread of its own).

#include <atomic>
#include <string>
#include <vector>

namespace Cli {

// Windows: the console shows our UTF-8 ("Gerät") instead of reading the bytes
// in its OEM code page. Output to a file or pipe is UTF-8 everywhere anyway.
void prepareConsoleOutput();

// The program's arguments (without the program name) in UTF-8. Windows
// passes main() its arguments in the ANSI code page, which cannot hold every
// file name ("日本" on a German system), so they are read as UTF-16 there.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Whether standard error is an interactive terminal (a console on Windows),
// and how many columns it has (80 when it cannot tell).
bool standardErrorIsTerminal();
int terminalColumns();

// The first Ctrl-C (or Ctrl-Break) sets `interrupted`; a second one ends the
// process at once, as the default would. For the scan, which writes nothing.
void installInterruptHandler(std::atomic<bool>& interrupted);

// For the commands that write: every Ctrl-C, SIGTERM and SIGHUP only asks the
// command to stop (`stop`), so that the write on the line finishes and the
// outcome of every write is reported and journalled; `firstSignal` keeps the
// number of the first one, for the exit status 128 + it. On Windows Ctrl-C
// and Ctrl-Break count as SIGINT (2); closing the console as SIGHUP (1);
// logging off and shutting down as SIGTERM (15). Windows ends the process
// when the handler of those three returns, so it waits (a few seconds at
// most, what Windows grants) until commandFinished() is called.
void installStopHandler(std::atomic<bool>& stop, std::atomic<int>& firstSignal);

// The command's outcome is reported and its journal written: a handler
// waiting for that (closing the console on Windows) may let the process end.
void commandFinished();

}  // namespace Cli
