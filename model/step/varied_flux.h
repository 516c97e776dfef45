// The stoma flux when each stoma has its own parameters: stoma_flux's
// operations, the exponential and the flux of several stomata at a time
// where the processor can. Internal to the step code.
#pragma once

namespace ombrisk::step_detail {

// Each stoma's parameters, one array each, indexed as the stomata are.
struct StomaFluxArrays {
  const double* pminj;
  const double* a;
  const double* Jmax;
  const double* Jo;
};

// j[k] = Jmax[k] * Jo[k] / (e * (Jmax[k] - Jo[k]) + Jo[k]) with
// e = exp_scalar(-((p[at[k]] - pminj[k]) * a[k])), for k < n: each J with the
// bits the uniform leaf's flux gives for the same values. On x86-64 four or
// eight at a time where exp_in_place is (exp_vector.h).
void varied_stoma_fluxes(const double* p, const int* at, int n, const StomaFluxArrays& s,
                         double* j);

// The same one stoma at a time: what every vector path must match, and what
// runs where none applies.
void varied_stoma_fluxes_scalar(const double* p, const int* at, int n, const StomaFluxArrays& s,
                                double* j);

}  // namespace ombrisk::step_detail
