/*
 * Builds and runs the scanner's always-on-top main window: menu, port chooser, scan controls,
 * status, progress, counter, result labels and a found-device list. Widget contents flow through
 * BoundValue members: code sets a value and the bound widget follows, while the widget's own
 * choices come back through assignFromWidget. The constructor builds the menu before the layout,
 * because the menu step creates the root layout the layout step fills, then starts a 100 ms
 * single-shot timer and shows the window; run() spins a local event loop until on_close quits it.
 * Adapter latency and the try-last option persist in QSettings.
 */
#include "ui/DeviceScannerApp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QFileInfo>
#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QtMath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "link/Modbus.h"
#include "link/PortList.h"
#include "text/Utf8Path.h"
#include "log/Log.h"
#include "sensor/ClassDefinition.h"
#include "ui/DebugConsole.h"
#include "ui/GUI.h"
#include "ui/Redirector.h"
#include "ui/ResultMessageLabel.h"
#include "ui/SensorPage.h"
#include "ui/Style.h"

namespace GUI {

namespace {

// Example: counterLine(3, 10) gives "3 / 10 Addresses checked".
QString counterLine(int counter, int total) {
    return QStringLiteral("%1 / %2 Addresses checked").arg(counter).arg(total);
}

}  // namespace

// The total is candidate_total_; before any scan the constructor fills the line with
// MAX_ADDRESS_COUNT instead.
QString DeviceScannerApp::counterText(int counter) const { return counterLine(counter, candidate_total_); }

namespace {

// Kept between runs: whether a scan tries the settings last found first.
const QString TRY_LAST_FOUND_KEY = QStringLiteral("tryLastFoundFirst");

// Where the adapter latency is kept: whole milliseconds; absent = automatic.
const QString ADAPTER_LATENCY_KEY = QStringLiteral("adapterLatencyMs");
constexpr int MAX_ADAPTER_LATENCY_MS = 255;  // the largest latency timer the common chips take
constexpr int AUTOMATIC = -1;                // the dialog's value for "as the port reports"

// Reads the key as an int with an ok flag; 0 is a valid latency distinct from automatic, while a
// stored 300 falls outside the range and reads as automatic.
std::optional<std::chrono::milliseconds> storedAdapterLatency() {
    const QVariant stored = QSettings().value(ADAPTER_LATENCY_KEY);
    bool ok = false;
    const int ms = stored.toInt(&ok);
    // Anything else (edited by hand, another version's) counts as automatic.
    if (!stored.isValid() || !ok || ms < 0 || ms > MAX_ADAPTER_LATENCY_MS) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

// "COM5 — USB Serial Port"; the name alone where nothing is known.
QString portLabel(const Modbus::PortInfo& port) {
    if (port.description.empty()) return fromBytes(port.name);
    return fromBytes(port.name) + QStringLiteral(" \u2014 ") + fromBytes(port.description);
}

// The port chooser asks for the size that its bare names would give a plain
// drop-down (sized by its entries when first shown), so that descriptions do
// not widen the window: the box shortens them, its list shows them whole.
class PortChooser : public QComboBox {
public:
    // The names the size is taken from, until the box is first shown.
    void setSizeTexts(QStringList texts) {
        // Once shown, the names are frozen: later port refreshes do not change the hint, so the
        // fixed-size window does not jump.
        if (shown_) return;
        sizeTexts_ = std::move(texts);
        // Makes the layout ask for the new hint.
        updateGeometry();
    }
    QSize sizeHint() const override { return hint(); }
    QSize minimumSizeHint() const override { return hint(); }

protected:
    void showEvent(QShowEvent* event) override {
        // The hint measured at the first show is kept in hint_ and returned from then on.
        if (!shown_) hint_ = hint();
        shown_ = true;
        QComboBox::showEvent(event);
    }
    // QComboBox's own painting, with an entry too long for the box shown as
    // its port's name rather than cut off at the box's edge.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit field's rectangle is the width the label text may take.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The port's name is what the user must read whole: where the entry
        // does not fit, the box shows the name alone.
        if (fontMetrics().horizontalAdvance(option.currentText) > field.width() && currentData().isValid())
            option.currentText = currentData().toString();
        // Item data holds the bare port name; the text is still elided if even the name is too
        // wide.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    // As QComboBox measures its entries (text without icons, its font's height).
    QSize hint() const {
        if (shown_) return hint_;
        const QFontMetrics& metrics = fontMetrics();
        // Without names the width is seven 'x'; the height is the font height rounded up, at least
        // 14, plus 2, so 13.2 gives 16 and 17.5 gives 20.
        QSize content(sizeTexts_.isEmpty() ? 7 * metrics.horizontalAdvance(QLatin1Char('x')) : 0,
                      std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
        for (const QString& text : sizeTexts_)
            content.setWidth(std::max(content.width(), metrics.boundingRect(text).width()));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style adds its frame, arrow and margins around the content size.
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
    }

    // Names to measure; changed only before the first show.
    QStringList sizeTexts_;
    bool shown_ = false;
    // The hint fixed at the first show, valid once shown_ is true.
    QSize hint_;
};

}  // namespace

DeviceScannerApp::DeviceScannerApp(std::vector<std::string> ports, SupportFunctions::DDSearchFolders folders)
    : device(std::make_shared<Sensor>("not yet defined", "not yet definded", 247)),
      comports(std::move(ports)),
      scan_in_progress(false),
      root(std::make_unique<CloseRoutedWindow>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)),
      progress_var(0),
      comport_var(std::string()),
      checked_address_var(counterLine(0, MAX_ADDRESS_COUNT)),
      progress_info_var(QStringLiteral("If you need assistance, check the top left corner")),
      folders_(std::move(folders)),
      adapter_latency_(storedAdapterLatency()) {
    // An empty port list becomes the single NOT_CONNECTED entry, so comports.front() below is
    // always valid.
    if (comports.empty()) comports = {NOT_CONNECTED};
    // The stored latency reaches Modbus before any scan can run.
    Modbus::setAdapterLatency(adapter_latency_);
    root->setWindowTitle(QStringLiteral("CVN Modbus Device Scanner"));
    paintWhite(root.get());

    // Order matters: _build_menu creates the root's QVBoxLayout, which _build_layout casts and
    // adds to.
    _build_menu();
    _build_layout();

    // Closing the window runs on_close, which hides it and ends run()'s loop instead of destroying
    // it.
    root->closeHandler = [this] { on_close(); };
    manual_window = nullptr;
    debug_window = nullptr;

    if (ENABLE_DEBUG_CONSOLE) {
        auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), root.get());
        // Active only while the main window is the active window.
        f9->setContext(Qt::WindowShortcut);
        QObject::connect(f9, &QShortcut::activated, root.get(), [this] { toggle_debug_console(); });
    }

    periodic_timer_ = new QTimer(root.get());
    // Single-shot: it fires once per start, 100 ms after it.
    periodic_timer_->setSingleShot(true);
    periodic_timer_->setInterval(100);
    QObject::connect(periodic_timer_, &QTimer::timeout, root.get(), [this] { _periodic_update(); });
    periodic_timer_->start();

    root->show();
}

DeviceScannerApp::~DeviceScannerApp() {
    // Clears the shared _active_app only if it still points to this instance.
    if (_active_app == this) _active_app = nullptr;
    // The widgets (and the help window, its child) go with root, the console
    // with them; the worker keeps its own share of the Sensor. The sensor
    // page waits for its operation's transaction to finish.
    delete sensor_page.data();
    // The console has no parent, so it is released explicitly before root.
    debug_console_.reset();
    root.reset();
}

int DeviceScannerApp::run() {
    // Once root has been released, as at the end of an earlier run, there is nothing to run and 0
    // is returned.
    if (!root) return 0;
    QEventLoop loop;
    // loop_ lets on_close quit this loop; it is cleared once exec returns, so no later call
    // touches the destroyed loop.
    loop_ = &loop;
    const int rc = loop.exec();
    loop_ = nullptr;
    // Destroyed here rather than inside its own close event.
    debug_console_.reset();
    root.reset();
    return rc;
}

void DeviceScannerApp::on_close() {
    // Stopping the timer first keeps _periodic_update from running after the loop has quit.
    if (periodic_timer_) periodic_timer_->stop();
    if (loop_) loop_->quit();
    // Hides rather than deletes; root is destroyed in run() after exec returns, outside its own
    // close event.
    if (root) root->hide();
}

void DeviceScannerApp::_build_menu() {
    // The menu bar belongs to root; the layout created at the end places it above the content.
    auto* menubar = new QMenuBar(root.get());
    QMenu* settings = menubar->addMenu(QStringLiteral("Settings"));
    settings->setTearOffEnabled(false);
    QAction* latency = settings->addAction(QStringLiteral("Adapter latency\u2026"));
    QObject::connect(latency, &QAction::triggered, root.get(), [this] { open_adapter_latency_dialog(); });
    QMenu* sensor = menubar->addMenu(QStringLiteral("Sensor"));
    sensor->setTearOffEnabled(false);
    open_page_action_ = sensor->addAction(QStringLiteral("Open sensor page"));
    QObject::connect(open_page_action_, &QAction::triggered, root.get(), [this] { open_sensor_page(); });
    QAction* openSettings = sensor->addAction(QStringLiteral("Open settings\u2026"));
    // A cancelled dialog returns an empty name, which is ignored.
    QObject::connect(openSettings, &QAction::triggered, root.get(), [this] {
        const QString file = QFileDialog::getOpenFileName(root.get(), QStringLiteral("Open a saved scan"), QString(),
                                                          QStringLiteral("Scan settings (*.json);;All files (*)"));
        if (!file.isEmpty()) open_settings_file(file);
    });
    // Works here because open_page_action_ now exists; before that it returns at once.
    updateSensorActions();
    QMenu* help = menubar->addMenu(QStringLiteral("Help"));
    help->setTearOffEnabled(false);
    QAction* instructions = help->addAction(QStringLiteral("Instructions"));
    QObject::connect(instructions, &QAction::triggered, root.get(), [this] { open_manual_window(); });
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menubar);
    // The user cannot resize the window; it still follows its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DeviceScannerApp::_build_layout() {
    auto* outer = new QWidget(root.get());
    // Valid because _build_menu set a QVBoxLayout on root.
    auto* rootLayout = static_cast<QVBoxLayout*>(root->layout());
    rootLayout->addWidget(outer);
    auto* grid = new QGridLayout(outer);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(0);

    const QString logoPath = resource_path0(QStringLiteral("corvanaSmall1.gif"));
    logo_image.reset();
    // The logo is optional: a missing file gives none silently, an unreadable one is logged, and
    // only a loaded image later creates logo_label.
    if (QFileInfo::exists(logoPath)) {
        QImageReader reader(logoPath);
        QImage image = reader.read();
        if (image.isNull()) {
            Log::line("Failed to load logo image: " + reader.errorString().toStdString());
        } else {
            logo_image = QPixmap::fromImage(image);
        }
    }

    // Row 0: port chooser.
    auto* top = new QWidget;
    auto* topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(0, 0, 0, 0);
    topGrid->setSpacing(0);
    // Column 1, the chooser, takes the spare width.
    topGrid->setColumnStretch(1, 1);
    auto* chooseLabel = makeLabel(QStringLiteral("Choose Comport:"));
    topGrid->addWidget(cell(chooseLabel, {0, 0, 0, 4}, Qt::AlignLeft), 0, 0);

    comport_combo = new PortChooser;
    comport_combo->setEditable(false);
    // The whole entry, where the box has shortened it.
    QObject::connect(comport_combo, &QComboBox::currentIndexChanged, root.get(),
                     [this](int index) { comport_combo->setToolTip(comport_combo->itemText(index)); });
    // Filled before binding, so the bind callback can find the value's index.
    _fill_comport_combo();
    // activated fires for the user's choices only; assignFromWidget stores the port without
    // calling back into the box, and out-of-range indices are ignored.
    QObject::connect(comport_combo, &QComboBox::activated, root.get(), [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < comports.size())
            comport_var.assignFromWidget(comports[static_cast<std::size_t>(index)]);
    });
    // bind shows the current value at once; a value not in the list selects index -1, leaving the
    // box blank.
    comport_var.bind([this](const std::string& value) {
        const auto it = std::find(comports.begin(), comports.end(), value);
        comport_combo->setCurrentIndex(it == comports.end() ? -1 : static_cast<int>(it - comports.begin()));
    });
    comport_var.set(comports.front());
    topGrid->addWidget(cell(comport_combo, {5, 0, 0, 4}, {}), 0, 1);

    // A single arrow glyph, bold 12-point, two characters wide; clicking rereads the port list.
    refresh_button = new QPushButton(QStringLiteral("\u21BB"));
    QFont arrowFont(QStringLiteral("Arial"), 12);
    arrowFont.setBold(true);
    refresh_button->setFont(arrowFont);
    stylePrimaryButton(refresh_button);
    setWidthInChars(refresh_button, 2);
    QObject::connect(refresh_button, &QPushButton::clicked, root.get(), [this] { _update_comports(); });
    topGrid->addWidget(cell(refresh_button, {5, 0, 5, 4}, Qt::AlignCenter), 0, 2);

    if (logo_image) {
        logo_label = makeLabel(QString());
        logo_label->setPixmap(*logo_image);
        topGrid->addWidget(cell(logo_label, {10, 0, 0, 0}, Qt::AlignRight), 0, 3);
    }
    grid->addWidget(top, 0, 0);

    // Row 1: scan buttons.
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    start_button = new QPushButton(QStringLiteral("Start Scan"));
    stylePrimaryButton(start_button);
    setWidthInChars(start_button, 15);
    QObject::connect(start_button, &QPushButton::clicked, root.get(), [this] { on_start_scan(); });
    stop_button = new QPushButton(QStringLiteral("Stop Scan"));
    styleStopButton(stop_button);
    setWidthInChars(stop_button, 15);
    QObject::connect(stop_button, &QPushButton::clicked, root.get(), [this] { on_stop_scan(); });
    buttonRow->addWidget(cell(start_button, {0, 0, 10, 0}, {}));
    buttonRow->addWidget(cell(stop_button, {0, 0, 0, 0}, {}));
    auto* options = new QWidget;
    auto* optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(0, 0, 0, 0);
    optionColumn->setSpacing(0);
    find_all_check = new QCheckBox(QStringLiteral("Find all devices"));
    find_all_check->setToolTip(
        QStringLiteral("Sweep on after each find and list every device on the bus (RS-485 multi-drop)"));
    try_last_check = new QCheckBox(QStringLiteral("Try last found settings first"));
    try_last_check->setToolTip(QStringLiteral("Before the sweep, try the settings last found on this port"));
    // Unchecked when the key is absent; each toggle is written through at once.
    try_last_check->setChecked(QSettings().value(TRY_LAST_FOUND_KEY, false).toBool());
    QObject::connect(try_last_check, &QCheckBox::toggled, root.get(),
                     [](bool on) { QSettings().setValue(TRY_LAST_FOUND_KEY, on); });
    // Both check boxes share the start button's font.
    for (QCheckBox* box : {find_all_check, try_last_check}) {
        box->setFont(start_button->font());
        optionColumn->addWidget(box);
    }
    buttonRow->addWidget(cell(options, {10, 0, 0, 0}, {}));
    grid->addWidget(cell(buttons, {0, 8, 0, 4}, Qt::AlignLeft), 1, 0);

    // Row 2: status line.
    progress_info_label = makeLabel(QString());
    // Each bind shows the value already held, here the assistance hint.
    progress_info_var.bind([this](const QString& text) { progress_info_label->setText(text); });
    grid->addWidget(cell(progress_info_label, {0, 8, 0, 2}, Qt::AlignLeft), 2, 0);

    // Row 3: progress.
    progress_bar = new QProgressBar;
    progress_bar->setOrientation(Qt::Horizontal);
    // Range 0 to MAX_ADDRESS_COUNT, matching the counter line's initial total.
    progress_bar->setRange(0, MAX_ADDRESS_COUNT);
    progress_bar->setTextVisible(false);
    progress_bar->setMinimumWidth(380);
    progress_var.bind([this](const int& value) { progress_bar->setValue(value); });
    grid->addWidget(cell(progress_bar, {0, 0, 0, 0}, {}), 3, 0);

    // Row 4: counter line.
    checked_address_label = makeLabel(QString());
    // Shows the initial counter line, counted against MAX_ADDRESS_COUNT.
    checked_address_var.bind([this](const QString& text) { checked_address_label->setText(text); });
    grid->addWidget(cell(checked_address_label, {0, 4, 0, 8}, Qt::AlignLeft), 4, 0);

    // Row 5: result.
    auto* result = new QWidget;
    auto* resultGrid = new QGridLayout(result);
    resultGrid->setContentsMargins(0, 0, 0, 0);
    resultGrid->setSpacing(0);
    // Places one selectable label; span 2 lets the device and string-byte-order rows cover both
    // columns.
    auto resultLabel = [&](const char* text, int row, int column, int span, int chars) {
        QLabel* label = makeLabel(QString::fromUtf8(text));
        setWidthInChars(label, chars);
        // Result texts are there to be copied into a configuration.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        resultGrid->addWidget(cell(label, {0, 1, 0, 1}, Qt::AlignLeft), row, column, 1, span);
        return label;
    };
    label_device = resultLabel("Found Device: ", 0, 0, 2, 40);
    label_comport = resultLabel("Comport: ", 1, 0, 1, 25);
    label_address = resultLabel("Address: ", 1, 1, 1, 25);
    label_baudrate = resultLabel("Baudrate: ", 2, 0, 1, 25);
    label_parity = resultLabel("Parity: ", 2, 1, 1, 25);
    label_stopbits = resultLabel("StopBits: ", 3, 0, 1, 25);
    label_byteorder = resultLabel("ByteOrder: ", 3, 1, 1, 25);
    label_string_byteorder = resultLabel("String ByteOrder: ", 4, 0, 2, 50);
    // Spans both columns of row 5, under the result labels.
    label_exception = new ResultMessageLabel;
    resultGrid->addWidget(cell(label_exception, {0, 4, 0, 0}, Qt::AlignLeft), 5, 0, 1, 2);
    grid->addWidget(cell(result, {0, 4, 0, 4}, Qt::AlignLeft), 5, 0);

    // Row 6: the devices a sweep of the bus found, while it is asked for.
    device_panel = new QWidget;
    auto* panelColumn = new QVBoxLayout(device_panel);
    panelColumn->setContentsMargins(0, 4, 0, 0);
    panelColumn->setSpacing(2);
    panelColumn->addWidget(makeLabel(QStringLiteral("Devices found (select one to show it):")));
    device_list = new QListWidget;
    device_list->setSelectionMode(QAbstractItemView::SingleSelection);
    device_list->setMinimumWidth(380);
    // About five text rows tall, plus 8 pixels.
    device_list->setFixedHeight(device_list->fontMetrics().height() * 5 + 8);
    QObject::connect(device_list, &QListWidget::currentRowChanged, root.get(),
                     [this](int row) { show_listed_device(row); });
    panelColumn->addWidget(device_list);
    // Hidden until "Find all devices" is checked; that box starts unchecked, since its state is
    // not restored.
    device_panel->setVisible(false);
    QObject::connect(find_all_check, &QCheckBox::toggled, root.get(),
                     [this](bool on) { device_panel->setVisible(on); });
    grid->addWidget(cell(device_panel, {0, 4, 0, 4}, {}), 6, 0);

    const QString iconPath = resource_path0(QStringLiteral("DeviceScannerIcon.ico"));
    // setWindowIconFrom yields a reason only on failure.
    if (const auto reason = setWindowIconFrom(root.get(), iconPath))
        Log::line("Failed to load icon bitmap " + iconPath.toStdString() + ": " + *reason);
}

void DeviceScannerApp::_update_comports() {
    std::vector<std::string> ports;
    // Any exception while listing ports counts as no ports at all.
    try {
        ports = Modbus::getComport();
    } catch (const std::exception& e) {
        Log::line(std::string("Error getting comports: ") + e.what());
        ports.clear();
    } catch (...) {
        Log::line("Error getting comports: unknown error");
        ports.clear();
    }
    if (ports.empty()) ports = {NOT_CONNECTED};
    // An unchanged list returns here, so the periodic check neither rebuilds the box nor loses the
    // selection.
    if (ports == comports) return;

    comports = std::move(ports);
    _fill_comport_combo();
    // The selection is kept if its port is still listed, else the first entry is taken; set runs
    // the bind callback, which reselects it in the refilled box.
    const bool stillThere = std::find(comports.begin(), comports.end(), comport_var.get()) != comports.end();
    comport_var.set(stillThere ? comport_var.get() : comports.front());
}

void DeviceScannerApp::_fill_comport_combo() {
    // Described only when the names change: asking the system costs more
    // than the names, and the window asks every 100 ms.
    const std::vector<Modbus::PortInfo> ports = comports == std::vector<std::string>{NOT_CONNECTED}
                                                    ? std::vector<Modbus::PortInfo>{{NOT_CONNECTED}}
                                                    : Modbus::describePorts(comports);
    comport_combo->clear();
    QStringList names;
    for (const auto& port : ports) {
        // Each item's data is the bare name, which paintEvent shows when the full label does not
        // fit.
        comport_combo->addItem(portLabel(port), fromBytes(port.name));
        names << fromBytes(port.name);
    }
    // The cast holds because comport_combo was created as a PortChooser.
    static_cast<PortChooser*>(comport_combo)->setSizeTexts(names);
    // sizeHintForColumn measures only the rows on screen, none while hidden.
    QAbstractItemView* list = comport_combo->view();
    const QFontMetrics metrics(list->font());
    // Example: a widest label of 200 px, 'X' of 8 px, frame of 1 px and scroll bar of 16 px give
    // at least 200 + 16 + 2 + 16 = 234 px.
    int widest = 0;
    for (int i = 0; i < comport_combo->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(comport_combo->itemText(i)));
    // Room for the entries' own margins, the frame and a scroll bar.
    list->setMinimumWidth(widest + 2 * metrics.horizontalAdvance(QLatin1Char('X')) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());
}

void DeviceScannerApp::open_adapter_latency_dialog() {
    QInputDialog dialog(root.get());
    dialog.setWindowTitle(QStringLiteral("Adapter latency"));
    dialog.setLabelText(QStringLiteral(
        "How long the adapter holds a reply before it passes it on, in milliseconds.\n"
        "Give it for adapters that do not report it (other chips, Ethernet gateways);\n"
        "it is added to every reply timeout."));
    dialog.setInputMode(QInputDialog::IntInput);
    // Range -1 to 255; -1, the lowest value, stands for automatic.
    dialog.setIntRange(AUTOMATIC, MAX_ADAPTER_LATENCY_MS);
    dialog.setIntStep(1);
    // Preselects the current latency, or AUTOMATIC when none is set.
    dialog.setIntValue(adapter_latency_ ? static_cast<int>(adapter_latency_->count()) : AUTOMATIC);
    // The spin box shows this text at its lowest value.
    if (auto* spin = dialog.findChild<QSpinBox*>())
        spin->setSpecialValueText(QStringLiteral("Automatic (as the port reports)"));
    // Cancel leaves the latency unchanged.
    if (dialog.exec() != QDialog::Accepted) return;
    const int ms = dialog.intValue();
    // -1 maps back to nullopt; 0 to 255 become milliseconds.
    set_adapter_latency(ms == AUTOMATIC ? std::nullopt : std::optional(std::chrono::milliseconds(ms)));
}

// Keeps the stored key, adapter_latency_ and Modbus in step; nullopt removes the key, so the next
// start reads automatic.
void DeviceScannerApp::set_adapter_latency(std::optional<std::chrono::milliseconds> latency) {
    QSettings settings;
    if (latency)
        settings.setValue(ADAPTER_LATENCY_KEY, static_cast<int>(latency->count()));
    else
        settings.remove(ADAPTER_LATENCY_KEY);
    adapter_latency_ = latency;
    Modbus::setAdapterLatency(latency);
}

void DeviceScannerApp::toggle_debug_console() {
    // The first press creates the console once, routes the log to it and shows it; later presses
    // toggle it, so its content is kept.
    if (!debug_window) {
        debug_console_ = std::make_unique<DebugConsole>([this] { hide_debug_console(); });
        debug_console_->setWindowIcon(root->windowIcon());
        debug_window = debug_console_.get();
        // The log is redirected only when a redirector exists.
        if (_redirector) _redirector->set_widget(debug_window->get_text_widget());
        debug_window->show();
        return;
    }
    // Visible and not minimised: hide. Hidden or minimised: restore, show and raise.
    if (debug_window->isVisible() && !debug_window->isMinimized()) {
        debug_window->hide();
        return;
    }
    // Clears only the minimised bit, keeping other states such as maximised.
    debug_window->setWindowState(debug_window->windowState() & ~Qt::WindowMinimized);
    debug_window->show();
    debug_window->raise();
}

void DeviceScannerApp::hide_debug_console() {
    if (debug_window) debug_window->hide();
}

}  // namespace GUI

namespace GUI {

void DeviceScannerApp::updateSensorActions() {
    if (open_page_action_ == nullptr) return;
    // The page can open only after a Found scan, and never while a scan runs.
    const bool found = last_scan_ && last_scan_->outcome == SupportFunctions::ScanOutcome::Found;
    open_page_action_->setEnabled(found && !scan_in_progress);
    open_page_action_->setToolTip(found ? QString()
                                        : QStringLiteral("Scan first: the page opens for a sensor whose DD matched"));
}

// False when no page is open.
bool DeviceScannerApp::sensorPageBusy() const { return sensor_page && sensor_page->busy(); }

void DeviceScannerApp::open_sensor_page() {
    // Repeats the action's condition, so the call does nothing without a found scan.
    if (!last_scan_ || last_scan_->outcome != SupportFunctions::ScanOutcome::Found) return;
    showSensorPage(Service::settingsFromScan(*last_scan_),
                   QStringLiteral("scan on %1, %2 candidate(s) tried")
                       .arg(fromBytes(last_scan_->comport))
                       .arg(last_scan_->candidates));
}

void DeviceScannerApp::open_settings_file(const QString& file) {
    try {
        // The name goes through UTF-8 so names outside the code page open; reading or conversion
        // errors become a warning.
        const auto settings = Service::readScanSettings(Utf8Path::toPath(file.toStdString()));
        showSensorPage(settings, QStringLiteral("settings file ") + QFileInfo(file).fileName());
    } catch (const std::exception& e) {
        QMessageBox::warning(root.get(), QStringLiteral("Open settings"), fromBytes(e.what()));
    }
}

void DeviceScannerApp::showSensorPage(const Service::ScanSettings& settings, const QString& foundBy) {
    // A busy page is kept and brought forward rather than replaced.
    if (sensor_page && sensor_page->busy()) {
        sensor_page->raise();
        QMessageBox::information(root.get(), QStringLiteral("Sensor page"),
                                 QStringLiteral("The open sensor page is still working on the line; wait or cancel it first."));
        return;
    }
    Service::SensorSetup setup;
    try {
        // A failure returns before the old page is touched.
        setup = Service::resolveSetup(settings, {});
    } catch (const std::exception& e) {
        QMessageBox::warning(root.get(), QStringLiteral("Sensor page"),
                             QStringLiteral("The sensor's settings are not complete: ") + fromBytes(e.what()));
        return;
    }
    // The old page goes only once the new setup has resolved.
    delete sensor_page.data();
    // The callback lets the page check whether a scan or the worker is using the line.
    sensor_page = new SensorPage(setup, foundBy, [this] { return scan_in_progress || worker_.running(); });
    // The page deletes itself when closed.
    sensor_page->setAttribute(Qt::WA_DeleteOnClose);
    sensor_page->show();
    sensor_page->readAll();
}

}  // namespace GUI
