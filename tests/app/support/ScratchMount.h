// A small tmpfs of a test's own, mounted on a temporary directory: empty, already full, or
// read-only, so write failures come from the file system itself. Mounting needs root; ok()
// is false (with the reason) where it cannot be made. The destructor unmounts it.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

class ScratchMount {
public:
  enum class State { Empty, Full, ReadOnly };

  explicit ScratchMount(State state, int kib = 128) {
    const std::string path = m_Dir.path().toStdString();
    const std::string options = "size=" + std::to_string(kib) + "k";
    const unsigned long flags = state == State::ReadOnly ? MS_RDONLY : 0;
    if (::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      m_Problem = QString("cannot mount a tmpfs: %1").arg(std::strerror(errno));
      return;
    }
    m_Mounted = true;
    if (state == State::Full) fill();
  }
  ~ScratchMount() {
    if (m_Mounted) ::umount2(m_Dir.path().toStdString().c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ok() const { return m_Mounted && m_Problem.isEmpty(); }
  const QString& problem() const { return m_Problem; }
  QString path() const { return m_Dir.path(); }
  // Files in the mount other than the filler of a full one.
  QStringList files() const {
    QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(kFiller);
    return names;
  }

private:
  static constexpr const char* kFiller = ".filler";

  void fill() {
    std::ofstream filler((path() + "/" + kFiller).toStdString(), std::ios::binary);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
    // A partial block may still fit: byte by byte until nothing does.
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
  }

  QTemporaryDir m_Dir;
  bool m_Mounted = false;
  QString m_Problem;
};
