#pragma once
// The sensor page: a window of its own, opened from a scan's result (or a
// saved scan), for the service work on that sensor: its parameters (read,
// edited, written), a backup file, a comparison with one, a restore that
// shows its plan first, the access levels, a report and the journal of
// writes. Every operation is the service layer's (service/), run on the
// page's worker (ServiceWorker) so that the window never waits on the line.
//
// Thread contract: UI thread only; the worker reports back on it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/Journal.h"
#include "service/Operations.h"
#include "service/SensorAccess.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTabWidget;
class QTableWidget;
class QPlainTextEdit;
class QTimer;

namespace GUI {

class ParameterModel;
class ServiceWorker;

class SensorPage : public QWidget {
public:
    // foundBy: how the settings were found, for the report ("scan on COM5, ..."
    // or "settings file scan.json"). scanRunning: whether a scan holds the
    // line (then nothing here starts).
    SensorPage(const Service::SensorSetup& setup, QString foundBy, std::function<bool()> scanRunning,
               QWidget* parent = nullptr);
    ~SensorPage() override;

    // An operation queued or running on the line.
    bool busy() const;

    // The actions, as the buttons start them. The ones that ask for a file
    // take it as an argument here (the buttons ask with a file dialog), so
    // that tests and the end-to-end run drive them without dialogs; the ones
    // that ask "are you sure" take the answer likewise.
    void readAll();
    void writeChanges();  // after the confirmation
    void saveBackup(const QString& file);
    void compareWithBackup(const QString& file, bool otherSensor = false);
    void planRestore(const QString& file, bool otherSensor = false);
    // Runs the plan last made by planRestore (re-planned with the link
    // settings when includeLinkSettings differs from the plan's).
    void runRestore(bool includeLinkSettings);
    void enterAccessLevel(bool maintenance, const QString& code);
    // A commissioning report of the values read now (and of the differences
    // of the last comparison), as PDF or, for a name ending in .csv, CSV.
    void writeReport(const QString& file);
    // The journal's entries of this sensor, read again.
    void refreshJournal();
    void cancel();

    ParameterModel* model() const { return model_; }
    QString statusText() const;
    const std::optional<Service::RestorePlan>& restorePlan() const { return plan_; }
    // The identity as the sensor reported it (after the first read).
    QString identityText() const;

    // Whether the sensor was checked (type, firmware, serial number, byte
    // order); writes, backups and restores wait for it.
    bool checked() const { return checked_; }

    // Test hook: confirmations answer this instead of asking (nullopt: ask).
    std::optional<bool> autoConfirm;

private:
    void build();
    void refreshButtons();
    void fitColumns();
    void tick();
    void setStatus(const QString& text, bool failure = false);
    void start(const QString& what, std::function<void(Service::Session&, const Service::Control&)> run,
               std::function<void()> done);
    bool confirm(const QString& title, const QString& text);
    void showPlan();
    void askWriteChanges();
    void askSaveBackup();
    void askCompare();
    void askCompareFiles();
    void askRestore();
    void askAccessLevel(bool maintenance);
    void askReport();
    // On the worker: appends the writes a report never sent to the journal
    // (the others are in it already); the reason when that failed.
    static std::string journalNotSent(Service::JournalKeeper& journal, const Service::WriteReport& report);
    void showJournal(const std::vector<Service::JournalEntry>& entries, std::size_t skipped);

    Service::SensorSetup setup_;
    QString foundBy_;
    std::function<bool()> scanRunning_;
    std::unique_ptr<ServiceWorker> worker_;
    ParameterModel* model_ = nullptr;

    bool checked_ = false;
    bool linkMoved_ = false;  // a link setting was written: the sensor answers elsewhere now
    std::optional<SupportFunctions::Identity> identity_;
    std::optional<Service::RestorePlan> plan_;
    bool planIncludesLink_ = false;
    QString planFile_;
    bool planOtherSensor_ = false;
    QString operation_;
    // The last comparison's differences (pointing into the worker's session,
    // which lives as long as the page) and its backup's file name.
    std::vector<Service::Difference> last_diffs_;
    QString last_backup_;

    QLabel* identity_label_ = nullptr;
    QLabel* link_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QTableView* table_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* journal_ = nullptr;
    std::vector<QPushButton*> line_buttons_;  // need the line
    QPushButton* write_button_ = nullptr;
    QPushButton* discard_button_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace GUI
