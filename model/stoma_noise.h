// The noise on each stoma's J: standard normal numbers from a counter-based
// generator keyed by (seed, step, stoma), so that a number depends on nothing
// else (not the thread that asks, not the order of asking) and is the same on
// every processor: only integer arithmetic, IEEE operations and a logarithm
// computed here with them.
#pragma once

#include <array>
#include <cstdint>

namespace ombrisk {

// Philox4x32 with ten rounds, from its published description.
std::array<std::uint32_t, 4> philox4x32_10(std::array<std::uint32_t, 4> counter,
                                           std::array<std::uint32_t, 2> key);

// The 53 bits of the generator's output for (seed, step, stoma) that make
// its uniform number.
std::uint64_t noise_uniform_bits(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma);

// A uniform number in (0, 1), a multiple of 2^-53 plus 2^-54, from the
// generator's output for (seed, step, stoma).
double noise_uniform(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma);

// The standard normal quantile of u in (0, 1) (Wichura's algorithm AS 241,
// relative error about 1e-16), with the logarithm below.
double normal_quantile(double u);

// log(x) for finite x > 0 from its exponent bits and a polynomial: the same bits
// everywhere, within one unit in the last place of the exact logarithm (and
// of the C library's; the same bits as glibc's for most x).
double portable_log(double x);

// noise_uniform through normal_quantile.
double noise_normal(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma);

// z[k] = noise_normal(seed, step, stomata[k]) for k < n: the generator
// several stomata at a time where the processor can.
void noise_normals(std::uint64_t seed, std::uint64_t step, const int* stomata, int n, double* z);

}  // namespace ombrisk
