/*
 * Converts the program's UTF-8 file names into the UTF-16 form the Windows API takes, and maps
 * Windows error codes to errno values for messages.
 */
#include "datafile/windows_path.h"

#include <windows.h>

#include <cerrno>

namespace ombrisk {

std::wstring windows_path(const std::string& utf8) {
  // A length above 0x7fffffff cannot be passed as the API's int length, so it is refused like an
  // empty name.
  if (utf8.empty() || utf8.size() > 0x7fffffff) return {};
  const int size = static_cast<int>(utf8.size());
  // With no buffer the call only returns the needed length; MB_ERR_INVALID_CHARS makes bad UTF-8
  // return 0.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
  // A name with a NUL in it would name some other file.
  if (wide.find(L'\0') != std::wstring::npos) return {};
  return wide;
}

int errno_from_windows(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      // Every code not listed above comes out as EIO.
      return EIO;
  }
}

}  // namespace ombrisk
