// The state file: everything needed to continue a run bit for bit, in a zip
// of NumPy arrays beside a JSON description (NumPy's .npz layout, so that
// numpy.load opens it without Ombrisk). Members:
//
//   state.json      format "ombrisk-state", format_version, the program's
//                   version, step, rows, cols, stoma_count, the generator's
//                   state, the seed, the drawing size, the run's steps,
//                   divergence and protocol phases so far ("run": the
//                   phases ended with their whole-leaf quantities, and the
//                   phase under way), every field of the
//                   table (parameters, display flags and bounds, border,
//                   spacing), target_p, mean_p, the window's timer and
//                   display interval. Doubles are written so that they read
//                   back exactly; one that is not finite (a diverged run's
//                   bound) is a string of its 64 bits, e.g. "0xfff0000000000000".
//   p.npy           float64 (rows, cols): every p
//   stoma_col.npy   int32 (stoma_count,): each stoma's column
//   stoma_row.npy   int32 (stoma_count,): each stoma's row
//   stoma_j.npy     float64 (stoma_count,): each stoma's J
//
// Where the leaf is not uniform, format_version is 2 and the arrays in use
// follow (a uniform leaf's state stays format 1, byte for byte):
//   stoma_NAME.npy  float64 (stoma_count,): each stoma's own NAME, for the
//                   fields that vary by stoma (FieldVaries::by_stoma)
//   NAME_map.npy    float64 (rows, cols): each cell's own NAME, for those that
//                   vary by cell
//
// A reader ignores members it does not know, and refuses a newer
// format_version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/data_file.h"
#include "model/model_state.h"
#include "model/random.h"

namespace ombrisk {

inline constexpr int kStateFormatVersion = 2;

// The whole-leaf quantities at the end of one phase of a protocol, as its
// summary columns give them.
struct PhaseEnd {
  std::string name;  // letters, digits and _, at most 64
  int step = 0;
  double mean_j = 0.0, total_j = 0.0, open_fraction = 0.0;
  double mean_p = 0.0, p_min = 0.0, p_max = 0.0;
};

// Whether `name` may name a phase: letters, digits and _, 1 to 64 of them
// (a plain word, written in the description without escapes).
bool plain_phase_name(std::string_view name);

// What a state keeps beside the model record: the seed the run was started
// with (for the records made after it), the drawing size a data file
// brought (for the data files and pictures after it), and the run's record so
// far (for its summary row when it goes on elsewhere).
struct StateExtras {
  std::uint32_t seed = 0;
  ViewSize view;
  long long steps_run = 0;  // steps the run had taken, over all its --steps
  int diverged_step = -1;   // the step after which its lattice had diverged; -1: never
  std::vector<PhaseEnd> phases;  // the phases ended so far, in order
  std::string open_phase;        // the phase under way, empty when none
};

struct StateFileResult {
  FileError error = FileError::none;  // cannot_find, bad_data or cannot_write
  std::string detail;                 // why bad_data, e.g. "p.npy has shape (50, 50)"
  bool ok() const { return error == FileError::none; }
};

// "Cannot find file F", "Cannot write file F" or "Error in state file F: DETAIL".
std::string state_file_error_text(const StateFileResult& result, const std::string& path);

// Writes the state through a temporary file renamed over `path` only when
// complete (as save_data_file does).
StateFileResult save_state_file(const ModelState& m, const Random& random,
                                const StateExtras& extras, const std::string& path);

// Reads the whole file and applies it only when all of it is accepted; a
// refused file leaves `m`, `random` and `extras` as they were. Refused: a
// file that is not a sound archive (cut short, a checksum that does not
// match, compressed members), a member missing or of the wrong type or
// shape, a format_version above kStateFormatVersion, and values the model
// cannot hold: cols not a lattice size, rows outside 2..kMaxDataFileRows,
// stoma_count outside 0..kMaxStomata, a stoma off the lattice, a step below
// 0, a parameter not finite or a flag not 0 or 1, a drawing size outside
// kMinViewSize..kMaxViewSize, an array or map the model's setters refuse
// (not finite, Jmax, Jo or a not above 0, kin below 0). The p values and J are taken as stored, NaN and
// infinities included: a diverged run is a state like any other.
StateFileResult load_state_file(ModelState& m, Random& random, StateExtras& extras,
                                const std::string& path);

}  // namespace ombrisk
