#pragma once
// Queries on the current device description (DD).
//
// Every query opens, parses and releases the file that the current location
// names at the moment of the call; nothing is cached. Failures are DDError:
// no DD selected, a file that cannot be read (or is over 256 MiB), a file that
// is not well-formed XML (pugixml's description and offset), and the walk
// failures each query names. A failed query changes no state and logs nothing.
//
// Files may be UTF-8 (with or without BOM), UTF-16/32 with BOM, or declare
// ISO-8859-1; every returned text is UTF-8. DTD entities are never expanded:
// a reference to one comes back as its literal text.
//
// Thread contract: the current location is process-wide and unguarded; one
// thread at a time selects a DD and queries it (the scan worker during a scan).

#include <optional>
#include <string>
#include <vector>

#include "dd/DDError.h"

namespace XMLReadDD {

using OptText = std::optional<std::string>;  // absent != empty text
using OptTextList = std::vector<OptText>;

void setDDlocation(std::string NewDDlocation);
// The current location; empty optional before the first setDDlocation.
std::optional<std::string> getDDlocation();

OptText getParameterAttributeQuarn(const std::string& DDQuarnName,
                                   const std::optional<std::string>& ChildparameterName,
                                   const std::string& ChildAttribute);
OptText getParameterAttribute(const std::string& DDParameterName,
                              const std::optional<std::string>& ChildparameterName,
                              const std::string& ChildAttribute);

std::optional<OptTextList> getChooseOptionsQuarn(const std::string& DDQuarnName,
                                                 const std::string& ChildparameterName,
                                                 const std::string& ChildAttribute);
std::optional<OptTextList> getChooseOptions(const std::string& DDParameterName,
                                            const std::string& ChildparameterName,
                                            const std::string& ChildAttribute);

OptTextList getAllMBaddresses();
OptTextList getAllTypes();
OptTextList getAllLenghts();
OptTextList getAllSizes();
OptTextList getAllMax();
OptTextList getAllMin();
OptTextList getAllQuarnname();
OptTextList getAllWriteLevel();

// Writes a dump of the DD to the log.
void getData();

}  // namespace XMLReadDD
