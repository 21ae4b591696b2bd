#pragma once
// The sensor page's table: every parameter of the DD with its value, unit,
// range or options and write level; an edited value waiting to be written;
// a backup's value beside the sensor's when one is compared; and the last
// write's outcome. Holds values only: the page fills it from the service
// layer's results. UI thread only.

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/Value.h"
#include "service/DDParameters.h"
#include "service/Operations.h"

namespace GUI {

class ParameterModel : public QAbstractTableModel {
public:
    enum Column { Identifier, Name, Value, Unit, Range, WriteLevel, Backup, Status, ColumnCount };

    struct Row {
        Service::DDParameter param;
        std::optional<ParamValue> value;  // as last read (or read back)
        QString readError;
        std::optional<ParamValue> edited;  // checked, not yet written
        std::string editedText;            // as typed (or the option chosen)
        std::optional<ParamValue> backup;  // the compared backup's value, where it differs
        QString status;                    // the last write's outcome
    };

    explicit ParameterModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setParameters(const std::vector<Service::DDParameter>& params);
    void setReadings(const std::vector<Service::Reading>& readings);
    // Marks the differences (backup values shown beside the sensor's); an
    // empty list clears them. backupName heads the column.
    void setDifferences(const std::vector<Service::Difference>& diffs, const QString& backupName);
    void setWriteResults(const Service::WriteReport& report);

    const std::vector<Row>& rows() const { return rows_; }
    int rowOf(const std::string& identifier) const;
    // The pending edits as "IDENTIFIER=TEXT", in table order.
    std::vector<std::string> pendingAssignments() const;
    void clearEdits();
    int differenceCount() const;

    // Called with the reason when an edit is refused (the value stays as it was).
    std::function<void(const QString&)> onEditRefused;

    // Editing: the Value cell of a writable parameter that is no access code.
    bool editable(int row) const;
    // The text an editor starts with: the pending edit, else the value as typed.
    QString editText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // A value as the table shows it: a choose parameter's option name beside
    // its number, texts without their NUL padding.
    static QString shown(const Service::DDParameter& p, const ParamValue& value);
    static QString rangeText(const Service::DDParameter& p);

private:
    std::vector<Row> rows_;
    QString backupName_;
};

}  // namespace GUI
