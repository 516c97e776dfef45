// The exponentials where there is no vector path: the scalar form, with the
// processor's own multiply-add (every ARM64 processor has one).
#include <cmath>

#include "model/step/exp_with.h"
#include "model/step/exp_vector.h"

namespace ombrisk::step_detail {

double exp_scalar(double x) {
  return exp_with(x, [](double a, double b, double c) { return std::fma(a, b, c); });
}

void exp_in_place(double* v, int n) { exp_in_place_scalar(v, n); }

void stoma_exponentials(const double* p, const int* at, int n, double pminj, double a,
                        double* j) {
  stoma_exponentials_scalar(p, at, n, pminj, a, j);
}

bool exp_vector_in_use() { return false; }

}  // namespace ombrisk::step_detail
