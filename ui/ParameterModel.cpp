/*
 * Presents a sensor's DD parameters as a table model, one row per parameter in the order
 * setParameters receives them. setReadings, setDifferences and setWriteResults match their entries
 * to rows by identifier, skip identifiers that have no row, and signal a change over the whole
 * table. A value typed into the Value column is parsed against its parameter and kept apart from
 * the sensor's value until a Written outcome or clearEdits drops it. pendingAssignments returns
 * the kept edits as identifier=text assignments.
 */
#include "ui/ParameterModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <exception>
#include <stdexcept>

#include "service/ValueChecks.h"
#include "service/ValueText.h"
#include "ui/GUI.h"

namespace GUI {

namespace {

// Background of an edited value, background of value and backup cells that differ from a backup,
// and the text colour of a failed read.
const QColor EDITED_BACKGROUND(0xff, 0xf4, 0xc2);
const QColor DIFFERS_BACKGROUND(0xff, 0xd8, 0xb0);
const QColor FAILED_TEXT(0xb0, 0x00, 0x20);

// A text without the NUL bytes that fill its registers.
std::string withoutPadding(std::string text) {
    // Only trailing NULs go: "AB\0\0" gives end 1 and keeps "AB"; an empty or all-NUL text gives
    // npos and becomes empty. NULs inside the text stay.
    const auto end = text.find_last_not_of('\0');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

// Text values lose their padding before display. An integer that matches a named option gets the
// name appended, e.g. 2 with option {2, "Even"} shows "2 (Even)".
QString ParameterModel::shown(const Service::DDParameter& p, const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return fromBytes(Service::displayValue(ParamValue{withoutPadding(*text)}));
    QString out = fromBytes(Service::displayValue(value));
    if (const auto* n = std::get_if<std::int64_t>(&value); n && p.options)
        for (const auto& o : *p.options)
            if (o.value == *n && o.name) return out + QStringLiteral(" (") + fromBytes(*o.name) + QLatin1Char(')');
    return out;
}

// Options take precedence over min/max, and min/max over a text length. A bound that is absent
// leaves its side empty, e.g. only min 5 gives "5 … ". A parameter with none of these gives an
// empty string.
QString ParameterModel::rangeText(const Service::DDParameter& p) {
    if (p.options) {
        QStringList names;
        for (const auto& o : *p.options)
            names << (o.name ? QStringLiteral("%1 %2").arg(o.value).arg(fromBytes(*o.name)) : QString::number(o.value));
        return names.join(QStringLiteral(", "));
    }
    if (p.min || p.max)
        return QStringLiteral("%1 \u2026 %2").arg(p.min ? fromBytes(*p.min) : QString(), p.max ? fromBytes(*p.max) : QString());
    if (p.length && Service::kindOf(p.type) == Service::ValueKind::Text)
        return QStringLiteral("up to %1 characters").arg(fromBytes(*p.length));
    return {};
}

void ParameterModel::setParameters(const std::vector<Service::DDParameter>& params) {
    beginResetModel();
    rows_.clear();
    // Every row starts with no value, read error, backup, edit or status.
    for (const auto& p : params) rows_.push_back({p, {}, {}, {}, {}, {}, {}});
    endResetModel();
}

// Linear search; with a duplicate identifier the first row wins, and -1 means no row has it.
int ParameterModel::rowOf(const std::string& identifier) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].param.identifier == identifier) return static_cast<int>(i);
    return -1;
}

void ParameterModel::setReadings(const std::vector<Service::Reading>& readings) {
    for (const auto& r : readings) {
        const int row = rowOf(r.param->identifier);
        if (row < 0) continue;
        rows_[row].value = r.value;
        // A reading that has a value clears any earlier error; one without a value shows its error
        // instead.
        rows_[row].readError = r.value ? QString() : fromBytes(r.error);
    }
    // The updated rows can lie anywhere in the table, so the whole table is reported as changed.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void ParameterModel::setDifferences(const std::vector<Service::Difference>& diffs, const QString& backupName) {
    // Backups are cleared first, so a parameter that no longer differs loses its old mark; each
    // difference also replaces the shown sensor value and clears any read error.
    for (auto& row : rows_) row.backup.reset();
    for (const auto& d : diffs) {
        const int row = rowOf(d.param->identifier);
        if (row < 0) continue;
        rows_[row].backup = d.backup;
        rows_[row].value = d.sensor;
        rows_[row].readError.clear();
    }
    backupName_ = backupName;
    // The Backup column's title includes backupName, so the header is refreshed as well.
    emit headerDataChanged(Qt::Horizontal, Backup, Backup);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void ParameterModel::setWriteResults(const Service::WriteReport& report) {
    for (const auto& r : report.results) {
        const int row = rowOf(r.param->identifier);
        if (row < 0) continue;
        Row& target = rows_[row];
        QString status = QString::fromUtf8(Service::outcomeWord(r.outcome));
        if (!r.reason.empty()) status += QStringLiteral(": ") + fromBytes(r.reason);
        // A write that was accepted but whose read-back does not hold the value gets this status
        // in place of the outcome word.
        if (r.outcome == Service::Outcome::Written && r.readBack && !r.holds())
            status = QStringLiteral("written, but holds another value");
        target.status = status;
        // Written drops the edit and takes the read-back when there is one. Unknown clears the
        // value and sets an error. Any other outcome keeps the edit and the value and changes only
        // the status.
        if (r.outcome == Service::Outcome::Written) {
            target.edited.reset();
            target.editedText.clear();
            if (r.readBack) target.value = r.readBack;
        } else if (r.outcome == Service::Outcome::Unknown) {
            // Neither value can be trusted until it is read again.
            target.value.reset();
            target.readError = QStringLiteral("unknown: read it again");
        }
    }
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

std::vector<std::string> ParameterModel::pendingAssignments() const {
    std::vector<std::string> out;
    // Only edited rows, in row order, using the text as typed rather than the parsed value.
    for (const auto& row : rows_)
        if (row.edited) out.push_back(row.param.identifier + "=" + row.editedText);
    return out;
}

void ParameterModel::clearEdits() {
    for (auto& row : rows_) {
        row.edited.reset();
        row.editedText.clear();
    }
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int ParameterModel::differenceCount() const {
    int n = 0;
    for (const auto& row : rows_) n += row.backup ? 1 : 0;
    return n;
}

bool ParameterModel::editable(int row) const {
    if (row < 0 || row >= rowCount()) return false;
    const auto& p = rows_[row].param;
    // A parameter guarded by an access code is never editable here, even when it is writable.
    return p.writable() && !p.accessCode;
}

QString ParameterModel::editText(int row) const {
    // at() throws for a row out of range. Order: the pending edit as typed, then the option name,
    // then the Latin-1 text converted without its padding, then the display text.
    const Row& r = rows_.at(row);
    if (r.edited) return fromBytes(r.editedText);
    if (!r.value) return {};
    if (const auto* n = std::get_if<std::int64_t>(&*r.value); n && r.param.options)
        for (const auto& o : *r.param.options)
            if (o.value == *n && o.name) return fromBytes(*o.name);
    if (const auto* text = std::get_if<std::string>(&*r.value))
        return fromBytes(Service::latin1ToUtf8(withoutPadding(*text)));
    return fromBytes(Service::displayValue(*r.value));
}

int ParameterModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ParameterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ParameterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Identifier: return QStringLiteral("Identifier");
        case Name: return QStringLiteral("Name");
        case Value: return QStringLiteral("Value");
        case Unit: return QStringLiteral("Unit");
        case Range: return QStringLiteral("Range / options");
        case WriteLevel: return QStringLiteral("Write level");
        case Backup: return backupName_.isEmpty() ? QStringLiteral("Backup") : QStringLiteral("Backup: ") + backupName_;
        case Status: return QStringLiteral("Status");
        default: return {};
    }
}

QVariant ParameterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[index.row()];
    const auto& p = r.param;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case Identifier: return fromBytes(p.identifier);
            case Name: return fromBytes(p.name);
            case Value:
                // A value behind an access code is never shown, even when it has been read or
                // edited.
                if (p.accessCode) return QStringLiteral("(withheld)");
                if (r.edited) return shown(p, *r.edited) + QStringLiteral("  \u270e");
                if (r.value) return shown(p, *r.value);
                return r.readError;
            case Unit: return p.unit ? fromBytes(*p.unit) : QString();
            case Range: return rangeText(p);
            case WriteLevel: return p.writeLevel ? fromBytes(*p.writeLevel) : QString();
            case Backup: return r.backup ? shown(p, *r.backup) : QString();
            case Status: return r.status;
            default: return {};
        }
    }
    if (role == Qt::EditRole && index.column() == Value) return editText(index.row());
    // An edited value cell shows the edit colour even when the row also differs from a backup.
    if (role == Qt::BackgroundRole) {
        if (index.column() == Value && r.edited) return QBrush(EDITED_BACKGROUND);
        if ((index.column() == Value || index.column() == Backup) && r.backup) return QBrush(DIFFERS_BACKGROUND);
    }
    // Red text appears only when there is no value and the read left an error.
    if (role == Qt::ForegroundRole && index.column() == Value && !r.value && !r.readError.isEmpty())
        return QBrush(FAILED_TEXT);
    if (role == Qt::FontRole && index.column() == Value && r.edited) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags ParameterModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Value && editable(index.row())) f |= Qt::ItemIsEditable;
    return f;
}

bool ParameterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != Value || !editable(index.row())) return false;
    Row& r = rows_[index.row()];
    const std::string text = value.toString().toStdString();
    // Committing the editor with the text it started from records no edit, so opening and closing
    // the editor leaves the row unmarked.
    if (text == editText(index.row()).toStdString() && !r.edited) return false;  // unchanged
    try {
        // parseValue throws on text the parameter does not accept; the row then keeps its previous
        // edit, and onEditRefused, when set, receives the message.
        r.edited = Service::parseValue(r.param, text, false);
        r.editedText = text;
    } catch (const std::exception& e) {
        if (onEditRefused) onEditRefused(fromBytes(e.what()));
        return false;
    }
    // The old status described an earlier write and no longer applies to the new edit.
    r.status.clear();
    // The whole row is signalled because the edit changes the Value cell and clears the Status
    // cell.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    return true;
}

}  // namespace GUI
