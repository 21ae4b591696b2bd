#include "link/AdapterLatency.h"

namespace Modbus {

AdapterTuning tuneAdapter(const std::string&) { return {}; }

}  // namespace Modbus
