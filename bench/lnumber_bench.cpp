// LNumber speed against plain doubles, on pre-generated operands in two distributions: "wide"
// (log-uniform over 1e-3 … 1e300) and "near" (the two operands within a factor of 1000 of each
// other, as in stock += income). items_per_second is operations per second; allocs_per_op counts
// heap allocations inside the timed loop (arithmetic must show 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "game/numbers/lnumber.hpp"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting allocator: every operator new of the program goes through here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr std::size_t kCount = 4096;  // pairs per distribution; a power of two

struct Operands {
    std::vector<double> a, b;
    std::vector<LNumber> x, y;
};

double LogUniform(std::mt19937_64& g, double lo, double hi) {
    std::uniform_real_distribution<double> d(std::log10(lo), std::log10(hi));
    return std::pow(10.0, d(g));
}

const Operands& Make(bool near) {
    static Operands wide, close;
    Operands& o = near ? close : wide;
    if (!o.a.empty()) return o;
    std::mt19937_64 g(near ? 2 : 1);
    for (std::size_t k = 0; k < kCount; ++k) {
        const double a = LogUniform(g, 1e-3, 1e300);
        const double b = near ? a * LogUniform(g, 1e-3, 1e3) : LogUniform(g, 1e-3, 1e300);
        o.a.push_back(a);
        o.b.push_back(b);
        o.x.emplace_back(a);
        o.y.emplace_back(b);
    }
    return o;
}

template <class Op>
void RunNumbers(benchmark::State& state, Op op) {
    const Operands& o = Make(state.range(0) != 0);
    const long before = g_allocations.load();
    for (auto _ : state) {
        for (std::size_t k = 0; k < kCount; ++k) {
            auto r = op(o.x[k], o.y[k]);
            benchmark::DoNotOptimize(r);
        }
    }
    const long allocations = g_allocations.load() - before;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kCount));
    state.counters["allocs_per_op"] = double(allocations) / double(state.iterations() * kCount);
    state.SetLabel(state.range(0) ? "near" : "wide");
}

template <class Op>
void RunDoubles(benchmark::State& state, Op op) {
    const Operands& o = Make(state.range(0) != 0);
    for (auto _ : state) {
        for (std::size_t k = 0; k < kCount; ++k) {
            auto r = op(o.a[k], o.b[k]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kCount));
    state.SetLabel(state.range(0) ? "near" : "wide");
}

void LNumber_Add(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a + b; });
}
void LNumber_Sub(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a - b; });
}
void LNumber_Mul(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a * b; });
}
void LNumber_Div(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a / b; });
}
void LNumber_Compare(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a < b; });
}
void LNumber_AddDouble(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber& b) { return a + b.coefficient; });
}
// Display text into a reused buffer (the formatter's path) and as a new std::string.
void LNumber_WriteText(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber&) {
        char buf[LNumber::kTextCapacity];
        const std::size_t n = a.WriteText(buf);
        benchmark::DoNotOptimize(buf);
        return n;
    });
}
void LNumber_ToString(benchmark::State& s) {
    RunNumbers(s, [](const LNumber& a, const LNumber&) { return a.ToString(); });
}

void Double_Add(benchmark::State& s) {
    RunDoubles(s, [](double a, double b) { return a + b; });
}
void Double_Mul(benchmark::State& s) {
    RunDoubles(s, [](double a, double b) { return a * b; });
}
void Double_Compare(benchmark::State& s) {
    RunDoubles(s, [](double a, double b) { return a < b; });
}

}  // namespace

#define LNUMBER_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)
LNUMBER_BENCH(Double_Add);
LNUMBER_BENCH(LNumber_Add);
LNUMBER_BENCH(LNumber_AddDouble);
LNUMBER_BENCH(LNumber_Sub);
LNUMBER_BENCH(Double_Mul);
LNUMBER_BENCH(LNumber_Mul);
LNUMBER_BENCH(LNumber_Div);
LNUMBER_BENCH(Double_Compare);
LNUMBER_BENCH(LNumber_Compare);
LNUMBER_BENCH(LNumber_WriteText);
LNUMBER_BENCH(LNumber_ToString);
