/*
 * Checks the stamps against one fixed instant seen from several time zones, and the millisecond
 * conversion against fixed values and the running clock. ZoneGuard sets TZ for the formatting
 * tests, so the results don't depend on the machine's zone.
 */
#include "core/clock.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// Pins the process time zone for one test and restores it afterwards.
class ZoneGuard {
  public:
    // The old value is copied before setenv can overwrite it, and tzset makes the C library take
    // up the new zone at once.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        ::tzset();
    }

  private:
    std::string saved_;
};

// 2024-01-02 03:04:05 UTC.
constexpr std::time_t kInstant = 1704164645;

TEST(LocalStamp, UsesLocalWallClockWithFixedWidths) {
    ZoneGuard zone("UTC");
    EXPECT_EQ(local_stamp({kInstant, 0}), "20240102_030405");
    // Nests inside the first guard: it saves "UTC" and, destroyed first, puts that back. Tokyo is
    // nine hours ahead, so 03 becomes 12, and the 999'999'999 nanoseconds must not round the
    // second up.
    ZoneGuard tokyo("Asia/Tokyo");
    EXPECT_EQ(local_stamp({kInstant, 999'999'999}), "20240102_120405");
}

TEST(LocalRfc3339, FractionAndOffset) {
    struct Case {
        const char* zone;
        long nanos;
        const char* expected;
    };
    // The first four cases take each fraction length in turn; New York then moves the date back a
    // day, and Kolkata has a half-hour offset.
    const Case cases[] = {
        {"UTC", 0, "2024-01-02T03:04:05+00:00"},
        {"UTC", 120'000'000, "2024-01-02T03:04:05.120+00:00"},
        {"UTC", 120'500'000, "2024-01-02T03:04:05.120500+00:00"},
        {"UTC", 120'500'007, "2024-01-02T03:04:05.120500007+00:00"},
        {"America/New_York", 0, "2024-01-01T22:04:05-05:00"},
        {"Asia/Kolkata", 0, "2024-01-02T08:34:05+05:30"},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(local_rfc3339({kInstant, c.nanos}), c.expected) << c.zone << " " << c.nanos;
    }
}

TEST(EpochMillis, TruncatesToWholeMilliseconds) {
    // 999'999 ns is one short of a millisecond and must add nothing; 1'000'000 adds exactly one.
    const struct {
        std::timespec when;
        std::uint64_t millis;
    } cases[] = {
        {{0, 0}, 0},
        {{kInstant, 0}, 1704164645000},
        {{kInstant, 999'999}, 1704164645000},
        {{kInstant, 1'000'000}, 1704164645001},
        {{kInstant, 999'999'999}, 1704164645999},
    };
    for (const auto& c : cases) EXPECT_EQ(epoch_millis(c.when), c.millis) << c.when.tv_nsec;
}

// std::time() reads the coarse clock, which can still show the last second when the precise clock has moved
// on, so the reading is bracketed by the precise clock itself.
TEST(EpochMillis, NowLiesBetweenTwoReadingsOfTheWallClock) {
    // Goes through epoch_millis too, so the bounds are cut to the same whole milliseconds as the
    // value between them.
    const auto reading = [] {
        std::timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return epoch_millis(ts);
    };
    // Many rounds make it likely that some readings fall around a change of second.
    for (int i = 0; i < 100'000; ++i) {
        const auto before = reading();
        const auto millis = epoch_millis_now();
        const auto after = reading();
        // Equality is allowed, since all three readings often share a millisecond.
        ASSERT_LE(before, millis);
        ASSERT_LE(millis, after);
    }
}

}  // namespace
}  // namespace kernwell
