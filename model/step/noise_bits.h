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

// z[k] = normal_quantile(u[k]) (stoma_noise.h) for k < n: on x86 the central
// part (|u - 1/2| at most 0.425) four at a time, the same operations.
void normal_quantiles(const double* u, int n, double* z);

// The coefficients of normal_quantile's central part, a rational function
// of (0.180625 - q^2): numerator and denominator, constant term first.
extern const double kQuantileCentralNumerator[8];
extern const double kQuantileCentralDenominator[8];

}  // namespace ombrisk::step_detail
