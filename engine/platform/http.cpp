// HTTP GET and POST through cpp-httplib on a small pool of worker threads. Results only ever reach the caller
// through the main-thread queue; a worker touches nothing but its own job and the queue.
#include "engine/platform/http.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/platform/online_limits.hpp"

namespace engine {
namespace {

constexpr int kWorkers = 4;
constexpr time_t kConnectTimeoutSeconds = 10;
constexpr time_t kReadTimeoutSeconds = 20;
// Every answer the game asks for is a short text; a larger body is refused while it arrives, so a
// broken or hostile server cannot fill the memory, the log or a popup with it. The server serves
// no larger text.
constexpr size_t kDefaultMaxBodyBytes = online::kMaxAnswerBytes;
// A server that keeps sending a byte now and then never trips the read timeout; past this many
// seconds in all a request is cut, so nothing waiting on it (a locked button) waits for ever.
std::atomic<double> g_totalTimeoutSeconds{30};

struct Job {
    HttpUrl url;
    std::function<void(HttpResult)> done;
    HttpHeaders headers;
    std::string method = "GET";
    std::string body = {};  // for a POST, with its Content-Type
    std::string content_type = {};
    size_t max_body_bytes = kDefaultMaxBodyBytes;
};

class HttpPool {
  public:
    ~HttpPool() { Shutdown(); }

    void Submit(Job job) {
        std::lock_guard lock(mutex_);
        if (workers_.empty()) {
            for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Run(); });
            watchdog_ = std::thread([this] { Watch(); });
        }
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    void Shutdown() {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [c, active] : active_) c->stop();
            jobs_.clear();
            workers.swap(workers_);
            if (watchdog_.joinable()) workers.push_back(std::move(watchdog_));
        }
        wake_.notify_all();
        watchdogWake_.notify_all();
        for (std::thread& t : workers) t.join();
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }

  private:
    struct Active {
        std::chrono::steady_clock::time_point deadline;
        bool expired = false;
    };

    // Cuts the requests that ran past their deadline (a stopped client's request ends at once).
    void Watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            watchdogWake_.wait_for(lock, std::chrono::milliseconds(100));
            const auto now = std::chrono::steady_clock::now();
            for (auto& [c, active] : active_) {
                if (!active.expired && now >= active.deadline) {
                    active.expired = true;
                    c->stop();
                }
            }
        }
    }

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            HttpResult result = Fetch(job);
            if (result.status == 0 && IsStopping()) return;  // cut short by shutdown: nobody waits
            auto done = std::move(job.done);
            PostToMain(
                [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        }
    }

    bool IsStopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    HttpResult Fetch(const Job& job) {
        const HttpUrl& url = job.url;
        const size_t max_body = job.max_body_bytes;
        HttpResult result;
        httplib::Client client(url.scheme + "://" + url.host + ":" + std::to_string(url.port));
        client.set_connection_timeout(kConnectTimeoutSeconds, 0);
        client.set_read_timeout(kReadTimeoutSeconds, 0);
        client.set_write_timeout(kConnectTimeoutSeconds, 0);
        client.set_follow_location(job.method == "GET");
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return result;
            const auto total = std::chrono::duration<double>(g_totalTimeoutSeconds.load());
            active_[&client] = Active{std::chrono::steady_clock::now() +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(total)};
        }
        std::string body;
        bool tooLarge = false;
        httplib::Request req;
        req.method = job.method;
        req.path = url.target;
        req.headers = httplib::Headers(job.headers.begin(), job.headers.end());
        if (job.method != "GET") {
            req.body = job.body;
            req.headers.emplace("Content-Type", job.content_type);
        }
        req.response_handler = [](const httplib::Response&) { return true; };
        req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
            if (n > max_body - body.size()) {
                tooLarge = true;
                return false;
            }
            body.append(data, n);
            return true;
        };
        httplib::Result res = client.send(req);
        bool expired = false;
        {
            std::lock_guard lock(mutex_);
            expired = active_[&client].expired;
            active_.erase(&client);
        }
        if (expired) {
            result.error = "no complete answer within " + std::to_string(g_totalTimeoutSeconds.load()) + " s";
            return result;
        }
        if (tooLarge) {
            result.error = "answer larger than " + std::to_string(max_body) + " bytes refused";
            return result;
        }
        if (!res) {
            result.error = "network error: " + httplib::to_string(res.error());
            return result;
        }
        result.status = res->status;
        result.body = std::move(body);
        result.ok = result.status >= 200 && result.status < 300;
        if (!result.ok) result.error = "HTTP " + std::to_string(result.status);
        return result;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::thread> workers_;
    std::map<httplib::Client*, Active> active_;
    std::thread watchdog_;
    std::condition_variable watchdogWake_;
    bool stopping_ = false;
};

HttpPool& Pool() {
    static HttpPool pool;
    return pool;
}

// The job for a request to url; none when the URL does not parse, and `done` then hears so on the
// main thread, as it would hear any failure.
std::optional<Job> JobFor(const std::string& url, std::function<void(HttpResult)> done, HttpHeaders headers) {
    if (!done) done = [](HttpResult) {};
    std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    if (!parsed) {
        HttpResult bad;
        bad.error = "bad URL: " + url;
        Log("http: " + bad.error);
        PostToMain([done = std::move(done), bad = std::move(bad)]() mutable { done(std::move(bad)); });
        return std::nullopt;
    }
    return Job{std::move(*parsed), std::move(done), std::move(headers)};
}

}  // namespace

void HttpGetAsync(std::string url, std::function<void(HttpResult)> done, HttpHeaders headers) {
    if (std::optional<Job> job = JobFor(url, std::move(done), std::move(headers)))
        Pool().Submit(std::move(*job));
}

void HttpPostAsync(std::string url, std::string body, std::string content_type,
                   std::function<void(HttpResult)> done, HttpHeaders headers, std::size_t max_answer_bytes) {
    std::optional<Job> made = JobFor(url, std::move(done), std::move(headers));
    if (!made) return;
    Job job = std::move(*made);
    job.method = "POST";
    job.body = std::move(body);
    job.content_type = std::move(content_type);
    if (max_answer_bytes > 0) job.max_body_bytes = max_answer_bytes;
    Pool().Submit(std::move(job));
}

void SetHttpTotalTimeout(double seconds) {
    g_totalTimeoutSeconds = seconds;
}

void ShutdownHttp() {
    Pool().Shutdown();
}

}  // namespace engine
