// The reader: header and stoma lines into a staging copy, checked as a whole,
// then applied to the model in the order the storage rebuild needs.
#include <cmath>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/number_reader.h"

namespace ombrisk {

namespace {

// Holds what the header and stoma lines give, apart from the model until the whole file has
// passed.
struct StagedFile {
  int view_width = 0, view_height = 0, rows = 0, cols = 0, step = 0;
  double kepi = 0, kin = 0;
  int stoma_count = 0, border = 0;
  double spacing = 0, Jmax = 0, Jo = 0, a = 0, pminj = 0, leaf_p = 0;
  std::vector<int> col, row;
  std::vector<double> j;
};

// Reads the fifteen header fields in file order; the && chain stops at the first one NumberReader
// refuses.
bool read_header(NumberReader& in, StagedFile& f) {
  return in.read_int(f.view_width) && in.read_int(f.view_height) && in.read_int(f.rows) &&
         in.read_int(f.cols) && in.read_int(f.step) &&
         in.read_double(f.kepi) && in.read_double(f.kin) &&
         in.read_int(f.stoma_count) && in.read_int(f.border) && in.read_double(f.spacing) &&
         in.read_double(f.Jmax) && in.read_double(f.Jo) && in.read_double(f.a) &&
         in.read_double(f.pminj) && in.read_double(f.leaf_p);
}

bool header_acceptable(const StagedFile& f) {
  if (!is_lattice_side(f.cols)) return false;
  if (f.rows < 2 || f.rows > kMaxDataFileRows) return false;
  if (f.view_width < kMinViewSize || f.view_width > kMaxViewSize) return false;
  if (f.view_height < kMinViewSize || f.view_height > kMaxViewSize) return false;
  if (f.stoma_count < 0 || f.stoma_count > kMaxStomata) return false;
  // A nan or inf in any of these eight values refuses the file.
  for (double v : {f.kepi, f.kin, f.spacing, f.Jmax, f.Jo, f.a, f.pminj, f.leaf_p}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool read_stomata(NumberReader& in, StagedFile& f) {
  // stoma_count has already been checked to lie in 0..kMaxStomata, so the cast cannot wrap; a
  // count of 0 reads no lines.
  const auto n = static_cast<std::size_t>(f.stoma_count);
  f.col.resize(n);
  f.row.resize(n);
  f.j.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(in.read_int(f.col[i]) && in.read_int(f.row[i]) && in.read_double(f.j[i]))) return false;
    // The stoma must lie inside the staged lattice: with cols 100, a column of 99 passes and 100
    // is refused.
    if (f.col[i] < 0 || f.col[i] >= f.cols || f.row[i] < 0 || f.row[i] >= f.rows) return false;
  }
  return true;
}

FileError read_file(const std::string& name, StagedFile& f, FileFailure* failure) {
  NumberReader in;
  if (!in.open(name)) {
    if (failure != nullptr) *failure = {in.file().error_number(), in.file().error_text()};
    return FileError::cannot_find;
  }
  // The header is checked before the stoma lines are read, so their bounds test uses accepted rows
  // and cols.
  if (!read_header(in, f) || !header_acceptable(f) || !read_stomata(in, f)) {
    return FileError::bad_data;
  }
  return FileError::none;
}

void apply(const StagedFile& f, ModelState& m, ViewSize& view) {
  // The parameters first: the rebuild's J and J display bounds come from them.
  m.params.kepi = f.kepi;
  m.params.kin = f.kin;
  m.params.Jmax = f.Jmax;
  m.params.Jo = f.Jo;
  m.params.a = f.a;
  m.params.pminj = f.pminj;
  m.params.leaf_p = f.leaf_p;
  m.border = f.border;
  m.spacing = f.spacing;
  view = ViewSize{f.view_width, f.view_height};

  // The stoma table is sized for the new count before the lattice is rebuilt at the new size; the
  // staged positions and J are copied in afterwards.
  m.stomata.stoma_count = f.stoma_count;
  allocate_stoma_table(m);
  free_lattice(m);
  m.rows = f.rows;
  m.cols = f.cols;
  reset_lattice(m);  // step 0, every p 0, display bounds reset

  m.stomata.stoma_col = f.col;
  m.stomata.stoma_row = f.row;
  m.stomata.stoma_j = f.j;
}

}  // namespace

FileError load_data_file(ModelState& m, const std::string& path, ViewSize& view,
                         FileFailure* failure) {
  // An unreadable or refused file returns before apply, so the model and view change only on
  // success.
  StagedFile staged;
  const FileError error = read_file(path, staged, failure);
  if (error != FileError::none) return error;
  apply(staged, m, view);
  return FileError::none;
}

}  // namespace ombrisk
