#pragma once
// The command line of the sensor commands (CLI11): options, help, usage
// errors, and how each command reaches its sensor.

#include <atomic>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace Cli {

// read, write, backup, review, restore, report, service, maintenance, compare.
bool isSensorCommand(std::string_view word);

// args: the arguments after the program name, the command word first.
// Results go to `out`; complaints to `err`; the sensor operations' log lines
// to the log's sink, which the caller sets where it wants the log.
// `stop`, when given, stops the command between transactions (Ctrl-C).
int runSensorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const std::atomic<bool>* stop = nullptr);

// The same as a program: results on standard output, the log and the
// complaints on standard error.
int runSensorProgram(const std::vector<std::string>& args);

}  // namespace Cli
