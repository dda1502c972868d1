/*
 * Keeps a decaying count of failed guesses per network and compares it with the budget divided by
 * the active networks. Failed adds to a count, while Allow only decays and reads it. Both hold
 * mutex_ while they use the private helpers, which take no lock themselves. Recount refreshes
 * active_ and drops faded entries.
 */
#include "server/guess_budget.hpp"

#include <algorithm>
#include <cmath>

namespace server {
namespace {

constexpr double kDecaySeconds = 60;
constexpr const char* kOverflow = "(networks beyond the table)";

}  // namespace

GuessBudget::GuessBudget(double per_minute, Clock clock, std::size_t max_networks)
    : per_minute_(per_minute),
      clock_(std::move(clock)),
      max_networks_(std::max<std::size_t>(max_networks, 2)) {}

void GuessBudget::Decay(Entry& e, double now) {
    if (now > e.last) e.weight *= std::exp(-(now - e.last) / kDecaySeconds);
    e.last = std::max(e.last, now);
}

void GuessBudget::Recount(double now) {
    // Walks the whole table, so at most once a second; until then active_ may lag behind the
    // decay.
    if (now - counted_at_ < 1) return;
    counted_at_ = now;
    active_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Decay(it->second, now);
        // A single failure fades to this after about 276 s (60 * ln 100).
        if (it->second.weight < 0.01) {
            it = entries_.erase(it);
            continue;
        }
        if (it->second.weight >= 1) ++active_;
        ++it;
    }
}

GuessBudget::Entry& GuessBudget::Find(const std::string& network, double now) {
    auto it = entries_.find(network);
    if (it != entries_.end()) return it->second;
    if (entries_.size() >= max_networks_) {
        // Resets the one-second limit so that faded entries make room before the shared entry is
        // used.
        counted_at_ = -1e9;
        Recount(now);
        if (entries_.size() >= max_networks_) return entries_[kOverflow];
    }
    Entry& e = entries_[network];
    e.last = now;
    return e;
}

double GuessBudget::share() {
    std::lock_guard lock(mutex_);
    Recount(clock_());
    return per_minute_ / static_cast<double>(std::max<std::size_t>(1, active_));
}

bool GuessBudget::Allow(std::string_view network_text) {
    if (per_minute_ <= 0) return true;
    const std::string network(network_text);
    std::lock_guard lock(mutex_);
    const double now = clock_();
    Recount(now);
    auto it = entries_.find(network);
    if (it == entries_.end() && entries_.size() >= max_networks_) it = entries_.find(kOverflow);
    if (it == entries_.end()) return true;
    Decay(it->second, now);
    // With a budget of 30 and three active networks the share is 10: weight 9.9 passes, 10 is
    // refused.
    return it->second.weight < per_minute_ / static_cast<double>(std::max<std::size_t>(1, active_));
}

void GuessBudget::Failed(std::string_view network_text) {
    if (per_minute_ <= 0) return;
    const std::string network(network_text);
    std::lock_guard lock(mutex_);
    const double now = clock_();
    Entry& e = Find(network, now);
    Decay(e, now);
    const bool was_active = e.weight >= 1;
    e.weight += 1;
    // Raised at once, so shares shrink before the next recount.
    if (!was_active && e.weight >= 1) ++active_;
}

std::size_t GuessBudget::networks() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace server
