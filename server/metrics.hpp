// The server's counters, read by GET /metrics in the Prometheus text format (served only on the
// --metrics-bind listener): requests by endpoint and status, redeem outcomes, the time of store
// calls, refusals by cause and log lines not written. Every counter is a relaxed atomic, so
// counting costs a request nothing measurable; the gauges (open connections by state, queued
// redeems) are read when the page is made.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

enum class Endpoint { Version, Changelog, Announcement, GroupLink, Redeem, Transfer, Web, Other, kCount };
enum class RedeemOutcome { Taken, Replayed, UsedUp, Expired, Disabled, Unknown, Busy, kCount };
enum class Refusal {
    ConnectionLimit,     // the server at --max-total connections
    AddressConnections,  // an address group at --max-connections
    NetworkConnections,  // an IPv4 /24 or IPv6 /48 at --max-network
    Reserve,             // the server three quarters full, the rest kept for groups holding few
    RequestRate,         // --rate
    RedeemRate,          // --redeem-rate
    GuessBudget,         // failed guesses of the client's network over its share
    QueueFull,           // --queue redeems already waiting
    kCount
};

template <class E>
constexpr std::size_t Index(E e) {
    return static_cast<std::size_t>(e);
}

// Which endpoint a request path is (for the request counter's label).
Endpoint EndpointOf(std::string_view path, bool web_folder);

class Metrics {
  public:
    void Request(Endpoint e, int status);
    void Redeem(RedeemOutcome o) { redeems_[Index(o)].fetch_add(1, std::memory_order_relaxed); }
    void Refused(Refusal r) { refusals_[Index(r)].fetch_add(1, std::memory_order_relaxed); }
    void StoreSeconds(double seconds);
    void LogLinesDropped(uint64_t n) { log_dropped_.fetch_add(n, std::memory_order_relaxed); }

    // What the page shows beside the counters.
    struct Gauges {
        std::size_t reading = 0;    // connections waiting for or reading a request
        std::size_t answering = 0;  // connections being answered
        std::size_t waiting = 0;    // connections whose redeem waits for the store
        std::size_t draining = 0;   // connections closed by the library, their answer still unsent
        std::size_t queued_redeems = 0;
        uint64_t refused_connection_limit = 0;  // counted by the HTTP layer
        uint64_t refused_address_connections = 0;
        uint64_t refused_network_connections = 0;
        uint64_t refused_reserve = 0;
    };
    std::string Render(const Gauges& g) const;

  private:
    static constexpr std::array<int, 19> kStatuses = {200, 204, 206, 304, 400, 403, 404, 405, 408, 411,
                                                      413, 414, 416, 429, 431, 500, 501, 503, 505};
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    2.5};
    std::array<std::array<std::atomic<uint64_t>, kStatuses.size() + 1>, Index(Endpoint::kCount)> requests_{};
    std::array<std::atomic<uint64_t>, Index(RedeemOutcome::kCount)> redeems_{};
    std::array<std::atomic<uint64_t>, Index(Refusal::kCount)> refusals_{};
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> store_buckets_{};  // not cumulative
    std::atomic<uint64_t> store_micros_{0};
    std::atomic<uint64_t> log_dropped_{0};
};

}  // namespace server
