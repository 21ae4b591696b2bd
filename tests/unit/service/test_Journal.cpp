// The journal of writes: lines appended by one run after another read back in
// order, per serial number, every value exactly as the sensor holds it; a
// damaged line is skipped and counted; an access code never gets a value;
// where the file is.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "SensorTestSupport.h"
#include "TempDir.h"
#include "text/Utf8Path.h"
#include "service/Journal.h"

using namespace Service;
using Regs = std::vector<std::uint16_t>;

namespace {

// Sets only identifier, name and type; every other DDParameter field, accessCode included, keeps
// its default.
DDParameter param(std::string identifier, std::string name, std::string type) {
    DDParameter p;
    p.identifier = std::move(identifier);
    p.name = std::move(name);
    p.type = std::move(type);
    return p;
}

// r.param points at p, so p must outlive the WriteResult, which is why the fixture's members are
// used. A previous of std::nullopt means that no old value was read.
WriteResult result(const DDParameter& p, ParamValue value, Outcome outcome,
                   std::optional<ParamValue> previous, std::string reason = {}) {
    WriteResult r;
    r.param = &p;
    r.value = std::move(value);
    r.outcome = outcome;
    r.reason = std::move(reason);
    r.previous = std::move(previous);
    return r;
}

// Reads the file in binary mode and splits it on line feeds. A last line without its ending still
// comes back, and a blank line comes back as an empty string.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class JournalTest : public ::testing::Test {
protected:
    TempDir dir;
    // A folder that does not exist yet: the first append makes it.
    std::filesystem::path file = dir.path() / "data" / "devicescanner" / "journal.jsonl";

    // The name holds UTF-8 bytes for a non-ASCII letter; they must be read back unchanged.
    const DDParameter tag = param("TAG", "Tag \xC3\xA4", "string");
    const DDParameter gain = param("GAIN", "Gain", "float");
    const DDParameter count = param("COUNT", "Count", "int32");
    const DDParameter raw = param("RAW", "Raw", "rawdata");
};

}  // namespace

TEST_F(JournalTest, TwoRunsReadBackInOrderPerSensorWithEveryValueAsHeld) {
    // Register bytes: a quote, a backslash, a line break, NUL and Latin-1.
    const std::string oddText("say \"hi\"\\\n\x00\xE4\xFF", 13);
    // The first report mixes three outcomes: written, unknown with a reason, and not written with
    // no previous value.
    WriteReport first;
    first.results = {
        result(tag, oddText, Outcome::Written, std::string("PUMP-1\0\0", 8)),
        result(gain, 2.5, Outcome::Unknown, 7.0, "no reply from slave 17 within 50 ms"),
        result(count, std::int64_t{-17}, Outcome::NotWritten, std::nullopt,
               "not sent after the failure of GAIN"),
    };
    // The serial number and the operation go with every line of this append.
    appendToJournal(file, "VS000000000001", "write", first);

    WriteReport second;
    second.results = {
        result(raw, Regs{0, 0xFFFF, 0x1234}, Outcome::Written, Regs{1, 2, 3}),
        result(gain, -std::numeric_limits<double>::infinity(), Outcome::Written,
               std::numeric_limits<double>::quiet_NaN()),
    };
    // The serial number is not valid UTF-8, since it ends in a lone byte above 0x7F. It must still
    // come back byte for byte.
    appendToJournal(file, std::string("SN\xE4", 3), "restore", second);

    // An empty serial number reads the entries of every device.
    const JournalRead all = readJournal(file, "");
    EXPECT_EQ(all.skipped, 0u);
    // Three results plus two give five entries, in the order they were appended.
    ASSERT_EQ(all.entries.size(), 5u);
    const auto& t = all.entries[0];
    EXPECT_EQ(t.parameter, "TAG");
    EXPECT_EQ(t.name, "Tag \xC3\xA4");
    EXPECT_EQ(t.type, "string");
    EXPECT_EQ(t.device, "VS000000000001");
    EXPECT_EQ(t.operation, "write");
    EXPECT_EQ(t.outcome, "written");
    EXPECT_EQ(t.reason, "");
    EXPECT_EQ(t.newValue, ParamValue{oddText});
    EXPECT_EQ(t.oldValue, std::optional<ParamValue>(std::string("PUMP-1\0\0", 8)));
    // Only the form of the time is checked: the length of a UTC time to the second, ending in Z.
    // Its value changes with every run.
    EXPECT_EQ(t.time.size(), std::string("2026-12-17T13:20:05Z").size());
    EXPECT_EQ(t.time.back(), 'Z');

    EXPECT_EQ(all.entries[1].outcome, "unknown");
    EXPECT_EQ(all.entries[1].reason, "no reply from slave 17 within 50 ms");
    EXPECT_EQ(all.entries[1].oldValue, std::optional<ParamValue>(7.0));
    EXPECT_EQ(all.entries[1].newValue, ParamValue{2.5});
    EXPECT_EQ(all.entries[2].outcome, "not written");
    EXPECT_FALSE(all.entries[2].oldValue.has_value());
    EXPECT_EQ(all.entries[2].newValue, ParamValue{std::int64_t{-17}});

    EXPECT_EQ(all.entries[3].operation, "restore");
    EXPECT_EQ(all.entries[3].device, std::string("SN\xE4", 3));
    EXPECT_EQ(all.entries[3].newValue, (ParamValue{Regs{0, 0xFFFF, 0x1234}}));
    EXPECT_EQ(all.entries[3].oldValue, (std::optional<ParamValue>(Regs{1, 2, 3})));
    EXPECT_EQ(all.entries[4].newValue, ParamValue{-std::numeric_limits<double>::infinity()});
    // NaN never compares equal, so the old value is checked by type and isnan instead of
    // EXPECT_EQ.
    ASSERT_TRUE(all.entries[4].oldValue && std::holds_alternative<double>(*all.entries[4].oldValue));
    EXPECT_TRUE(std::isnan(std::get<double>(*all.entries[4].oldValue)));

    // Filtering by serial number keeps that device's entries in their original order.
    const JournalRead one = readJournal(file, "VS000000000001");
    ASSERT_EQ(one.entries.size(), 3u);
    EXPECT_EQ(one.entries[0].parameter, "TAG");
    EXPECT_EQ(one.entries[2].parameter, "COUNT");
    EXPECT_EQ(readJournal(file, std::string("SN\xE4", 3)).entries.size(), 2u);
    // An unknown serial number gives no entries rather than an error.
    EXPECT_TRUE(readJournal(file, "VS000000000099").entries.empty());

    // One line per write, in the documented form: UTF-8, the register bytes
    // in their Latin-1 reading, a reason only beside the outcomes that need
    // one.
    const auto text = lines(file);
    ASSERT_EQ(text.size(), 5u);
    const auto line0 = nlohmann::json::parse(text[0]);
    EXPECT_EQ(line0["device"], "VS000000000001");
    EXPECT_EQ(line0["parameter"], "TAG");
    // The 13 register bytes become 15 in the file, because 0xE4 and 0xFF each take two UTF-8
    // bytes. The quote, backslash, line break and NUL are escaped by JSON and parse back
    // unchanged.
    EXPECT_EQ(line0["new"], std::string("say \"hi\"\\\n\0\xC3\xA4\xC3\xBF", 15));
    // A written outcome has no reason, so the key is left out entirely rather than written empty.
    EXPECT_FALSE(line0.contains("reason"));
    const auto line2 = nlohmann::json::parse(text[2]);
    // A missing previous value is stored as JSON null.
    EXPECT_TRUE(line2["old"].is_null());
    // An integer value is stored as a plain JSON number.
    EXPECT_EQ(line2["new"], -17);
    EXPECT_EQ(line2["reason"], "not sent after the failure of GAIN");
    const auto line4 = nlohmann::json::parse(text[4]);
    // Non-finite doubles have no JSON number form, so they are stored as these strings.
    EXPECT_EQ(line4["old"], "NaN");
    EXPECT_EQ(line4["new"], "-Infinity");
    // The serial number's extra byte gets the same Latin-1 reading as register text.
    EXPECT_EQ(nlohmann::json::parse(text[3])["device"], "SN\xC3\xA4");
}

// A good line is written, then damaged lines, then another good line. Reading must keep both good
// entries and count each damaged line.
TEST_F(JournalTest, ALineThatIsNoEntryIsSkippedAndCounted) {
    WriteReport report;
    report.results = {result(gain, 2.5, Outcome::Written, 7.0)};
    appendToJournal(file, "VS000000000001", "write", report);
    const std::string good = lines(file).front();
    // Returns a copy of the good line with the first match of from after the quoted key replaced.
    // Each variant therefore stays valid JSON and breaks one field only. The EXPECT_NE catches a
    // replacement that found nothing.
    const auto valid = [&](const std::string& key, const std::string& from, const std::string& to) {
        std::string t = good;
        const auto at = t.find(from, t.find("\"" + key + "\""));
        EXPECT_NE(at, std::string::npos) << key;
        return t.replace(at, from.size(), to);
    };
    // Seven broken lines: text that is not JSON, JSON that is not an object, and objects whose new
    // value, outcome, old value or parameter has the wrong type or an unknown value.
    const std::vector<std::string> broken{
        good.substr(0, good.size() / 2),            // cut short by a crash
        "not json at all",                          //
        "[1, 2]",                                   // no object
        valid("new", "2.5", "\"two and a half\""),  // no value of its type
        valid("outcome", "\"written\"", "\"maybe\""),
        valid("old", "7.0", "[7]"),
        valid("parameter", "\"GAIN\"", "42"),
    };
    {
        // Written straight to the file, bypassing appendToJournal, the way damage would appear.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        for (const auto& b : broken) out << b << "\n";
        out << "\n   \n";  // blank lines are nothing at all
    }
    appendToJournal(file, "VS000000000001", "restore", report);

    const JournalRead read = readJournal(file, "");
    // Only the seven broken lines are counted; the blank and whitespace-only lines are not.
    EXPECT_EQ(read.skipped, broken.size());
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].operation, "write");
    EXPECT_EQ(read.entries[1].operation, "restore");
    // The count is of the file, whichever sensor is asked for.
    EXPECT_EQ(readJournal(file, "VS000000000099").skipped, broken.size());
}

TEST_F(JournalTest, AnAccessCodeIsJournalledWithoutItsValue) {
    DDParameter code = param("MB_CFG_ENTERACCESSCODE", "Enter Access Code", "uint32");
    // Set by hand, because param leaves the flag at its default.
    code.accessCode = true;
    WriteReport report;
    report.results = {result(code, std::int64_t{48226}, Outcome::Written, std::int64_t{73915})};
    appendToJournal(file, "VS000000000001", "write", report);
    const auto text = lines(file);
    ASSERT_EQ(text.size(), 1u);
    // Neither the new value nor the old one appears anywhere in the line as text.
    EXPECT_EQ(text[0].find("48226"), std::string::npos) << text[0];
    EXPECT_EQ(text[0].find("73915"), std::string::npos) << text[0];
    const JournalRead read = readJournal(file, "");
    ASSERT_EQ(read.entries.size(), 1u);
    // The entry is marked withheld and has no old value, yet the parameter is still recorded.
    EXPECT_TRUE(read.entries[0].withheld);
    EXPECT_FALSE(read.entries[0].oldValue.has_value());
    EXPECT_EQ(read.entries[0].parameter, "MB_CFG_ENTERACCESSCODE");
}

TEST_F(JournalTest, AMissingJournalHoldsNothingAndAnUnwritableOneThrowsNamingIt) {
    // A journal that does not exist reads as empty with nothing skipped, and nothing is thrown.
    const JournalRead none = readJournal(dir.path() / "none.jsonl", "");
    EXPECT_TRUE(none.entries.empty());
    EXPECT_EQ(none.skipped, 0u);

    // A file where the folder should be.
    dir.write("blocker", "x");
    // Making the folder must fail, because blocker is a regular file.
    const auto blocked = dir.path() / "blocker" / "journal.jsonl";
    WriteReport report;
    report.results = {result(gain, 2.5, Outcome::Written, 7.0)};
    try {
        appendToJournal(blocked, "VS000000000001", "write", report);
        // Reached only if appendToJournal returned without throwing.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message must contain the path in its text form, so the user can see which file
        // failed.
        EXPECT_NE(std::string(e.what()).find(Utf8Path::toText(blocked)), std::string::npos) << e.what();
    }
    // An empty path throws runtime_error as well.
    EXPECT_THROW(appendToJournal({}, "VS000000000001", "write", report), std::runtime_error);
}

TEST(JournalPath, TheVariableWinsThenTheUsersDataFolder) {
    using sensortest::ScopedEnv;
    // ScopedEnv sets the variable for its own lifetime, and this variable overrides every other
    // source.
    const ScopedEnv journal("DEVICESCANNER_JOURNAL", "/some/where/j.jsonl");
    EXPECT_EQ(defaultJournalPath(), std::filesystem::path("/some/where/j.jsonl"));
#ifdef _WIN32
    // With the override unset, LOCALAPPDATA decides, and the journal goes in a devicescanner
    // folder beneath it.
    const ScopedEnv unset("DEVICESCANNER_JOURNAL", std::nullopt);
    const ScopedEnv local("LOCALAPPDATA", "C:\\Users\\J\\AppData\\Local");
    EXPECT_EQ(defaultJournalPath(),
              std::filesystem::path(L"C:\\Users\\J\\AppData\\Local\\devicescanner\\journal.jsonl"));
#else
    // One row per pair of XDG_DATA_HOME and HOME values, where std::nullopt means unset, with the
    // path expected for that pair.
    const struct {
        std::optional<std::string> xdg, home;
        std::string expected;
    } cases[] = {
        {"/data", "/home/j", "/data/devicescanner/journal.jsonl"},
        // A relative XDG_DATA_HOME is ignored.
        {"data", "/home/j", "/home/j/.local/share/devicescanner/journal.jsonl"},
        {std::nullopt, "/home/j", "/home/j/.local/share/devicescanner/journal.jsonl"},
        {"", "/home/j", "/home/j/.local/share/devicescanner/journal.jsonl"},
    };
    // The override is unset for all rows, so XDG_DATA_HOME and HOME decide.
    const ScopedEnv unset("DEVICESCANNER_JOURNAL", std::nullopt);
    for (const auto& c : cases) {
        // Both variables are set anew in each iteration and restored when it ends.
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(defaultJournalPath(), std::filesystem::path(c.expected)) << c.xdg.value_or("(unset)");
    }
#endif
}

// A crash or a full disk can leave the last line without its end: the next
// entry starts on a line of its own instead of being glued to it and lost.
TEST_F(JournalTest, ALineCutShortIsEndedBeforeTheNextEntry) {
    WriteReport report;
    report.results = {result(gain, 2.5, Outcome::Written, 7.0)};
    appendToJournal(file, "VS000000000001", "write", report);
    const std::string good = lines(file).front();
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        // Half a line with no line ending, left at the end of the file.
        out << good.substr(0, good.size() / 2);
    }
    // This append must end the cut line first, so that its own entry starts on a fresh line.
    appendToJournal(file, "VS000000000001", "restore", report);
    const JournalRead read = readJournal(file, "");
    // The half line counts as one skipped line, and both good entries survive.
    EXPECT_EQ(read.skipped, 1u);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].operation, "restore");
    // Good line, cut line, new line: three lines in all, which proves a line ending was added
    // before the new entry.
    EXPECT_EQ(lines(file).size(), 3u);
}

// A keeper's hooks: the line before a write is on the disk when the hook
// returns (the write may be the last thing the program does), its outcome
// joins it as one entry, a write whose outcome never came is unknown, and
// what was never sent is added at the end without a line before it.
TEST_F(JournalTest, EachWriteIsJournalledBeforeItIsSentAndAgainWithItsOutcome) {
    // An entry of the older form, one line per write, stays readable beside them.
    WriteReport older;
    // An entry of the older form, written with appendToJournal, with no write key.
    older.results = {result(count, std::int64_t{3}, Outcome::Written, std::int64_t{1})};
    appendToJournal(file, "VS000000000001", "write", older);

    // check confirms that the journal can be written before any hook runs.
    JournalKeeper first(file, "VS000000000001", "restore");
    first.check();
    Control control;
    // Registers the keeper's hooks on the Control, so its beforeWrite and afterWrite calls reach
    // the journal.
    first.attachTo(control);
    // A line is written before the send. Read back on its own, it shows as unknown with reason
    // UNFINISHED_WRITE.
    control.beforeWrite({&gain, 2.5}, ParamValue{7.0});
    JournalRead read = readJournal(file, "");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].parameter, "GAIN");
    EXPECT_EQ(read.entries[1].outcome, "unknown");
    EXPECT_EQ(read.entries[1].reason, UNFINISHED_WRITE);
    // The raw line records the outcome as sending; only readJournal presents it as unknown.
    EXPECT_NE(lines(file).back().find("\"outcome\":\"sending\""), std::string::npos) << lines(file).back();

    // The outcome line shares the earlier line's write key, so the two read back as one written
    // entry.
    control.afterWrite(result(gain, 2.5, Outcome::Written, 7.0));
    // The program ends after the next line before: its write stays unknown.
    control.beforeWrite({&count, std::int64_t{-17}}, std::nullopt);

    // Another run: its keys are never taken for the first one's.
    JournalKeeper second(file, "VS000000000001", "write");
    // A new Control for the second run; its hooks go only to the second keeper.
    Control again;
    second.attachTo(again);
    again.beforeWrite({&gain, 3.0}, ParamValue{2.5});
    again.afterWrite(result(gain, 3.0, Outcome::Unknown, 2.5, "no reply"));
    WriteReport report;
    report.results = {result(gain, 3.0, Outcome::Unknown, 2.5, "no reply"),
                      result(tag, std::string("X"), Outcome::NotWritten, std::nullopt,
                             "not sent after the failure of GAIN")};
    // finish adds only TAG, the result with no line before it; the GAIN write is already
    // journalled through the hooks.
    second.finish(report);

    const auto text = lines(file);
    // Seven lines: the older entry, GAIN's pair, COUNT's lone line, the second GAIN pair and TAG.
    ASSERT_EQ(text.size(), 7u);
    // The before and after lines of one write share a write key.
    EXPECT_EQ(nlohmann::json::parse(text[1])["write"], nlohmann::json::parse(text[2])["write"]);
    // Different writes in one run get different keys.
    EXPECT_NE(nlohmann::json::parse(text[1])["write"], nlohmann::json::parse(text[3])["write"]);
    // Writes in different runs get different keys, even though each is its run's first write of
    // GAIN.
    EXPECT_NE(nlohmann::json::parse(text[3])["write"], nlohmann::json::parse(text[4])["write"]);
    // The line that finish adds for an unsent write has no write key, like the older form.
    EXPECT_FALSE(nlohmann::json::parse(text[6]).contains("write"));

    read = readJournal(file, "");
    EXPECT_EQ(read.skipped, 0u);
    std::vector<std::string> shown;
    for (const auto& e : read.entries)
        shown.push_back(e.parameter + " " + e.outcome + " (" + e.operation + ") " + e.reason);
    // The seven lines read as five entries in the order of their first lines. Each pair merges
    // into one entry, and COUNT's lone line becomes unknown.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "COUNT written (write) ",
                         "GAIN written (restore) ",
                         std::string("COUNT unknown (restore) ") + UNFINISHED_WRITE,
                         "GAIN unknown (write) no reply",
                         "TAG not written (write) not sent after the failure of GAIN",
                     }));
    // The merged entry keeps the old and new values of the write.
    EXPECT_EQ(read.entries[1].oldValue, ParamValue{7.0});
    EXPECT_EQ(read.entries[1].newValue, ParamValue{2.5});
}

TEST_F(JournalTest, AKeeperOfAnUnwritableJournalRefusesBeforeAnyWrite) {
    dir.write("blocker", "x");
    const auto blocked = dir.path() / "blocker" / "journal.jsonl";
    // Making the keeper does not throw; the test fails at this line if it does.
    JournalKeeper keeper(blocked, "VS000000000001", "write");
    try {
        keeper.check();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(Utf8Path::toText(blocked)), std::string::npos) << e.what();
    }
    Control control;
    keeper.attachTo(control);
    // The before hook throws as well, so an unwritable journal is refused again at the first
    // write.
    EXPECT_THROW(control.beforeWrite({&gain, 2.5}, std::nullopt), std::runtime_error);
}
