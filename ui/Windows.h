#pragma once
// Top-level widgets whose close request goes to a handler of the window's
// owner instead of Qt's default. UI thread only.

#include <QCloseEvent>
#include <QWidget>
#include <functional>

namespace GUI {

class CloseRoutedWindow : public QWidget {
public:
    using QWidget::QWidget;

    std::function<void()> closeHandler;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!closeHandler) {
            QWidget::closeEvent(event);
            return;
        }
        event->accept();
        closeHandler();
    }
};

}  // namespace GUI
