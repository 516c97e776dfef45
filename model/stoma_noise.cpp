/*
 * Turns (seed, step, stoma) into standard normal noise. The 64-bit step's two halves, the stoma
 * and a zero form a Philox counter, and the seed's halves form its key. 53 of the output bits
 * become a uniform number, and Wichura's rational approximations turn it into a normal quantile,
 * using a logarithm built from the exponent bits. The arithmetic goes through the once-rounded
 * helpers below, and the step_detail tables are read by portable_log and normal_quantile.
 * noise_normals does the same in batches of 64 through step_detail's noise_bits and
 * normal_quantiles.
 */
#include "model/stoma_noise.h"

#include <bit>
#include <cmath>

#include "model/step/noise_bits.h"

namespace ombrisk {

namespace step_detail {
// Coefficients of the central approximation's numerator, constant term first, in the order poly
// reads them; the three tables after it follow the same layout.
const double kQuantileCentralNumerator[8] = {
    3.3871328727963666080e0,  1.3314166789178437745e+2, 1.9715909503065514427e+3,
    1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
    3.3430575583588128105e+4, 2.5090809287301226727e+3};
const double kQuantileCentralDenominator[8] = {
    1.0,                      4.2313330701600911252e+1, 6.8718700749205790830e+2,
    5.3941960214247511077e+3, 2.1213794301586595867e+4, 3.9307895800092710610e+4,
    2.8729085735721942674e+4, 5.2264952788528545610e+3};
const double kQuantileTailNumerator[8] = {
    1.42343711074968357734e0,  4.63033784615654529590e0,  5.76949722146069140550e0,
    3.64784832476320460504e0,  1.27045825245236838258e0,  2.41780725177450611770e-1,
    2.27238449892691845833e-2, 7.74545014278341407640e-4};
const double kQuantileTailDenominator[8] = {
    1.0,                       2.05319162663775882187e0,  1.67638483018380384940e0,
    6.89767334985100004550e-1, 1.48103976427480074590e-1, 1.51986665636164571966e-2,
    5.47593808499534494600e-4, 1.05075007164441684324e-9};
const double kLogPolynomial[7] = {6.666666666666735130e-01, 3.999999999940941908e-01,
                                  2.857142874366239149e-01, 2.222219843214978396e-01,
                                  1.818357216161805012e-01, 1.531383769920937332e-01,
                                  1.479819860511658591e-01};
}  // namespace step_detail

// Plain IEEE operations, each rounded on its own (the build turns off fused
// multiply-adds): no operand here is ever NaN, so the NaN rules of the
// step's pinned operations have nothing to pin.
namespace {
inline double add_sd(double a, double b) { return a + b; }
inline double sub_sd(double a, double b) { return a - b; }
inline double mul_sd(double a, double b) { return a * b; }
inline double div_sd(double a, double b) { return a / b; }
}  // namespace

std::array<std::uint32_t, 4> philox4x32_10(std::array<std::uint32_t, 4> c,
                                           std::array<std::uint32_t, 2> k) {
  // The multipliers are 64-bit so that a product of two 32-bit words keeps all its bits: (2^32 -
  // 1)^2 < 2^64, so nothing overflows.
  constexpr std::uint64_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
  constexpr std::uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;
  for (int round = 0; round < 10; ++round) {
    // Round 0 uses the key as given, so ten rounds add the two constants nine times.
    if (round > 0) {
      k[0] += kW0;
      k[1] += kW1;
    }
    const std::uint64_t p0 = kM0 * c[0], p1 = kM1 * c[2];
    c = {static_cast<std::uint32_t>(p1 >> 32) ^ c[1] ^ k[0], static_cast<std::uint32_t>(p1),
         static_cast<std::uint32_t>(p0 >> 32) ^ c[3] ^ k[1], static_cast<std::uint32_t>(p0)};
  }
  return c;
}

std::uint64_t noise_uniform_bits(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma) {
  const auto r = philox4x32_10(
      {static_cast<std::uint32_t>(step), static_cast<std::uint32_t>(step >> 32), stoma, 0u},
      {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)});
  // Bits 21 .. 52 come from r[0] and bits 0 .. 20 from r[1], which share no bits, so the XOR acts
  // as an OR and the result is below 2^53.
  return (std::uint64_t{r[0]} << 21) ^ (r[1] >> 11);
}

namespace {
// Centres each value in its 2^-53 interval: bits = 0 gives 0.5 * 2^-53 = 2^-54, so the result is
// never 0 and the logarithm in normal_quantile never sees 0.
double uniform_of_bits(std::uint64_t bits) { return (static_cast<double>(bits) + 0.5) * 0x1p-53; }
}  // namespace

double noise_uniform(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma) {
  return uniform_of_bits(noise_uniform_bits(seed, step, stoma));
}

double portable_log(double x) {
  // x = m * 2^e with m in [0.5, 1), from the bits (as frexp would, without
  // a call): a subnormal x is first scaled by 2^54, exactly.
  auto bits = std::bit_cast<std::uint64_t>(x);
  int e = 0;
  // An exponent field of zero means a subnormal number, since x > 0 is required.
  if ((bits >> 52) == 0) {
    bits = std::bit_cast<std::uint64_t>(x * 0x1p54);
    e = -54;
  }
  // Example: x = 1 has a biased exponent of 1023, so e = 1 and m = 0.5. The test below then gives
  // m = 1 and e = 0, so f = 0 and the result is 0.
  e += static_cast<int>(bits >> 52) - 1022;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
  // Moves m into [sqrt(0.5), sqrt(2)) so that f stays small and |s| stays within the polynomial's
  // range.
  if (m < 0.70710678118654752440) {
    m = m * 2.0;  // exact
    --e;
  }
  // log m = log(1 + f) = f - f^2 / 2 + s (f^2 / 2 + R(s^2)), s = f / (2 + f),
  // |s| < 0.172, with R a minimax polynomial (error below 2^-58.45); the
  // terms summed smallest first so that the result is within one unit in
  // the last place. ln 2 in two parts, the first with few enough bits that
  // e * it is exact.
  using step_detail::kLn2Hi, step_detail::kLn2Lo;
  const double* lg = step_detail::kLogPolynomial;  // Lg1 .. Lg7
  const double f = sub_sd(m, 1.0);  // exact
  const double k = e;
  // m = 1 exactly, as for any power of two, so the log is just k * ln 2.
  if (f == 0.0) return add_sd(mul_sd(k, kLn2Hi), mul_sd(k, kLn2Lo));
  const double s = div_sd(f, add_sd(2.0, f));
  const double z = mul_sd(s, s), w = mul_sd(z, z);
  const double t1 = mul_sd(w, add_sd(lg[1], mul_sd(w, add_sd(lg[3], mul_sd(w, lg[5])))));
  const double t2 =
      mul_sd(z, add_sd(lg[0], mul_sd(w, add_sd(lg[2], mul_sd(w, add_sd(lg[4], mul_sd(w, lg[6])))))));
  const double r = add_sd(t2, t1);
  const double half_f2 = mul_sd(mul_sd(0.5, f), f);
  const double tail = add_sd(mul_sd(s, add_sd(half_f2, r)), mul_sd(k, kLn2Lo));
  return sub_sd(mul_sd(k, kLn2Hi), sub_sd(sub_sd(half_f2, tail), f));
}

namespace {

// Horner's rule, with c[0] as the constant term; n must be at least 1.
double poly(const double* c, int n, double x) {
  double v = c[n - 1];
  for (int i = n - 2; i >= 0; --i) v = add_sd(mul_sd(v, x), c[i]);
  return v;
}

}  // namespace

double normal_quantile(double u) {
  const double* a = step_detail::kQuantileCentralNumerator;
  const double* b = step_detail::kQuantileCentralDenominator;
  const double* c = step_detail::kQuantileTailNumerator;
  const double* d = step_detail::kQuantileTailDenominator;
  static constexpr double e[] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                                 1.78482653991729133580e0, 2.96560571828504891230e-1,
                                 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                 2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static constexpr double f[] = {1.0, 5.99832206555887937690e-1, 1.36929880922735805310e-1,
                                 1.48753612908506148525e-2, 7.86869131145613259100e-4,
                                 1.84631831751005468180e-5, 1.42151175831644588870e-7,
                                 2.04426310338993978564e-15};
  const double q = sub_sd(u, 0.5);
  // Central region: r = 0.425^2 - q^2, because 0.180625 = 0.425^2.
  if (std::fabs(q) <= 0.425) {
    const double r = sub_sd(0.180625, mul_sd(q, q));
    return div_sd(mul_sd(q, poly(a, 8, r)), poly(b, 8, r));
  }
  // The tails use the smaller of u and 1 - u and take their sign from q. Example: u = 0.01 gives r
  // = sqrt(4.605) ≈ 2.146, so the first tail branch applies with r - 1.6.
  double r = q < 0.0 ? u : sub_sd(1.0, u);
  r = std::sqrt(-portable_log(r));  // sqrt is correctly rounded everywhere
  double v;
  // r > 5 means a tail probability below e^-25, which takes the second set of coefficients.
  if (r <= 5.0) {
    r = sub_sd(r, 1.6);
    v = div_sd(poly(c, 8, r), poly(d, 8, r));
  } else {
    r = sub_sd(r, 5.0);
    v = div_sd(poly(e, 8, r), poly(f, 8, r));
  }
  return q < 0.0 ? -v : v;
}

double noise_normal(std::uint64_t seed, std::uint64_t step, std::uint32_t stoma) {
  return normal_quantile(noise_uniform(seed, step, stoma));
}

void noise_normals(std::uint64_t seed, std::uint64_t step, const int* stomata, int n, double* z) {
  // Fixed buffers on the stack: the last batch holds n mod 64 stomata, or a full 64, and n <= 0
  // does nothing.
  constexpr int kBatch = 64;
  std::uint64_t bits[kBatch];
  for (int k0 = 0; k0 < n; k0 += kBatch) {
    const int m = n - k0 < kBatch ? n - k0 : kBatch;
    step_detail::noise_bits(seed, step, stomata + k0, m, bits);
    double u[kBatch];
    for (int k = 0; k < m; ++k) u[k] = uniform_of_bits(bits[k]);
    step_detail::normal_quantiles(u, m, z + k0);
  }
}

}  // namespace ombrisk
