// The flux of stomata with parameters of their own, one at a time: stoma_flux's
// operations in its order.
#include "model/pinned_ops.h"
#include "model/step/exp_scalar.h"
#include "model/step/varied_flux.h"

namespace ombrisk::step_detail {

void varied_stoma_fluxes_scalar(const double* p, const int* at, int n, const StomaFluxArrays& s,
                                double* j) {
  for (int k = 0; k < n; ++k) {
    const double e = exp_scalar(-mul_sd(sub_sd(p[at[k]], s.pminj[k]), s.a[k]));
    const double hi = s.Jmax[k], lo = s.Jo[k];
    j[k] = div_sd(mul_sd(hi, lo), add_sd(mul_sd(e, sub_sd(hi, lo)), lo));
  }
}

}  // namespace ombrisk::step_detail
