#include "ui/Redirector.h"

#include <QMetaObject>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "ui/GUI.h"

namespace GUI {

Redirector::Redirector(QPlainTextEdit* widget) : original_stdout(Log::currentSink()) {
    if (widget) set_widget(widget);
}

Redirector::~Redirector() { delete ui_receiver_; }

void Redirector::write(std::string_view message) {
    if (original_stdout) {
        try {
            original_stdout(message);
        } catch (...) {
            // A broken standard output must not cost the console its text.
        }
    }
    if (!connected_.load(std::memory_order_acquire) || message.empty()) return;
    try {
        const std::uint64_t connection = connection_.load(std::memory_order_acquire);
        QString text = fromBytes(std::string(message));
        // Posting from the writing thread keeps the order of the writes: all
        // posts go to one receiver's queue on the UI thread.
        QMetaObject::invokeMethod(
            ui_receiver_, [this, connection, text = std::move(text)] { appendOnUiThread(connection, text); },
            Qt::QueuedConnection);
    } catch (...) {
        // The text has reached the underlying output already.
    }
}

void Redirector::set_widget(QPlainTextEdit* widget) {
    // Made here, on the UI thread with the application in place, and
    // published to writers by the release store below; never replaced.
    if (widget && !ui_receiver_) ui_receiver_ = new QObject;
    text_widget = widget;
    // Texts still queued for the previous area were written before this one
    // was connected: they are not this console's.
    connection_.fetch_add(1, std::memory_order_acq_rel);
    connected_.store(widget != nullptr, std::memory_order_release);
}

void Redirector::detach() {
    connected_.store(false, std::memory_order_release);
    text_widget = nullptr;
}

void Redirector::appendOnUiThread(std::uint64_t connection, const QString& text) {
    if (connection != connection_.load(std::memory_order_relaxed)) return;
    // A console destroyed with its window is simply not written to.
    QPlainTextEdit* widget = text_widget.data();
    if (!widget) return;
    try {
        QTextCursor cursor(widget->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        if (QScrollBar* bar = widget->verticalScrollBar()) bar->setValue(bar->maximum());
    } catch (...) {
    }
}

}  // namespace GUI
