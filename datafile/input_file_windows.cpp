// InputFile on Windows: CreateFileW and ReadFile.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "datafile/input_file.h"
#include "datafile/windows_path.h"

namespace ombrisk {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

bool InputFile::failed(int error_number, const std::string& text) {
  error_number_ = error_number;
  error_text_ = text.empty() ? std::string(std::strerror(error_number)) : text;
  return false;
}

bool InputFile::open(const std::string& path) {
  if (handle_ != -1) return false;
  const std::wstring name = windows_path(path);
  if (name.empty()) return failed(ENOENT, {});
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(errno_from_windows(::GetLastError()), {});
  // A device (NUL, CON, a serial port) is not read as a file.
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    ::CloseHandle(h);
    return failed(0, "not a regular file");
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

std::int64_t InputFile::read_some(char* data, std::size_t size) {
  if (handle_ == -1) return -1;
  (void)pending_;  // only POSIX reads ahead
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(as_handle(handle_), data, want, &got, nullptr)) {
    // The writer of a pipe closing its end is the pipe's end of file.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

}  // namespace ombrisk
