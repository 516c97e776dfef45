// The Dimension dialog's five sizes as its radio-button ids, which is how the
// window remembers the chosen one.
#pragma once

namespace ombrisk {

inline constexpr int kDimension50 = 1018;
inline constexpr int kDimension100 = 1019;
inline constexpr int kDimension200 = 1020;
inline constexpr int kDimension400 = 1021;
inline constexpr int kDimension800 = 1022;

// Side of the lattice for a dimension choice id, or 0 for an unknown id.
int dimension_side(int dimension_choice);
// Dimension choice id for a lattice side, or 0 when the side is not one of the five.
int dimension_choice_for_side(int side);

}  // namespace ombrisk
