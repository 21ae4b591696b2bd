#pragma once
// The log sink installed in std::cout: passes every text unchanged to the
// buffer that was there before, and, once a console text area is connected,
// appends it there too.
//
// Thread contract: write/flush (and the streambuf overrides behind
// std::cout) run on whichever thread logs, normally under the Log lock, so
// texts are handed on in the order they were written. The text area is
// touched only on the UI thread: a text is posted to the UI thread as a
// queued call and appended there, in posting order. set_widget and
// detach run on the UI thread. Texts written while no text area is
// connected never reach one, and texts written for one text area never land
// in a later one.

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <streambuf>
#include <string_view>

class QObject;
class QPlainTextEdit;

namespace GUI {

class Redirector : public std::streambuf {
public:
    // Takes std::cout's current buffer as the underlying output (may be null).
    explicit Redirector(QPlainTextEdit* text_widget = nullptr);
    ~Redirector() override;
    Redirector(const Redirector&) = delete;
    Redirector& operator=(const Redirector&) = delete;

    void write(std::string_view message);
    void flush();
    // UI thread: connects a text area (replacing any), or none with nullptr.
    void set_widget(QPlainTextEdit* widget);
    // UI thread: no more hand-overs to the UI thread from here on (before
    // the application object goes away; texts still reach original_stdout).
    void detach();

    std::streambuf* original_stdout = nullptr;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void appendOnUiThread(std::uint64_t connection, const QString& text);

    QPointer<QPlainTextEdit> text_widget;  // UI thread only
    QObject* ui_receiver_ = nullptr;       // lives on the UI thread; set before connected_
    std::atomic<bool> connected_{false};
    // Counts set_widget calls; a posted text carries the count of its write.
    std::atomic<std::uint64_t> connection_{0};
};

}  // namespace GUI
