// Per-address token buckets under a hand-driven clock.
#include <gtest/gtest.h>

#include <string>

#include "server/rate_limit.hpp"

namespace server {
namespace {

TEST(RateLimiter, BurstThenSteadyRatePerAddress) {
    double now = 0;
    RateLimiter limiter(2, 3, [&] { return now; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1")) << i;
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    EXPECT_TRUE(limiter.Allow("10.0.0.2")) << "addresses have separate budgets";
    now += 0.5;  // two per second: half a second buys one request
    EXPECT_TRUE(limiter.Allow("10.0.0.1"));
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    now += 100;  // a long pause refills only up to the burst
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1")) << i;
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
}

TEST(RateLimiter, ZeroRateMeansUnlimited) {
    RateLimiter limiter(0, 1, [] { return 0.0; });
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("x"));
    EXPECT_EQ(limiter.tracked(), 0u);
}

TEST(RateLimiter, TableStaysBoundedUnderAFloodOfAddresses) {
    double now = 0;
    RateLimiter limiter(
        1, 2, [&] { return now; }, 100);
    for (int i = 0; i < 10000; ++i) {
        limiter.Allow("busy");
        limiter.Allow("a" + std::to_string(i));
        EXPECT_LE(limiter.tracked(), 100u);
        now += 0.001;
    }
}

}  // namespace
}  // namespace server
