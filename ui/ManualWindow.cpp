// The help window: instructions and the two download buttons.

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "log/Log.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/HelpText.h"
#include "ui/Style.h"

namespace GUI {

// Only one help window exists at a time: a second call brings the existing one forward.
// manual_window is a QPointer, so it reads null once that window object has been deleted.
void DeviceScannerApp::open_manual_window() {
    if (manual_window) {
        manual_window->raise();
        manual_window->activateWindow();
        return;
    }

    // A dialog-type child stays above the main window and is minimised with it.
    auto* window = new CloseRoutedWindow(root.get(), Qt::Dialog | Qt::WindowStaysOnTopHint);
    // Stored at once, so any later call to this method finds the window and does not build a
    // second one.
    manual_window = window;
    window->setWindowTitle(QStringLiteral("Manual CVN Modbus Device Scanner"));
    paintWhite(window);

    // A failed icon is only logged; the window still opens without it.
    if (const auto reason =
            setWindowIconFrom(window, resource_path0(QStringLiteral("DeviceScannerIcon.ico"))))
        Log::line("Failed to set manual window icon: " + *reason);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    // The window takes the size of its content and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QLabel* text = makeLabel(manualText());
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text, 0, Qt::AlignLeft);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(0);
    auto* driverButton = new QPushButton(QStringLiteral("Go to USB- Driver download"));
    stylePrimaryButton(driverButton);
    // The window is the connection's context, so both button lambdas are disconnected when the
    // window is deleted.
    QObject::connect(driverButton, &QPushButton::clicked, window,
                     [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(USB_DRIVER_URL))); });
    auto* ddButton = new QPushButton(QStringLiteral("Go to DD download"));
    stylePrimaryButton(ddButton);
    QObject::connect(ddButton, &QPushButton::clicked, window,
                     [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(DD_DOWNLOAD_URL))); });
    // The row has no spacing, so the 10-pixel right margin of the first cell is the only gap
    // between the two buttons.
    row->addWidget(cell(driverButton, {0, 0, 10, 0}, {}));
    row->addWidget(cell(ddButton, {0, 0, 0, 0}, {}));
    layout->addWidget(buttons, 0, Qt::AlignLeft);

    // A close request on this window goes through _close_manual_window, which schedules the
    // window's deletion and clears manual_window.
    window->closeHandler = [this] { _close_manual_window(); };
    window->show();
}

void DeviceScannerApp::_close_manual_window() {
    if (manual_window) {
        try {
            // Deferred: this runs inside the window's own close event.
            manual_window->deleteLater();
        } catch (const std::exception& e) {
            Log::line(std::string("Error closing manual window: ") + e.what());
        }
    }
    // Cleared in every case, so the next open_manual_window builds a fresh window.
    manual_window = nullptr;
}

}  // namespace GUI
