// The --analysis options of ombrisk-batch: which lattice measures a run adds
// to its summary row and its trace lines, and their settings.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/patches.h"
#include "model/model_state.h"
#include "model/observables.h"

namespace ombrisk::batch {

struct AnalysisSettings {
  bool patches = false;      // patches of p beyond patch_p
  bool clusters = false;     // clusters of open stomata within cluster_distance
  bool correlation = false;  // correlation lengths of p and of the openness
  bool oscillation = false;  // period and amplitude of total J and the open fraction
  bool response = false;     // total J's response to the last --set during the run
  double patch_p = std::numeric_limits<double>::quiet_NaN();  // NaN: the lattice's mean p
  analysis::Side patch_side = analysis::Side::above;
  int cluster_distance = 2;
  int correlation_distance = 0;  // 0: a quarter of the lattice's shorter side

  bool any_on_lattice() const { return patches || clusters || correlation; }
  bool any() const { return any_on_lattice() || oscillation || response; }
  bool sampling() const { return oscillation || response; }
};

// The options' names and values; nullopt when accepted, else why not.
bool is_analysis_option(const std::string& name);
std::optional<std::string> read_analysis_option(AnalysisSettings& settings,
                                                const std::string& name,
                                                const std::string& value);

// The measures on the lattice as it stands.
struct LatticeValues {
  double patch_p = 0.0;
  long long patch_count = 0, patch_largest = 0;
  double patch_mean = 0.0, patch_fraction = 0.0;
  long long cluster_count = 0, cluster_largest = 0;
  double cluster_mean = 0.0;
  double p_correlation_length = 0.0, open_correlation_length = 0.0;
};
LatticeValues measure_lattice(const ModelState& m, const AnalysisSettings& settings,
                              const ObservableSettings& observe);

// How a line writes its doubles: the summary in the shortest text that reads
// back exactly, the trace as "%.17g" like the --stats lines it extends.
enum class NumberStyle { shortest, printf_17g };

// ",name,name..." and ",value,value..." of the measures on the lattice that
// are on (empty when none is).
std::string lattice_columns(const AnalysisSettings& settings);
void append_lattice_values(std::string& text, const AnalysisSettings& settings,
                           const LatticeValues& v, NumberStyle style);

// Total J and the open fraction at evenly spaced steps, for the oscillation
// and response columns, and the step of the last change made (a --set)
// after the first of them. A sample whose spacing from the one before
// differs from the spacing so far starts the series again, so only evenly
// spaced samples go together.
struct LeafSamples {
  std::vector<int> steps;
  std::vector<double> total_j, open_fraction;
  int change_step = -1;  // -1: no change during the series
  void add(int step, double total, double open);
  void note_change(int step);
  void clear();
};

// ",name,..." and ",value,..." of the summary: the lattice's measures, then
// the oscillation's.
std::string summary_analysis_columns(const AnalysisSettings& settings);
std::string summary_analysis_values(const ModelState& m, const AnalysisSettings& settings,
                                    const ObservableSettings& observe,
                                    const LeafSamples& samples);

// The lines of --help about these options.
std::string analysis_usage();

}  // namespace ombrisk::batch
