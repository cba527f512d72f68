// The deterministic math functions beside glibc's libm: sin, cos and atan2 (the simulation's
// common calls), plus exp, log and pow, on 1,024 arguments per batch.
#include "Math/MathFunc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
// Length of each vector Inputs fills, and the loop bound in Binary. The items count is computed
// from it too, while Unary walks the whole vector, so the fill loop and this number have to agree.
constexpr int kCount = 1024;

struct Inputs
{
    std::vector<double> angles;   // [-10, 10]
    std::vector<double> ys, xs;   // [-100, 100]
    // Drawn from 1e-3 upwards, which keeps zero and negative numbers away from the logarithm and
    // from the base of pow.
    std::vector<double> positive; // (0, 100]
    std::vector<double> exps;     // [-20, 20]

    Inputs()
    {
        // The fixed seed gives the same arguments in every run, so timings of separate runs stay
        // comparable.
        std::mt19937_64 g(42);
        std::uniform_real_distribution<double> a(-10, 10), c(-100, 100), p(1e-3, 100), e(-20, 20);
        // The draws share one generator in turn: adding or moving one changes the values that
        // follow in all the vectors.
        for (int i = 0; i < kCount; ++i) {
            angles.push_back(a(g));
            ys.push_back(c(g));
            xs.push_back(c(g));
            positive.push_back(p(g));
            exps.push_back(e(g));
        }
    }
};

// Built on the first call and shared afterwards. Callers evaluate it as an argument, before the
// timed loop starts, so making the numbers is not measured.
const Inputs& In()
{
    static const Inputs in;
    return in;
}

// F is the lambda's own type, so the compiler can inline the wrapper and little besides the math
// call is timed.
template <class F>
void Unary(benchmark::State& state, const std::vector<double>& args, F f)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : args)
            sum += f(x);
        // Without a use of the sum the compiler could drop calls that have no side effects.
        benchmark::DoNotOptimize(sum);
    }
    // One item is one call: 10 iterations report 10,240 items.
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class F>
void Binary(benchmark::State& state, const std::vector<double>& a, const std::vector<double>& b, F f)
{
    for (auto _ : state) {
        double sum = 0.0;
        // Reads both vectors in step without a size check, so each needs at least kCount elements.
        for (int i = 0; i < kCount; ++i)
            sum += f(a[i], b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Sin_Ours(benchmark::State& s) { Unary(s, In().angles, [](double x) { return MathSin(x); }); }
void Sin_Glibc(benchmark::State& s) { Unary(s, In().angles, [](double x) { return std::sin(x); }); }
void Cos_Ours(benchmark::State& s) { Unary(s, In().angles, [](double x) { return MathCos(x); }); }
void Cos_Glibc(benchmark::State& s) { Unary(s, In().angles, [](double x) { return std::cos(x); }); }
void Atan2_Ours(benchmark::State& s) { Binary(s, In().ys, In().xs, [](double y, double x) { return MathAtan2(y, x); }); }
void Atan2_Glibc(benchmark::State& s) { Binary(s, In().ys, In().xs, [](double y, double x) { return std::atan2(y, x); }); }
void Exp_Ours(benchmark::State& s) { Unary(s, In().exps, [](double x) { return MathExp(x); }); }
void Exp_Glibc(benchmark::State& s) { Unary(s, In().exps, [](double x) { return std::exp(x); }); }
void Log_Ours(benchmark::State& s) { Unary(s, In().positive, [](double x) { return MathLog(x); }); }
void Log_Glibc(benchmark::State& s) { Unary(s, In().positive, [](double x) { return std::log(x); }); }
// The extremes are 0.001 to the power -20, about 1e60, and to the power 20, about 1e-60, so no
// result overflows or underflows a double.
void Pow_Ours(benchmark::State& s) { Binary(s, In().positive, In().exps, [](double x, double y) { return MathPow(x, y); }); }
void Pow_Glibc(benchmark::State& s) { Binary(s, In().positive, In().exps, [](double x, double y) { return std::pow(x, y); }); }

} // namespace

BENCHMARK(Sin_Ours);
BENCHMARK(Sin_Glibc);
BENCHMARK(Cos_Ours);
BENCHMARK(Cos_Glibc);
BENCHMARK(Atan2_Ours);
BENCHMARK(Atan2_Glibc);
BENCHMARK(Exp_Ours);
BENCHMARK(Exp_Glibc);
BENCHMARK(Log_Ours);
BENCHMARK(Log_Glibc);
BENCHMARK(Pow_Ours);
BENCHMARK(Pow_Glibc);

BENCHMARK_MAIN();
