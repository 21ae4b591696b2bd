#pragma once
// The debug console (F9): an independent, resizable window with one
// read-only text area that the log sink appends to. It has no parent window,
// so it is neither kept above the always-on-top main window nor minimised
// with it; the main window owns it and destroys it when it goes. Its close
// button only hides it, so its content survives until then.
//
// Thread contract: UI thread only.

#include <QWidget>
#include <functional>

class QCloseEvent;
class QPlainTextEdit;

namespace GUI {

class DebugConsole : public QWidget {
public:
    explicit DebugConsole(std::function<void()> close_callback);

    QPlainTextEdit* get_text_widget() const { return text_area; }

    QPlainTextEdit* text_area = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> close_callback_;
};

}  // namespace GUI
