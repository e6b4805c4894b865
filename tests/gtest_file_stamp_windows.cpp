// Built and run on Windows only (tests/CMakeLists.txt registers it there): the file times of a stamp,
// which Windows gives in 100-ns ticks since 1601, as nanoseconds since 1970. Nanoseconds in 64 bits
// reach from 1677 to 2262 only; a file system that keeps no time gives 0. Past either end the time
// must stay at that end, in order, rather than wrap round to a time of the other end.
#include "store/file_stamp_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <limits>
#include <ostream>
#include <string>

namespace {

using sigil::nanosecondsSince1970;

constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
constexpr qint64 kGreatest = std::numeric_limits<qint64>::max();
// 1970-01-01 in ticks since 1601.
constexpr qint64 k1970 = 116'444'736'000'000'000;

struct Ticks {
    const char* name;
    qint64 ticks;
    qint64 ns;
};

void PrintTo(const Ticks& c, std::ostream* os) { *os << c.name; }

class TicksToNanoseconds : public testing::TestWithParam<Ticks> {};

TEST_P(TicksToNanoseconds, GiveTheTimeOrTheNearestEnd)
{
    EXPECT_EQ(nanosecondsSince1970(GetParam().ticks), GetParam().ns);
}

const Ticks kTicks[] = {
    {"NoTime", 0, 0},
    {"TheFirstTickOf1601", 1, kLeast},
    {"Midnight1970", k1970, 0},
    {"ATickAfter1970", k1970 + 1, 100},
    {"ATickBefore1970", k1970 - 1, -100},
    // The ends: the last tick that nanoseconds since 1970 hold on either side, and the next.
    {"TheEarliestThatFits", k1970 - 92'233'720'368'547'758, -9'223'372'036'854'775'800},
    {"ATickBeforeIt", k1970 - 92'233'720'368'547'759, kLeast},
    {"TheLatestThatFits", k1970 + 92'233'720'368'547'758, 9'223'372'036'854'775'800},
    {"ATickAfterIt", k1970 + 92'233'720'368'547'759, kGreatest},
    // What a 64-bit count can hold: from years before 1601 (which no file system gives) to 30828.
    {"TheGreatestCount", kGreatest, kGreatest},
    {"ANegativeCount", -1, kLeast},
    {"TheLeastCount", kLeast, kLeast},
};

INSTANTIATE_TEST_SUITE_P(Ticks, TicksToNanoseconds, testing::ValuesIn(kTicks),
                         [](const testing::TestParamInfo<Ticks>& param) { return std::string(param.param.name); });

struct Moment {
    const char* name;
    QDate date;
    QTime time; // UTC, to the millisecond, as a SYSTEMTIME holds it
    bool fits;  // within 1677-09-21 00:12:43.145224192 and 2262-04-11 23:47:16.854775807
};

void PrintTo(const Moment& c, std::ostream* os) { *os << c.name; }

class SystemTimeToNanoseconds : public testing::TestWithParam<Moment> {};

// A date turned into a file time by Windows itself (SystemTimeToFileTime): within the range its own
// nanoseconds since 1970, outside it the end it lies beyond.
TEST_P(SystemTimeToNanoseconds, IsTheTimeOfTheDate)
{
    const Moment& m = GetParam();
    SYSTEMTIME system{};
    system.wYear = WORD(m.date.year());
    system.wMonth = WORD(m.date.month());
    system.wDay = WORD(m.date.day());
    system.wHour = WORD(m.time.hour());
    system.wMinute = WORD(m.time.minute());
    system.wSecond = WORD(m.time.second());
    system.wMilliseconds = WORD(m.time.msec());
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&system, &file));
    const qint64 ticks = qint64((quint64(file.dwHighDateTime) << 32) | file.dwLowDateTime);

    const qint64 ns = nanosecondsSince1970(ticks);
    if (!m.fits) {
        EXPECT_EQ(ns, m.date.year() < 1970 ? kLeast : kGreatest);
        return;
    }
    const qint64 msSince1970 =
        (m.date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86'400'000 + m.time.msecsSinceStartOfDay();
    EXPECT_EQ(ns, msSince1970 * 1'000'000);
}

const Moment kMoments[] = {
    {"TheFirstDayWindowsCounts", QDate(1601, 1, 1), QTime(0, 0, 0, 1), false},
    {"TooEarlyByAMillisecond", QDate(1677, 9, 21), QTime(0, 12, 43, 145), false},
    {"TheFirstMillisecondThatFits", QDate(1677, 9, 21), QTime(0, 12, 43, 146), true},
    {"BeforeTheCountOf1970", QDate(1969, 12, 31), QTime(23, 59, 59, 999), true},
    {"ADayOfNow", QDate(2026, 12, 15), QTime(14, 17, 16, 123), true},
    {"TheLastMillisecondThatFits", QDate(2262, 4, 11), QTime(23, 47, 16, 854), true},
    {"TooLateByAMillisecond", QDate(2262, 4, 11), QTime(23, 47, 16, 855), false},
    {"TheLastYearWindowsCounts", QDate(30827, 12, 31), QTime(23, 59, 59, 999), false},
};

INSTANTIATE_TEST_SUITE_P(Dates, SystemTimeToNanoseconds, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moment>& param) { return std::string(param.param.name); });

} // namespace
