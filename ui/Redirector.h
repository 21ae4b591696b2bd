#pragma once
// The window's log sink: passes every line unchanged to the sink that was in
// force when it was made (standard output), and, once a console text area is
// connected, appends it there too.
//
// Thread contract: write runs on whichever thread logs, under the log lock
// (it is called as the log's sink), so lines are handed on in the order they
// were logged. The text area is touched only on the UI thread: a line is
// posted to the UI thread as a queued call and appended there, in posting
// order. set_widget and detach run on the UI thread. Lines written while no
// text area is connected never reach one, and lines written for one text
// area never land in a later one.

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "log/Log.h"

class QObject;
class QPlainTextEdit;

namespace GUI {

class Redirector {
public:
    // Takes the log's current sink as the underlying output.
    explicit Redirector(QPlainTextEdit* text_widget = nullptr);
    ~Redirector();
    Redirector(const Redirector&) = delete;
    Redirector& operator=(const Redirector&) = delete;

    void write(std::string_view message);
    // UI thread: connects a text area (replacing any), or none with nullptr.
    void set_widget(QPlainTextEdit* widget);
    // UI thread: no more hand-overs to the UI thread from here on (before
    // the application object goes away; texts still reach original_stdout).
    void detach();

    // The underlying output; may be empty (none).
    Log::Sink original_stdout;

private:
    void appendOnUiThread(std::uint64_t connection, const QString& text);

    QPointer<QPlainTextEdit> text_widget;  // UI thread only
    QObject* ui_receiver_ = nullptr;       // lives on the UI thread; set before connected_
    std::atomic<bool> connected_{false};
    // Counts set_widget calls; a posted text carries the count of its write.
    std::atomic<std::uint64_t> connection_{0};
};

}  // namespace GUI
