// The step's exponential one value at a time: the vector ones' scalar twin,
// the same operations in the same order, so the same bits on every platform
// and processor, whatever the C library's exp gives. Internal to the step
// code.
#pragma once

namespace ombrisk::step_detail {

// exp(x). Defined for each processor, with its multiply-add (x86/, portable/),
// from exp_with (exp_with.h).
double exp_scalar(double x);

}  // namespace ombrisk::step_detail
