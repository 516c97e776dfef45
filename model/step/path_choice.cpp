// What OMBRISK_STEP_VECTOR forces, read once per process.
#include "model/step/path_choice.h"

#include <cstdio>
#include <cstdlib>

namespace ombrisk::step_detail {

namespace {

PathChoice make_choice() {
  PathChoice c{SimdLevel::automatic};
  const char* named = std::getenv("OMBRISK_STEP_VECTOR");
  // An unset variable leaves the choice automatic.
  if (!named) return c;
  const std::optional<SimdLevel> level = parse_step_vector(named);
  // An unknown value prints a warning and keeps automatic; it does not stop the process.
  if (!level) {
    std::fprintf(stderr,
                 "ombrisk: OMBRISK_STEP_VECTOR=%s is not one of plain, sse2, avx2, avx512, "
                 "fastest; the step chooses its own\n",
                 named);
  } else {
    c.level = *level;
  }
  return c;
}

}  // namespace

std::optional<SimdLevel> parse_step_vector(std::string_view text) {
  if (text == "plain") return SimdLevel::plain;
  if (text == "sse2") return SimdLevel::sse2;
  if (text == "avx2") return SimdLevel::avx2;
  if (text == "avx512") return SimdLevel::avx512;
  // Setting the variable to an empty value acts as fastest, with no warning.
  if (text == "fastest" || text.empty()) return SimdLevel::automatic;
  return std::nullopt;
}

const PathChoice& path_choice() {
  // Initialised once, on the first call, even with concurrent callers; later changes to the
  // environment are not seen.
  static const PathChoice choice = make_choice();
  return choice;
}

}  // namespace ombrisk::step_detail
