// The noise one stoma at a time.
#include "model/pinned_ops.h"
#include "model/step/noise_bits.h"
#include "model/stoma_noise.h"

namespace ombrisk::step_detail {

void noise_bits(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                std::uint64_t* bits) {
  // Each stoma index is passed on as the unsigned 32-bit value the noise functions take.
  for (int k = 0; k < n; ++k) bits[k] = noise_uniform_bits(seed, step, static_cast<std::uint32_t>(stomata[k]));
}

void normal_quantiles(const double* u, int n, double* z) {
  for (int k = 0; k < n; ++k) z[k] = normal_quantile(u[k]);
}

void add_noise_terms(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                     double sd, double* j) {
  for (int k = 0; k < n; ++k) {
    // The multiply is sd times the normal draw, then the add onto j, both through the pinned
    // operations, so each stoma gets the bits the vector paths must match.
    j[k] = add_sd(j[k], mul_sd(sd, noise_normal(seed, step, static_cast<std::uint32_t>(stomata[k]))));
  }
}

}  // namespace ombrisk::step_detail
