#include "link/AdapterLatency.h"

namespace Modbus {

AdapterTuning tuneAdapter(int, const std::string&) { return {}; }

}  // namespace Modbus
