/*
 * Sorts events into fixed arrays of counters and prints those arrays as one text page. Request and
 * StoreSeconds pick a slot and add to it without a lock, and Render later walks the same arrays
 * and turns each slot number back into a label. Enum order, array size and name tables therefore
 * have to stay in step. Render loads the counters one by one while other threads may go on
 * counting, so a page is not a snapshot of a single moment.
 */
#include "server/metrics.hpp"

#include <cstdio>

namespace server {
namespace {

// Indexed by Endpoint, so the order must match the enum. Render loops up to kCount, and nothing
// checks the lengths: an enumerator added without a name here would make it read past the end. The
// same holds for the two tables below, with RedeemOutcome and Refusal.
constexpr const char* kEndpointNames[] = {"version", "changelog", "announcement", "group_link",
                                          "redeem",  "transfer",  "web",          "other"};
constexpr const char* kOutcomeNames[] = {"taken",    "replayed", "used_up", "expired",
                                         "disabled", "unknown",  "busy"};
constexpr const char* kRefusalNames[] = {"connection_limit", "address_connections", "network_connections",
                                         "reserve",          "request_rate",        "redeem_rate",
                                         "guess_budget",     "queue_full"};

// The help text is written without escaping, so it must not contain a backslash or a line break.
void Head(std::string& out, const char* name, const char* type, const char* help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Label values arrive already quoted inside name_and_labels and are not escaped here, which works
// because callers build them from the fixed tables, numbers and literals.
void Line(std::string& out, const std::string& name_and_labels, uint64_t value) {
    out.append(name_and_labels).append(" ").append(std::to_string(value)).append("\n");
}

// Six significant digits without trailing zeros: 0.0005 stays "0.0005" and 1.0 becomes "1", while
// a large sum such as 1234567.8 is rounded to "1.23457e+06".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

Endpoint EndpointOf(std::string_view path, bool web_folder) {
    if (path == "/qita/yinhekenhuang/BanBenJiaoYan") return Endpoint::Version;
    if (path == "/qita/yinhekenhuang/GenXinRiZhi") return Endpoint::Changelog;
    if (path == "/qita/yinhekenhuang/gonG") return Endpoint::Announcement;
    if (path == "/qita/yinhekenhuang/Qqun") return Endpoint::GroupLink;
    // The prefix is exactly 25 characters long, and substr on a shorter path just yields a shorter
    // text that does not match. If the prefix changes, the number must change with it.
    if (path.substr(0, 25) == "/duihuanma/yinhekenhuang/") return Endpoint::Redeem;
    // The 13-character prefix ends in a slash, so "/v1/transfers" does not count as a transfer.
    if (path == "/v1/transfer" || path.substr(0, 13) == "/v1/transfer/") return Endpoint::Transfer;
    return web_folder ? Endpoint::Web : Endpoint::Other;
}

void Metrics::Request(Endpoint e, int status) {
    // Starts at the extra last column, which collects each status missing from kStatuses and is
    // printed as "other".
    std::size_t slot = kStatuses.size();
    for (std::size_t i = 0; i < kStatuses.size(); ++i)
        if (kStatuses[i] == status) slot = i;
    requests_[Index(e)][slot].fetch_add(1, std::memory_order_relaxed);
}

// Finds the first bound that is not below the time, so a time equal to a bound belongs to that
// bucket. For 0.003 the loop passes 0.0005, 0.001 and 0.0025 and stops at index 3 (0.005);
// anything over 2.5 lands in the extra last slot. The time must not be negative, as it is
// converted to an unsigned number.
void Metrics::StoreSeconds(double seconds) {
    std::size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    store_buckets_[b].fetch_add(1, std::memory_order_relaxed);
    store_micros_.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::Render(const Gauges& g) const {
    std::string out;
    out.reserve(4096);
    Head(out, "galaxy_idle_requests_total", "counter", "Answered requests by endpoint and status.");
    for (std::size_t e = 0; e < requests_.size(); ++e)
        for (std::size_t s = 0; s <= kStatuses.size(); ++s) {
            // Loaded once, so the zero test and the printed value agree even while requests are
            // being counted.
            const uint64_t n = requests_[e][s].load(std::memory_order_relaxed);
            // Pairs that have not occurred are left out; otherwise the page would carry 8 x 20
            // lines, nearly all zero.
            if (n == 0) continue;
            const std::string status = s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
            Line(out,
                 std::string("galaxy_idle_requests_total{endpoint=\"") + kEndpointNames[e] + "\",status=\"" +
                     status + "\"}",
                 n);
        }
    Head(out, "galaxy_idle_redeems_total", "counter",
         "Redeems by outcome: a use taken, the reward again for the same installation, refused (used up, "
         "expired, disabled, unknown code), or the store busy or unavailable (503).");
    for (std::size_t o = 0; o < redeems_.size(); ++o)
        Line(out, std::string("galaxy_idle_redeems_total{outcome=\"") + kOutcomeNames[o] + "\"}",
             redeems_[o].load(std::memory_order_relaxed));
    Head(out, "galaxy_idle_store_seconds", "histogram",
         "Time of one call of the code store (one transaction of the redeems waiting at once).");
    // The format wants each bucket to include the smaller ones, while StoreSeconds adds to a
    // single slot. Slots holding 3, 0 and 2 are printed as 3, 3 and 5.
    uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
        cumulative += store_buckets_[b].load(std::memory_order_relaxed);
        Line(out,
             std::string("galaxy_idle_store_seconds_bucket{le=\"") +
                 (b < kBuckets.size() ? Number(kBuckets[b]) : "+Inf") + "\"}",
             cumulative);
    }
    out.append("galaxy_idle_store_seconds_sum ")
        .append(Number(static_cast<double>(store_micros_.load(std::memory_order_relaxed)) / 1e6))
        .append("\n");
    // Reuses the running sum instead of a counter of its own, so the count equals the "+Inf"
    // bucket on every page.
    Line(out, "galaxy_idle_store_seconds_count", cumulative);
    Head(out, "galaxy_idle_open_connections", "gauge",
         "Open client connections by state: reading a request (or idle between requests), being "
         "answered, waiting for the code store, or closed with the rest of its answer still being "
         "delivered.");
    Line(out, "galaxy_idle_open_connections{state=\"reading\"}", g.reading);
    Line(out, "galaxy_idle_open_connections{state=\"answering\"}", g.answering);
    Line(out, "galaxy_idle_open_connections{state=\"waiting_for_store\"}", g.waiting);
    Line(out, "galaxy_idle_open_connections{state=\"delivering\"}", g.draining);
    Head(out, "galaxy_idle_queued_redeems", "gauge", "Redeems waiting for a store worker.");
    Line(out, "galaxy_idle_queued_redeems", g.queued_redeems);
    Head(out, "galaxy_idle_refusals_total", "counter",
         "Connections closed at once and requests answered 429 or 503 by a limit, by cause.");
    for (std::size_t r = 0; r < refusals_.size(); ++r) {
        uint64_t n = refusals_[r].load(std::memory_order_relaxed);
        // These four causes are also counted outside this class and arrive through the gauges, so
        // they are added to whatever Refused recorded here.
        if (r == Index(Refusal::ConnectionLimit)) n += g.refused_connection_limit;
        if (r == Index(Refusal::AddressConnections)) n += g.refused_address_connections;
        if (r == Index(Refusal::NetworkConnections)) n += g.refused_network_connections;
        if (r == Index(Refusal::Reserve)) n += g.refused_reserve;
        Line(out, std::string("galaxy_idle_refusals_total{cause=\"") + kRefusalNames[r] + "\"}", n);
    }
    Head(out, "galaxy_idle_log_lines_dropped_total", "counter",
         "Log lines not written because the per-second budget was spent (counted in the summaries).");
    Line(out, "galaxy_idle_log_lines_dropped_total", log_dropped_.load(std::memory_order_relaxed));
    return out;
}

}  // namespace server
