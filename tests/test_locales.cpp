// Every locale the machine can make: each date and time text written under it reads back to the same
// second, or the job that holds it is not saved.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace {

// The locales "locale -a" lists, each pattern set once (many names share one: fi_FI, fi_FI.utf8,
// fi_FI@euro), with the names that give it.
std::map<std::tuple<std::string, std::string, std::string, std::string, std::string>, std::vector<std::string>>
LocalesByPatterns() {
    std::map<std::tuple<std::string, std::string, std::string, std::string, std::string>, std::vector<std::string>> found;
    FILE* list = popen("locale -a 2>/dev/null", "r");
    if (list == nullptr) return found;
    char name[256];
    while (std::fgets(name, sizeof name, list) != nullptr) {
        std::string locale(name);
        while (!locale.empty() && (locale.back() == '\n' || locale.back() == '\r')) locale.pop_back();
        if (std::setlocale(LC_ALL, locale.c_str()) == nullptr) continue;
        const TLocaleTimeInfo info = CurrentLocaleTimeInfo();
        found[{info.DateFormat, info.TimeFormat, info.TimeFormatAmPm, info.AmText, info.PmText}].push_back(locale);
    }
    pclose(list);
    std::setlocale(LC_ALL, "C");
    return found;
}

// The bounds of the round trip: every month of 1900 to 2099 on days 1, 12, 28 and 31 (where the
// month has them), each with one of the times below in turn.
std::vector<TDateTime> BoundValues() {
    static const int times[][3] = {{0, 0, 0}, {0, 0, 1}, {11, 59, 59}, {12, 0, 0}, {12, 0, 1}, {23, 59, 59}};
    std::vector<TDateTime> values;
    size_t k = 0;
    for (int year = 1900; year <= 2099; ++year)
        for (int month = 1; month <= 12; ++month)
            for (const int day : {1, 12, 28, 31}) {
                TDateTime date = 0;
                if (!TryEncodeDate(year, month, day, date)) continue;
                const int* t = times[k++ % 6];
                values.push_back(date + EncodeTime(t[0], t[1], t[2], 0));
            }
    return values;
}

class EveryLocale : public ::testing::Test {
protected:
    void SetUp() override { FSaved = FormatSettings(); }
    void TearDown() override {
        FormatSettings() = FSaved;
        std::setlocale(LC_ALL, "C");
    }

private:
    TFormatSettings FSaved;
};

// True when Value's date is written with a two-digit year that reads back in another century.
bool OutsideTheTwoDigitWindow(TDateTime Value) {
    if (DateToStr(EncodeDate(1234, 5, 6)).find("1234") != std::string::npos) return false;
    int year, month, day, thisYear;
    DecodeDate(Value, year, month, day);
    DecodeDate(Date(), thisYear, month, day);
    return year < thisYear - 50 || year >= thisYear + 50;
}

// A job with From and To as its bounds; SaveJob's code, with Path as the file.
int SaveRange(TPurgell& Job, const std::string& Dir, TDateTime From, TDateTime To, const std::string& Path) {
    Job.AddDirectory(Dir);
    Job.AddMask("*");
    Job.SetAdvanced(true);
    Job.SetUseFromDate(true);
    Job.SetUseToDate(true);
    Job.SetFromDate(From);
    Job.SetFromTime(From);
    Job.SetToDate(To);
    Job.SetToTime(To);
    Job.SetFileName(Path);
    return Job.SaveJob();
}

// Under each locale: the date and the time text of every bound value reads back to the second,
// except a two-digit year outside the reading window, which the save refuses (3, writing nothing).
// The save's own check is run on every 16th pair of values (with no folder to write to, a save
// whose check passed ends at the write), and a real file round trip on the extremes.
TEST_F(EveryLocale, EveryBoundReadsBackToTheSecondOrIsNotSaved) {
    const auto locales = LocalesByPatterns();
    if (locales.size() < 50)
        GTEST_SKIP() << "only " << locales.size() << " locale pattern sets here; install locales-all (scripts/setup.sh)";
    TTempTree tree;
    const std::string dir = tree.Dir("d");
    const std::vector<TDateTime> values = BoundValues();
    size_t kept = 0, refused = 0;
    std::set<std::string> fellBack;
    for (const auto& [patterns, names] : locales) {
        SCOPED_TRACE(names.front() + " (D_FMT \"" + std::get<0>(patterns) + "\", T_FMT \"" + std::get<1>(patterns) + "\")");
        ASSERT_NE(std::setlocale(LC_ALL, names.front().c_str()), nullptr);
        LoadFormatSettingsFromLocale();
        std::setlocale(LC_ALL, "C");
        if (FormatSettings().NumericFallback) fellBack.insert(names.begin(), names.end());
        int failures = 0;
        for (size_t i = 0; i < values.size() && failures < 3; ++i) {
            const TDateTime value = values[i];
            if (OutsideTheTwoDigitWindow(value)) {
                ++refused;
                continue;
            }
            ++kept;
            TDateTime date = -1, time = -1, both = -1;
            const bool read = TryStrToDateTime(DateToStr(value), date) && TryStrToDateTime(TimeToStr(value), time) &&
                              (i % 8 != 0 || TryStrToDateTime(DateTimeToStr(value), both));
            if (!read || WholeSeconds(date, time) != WholeSeconds(value) || (i % 8 == 0 && WholeSeconds(both) != WholeSeconds(value))) {
                ++failures;
                ADD_FAILURE() << "\"" << DateToStr(value) << "\" and \"" << TimeToStr(value) << "\" do not read back as they were";
            }
        }
        for (size_t i = 0; i + 1 < values.size() && failures < 3; i += 32) {
            TPurgell job;
            ASSERT_EQ(SaveRange(job, dir, values[i], values[i + 1], tree.Path("missing/job")), 3);
            const bool refusedByTheCheck = job.SaveFailureReason().find("bound") != std::string::npos;
            if (refusedByTheCheck != (OutsideTheTwoDigitWindow(values[i]) || OutsideTheTwoDigitWindow(values[i + 1]))) {
                ++failures;
                ADD_FAILURE() << "saving the range \"" << DateTimeToStr(values[i]) << "\" to \"" << DateTimeToStr(values[i + 1])
                              << "\": " << job.SaveFailureReason();
            }
        }

        // Through a real file: a range inside the window comes back; the extremes come back or, with a
        // two-digit year, are refused and nothing is written.
        const TDateTime first = EncodeDate(1900, 1, 1), last = EncodeDate(2099, 12, 31) + EncodeTime(23, 59, 59, 0);
        const TDateTime from = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0);
        const TDateTime to = EncodeDate(2031, 1, 12) + EncodeTime(12, 0, 1, 0);
        for (const auto& [low, high] : {std::pair{from, to}, std::pair{first, last}}) {
            TPurgell saved;
            const int code = SaveRange(saved, dir, low, high, tree.Path("job"));
            if (OutsideTheTwoDigitWindow(low)) {
                EXPECT_EQ(code, 3) << saved.SaveFailureReason();
                EXPECT_FALSE(tree.Exists("job")) << "a refused save writes nothing";
                continue;
            }
            EXPECT_EQ(code, 0) << saved.SaveFailureReason();
            if (code != 0) continue;
            TPurgell loaded;
            loaded.SetFileName(tree.Path("job"));
            EXPECT_EQ(loaded.LoadJob(), 0) << loaded.LoadFailureReason();
            EXPECT_TRUE(loaded.UnreadableBounds().empty());
            EXPECT_EQ(WholeSeconds(loaded.GetFromDate(), loaded.GetFromTime()), WholeSeconds(low));
            EXPECT_EQ(WholeSeconds(loaded.GetToDate(), loaded.GetToTime()), WholeSeconds(high));
            std::remove(tree.Path("job").c_str());
        }
    }
    std::string fallbackList;
    for (const std::string& name : fellBack) fallbackList += " " + name;
    std::printf("%zu pattern sets; %zu bound values read back to the second, %zu two-digit years outside the reading "
                "window (refused by the save); numbers instead of the locale's own form for %zu locale names:%s\n",
                locales.size(), kept, refused, fellBack.size(), fallbackList.c_str());
}

}  // namespace
