// Artwork next to the program is used before the compiled-in copy; when it
// cannot be read, the window says so in the log and comes up without it.
// Built into a folder of its own, so the broken files it puts next to itself
// meet no other test.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>
#include <string>

#include "LogCapture.h"
#include "ui/DebugConsole.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

class Artwork : public QObject {
    Q_OBJECT

    QString dir_;

    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(dir_).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }

private slots:
    void initTestCase() {
        GUI::load();
        dir_ = QCoreApplication::applicationDirPath();
    }
    void cleanup() {
        QFile::remove(QDir(dir_).filePath("corvanaSmall1.gif"));
        QFile::remove(QDir(dir_).filePath("DeviceScannerIcon.ico"));
    }

    void lookupPrefersTheProgramFolder() {
        QCOMPARE(GUI::resource_path0("corvanaSmall1.gif"), QStringLiteral(":/resources/corvanaSmall1.gif"));
        writeFile("corvanaSmall1.gif", "placeholder");
        QCOMPARE(GUI::resource_path0("corvanaSmall1.gif"), QDir(dir_).filePath("corvanaSmall1.gif"));
    }

    void brokenArtworkIsLoggedAndSkipped() {
        writeFile("corvanaSmall1.gif", "GIF89a but nothing after it");
        writeFile("DeviceScannerIcon.ico", "not an icon at all");
        LogCapture log;
        GUI::DeviceScannerApp app({"COM1"});
        QVERIFY(!app.logo_image.has_value());
        QVERIFY(app.logo_label == nullptr);
        QVERIFY(!app.root->testAttribute(Qt::WA_SetWindowIcon));

        const auto lines = log.lines();
        QCOMPARE(lines.size(), std::size_t{2});
        const std::string logo = "Failed to load logo image: ";
        const std::string icon =
            "Failed to load icon bitmap " + QDir(dir_).filePath("DeviceScannerIcon.ico").toStdString() + ": ";
        QVERIFY2(lines[0].rfind(logo, 0) == 0 && lines[0].size() > logo.size(), lines[0].c_str());
        QVERIFY2(lines[1].rfind(icon, 0) == 0 && lines[1].size() > icon.size(), lines[1].c_str());

        log.clear();
        app.open_manual_window();
        QVERIFY(app.manual_window);
        QVERIFY(app.manual_window->isVisible());
        QVERIFY(!app.manual_window->testAttribute(Qt::WA_SetWindowIcon));
        const auto helpLines = log.lines();
        QCOMPARE(helpLines.size(), std::size_t{1});
        QVERIFY2(helpLines[0].rfind("Failed to set manual window icon: ", 0) == 0, helpLines[0].c_str());

        // Still usable: the refresh and the console work as ever.
        app._update_comports();
        app.toggle_debug_console();
        QVERIFY(app.debug_window && app.debug_window->isVisible());
    }
};

QTEST_MAIN(Artwork)
#include "test_artwork.moc"
