// Saves cut short: a process killed in the middle of a file, and writes that fail. A file
// under a frame's name is always whole, and a failed save removes only what it made.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ExportTestSupport.h"
#include "FrameSaveWriters.h"
#include "LasWriter.h"

namespace {

using namespace exporttest;

// Far more bytes than the file size limit below lets through, in every format.
constexpr int kBigFramePoints = 20000;
constexpr rlim_t kFileSizeLimit = 64 << 10;

// Every file in the folder, hidden ones included.
QStringList allFilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Files may grow to kFileSizeLimit bytes; a write past that fails with EFBIG instead of
// ending the process. Put back on destruction.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &mSaved);
    mSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = mSaved;
    small.rlim_cur = kFileSizeLimit;
    mSet = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mSavedSignal);
  }
  bool set() const { return mSet; }

 private:
  rlimit mSaved{};
  void (*mSavedSignal)(int) = nullptr;
  bool mSet = false;
};

// One frame save of a big frame into `dir` through the worker, as the window runs it.
struct Writer {
  const char* name;
  const char* extension;  // of the frame files
  std::function<bool(SaveHarness&, const QString& dir)> start;
};

const Writer kFrameFileWriters[] = {
    {"PCD", ".pcd",
     [](SaveHarness& h, const QString& dir) {
       if (!h.worker.startPcd(dir, 1)) return false;
       h.queue(frame(1, kBigFramePoints),
               FrameSave::localPath(FrameSave::pcdFrameFileName(dir, "LidarType_Ulmeth", QDateTime::currentDateTime(), 1, 0)));
       return true;
     }},
    {"CSV, one file per frame", ".csv",
     [](SaveHarness& h, const QString& dir) {
       if (!h.worker.startCsvPerFrame(dir, "LidarType_Ulmeth", 1)) return false;
       h.queue(frame(1, kBigFramePoints));
       return true;
     }},
    {"LAS", ".las",
     [](SaveHarness& h, const QString& dir) {
       if (!h.worker.startLas(dir)) return false;
       h.queue(frame(1, kBigFramePoints));
       h.worker.finishLas();
       return true;
     }},
};

// The process is killed by the kernel as its write crosses the file size limit, in the middle
// of the frame's file: no file in the folder has a frame's name (whatever the kill left over
// is a hidden temporary file).
TEST(InterruptedSaveDeathTest, AKillInTheMiddleOfAFileLeavesNoFileUnderAFramesName) {
  GTEST_FLAG_SET(death_test_style, "fast");  // a forked child writes into this test's folder
  for (const Writer& writer : kFrameFileWriters) {
    SCOPED_TRACE(writer.name);
    QTemporaryDir dir;
    const auto killedMidFile = [&] {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit small{};
      getrlimit(RLIMIT_FSIZE, &small);
      small.rlim_cur = kFileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &small);
      SaveHarness h;
      if (!writer.start(h, dir.path())) std::_Exit(2);
      while (h.worker.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::_Exit(0);  // not killed: the file was not written past the limit
    };
    EXPECT_EXIT(killedMidFile(), testing::KilledBySignal(SIGXFSZ), "");
    for (const QString& name : allFilesIn(dir.path())) {
      EXPECT_FALSE(name.endsWith(writer.extension)) << "a cut file under a frame's name: " << name.toStdString();
      EXPECT_TRUE(name.startsWith('.')) << name.toStdString();
    }
  }
}

// Writes that fail beside files already in the folder, one of them under the very name the
// save writes: every file that was there stays as it was, and nothing the save made is left.
TEST(InterruptedSave, AFailedWriteLeavesTheFilesThatWereThereAndNothingOfItsOwn) {
  Cloud::Ptr big = frame(1, kBigFramePoints);
  struct Case {
    const char* name;
    const char* existing;  // a file in the folder before the save
    // Runs the save in dir; true when it failed as it should.
    std::function<bool(const QString& dir)> failedSave;
  };
  const Case cases[] = {
      {"PCD frame under a taken name", "taken.pcd",
       [&](const QString& dir) {
         return FrameSave::writePcdFrame(FrameSave::localPath(dir + "/taken.pcd"), *big) == FrameSave::PcdStatus::Failed;
       }},
      {"LAS frame under a taken name", "taken.las",
       [&](const QString& dir) {
         return Las::writeLasFile(FrameSave::localPath(dir + "/taken.las"), *big) == Las::WriteStatus::WriteFailed;
       }},
      {"merged CSV over a file the user chose to replace", "taken.csv",
       [&](const QString& dir) {
         SaveHarness h;
         if (!h.worker.startCsvMerged(dir + "/taken.csv", 2)) return false;
         h.queue(big);
         return h.waitUntilStopped() && h.failures.size() == 1 && h.progress.empty();
       }},
      {"CSV, one file per frame", "earlier.csv",
       [&](const QString& dir) {
         SaveHarness h;
         if (!h.worker.startCsvPerFrame(dir, "LidarType_Ulmeth", 2)) return false;
         h.queue(big);
         return h.waitUntilStopped() && h.failures.size() == 1 && h.progress.empty();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString existing = dir.filePath(c.existing);
    const QByteArray before = "the user's own file, not the save's\n";
    {
      QFile file(existing);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(before), before.size());
    }
    bool failed = false;
    {
      FileSizeLimit limit;
      ASSERT_TRUE(limit.set());
      failed = c.failedSave(dir.path());
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(allFilesIn(dir.path()).join(", ").toStdString(), c.existing);
    EXPECT_EQ(contentsOf(existing).toStdString(), before.toStdString());
  }
}

}  // namespace
