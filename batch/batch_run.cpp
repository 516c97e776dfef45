#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "batch/picture_output.h"
#include "batch/progress.h"
#include "datafile/c_text.h"
#include "datafile/data_file.h"
#include "datafile/field_recording.h"
#include "datafile/state_file.h"
#include "batch/stoma_values.h"
#include "datafile/npy_reader.h"
#include "model/commands.h"
#include "model/fields.h"
#include "model/leaf_variation.h"
#include "model/run_steps.h"
#include "model/time_step.h"

namespace ombrisk::batch {

std::string trace_header(const AnalysisSettings& analysis) {
  return "step,mean_p,p_min,p_max,j_min,j_max,"
         "mean_j,total_j,open_fraction,lattice_p_min,lattice_p_max,diverged" +
         lattice_columns(analysis) + "\n";
}

TraceRecord trace_record(const ModelState& m, const ObservableSettings& settings,
                         const AnalysisSettings& analysis) {
  const DisplaySettings& d = m.display;
  TraceRecord r{m.step,          m.mean_p,        d.p_display_min, d.p_display_max,
                d.j_display_min, d.j_display_max, observe(m, settings), {}};
  if (analysis.any_on_lattice()) r.lattice = measure_lattice(m, analysis, settings);
  return r;
}

void append_trace_line(std::string& text, const TraceRecord& r,
                       const AnalysisSettings& analysis) {
  const Observables& o = r.leaf;
  text += c_format("%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d", r.step,
                   r.mean_p, r.p_display_min, r.p_display_max, r.j_display_min, r.j_display_max,
                   o.stomata.mean_j, o.stomata.total_j, o.stomata.open_fraction, o.p_min, o.p_max,
                   o.diverged ? 1 : 0);
  append_lattice_values(text, analysis, r.lattice, NumberStyle::printf_17g);
  text += '\n';
}

std::string trace_line(const ModelState& m, const ObservableSettings& settings) {
  std::string text;
  append_trace_line(text, trace_record(m, settings));
  return text;
}

namespace {

class Runner {
 public:
  Runner(ModelState& m, Random& random, RunOutput output)
      : m_(m), random_(random), out_(output), progress_(output.err, output.progress) {
    facts_.seed = output.seed;
  }

  const RunFacts& facts() const { return facts_; }

  // Returns -1 to go on, or the exit status that ends the run.
  int run(const Action& a) {
    switch (a.kind) {
      case ActionKind::load: return load(a);
      case ActionKind::save: return save(a);
      case ActionKind::size:
        if (const int status = end_frames(); status >= 0) return status;
        resize(a);
        return -1;
      case ActionKind::border: m_.border = static_cast<int>(a.number); return -1;
      case ActionKind::spacing: m_.spacing = a.value; return -1;
      case ActionKind::stomata: return new_stomata(a);
      case ActionKind::randomize: return randomize(a);
      case ActionKind::set:
        set_field(m_, *a.field, a.value);
        make_uniform(m_, a.field->name);  // one value: no per-stoma array or map
        fields_.note_change(m_.step, a.field->name, a.value);
        if (out_.analysis.response) facts_.samples.note_change(m_.step);
        return -1;
      case ActionKind::steps: return steps(a);
      case ActionKind::restart:
        if (const int status = end_frames(); status >= 0) return status;
        restart_lattice(m_);
        return -1;
      case ActionKind::stats: stats(); return -1;
      case ActionKind::trace: return open_trace(a);
      case ActionKind::every: every_ = static_cast<int>(a.number); return -1;
      case ActionKind::png: return write_picture(a.file);
      case ActionKind::frames: return start_frames(a);
      case ActionKind::fields: return start_fields(a);
      case ActionKind::save_state: return save_state(a);
      case ActionKind::load_state: return load_state(a);
      case ActionKind::phase:
        end_phase();
        facts_.open_phase = a.file;
        return -1;
      case ActionKind::spread: return spread(a);
      case ActionKind::map: return load_map(a);
      case ActionKind::stoma_values: return stoma_values(a);
    }
    return -1;
  }

  // Completes the files still being written; the status of the whole run.
  int finish() {
    end_phase();
    int status = placement_failed_ ? kExitPlacementFailed : kExitDone;
    if (const int traced = close_trace(); traced >= 0) status = traced;
    if (end_fields() >= 0) status = kExitFileError;
    return status;
  }

 private:
  int file_error(FileError e, const std::string& name, const FileFailure& failure = {}) {
    out_.err << file_error_text(e, name, failure) << '\n';
    return kExitFileError;
  }

  int spread(const Action& a) {
    const std::string error = draw_stoma_parameter(
        m_, a.parameter, a.log_normal ? Spread::log_normal : Spread::normal, a.value,
        a.spread_sd, static_cast<std::uint32_t>(a.number));
    if (error.empty()) {
      facts_.leaf[a.parameter + ".spread"] = a.file;
      return -1;
    }
    out_.err << error << " (" << a.text << ")\n";
    return kExitUsage;
  }

  int load_map(const Action& a) {
    NpyMap map;
    std::string error = read_npy_map(a.file, map);
    if (error.empty())
      error = set_cell_map(m_, a.parameter, map.rows, map.cols, std::move(map.values));
    if (error.empty()) {
      facts_.leaf[a.parameter + ".map"] = a.file;
      return -1;
    }
    out_.err << error << " (" << a.text << ")\n";
    return kExitFileError;
  }

  int stoma_values(const Action& a) {
    std::vector<std::string> given;
    const std::string error = apply_stoma_values(m_, a.parameter, a.file, &given);
    if (error.empty()) {
      // The parameters the file gave are no longer a drawn spread.
      for (const std::string& name : given) facts_.leaf.erase(name + ".spread");
      facts_.leaf["stoma_values"] = a.parameter.empty() ? a.file : a.parameter + "=" + a.file;
      return -1;
    }
    out_.err << error << " (" << a.text << ")\n";
    return kExitFileError;
  }

  int load(const Action& a) {
    if (const int status = end_frames(); status >= 0) return status;
    FileFailure failure;
    const FileError e = load_data_file(m_, a.file, view_, &failure);
    if (e == FileError::none) facts_.stomata_placed = -1;  // the file's own stomata
    return e == FileError::none ? -1 : file_error(e, a.file, failure);
  }

  int save(const Action& a) {
    FileFailure failure;
    const FileError e = save_data_file(m_, a.file, view_, &failure);
    return e == FileError::none ? -1 : file_error(e, a.file, failure);
  }

  // The state and the run's record so far: a run that loads it goes on as
  // this one would have, and its summary row counts the steps and the
  // divergence from the start.
  int save_state(const Action& a) {
    const StateExtras extras{out_.seed, view_, facts_.steps_run, facts_.diverged_step,
                             facts_.phases, facts_.open_phase};
    const StateFileResult r = save_state_file(m_, random_, extras, a.file);
    if (r.ok()) return -1;
    out_.err << state_file_error_text(r, a.file) << '\n';
    return kExitFileError;
  }

  int load_state(const Action& a) {
    if (const int status = end_frames(); status >= 0) return status;
    StateExtras extras;
    const StateFileResult r = load_state_file(m_, random_, extras, a.file);
    if (!r.ok()) {
      out_.err << state_file_error_text(r, a.file) << '\n';
      return kExitFileError;
    }
    view_ = extras.view;
    out_.seed = facts_.seed = extras.seed;
    facts_.steps_run = extras.steps_run;
    facts_.diverged_step = extras.diverged_step;
    facts_.phases = std::move(extras.phases);
    facts_.open_phase = std::move(extras.open_phase);
    return -1;
  }

  // The phase under way, if any, ends with the model as it stands.
  void end_phase() {
    if (facts_.open_phase.empty()) return;
    const Observables o = observe(m_, out_.observe);
    facts_.phases.push_back({std::move(facts_.open_phase), m_.step, o.stomata.mean_j,
                             o.stomata.total_j, o.stomata.open_fraction, o.mean_p, o.p_min,
                             o.p_max});
    facts_.open_phase.clear();
  }

  void report_placement(const Action& a, const PlacementOutcome& r) {
    facts_.stomata_placed = r.placed;
    if (r.status == PlacementStatus::complete) return;
    placement_failed_ = true;
    out_.err << placement_text(r.status) << " (" << a.text << ": ";
    if (r.status == PlacementStatus::out_of_attempts) {
      out_.err << r.placed << " of " << m_.stomata.stoma_count << " stomata placed)\n";
    } else {
      out_.err << "border " << m_.border << " does not fit the " << m_.rows << " x " << m_.cols
               << " lattice; no stomata placed)\n";
    }
  }

  int refused(const Action& a, StomataRefusal refusal) {
    out_.err << refusal_text(refusal) << " (" << a.text;
    if (refusal == StomataRefusal::too_many)
      out_.err << ": at most " << stoma_count_limit(m_) << " on this lattice";
    out_.err << ")\n";
    return kExitUsage;
  }

  // The Dimension dialog's OK and the command after it.
  void resize(const Action& a) {
    report_placement(a, resize_to_dimension(m_, random_, static_cast<int>(a.number)).placement);
  }

  // The Stomata dialog's Apply with the count, then its OK and the lattice
  // rebuild of the command.
  int new_stomata(const Action& a) {
    const StomataOutcome r = place_new_stomata(m_, random_, static_cast<int>(a.number));
    if (r.refusal != StomataRefusal::none) return refused(a, r.refusal);
    if (const int status = end_frames(); status >= 0) return status;
    report_placement(a, r.placement);
    restart_lattice(m_);
    return -1;
  }

  // The Stomata dialog's Randomize, then its OK (which tests the count of a
  // table that a file may have brought) and the lattice rebuild.
  int randomize(const Action& a) {
    const StomataRefusal refusal = check_stoma_count(m_);
    if (refusal != StomataRefusal::none) return refused(a, refusal);
    if (const int status = end_frames(); status >= 0) return status;
    report_placement(a, randomize_stomata(m_, random_));
    restart_lattice(m_);
    return -1;
  }

  int steps(const Action& a) {
    const long long n = a.number;
    if (n > steps_left(m_)) {
      out_.err << "ombrisk-batch: " << a.text << ": the step counter would pass " << kLastStep
               << '\n';
      return kExitUsage;
    }
    const bool tracing = trace_.is_open();
    const bool framing = frames_dir_.has_value() || fields_.is_open();
    const bool sampling = out_.analysis.sampling();
    long long done = 0;
    long long until_check = progress_.begin(n);
    while (done < n) {
      long long batch = std::min(n - done, until_check);
      if (tracing || framing || sampling) {
        batch = std::min<long long>(batch, every_ - m_.step % every_);
      }
      const StepRun run = run_steps(
          m_, batch, facts_.diverged_step < 0 ? DivergenceWatch::lattice : DivergenceWatch::none);
      if (run.diverged_at >= 0) diverged(run.diverged_at);
      facts_.steps_run += batch;
      done += batch;
      until_check -= batch;
      if (m_.step % every_ == 0) {
        if (tracing) {
          const int status = write_trace_line();
          if (status >= 0) {
            progress_.end();
            return status;
          }
        }
        if (sampling) {
          const StomaObservables s = observe_stomata(m_, out_.observe);
          facts_.samples.add(m_.step, s.total_j, s.open_fraction);
        }
        if (framing) {
          const int status = write_frames();
          if (status >= 0) {
            progress_.end();
            return status;
          }
        }
      }
      if (until_check == 0) until_check = progress_.check(done);
    }
    progress_.end();
    return tracing ? flush_trace() : -1;
  }

  void stats() {
    const DisplaySettings& d = m_.display;
    out_.out << c_format("%d %.17g %.17g %.17g %.17g %.17g\n", m_.step, m_.mean_p,
                         d.p_display_min, d.p_display_max, d.j_display_min, d.j_display_max);
  }

  int open_trace(const Action& a) {
    if (const int status = close_trace(); status >= 0) return status;
    trace_name_ = a.file;
    trace_.clear();
    trace_size_ = 0;
    trace_.open(a.file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!trace_.is_open()) {
      const int error = errno;
      return file_error(FileError::cannot_write, a.file, system_failure(error));
    }
    pending_header_ = true;
    return flush_trace();
  }

  // -1, or the status when the last lines could not be written.
  int close_trace() {
    if (!trace_.is_open()) return -1;
    if (const int status = flush_trace(); status >= 0) return status;
    trace_.close();
    if (!trace_.fail()) return -1;
    const int error = errno;
    return file_error(FileError::cannot_write, trace_name_, system_failure(error));
  }

  static FileFailure system_failure(int error) {
    return error != 0 ? FileFailure{error, std::strerror(error)} : FileFailure{};
  }

  // Reported once, at the first step after which it holds; the run goes on.
  void diverged(int step) {
    facts_.diverged_step = step;
    progress_.end();
    out_.err << "ombrisk-batch: " << out_.label << "diverged at step " << step
             << " (a p not finite or below " << kDivergedBelow << ")\n";
  }

  int write_frames() {
    if (frames_dir_) {
      const int status = write_picture((*frames_dir_ / frame_file_name(m_.step)).string());
      if (status >= 0) return status;
    }
    if (fields_.is_open()) {
      const std::string error = fields_.add_frame(m_);
      if (!error.empty()) {
        out_.err << error << '\n';
        return kExitFileError;
      }
    }
    return -1;
  }

  int start_fields(const Action& a) {
    if (end_fields() >= 0) return kExitFileError;
    const std::string error = fields_.open(a.file, m_, out_.seed);
    if (error.empty()) return -1;
    out_.err << error << '\n';
    return kExitFileError;
  }

  // The arrays' headers fixed up and the JSON written; -1 when all went well.
  int end_fields() {
    const std::string error = fields_.close();
    if (error.empty()) return -1;
    out_.err << error << '\n';
    return kExitFileError;
  }

  int write_picture(const std::string& path) {
    std::string error;
    if (pictures_.write_png(m_, view_, path, error)) return -1;
    out_.err << error << '\n';
    return kExitFileError;
  }

  // The folder is made when missing; one that cannot be made stops the run
  // here rather than at the first frame.
  int start_frames(const Action& a) {
    const std::filesystem::path dir(a.file);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
      out_.err << "Cannot write folder " << a.file;
      if (ec) out_.err << " (" << ec.message() << ')';
      out_.err << '\n';
      return kExitFileError;
    }
    frames_dir_ = dir;
    return -1;
  }

  // Frames of a rebuilt lattice would write over the earlier ones: as the
  // window's recording, they end with the lattice. So do the field arrays,
  // whose shape and stomata are the lattice's.
  int end_frames() {
    frames_dir_.reset();
    facts_.samples.clear();  // a new lattice, a new series
    return end_fields();
  }

  // The numbers are kept and the lines formatted many at a time: between two
  // steps the trace then takes only the stomata's pass, and the step's
  // helper threads, which wait for the next step spinning a short while, do
  // not fall asleep at every step.
  int write_trace_line() {
    pending_trace_.push_back(trace_record(m_, out_.observe, out_.analysis));
    return pending_trace_.size() >= kTraceLinesAtOnce ? flush_trace() : -1;
  }

  // Writes the pending lines out to the system. When that fails (a full
  // disk), the file is cut back to the lines written whole before, closed,
  // and the error reported once, with its reason: the status; else -1.
  int flush_trace() {
    std::string text = pending_header_ ? trace_header(out_.analysis) : std::string();
    pending_header_ = false;
    for (const TraceRecord& r : pending_trace_) append_trace_line(text, r, out_.analysis);
    pending_trace_.clear();
    errno = 0;
    trace_ << text;
    trace_.flush();
    if (!trace_.fail()) {
      trace_size_ += text.size();
      return -1;
    }
    const int error = errno;
    trace_.close();
    std::error_code ignored;  // a device or pipe has no length to set
    if (std::filesystem::is_regular_file(trace_name_, ignored))
      std::filesystem::resize_file(trace_name_, trace_size_, ignored);
    return file_error(FileError::cannot_write, trace_name_, system_failure(error));
  }

  static constexpr std::size_t kTraceLinesAtOnce = 256;

  ModelState& m_;
  Random& random_;
  // The drawing size a data file carries: the window's, kept from a load
  // for the saves and pictures after it.
  ViewSize view_;
  RunOutput out_;
  StepProgress progress_;
  int every_ = 1;
  std::ofstream trace_;
  std::string trace_name_;
  std::uintmax_t trace_size_ = 0;  // bytes of whole lines written out
  bool pending_header_ = false;
  std::vector<TraceRecord> pending_trace_;
  std::optional<std::filesystem::path> frames_dir_;
  PictureWriter pictures_;
  FieldRecording fields_;
  RunFacts facts_;
  bool placement_failed_ = false;
};

}  // namespace

int run_actions(ModelState& m, Random& random, const std::vector<Action>& actions,
                RunOutput output, RunFacts* facts) {
  Runner runner(m, random, output);
  int status = -1;
  for (const Action& a : actions) {
    status = runner.run(a);
    if (status >= 0) break;
  }
  const int finished = runner.finish();
  if (facts) *facts = runner.facts();
  return status >= 0 ? status : finished;
}

bool varies_leaf(const std::vector<Action>& actions) {
  return std::any_of(actions.begin(), actions.end(), [](const Action& a) {
    return a.kind == ActionKind::spread || a.kind == ActionKind::map ||
           a.kind == ActionKind::stoma_values;
  });
}

}  // namespace ombrisk::batch
