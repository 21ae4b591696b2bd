/*
 * Each accessor holds the one mutex for its whole step, so the worker's writes and the UI's clears
 * never interleave, and get returns a copy.
 */
#include "sensor/ClassDefinition.h"

std::string GuardedText::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void GuardedText::set(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
}

void GuardedText::append(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
}

void GuardedText::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
}
