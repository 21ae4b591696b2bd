#pragma once
// A model of one Modbus RTU sensor: its line settings, its identity strings,
// and a register map built from a DD file, with the byte orders in which it
// lays strings and numbers out. It answers function codes 3 and 16 the way a
// device does, and only when the master's baud rate and parity match its own
// and the request carries its address (stop bits need not match: a UART
// receiving one stop bit more or less still reads the frame).
//
// Registers are the model's only state for values: a write through function
// code 16 and setValue from a test change the same registers, and value()
// decodes them, so a backup/restore round trip works as on a device.
//
// Thread safety: every member function may be called from any thread. The
// link's thread serves requests while a test thread changes values, switches
// the sensor silent or reads its counters; one internal mutex orders them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/SerialLine.h"
#include "link/Value.h"
#include "sim/SlaveCodec.h"

namespace Sim {

// Identity registers, read by the scan's probe.
inline constexpr int SERIAL_NUMBER_REGISTER = 101;  // 14 characters
inline constexpr int DEVICE_TYPE_REGISTER = 7262;   // 16 characters
inline constexpr int FIRMWARE_REGISTER = 7276;      // 8 characters
inline constexpr std::size_t SERIAL_NUMBER_CHARS = 14;
inline constexpr std::size_t DEVICE_TYPE_CHARS = 16;
inline constexpr std::size_t FIRMWARE_CHARS = 8;

struct SensorSettings {
    int address = 1;              // 1 to 247
    Modbus::LineSettings line{};  // 19200 baud, even parity, 1 stop bit
    std::string serialNumber = "VS000000000001";
    std::string deviceType = "KRV-D1";
    std::string firmwareVersion = "V2.03.00";
    int stringOrder = 3;   // see RegisterLayout.h
    int numericOrder = 3;  // byte-order code of 32-bit values
    // Time from the end of the request to the first byte of the reply.
    std::chrono::microseconds turnaround{std::chrono::milliseconds(2)};
    // Access codes by level, "Service" or "Maintenance". Empty: the sensor
    // has no levels and takes every write. Otherwise it starts at User, and:
    //   - a configured code written to the DD's access-code parameter puts it
    //     into that code's level (where two levels share a code, the higher);
    //     the access-level parameter, if the DD has one, reads that level's
    //     option; a wrong code leaves the level and is refused with
    //     exception 3 (illegal data value), so that a master learns of it
    //     even where the DD has no access-level parameter to read;
    //   - the access-code parameter reads 0, never the code;
    //   - a write to a parameter of WriteLevel "Service" or "Maintenance" is
    //     refused with exception 1 unless the sensor is in that level or a
    //     higher one (User < Service < Maintenance, the order of the example
    //     DDs' Access Level options). Modbus names exception 1 for a server
    //     "in the wrong state to process a request of this type"; the frame
    //     is left unwritten as a whole.
    std::map<std::string, std::int64_t> accessCodes;
};

// One parameter of the loaded DD, as the model maps it.
struct Parameter {
    std::string name;        // Name attribute ("" when absent)
    std::string identifier;  // QuarnName ("" when absent)
    std::string type;        // Type attribute ("" when absent: one register)
    int address = 0;
    std::size_t registerCount = 1;
    std::optional<double> min, max;
    std::vector<std::pair<std::string, std::int64_t>> options;  // choose: Name, Value
    bool writable = true;                                       // WriteLevel != "false"
    std::string writeLevel;                                     // WriteLevel ("" when absent)
};

// How a sensor answers an access code: a write of the code parameter sets
// the level parameter to the level of that code, or to `otherwise` for a
// code it does not know.
struct AccessModel {
    std::string codeParameter;   // identifier or name
    std::string levelParameter;  // identifier or name
    std::map<std::int64_t, std::int64_t> levels;
    std::int64_t otherwise = 0;
};

// What the model does with one request.
struct Response {
    enum class Kind { Silent, Reply, Exception };
    Kind kind = Kind::Silent;
    std::uint8_t exceptionCode = 0;
    std::vector<std::uint8_t> data;  // reply PDU after the function code
};

class VirtualSensor {
public:
    // Throws std::invalid_argument for an address outside 1-247, an order
    // outside 0-3, an identity string longer than its registers, or an access
    // code for a level other than Service and Maintenance.
    explicit VirtualSensor(SensorSettings settings = {});

    // Replaces the register map with the parameters of a DD, each holding a
    // default value: floats inside Min/Max that no other byte-order code reads
    // inside that range, whole numbers in the middle of theirs, the first
    // choose option, and the sensor's own line where a parameter describes it
    // (parity, stop bits, baud rate, byte order by option name; the Modbus
    // address). Then lays the identity strings over registers 101, 7262 and
    // 7276. Values set before are lost, and a sensor with access codes is
    // back at User. Parameters without a whole-number Address are not
    // mapped. Throws std::runtime_error when the file cannot be read or
    // parsed, or when the sensor has access codes and the DD no access-code
    // parameter.
    void loadDD(const std::filesystem::path& file);
    void loadDDText(std::string_view xml);

    SensorSettings settings() const;
    std::vector<Parameter> parameters() const;

    // Line settings may change at run time (a test moving the sensor).
    void setAddress(int address);
    void setLine(const Modbus::LineSettings& line);
    void setTurnaround(std::chrono::microseconds turnaround);

    // Sets a parameter "on the sensor", found by identifier first, then by
    // name. The value is converted to the parameter's type; a text is parsed
    // as that type ("12.5", "42", "1, 2, 3" for rawdata), and a choose
    // parameter also takes an option's Name. Throws std::invalid_argument for
    // an unknown parameter or a value that does not convert or fit.
    void setValue(const std::string& identifierOrName, const ParamValue& value);
    // The parameter's current value as the sensor means it (numbers decoded
    // with its own byte order, strings with its own string order).
    ParamValue value(const std::string& identifierOrName) const;

    // Off until set. Throws std::invalid_argument for an unknown parameter.
    void setAccessModel(AccessModel model);

    // The level entered with SensorSettings::accessCodes: "User", "Service"
    // or "Maintenance".
    std::string accessLevel() const;

    // Raw register access; nullopt for an unmapped register.
    std::optional<std::uint16_t> holdingRegister(int address) const;

    // Fault switches and counters.
    void setSilent(bool silent);  // receives (and counts) but never answers
    bool silent() const;
    // Requests the sensor received: a good CRC, its own address (or 0) and its
    // own baud rate and parity. Counted also while silent.
    std::uint64_t requestsReceived(int functionCode) const;
    std::uint64_t requestsReceived() const;
    void resetCounters();

    // ---- Serving (the line's side) ----
    // A request heard at the master's line settings.
    Response handle(const Modbus::LineSettings& masterLine, const Request& request);
    // A whole frame in, the whole reply frame out (nullopt: no reply).
    std::optional<std::vector<std::uint8_t>> handleFrame(const Modbus::LineSettings& masterLine,
                                                         std::span<const std::uint8_t> frame);
    // Turnaround plus the transmission time of a reply of that many bytes at
    // the sensor's own baud rate and framing.
    std::chrono::nanoseconds replyDelay(std::size_t replyBytes) const;

private:
    const Parameter& find(const std::string& identifierOrName) const;
    void encodeInto(const Parameter& p, const ParamValue& value);
    ParamValue decode(const Parameter& p) const;
    void layIdentity();
    void applyDefaults();
    // For SensorSettings::accessCodes (nullptr: the DD has none).
    const Parameter* accessCodeParameter() const;
    void showAccessLevel();
    // The exception a write of registers [start, start + count) gets, after
    // it has been laid into the registers; nullopt: it stands.
    std::optional<std::uint8_t> judgeWrite(int start, int count);

    mutable std::mutex mutex_;
    SensorSettings settings_;
    std::vector<Parameter> params_;
    std::map<int, std::uint16_t> registers_;
    bool silent_ = false;
    std::optional<AccessModel> access_;
    int level_ = 0;  // index into the levels: User, Service, Maintenance
    std::map<int, std::uint64_t> received_;
};

}  // namespace Sim
