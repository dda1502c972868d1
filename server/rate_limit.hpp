// Per-address request budget: a token bucket for every client address, refilled continuously.
// The clock is injectable so tests decide exactly how much time passes.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class RateLimiter {
  public:
    using Clock = std::function<double()>;  // monotonic seconds

    // rate_per_second <= 0 turns the limiter off. burst is how many requests an idle address may
    // send at once. At most max_addresses buckets are kept; when full, buckets that have refilled
    // completely (and so carry no information) are dropped first, then the whole table.
    RateLimiter(double rate_per_second, double burst, Clock clock = {}, std::size_t max_addresses = 100000);

    // Takes one token for the address; false when its budget is spent.
    bool Allow(std::string_view address);

    bool enabled() const { return rate_ > 0; }
    std::size_t tracked();  // addresses currently holding a bucket

  private:
    struct Bucket {
        double tokens;
        double last;
    };
    void Prune(double now);

    double rate_;
    double burst_;
    Clock clock_;
    std::size_t max_addresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
