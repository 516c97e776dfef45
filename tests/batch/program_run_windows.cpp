// run_batch on Windows: CreateProcess with the program's output going to
// files in its directory. The program writes its standard streams in text
// mode, CR LF at each line end; the harness gives the tests LF, as on other
// systems.
#include <windows.h>

#include "program_run.h"

namespace {

// One argument quoted so that the C runtime's command line parsing gives it
// back unchanged: backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(2 * backslashes + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

HANDLE open_for_child(const std::filesystem::path& file) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string without_cr_before_lf(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Under Wine a file a child wrote is at times held open past the child's end
// (under a parallel test run, for seconds), and an open file cannot be
// removed. Each run captures into files of its own, so one still held is
// never reused; a file not released within a second is left for the test's
// folder to take with it.
void remove_if_released(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code error;
    std::filesystem::remove(file, error);
    if (!error) return;
    Sleep(10);
  }
}

}  // namespace

ProgramResult run_batch(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  static int runs = 0;
  const std::string run = std::to_string(++runs);
  const std::filesystem::path out_file = dir / (".stdout-" + run);
  const std::filesystem::path err_file = dir / (".stderr-" + run);
  const std::filesystem::path program(OMBRISK_BATCH_PROGRAM);
  std::wstring line;
  append_quoted(line, program.wstring());
  for (const std::string& a : args) append_quoted(line, std::filesystem::path(a).wstring());

  ProgramResult result;
  const HANDLE out = open_for_child(out_file);
  const HANDLE err = open_for_child(err_file);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    return result;
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION child{};
  // No console for the child: its output goes to the files, and under Wine a
  // console of its own is a further process that holds them past its end.
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS, nullptr, dir.c_str(), &start,
                                      &child) != 0;
  CloseHandle(out);
  CloseHandle(err);
  if (started) {
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(child.hProcess, &code) != 0) result.status = static_cast<int>(code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  }
  result.out = without_cr_before_lf(read_file(out_file));
  result.err = without_cr_before_lf(read_file(err_file));
  remove_if_released(out_file);
  remove_if_released(err_file);
  return result;
}
