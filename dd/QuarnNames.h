#pragma once
// The two parameter-identifier catalogs (one per sensor family) and the
// generators that list a DD's identifiers in the same form.
//
// Code names a parameter by a symbolic name, PreDefQuarnNameKRV.SERIALNUMBER,
// instead of spelling out its identifier; a name the catalog lacks does not
// compile. Identifiers are compared exactly with a DD's QuarnName values.
//
// Each catalog's list is written once, in KRVQuarnNames.inc and
// PXTQuarnNames.inc, and expanded here into both the named constants and the
// entry array, so an identifier cannot be added to one half only.
//
// The catalogs are constants and safe from any thread. The generators select
// their DD as the current one (see XMLReadDD.h for that thread contract).

#include <array>
#include <string>
#include <string_view>

#include "dd/DDError.h"

namespace QuarnNames {

struct QuarnEntry {
    std::string_view symbol;      // the member name in the catalog
    std::string_view identifier;  // the QuarnName in a DD
};

// KRV family: "MB_" + group + "_" + rest; the symbolic name joins the third and
// fourth pieces split at "_" (the third alone for three pieces). The two
// order codes would both become ORDERCODE, so they keep their last piece.
struct KRVQuarnNames {
#define QUARN_NAME(symbol, identifier) static constexpr std::string_view symbol = identifier;
#include "dd/KRVQuarnNames.inc"
#undef QUARN_NAME

    // Every (symbolic name, identifier) pair, in catalog order.
    static constexpr auto entries = std::to_array<QuarnEntry>({
#define QUARN_NAME(symbol, identifier) {#symbol, identifier},
#include "dd/KRVQuarnNames.inc"
#undef QUARN_NAME
    });
};

inline constexpr KRVQuarnNames PreDefQuarnNameKRV{};

// PXT family: the symbolic name is the identifier with every blank removed.
struct PXTQuarnNames {
#define QUARN_NAME(symbol, identifier) static constexpr std::string_view symbol = identifier;
#include "dd/PXTQuarnNames.inc"
#undef QUARN_NAME

    // Every (symbolic name, identifier) pair, in catalog order.
    static constexpr auto entries = std::to_array<QuarnEntry>({
#define QUARN_NAME(symbol, identifier) {#symbol, identifier},
#include "dd/PXTQuarnNames.inc"
#undef QUARN_NAME
    });
};

inline constexpr PXTQuarnNames PreDefQuarnNamePXT{};

// The naming rules of the two catalogs, as the generators apply them.
// krvSymbolicName throws XMLReadDD::DDError for fewer than three "_" pieces.
std::string krvSymbolicName(std::string_view identifier);
std::string pxtSymbolicName(std::string_view identifier);

// Select DD as the current DD (it stays selected) and write a catalog listing
// of its identifiers to the log: a heading, one member line per QuarnName in
// document order, an empty line, and a closing line that makes the instance.
// Errors of the DD query pass through; a ModbusOptions element without
// QuarnName, or a KRV identifier that breaks the rule, stops the listing with
// a DDError after the lines already written.
void PreDefQuarnnameCodeGeneratorKRV(const std::string& DD);
void PreDefQuarnnameCodeGeneratorPXT(const std::string& DD);

}  // namespace QuarnNames

using QuarnNames::KRVQuarnNames;
using QuarnNames::PreDefQuarnNameKRV;
using QuarnNames::PreDefQuarnNamePXT;
using QuarnNames::PXTQuarnNames;
