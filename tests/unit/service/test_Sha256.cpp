// SHA-256 of the DD a backup names (Nettle on Linux, CNG on Windows): the
// standard's own examples, in memory and through files longer than one read
// whose names are not ASCII.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "service/Sha256.h"
#include "text/Utf8Path.h"

namespace {

TEST(Sha256, TheStandardsExamplesInMemoryAndFromFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Longer than the file reader's buffer: the hash runs over many reads.
        {"a million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    const TempDir dir;
    const auto folder = dir.path() / Utf8Path::toPath("Gerät-日本");
    std::filesystem::create_directory(folder);
    for (const auto& c : cases) {
        EXPECT_EQ(Service::sha256Hex(c.bytes), c.digest) << c.name;
        const auto file = folder / Utf8Path::toPath(std::string("DD-ü-") + c.name + ".xml");
        {
            std::ofstream out(file, std::ios::binary);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
            ASSERT_TRUE(out) << c.name;
        }
        EXPECT_EQ(Service::fileSha256(file), c.digest) << c.name;
    }
}

TEST(Sha256, AFileThatCannotBeOpenedIsAnErrorNamingItInUtf8) {
    const TempDir dir;
    const auto missing = dir.path() / Utf8Path::toPath("fehlt-日本.xml");
    try {
        Service::fileSha256(missing);
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + Utf8Path::toText(missing));
    }
}

}  // namespace
