#include "ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Both forms of strerror_r give their text back: the GNU form often returns a text of its
// own and leaves the buffer alone, the XSI form only fills the buffer.
TEST(ErrorText, TheSystemsWordsForKnownAndUnknownNumbers) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory"},
      {ENOSPC, "No space left on device"},
      {EROFS, "Read-only file system"},
      {EISDIR, "Is a directory"},
      {987654, "Unknown error 987654"},
  };
  for (const Case& c : cases) EXPECT_EQ(lumivar::errorText(c.error), c.text) << c.error;
}

}  // namespace
