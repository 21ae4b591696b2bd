#include "link/PortList.h"

#include <libserialport.h>

#include <memory>

#include "link/Errors.h"

namespace Modbus {

std::vector<std::string> platformPorts() {
    sp_port** list = nullptr;
    const sp_return rc = sp_list_ports(&list);
    if (rc != SP_OK) {
        std::string reason = "error " + std::to_string(static_cast<int>(rc));
        if (rc == SP_ERR_FAIL) {
            if (char* message = sp_last_error_message()) {
                reason = message;
                sp_free_error_message(message);
            }
        } else if (rc == SP_ERR_MEM) {
            reason = "out of memory";
        }
        throw PortError("cannot list serial ports: " + reason);
    }
    const std::unique_ptr<sp_port*, void (*)(sp_port**)> owner(list, sp_free_port_list);
    std::vector<std::string> names;
    for (sp_port** port = list; port && *port; ++port)
        if (const char* name = sp_get_port_name(*port)) names.emplace_back(name);
    return names;
}

}  // namespace Modbus
