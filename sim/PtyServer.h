#pragma once
// Serves a VirtualSensor on a Linux pseudo-terminal, with libmodbus as the
// slave side of the wire: an independent Modbus implementation frames the
// replies that the link must parse.
//
// The model decides whether and what to answer; libmodbus only receives the
// frames and sends the replies. Line settings come from the opener's termios,
// read at every request (openers restore their old settings on close).
//
// Thread safety: one thread calls serve(). The sensor may be changed by other
// threads meanwhile; it guards itself.

#include <memory>
#include <string>

#include "link/SerialLine.h"

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

namespace Sim {

class VirtualSensor;

class PtyServer {
public:
    // Opens the pseudo-terminal. Throws std::system_error when it cannot.
    explicit PtyServer(std::shared_ptr<VirtualSensor> sensor);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a client opens, e.g. /dev/pts/7.
    const std::string& path() const { return path_; }

    // Serves requests until stopFd becomes readable (a signalfd, a pipe).
    // Throws std::system_error when the terminal fails.
    void serve(int stopFd);

    // The opener's settings as the master side sees them.
    Modbus::LineSettings masterLine() const;

private:
    void serveOne();
    modbus_t* newContext() const;

    std::shared_ptr<VirtualSensor> sensor_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
};

}  // namespace Sim
