// Per-address token buckets under a hand-driven clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "server/http_server.hpp"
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

namespace server {
namespace {

sockaddr_storage Parse(const char* text) {
    sockaddr_storage ss{};
    auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, text, &a4->sin_addr) == 1)
        a4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, text, &a6->sin6_addr) == 1)
        a6->sin6_family = AF_INET6;
    return ss;
}

// Budgets and connection caps count per group: IPv4 by address, IPv6 by /64 network, so one
// subscriber's /64 cannot take a fresh budget with every address; and connection caps, upload
// budgets and failed guesses count per network too: IPv4 by /24, IPv6 by /48.
TEST(AddressGroup, IPv6CountsByItsSlash64AndNetworksAreSlash24AndSlash48) {
    struct Case {
        const char* address;
        const char* text;
        const char* group;
        const char* network;
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7", "203.0.113.7", "203.0.113.0/24"},
        {"203.0.113.255", "203.0.113.255", "203.0.113.255", "203.0.113.0/24"},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64", "2001:db8:1::/48"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64",
         "2001:db8:1::/48"},
        {"2001:db8:1:ff03::1", "2001:db8:1:ff03::1", "2001:db8:1:ff03::/64", "2001:db8:1::/48"},
        {"2001:db8:2:3::1", "2001:db8:2:3::1", "2001:db8:2:3::/64", "2001:db8:2::/48"},
        {"2001:db8:1:ffff:1:2:3:4", "2001:db8:1:ffff:1:2:3:4", "2001:db8:1:ffff::/64", "2001:db8:1::/48"},
        {"::1", "::1", "::/64", "::/48"},
        // IPv4 reached over an IPv6 socket
        {"::ffff:192.0.2.1", "192.0.2.1", "192.0.2.1", "192.0.2.0/24"},
    };
    for (const Case& c : cases) {
        const sockaddr_storage ss = Parse(c.address);
        const auto* sa = reinterpret_cast<const sockaddr*>(&ss);
        EXPECT_EQ(AddressText(sa, sizeof ss), c.text) << c.address;
        EXPECT_EQ(AddressGroup(sa, sizeof ss), c.group) << c.address;
        EXPECT_EQ(AddressNetwork(sa, sizeof ss), c.network) << c.address;
    }
}

}  // namespace
}  // namespace server
