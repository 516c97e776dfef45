/*
 * Builds the --summary CSV: a header and one row per run whose cells must line up one for one,
 * every cell after the first led by a comma. The fixed run facts come first, then every settable
 * field, the optional leaf columns, the final observables and divergence, the analysis measures,
 * seven cells per named phase and the manifest's carried-through columns. csv_cell quotes any text
 * that could break a cell. opens_with_header and other_columns_text serve the check of an existing
 * file's first line.
 */
#include "batch/summary.h"

#include <iterator>

#include "datafile/c_text.h"
#include "model/fields.h"
#include "model/leaf_variation.h"
#include "model/version.h"

namespace ombrisk::batch {

namespace {

std::string number(double v) { return shortest_text(v); }

constexpr const char* kPhaseColumns[] = {"step",   "mean_j", "total_j", "open_fraction",
                                         "mean_p", "p_min",  "p_max"};

// A phase's cells; empty when it never ended (the run stopped before).
std::string phase_cells(const std::string& name, const std::vector<PhaseEnd>& ended) {
  for (const PhaseEnd& e : ended) {
    if (e.name != name) continue;
    // %.17g writes 17 significant digits, enough for a double to read back unchanged.
    return c_format(",%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", e.step, e.mean_j, e.total_j,
                    e.open_fraction, e.mean_p, e.p_min, e.p_max);
  }
  // Seven commas give the seven empty cells the header holds for each phase, so the later columns
  // keep their place.
  return std::string(std::size(kPhaseColumns), ',');
}

// The leaf columns' names (see summary_header).
std::vector<std::string> leaf_column_names() {
  std::vector<std::string> names;
  // Taken over model_fields in their order, not over settable_fields; a field NAME that varies by
  // stoma gives NAME.spread.
  for (const SettableField& f : model_fields()) {
    if (f.varies == FieldVaries::by_stoma) names.push_back(std::string(f.name) + ".spread");
    if (f.varies == FieldVaries::by_cell) names.push_back(std::string(f.name) + ".map");
  }
  names.push_back("stoma_values");
  return names;
}

// A leaf column's cell: what the run recorded, while the leaf still varies
// so at its end (a later --set gives a field one value again).
std::string leaf_cell(const ModelState& m, const RunFacts& facts, const std::string& column) {
  const auto it = facts.leaf.find(column);
  if (it == facts.leaf.end()) return {};
  // The field's name is the text before the first dot; stoma_values has no dot and is taken whole.
  const std::string name = column.substr(0, column.find('.'));
  if (const std::vector<double>* a = stoma_parameter_array(m, name)) return a->empty() ? "" : it->second;
  if (const PGrid* g = cell_map(m, name)) return g->empty() ? "" : it->second;
  // Reached when neither lookup finds the name; the recorded value shows only while the stomata
  // still vary.
  return m.variation.stomata_vary() ? it->second : "";
}

}  // namespace

std::string csv_cell(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (const char c : value) {
    // Each quote is doubled inside the quoted cell: a"b,c becomes "a""b,c".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string summary_header(const std::vector<std::string>& extra_columns,
                           const AnalysisSettings& analysis,
                           const std::vector<std::string>& phases, bool leaf_columns) {
  std::string h =
      "version,exit_status,manifest_row,seed,rows,cols,stomata,stomata_placed,border,spacing";
  for (const SettableField& f : settable_fields()) h.append(",").append(f.name);
  if (leaf_columns)
    for (const std::string& c : leaf_column_names()) h.append(",").append(c);
  h += ",open_threshold,steps_run,step,mean_j,total_j,open_fraction,mean_p,p_min,p_max,"
       "diverged,diverged_step";
  h += summary_analysis_columns(analysis);
  for (const std::string& p : phases)
    for (const char* c : kPhaseColumns) h.append(",").append(p).append(".").append(c);
  for (const std::string& c : extra_columns) h.append(",").append(csv_cell(c));
  return h + "\n";
}

std::string summary_row(const ModelState& m, const RunRecord& r) {
  std::string row = csv_cell(ombrisk_version());
  row += c_format(",%d,", r.status);
  // Left empty for a run that is not from a manifest.
  if (r.manifest_row > 0) row += std::to_string(r.manifest_row);
  // Stomata given rather than placed (the start-up ones, a file's) all
  // stand where they were given.
  const int placed = r.facts.stomata_placed >= 0 ? r.facts.stomata_placed : m.stomata.stoma_count;
  row += c_format(",%u,%d,%d,%d,%d,%d,", r.seed, m.rows, m.cols, m.stomata.stoma_count, placed,
                  m.border);
  row += number(m.spacing);
  for (const SettableField& f : settable_fields()) {
    row += ",";
    // Flags are written as whole numbers (a value of 1.0 gives 1), and other fields go through
    // number.
    row += f.kind == FieldKind::flag ? std::to_string(static_cast<int>(f.get(m))) : number(f.get(m));
  }
  if (r.leaf_columns)
    for (const std::string& c : leaf_column_names()) row.append(",").append(csv_cell(leaf_cell(m, r.facts, c)));
  const Observables o = observe(m, r.observe);
  row.append(",").append(number(open_threshold(m, r.observe)));
  row += c_format(",%lld,%d", r.facts.steps_run, m.step);
  for (const double v : {o.stomata.mean_j, o.stomata.total_j, o.stomata.open_fraction, o.mean_p,
                         o.p_min, o.p_max})
    row.append(",").append(number(v));
  row += ",";
  // Two cells either way: 1 and the step of divergence, or 0 and an empty cell.
  if (r.facts.diverged_step >= 0) {
    row += c_format("1,%d", r.facts.diverged_step);
  } else {
    row += "0,";
  }
  // The analysis values are added only when at least one measure is on.
  if (r.analysis.any()) row += summary_analysis_values(m, r.analysis, r.observe, r.facts.samples);
  for (const std::string& p : r.phases) row += phase_cells(p, r.facts.phases);
  for (const std::string& v : r.extra_values) row.append(",").append(csv_cell(v));
  row += '\n';
  return row;
}

bool opens_with_header(std::string start, const std::string& header) {
  // Only the first line counts, and a trailing CR is dropped so that a file written with CR LF
  // line ends still matches.
  start = start.substr(0, start.find('\n'));
  if (!start.empty() && start.back() == '\r') start.pop_back();
  return start == header.substr(0, header.find('\n'));
}

std::string other_columns_text(const std::string& path) {
  return "ombrisk-batch: " + path +
         " holds other columns than this run's summary; give another --summary file";
}

}  // namespace ombrisk::batch
