#include "ui/DebugConsole.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace GUI {

DebugConsole::DebugConsole(std::function<void()> close_callback)
    : QWidget(nullptr, Qt::Window), close_callback_(std::move(close_callback)) {
    setWindowTitle(QStringLiteral("Debug Console"));
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_area = new QPlainTextEdit(this);
    text_area->setReadOnly(true);
    text_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text_area);
}

void DebugConsole::closeEvent(QCloseEvent* event) {
    // The window manager's close would destroy the log view; the callback
    // decides (it hides).
    event->ignore();
    if (close_callback_) close_callback_();
}

}  // namespace GUI
