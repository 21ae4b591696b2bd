/*
 * Writes an access code to the DD's access-code parameter, then reads the access-level parameter
 * back to learn whether the sensor switched. The three-argument entry only looks up the machine's
 * code and hands it to the four-argument one. That one works in a fixed order: checks that need no
 * line, then checkSensor, then the write, then the read-back. Every failure except what
 * checkSensor throws becomes an AccessResult kind rather than an exception. Exception texts from
 * the write pass through safeReason before they reach a detail.
 */
#include "service/AccessLevel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <variant>

#include "link/Errors.h"
#include "sensor/AccessCodes.h"
#include "sensor/ClassDefinition.h"
#include "service/ValueModel.h"
#include "service/ValueText.h"

namespace Service {

namespace {

// Each byte goes to std::tolower as unsigned char, as that function requires for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A link failure's text never holds the value sent; anything else might.
std::string safeReason(const std::exception& e) {
    if (dynamic_cast<const Modbus::LinkError*>(&e) != nullptr) return e.what();
    return "the link could not send it";
}

}  // namespace

AccessResult enterAccessLevel(Session& session, AccessLevel level, const CheckOptions& check) {
    // "Maintenace": the word the access codes are kept under.
    const std::string word = level == AccessLevel::Service ? "Service" : "Maintenace";
    std::int64_t code = 0;
    try {
        code = AccessCodes::getAccessCodeValue(word);
    } catch (const std::exception& e) {
        // When the code cannot be found, a DD without an access-code parameter is the reason
        // reported first, since nothing could have been sent even with a code.
        if (accessCodeParameter(session.params) == nullptr)
            return {AccessResult::Kind::NotSent,
                    "nothing was sent: the DD " + session.ddFile + " has no access-code parameter"};
        return {AccessResult::Kind::NotSent, std::string("nothing was sent: ") + e.what()};
    }
    return enterAccessLevel(session, level, check, code);
}

AccessResult enterAccessLevel(Session& session, AccessLevel level, const CheckOptions& check, std::int64_t code) {
    using Kind = AccessResult::Kind;
    const std::string word = level == AccessLevel::Service ? "Service" : "Maintenace";
    const DDParameter* codeParam = accessCodeParameter(session.params);
    if (codeParam == nullptr)
        return {Kind::NotSent,
                "nothing was sent: the DD " + session.ddFile + " has no access-code parameter"};
    // The code must lie in the parameter's whole-number range, and a parameter of any other kind
    // is refused even when the code lies between lo and hi. An empty type is described as one
    // register.
    const auto [lo, hi] = wholeRange(codeParam->type);
    if (kindOf(codeParam->type) != ValueKind::Whole || code < lo || code > hi)
        return {Kind::NotSent, "nothing was sent: the code does not fit " + codeParam->identifier + " (" +
                                   (codeParam->type.empty() ? std::string("one register") : codeParam->type) +
                                   ", " + std::to_string(lo) + " to " + std::to_string(hi) + ")"};
    // Only now is the sensor asked anything.
    checkSensor(session, check);
    try {
        // The catches run from most to least specific. A device exception means the sensor
        // answered and refused, and an invalid_argument is reported as nothing sent. A LinkError
        // tells through requestSent whether the request went out, and any other exception counts
        // as possibly sent.
        writeValue(session, *codeParam, ParamValue{code});
    } catch (const Modbus::DeviceExceptionError& e) {
        return {Kind::Refused, std::string("the sensor refused the code: ") + e.what()};
    } catch (const std::invalid_argument& e) {
        return {Kind::NotSent, "nothing was sent: " + safeReason(e)};
    } catch (const Modbus::LinkError& e) {
        if (!e.requestSent) return {Kind::NotSent, "nothing was sent: " + safeReason(e)};
        return {Kind::Unknown, "the code was sent, but no valid reply came: " + safeReason(e)};
    } catch (const std::exception& e) {
        return {Kind::Unknown, "the code was sent, but no valid reply came: " + safeReason(e)};
    }

    // From here on the write has succeeded, so every result says the code was taken.
    const DDParameter* levelParam = accessLevelParameter(session.params);
    if (levelParam == nullptr)
        return {Kind::Unconfirmable,
                "the sensor took the code; the DD has no access-level parameter to confirm it"};
    ParamValue now;
    try {
        now = readValue(session, *levelParam);
    } catch (const std::exception& e) {
        return {Kind::Unknown, "the sensor took the code, but reading " + levelParam->identifier +
                                   " failed: " + std::string(e.what())};
    }
    // Confirmation needs a whole-number reading and an option whose name contains the level word's
    // first seven letters, case aside: "service" or "mainten", so an option named "Maintenance"
    // matches. When several options match, the last one wins. The option whose value equals the
    // reading supplies the name shown.
    const auto* n = std::get_if<std::int64_t>(&now);
    std::optional<std::string> shown;
    const ChooseOption* wanted = nullptr;
    if (levelParam->options)
        for (const auto& o : *levelParam->options) {
            if (n && o.value == *n && o.name) shown = *o.name;
            if (o.name && lower(*o.name).find(lower(word.substr(0, 7))) != std::string::npos) wanted = &o;
        }
    const std::string reads = levelParam->identifier + " reads " + (shown ? *shown : displayValue(now));
    // Without a matching option or a whole-number reading, the level cannot be judged; succeeded()
    // still counts Unconfirmable as success.
    if (wanted == nullptr || n == nullptr) return {Kind::Unconfirmable, "the sensor took the code; " + reads};
    if (*n != wanted->value) return {Kind::NotConfirmed, "the sensor took the write, but " + reads};
    return {Kind::Confirmed, reads};
}

}  // namespace Service
