// The JSON Lines of --json: the writer's escaping of any bytes a name may hold, and the objects
// made from a run's outcomes, field by field.
#include "JsonWriter.h"
#include "RunJson.h"

#include "DirSearch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// AppendJsonString appends, so starting from an empty string yields just the quoted JSON string
// with its surrounding quotes.
std::string Quoted(std::string_view Bytes) {
    std::string out;
    AppendJsonString(out, Bytes);
    return out;
}

TEST(JsonWriter, EscapesWhatAJsonStringCannotHoldAndKeepsItValidUtf8) {
    const struct {
        std::string Bytes;
        std::string Expected;
        bool Valid;
    } cases[] = {
        {"plain.tmp", "\"plain.tmp\"", true},
        {"a\"b", "\"a\\\"b\"", true},
        {"a\\b", "\"a\\\\b\"", true},
        {"line\nbreak\r\t", "\"line\\nbreak\\r\\t\"", true},
        {std::string("nul\0x", 5), "\"nul\\u0000x\"", true},
        {"\x01\x1f\x7f\b\f", "\"\\u0001\\u001f\\u007f\\b\\f\"", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", true},
        {"bad\xff\xfe", "\"bad\xef\xbf\xbd\xef\xbf\xbd\"", false},                    // each bad byte
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", false},                          // overlong '/'
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},          // a surrogate
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},  // past U+10FFFF
        {"cut\xe2\x82", "\"cut\xef\xbf\xbd\xef\xbf\xbd\"", false},                    // cut short at the end
        {"\xe2\x82x", "\"\xef\xbf\xbd\xef\xbf\xbdx\"", false},                        // cut short before a byte
    };
    // Valid describes the input bytes, but the output must be valid UTF-8 in every case, since the
    // replacement characters stand in for the bad bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(Quoted(c.Bytes), c.Expected) << "for the bytes of " << c.Expected;
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid) << c.Expected;
        EXPECT_TRUE(IsValidUtf8(Quoted(c.Bytes))) << "the JSON text is UTF-8: " << c.Expected;
    }
}

// As a worked example, "f" is 0x66, or 011001 100000 in six-bit groups. That gives Z (25) and g
// (32), followed by two '=' characters of padding.
TEST(JsonWriter, Base64IsTheStandardAlphabetWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"}, {"t/bad\xff\xfe.tmp", "dC9iYWT//i50bXA="},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(Base64(bytes), expected) << expected;
}

// Add returns the object, so calls chain. Fields keep the order they were added in, and an inner
// object is written in place as its own text. After Clear, the object writes as an empty "{}".
TEST(JsonWriter, AnObjectHoldsItsFieldsInOrder) {
    TJsonObject inner;
    inner.Add("n", int64_t{-3}).Add("ok", true);
    TJsonObject object;
    object.Add("s", "x\"y").Add("i", int64_t{42}).AddNull("z").Add("o", inner).Add("f", false);
    EXPECT_EQ(object.Text(), R"({"s":"x\"y","i":42,"z":null,"o":{"n":-3,"ok":true},"f":false})");
    object.Clear();
    EXPECT_EQ(object.Text(), "{}");
}

// Restores the time zone a case set.
class LocalTime : public ::testing::Test {
protected:
    // tzset makes the C library reread TZ. Without it, the time-zone change would not affect the
    // local time that is written.
    void SetZone(const char* Zone) {
        setenv("TZ", Zone, 1);
        tzset();
    }
    // The zone is set back to UTC after each case, so the tests that follow see UTC whatever zone
    // the case left.
    void TearDown() override { SetZone("UTC"); }
};

// POSIX TZ offsets count west of UTC as positive. "CET-1" is one hour east, so 06:00 UTC becomes
// 07:00+01:00. "<-0330>3:30" is three and a half hours west, so 06:00 UTC becomes 02:30-03:30.
TEST_F(LocalTime, IsIso8601WithTheOffsetOfItsZone) {
    const int64_t time = 1710050400;  // 2024-03-10 06:00:00 UTC
    const struct {
        const char* Zone;
        const char* Expected;
    } cases[] = {{"UTC", "2024-03-10T06:00:00+00:00"},
                 {"CET-1", "2024-03-10T07:00:00+01:00"},
                 {"<-0330>3:30", "2024-03-10T02:30:00-03:30"}};
    for (const auto& c : cases) {
        SetZone(c.Zone);
        EXPECT_EQ(IsoLocalTime(time), c.Expected) << c.Zone;
    }
}

// The INT64_MAX case under CET-1 comes back with +00:00, which is the UTC fallback. The last case
// shows year 0 padded to four digits.
TEST_F(LocalTime, WritesEveryYearInFull) {
    // Past 2^31 - 1 the year no longer fits an int; past about 2^31 + 1900 the C library cannot
    // break the moment down at all, and it is written in UTC.
    const struct {
        const char* Zone;
        int64_t Time;
        const char* Expected;
    } cases[] = {{"UTC", int64_t(1) << 40, "36812-02-20T00:36:16+00:00"},
                 {"UTC", 549798364800, "19392-06-01T00:00:00+00:00"},
                 {"UTC", 67767987341552523, "2147484000-01-01T01:02:03+00:00"},
                 {"CET-1", 67767987341552523, "2147484000-01-01T02:02:03+01:00"},
                 {"CET-1", INT64_MAX, "292277026596-12-04T15:30:07+00:00"},
                 {"UTC", -62167219200, "0000-01-01T00:00:00+00:00"}};
    for (const auto& c : cases) {
        SetZone(c.Zone);
        EXPECT_EQ(IsoLocalTime(c.Time), c.Expected) << c.Zone << " " << c.Time;
    }
}

// Every entry gets the same UnixTime, so under UTC each mtime field reads
// 2024-03-10T06:00:00+00:00.
TSearchRec Entry(const std::string& Name, int64_t Size, bool ReadOnly = false) {
    TSearchRec rec;
    rec.Name = Name;
    rec.Size = Size;
    rec.UnixTime = 1710050400;
    rec.ReadOnly = ReadOnly;
    return rec;
}

// In this brace list the last field set to false gives null size and mtime. EACCES on a read-only
// file gives "read-only file", while on another file it gives the system's text. An error of 0
// points to standard error. A name that is not UTF-8 also gets path_base64, the raw bytes of
// "/d/bad\xff.tmp".
TEST(RunJson, EachOutcomeGivesItsObject) {
    setenv("TZ", "UTC", 1);
    tzset();
    const TSearchRec plain = Entry("a.tmp", 3);
    const TSearchRec readOnly = Entry("ro.tmp", 5, true);
    const TSearchRec odd = Entry("q\"u\\o\nte\x01.tmp", 1);
    const TSearchRec notUtf8 = Entry("bad\xff.tmp", 2);
    const struct {
        const char* Title;
        TEntryOutcome Outcome;
        std::string Expected;
    } cases[] = {
        {"a preview's file", {TOutcome::Listed, 0, "/d", &plain, true},
         R"({"path":"/d/a.tmp","action":"listed","size":3,"mtime":"2024-03-10T06:00:00+00:00"})"},
        {"a file deleted", {TOutcome::Deleted, 0, "/d", &plain, true},
         R"({"path":"/d/a.tmp","action":"deleted","size":3,"mtime":"2024-03-10T06:00:00+00:00"})"},
        {"a file trashed", {TOutcome::Trashed, 0, "/d", &plain, true},
         R"({"path":"/d/a.tmp","action":"trashed","size":3,"mtime":"2024-03-10T06:00:00+00:00"})"},
        {"a read-only file refused", {TOutcome::Refused, EACCES, "/d", &readOnly, true},
         R"({"path":"/d/ro.tmp","action":"refused","size":5,"mtime":"2024-03-10T06:00:00+00:00","reason":"read-only file"})"},
        {"a refusal of the system", {TOutcome::Refused, EPERM, "/d", &plain, true},
         R"({"path":"/d/a.tmp","action":"refused","size":3,"mtime":"2024-03-10T06:00:00+00:00","reason":"Operation not permitted"})"},
        {"a file that could not be examined", {TOutcome::Refused, EACCES, "/d", &plain, false},
         R"({"path":"/d/a.tmp","action":"refused","size":null,"mtime":null,"reason":"Permission denied"})"},
        {"a refusal whose reason went to standard error", {TOutcome::Refused, 0, "/d", &plain, true},
         R"({"path":"/d/a.tmp","action":"refused","size":3,"mtime":"2024-03-10T06:00:00+00:00","reason":"the reason is on standard error"})"},
        {"a name with a quote, a backslash, a line break and a control byte", {TOutcome::Deleted, 0, "/d", &odd, true},
         R"({"path":"/d/q\"u\\o\nte\u0001.tmp","action":"deleted","size":1,"mtime":"2024-03-10T06:00:00+00:00"})"},
        {"a name that is not UTF-8", {TOutcome::Deleted, 0, "/d", &notUtf8, true},
         "{\"path\":\"/d/bad\xef\xbf\xbd.tmp\",\"path_base64\":\"L2QvYmFk/y50bXA=\",\"action\":\"deleted\",\"size\":2,"
         "\"mtime\":\"2024-03-10T06:00:00+00:00\"}"},
        {"a file a rule kept", [] {
             // KeptBy is set outside the brace list, so this case is built in a lambda. Its Rec is
             // left null here and pointed at plain in the loop.
             TEntryOutcome kept{TOutcome::Kept, 0, "/d", nullptr, true};
             kept.KeptBy = TKeptBy::MaxTotal;
             return kept;
         }(),
         R"({"path":"/d/a.tmp","action":"kept","size":3,"mtime":"2024-03-10T06:00:00+00:00","rule":"max-total"})"},
        {"an emptied folder removed", {TOutcome::FolderRemoved, 0, "/d/sub", nullptr, false},
         R"({"path":"/d/sub","action":"removed-folder","folder":true})"},
        {"an emptied folder refused", {TOutcome::FolderRefused, EBUSY, "/d/mnt", nullptr, false},
         R"({"path":"/d/mnt","action":"refused","folder":true,"reason":"Device or resource busy"})"},
    };
    // One object serves every case, and each expected text is whole. The test therefore expects
    // OutcomeJson to leave only the current case's fields.
    TJsonObject object;
    // Each case is taken by copy, so the loop can set Rec without changing the const cases.
    for (auto c : cases) {
        if (c.Outcome.Kind == TOutcome::Kept) c.Outcome.Rec = &plain;
        OutcomeJson(c.Outcome, object);
        EXPECT_EQ(object.Text(), c.Expected) << c.Title;
    }
}

// The count 7 appears only in the keep-newest reason, and a count of 1 changes the wording to "the
// newest". Totals joins both rule names with a comma and both reasons with ", and". Changed has an
// empty reason.
TEST(RunJson, EachRuleThatKeptAFileHasItsNameAndItsReason) {
    const struct {
        TKeptBy By;
        const char* Rule;
        const char* Reason;
    } cases[] = {
        {TKeptBy::KeepNewest, "keep-newest", "one of the 7 newest in its folder (--keep-newest)"},
        {TKeptBy::Unranked, "keep-newest", "its folder could not be read whole to find its newest files, so all of them stay (--keep-newest)"},
        {TKeptBy::MaxTotal, "max-total", "it and the newer files stay within the total (--max-total)"},
        {TKeptBy::MinFree, "min-free", "the free space is covered without it (--min-free)"},
        {TKeptBy::Totals, "max-total,min-free",
         "it and the newer files stay within the total (--max-total), and the free space is covered without it (--min-free)"},
        {TKeptBy::Changed, "changed", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KeptRuleName(c.By), c.Rule);
        EXPECT_EQ(KeptReason(c.By, 7), c.Reason) << c.Rule;
    }
    EXPECT_EQ(KeptReason(TKeptBy::KeepNewest, 1), "the newest in its folder (--keep-newest)");
}

// UnreadableFolders is written as "folders_not_read" and LostLines as "lines_not_written". The
// second argument holds a signal name and an error text. A signal sets stopped to true and adds
// "signal", while an error text adds "error" and leaves stopped false.
TEST(RunJson, TheSummaryHoldsTheCountsTheBytesAndTheExitStatus) {
    TRunFigures figures;
    figures.Job = "nightly";
    figures.Files = {{"listed", 0}, {"deleted", 2}, {"trashed", 0}, {"refused", 1}, {"removed-folder", 1}};
    figures.BytesFreed = 8192;
    figures.UnreadableFolders = 1;
    figures.ExitStatus = 1;
    figures.LostLines = 213;
    EXPECT_EQ(SummaryJson(figures, {}),
              R"({"summary":{"job":"nightly","files":{"listed":0,"deleted":2,"trashed":0,"refused":1,"removed-folder":1},)"
              R"("bytes_freed":8192,"lines_not_written":213,"folders_not_read":1,"stopped":false,"exit_status":1}})");
    figures.ExitStatus = 130;
    EXPECT_NE(SummaryJson(figures, {"SIGINT", ""}).find(R"("stopped":true,"signal":"SIGINT","exit_status":130}})"),
              std::string::npos);
    figures.ExitStatus = 3;
    EXPECT_NE(SummaryJson(figures, {"", "cannot write the output: No space left on device"})
                  .find(R"("stopped":false,"error":"cannot write the output: No space left on device","exit_status":3}})"),
              std::string::npos);
}

}  // namespace
