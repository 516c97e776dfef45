// ombrisk-batch: the lattice model from the command line.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "batch/field_listing.h"
#include "batch/freed_memory.h"
#include "batch/picture_output.h"
#include "batch/program.h"
#include "batch/terminal.h"
#include "model/time_step.h"
#include "model/version.h"

// The whole command line is parsed before anything else happens.
int main(int argc, char** argv) {
  using namespace ombrisk;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const batch::ParseResult parsed = batch::parse_command_line(args, batch::pictures_available());
  // Help, version and the field listing are answered before any parse error is reported.
  if (parsed.line.help) {
    std::cout << batch::usage_text();
    return batch::kExitDone;
  }
  if (parsed.line.version) {
    std::cout << "ombrisk-batch " << ombrisk_version() << '\n';
    return batch::kExitDone;
  }
  if (parsed.line.list_fields) {
    std::cout << batch::field_listing_json();
    return batch::kExitDone;
  }
  // A bad command line exits here, before memory, threads or the model are set up.
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << '\n';
    return batch::kExitUsage;
  }

  const batch::CommandLine& line = parsed.line;
  batch::keep_freed_memory();
  set_step_threads(line.threads);
  // The current time, cut to 32 bits, goes to run_program as a seed.
  const auto clock_seed = static_cast<std::uint32_t>(std::time(nullptr));
  // Progress is shown only when standard error is a terminal.
  const bool progress = batch::error_stream_is_terminal();
  const int status = batch::run_program(line, {std::cout, std::cerr, progress, clock_seed});
  std::cout.flush();
  return status;
}
