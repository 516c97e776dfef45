// The flux of stomata with parameters of their own where there is no vector
// path: the scalar form.
#include "model/step/varied_flux.h"

namespace ombrisk::step_detail {

void varied_stoma_fluxes(const double* p, const int* at, int n, const StomaFluxArrays& s,
                         double* j) {
  varied_stoma_fluxes_scalar(p, at, n, s, j);
}

}  // namespace ombrisk::step_detail
