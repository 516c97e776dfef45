// A radix-2 fast Fourier transform whose twiddle factors come from square
// roots and products alone (no sin or cos from the C library), so its results
// are the same bits on every processor the program is built for.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ombrisk::analysis {

// The smallest power of two at least n (n >= 1).
std::size_t fft_size_for(std::size_t n);

class Fft {
 public:
  explicit Fft(std::size_t n);  // n a power of two
  std::size_t size() const { return n_; }
  // In place; forward: sum_k x[k] e^(-2 pi i jk / n), inverse without the 1 / n.
  void transform(std::complex<double>* x, bool inverse) const;

 private:
  std::size_t n_;
  std::vector<std::complex<double>> twiddle_;  // e^(-2 pi i k / n), k < n / 2
  std::vector<std::size_t> reversed_;          // bit-reversed index pairs to swap
};

// The 2-D transform of a rows x cols array (row after row), both powers of
// two, in place. A forward transform leaves the array transposed (cols x
// rows); the inverse of such a transposed array gives it back in its own
// layout, so the pair needs no transposing beyond its own.
void fft_2d(std::vector<std::complex<double>>& a, std::size_t rows, std::size_t cols,
            bool inverse);

}  // namespace ombrisk::analysis
