// devicescanner-cli ports as a program: the text and the JSON list the same
// ports in the same order, the text's first column is the bare name, and
// --json is a flag like scan's. (What this machine lists is whatever it has:
// the rendering itself is test_PortsReport's.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

const std::string CLI = DEVICESCANNER_CLI;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(CliPorts, TextAndJsonListTheSamePorts) {
    const auto text = ChildProcess::run(CLI, {"ports"});
    const auto json = ChildProcess::run(CLI, {"ports", "--json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(text.err.empty()) << text.err;
    EXPECT_TRUE(json.err.empty()) << json.err;

    ASSERT_TRUE(json.out.ends_with("\n"));
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line: " << json.out;
    const auto ports = nlohmann::json::parse(json.out);
    ASSERT_TRUE(ports.is_array()) << json.out;
    const auto shown = lines(text.out);
    ASSERT_EQ(shown.size(), ports.size()) << text.out << json.out;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto& port = ports[i];
        SCOPED_TRACE(port.dump());
        ASSERT_TRUE(port.is_object());
        EXPECT_EQ(port.size(), 5u);
        for (const char* field : {"name", "description", "manufacturer", "serial_number", "by_id"})
            EXPECT_TRUE(port.contains(field) && port[field].is_string()) << field;
        const std::string name = port["name"], description = port["description"];
        EXPECT_EQ(shown[i].substr(0, shown[i].find(' ')), name);
        if (description.empty())
            EXPECT_EQ(shown[i], name);
        else
            EXPECT_TRUE(shown[i].ends_with("  " + description)) << shown[i];
    }
}

TEST(CliPorts, JsonIsAFlagOfItsOwn) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ports", "--json", "--json"}, {"ports", "--jsn"}, {"ports", "--json", "COM5"}}) {
        const auto r = ChildProcess::run(CLI, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    }
    const auto help = ChildProcess::run(CLI, {"--help"});
    EXPECT_NE(help.out.find("devicescanner-cli ports [--json]"), std::string::npos) << help.out;
}

}  // namespace
