#include "log/Log.h"

#include <iostream>
#include <mutex>
#include <string>

namespace Log {
namespace {
std::mutex& logMutex() {
    // Never destroyed: a detached scan worker may still log while the
    // process tears down its statics.
    static auto* m = new std::mutex;
    return *m;
}
}  // namespace

void detail::lock() { logMutex().lock(); }
void detail::unlock() { logMutex().unlock(); }

void line(std::string_view text) {
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text);
    whole.push_back('\n');
    std::lock_guard<std::mutex> guard(logMutex());
    std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    std::cout.flush();
    // A failing sink (closed pipe, broken console) must not silence later lines.
    std::cout.clear();
}

}  // namespace Log
