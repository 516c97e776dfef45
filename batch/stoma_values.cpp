/*
 * Reads per-stoma parameter values from a CSV or a .npy file and puts them into the model as a
 * single change. read_csv_columns checks each header name against the fields that vary by stoma
 * and gathers each column's numbers in row order. apply_stoma_values takes either those columns or
 * one .npy vector and copies the arrays it is about to replace. It then sets each parameter
 * through set_stoma_parameter, and when one is refused it puts back the arrays already set and the
 * stoma revision.
 */
#include "batch/stoma_values.h"

#include <vector>

#include "batch/command_line.h"
#include "batch/csv_records.h"
#include "datafile/input_file.h"
#include "datafile/npy_reader.h"
#include "model/fields.h"
#include "model/leaf_variation.h"

namespace ombrisk::batch {

namespace {

// The columns of the CSV, each a parameter's values in row order.
std::string read_csv_columns(const std::string& path, int stomata,
                             std::vector<std::string>& names,
                             std::vector<std::vector<double>>& columns) {
  InputFile file;
  if (!file.open(path)) return "Cannot read file " + path;
  CsvRecords records(file);
  std::vector<std::string> cells;
  // Turns a reader's stop into its message; the default case covers an end of file met where a
  // header was expected, as in an empty file.
  const auto refusal = [&](CsvRecords::Next next, const std::string& where) {
    switch (next) {
      case CsvRecords::Next::read_error: return "Cannot read file " + path;
      case CsvRecords::Next::too_long: return path + ", " + where + ": too long a line";
      case CsvRecords::Next::open_quote: return path + ": a quote is left open at the end";
      default: return path + ": no header line";
    }
  };
  CsvRecords::Next next = records.next(cells);
  if (next != CsvRecords::Next::record) return refusal(next, "the header");
  for (const std::string& name : cells) {
    const SettableField* f = find_field(name);
    if (!f || f->varies != FieldVaries::by_stoma) {
      return path + ": column " + name + " is not a parameter that may vary by stoma (" +
             varying_field_names(FieldVaries::by_stoma) + ")";
    }
    for (const std::string& seen : names)
      if (seen == name) return path + ": column " + name + " is given twice";
    names.push_back(name);
  }
  columns.assign(names.size(), {});
  long long row = 0;
  while ((next = records.next(cells)) == CsvRecords::Next::record) {
    ++row;
    const std::string where = path + ", row " + std::to_string(row);
    // Rows beyond the stoma count are refused as soon as they appear: with 100 stomata, row 101
    // stops the read. Fewer rows are not refused here.
    if (row > stomata) {
      return where + ": more rows than the " + std::to_string(stomata) + " stomata";
    }
    if (cells.size() != names.size()) {
      return where + ": " + std::to_string(cells.size()) + " cells, the header has " +
             std::to_string(names.size());
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      double v = 0.0;
      if (!parse_real(cells[c], v)) return where + ", column " + names[c] + ": not a number";
      columns[c].push_back(v);
    }
  }
  // Only a clean end of file is accepted after the last row; any other stop is reported against
  // the row after the last one read.
  if (next != CsvRecords::Next::end) return refusal(next, "row " + std::to_string(row + 1));
  return {};
}

}  // namespace

std::string apply_stoma_values(ModelState& m, const std::string& parameter,
                               const std::string& path, std::vector<std::string>* given) {
  std::vector<std::string> names;
  // One column is made ready for the .npy case; the CSV read reassigns it to one column per header
  // name.
  std::vector<std::vector<double>> columns(1);
  if (!parameter.empty()) {
    names = {parameter};
    if (std::string e = read_npy_vector(path, columns[0]); !e.empty()) return e;
  } else if (std::string e = read_csv_columns(path, m.stomata.stoma_count, names, columns);
             !e.empty()) {
    return e;
  }
  // All of them or none: the arrays as they were come back on a refusal.
  std::vector<std::vector<double>> before;
  for (const std::string& name : names) before.push_back(*stoma_parameter_array(m, name));
  // The revision is saved with the arrays, so that a refusal puts it back as well.
  const unsigned long long revision = m.variation.stoma_revision;
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (std::string e = set_stoma_parameter(m, names[c], std::move(columns[c])); !e.empty()) {
      // Only the arrays already set, those before c, are put back from the copies.
      for (std::size_t k = 0; k < c; ++k) *stoma_parameter_array(m, names[k]) = std::move(before[k]);
      m.variation.stoma_revision = revision;
      return path + ": " + e;
    }
  }
  // The names are handed out only on success.
  if (given) *given = names;
  return {};
}

}  // namespace ombrisk::batch
