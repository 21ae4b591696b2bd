#pragma once
// Sensor: the one record that the scan, the window and the sensor operations
// share.
//
// Thread contract: while a scan runs, only the scan worker writes the fields
// and calls the operations. The UI thread may at any time read and write
// Counter and StopSearch (atomics) and Exceptionmessage (guarded), and reads
// the result fields (Address, Baudrate, Parity, StopBits, ByteOrder,
// StringByteOrder, Device, QKNAME, QKVERSION, DDLocation) only after it has
// loaded StopSearch == 1 with acquire ordering; the worker raises StopSearch
// with release ordering once those fields are final. Comport is written only
// before a worker starts, by ScanWorker::start (for a queued start, by the
// previous worker's last step).

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Value.h"

// A text that the worker writes while the UI may clear it (Stop Scan).
class GuardedText {
public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    std::string get() const;
    void set(std::string text);
    void append(std::string_view text);
    void clear();

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class Sensor {
public:
    Sensor(std::string DDLocation, std::string Comport, int Address);
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    // Stores the six values and pushes all seven link settings with Modbus::Config.
    void ConfigMB(int Address, int Baudrate, std::string Parity, StopBitsValue StopBits,
                  int ByteOrder, double MBTimeout);
    // Closes the link's connection, then logs "Sensor disconnected". Never throws.
    void Disconnect();

    // The operations below push this record's seven link settings and select
    // its DD before they touch the line, whatever was set before. They change
    // process-wide state, so they run on one thread at a time and never while
    // a scan runs on another thread (the scan worker itself uses ReadMB).

    // Sets Device to "KRV" or "PXT" from the DD and logs whether the serial
    // number could be read. Throws only when the PXT look-ups fail.
    void Connect();
    // Reads every DD parameter into StartingValue; logs "Backup failed" on a
    // failure and keeps what was read. Never throws.
    void CreateBackup();
    // Logs the parameters whose value differs from the backup. Throws.
    void ReviewSensorValues(bool UseWriteLevel = false);
    // Writes back what differs from the backup, in two passes. Throws.
    void LoadBackup();
    // Enter the sensor's access levels with the codes from
    // getAccessCode (sensor/AccessCodes.h). Never throw; never log the code.
    void SetToService();
    void SetToMaintenance();
    // By identifier, then by parameter Name; count from Size, then Length,
    // then 1. Throws the last attempt's failure (link error, DDError or
    // std::invalid_argument for an attribute that is not a whole number);
    // when the argument is no parameter Name, the by-identifier run's failure.
    ParamValue ReadMB(const std::string& identifier);
    // By identifier only; count from Length, then 0. Throws the last failure.
    void WriteMB(const std::string& identifier, const ParamValue& value);

    // Link settings.
    std::string Comport;
    int Address;
    int Baudrate = 19200;
    std::string Parity = "E";
    StopBitsValue StopBits = 1;
    int ByteOrder = 3;
    double MBTimeout = 0.3;

    // Identity and result.
    std::string Device = "unknown";
    std::string QKNAME;
    std::string QKVERSION;
    std::string StringByteOrder = "N/A";
    std::optional<int> byteorder;  // string byte-order hint; readers use 3 when unset
    GuardedText Exceptionmessage;

    // DD and its parameters.
    std::string DDLocation;
    std::string DDLocationSerialNumber = "unknown";
    std::string DDLoactionFloat0 = "unknown";
    std::string DDLocationStopBits = "unknown";
    std::string DDLocationParityANDStopBits = "unknown";
    double Float0Min = 0.12;
    double Float0Max = 0.14;

    // Backup and scan state.
    std::vector<ParamValue> StartingValue;
    std::atomic<int> Counter{0};
    std::atomic<int> StopSearch{0};

private:
    void pushLinkSettings();
};
