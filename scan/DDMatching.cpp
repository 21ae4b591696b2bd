// DD matching: walk the listed DD files for the one whose name carries the
// device's type and firmware version, choose the parameters that framing
// detection reads, take the reference parameter's range from the DD, and
// verify the DD against the live sensor. Listing the folders and parsing the
// file names is DDListing's part.

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "text/Utf8Path.h"
#include "scan/DDListing.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "text/Parsing.h"

namespace SupportFunctions {

namespace {

using Format::registerText;

const std::string RULE(80, '=');

constexpr std::array<int, 3> PXT_NEW_FROM{15, 2, 0};
constexpr std::array<int, 3> KRV_NEW_FROM{2, 3, 0};

constexpr double DEFAULT_FLOAT0_MIN = -1000000.0;
constexpr double DEFAULT_FLOAT0_MAX = 1000000.0;

std::string removeChar(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

// NULs out, white space trimmed: how names and versions are compared.
std::string cleanText(const std::string& text) { return trimWhiteSpace(removeChar(text, '\0')); }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string tripleText(const std::array<int, 3>& t) {
    return "(" + Format::number(t[0]) + ", " + Format::number(t[1]) + ", " + Format::number(t[2]) + ")";
}

// ---- Range -----------------------------------------------------------------

double rangeBound(const std::string& identifier, const char* attribute) {
    const XMLReadDD::OptText text =
        XMLReadDD::getParameterAttributeQuarn(identifier, std::string("Properties"), attribute);
    if (!text)
        throw std::invalid_argument("parameter '" + identifier + "' has no " + attribute + " in the DD");
    const auto value = Text::parseLenientDecimal(*text);
    if (!value)
        throw std::invalid_argument(std::string(attribute) + " '" + *text + "' of parameter '" + identifier +
                                    "' is not a number");
    return *value;
}

// ---- Branches --------------------------------------------------------------

// What differs between the families: the three parameters, the range
// identifier and the wording of the log lines.
struct Branch {
    std::string serialNumber;  // id1
    std::string float0;        // id2
    std::string third;         // id3
    bool thirdIsStopBits = false;
    std::string rangeId;

    std::array<std::string, 3> idLines;      // prefixes of the identifier lines
    std::string rangeMinLine, rangeMaxLine;  // prefixes of the two range lines
    std::string rangeWarning;                // prefix before {error}
    std::string thirdWord;                   // "StopBits" or "ParityANDStopBits"

    // Verification lines.
    std::string attemptPrefix;  // before "Attempting to read"
    bool attemptNamesId = false;
    std::string success;  // prefix before {path}
    std::string failure;  // prefix before {path}: {error}
};

Branch pxtBranch(bool isNew) {
    Branch b;
    if (isNew) {
        b.serialNumber = "MB_INFO_SERIAL_NUMBER";
        b.float0 = "MB_NOTATTACHED_FLOAT0";
        b.third = "MB_CONFIG_STOP_BITS";
    } else {
        b.serialNumber = std::string(PreDefQuarnNamePXT.SerialNumber);
        b.float0 = std::string(PreDefQuarnNamePXT.Float0);
        b.third = std::string(PreDefQuarnNamePXT.StopBits);
    }
    b.thirdIsStopBits = true;
    b.rangeId = std::string(PreDefQuarnNamePXT.Float0);
    b.idLines = {">>> PXT SerialNumber: ", ">>> PXT Float0: ", ">>> PXT StopBits: "};
    b.rangeMinLine = ">>> PXT Float0Min: ";
    b.rangeMaxLine = ">>> PXT Float0Max: ";
    b.rangeWarning = ">>> WARNING: Could not read Float0 min/max for PXT: ";
    b.thirdWord = "StopBits";
    b.attemptPrefix = ">>> PXT: ";
    b.attemptNamesId = true;
    b.success = ">>> SUCCESS: PXT DD matched! ";
    b.failure = ">>> ERROR: PXT communication failed for DD ";
    return b;
}

Branch krvBranch(bool isNew) {
    Branch b;
    if (isNew) {
        b.serialNumber = std::string(PreDefQuarnNameKRV.SERIALNUMBER);
        b.float0 = std::string(PreDefQuarnNameKRV.FLOAT0);
        b.third = std::string(PreDefQuarnNameKRV.PARITY);
        b.rangeId = std::string(PreDefQuarnNameKRV.FLOAT0);
        b.rangeWarning = ">>> WARNING: Could not read Float0 min/max for KRV >= V2.03.00: ";
        b.attemptPrefix = ">>> KRV >= V2.03.00: ";
        b.success = ">>> SUCCESS: KRV >= V2.03.00 DD matched! ";
        b.failure = ">>> ERROR: KRV >= V2.03.00 communication failed for DD ";
    } else {
        // Older firmware has no identifiers for these; ReadMB finds them by Name.
        b.serialNumber = "Serial Number";
        b.float0 = "Float0";
        b.third = "Parity";
        b.rangeId = "Float0";
        b.rangeWarning = ">>> WARNING: Could not read Float0 min/max for KRV: ";
        b.attemptPrefix = ">>> KRV: ";
        b.success = ">>> SUCCESS: KRV DD matched! ";
        b.failure = ">>> ERROR: KRV communication failed for DD ";
    }
    b.idLines = {">>> KRV SerialNumber: ", ">>> KRV Float0: ", ">>> KRV ParityANDStopBits: "};
    b.rangeMinLine = ">>> KRV Float0Min: ";
    b.rangeMaxLine = ">>> KRV Float0Max: ";
    b.thirdWord = "ParityANDStopBits";
    return b;
}

Branch otherBranch() {
    Branch b = krvBranch(true);
    b.idLines = {
        ">>> SerialNumber parameter: ", ">>> Float0 parameter: ", ">>> ParityANDStopBits parameter: "};
    b.rangeMinLine = ">>> Float0Min: ";
    b.rangeMaxLine = ">>> Float0Max: ";
    b.rangeWarning = ">>> WARNING: Could not read Float0 min/max: ";
    b.attemptPrefix = ">>> ";
    b.success = ">>> SUCCESS: Other device DD matched! ";
    b.failure = ">>> ERROR: Communication failed for DD ";
    return b;
}

// The branch's three parameters into the sensor, with their identifier lines.
// The PXT branches leave the parity field alone, the others the stop-bits one.
void storeIdentifiers(Sensor& sensor, const Branch& b) {
    sensor.DDLocationSerialNumber = b.serialNumber;
    sensor.DDLoactionFloat0 = b.float0;
    (b.thirdIsStopBits ? sensor.DDLocationStopBits : sensor.DDLocationParityANDStopBits) = b.third;
    Log::line(b.idLines[0] + b.serialNumber);
    Log::line(b.idLines[1] + b.float0);
    Log::line(b.idLines[2] + b.third);
}

// The branch for a DD of this type and firmware version (version without
// its "V", NULs and white space).
Branch branchFor(const std::string& type, const std::string& cleanVersion) {
    const std::string family = upper(type);
    if (family.find("PXT") != std::string::npos)
        return pxtBranch(parse_krv_version(cleanVersion) >= PXT_NEW_FROM);
    if (family.find("KRV") != std::string::npos)
        return krvBranch(parse_krv_version(cleanVersion) >= KRV_NEW_FROM);
    return otherBranch();
}

// Chooses the branch for a matched DD, logs its detection and identifier
// lines and stores its parameters in the sensor.
Branch chooseBranch(Sensor& sensor, const std::string& type, const std::string& version) {
    const std::string family = upper(type);
    const std::string clean = cleanText(removeChar(removeChar(sensor.QKVERSION, 'V'), '\0'));

    Branch b;
    if (family.find("PXT") != std::string::npos) {
        Log::line(">>> PXT Device Detected: " + type);
        Log::line(">>> PXT Version: " + registerText(version));
        Log::line(">>> PXT always uses PreDefQuarnNamePXT hardcoded values");
        const auto triple = parse_krv_version(clean);
        b = pxtBranch(triple >= PXT_NEW_FROM);
    } else if (family.find("KRV") != std::string::npos) {
        Log::line(">>> KRV Device Detected: " + type);
        Log::line(">>> KRV Version: " + registerText(version));
        Log::line(">>> KRV Clean version: " + registerText(clean));
        const auto triple = parse_krv_version(clean);
        Log::line(">>> KRV Version tuple: " + tripleText(triple));
        const bool isNew = triple >= KRV_NEW_FROM;
        if (isNew) {
            Log::line(">>> KRV Version " + registerText(clean) +
                      " (>= V2.03.00) detected - using PreDefQuarnNameKRV");
        } else {
            if (clean == "1.00.00" || clean == "2.00.00" || clean == "2.01.00")
                Log::line(">>> KRV Version " + clean + " detected (V1.00.00/V2.00.00/V2.01.00)");
            else
                Log::line(">>> KRV Version " + registerText(clean) + " - using fallback settings");
            Log::line(">>> Using hardcoded string parameter names");
        }
        b = krvBranch(isNew);
    } else {
        Log::line(">>> Other Device Type Detected: " + type);
        Log::line(">>> Version: " + registerText(version));
        Log::line(">>> Using PreDefQuarnNameKRV values (same as KRV >= V2.03.00)");
        b = otherBranch();
    }
    storeIdentifiers(sensor, b);
    return b;
}

void readRange(Sensor& sensor, const Branch& b) {
    try {
        const double min = rangeBound(b.rangeId, "Min");
        const double max = rangeBound(b.rangeId, "Max");
        sensor.Float0Min = min;
        sensor.Float0Max = max;
        Log::line(b.rangeMinLine + Format::number(min));
        Log::line(b.rangeMaxLine + Format::number(max));
    } catch (const std::exception& e) {
        sensor.Float0Min = DEFAULT_FLOAT0_MIN;
        sensor.Float0Max = DEFAULT_FLOAT0_MAX;
        Log::line(b.rangeWarning + e.what());
        Log::line(">>> Using default Float0Min: " + Format::number(sensor.Float0Min) +
                  ", Float0Max: " + Format::number(sensor.Float0Max));
    }
}

// True when all three parameters could be read from the device.
bool verify(Sensor& sensor, const Branch& b, const std::string& path) {
    const std::array<std::pair<const char*, const std::string*>, 3> reads{{
        {"SerialNumber", &b.serialNumber},
        {"Float0", &b.float0},
        {b.thirdWord.c_str(), &b.third},
    }};
    try {
        for (const auto& [word, id] : reads) {
            std::string before = b.attemptPrefix + "Attempting to read " + word;
            if (b.attemptNamesId) before += " from " + *id;
            Log::line(before);
            (void)sensor.ReadMB(*id);
            Log::line(b.attemptPrefix + "Successfully read " + word);
        }
    } catch (const std::exception& e) {
        Log::line(b.failure + path + ": " + e.what());
        Log::line(RULE);
        return false;
    }
    Log::line(b.success + path);
    Log::line(RULE);
    return true;
}

// ---- Search ----------------------------------------------------------------

using DDListing::Listing;

// The working directory listed afresh after a pass; a listing that fails is
// warned about and counts as empty.
std::vector<std::string> listAfterPass(const std::string& workingDir, bool fullPaths) {
    Listing listing = DDListing::listXml(workingDir, fullPaths);
    if (listing.error) {
        Log::line("WARNUNG: Kein Zugriff auf XML-Dateien im aktuellen Verzeichnis (Fallback).");
        Log::line("Fehler: " + *listing.error);
        return {};
    }
    return std::move(listing.paths);
}

// List A: the fixed folder's DD files (full paths) or, when it holds none,
// the working directory's.
std::vector<std::string> firstList(const std::string& ddFolder, const std::string& workingDir,
                                   bool workingDirFullPaths) {
    Log::line("TEST1");
    Listing fixed = DDListing::listXml(ddFolder, true);
    if (fixed.error) {
        Log::line("WARNUNG: Kein Zugriff auf den Ordner: " + ddFolder);
        Log::line("Fehler: " + *fixed.error);
        fixed.paths.clear();
    } else {
        Log::line("TEST2");
    }
    if (!fixed.paths.empty()) return std::move(fixed.paths);

    Log::line("TEST3");
    Listing here = DDListing::listXml(workingDir, workingDirFullPaths);
    if (here.error) {
        Log::line("WARNUNG: Kein Zugriff auf XML-Dateien im aktuellen Verzeichnis.");
        Log::line("Fehler: " + *here.error);
        return {};
    }
    Log::line("TEST4");
    return std::move(here.paths);
}

// One listed path: parse its name, compare it with the device and, on a
// match, make it the current DD, choose the branch, read the range and verify.
// True when the DD passed.
bool tryPath(Sensor& sensor, const std::string& path, const std::string& wantedType,
             const std::string& wantedVersion) {
    std::string type, version;
    try {
        Log::line("TEST8");
        type = DDListing::parseType(path);
        Log::line("TEST9");
        version = DDListing::parseVersion(path);
    } catch (const std::exception& e) {
        Log::line("Skipping incompatible DD file '" + path + "': " + e.what());
        return false;
    }
    Log::line("DeviceTypeName: " + type);
    Log::line("DeviceVersion: " + version);
    Log::line("checked DD " + path);

    const std::string cleanType = cleanText(type);
    const std::string cleanVersion = cleanText(version);
    if (cleanType != wantedType || cleanVersion != wantedVersion) return false;

    Log::line("Matched DD " + path);
    XMLReadDD::setDDlocation(path);
    sensor.DDLocation = path;
    Log::line(RULE);
    Log::line("DEVICE MATCHING: Starting configuration for " + cleanType + " version " + cleanVersion);
    Log::line(RULE);

    const Branch branch = chooseBranch(sensor, cleanType, wantedVersion);
    readRange(sensor, branch);
    return verify(sensor, branch, path);
}

}  // namespace

ReferenceParameter referenceParameter(const std::string& type, const std::string& version) {
    const Branch b = branchFor(cleanText(type), cleanText(removeChar(version, 'V')));
    ReferenceParameter r;
    r.identifier = b.float0;
    try {
        r.min = rangeBound(b.rangeId, "Min");
        r.max = rangeBound(b.rangeId, "Max");
    } catch (const std::exception&) {
        r.min = DEFAULT_FLOAT0_MIN;
        r.max = DEFAULT_FLOAT0_MAX;
    }
    return r;
}

// The two-pass rule: pass 1 walks list A (the fixed folder's DDs, or the
// working directory's when the fixed folder has none); after each pass the
// working directory is listed afresh, and pass 2 walks that list. So a DD in
// the fixed folder is tried before any in the working directory, and when the
// fixed folder has none, each working-directory DD gets two tries. The
// listing after pass 2 is made too, though nothing walks it (a failure of it
// is still warned about). The first DD that passes ends the search at once.
int MatchDDtoDevice(Sensor& sensor, const DDSearchFolders& folders) {
    const std::string& ddFolder = folders.fixedFolder;
    const std::string workingDir = Utf8Path::toText(folders.workingDir);
    // A bare name opens only relative to the process's current directory.
    const bool workingDirFullPaths = !folders.workingDirIsCurrent();
    Log::line("devicetype " + registerText(sensor.QKNAME) + " deviceversion " +
              registerText(sensor.QKVERSION));
    Log::line(registerText(sensor.QKNAME) + " " + registerText(sensor.Device));

    std::vector<std::string> list = firstList(ddFolder, workingDir, workingDirFullPaths);

    const std::string wantedType = cleanText(sensor.QKNAME);
    const std::string wantedVersion = cleanText(sensor.QKVERSION);

    for (int pass = 0; pass < 2; ++pass) {
        Log::line("TEST7");
        for (const auto& path : list)
            if (tryPath(sensor, path, wantedType, wantedVersion)) return 0;
        list = listAfterPass(workingDir, workingDirFullPaths);
    }

    sensor.Exceptionmessage.append("Error - No DD Matched, check \"DDs\" folder for DD existance\n");
    return 1;
}

}  // namespace SupportFunctions
