// The generator part of the noise on J for many stomata at once. Internal to
// the model; the processor's own code (x86/) runs several stomata at a time,
// the portable code one at a time, with the same bits.
#pragma once

#include <cstdint>

namespace ombrisk::step_detail {

// bits[k] = the 53 bits noise_uniform (stoma_noise.h) makes for (seed, step,
// stomata[k]), for k < n.
void noise_bits(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                std::uint64_t* bits);

}  // namespace ombrisk::step_detail
