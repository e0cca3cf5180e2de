/*
 * Writes a file by way of a hidden, uniquely named temporary file in the same directory, then
 * renames it to its final name; on any failure the temporary is removed. createBeside, giveName
 * and discard expose these steps for callers that fill the temporary themselves. The only shared
 * state is the atomic counter gNextNumber: with the process id in each name, it keeps temporaries
 * from different threads and processes apart.
 */
#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace WholeFile {

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t kMaxBaseBytes = 160;
// Only EEXIST leads to another of the 100 tries; any other error ends the search.
constexpr int kNameAttempts = 100;

std::atomic<unsigned> gNextNumber{0};

// When errno is 0 after a failure, lastError gives EIO, so a reported failure never carries 0.
int lastError() { return errno != 0 ? errno : EIO; }

// Creates the temporary file for writing; -1 with *error set when it cannot be made.
int openBeside(const std::string& finalName, std::string& temporary, int* error) {
  const std::size_t slash = finalName.rfind('/');
  // dir keeps its trailing slash. Without a slash the temporary goes in the current directory,
  // matching where the final name resolves, so the rename stays within one file system.
  const std::string dir = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
  // A 200-byte base is cut to 160, leaving room for the dot, pid, counter and ".part" within 255
  // bytes.
  if (base.size() > kMaxBaseBytes) base.resize(kMaxBaseBytes);
  const std::string owner = std::to_string(::getpid());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Hidden and without the frame's extension: no listing or load of frames takes it.
    temporary = dir + "." + base + "." + owner + "-" + std::to_string(gNextNumber++) + ".part";
    // O_EXCL makes an existing name fail rather than be reused.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  *error = lastError();
  temporary.clear();
  return -1;
}

}  // namespace

std::string createBeside(const std::string& finalName, int* error) {
  std::string temporary;
  const int fd = openBeside(finalName, temporary, error);
  // The file is left empty and closed; the caller reopens it by name.
  if (fd >= 0) ::close(fd);
  return temporary;
}

bool giveName(const std::string& temporary, const std::string& finalName, int* error) {
  if (::rename(temporary.c_str(), finalName.c_str()) == 0) return true;
  *error = lastError();
  return false;
}

void discard(const std::string& temporary) {
  struct stat info {};
  // lstat with S_ISREG means a symlink or directory at that name is never unlinked.
  if (!temporary.empty() && ::lstat(temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    ::unlink(temporary.c_str());
}

Outcome write(const std::string& finalName, const void* data, std::size_t size, int* error) {
  int unused = 0;
  int& failure = error ? *error : unused;
  failure = 0;
  std::string temporary;
  const int fd = openBeside(finalName, temporary, &failure);
  if (fd < 0) return Outcome::NotCreated;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  bool whole = true;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 with bytes still left is reported as ENOSPC.
      failure = n < 0 ? lastError() : ENOSPC;
      whole = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A close error counts only when every write succeeded, so the first failure's errno is the one
  // reported.
  if (::close(fd) != 0 && whole) {
    failure = lastError();
    whole = false;
  }
  if (whole && giveName(temporary, finalName, &failure)) return Outcome::Written;
  discard(temporary);
  return Outcome::NotWritten;
}

}  // namespace WholeFile
