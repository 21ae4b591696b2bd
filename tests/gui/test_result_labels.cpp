// The texts the result display writes for the values a scan can leave.

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QtTest>
#include <memory>
#include <string>
#include <variant>

#include "GuiTestSupport.h"
#include "link/Modbus.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/ResultMessageLabel.h"

// All test functions share the one window made in initTestCase and its device Sensor, so fields
// one function sets stay set in the later ones.
class ResultLabels : public QObject {
    Q_OBJECT

    std::unique_ptr<GUI::DeviceScannerApp> app_;

private slots:
    void initTestCase() {
        GUI::load();
        GuiTest::useNoRealPorts();
        // The window is built with the single port name COM8, the same name the rows below put in
        // Comport.
        app_ = std::make_unique<GUI::DeviceScannerApp>(std::vector<std::string>{"COM8"});
        // writeTXTOutput and resetTXTOutput act on the window GUI::_active_app points at; with it
        // null they change nothing (see withoutActiveWindowNothingChanges), so it is set before
        // any test runs.
        GUI::_active_app = app_.get();
    }
    void cleanupTestCase() { app_.reset(); }

    // Each row gives the raw ByteOrder, Parity and StopBits and the label texts they must produce.
    // ByteOrder 0 to 3 give 3210, 0123, 2301 and 1032, while 4 and -1 give Not valid!. Parity E, N
    // and O give Even, None and Odd, while lower-case e and the empty text give Not valid!, so the
    // match is case-sensitive.
    void fieldsBecomeLabelTexts_data() {
        QTest::addColumn<int>("byteOrder");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("stopBits");  // a number or a text
        QTest::addColumn<QString>("expectedByteOrder");
        QTest::addColumn<QString>("expectedParity");
        QTest::addColumn<QString>("expectedStopBits");
        QTest::newRow("0 even 1") << 0 << "E"
                                  << "1"
                                  << "ByteOrder: 3210"
                                  << "Parity: Even"
                                  << "StopBits: 1";
        QTest::newRow("1 none 2") << 1 << "N"
                                  << "2"
                                  << "ByteOrder: 0123"
                                  << "Parity: None"
                                  << "StopBits: 2";
        QTest::newRow("2 odd 1") << 2 << "O"
                                 << "1"
                                 << "ByteOrder: 2301"
                                 << "Parity: Odd"
                                 << "StopBits: 1";
        QTest::newRow("3") << 3 << "E"
                           << "2"
                           << "ByteOrder: 1032"
                           << "Parity: Even"
                           << "StopBits: 2";
        // Here StopBits cannot be read as a number, so it goes in as text, and the label shows
        // that text unchanged after its prefix.
        QTest::newRow("4 and a lower-case parity") << 4 << "e"
                                                   << "Not valid!"
                                                   << "ByteOrder: Not valid!"
                                                   << "Parity: Not valid!"
                                                   << "StopBits: Not valid!";
        // The StopBits text is the one the display writes when no DD matched, as
        // noDDResultShowsWarningMessage also expects.
        QTest::newRow("-1 and an empty parity") << -1 << ""
                                                << "N/A (DD fehlt)"
                                                << "ByteOrder: Not valid!"
                                                << "Parity: Not valid!"
                                                << "StopBits: N/A (DD fehlt)";
    }

    void fieldsBecomeLabelTexts() {
        QFETCH(int, byteOrder);
        QFETCH(QString, parity);
        QFETCH(QString, stopBits);
        QFETCH(QString, expectedByteOrder);
        QFETCH(QString, expectedParity);
        QFETCH(QString, expectedStopBits);
        // The fields set below are the same in every row, so only the ByteOrder, Parity and
        // StopBits checks vary.
        Sensor& s = *app_->device;
        s.Device = "SN0042";
        s.Comport = "COM8";
        s.Address = 17;
        s.Baudrate = 115200;
        s.ByteOrder = byteOrder;
        s.Parity = parity.toStdString();
        bool isNumber = false;
        // toInt sets isNumber only when the whole text is a number. So 1 and 2 go in as the int
        // alternative of StopBitsValue, and the other texts go in as the string one, which runs
        // both branches of the StopBits label.
        const int n = stopBits.toInt(&isNumber);
        s.StopBits = isNumber ? StopBitsValue{n} : StopBitsValue{stopBits.toStdString()};
        s.StringByteOrder = "0-1";
        // The trailing newline is kept in the expected label text, so a short message is shown
        // untrimmed.
        s.Exceptionmessage.set("Verwendete DD: ./ModbusEngine.KRV-D1_V2.03.00.xml\n");

        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: SN0042"));
        QCOMPARE(app_->label_comport->text(), QStringLiteral("Comport: COM8"));
        QCOMPARE(app_->label_address->text(), QStringLiteral("Address: 17"));
        QCOMPARE(app_->label_baudrate->text(), QStringLiteral("Baudrate: 115200"));
        QCOMPARE(app_->label_byteorder->text(), expectedByteOrder);
        QCOMPARE(app_->label_parity->text(), expectedParity);
        QCOMPARE(app_->label_stopbits->text(), expectedStopBits);
        QCOMPARE(app_->label_string_byteorder->text(), QStringLiteral("String ByteOrder: 0-1"));
        QCOMPARE(app_->label_exception->text(),
                 QStringLiteral("Verwendete DD: ./ModbusEngine.KRV-D1_V2.03.00.xml\n"));
    }

    // Short lines stay as written; a line wider than 380 pixels is broken at
    // spaces, and no word is lost.
    void messageOfSeveralLines() {
        Sensor& s = *app_->device;
        // The empty line between the two breaks must survive; short lines are not rewrapped.
        const QString shortLines = QStringLiteral("Erste Zeile\n\nDritte Zeile");
        s.Exceptionmessage.set(shortLines.toStdString());
        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_exception->text(), shortLines);

        QString longLine;
        // Forty words, Wort0 to Wort39, joined by single spaces. trimmed drops the space after the
        // last word, so the rejoined text below can equal it exactly.
        for (int i = 0; i < 40; ++i) longLine += QStringLiteral("Wort%1 ").arg(i);
        longLine = longLine.trimmed();
        const QString message = QStringLiteral("Kopf\n") + longLine;
        s.Exceptionmessage.set(message.toStdString());
        GUI::writeTXTOutput(s);
        const QStringList shown = app_->label_exception->text().split('\n');
        // More than two lines means the long line was broken at least once after Kopf.
        QVERIFY(shown.size() > 2);
        QCOMPARE(shown.first(), QStringLiteral("Kopf"));
        const QFontMetrics fm(app_->label_exception->font());
        // Widths are measured with the label's own font, the one it draws with; a failing line is
        // printed.
        for (const QString& line : shown) QVERIFY2(fm.horizontalAdvance(line) <= 380, qPrintable(line));
        // Rejoining with one space gives back the original, so each break replaced exactly one
        // space and no word was split.
        QCOMPARE(shown.mid(1).join(' '), longLine);
    }

    // The serial number is register bytes, one character per byte, also
    // where the bytes would read as UTF-8.
    void deviceTextEncodings() {
        Sensor& s = *app_->device;
        // The two bytes come back as two characters, U+00C3 and U+00A4, one per byte of the same
        // value.
        s.Device = "Ger\xC3\xA4t-1";
        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: Ger\u00c3\u00a4t-1"));
        // A lone byte that is not valid UTF-8 still gives one character of the same value.
        s.Device = "Ger\xE4t-2";
        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: Ger\u00e4t-2"));
        s.Device = "<b>x</b>";
        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: <b>x</b>"));
        // Plain text format keeps the tags as literal characters instead of rendering them.
        QCOMPARE(app_->label_device->textFormat(), Qt::PlainText);
    }

    // The message is UTF-8: a stray byte costs one character, not the
    // reading of the whole text.
    void messageIsReadAsUtf8() {
        Sensor& s = *app_->device;
        // The literal is split before 1 because a hex escape takes every following hex digit.
        // Around the stray byte the UTF-8 is still decoded, and only that byte becomes U+FFFD.
        s.Exceptionmessage.set(
            "Ger\xC3\xA4t erkannt\nSeriennummer: DM\xFF"
            "1");
        GUI::writeTXTOutput(s);
        QCOMPARE(app_->label_exception->text(),
                 QStringLiteral("Ger\u00e4t erkannt\nSeriennummer: DM\ufffd1"));
    }

    // Copying takes the message as it is: the line breaks of the display
    // (inside a long DD path too) are not part of it.
    void copyingGivesTheMessageWithoutTheDisplaysBreaks() {
        Sensor& s = *app_->device;
        // The path has no spaces and is wider than the label, so the display can only break it
        // inside; the span check below depends on that.
        const QString path = QStringLiteral("/opt/") + QString(60, QLatin1Char('x')) +
                             QStringLiteral("/ModbusEngine.KRV-D1_V2.03.00.xml");
        QString words;
        for (int i = 0; i < 30; ++i) words += QStringLiteral("Wort%1 ").arg(i);
        const QString message =
            QStringLiteral("Verwendete DD: ") + path + QStringLiteral("\n") + words.trimmed();
        s.Exceptionmessage.set(message.toStdString());
        GUI::writeTXTOutput(s);
        GUI::ResultMessageLabel* label = app_->label_exception;
        const QString shown = label->text();
        // Copying is tested only on a text the display did break, otherwise there would be no
        // breaks to drop.
        QVERIFY2(shown.count(QLatin1Char('\n')) > 3, qPrintable(shown));  // the display does break lines
        QClipboard* clipboard = QGuiApplication::clipboard();

        // Everything selected, Ctrl+C.
        clipboard->clear();
        // The selection covers the whole displayed text, whose length counts the inserted breaks;
        // the clipboard was cleared first so an older value cannot pass.
        label->setSelection(0, static_cast<int>(shown.size()));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        // message holds one newline, the one after the path: the display's breaks are dropped and
        // the message's own break is kept.
        QCOMPARE(clipboard->text(), message);

        // The context menu's Copy.
        clipboard->clear();
        // The menu is owned here through unique_ptr; the selection set above is still in place, so
        // Copy takes all of it.
        std::unique_ptr<QMenu> menu(label->makeContextMenu(nullptr));
        QAction* copy = nullptr;
        // If two actions matched, the last one would be taken.
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("&Copy")) copy = action;
        QVERIFY(copy && copy->isEnabled());
        copy->trigger();
        QCOMPARE(clipboard->text(), message);

        // Part of it: the path alone, broken on the screen.
        const auto from = shown.indexOf(QStringLiteral("/opt/"));
        // Positions in the displayed text; adding 4, the length of .xml, makes to point one past
        // the path's end.
        const auto to = shown.indexOf(QStringLiteral(".xml")) + 4;
        // The selected span must contain a break, or the next comparison would not test breaks
        // inside the path.
        QVERIFY(shown.mid(from, to - from).contains(QLatin1Char('\n')));
        clipboard->clear();
        label->setSelection(static_cast<int>(from), static_cast<int>(to - from));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        // The selection is made in display positions, yet the copy is the path as written, without
        // the break.
        QCOMPARE(clipboard->text(), path);
    }

    // Reset returns the labels to their bare prefixes and also empties the message held in the
    // Sensor, not only the label.
    void resetRestoresInitialTexts() {
        Sensor& s = *app_->device;
        s.Exceptionmessage.set("alt");
        GUI::writeTXTOutput(s);
        GUI::resetTXTOutput(s);
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: "));
        QCOMPARE(app_->label_stopbits->text(), QStringLiteral("StopBits: "));
        QCOMPARE(app_->label_string_byteorder->text(), QStringLiteral("String ByteOrder: "));
        QCOMPARE(app_->label_exception->text(), QString());
        QCOMPARE(s.Exceptionmessage.get(), std::string());
    }

    // Without an active window both do nothing, the message included.
    void withoutActiveWindowNothingChanges() {
        Sensor& s = *app_->device;
        s.Device = "SN1";
        GUI::writeTXTOutput(s);
        s.Exceptionmessage.set("bleibt");
        // With no active window, the write and reset below must leave the label at SN1 and keep
        // the message bleibt, which reset would otherwise empty.
        GUI::_active_app = nullptr;
        s.Device = "SN2";
        GUI::writeTXTOutput(s);
        GUI::resetTXTOutput(s);
        // Restored before the checks, since a failing QCOMPARE returns at once and the later
        // functions need the window active.
        GUI::_active_app = app_.get();
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: SN1"));
        QCOMPARE(s.Exceptionmessage.get(), std::string("bleibt"));
    }
};

// Because the Q_OBJECT class is declared in this .cpp, its moc output is included at the end.
QTEST_MAIN(ResultLabels)
#include "test_result_labels.moc"
