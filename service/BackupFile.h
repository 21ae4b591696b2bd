#pragma once
// The backup file: every parameter of a sensor's DD with its value, the
// sensor's identity, the DD it was read with and the link settings, as
// versioned JSON. Reading refuses anything that is not a complete, valid
// backup of this format, with the line and the reason, so that a restore
// never starts from a damaged or hand-broken file.
//
// Values round-trip exactly: a "float" keeps its 32 bits (as 8 hex digits,
// with the number beside it for people; NaN and the infinities as text),
// whole numbers are JSON integers, texts are their register bytes in the
// Latin-1 reading, register runs are arrays.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/Value.h"

namespace Service {

// Format 2 holds every value as meant (numbers in their byte order, texts
// in reading order). Format 1 held what the link returned: one-register
// numbers of a sensor in byte order 1 or 2 byte-swapped, texts as they lay
// in the registers; it is read and converted to meant values.
inline constexpr int BACKUP_FORMAT = 2;
// Tells a backup apart from any other JSON document (a scan result, say).
inline constexpr const char* BACKUP_KIND = "devicescanner sensor backup";

struct BackupIdentity {
    std::string serialNumber;
    std::string type;
    std::string firmwareVersion;
};

struct BackupLink {
    std::string comport;
    int address = 0;
    int baudrate = 0;
    std::string parity;
    int stopbits = 1;
    int byteorder = 3;
};

struct BackupParameter {
    std::string identifier;
    std::string name;
    std::string type;                       // DD data-type name ("" when the DD gives none)
    std::optional<std::string> writeLevel;  // absent when the DD gives none
    ParamValue value;
    // An access code: the file holds null in its place ("withheld": true).
    bool withheld = false;
};

struct Backup {
    std::string created;      // UTC, ISO 8601
    std::string toolVersion;  // of the tool that wrote it
    BackupIdentity identity;
    std::string ddFile;    // file name only
    std::string ddSha256;  // of the DD's bytes, lower-case hex
    BackupLink link;
    std::vector<BackupParameter> parameters;  // in DD order, values as meant
    int format = BACKUP_FORMAT;               // the format the file was written in
};

// A file that is no valid backup. line is 0 when no line can be named.
class BackupFileError : public std::runtime_error {
public:
    BackupFileError(std::size_t line, const std::string& reason) : std::runtime_error(reason), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// The JSON form of one value of a parameter of this DD type, as the backup
// file and the commands' --json output write it. For "float" that is the
// number (or "NaN", "Infinity", "-Infinity").
nlohmann::ordered_json valueJson(const std::string& ddType, const ParamValue& value);
// Back from that form to the value; nullopt for JSON that is no value of
// this type (a float comes back as the number written, without its bits).
std::optional<ParamValue> valueFromJson(const std::string& ddType, const nlohmann::ordered_json& json);
// The 32 bits of a float value as 8 upper-case hex digits.
std::string floatBits(double value);

// The document, ending with LF. Throws std::invalid_argument for a value
// that does not fit its parameter's type (nothing such is ever read).
std::string renderBackup(const Backup& backup);

// The file's bytes: UTF-8, or UTF-16 with its byte-order mark. Throws
// BackupFileError. Values come back as meant, whatever the format; a
// parameter that holds an access code (by its identifier or Name) comes back
// withheld, also from a file that stored its value.
Backup parseBackup(std::string_view bytes);

// Reads and parses; a file that cannot be read is a BackupFileError too.
Backup readBackupFile(const std::filesystem::path& file);

// Writes content to a temporary file in the target's folder, gets it onto
// the disk and renames it into place, so that the target either keeps its
// old content or holds all of the new one. Without overwrite an existing
// target is never replaced (the rename itself refuses it, so no other writer
// can slip in between). The temporary never stays behind. Throws
// std::runtime_error with the reason, paths in UTF-8.
void writeFileAtomically(const std::filesystem::path& target, std::string_view content, bool overwrite);

}  // namespace Service
