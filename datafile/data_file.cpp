/*
 * Turns a FileError and file name into the user's message, adding the system's reason in
 * parentheses when one is known.
 */
#include "datafile/data_file.h"

namespace ombrisk {

std::string file_error_text(FileError error, const std::string& file_name) {
  switch (error) {
    case FileError::none: return {};
    case FileError::cannot_find: return "Cannot find file " + file_name;
    case FileError::bad_data: return "Error in data file " + file_name;
    case FileError::cannot_write: return "Cannot write file " + file_name;
  }
  // Reached only for a value outside the enumerators; it gives no message.
  return {};
}

std::string file_error_text(FileError error, const std::string& file_name,
                            const FileFailure& failure) {
  std::string text = file_error_text(error, file_name);
  if (!text.empty() && !failure.reason.empty()) text += " (" + failure.reason + ")";
  return text;
}

}  // namespace ombrisk
