#pragma once
// What the fault and soak tests share: the example DD they scan with, and a
// scratch folder that holds the DD and that scans take for the working
// directory's DD files, with the process-wide state a scan changes put back
// afterwards. The bounded wait comes along.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ProcessStateGuard.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "scan/DDSearchFolders.h"
#include "sim/ExampleDDs.h"

namespace robust {

inline constexpr const char* KRV_DD = "ModbusEngine.KRV-D1_V2.03.00.xml";

// A fresh folder for DD files for the object's lifetime, with the
// process-wide state a scan changes put back at the end.
class ScanWorkspace {
public:
    // Puts a built-in example DD into the folder under its own name.
    void addExampleDD(const std::string& name) const {
        const auto text = Sim::exampleDD(name);
        if (!text) throw std::runtime_error("no built-in DD " + name);
        dir_.write(name, std::string(*text));
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    // The path under which a scan finds (and logs) a DD of the folder.
    std::string ddPath(const std::string& name) const { return dir_.path(name); }
    // What to pass to findMBSettings and ScanWorker::start.
    SupportFunctions::DDSearchFolders folders() const {
        SupportFunctions::DDSearchFolders f;
        f.workingDir = dir_.path();
        return f;
    }

private:
    // In this order: the state is put back before the folder goes.
    TempDir dir_;
    ProcessStateGuard restore_;
};

}  // namespace robust
