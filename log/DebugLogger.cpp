/*
 * Defines the verbose-log switch, off until something stores true.
 */
#include "log/DebugLogger.h"

namespace DebugLogger {
std::atomic<bool> DEBUG{false};
}
