// Token buckets keyed by client address.
#include "server/rate_limit.hpp"

#include <algorithm>
#include <chrono>

namespace server {

// Admits or refuses requests with a token bucket per address, refilled on demand from the time
// since its last use, so no timer runs. Allow holds the mutex from lookup to payment and calls
// Prune under that lock before it inserts into a full table. A burst below 1 becomes 1, because
// admission takes a whole token.
RateLimiter::RateLimiter(double rate_per_second, double burst, Clock clock, std::size_t max_addresses)
    : rate_(rate_per_second),
      burst_(std::max(1.0, burst)),
      clock_(std::move(clock)),
      max_addresses_(std::max<std::size_t>(1, max_addresses)) {
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
}

bool RateLimiter::Allow(std::string_view address) {
    if (rate_ <= 0) return true;
    const double now = clock_();
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(std::string(address));
    if (it == buckets_.end()) {
        if (buckets_.size() >= max_addresses_) Prune(now);
        it = buckets_.emplace(std::string(address), Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    // At rate 2 and burst 5, a bucket with 0.5 tokens holds 3.5 after 1.5 seconds. The clock is
    // read outside the lock, so now can be older than last; the clamp keeps that from removing
    // tokens.
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, now - b.last) * rate_);
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

std::size_t RateLimiter::tracked() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::Prune(double now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const Bucket& b = it->second;
        if (b.tokens + (now - b.last) * rate_ >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
    // Still full means a flood of distinct addresses: forgetting them all is the bounded choice.
    if (buckets_.size() >= max_addresses_) buckets_.clear();
}

}  // namespace server
