// The system's text for an error number, safe on any thread: strerror() may hand back a
// buffer shared by every thread, strerror_r() fills the caller's own.
#pragma once

#include <cstring>
#include <string>

namespace lumivar {

namespace error_text_detail {

// strerror_r comes in two forms: the GNU one returns the text (which may or may not be the
// buffer), the XSI one an error code and the text in the buffer.
inline std::string pick(const char* gnuText, const char*, int) { return gnuText ? gnuText : ""; }
inline std::string pick(int xsiResult, const char* buffer, int error) {
  if (xsiResult != 0) return "Unknown error " + std::to_string(error);
  return buffer;
}

}  // namespace error_text_detail

inline std::string errorText(int error) {
  char buffer[256] = {};
  return error_text_detail::pick(::strerror_r(error, buffer, sizeof buffer), buffer, error);
}

}  // namespace lumivar
