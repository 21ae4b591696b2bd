// The result labels of the active window.

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <string_view>

#include "link/ByteOrderCode.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

namespace GUI {

namespace {

constexpr int RESULT_WRAP_PIXELS = 380;

// Breaks one line at spaces (a word wider than the limit at characters) so
// that no piece is wider than maxWidth.
QStringList wrapLine(const QString& line, const QFontMetrics& fm, int maxWidth) {
    if (fm.horizontalAdvance(line) <= maxWidth) return {line};
    QStringList out;
    QString current;
    bool started = false;
    for (const QString& word : line.split(QLatin1Char(' '))) {
        const QString candidate = started ? current + QLatin1Char(' ') + word : word;
        if (fm.horizontalAdvance(candidate) <= maxWidth) {
            current = candidate;
            started = true;
            continue;
        }
        if (started) out << current;
        current = word;
        started = true;
        while (current.size() > 1 && fm.horizontalAdvance(current) > maxWidth) {
            int fit = 1;
            while (fit < current.size() && fm.horizontalAdvance(current.left(fit + 1)) <= maxWidth) ++fit;
            out << current.left(fit);
            current = current.mid(fit);
        }
    }
    if (started) out << current;
    return out;
}

}  // namespace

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

void DeviceScannerApp::showResultMessage(const QString& message) {
    const QFontMetrics fm(label_exception->font());
    QStringList lines;
    for (const QString& line : message.split(QLatin1Char('\n')))
        lines << wrapLine(line, fm, RESULT_WRAP_PIXELS);
    label_exception->setText(lines.join(QLatin1Char('\n')));
}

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
    app->label_exception->setText(QString());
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
