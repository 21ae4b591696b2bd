// How the result message names the DD a scan used: a DD of the working
// directory by its file name wherever that directory is (the demo's is a
// temporary folder), any other DD by the path it was found under.

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "scan/DDSearchFolders.h"

namespace {

using SupportFunctions::DDSearchFolders;

const std::string DD_NAME = "ModbusEngine.KRV-D1_V2.03.00.xml";

// Current: the process's current directory, as "." (the DD then listed by
// its bare name); Default: the maker's fixed folder, absent here.
enum class Where { Current, Default, Work, Other };

struct ShownCase {
    const char* label;
    Where working;  // DDSearchFolders::workingDir
    Where fixed;    // DDSearchFolders::fixedFolder
    Where ddIn;     // the folder the DD lies in
    bool byName;    // shown by file name, else by the path as found
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class ShownDD : public ::testing::TestWithParam<ShownCase> {
protected:
    TempDir work;
    TempDir other;

    void SetUp() override {
        work.write(DD_NAME, "<dd/>");
        other.write(DD_NAME, "<dd/>");
    }

    const TempDir& dir(Where w) const { return w == Where::Work ? work : other; }
};

TEST_P(ShownDD, NamesAWorkingDirectoryDDByItsFileName) {
    const ShownCase& c = GetParam();
    DDSearchFolders folders;
    folders.workingDir = c.working == Where::Current ? std::filesystem::path(".") : dir(c.working).path();
    if (c.fixed != Where::Default) folders.fixedFolder = dir(c.fixed).folder();
    // As the search lists them: the fixed folder's text plus the name, the
    // working directory's by bare name when current, else in full.
    std::string found;
    if (c.ddIn == Where::Current)
        found = DD_NAME;
    else if (c.ddIn == c.fixed)
        found = folders.fixedFolder + DD_NAME;
    else
        found = dir(c.ddIn).path(DD_NAME);

    EXPECT_EQ(folders.shownDD(found), c.byName ? DD_NAME : found);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ShownDD,
    ::testing::Values(
        ShownCase{"WorkingDirectoryElsewhere", Where::Work, Where::Default, Where::Work, true},
        ShownCase{"CurrentDirectoryAsListed", Where::Current, Where::Default, Where::Current, false},
        ShownCase{"FixedFolder", Where::Work, Where::Other, Where::Other, false},
        ShownCase{"FixedFolderWhileCurrent", Where::Current, Where::Other, Where::Other, false},
        // Listed first, with full paths: the fixed folder's rule holds.
        ShownCase{"FixedFolderThatIsTheWorkingDirectory", Where::Work, Where::Work, Where::Work, false},
        ShownCase{"NeitherFolder", Where::Work, Where::Default, Where::Other, false}),
    [](const ::testing::TestParamInfo<ShownCase>& p) { return std::string(p.param.label); });

}  // namespace
