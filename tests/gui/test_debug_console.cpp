// The log sink and the debug console (F9).

#include <QPlainTextEdit>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "LogCapture.h"
#include "log/Log.h"
#include "ui/DebugConsole.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/Redirector.h"

namespace {

QString consoleText(const GUI::DeviceScannerApp& app) {
    return app.debug_window ? app.debug_window->get_text_widget()->toPlainText() : QString();
}

}  // namespace

class DebugConsoleTest : public QObject {
    Q_OBJECT

    // Installed before the sink, so the sink's underlying output is this
    // capture: what the console shows can be compared with what was written.
    std::unique_ptr<LogCapture> stdout_;
    std::unique_ptr<GUI::DeviceScannerApp> app_;

    GUI::DeviceScannerApp& freshApp() {
        app_ = std::make_unique<GUI::DeviceScannerApp>(std::vector<std::string>{"COM1"});
        GUI::_active_app = app_.get();
        return *app_;
    }
    void pressF9(GUI::DeviceScannerApp& app) {
        app.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
        QTest::keyClick(app.root.get(), Qt::Key_F9);
    }

private slots:
    void initTestCase() {
        stdout_ = std::make_unique<LogCapture>();
        GUI::load();
    }
    void cleanup() { app_.reset(); }

    void linesBeforeTheFirstF9AreNotShown() {
        auto& app = freshApp();
        Log::line("before the console");
        QVERIFY(!app.debug_window);
        pressF9(app);
        QVERIFY(app.debug_window);
        QVERIFY(app.debug_window->isVisible());
        QCOMPARE(app.debug_window->windowTitle(), QStringLiteral("Debug Console"));
        QCOMPARE(consoleText(app), QString());
        Log::line("Sensor disconnected");
        QTRY_COMPARE(consoleText(app), QStringLiteral("Sensor disconnected\n"));
        // The underlying output got both lines, unchanged.
        const std::string out = stdout_->text();
        QVERIFY(out.find("before the console\nSensor disconnected\n") != std::string::npos);
    }

    // Lines still queued for a console that went with its window were written
    // before the next console was opened: that one starts empty all the same.
    void aNewConsoleStartsEmptyAfterAnEarlierOne() {
        auto& first = freshApp();
        first.toggle_debug_console();
        Log::line("for the first console");
        auto& second = freshApp();  // the first window and its console go, unserved
        Log::line("before the second console");
        second.toggle_debug_console();
        Log::line("for the second console");
        QTRY_COMPARE(consoleText(second), QStringLiteral("for the second console\n"));
        QCoreApplication::processEvents();
        QCOMPARE(consoleText(second), QStringLiteral("for the second console\n"));
    }

    void f9ThreeTimesKeepsOneConsole() {
        auto& app = freshApp();
        pressF9(app);
        GUI::DebugConsole* console = app.debug_window;
        Log::line("first");
        pressF9(app);
        QVERIFY(!console->isVisible());
        Log::line("while hidden");
        pressF9(app);
        QCOMPARE(app.debug_window.data(), console);
        QVERIFY(console->isVisible());
        QTRY_COMPARE(consoleText(app), QStringLiteral("first\nwhile hidden\n"));
    }

    void closeButtonHidesAndF9ShowsTheSameConsole() {
        auto& app = freshApp();
        app.toggle_debug_console();
        QPointer<GUI::DebugConsole> console = app.debug_window;
        Log::line("kept");
        QVERIFY(console->close() == false);  // the close request is turned into a hide
        QVERIFY(!console->isVisible());
        QTRY_COMPARE(consoleText(app), QStringLiteral("kept\n"));
        QVERIFY(console);
        app.toggle_debug_console();
        QCOMPARE(app.debug_window.data(), console.data());
        QVERIFY(console->isVisible());
        QCOMPARE(consoleText(app), QStringLiteral("kept\n"));
    }

    // Lines from another thread and from the UI thread arrive whole and in
    // the order they were written.
    void linesFromTheWorkerThreadArriveInOrder() {
        auto& app = freshApp();
        app.toggle_debug_console();
        stdout_->clear();
        constexpr int LINES = 2000;
        std::thread worker([] {
            for (int i = 0; i < LINES; ++i) Log::line("worker " + std::to_string(i));
        });
        for (int i = 0; i < 200; ++i) {
            Log::line("ui " + std::to_string(i));
            QCoreApplication::processEvents();
        }
        worker.join();
        const QString written = QString::fromStdString(stdout_->text());
        QCOMPARE(written.count('\n'), LINES + 200);
        QTRY_COMPARE(consoleText(app), written);
        const QStringList lines = written.split('\n', Qt::SkipEmptyParts);
        int next = 0;
        for (const QString& l : lines) {
            if (!l.startsWith("worker ")) continue;
            QCOMPARE(l, QStringLiteral("worker %1").arg(next));
            ++next;
        }
        QCOMPARE(next, LINES);
    }

    // A failing underlying output does not cost the console its text, and a
    // sink without one still feeds the console.
    void failuresOnEitherSideAreIgnored() {
        QPlainTextEdit area;
        GUI::Redirector sink(&area);
        sink.original_stdout = [](std::string_view) { throw std::runtime_error("broken pipe"); };
        sink.write("still shown\n");
        sink.original_stdout = nullptr;
        sink.write("no underlying output\n");
        QTRY_COMPARE(area.toPlainText(), QStringLiteral("still shown\nno underlying output\n"));

        // A text area that is gone is not written to (the sanitizer build
        // would catch a write); the underlying output gets everything.
        std::string underlying;
        auto* doomed = new QPlainTextEdit;
        GUI::Redirector sink2(doomed);
        sink2.original_stdout = [&underlying](std::string_view wholeLine) { underlying.append(wholeLine); };
        sink2.write("posted before the area went\n");
        delete doomed;
        sink2.write("after\n");
        QCoreApplication::processEvents();
        QCOMPARE(underlying, std::string("posted before the area went\nafter\n"));
    }

    // A window of its own: not kept above the always-on-top main window, not
    // its transient, resizable, 600 x 400 to begin with.
    void consoleIsAnIndependentWindow() {
        auto& app = freshApp();
        app.toggle_debug_console();
        GUI::DebugConsole* console = app.debug_window;
        QVERIFY(console);
        QVERIFY(console->isWindow());
        QCOMPARE(console->parentWidget(), nullptr);
        QCOMPARE(console->windowType(), Qt::Window);
        QVERIFY(!console->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(app.root->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(console->size(), QSize(600, 400));
        QVERIFY(console->minimumSize() != console->maximumSize());
        QVERIFY(console->windowHandle());
        QCOMPARE(console->windowHandle()->transientParent(), nullptr);
    }

    // Log lines are UTF-8; a stray byte costs one character, not the reading
    // of the whole line.
    void linesAreReadAsUtf8() {
        auto& app = freshApp();
        app.toggle_debug_console();
        Log::line(
            "Ger\xC3\xA4t \xFF"
            "1");
        QTRY_COMPARE(consoleText(app), QStringLiteral("Ger\u00e4t \ufffd1\n"));
    }

    // The console goes with the main window; lines written afterwards reach
    // standard output only.
    void consoleGoesWithTheWindow() {
        auto& app = freshApp();
        app.toggle_debug_console();
        QPointer<GUI::DebugConsole> console = app.debug_window;
        Log::line("queued for a console about to go");
        app_.reset();
        QVERIFY(!console);
        stdout_->clear();
        Log::line("after the window");
        QCoreApplication::processEvents();
        QCOMPARE(stdout_->text(), std::string("after the window\n"));
    }
};

QTEST_MAIN(DebugConsoleTest)
#include "test_debug_console.moc"
