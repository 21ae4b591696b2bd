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
// with release ordering once those fields are final. Comport is written by
// the UI only before it starts a worker.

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
    void Connect();
    void CreateBackup();
    void ReviewSensorValues(bool UseWriteLevel = false);
    void LoadBackup();
    void SetToService();
    void SetToMaintenance();
    ParamValue ReadMB(const std::string& identifier);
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
