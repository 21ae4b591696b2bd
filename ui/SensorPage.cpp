/*
 * Runs one sensor's service window: reading, editing and writing parameters, access levels,
 * backups, comparisons, restores, the journal and reports, all over one ServiceWorker. Each line
 * operation goes through start. Its run function executes on the worker with the session and
 * control and fills a shared result. Its done or failed callback then updates the ParameterModel,
 * the status label and the journal tab on the page. A 100 ms timer polls the worker for progress
 * and refreshes the buttons; line buttons stay disabled while a job runs, while a scan runs, or
 * after link settings were written. checked_ is set by the first successful read, and writing,
 * backups, restores and reports are refused until then.
 */
#include "ui/SensorPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "log/Log.h"
#include "text/Utf8Path.h"
#include "service/AccessLevel.h"
#include "service/BackupFile.h"
#include "service/Report.h"
#include "service/SensorCheck.h"
#include "service/ValueText.h"
#include "text/Parsing.h"
#include "ui/GUI.h"
#include "ui/ParameterModel.h"
#include "ui/ServiceWorker.h"

#ifndef DEVICESCANNER_VERSION
// This text goes into backups, reports and the PDF's creator when the build defines no version.
#define DEVICESCANNER_VERSION "unknown"
#endif

namespace GUI {

namespace {

// Passes the UTF-8 bytes of the QString to Utf8Path, so non-ASCII file names keep their
// characters.
std::filesystem::path pathOf(const QString& file) { return Utf8Path::toPath(file.toStdString()); }

// Example: {"A", "B"} gives "A, B"; an empty list gives "none", so no gap appears in the summary.
QString joined(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& i : items) out << fromBytes(i);
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

// The three lists of a write report, as a person reads them.
QString reportSummary(const Service::WriteReport& report) {
    using Service::Outcome;
    // Each part lists the identifiers of one outcome, in the order that report.identifiers gives
    // them.
    QString text = QStringLiteral("written: %1; not written: %2; unknown: %3")
                       .arg(joined(report.identifiers(Outcome::Written)),
                            joined(report.identifiers(Outcome::NotWritten)),
                            joined(report.identifiers(Outcome::Unknown)));
    if (!report.identifiers(Outcome::Unknown).empty())
        text += QStringLiteral(" (sent without a valid reply: read them again to see what the sensor holds)");
    // The prefixes are added in turn, so a journal failure reads first, then the cancel, then the
    // three lists.
    if (report.stopped) text = QStringLiteral("Canceled before every write was sent. ") + text;
    if (!report.recordError.empty())
        text = QStringLiteral("The journal cannot be written (") + fromBytes(report.recordError) +
               QStringLiteral("); nothing more was sent. ") + text;
    return text;
}

// The journal of a write or restore, kept as the writes happen, on the
// worker. The window has no way to write without it: a journal that cannot
// be written fails the job before anything is sent.
void openJournal(Service::JournalKeeper& journal, Service::Control& control) {
    // A journal that fails its check ends the job by an exception before attachTo, so no write is
    // reached.
    try {
        journal.check();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the journal cannot be written, so nothing was sent: ") + e.what());
    }
    // The journal is attached to the same Control that the caller then hands to the writes.
    journal.attachTo(control);
}

// Returns an empty device text when the session has no identity yet.
std::string deviceOf(const Service::Session& s) { return s.identity ? s.identity->Device : std::string(); }

// Options as a drop-down, everything else as a line; the model checks what
// comes back.
class ValueDelegate : public QStyledItemDelegate {
public:
    // model_ is only used to look up the edited row's parameter; the delegate does not own it.
    ValueDelegate(ParameterModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    // A parameter with options gets a combo box. Each item's text and data are the option's name,
    // or its number when it has no name, so the model receives the same text a person would type.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto& p = model_->rows().at(index.row()).param;
        if (p.options && !p.options->empty()) {
            auto* box = new QComboBox(parent);
            for (const auto& o : *p.options)
                box->addItem(o.name ? fromBytes(*o.name) : QString::number(o.value),
                             o.name ? fromBytes(*o.name) : QString::number(o.value));
            return box;
        }
        // The line editor shows the parameter's range text as a placeholder, so the limits can be
        // seen while typing.
        auto* line = static_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (line != nullptr) line->setPlaceholderText(ParameterModel::rangeText(p));
        return line;
    }
    // The combo selects the item whose data equals the model's starting text. When none matches,
    // it keeps its first item.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int at = box->findData(model_->editText(index.row()));
            if (at >= 0) box->setCurrentIndex(at);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    // The combo hands back its item data as text through setData, where the model checks it like a
    // typed value and may refuse it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    ParameterModel* model_;
};

}  // namespace

// The worker is made first and the widgets next; the timer is started only after build, because
// tick and refreshButtons use the buttons and table that build creates.
SensorPage::SensorPage(const Service::SensorSetup& setup, QString foundBy, std::function<bool()> scanRunning,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      setup_(setup),
      foundBy_(std::move(foundBy)),
      scanRunning_(std::move(scanRunning)),
      model_(new ParameterModel(this)) {
    worker_ = std::make_unique<ServiceWorker>(this, setup_);
    // Closing the window only hides it; the page and its worker live on until the owner deletes
    // the page.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Sensor on %1").arg(fromBytes(setup_.port)));
    // Refused edits appear as a red status; the cell keeps its previous value.
    model_->onEditRefused = [this](const QString& reason) { setStatus(reason, true); };
    build();
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    refreshButtons();
}

SensorPage::~SensorPage() {
    // Stops and waits for the worker before the widgets (its deliveries'
    // target) go.
    worker_.reset();
}

// Busy means the worker has a job; refreshButtons and start both rely on it.
bool SensorPage::busy() const { return worker_->busy(); }

QString SensorPage::statusText() const { return status_label_->text(); }

QString SensorPage::identityText() const { return identity_label_->text(); }

// Lays out the identity and link labels, two button rows, the Parameters and Journal tabs, the
// progress bar with Cancel, and the status label.
void SensorPage::build() {
    auto* layout = new QVBoxLayout(this);

    auto* head = new QGridLayout;
    identity_label_ = new QLabel(QStringLiteral("Sensor: not read yet"), this);
    identity_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_label_ = new QLabel(this);
    link_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_label_->setWordWrap(true);
    // The label shows only the DD's file name; the full path is in its tooltip.
    const QString ddName = fromBytes(Utf8Path::toText(setup_.dd.filename()));
    link_label_->setText(QStringLiteral("%1, address %2, %3 baud, parity %4, %5 stop bit(s), byte order %6 \u2014 DD %7")
                             .arg(fromBytes(setup_.port))
                             .arg(setup_.address)
                             .arg(setup_.baud)
                             .arg(fromBytes(setup_.parity))
                             .arg(setup_.stopbits)
                             .arg(setup_.byteorder)
                             .arg(ddName));
    link_label_->setToolTip(fromBytes(Utf8Path::toText(setup_.dd)));
    head->addWidget(identity_label_, 0, 0);
    head->addWidget(link_label_, 1, 0);
    layout->addLayout(head);

    // Buttons built with needsLine join line_buttons_, which refreshButtons disables while the
    // line is not free. Discard and Compare two backups never use the line, so they pass false.
    const auto button = [this](const QString& text, auto slot, bool needsLine = true) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        if (needsLine) line_buttons_.push_back(b);
        return b;
    };
    auto* row1 = new QHBoxLayout;
    row1->addWidget(button(QStringLiteral("Read all"), [this] { readAll(); }));
    write_button_ = button(QStringLiteral("Write changes\u2026"), [this] { askWriteChanges(); });
    row1->addWidget(write_button_);
    // Discarding touches only the model's pending edits; nothing is sent to the sensor.
    discard_button_ = button(QStringLiteral("Discard changes"), [this] { model_->clearEdits(); refreshButtons(); }, false);
    row1->addWidget(discard_button_);
    row1->addStretch();
    row1->addWidget(button(QStringLiteral("Service\u2026"), [this] { askAccessLevel(false); }));
    row1->addWidget(button(QStringLiteral("Maintenance\u2026"), [this] { askAccessLevel(true); }));
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(button(QStringLiteral("Save backup\u2026"), [this] { askSaveBackup(); }));
    row2->addWidget(button(QStringLiteral("Compare with backup\u2026"), [this] { askCompare(); }));
    row2->addWidget(button(QStringLiteral("Restore backup\u2026"), [this] { askRestore(); }));
    row2->addWidget(button(QStringLiteral("Compare two backups\u2026"), [this] { askCompareFiles(); }, false));
    row2->addWidget(button(QStringLiteral("Report\u2026"), [this] { askReport(); }));
    row2->addStretch();
    layout->addLayout(row2);

    tabs_ = new QTabWidget(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    // Only the Value column gets the delegate; which of its cells can be edited is decided by the
    // model's flags.
    table_->setItemDelegateForColumn(ParameterModel::Value, new ValueDelegate(model_, table_));
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    tabs_->addTab(table_, QStringLiteral("Parameters"));
    // The columns are time, parameter, old value, new value, outcome and operation. The table is
    // filled by showJournal and never edited.
    journal_ = new QTableWidget(0, 6, this);
    journal_->setHorizontalHeaderLabels({QStringLiteral("Time (UTC)"), QStringLiteral("Parameter"),
                                         QStringLiteral("Old"), QStringLiteral("New"), QStringLiteral("Outcome"),
                                         QStringLiteral("Operation")});
    journal_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    journal_->setWordWrap(false);
    journal_->verticalHeader()->setVisible(false);
    journal_->horizontalHeader()->setStretchLastSection(true);
    tabs_->addTab(journal_, QStringLiteral("Journal"));
    layout->addWidget(tabs_, 1);

    auto* bottom = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    // A range of 0..1 at value 0 shows an empty, idle bar. start switches it to 0..0, a busy bar,
    // until progress arrives.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel(); });
    bottom->addWidget(progress_, 1);
    bottom->addWidget(cancel_button_);
    layout->addLayout(bottom);
    status_label_ = new QLabel(this);
    status_label_->setWordWrap(true);
    status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_label_);

    // Within the screen also at 125 % and 150 % display scaling.
    QSize size(900, 600);
    // Example: a 1280×680 available area gives a 1152×612 bound, which leaves 900×600 unchanged.
    // An 800×600 area gives 720×540.
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 0.9);
    resize(size);
}

void SensorPage::fitColumns() {
    // As wide as their texts, but no column wider than a third of the table:
    // a long option list or DD text is read in its tooltip.
    table_->resizeColumnsToContents();
    // Example: a 900-pixel viewport caps columns at 300 pixels; below 360 pixels, the cap stays at
    // 120.
    const int widest = std::max(120, table_->viewport()->width() / 3);
    for (int c = 0; c < ParameterModel::ColumnCount; ++c)
        if (table_->columnWidth(c) > widest) table_->setColumnWidth(c, widest);
}

// Texts ending in "…" are the progress texts set by start; only results and refusals are logged. A
// failure turns the label red, and any other status clears the colour.
void SensorPage::setStatus(const QString& text, bool failure) {
    // The debug console keeps what the page did, as it keeps the scan's lines.
    if (!text.endsWith(QStringLiteral("\u2026"))) Log::line("Sensor page: " + text.toStdString());
    status_label_->setText(text);
    status_label_->setStyleSheet(failure ? QStringLiteral("color: #b00020") : QString());
}

// The reasons are checked in order: a running job, then a running scan, then link settings
// written. An empty reason means the line is free. Write is in line_buttons_: the loop gives it
// the reason as its tooltip, and the line below replaces that tooltip when the line is free but
// nothing is edited. Discard ignores a running scan, because it never uses the line.
void SensorPage::refreshButtons() {
    const bool working = busy();
    const bool scan = scanRunning_ && scanRunning_();
    QString why;
    if (working) why = QStringLiteral("Wait: %1 is running").arg(operation_);
    else if (scan) why = QStringLiteral("A scan is using the line; this page waits until it ends");
    else if (linkMoved_)
        why = QStringLiteral("The sensor's link settings were written: scan again to reach it at its new settings");
    for (auto* b : line_buttons_) {
        b->setEnabled(why.isEmpty());
        b->setToolTip(why);
    }
    // pendingAssignments rebuilds the list on every call; tick makes this call every 100 ms.
    const bool edits = !model_->pendingAssignments().empty();
    write_button_->setEnabled(why.isEmpty() && edits);
    if (why.isEmpty() && !edits) write_button_->setToolTip(QStringLiteral("Edit a value in the table first"));
    discard_button_->setEnabled(edits && !working);
    cancel_button_->setEnabled(working);
    // The table cannot be edited while a job runs, so the assignments a write captured cannot
    // change beneath it.
    table_->setEditTriggers(working ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::SelectedClicked);
}

// Progress is read only while busy. A total of 0 is raised to 1 so the bar does not fall back to
// its busy look, which a 0..0 range gives.
void SensorPage::tick() {
    if (busy()) {
        const auto p = worker_->progress();
        progress_->setRange(0, static_cast<int>(std::max<std::size_t>(p.total, 1)));
        progress_->setValue(static_cast<int>(p.done));
    }
    refreshButtons();
}

// Cancel only asks; the worker finishes the transaction on the line before it stops.
void SensorPage::cancel() {
    if (!busy()) return;
    worker_->requestStop();
    setStatus(QStringLiteral("Canceling: the transaction on the line finishes first\u2026"));
}

// Every line job passes through here: run executes on the worker, and done or failed on the page.
// Both wrappers reset the bar and refresh the buttons after the caller's callback, so the
// callbacks do not need to.
void SensorPage::start(const QString& what, std::function<void(Service::Session&, const Service::Control&)> run,
                       std::function<void()> done) {
    // The request is dropped without a status. The buttons for it are normally already disabled in
    // these states, until the next tick at most.
    if (busy() || (scanRunning_ && scanRunning_())) return;
    // operation_ names the running job in the tooltip that refreshButtons sets on the disabled
    // buttons.
    operation_ = what;
    setStatus(what + QStringLiteral("\u2026"));
    progress_->setRange(0, 0);  // busy until the first progress comes
    ServiceWorker::Job job;
    job.run = std::move(run);
    // The callbacks capture this. The destructor resets the worker before any widget goes, so no
    // delivery reaches a destroyed page.
    job.done = [this, done = std::move(done)] {
        progress_->setRange(0, 1);
        progress_->setValue(1);
        done();
        refreshButtons();
    };
    job.failed = [this, what](const QString& error) {
        progress_->setRange(0, 1);
        progress_->setValue(0);
        setStatus(what + QStringLiteral(" failed: ") + error, true);
        refreshButtons();
    };
    worker_->post(std::move(job));
    refreshButtons();
}

// When autoConfirm is set, its answer is used and no dialog appears; otherwise the dialog's
// default is No.
bool SensorPage::confirm(const QString& title, const QString& text) {
    if (autoConfirm) return *autoConfirm;
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// The first read checks the sensor against the setup's serial number and fills the table's rows.
// Later reads only set the readings. The first read also sizes the columns and loads the journal.
void SensorPage::readAll() {
    struct Result {
        bool checkedNow = false;
        std::optional<SupportFunctions::Identity> identity;
        std::vector<Service::DDParameter> params;
        std::vector<Service::Reading> readings;
        bool stopped = false;
    };
    // The result is shared by the run function on the worker and the done callback on the page,
    // and lives until both have run.
    auto result = std::make_shared<Result>();
    // Copied before posting, so run touches no page member on the worker.
    const bool needCheck = !checked_;
    const auto serial = setup_.serialNumber;
    start(
        QStringLiteral("Reading"),
        [result, needCheck, serial](Service::Session& s, const Service::Control& c) {
            if (needCheck) {
                // checkedNow is set only once checkSensor has returned. If the check ends the job
                // with an error, checked_ stays false and the next read checks again.
                Service::checkSensor(s, {serial});
                result->checkedNow = true;
            }
            result->identity = s.identity;
            result->params = s.params;
            result->readings = Service::readParameters(s, {}, c);
            result->stopped = c.stopped();
        },
        [this, result] {
            // The first read is recognised by the model still having no rows.
            const bool first = model_->rowCount() == 0;
            if (first) model_->setParameters(result->params);
            if (result->checkedNow) checked_ = true;
            if (result->identity) {
                identity_ = result->identity;
                identity_label_->setText(QStringLiteral("Sensor %1: %2, firmware %3")
                                             .arg(fromBytes(identity_->Device), fromBytes(identity_->QKNAME),
                                                  fromBytes(identity_->QKVERSION)));
            }
            model_->setReadings(result->readings);
            if (first) {
                fitColumns();
                refreshJournal();
            }
            // Example: 40 readings, 3 without a value, give "Read 37 parameters; 3 could not be
            // read (see the table)", shown as a failure.
            int failed = 0;
            for (const auto& r : result->readings) failed += r.value ? 0 : 1;
            // Access codes are never read, so they are not counted.
            QString text = QStringLiteral("Read %1 parameters").arg(result->readings.size() - failed);
            if (failed > 0) text += QStringLiteral("; %1 could not be read (see the table)").arg(failed);
            if (result->stopped) text += QStringLiteral("; canceled");
            setStatus(text, failed > 0);
        });
}

// The confirmation lists every pending assignment. writeChanges then takes the list again from the
// model, and the table cannot be edited in between.
void SensorPage::askWriteChanges() {
    const auto assignments = model_->pendingAssignments();
    if (assignments.empty()) return;
    QStringList lines;
    for (const auto& a : assignments) lines << fromBytes(a);
    if (!confirm(QStringLiteral("Write to the sensor"),
                 QStringLiteral("Write these values to the sensor?\n\n") + lines.join(QLatin1Char('\n'))))
        return;
    writeChanges();
}

// Writes are refused until a read has checked the sensor. The writes are planned on the worker
// from the assignments captured here, journalled as "write", and the outcome of each is shown in
// the table.
void SensorPage::writeChanges() {
    const auto assignments = model_->pendingAssignments();
    if (assignments.empty() || !checked_) {
        if (!checked_) setStatus(QStringLiteral("Read the sensor first: it is checked before anything is written"), true);
        return;
    }
    auto report = std::make_shared<Service::WriteReport>();
    auto journalError = std::make_shared<std::string>();
    start(
        QStringLiteral("Writing"),
        [report, assignments, journalError](Service::Session& s, const Service::Control& c) {
            // The plan is built from the sensor's session at run time, not from the page's view of
            // it.
            const auto plan = Service::planWrites(s, assignments, false);
            // A copy, because c is const and the journal has to be attached to a Control.
            Service::Control control = c;
            Service::JournalKeeper journal(Service::defaultJournalPath(), deviceOf(s), "write");
            openJournal(journal, control);
            *report = Service::writeParameters(s, plan, control);
            *journalError = journalNotSent(journal, *report);
        },
        [this, report, journalError] {
            model_->setWriteResults(*report);
            // Once link settings are written, linkMoved_ keeps every line button disabled; nothing
            // on this page sets it back.
            if (Service::changedLinkSettings(*report)) linkMoved_ = true;
            QString text = reportSummary(*report);
            if (!journalError->empty()) text += QStringLiteral(". Not in the journal: ") + fromBytes(*journalError);
            // The status is red when any write did not complete, when the journal recorded an
            // error, or when it could not be finished.
            setStatus(text, !report->complete() || !report->recordError.empty() || !journalError->empty());
            refreshJournal();
        });
}

void SensorPage::askSaveBackup() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save backup"), QString(),
                                                      QStringLiteral("Backup (*.json)"));
    if (!file.isEmpty()) saveBackup(file);
}

// The backup is refused until a read has checked the sensor. The sensor is read on the worker and
// the file is written as a whole; only the parameter count is brought back to the page.
void SensorPage::saveBackup(const QString& file) {
    if (!checked_) {
        setStatus(QStringLiteral("Read the sensor first: it is checked before a backup"), true);
        return;
    }
    auto count = std::make_shared<std::size_t>(0);
    const auto target = pathOf(file);
    start(
        QStringLiteral("Saving the backup"),
        [count, target](Service::Session& s, const Service::Control& c) {
            const auto b = Service::backupSensor(s, DEVICESCANNER_VERSION, c);
            // The file dialog asked before replacing a file.
            Service::writeFileAtomically(target, Service::renderBackup(b), true);
            *count = b.parameters.size();
        },
        [this, count, file] {
            setStatus(QStringLiteral("Backup of %1 parameters written to %2").arg(*count).arg(QDir::toNativeSeparators(file)));
        });
}

void SensorPage::askCompare() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Compare with backup"), QString(),
                                                      QStringLiteral("Backup (*.json);;All files (*)"));
    if (!file.isEmpty()) compareWithBackup(file);
}

// Compares the sensor with a backup file. A BackupRefused is caught inside run and returned as
// text, so the page can offer to compare again as another sensor's backup; other errors end the
// job through failed. The second call passes otherSensor as true and never asks again.
void SensorPage::compareWithBackup(const QString& file, bool otherSensor) {
    struct Result {
        std::vector<Service::Difference> diffs;
        std::string refused;
    };
    auto result = std::make_shared<Result>();
    const auto source = pathOf(file);
    start(
        QStringLiteral("Comparing"),
        [result, source, otherSensor](Service::Session& s, const Service::Control& c) {
            try {
                const auto backup = Service::checkBackup(s, Service::readBackupFile(source), {otherSensor, false});
                result->diffs = Service::compareWithSensor(s, backup, {}, c);
            } catch (const Service::BackupRefused& e) {
                result->refused = e.what();
            }
        },
        [this, result, file, otherSensor] {
            if (!result->refused.empty()) {
                setStatus(QStringLiteral("The backup cannot be compared: ") + fromBytes(result->refused), true);
                if (!otherSensor && confirm(QStringLiteral("Another sensor's backup?"),
                                            fromBytes(result->refused) +
                                                QStringLiteral("\n\nCompare it anyway, as another sensor's backup?")))
                    compareWithBackup(file, true);
                return;
            }
            // The differences are highlighted in the table and kept, with the backup's name, for a
            // later report.
            model_->setDifferences(result->diffs, QFileInfo(file).fileName());
            last_diffs_ = result->diffs;
            last_backup_ = QFileInfo(file).fileName();
            // Example: 4 differences from "a.json" read "4 parameter(s) differ from a.json
            // (highlighted)".
            setStatus(result->diffs.empty()
                          ? QStringLiteral("No difference: the sensor holds the values of %1").arg(QFileInfo(file).fileName())
                          : QStringLiteral("%1 parameter(s) differ from %2 (highlighted)")
                                .arg(result->diffs.size())
                                .arg(QFileInfo(file).fileName()));
        });
}

// Both files are read and compared on the page itself, with no worker job, so this works during a
// scan or a running job. The dialog is not modal and deletes itself when closed.
void SensorPage::askCompareFiles() {
    const QString first = QFileDialog::getOpenFileName(this, QStringLiteral("First backup"), QString(),
                                                       QStringLiteral("Backup (*.json);;All files (*)"));
    if (first.isEmpty()) return;
    const QString second = QFileDialog::getOpenFileName(this, QStringLiteral("Second backup"), QString(),
                                                        QStringLiteral("Backup (*.json);;All files (*)"));
    if (second.isEmpty()) return;
    std::vector<Service::FileDifference> diffs;
    try {
        diffs = Service::compareBackups(Service::readBackupFile(pathOf(first)), Service::readBackupFile(pathOf(second)));
    } catch (const std::exception& e) {
        // Any error reading either file stops the comparison; no dialog opens.
        setStatus(QStringLiteral("The backups cannot be compared: ") + fromBytes(e.what()), true);
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Backups compared"));
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(static_cast<int>(diffs.size()), 4, dialog);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Identifier"), QStringLiteral("Name"), QFileInfo(first).fileName(), QFileInfo(second).fileName()});
    // A value that only one file holds shows as "(not in the file)" on the other side.
    const auto shown = [](const std::optional<ParamValue>& v) {
        return v ? fromBytes(Service::displayValue(*v)) : QStringLiteral("(not in the file)");
    };
    for (int i = 0; i < static_cast<int>(diffs.size()); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(fromBytes(diffs[i].identifier)));
        table->setItem(i, 1, new QTableWidgetItem(fromBytes(diffs[i].name)));
        table->setItem(i, 2, new QTableWidgetItem(shown(diffs[i].first)));
        table->setItem(i, 3, new QTableWidgetItem(shown(diffs[i].second)));
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(new QLabel(diffs.empty() ? QStringLiteral("No difference: both files hold the same values")
                                               : QStringLiteral("%1 parameter(s) differ").arg(diffs.size()),
                                 dialog));
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(700, 400);
    dialog->show();
}

void SensorPage::askRestore() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Restore backup"), QString(),
                                                      QStringLiteral("Backup (*.json);;All files (*)"));
    if (!file.isEmpty()) planRestore(file);
}

// Restores are refused until a read has checked the sensor. plan_ is cleared before the job, so a
// failed planning cannot leave an older plan to run. The plan always leaves the link settings out
// at first; planIncludesLink_ records that. A refused backup can be planned once more as another
// sensor's, with the plan shown before anything is written.
void SensorPage::planRestore(const QString& file, bool otherSensor) {
    if (!checked_) {
        setStatus(QStringLiteral("Read the sensor first: it is checked before anything is written"), true);
        return;
    }
    struct Result {
        std::optional<Service::RestorePlan> plan;
        std::string refused;
    };
    auto result = std::make_shared<Result>();
    const auto source = pathOf(file);
    plan_.reset();
    start(
        QStringLiteral("Planning the restore"),
        [result, source, otherSensor](Service::Session& s, const Service::Control& c) {
            try {
                const auto backup = Service::checkBackup(s, Service::readBackupFile(source), {otherSensor, true});
                result->plan = Service::planRestore(s, backup, {false}, c);
            } catch (const Service::BackupRefused& e) {
                result->refused = e.what();
            }
        },
        [this, result, file, otherSensor] {
            if (!result->refused.empty()) {
                setStatus(QStringLiteral("The backup is refused, nothing written: ") + fromBytes(result->refused), true);
                if (!otherSensor && confirm(QStringLiteral("Another sensor's backup?"),
                                            fromBytes(result->refused) +
                                                QStringLiteral("\n\nRestore it onto this sensor anyway (a replacement "
                                                               "sensor)? The plan is shown first.")))
                    planRestore(file, true);
                return;
            }
            plan_ = result->plan;
            planIncludesLink_ = false;
            planFile_ = file;
            planOtherSensor_ = otherSensor;
            // The table highlights everything the plan found different, whether it will be written
            // or not.
            model_->setDifferences(plan_->differences, QFileInfo(file).fileName());
            setStatus(QStringLiteral("Restore plan: %1 to write, %2 link setting(s) left out, %3 read-only difference(s)")
                          .arg(plan_->writes.size())
                          .arg(plan_->leftOut.size())
                          .arg(plan_->readOnly.size()));
            showPlan();
        });
}

// When autoConfirm is set, it decides without a dialog: true restores without link settings, false
// does nothing. With nothing to write and no link settings left out, only an information box
// appears. Otherwise a modal dialog lists the plan, and accepting it runs the restore.
void SensorPage::showPlan() {
    if (!plan_) return;
    if (autoConfirm) {
        if (*autoConfirm) runRestore(false);
        return;
    }
    if (plan_->writes.empty() && plan_->leftOut.empty()) {
        QMessageBox::information(this, QStringLiteral("Restore"),
                                 plan_->readOnly.empty() && plan_->unwritable.empty()
                                     ? QStringLiteral("Nothing to restore: the sensor holds the backup's values.")
                                 : plan_->unwritable.empty()
                                     ? QStringLiteral("Nothing that can be written differs; %1 read-only parameter(s) "
                                                      "differ (highlighted).")
                                           .arg(plan_->readOnly.size())
                                     : QStringLiteral("Nothing that can be written differs; %1 read-only parameter(s) "
                                                      "differ, and %2 whose backup holds no finite number, which no "
                                                      "register takes.")
                                           .arg(plan_->readOnly.size())
                                           .arg(plan_->unwritable.size()));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Restore plan"));
    auto* layout = new QVBoxLayout(&dialog);
    // This is an upper bound. Writes are listed only where they match a difference, so the count
    // is trimmed to the rows actually filled below.
    const int rows = static_cast<int>(plan_->writes.size() + plan_->leftOut.size() + plan_->readOnly.size() +
                                      plan_->unwritable.size());
    auto* table = new QTableWidget(rows, 4, &dialog);
    table->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Sensor now"),
                                      QStringLiteral("Backup"), QStringLiteral("Plan")});
    int row = 0;
    const auto add = [&](const Service::Difference& d, const QString& what) {
        table->setItem(row, 0, new QTableWidgetItem(fromBytes(d.param->identifier)));
        table->setItem(row, 1, new QTableWidgetItem(ParameterModel::shown(*d.param, d.sensor)));
        table->setItem(row, 2, new QTableWidgetItem(ParameterModel::shown(*d.param, d.backup)));
        table->setItem(row, 3, new QTableWidgetItem(what));
        ++row;
    };
    // Writes are listed in the order of the plan's differences, one row for each write whose
    // parameter matches a difference.
    for (const auto& d : plan_->differences)
        for (const auto& w : plan_->writes)
            if (w.param == d.param) add(d, QStringLiteral("write"));
    for (const auto& d : plan_->leftOut) add(d, QStringLiteral("link setting: left out"));
    for (const auto& d : plan_->readOnly) add(d, QStringLiteral("read-only: never written"));
    for (const auto& d : plan_->unwritable) add(d, QStringLiteral("no finite number: never written"));
    table->setRowCount(row);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(new QLabel(QStringLiteral("Write %1 value(s) from %2 to the sensor?")
                                     .arg(plan_->writes.size())
                                     .arg(QFileInfo(planFile_).fileName()),
                                 &dialog));
    layout->addWidget(table);
    QCheckBox* link = nullptr;
    // The checkbox appears only when some link setting was left out, so includeLinkSettings can be
    // true only then.
    if (!plan_->leftOut.empty()) {
        link = new QCheckBox(QStringLiteral("Also write the sensor's link settings (address, baud rate, parity, stop "
                                            "bits), last; it then answers at the backup's settings"),
                             &dialog);
        layout->addWidget(link);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(760, 420);
    // Canceling leaves plan_ in place; nothing is sent.
    if (dialog.exec() != QDialog::Accepted) {
        setStatus(QStringLiteral("Restore canceled; nothing written"));
        return;
    }
    runRestore(link != nullptr && link->isChecked());
}

// Runs the plan on the worker. The plan is copied, so the job does not share plan_. replan is true
// when the link choice differs from the one the plan was made with: a plan from planRestore
// (false) with the box ticked is made again with link settings included. After the writes, a
// review compares the sensor with the backup again, unless the link settings moved or the job was
// canceled.
void SensorPage::runRestore(bool includeLinkSettings) {
    if (!plan_) return;
    struct Result {
        Service::WriteReport report;
        std::vector<Service::Difference> after;
        std::string reviewError;
        std::string journalError;
    };
    auto result = std::make_shared<Result>();
    auto plan = std::make_shared<Service::RestorePlan>(*plan_);
    const auto source = pathOf(planFile_);
    const bool replan = includeLinkSettings != planIncludesLink_;
    const bool otherSensor = planOtherSensor_;
    start(
        QStringLiteral("Restoring"),
        [result, plan, source, replan, includeLinkSettings, otherSensor](Service::Session& s,
                                                                         const Service::Control& c) {
            // The backup file is read and checked again when the job runs, not taken from the
            // planning step.
            const auto backup = Service::checkBackup(s, Service::readBackupFile(source), {otherSensor, true});
            Service::Control control = c;
            Service::JournalKeeper journal(Service::defaultJournalPath(), deviceOf(s), "restore");
            openJournal(journal, control);
            // The plan is remade only after the journal is attached, under the same Control the
            // writes use.
            if (replan) *plan = Service::planRestore(s, backup, {includeLinkSettings}, control);
            result->report = Service::runRestore(s, *plan, control);
            result->journalError = journalNotSent(journal, result->report);
            // The review after it: what still differs. Not after the link
            // settings moved (the sensor answers elsewhere) nor a cancel.
            if (Service::changedLinkSettings(result->report) || result->report.stopped) return;
            try {
                // The review runs under a fresh Control rather than the job's. A failure is kept
                // as text, so the write report still reaches the page.
                result->after = Service::compareWithSensor(s, backup, {}, {});
            } catch (const std::exception& e) {
                result->reviewError = e.what();
            }
        },
        [this, result] {
            model_->setWriteResults(result->report);
            // plan_ is cleared after every run, whatever its outcome; another restore needs a new
            // plan.
            plan_.reset();
            refreshJournal();
            const QString journalNote = result->journalError.empty()
                                            ? QString()
                                            : QStringLiteral(". Not in the journal: ") + fromBytes(result->journalError);
            // With link settings moved, the sensor answers at other settings, so there is no
            // review, and every line button stays disabled until a new scan.
            if (Service::changedLinkSettings(result->report)) {
                linkMoved_ = true;
                setStatus(reportSummary(result->report) +
                              QStringLiteral(". The link settings were written: scan again to reach the sensor.") +
                              journalNote,
                          !result->report.complete() || !result->report.recordError.empty());
                return;
            }
            // The highlights and the differences kept for the report are replaced by the review
            // only when the review ran.
            if (!result->report.stopped && result->reviewError.empty()) {
                model_->setDifferences(result->after, QFileInfo(planFile_).fileName());
                last_diffs_ = result->after;
                last_backup_ = QFileInfo(planFile_).fileName();
            }
            QString text = reportSummary(result->report);
            if (!result->reviewError.empty())
                text += QStringLiteral(". The review after it failed: ") + fromBytes(result->reviewError);
            else if (!result->report.stopped)
                text += result->after.empty() ? QStringLiteral(". Review: no difference left")
                                              : QStringLiteral(". Review: %1 parameter(s) still differ (highlighted)")
                                                    .arg(result->after.size());
            // The status is red for an incomplete write, a journal error, or any difference still
            // left after the review.
            setStatus(text + journalNote,
                      !result->report.complete() || !result->report.recordError.empty() ||
                          !result->after.empty() || !journalNote.isEmpty());
        });
}

// The code is typed with hidden echo. An empty code sends the code set for this computer;
// canceling the dialog sends nothing.
void SensorPage::askAccessLevel(bool maintenance) {
    bool ok = false;
    const QString code = QInputDialog::getText(
        this, maintenance ? QStringLiteral("Maintenance") : QStringLiteral("Service"),
        QStringLiteral("Access code (empty: the code set for this computer):"), QLineEdit::Password, QString(), &ok);
    if (ok) enterAccessLevel(maintenance, code);
}

// A typed code must be a strict whole number after trimming, or nothing is sent. With no typed
// code, the overload without a code is used. A confirmed or unconfirmable result is shown as
// normal status; every other kind is shown as a failure.
void SensorPage::enterAccessLevel(bool maintenance, const QString& code) {
    std::optional<std::int64_t> typed;
    if (!code.isEmpty()) {
        typed = Text::parseStrictWholeNumber64(code.trimmed().toStdString());
        // Never echoed: the reason says what is wrong, not what was typed.
        if (!typed) {
            setStatus(QStringLiteral("The access code must be a whole number; nothing was sent"), true);
            return;
        }
    }
    auto result = std::make_shared<Service::AccessResult>();
    const auto level = maintenance ? Service::AccessLevel::Maintenance : Service::AccessLevel::Service;
    const auto serial = setup_.serialNumber;
    const QString word = maintenance ? QStringLiteral("Maintenance") : QStringLiteral("Service");
    start(
        word,
        [result, level, serial, typed](Service::Session& s, const Service::Control&) {
            *result = typed ? Service::enterAccessLevel(s, level, {serial}, *typed)
                            : Service::enterAccessLevel(s, level, {serial});
        },
        [this, result, word] {
            using Kind = Service::AccessResult::Kind;
            const QString detail = fromBytes(result->detail);
            switch (result->kind) {
                case Kind::Confirmed: setStatus(word + QStringLiteral(": confirmed by the sensor (") + detail + QLatin1Char(')')); break;
                case Kind::Unconfirmable: setStatus(word + QStringLiteral(": ") + detail); break;
                default: setStatus(word + QStringLiteral(" not entered: ") + detail, true); break;
            }
        });
}

// When the report carries a record error, the journal failed during the writes and reportSummary
// already says so, so finish is not called. Otherwise an error from finish is returned as text, so
// the report still reaches the page.
std::string SensorPage::journalNotSent(Service::JournalKeeper& journal, const Service::WriteReport& report) {
    if (!report.recordError.empty()) return {};  // said by the report itself
    try {
        journal.finish(report);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Needs the identity, because the journal is read for that device only. The job is posted directly
// rather than through start: it sets no status or progress, and it waits behind any running job. A
// read error empties the table and is shown in the tab's tooltip.
void SensorPage::refreshJournal() {
    if (!identity_) return;
    struct Result {
        Service::JournalRead read;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    const std::string device = identity_->Device;
    // On the worker, behind whatever runs: the file may be long.
    ServiceWorker::Job job;
    job.run = [result, device](Service::Session&, const Service::Control&) {
        try {
            result->read = Service::readJournal(Service::defaultJournalPath(), device);
        } catch (const std::exception& e) {
            result->error = e.what();
        }
    };
    job.done = [this, result] {
        if (!result->error.empty()) {
            journal_->setRowCount(0);
            tabs_->setTabToolTip(1, QStringLiteral("The journal cannot be read: ") + fromBytes(result->error));
            return;
        }
        showJournal(result->read.entries, result->read.skipped);
    };
    worker_->post(std::move(job));
}

// Rows run newest first: row i shows entries[size - 1 - i]. With 3 entries, row 0 shows
// entries[2]. A withheld entry shows "(withheld)" for both values. The tab gives the count, and
// its tooltip gives the path and any skipped damaged lines.
void SensorPage::showJournal(const std::vector<Service::JournalEntry>& entries, std::size_t skipped) {
    journal_->setRowCount(static_cast<int>(entries.size()));
    // Newest first: the last visit is what one looks for.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[entries.size() - 1 - i];
        const int row = static_cast<int>(i);
        const auto value = [&e](const std::optional<ParamValue>& v) {
            if (e.withheld) return QStringLiteral("(withheld)");
            return v ? fromBytes(Service::displayValue(*v)) : QString();
        };
        QString outcome = fromBytes(e.outcome);
        if (!e.reason.empty()) outcome += QStringLiteral(": ") + fromBytes(e.reason);
        journal_->setItem(row, 0, new QTableWidgetItem(fromBytes(e.time)));
        journal_->setItem(row, 1, new QTableWidgetItem(fromBytes(e.parameter)));
        journal_->setItem(row, 2, new QTableWidgetItem(value(e.oldValue)));
        journal_->setItem(row, 3, new QTableWidgetItem(value(e.newValue)));
        journal_->setItem(row, 4, new QTableWidgetItem(outcome));
        journal_->setItem(row, 5, new QTableWidgetItem(fromBytes(e.operation)));
    }
    journal_->resizeColumnsToContents();
    QString tip = QDir::toNativeSeparators(fromBytes(Utf8Path::toText(Service::defaultJournalPath())));
    if (skipped > 0) tip += QStringLiteral(" (%1 damaged line(s) skipped)").arg(skipped);
    tabs_->setTabToolTip(1, tip);
    tabs_->setTabText(1, QStringLiteral("Journal (%1)").arg(entries.size()));
}

void SensorPage::askReport() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Report"), QString(),
                                                      QStringLiteral("PDF (*.pdf);;CSV (*.csv)"));
    if (!file.isEmpty()) writeReport(file);
}

// A name ending in .csv, in any case, makes a CSV; every other name makes a PDF. Reports are
// refused until a read has checked the sensor. The sensor is read again on the worker; differences
// go in only when a backup was compared.
void SensorPage::writeReport(const QString& file) {
    if (!checked_) {
        setStatus(QStringLiteral("Read the sensor first: the report shows what it holds"), true);
        return;
    }
    const bool csv = file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    auto document = std::make_shared<std::string>();
    const auto target = pathOf(file);
    // Local time, taken when the job is posted, not when it runs.
    const std::string time = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    const std::string foundBy = foundBy_.toStdString();
    const std::optional<std::string> backup =
        last_backup_.isEmpty() ? std::nullopt : std::optional<std::string>(last_backup_.toStdString());
    const auto diffs = last_diffs_;
    start(
        QStringLiteral("Writing the report"),
        [document, target, time, foundBy, backup, diffs, csv](Service::Session& s, const Service::Control& c) {
            const auto readings = Service::readParameters(s, {}, c);
            // A cancel ends the job by an exception, so no file is written.
            if (c.stopped()) throw Service::OperationStopped();
            auto report = Service::makeReportData(s, readings);
            report.time = time;
            report.toolVersion = DEVICESCANNER_VERSION;
            report.foundBy = foundBy;
            report.backupName = backup;
            if (backup) report.differences = diffs;
            // The CSV is written on the worker. For a PDF only the HTML is built there, and the
            // page lays it out.
            if (csv)
                Service::writeFileAtomically(target, Service::reportCsv(report), true);
            else
                *document = Service::reportHtml(report);
        },
        [this, document, file, csv] {
            if (!csv) {
                // Laid out and printed here: QTextDocument belongs to the UI thread.
                QTextDocument text;
                text.setHtml(QString::fromStdString(*document));
                QPdfWriter pdf(file);
                pdf.setPageSize(QPageSize(QPageSize::A4));
                pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
                pdf.setTitle(QStringLiteral("Commissioning report"));
                pdf.setCreator(QStringLiteral("Device Scanner " DEVICESCANNER_VERSION));
                text.print(&pdf);
                // print gives no result, so the file on disk is checked; a missing or empty file
                // is reported as a failure.
                if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) {
                    setStatus(QStringLiteral("The report could not be written to ") + QDir::toNativeSeparators(file), true);
                    return;
                }
            }
            setStatus(QStringLiteral("Report written to ") + QDir::toNativeSeparators(file));
        });
}

}  // namespace GUI
