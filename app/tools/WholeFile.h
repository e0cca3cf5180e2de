// Files of the frame save that take their names only when whole: each is written under a
// temporary name in the folder of its final name and renamed once all of it is there. A kill
// or a failed write then never leaves part of a file under that name, and a file that had
// the name before is only ever replaced by a whole new one. Safe on any thread.
#pragma once

#include <cstddef>
#include <string>

namespace WholeFile {

// A new empty file beside `finalName`, hidden and named for this save alone. Empty, with the
// errno in *error, when it cannot be made.
std::string createBeside(const std::string& finalName, int* error);

// Gives the temporary file its final name, replacing a file of that name; false with the
// errno in *error. The temporary file stays on failure: discard() it.
bool giveName(const std::string& temporary, const std::string& finalName, int* error);

// Removes a temporary file (only a plain file; an empty name does nothing).
void discard(const std::string& temporary);

enum class Outcome { Written, NotCreated, NotWritten };

// All of `size` bytes as `finalName`, by way of a temporary file that a failure removes.
Outcome write(const std::string& finalName, const void* data, std::size_t size, int* error);

}  // namespace WholeFile
