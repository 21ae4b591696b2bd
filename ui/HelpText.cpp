/*
 * Builds the help window's text from a fixed list of lines, with the two download addresses from
 * HelpText.h spliced in, and joins them so that each line, including the empty ones, ends in a
 * newline.
 */
#include "ui/HelpText.h"

#include <QStringList>

namespace GUI {

QString manualText() {
    // Both address constants are plain ASCII, so reading them as Latin-1 leaves them unchanged.
    const QString driver = QString::fromLatin1(USB_DRIVER_URL);
    const QString dds = QString::fromLatin1(DD_DOWNLOAD_URL);
    // The entries are shown in this order; each QString() entry becomes an empty line separating
    // the sections.
    const QStringList lines = {
        QStringLiteral("The Corvana Sensors AG Device Scanner is a program to scan for the Modbus "
                       "settings of your device."),
        QStringLiteral("The program checks every possible address of your Corvana sensor and displays "
                       "the identified Modbus settings after the completed scan."),
        QString(),
        QStringLiteral("To scan your device simply connect the sensor via USB to your laptop and select "
                       "the respective COM-port."),
        QStringLiteral("To communicate with our sensors you will need an USB driver, which can be found "
                       "at ") +
            driver +
            QStringLiteral(" or by pressing the button below. Depending on your IT-Settings the driver "
                           "may be installed automatically."),
        QString(),
        QStringLiteral("Additionally, the scan requires a device description (DD) for the current "
                       "firmware of the sensor."),
        QStringLiteral("If you have Praxon installed the .exe will automatically select the right DD "
                       "from this path:"),
        QStringLiteral("C:\\Program Files (x86)\\Corvana Sensors AG\\CVN Praxon\\DDsThe same path is "
                       "used by the Praxon tool "),
        QStringLiteral("Otherwise, you can download and insert the DD files (.xml) directly into the "
                       "folder/location of the .exe file."),
        QStringLiteral("Any current and future DD\u2019s can be found at ") + dds +
            QStringLiteral(", or by pressing the button below."),
        QString(),
        QStringLiteral("To start the scan press \u201CStart Scan\u201D and wait until the scan is "
                       "finished (this can take up to 12 minutes)."),
        QStringLiteral("By pressing \u201CStop Scan\u201D you can terminate the scan, but any progress "
                       "will be lost."),
        QStringLiteral("WARNING: This pop-up must be closed for the Device Scanner to be fully "
                       "operational."),
        QStringLiteral("Make sure that all other Modbus programms on this PC are closed including "
                       "Praxon "),
    };
    // Sixteen entries give sixteen '\n', three of them on empty lines, and the text ends with a
    // newline.
    QString text;
    for (const QString& line : lines) text += line + QLatin1Char('\n');
    return text;
}

}  // namespace GUI
