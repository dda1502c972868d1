// A budget for failed redeem guesses (codes that do not exist), so that nobody can try phrase
// after phrase, from one address or spread over many. The budget is global — so many failed
// guesses a minute in all — and each network (an IPv4 /24, an IPv6 /48: what one subscriber or
// one hosting customer usually holds) may use an equal share of it: budget / the networks that
// failed lately. A network past its share is answered 429 for every redeem until its count has
// decayed below the share again (a minute for a guess's weight to fall to a third); a network
// that made no failed guess is never refused, however busy the others are.
// The installation header is chosen by the client, so it counts for nothing here.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class GuessBudget {
  public:
    using Clock = std::function<double()>;  // monotonic seconds

    // per_minute <= 0 turns the budget off. At most max_networks networks are tracked; beyond
    // them new networks share one entry.
    GuessBudget(double per_minute, Clock clock, std::size_t max_networks = 100000);

    // A network is the client's AddressNetwork (server/http_server.hpp): "203.0.113.0/24".
    bool Allow(std::string_view network);   // false: the network has spent its share
    void Failed(std::string_view network);  // a redeem of a code that does not exist

    double share();          // failed guesses a network may have made in the last minute or so
    std::size_t networks();  // networks tracked

  private:
    struct Entry {
        double weight = 0;  // failed guesses, each decaying with e^(-age / 60 s)
        double last = 0;
    };
    Entry& Find(const std::string& network, double now);
    static void Decay(Entry& e, double now);
    void Recount(double now);

    double per_minute_;
    Clock clock_;
    std::size_t max_networks_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t active_ = 0;  // networks with a weight of at least one guess, at the last recount
    double counted_at_ = -1e9;
};

}  // namespace server
