/*
 * Opens a session on a sensor's DD and then proves, with reads only, that the answering sensor is
 * the one the DD and the settings describe. openSession lists the DD's parameters and records its
 * file name and SHA-256 without touching the line. checkSensor needs that session: it compares the
 * type and version in the DD's file name with the identity it reads, then the optional serial
 * number, then reads the reference parameter, which must be among session.params. The identity and
 * its text conversion are stored in the session before any comparison, so they stay set even when
 * a mismatch is thrown.
 */
#include "service/SensorCheck.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "log/Format.h"
#include "log/RegisterText.h"
#include "text/Utf8Path.h"
#include "scan/ByteOrderConversions.h"
#include "scan/DDListing.h"
#include "scan/DDMatching.h"
#include "sensor/ClassDefinition.h"
#include "service/SensorAccess.h"
#include "service/Sha256.h"
#include "service/ValueText.h"
#include "text/Parsing.h"

namespace Service {

namespace {

// Every comparison below cleans both of its sides through this, so the sensor's registers and the
// DD's file name meet in the same form.
std::string cleaned(const std::string& text) { return SupportFunctions::clean_string(text, text.size()); }

// "V02.03.00" names the same firmware as "V2.03.00": numbers between dots.
std::optional<std::vector<int>> versionNumbers(std::string v) {
    // Only one leading V or v is dropped, so "V02.03.00" becomes "02.03.00" and then [2, 3, 0].
    if (!v.empty() && (v.front() == 'V' || v.front() == 'v')) v.erase(0, 1);
    std::vector<int> out;
    std::size_t start = 0;
    while (true) {
        const auto dot = v.find('.', start);
        const std::string piece = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const auto n = Text::parseStrictWholeNumber(piece);
        // An empty piece (from "2..3" or a trailing dot) or any character other than a digit makes
        // the whole text no version. sameVersion then falls back to exact equality.
        if (piece.empty() || !n || piece.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        out.push_back(*n);
        if (dot == std::string::npos) return out;
        start = dot + 1;
    }
}

bool sameVersion(const std::string& a, const std::string& b) {
    // Exact equality comes first, so a version text that is not dotted numbers still matches
    // itself. Otherwise both must parse to equal lists, so "V2.3" and "V2.3.0" differ (lengths 2
    // and 3).
    if (a == b) return true;
    const auto x = versionNumbers(a), y = versionNumbers(b);
    return x && y && *x == *y;
}

}  // namespace

Session openSession(Sensor& sensor) {
    Session s(sensor);
    const auto dd = Utf8Path::toPath(sensor.DDLocation);
    s.params = listDDParameters(dd);
    // Only the file name is kept, because checkSensor reads the DD's type and version from it.
    s.ddFile = Utf8Path::toText(dd.filename());
    s.ddSha256 = fileSha256(dd);
    return s;
}

void checkSensor(Session& session, const CheckOptions& options) {
    Sensor& sensor = session.sensor;
    // This is the single identity read. The identity is stored before any check, so callers keep
    // it and its text conversion even when a SensorMismatch follows.
    const SupportFunctions::Identity identity = readIdentity(sensor);
    session.identity = identity;
    session.textConversion = identity.textConversion;
    const std::string type = cleaned(identity.QKNAME);
    const std::string version = cleaned(identity.QKVERSION);
    const std::string shown = Format::registerText(type) + " " + Format::registerText(version);

    std::string ddType, ddVersion;
    // Any std::exception from parsing the name becomes a SensorMismatch that also shows the
    // sensor's own type and version.
    try {
        ddType = cleaned(SupportFunctions::DDListing::parseType(session.ddFile));
        ddVersion = cleaned(SupportFunctions::DDListing::parseVersion(session.ddFile));
    } catch (const std::exception&) {
        throw SensorMismatch("the DD's file name " + session.ddFile +
                             " does not tell its type and version (ModbusEngine.TYPE_VERSION.xml), so it "
                             "cannot be checked against the sensor, which is a " +
                             shown);
    }
    // The type must match exactly after cleaning, while the version is compared as numbers. A DD
    // named for V02.03.00 therefore serves a sensor reporting V2.03.00.
    if (ddType != type || !sameVersion(ddVersion, version))
        throw SensorMismatch("the sensor is a " + shown + ", the DD " + session.ddFile + " is for a " +
                             Format::registerText(ddType) + " " + Format::registerText(ddVersion));

    // An absent or empty expected serial skips this check. The sensor's serial passes through
    // registerText, but the expected one is only cleaned.
    if (options.serialNumber && !options.serialNumber->empty()) {
        const std::string serial = Format::registerText(cleaned(identity.Device));
        if (serial != cleaned(*options.serialNumber))
            throw SensorMismatch("the sensor's serial number is " + serial + ", the settings file's is " +
                                 *options.serialNumber + " (another sensor answers at address " +
                                 std::to_string(sensor.Address) + ")");
    }

    // The scan chose the numeric byte order by this parameter reading within
    // its range; a byte order that does not do so scrambles every number.
    const auto reference = SupportFunctions::referenceParameter(type, version);
    // This check comes before ReadMB, so a DD without the reference parameter fails with a
    // mismatch that names it, not with whatever the read does with an unknown name.
    if (std::none_of(session.params.begin(), session.params.end(),
                     [&](const DDParameter& p) { return p.identifier == reference.identifier; }))
        throw SensorMismatch("the DD " + session.ddFile + " has no parameter " + reference.identifier +
                             ", by which the numeric byte order is checked");
    const ParamValue value = sensor.ReadMB(reference.identifier);
    // A value that is neither a double nor an integer stays NaN, and the range test rejects it
    // because every comparison with NaN is false. A reading of 1e38 against a range of 0 to 100 is
    // refused the same way.
    double number = NAN;
    if (const auto* d = std::get_if<double>(&value)) number = *d;
    if (const auto* n = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*n);
    if (!(reference.min <= number && number <= reference.max))
        throw SensorMismatch("with numeric byte order " + std::to_string(sensor.ByteOrder) +
                             " the sensor's " + reference.identifier + " reads " + displayValue(value) +
                             ", outside " + Format::number(reference.min) + " to " +
                             Format::number(reference.max) +
                             ": the byte order is not the sensor's (a scan finds it)");
}

}  // namespace Service
