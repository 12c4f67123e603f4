#include "core/clock.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// Pins the process time zone for one test and restores it afterwards.
class ZoneGuard {
  public:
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
    ZoneGuard tokyo("Asia/Tokyo");
    EXPECT_EQ(local_stamp({kInstant, 999'999'999}), "20240102_120405");
}

TEST(LocalRfc3339, FractionAndOffset) {
    struct Case {
        const char* zone;
        long nanos;
        const char* expected;
    };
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

TEST(EpochMillis, AgreesWithTheSecondsClock) {
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    const auto millis = epoch_millis_now();
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    EXPECT_GE(millis / 1000, before);
    EXPECT_LE(millis / 1000, after);
}

}  // namespace
}  // namespace kernwell
