// Time spans and sizes as users type them: what reads, what is refused and why, and the written
// form reading back.
#include "Units.h"

#include <gtest/gtest.h>

namespace {

// One input text and the number of seconds it must read as.
struct TSpanCase {
    const char* Text;
    int64_t Seconds;
};

// A year counts 365.25 days (31557600 s) and a month a twelfth of that (2629800 s). Parts may run
// together or be split by spaces or tabs, and their sum is taken: "1w 2d 3h 4min 5s" is 604800 +
// 172800 + 10800 + 240 + 5 = 788645. A fraction is accepted when it comes to whole seconds, as
// "1.5h" gives 5400.
TEST(TimeSpan, ReadsEveryUnitAndCombinedForms) {
    const TSpanCase cases[] = {
        {"45s", 45}, {"45 sec", 45}, {"1second", 1}, {"2seconds", 2},
        {"90min", 5400}, {"1m", 60}, {"3 minutes", 180}, {"1minute", 60},
        {"12h", 43200}, {"1hr", 3600}, {"2 hours", 7200}, {"1hour", 3600},
        {"30d", 2592000}, {"1day", 86400}, {"2 days", 172800},
        {"2w", 1209600}, {"1week", 604800}, {"3weeks", 1814400},
        {"1M", 2629800}, {"2months", 5259600}, {"1month", 2629800},
        {"1y", 31557600}, {"1year", 31557600}, {"2years", 63115200},
        {"2000ms", 2}, {"1000msec", 1}, {"3000000us", 3}, {"1000000usec", 1},
        {"1d 12h", 129600}, {"1d12h", 129600}, {"1w 2d 3h 4min 5s", 788645}, {"1.5h", 5400},
        {"  30d  ", 2592000}, {"0s", 0}, {"1d\t1s", 86401}, {".5min", 30},
    };
    for (const TSpanCase& c : cases) {
        // Starting at -1 shows a span that reads but never sets the value.
        int64_t seconds = -1;
        std::string error;
        EXPECT_TRUE(ParseTimeSpan(c.Text, seconds, error)) << '"' << c.Text << "\" should read: " << error;
        EXPECT_EQ(seconds, c.Seconds) << '"' << c.Text << '"';
    }
}

struct TRefusedCase {
    const char* Text;
    const char* InMessage;
};

// Each case pairs a refused text with a part of its message; a fraction that leaves part of a
// second, as "0.5s" or "1500ms", is refused even though its unit is known.
TEST(TimeSpan, RefusesUnitlessAndMalformedSpansWithAMessage) {
    const TRefusedCase cases[] = {
        {"30", "without a unit"},
        {"1d 5", "without a unit"},
        {"", "empty"},
        {"   ", "empty"},
        {"d", "a number must come before each unit"},
        {"-5d", "a number must come before each unit"},
        {"5x", "unknown unit \"x\""},
        {"5D", "unknown unit \"D\""},  // systemd's units are case-sensitive: "M" is months
        {"0.5s", "whole number of seconds"},
        {"1500ms", "whole number of seconds"},
        {"99999999999999999999d", "too long"},
        {"9999999999999y", "too long"},
        {"1.5.5h", "without a unit"},
    };
    for (const TRefusedCase& c : cases) {
        // 77 is not any case's result, so a refusal that still wrote the value fails here.
        int64_t seconds = 77;
        std::string error;
        EXPECT_FALSE(ParseTimeSpan(c.Text, seconds, error)) << '"' << c.Text << "\" should be refused";
        EXPECT_NE(error.find(c.InMessage), std::string::npos)
            << '"' << c.Text << "\" gave the message: " << error;
        EXPECT_EQ(seconds, 77) << "a refused span must leave the value alone";
    }
}

TEST(TimeSpan, WrittenFormReadsBackToTheSameSeconds) {
    // The values cover one unit, a unit and one more second, several units together, and the month
    // and year lengths.
    const int64_t values[] = {0, 1, 59, 60, 61, 3600, 5400, 86400, 129600, 604800, 788645, 2629800, 31557600};
    for (const int64_t value : values) {
        int64_t back = -1;
        std::string error;
        const std::string text = FormatTimeSpan(value);
        ASSERT_TRUE(ParseTimeSpan(text, back, error)) << text << ": " << error;
        EXPECT_EQ(back, value) << text;
    }
    EXPECT_EQ(FormatTimeSpan(129600), "1d 12h");
    EXPECT_EQ(FormatTimeSpan(5400), "1h 30min");
    EXPECT_EQ(FormatTimeSpan(0), "0s");
}

struct TSizeCase {
    const char* Text;
    int64_t Bytes;
};

// Lowercase and uppercase letters mean the same here: "k" is 1000 and "ki" 1024, each with an
// optional trailing "b"; spaces around the text are dropped.
TEST(Size, ReadsFdUnitsInAnyLetterCase) {
    const TSizeCase cases[] = {
        {"0b", 0}, {"1b", 1}, {"512B", 512},
        {"10k", 10000}, {"10K", 10000}, {"1kb", 1000}, {"1KB", 1000},
        {"1ki", 1024}, {"1KiB", 1024}, {"1kib", 1024},
        {"3m", 3000000}, {"2mi", 2097152}, {"2MiB", 2097152},
        {"1g", 1000000000}, {"1gi", 1073741824}, {"1GB", 1000000000},
        {"1t", 1000000000000}, {"1ti", 1099511627776}, {"1TiB", 1099511627776},
        {" 5k ", 5000},
    };
    for (const TSizeCase& c : cases) {
        int64_t bytes = -1;
        std::string error;
        EXPECT_TRUE(ParseSize(c.Text, bytes, error)) << '"' << c.Text << "\" should read: " << error;
        EXPECT_EQ(bytes, c.Bytes) << '"' << c.Text << '"';
    }
}

// Unlike time spans, everything after the digits is taken as the unit, so "1 k" has the unit " k"
// and "1.5k" has ".5k".
TEST(Size, RefusesUnitlessAndMalformedSizesWithAMessage) {
    const TRefusedCase cases[] = {
        {"10", "without a unit"},
        {"", "does not read"},
        {"k", "does not read"},
        {"-1k", "does not read"},
        {"1.5k", "unknown unit \".5k\""},
        {"1x", "unknown unit \"x\""},
        {"1kk", "unknown unit \"kk\""},
        {"1bb", "unknown unit \"bb\""},
        {"1 k", "unknown unit \" k\""},
        {"99999999999999999999k", "too large"},
        {"9999999ti", "too large"},
    };
    for (const TRefusedCase& c : cases) {
        int64_t bytes = 77;
        std::string error;
        EXPECT_FALSE(ParseSize(c.Text, bytes, error)) << '"' << c.Text << "\" should be refused";
        EXPECT_NE(error.find(c.InMessage), std::string::npos)
            << '"' << c.Text << "\" gave the message: " << error;
        EXPECT_EQ(bytes, 77) << "a refused size must leave the value alone";
    }
}

// 2048000 is both 2048k and 2000ki, and ki is the larger unit, so "2000ki" is written; 1500
// divides by neither 1000 nor 1024 and stays in bytes.
TEST(Size, WrittenFormReadsBackWithTheLargestExactUnit) {
    const TSizeCase cases[] = {
        {"0b", 0}, {"1500b", 1500}, {"1k", 1000}, {"1ki", 1024}, {"2000ki", 2048000},
        {"1mi", 1048576}, {"5g", 5000000000}, {"1ti", 1099511627776},
    };
    for (const TSizeCase& c : cases) {
        EXPECT_EQ(FormatSize(c.Bytes), c.Text);
        int64_t back = -1;
        std::string error;
        ASSERT_TRUE(ParseSize(FormatSize(c.Bytes), back, error)) << error;
        EXPECT_EQ(back, c.Bytes);
    }
}

// Below 1024 bytes are shown whole. Rounding to one decimal can move a value up a unit: 1048575 is
// 1023.999 KiB, which rounds to 1024.0 and so shows as "1.0 MiB", while 1048473 is 1023.899 KiB
// and stays "1023.9 KiB". INT64_MAX, one byte short of 8 EiB, shows as "8.0 EiB".
TEST(DiskSpace, ShowsInIecUnitsWithOneDecimal) {
    const TSizeCase cases[] = {
        {"0 B", 0},           {"1023 B", 1023},       {"1.0 KiB", 1024},          {"3.0 MiB", 3 << 20},
        {"1.5 GiB", 3ll << 29}, {"1.0 MiB", 1048575}, {"1023.9 KiB", 1048473}, {"8.0 EiB", INT64_MAX},
    };
    for (const TSizeCase& c : cases) EXPECT_EQ(FormatDiskSpace(c.Bytes), c.Text) << c.Bytes;
}

}  // namespace
