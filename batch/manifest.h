// A manifest: a CSV table whose header names the settings of a run (seed,
// size, border, spacing, stomata, steps, any settable field) and whose every
// row is one run. Other columns (ids, replicate numbers) are carried through
// to the summary. The whole table is checked before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/command_line.h"

namespace ombrisk::batch {

struct ManifestRun {
  long long row = 0;  // from 1, the first line after the header
  bool seed_given = false;
  std::uint32_t seed = 0;
  std::vector<Action> actions;
  std::string summary;  // the --summary name with its placeholders filled in
  std::vector<std::string> extra_columns;
  std::vector<std::string> extra_values;
  // Whether the manifest has NAME.spread, NAME.map or stoma_values columns
  // (the summary's leaf columns, whatever this row's cells hold).
  bool leaf_columns = false;
};

// The runs of rows line.first_row to line.last_row (inclusive) of the
// manifest file line.manifest. Each run is: the row's size, border, spacing
// and stomata (in that order), its fields (in column order, as --set), its
// NAME.spread, NAME.map and stoma_values (in column order), then
// the command line's actions, with "--steps row" standing for the row's
// steps; without "--steps row" the row's steps come last. In file names,
// {row} stands for the row number and {NAME} for the row's value in column
// NAME.
//
// The file is read a record at a time, keeping only the asked rows, and
// every row is checked before any run, with its row and column named: a
// value the action would refuse, a stoma count above the limit of the row's
// lattice, a placeholder value that is empty or holds a path separator, a
// NUL or is "." or "..", two rows whose placeholders give one file to write.
// Refused too: an empty or repeated column name, a row of another length
// than the header, an empty line between rows, a quote left open, a record
// longer than kMaxCsvRecordBytes, an unknown placeholder, and with
// --summary a carried-through column that has the name of one of the
// summary's own. Returns the message, empty on success; `unreadable` tells
// a file that could not be read (status 1) from one that was refused (2).
std::string manifest_runs(const CommandLine& line, std::vector<ManifestRun>& runs,
                          bool& unreadable);

}  // namespace ombrisk::batch
