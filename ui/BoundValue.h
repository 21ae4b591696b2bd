#pragma once
// A value shown by a widget: setting it updates the widget; the widget's own
// edits (a choice in a drop-down) come back through assignFromWidget without
// echoing. UI thread only.

#include <functional>
#include <utility>

namespace GUI {

template <typename T>
class BoundValue {
public:
    explicit BoundValue(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    void set(T value) {
        value_ = std::move(value);
        if (show_) show_(value_);
    }
    void bind(std::function<void(const T&)> show) {
        show_ = std::move(show);
        if (show_) show_(value_);
    }
    void assignFromWidget(T value) { value_ = std::move(value); }

private:
    T value_;
    std::function<void(const T&)> show_;
};

}  // namespace GUI
