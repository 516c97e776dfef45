// The noise on J for many stomata at once: the generator part and the
// normal quantiles. Internal to
// the model; the processor's own code (x86/) runs several stomata at a time,
// the portable code one at a time, with the same bits.
#pragma once

#include <cstdint>

namespace ombrisk::step_detail {

// bits[k] = the 53 bits noise_uniform (stoma_noise.h) makes for (seed, step,
// stomata[k]), for k < n.
void noise_bits(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                std::uint64_t* bits);

// z[k] = normal_quantile(u[k]) (stoma_noise.h) for k < n: on x86 four at a
// time, the same operations (the far tail, beyond about 1e-11, one at a
// time).
void normal_quantiles(const double* u, int n, double* z);

// j[k] += sd * noise_normal(seed, step, stomata[k]) for k < n, with the
// step's pinned add and multiply: on x86 four or eight stomata at a time in
// one pass, the same bits.
void add_noise_terms(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                     double sd, double* j);

// The coefficients of normal_quantile's central part, a rational function
// of (0.180625 - q^2), and of its tail up to r = 5, one of (r - 1.6):
// numerator and denominator, constant term first.
extern const double kQuantileCentralNumerator[8];
extern const double kQuantileCentralDenominator[8];
extern const double kQuantileTailNumerator[8];
extern const double kQuantileTailDenominator[8];

// portable_log's polynomial (Lg1 .. Lg7) and ln 2 in two parts, the first
// with few enough bits that a whole exponent times it is exact.
extern const double kLogPolynomial[7];
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;

}  // namespace ombrisk::step_detail
