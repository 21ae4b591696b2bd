// The result labels of the active window.

#include <QLabel>
#include <string_view>

#include "link/ByteOrderCode.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/ResultMessageLabel.h"

namespace GUI {

QString byteOrderLabel(int code) {
    if (!ByteOrderCode::isValid(code)) return QStringLiteral("Not valid!");
    const std::string_view label = ByteOrderCode::label(code);
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

QString parityLabel(const std::string& parity) {
    if (parity == "O") return QStringLiteral("Odd");
    if (parity == "E") return QStringLiteral("Even");
    if (parity == "N") return QStringLiteral("None");
    return QStringLiteral("Not valid!");
}

void DeviceScannerApp::showResultMessage(const QString& message) { label_exception->setMessage(message); }

void resetTXTOutput(Sensor& Device) {
    DeviceScannerApp* app = _active_app;
    if (!app) return;
    app->label_device->setText(QStringLiteral("Found Device: "));
    app->label_comport->setText(QStringLiteral("Comport: "));
    app->label_baudrate->setText(QStringLiteral("Baudrate: "));
    app->label_stopbits->setText(QStringLiteral("StopBits: "));
    app->label_address->setText(QStringLiteral("Address: "));
    app->label_parity->setText(QStringLiteral("Parity: "));
    app->label_byteorder->setText(QStringLiteral("ByteOrder: "));
    app->label_string_byteorder->setText(QStringLiteral("String ByteOrder: "));
    app->label_exception->setMessage(QString());
    Device.Exceptionmessage.clear();
}

void writeTXTOutput(Sensor& Device) {
    DeviceScannerApp* app = _active_app;
    if (!app) return;
    app->_bring_to_front();
    const QString byteOrder = byteOrderLabel(Device.ByteOrder);
    const QString parity = parityLabel(Device.Parity);
    // The serial number is register bytes, one character each.
    app->label_device->setText(QStringLiteral("Found Device: ") +
                               fromBytes(Format::registerText(Device.Device)));
    app->label_comport->setText(QStringLiteral("Comport: ") + fromBytes(Device.Comport));
    app->label_baudrate->setText(QStringLiteral("Baudrate: %1").arg(Device.Baudrate));
    app->label_stopbits->setText(QStringLiteral("StopBits: ") + fromBytes(toText(Device.StopBits)));
    app->label_address->setText(QStringLiteral("Address: %1").arg(Device.Address));
    app->label_parity->setText(QStringLiteral("Parity: ") + parity);
    app->label_byteorder->setText(QStringLiteral("ByteOrder: ") + byteOrder);
    app->label_string_byteorder->setText(QStringLiteral("String ByteOrder: ") +
                                         fromBytes(Device.StringByteOrder));
    app->showResultMessage(fromBytes(Device.Exceptionmessage.get()));
}

}  // namespace GUI
