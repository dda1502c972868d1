// A real PostgreSQL for the store tests: initdb and pg_ctl in a temporary folder, listening on a
// Unix socket in that folder only, started once per test program and stopped at its end. Both
// tools refuse to run as root, so as root they run as the unprivileged `postgres` user that
// Debian's package creates. When the tools are not installed the PostgreSQL cases are skipped;
// when they are but the database does not start, the cases fail with the reason.
#pragma once

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace server::test {

class TestPostgres {
  public:
    // The running database, or nullptr with `why` saying what is missing or what failed.
    static TestPostgres* Get(std::string& why, bool& absent) {
        static TestPostgres instance;
        why = instance.why_;
        absent = instance.absent_;
        return instance.running_ ? &instance : nullptr;
    }

    // Empties the store's tables (the store creates them again when opened).
    void Reset() const {
        PGconn* c = PQconnectdb("");
        if (PQstatus(c) == CONNECTION_OK) {
            PQclear(PQexec(c,
                           "SET client_min_messages = warning;"
                           "DROP TABLE IF EXISTS redemptions, codes, audit CASCADE;"
                           "DROP FUNCTION IF EXISTS galaxy_idle_redeem(TEXT, TEXT, BIGINT);"));
        }
        PQfinish(c);
    }

    const std::string& dir() const { return dir_; }

    // Restarts the database with pg_ctl's shutdown mode ("fast": clients are told and cut;
    // "immediate": every process is killed, as in a crash, and the database recovers from its
    // write-ahead log on start). True once it accepts connections again.
    bool Restart(const char* mode) const {
        return Run(ctl_ + " -m " + mode + " -w -t 60 restart >>" + dir_ + "/setup.log 2>&1") == 0;
    }

  private:
    static std::string Find(const char* tool) {
        for (const char* d : {"/usr/local/bin", "/usr/bin"}) {
            const std::string p = std::string(d) + "/" + tool;
            if (::access(p.c_str(), X_OK) == 0) return p;
        }
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const auto p = e.path() / "bin" / tool;
            if (::access(p.c_str(), X_OK) == 0) return p.string();
        }
        return {};
    }

    static int Run(const std::string& command) { return std::system(command.c_str()); }

    TestPostgres() {
        const std::string initdb = Find("initdb"), pg_ctl = Find("pg_ctl");
        if (initdb.empty() || pg_ctl.empty()) {
            absent_ = true;
            why_ = "PostgreSQL's initdb and pg_ctl are not installed";
            return;
        }
        char tmpl[] = "/tmp/gi-pg-test-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            why_ = "cannot make a temporary folder";
            return;
        }
        dir_ = tmpl;
        std::string as;
        if (::getuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw) {
                why_ = "running as root and there is no unprivileged postgres user to run PostgreSQL as";
                return;
            }
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                why_ = "cannot hand " + dir_ + " to the postgres user";
                return;
            }
            as = "runuser -u postgres -- ";
        }
        ::chmod(dir_.c_str(), 0700);
        const std::string log = dir_ + "/setup.log";
        if (Run(as + initdb + " -D " + dir_ + "/data -A trust -U postgres -E UTF8 --locale=C --no-sync >" +
                log + " 2>&1") != 0) {
            why_ = "initdb failed: " + Tail(log);
            return;
        }
        if (Run(as + pg_ctl + " -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o \"-k " + dir_ +
                " -c listen_addresses='' -p 5432 -F -c max_connections=200 -c shared_buffers=16MB\" start "
                ">>" +
                log + " 2>&1") != 0) {
            why_ = "pg_ctl start failed: " + Tail(dir_ + "/server.log") + " " + Tail(log);
            return;
        }
        ctl_ = as + pg_ctl + " -D " + dir_ + "/data -l " + dir_ + "/server.log";
        stop_ = ctl_ + " -m immediate -w stop >/dev/null 2>&1";
        // Every libpq client of this program (the stores under test) finds the database here.
        ::setenv("PGHOST", dir_.c_str(), 1);
        ::setenv("PGPORT", "5432", 1);
        ::setenv("PGUSER", "postgres", 1);
        ::setenv("PGDATABASE", "postgres", 1);
        running_ = true;
    }

    ~TestPostgres() {
        if (!stop_.empty()) Run(stop_);
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    static std::string Tail(const std::string& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        std::string t = s.str();
        return t.size() > 600 ? t.substr(t.size() - 600) : t;
    }

    bool running_ = false;
    bool absent_ = false;
    std::string why_;
    std::string dir_;
    std::string ctl_;
    std::string stop_;
};

// In a test: the database, skipping the test when PostgreSQL is not installed and failing it
// when it is installed but would not start.
#define GI_REQUIRE_POSTGRES(pg)                                \
    std::string pg_why_;                                       \
    bool pg_absent_ = false;                                   \
    TestPostgres* pg = TestPostgres::Get(pg_why_, pg_absent_); \
    if (!pg && pg_absent_) GTEST_SKIP() << pg_why_;            \
    ASSERT_TRUE(pg) << "PostgreSQL is installed but did not start: " << pg_why_

}  // namespace server::test
