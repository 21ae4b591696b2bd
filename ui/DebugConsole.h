#pragma once
// The debug console (F9): a resizable secondary window over the main window
// with one read-only text area that the log sink appends to. Its close
// button only hides it, so its content survives until the main window goes.
//
// Thread contract: UI thread only.

#include <QWidget>
#include <functional>

class QCloseEvent;
class QPlainTextEdit;

namespace GUI {

class DebugConsole : public QWidget {
public:
    DebugConsole(QWidget* master, std::function<void()> close_callback);

    QPlainTextEdit* get_text_widget() const { return text_area; }

    QPlainTextEdit* text_area = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> close_callback_;
};

}  // namespace GUI
