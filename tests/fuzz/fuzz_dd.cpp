// DD files: the input is written to a file, selected as the current DD and put
// through every query, the dump and the two catalog generators (log
// discarded). Only DDError may come out, and the queries agree on whether the
// file is a DD at all.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"
#include "log/Log.h"

namespace {

using XMLReadDD::DDError;

std::string g_path;

bool writeFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

template <typename F>
bool passes(F&& query) {
    try {
        query();
        return true;
    } catch (const DDError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](std::string_view) {});
    // Every input is written out and parsed many times: keep it in memory
    // when the machine has a tmpfs.
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_dd.XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    g_path = pattern;
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeFile(data, size)) std::abort();
    XMLReadDD::setDDlocation(g_path);

    using List = XMLReadDD::OptTextList;
    List quarn, addresses;
    const bool parsed = passes([&] { quarn = XMLReadDD::getAllQuarnname(); });
    const std::vector<List (*)()> lists{&XMLReadDD::getAllMBaddresses, &XMLReadDD::getAllTypes,
                                        &XMLReadDD::getAllLenghts,     &XMLReadDD::getAllSizes,
                                        &XMLReadDD::getAllMax,         &XMLReadDD::getAllMin,
                                        &XMLReadDD::getAllWriteLevel};
    for (const auto list : lists) FUZZ_CHECK(passes(list) == parsed);
    if (!parsed) return 0;
    // Both walk the same ModbusOptions elements.
    addresses = XMLReadDD::getAllMBaddresses();
    FUZZ_CHECK(addresses.size() == quarn.size());

    // Names the scan looks up, and the file's own first identifiers.
    std::vector<std::string> keys{"MB_NATT_FLOAT0", "Float0"};
    for (std::size_t i = 0; i < quarn.size() && i < 2; ++i)
        if (quarn[i]) keys.push_back(*quarn[i]);
    for (const auto& key : keys) {
        passes([&] { XMLReadDD::getParameterAttributeQuarn(key, std::nullopt, "Type"); });
        passes([&] { XMLReadDD::getParameterAttributeQuarn(key, std::string("Properties"), "Min"); });
        passes([&] { XMLReadDD::getParameterAttribute(key, std::string("ModbusOptions"), "Address"); });
        passes([&] { XMLReadDD::getParameterAttribute(key, std::nullopt, "Name"); });
        passes([&] { XMLReadDD::getChooseOptionsQuarn(key, "ChooseOptions", "Value"); });
        passes([&] { XMLReadDD::getChooseOptions(key, "ChooseOptions", "Name"); });
        passes([&] { (void)QuarnNames::krvSymbolicName(key); });
        (void)QuarnNames::pxtSymbolicName(key);
    }
    passes([] { XMLReadDD::getData(); });
    passes([] { QuarnNames::PreDefQuarnnameCodeGeneratorKRV(g_path); });
    passes([] { QuarnNames::PreDefQuarnnameCodeGeneratorPXT(g_path); });
    // The generators select the DD they list; it stays the current one.
    FUZZ_CHECK(XMLReadDD::getDDlocation() == g_path);
    return 0;
}
