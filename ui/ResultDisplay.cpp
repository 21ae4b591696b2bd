// The result labels of the active window, rendered from the scan's result
// model.

#include <QLabel>

#include "scan/ScanResult.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/ResultMessageLabel.h"

namespace GUI {

namespace {

// Fills the window's eight connection labels from one set of result texts; the result message
// label is not touched here, so each caller sets it on its own.
void showTexts(DeviceScannerApp& app, const SupportFunctions::ResultTexts& t) {
    app.label_device->setText(fromBytes(t.device));
    app.label_comport->setText(fromBytes(t.comport));
    app.label_baudrate->setText(fromBytes(t.baudrate));
    app.label_stopbits->setText(fromBytes(t.stopbits));
    app.label_address->setText(fromBytes(t.address));
    app.label_parity->setText(fromBytes(t.parity));
    app.label_byteorder->setText(fromBytes(t.byteorder));
    app.label_string_byteorder->setText(fromBytes(t.stringByteOrder));
}

}  // namespace

void DeviceScannerApp::showResultMessage(const QString& message) { label_exception->setMessage(message); }

// Shows a device picked from the list, or a conflict entry turned into a result, the same way a
// scan result is shown.
void DeviceScannerApp::showResult(const SupportFunctions::ScanResult& result) {
    showTexts(*this, result.texts);
    showResultMessage(fromBytes(result.message));
}

// Returns the active window's labels and message to their initial texts and empties the device's
// exception message. A later writeTXTOutput therefore cannot show an old message. Without an
// active window, the device is left untouched as well.
void resetTXTOutput(Sensor& Device) {
    DeviceScannerApp* app = _active_app;
    if (!app) return;
    showTexts(*app, SupportFunctions::ResultTexts::initial());
    app->label_exception->setMessage(QString());
    Device.Exceptionmessage.clear();
}

// Raises the window, then fills it from the device's current settings and exception message. Does
// nothing while no window is active.
void writeTXTOutput(Sensor& Device) {
    DeviceScannerApp* app = _active_app;
    if (!app) return;
    app->_bring_to_front();
    showTexts(*app, SupportFunctions::resultTexts(Device));
    app->showResultMessage(fromBytes(Device.Exceptionmessage.get()));
}

}  // namespace GUI
