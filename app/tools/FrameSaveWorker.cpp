/*
 * A background thread takes point clouds from queues shared with a producer under a caller-owned
 * mutex and writes them as one merged CSV, one CSV per frame, PCD files named by a parallel name
 * queue, or one LAS file per frame. Each start method runs prepare(), which cancels any running
 * thread and resets the counters, checks its target, then launches run(). takeNext() hands out one
 * cloud at a time and ends on a stop, on endOfSource() once the queue is empty, or for LAS on
 * finishLas() once it is empty. A CSV file is created as a temporary beside its target, takes its
 * name with its first whole frame, and on close is cut back to its last whole frame. Results go
 * out through the progress, failed, showText and endedShort signals.
 */
#include "FrameSaveWorker.h"

#include <QDateTime>
#include <QDebug>

#include <QFile>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <locale>

#include "FrameSaveWriters.h"
#include "LasWriter.h"
#include "WholeFile.h"

namespace {

// How long the writer sleeps on an empty queue when nobody wakes it.
constexpr auto kQueuePoll = std::chrono::milliseconds(5);

// The errno of the call that just failed, EIO when the library left none.
int lastError() { return errno != 0 ? errno : EIO; }

// Turns a local path back into display text for messages.
QString pathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

// Only references are kept, so the mutex and both deques must outlive the worker.
FrameSaveWorker::FrameSaveWorker(std::mutex& queueMutex, std::deque<CloudPtr>& clouds,
                                 std::deque<std::string>& names, QObject* parent)
    : QObject(parent), mQueueMutex(queueMutex), mClouds(clouds), mNames(names) {}

FrameSaveWorker::~FrameSaveWorker() { cancel(); }

// The join comes before closing the CSV file so the writer thread is no longer using it.
void FrameSaveWorker::cancel() {
  mStop = true;
  mAcceptingLas = false;
  wake();
  if (mThread.joinable()) mThread.join();
  closeCsvFile();
}

void FrameSaveWorker::wake() {
  // Taking the mutex orders the flag writes before the writer's next look at them.
  { std::lock_guard<std::mutex> lock(mQueueMutex); }
  mQueued.notify_all();
}

// The writer keeps draining what is queued, then ends normally and reports the LAS recording as
// finished.
void FrameSaveWorker::finishLas() {
  mAcceptingLas = false;
  wake();
}

void FrameSaveWorker::endOfSource() {
  mSourceEnded = true;
  mAcceptingLas = false;
  wake();
}

// LAS ignores count because it runs until finishLas(); the other modes need at least one frame,
// and their failure is announced through the failed signal.
bool FrameSaveWorker::prepare(Mode mode, int count) {
  cancel();
  mMode = mode;
  mCount = count;
  mWritten = 0;
  mStop = false;
  mSourceEnded = false;
  if (mode != Mode::Las && count < 1) {
    emit failed(tr("The number of frames to save must be at least 1"));
    return false;
  }
  return true;
}

void FrameSaveWorker::launch() {
  mRunning = true;
  mThread = std::thread(&FrameSaveWorker::run, this);
}

// The file is created before the thread starts, so an unwritable path fails here, on the caller's
// side.
bool FrameSaveWorker::startCsvMerged(const QString& path, int count) {
  if (!prepare(Mode::CsvMerged, count)) return false;
  mCsvPath = FrameSave::localPath(path);
  int error = 0;
  if (!createCsvFile(&error)) {
    emit failed(FrameSave::cannotWriteText(path, error));
    return false;
  }
  launch();
  return true;
}

bool FrameSaveWorker::startCsvPerFrame(const QString& dir, const QString& lidarType, int count) {
  if (!prepare(Mode::CsvPerFrame, count)) return false;
  const QString problem = FrameSave::directoryProblem(dir);
  if (!problem.isEmpty()) {
    emit failed(problem);
    return false;
  }
  mDir = dir;
  mLidarType = lidarType;
  launch();
  return true;
}

// The directory is only checked; the PCD file names come from the name queue.
bool FrameSaveWorker::startPcd(const QString& dir, int count) {
  if (!prepare(Mode::Pcd, count)) return false;
  const QString problem = FrameSave::directoryProblem(dir);
  if (!problem.isEmpty()) {
    emit failed(problem);
    return false;
  }
  launch();
  return true;
}

bool FrameSaveWorker::startLas(const QString& dir) {
  if (!prepare(Mode::Las, 0)) return false;
  const QString problem = FrameSave::directoryProblem(dir);
  if (!problem.isEmpty()) {
    emit failed(problem);
    return false;
  }
  mDir = dir;
  mLastLasName.clear();
  mLasRepeat = 0;
  mAcceptingLas = true;
  launch();
  return true;
}

bool FrameSaveWorker::takeNext(CloudPtr& cloud, std::string& name) {
  std::unique_lock<std::mutex> lock(mQueueMutex);
  for (;;) {
    if (mStop) return false;
    // In PCD mode a cloud is taken only together with a name, so clouds and names pair by
    // position.
    const bool ready = !mClouds.empty() && (mMode != Mode::Pcd || !mNames.empty());
    if (ready) {
      cloud = mClouds.front();
      mClouds.pop_front();
      if (mMode == Mode::Pcd) {
        name = mNames.front();
        mNames.pop_front();
      }
      return true;
    }
    if ((mMode == Mode::Las && !mAcceptingLas) || mSourceEnded) return false;  // drained
    // The timed wait lets flags set without a wake() still be seen within about 5 ms.
    mQueued.wait_for(lock, kQueuePoll);
  }
}

// Setting mStop ends takeNext() on its next call and keeps run() from reporting a normal end.
void FrameSaveWorker::fail(const QString& text) {
  mStop = true;
  emit failed(text);
}

void FrameSaveWorker::run() {
  int frames = 0;
  CloudPtr cloud;
  std::string name;
  while (takeNext(cloud, name)) {
    const pcl::PointCloud<PointInfo> empty;
    // A null cloud is written as an empty frame.
    const pcl::PointCloud<PointInfo>& frame = cloud ? *cloud : empty;
    switch (mMode) {
      case Mode::CsvMerged:
      case Mode::CsvPerFrame:
        ++frames;
        // In per-frame mode each frame opens a new file numbered by frames; a failure is already
        // reported by fail(), and the loop then ends.
        if (mMode == Mode::CsvPerFrame && !openCsvFile(mDir, frames)) break;
        if (!writeCsvFrame(frames, frame)) break;
        mWritten = frames;
        emit progress(false, frames);
        // For example, with count 3 the signals are progress(false,1), (false,2), (false,3), then
        // progress(true,3).
        if (frames == mCount) {
          emit progress(true, frames);
          mStop = true;
        }
        break;
      case Mode::Pcd: {
        int error = 0;
        const FrameSave::PcdStatus status = FrameSave::writePcdFrame(name, frame, &error);
        if (status == FrameSave::PcdStatus::Failed) {
          fail(FrameSave::cannotWriteText(pathText(name), error));
          break;
        }
        // Every status except Failed counts toward count, but only Written emits progress.
        ++frames;
        mWritten = frames;
        if (status == FrameSave::PcdStatus::Written) {
          qDebug() << "savePCDNumber = " << frames;
          emit progress(false, frames);
        }
        if (frames == mCount) {
          mStop = true;
          emit progress(true, frames);
        }
        break;
      }
      case Mode::Las:
        // Empty LAS frames make no file and are not counted.
        if (writeLasFrame(frame)) mWritten = ++frames;
        break;
      case Mode::None:
        mStop = true;
        break;
    }
    cloud.reset();
  }
  // Closing trims a cut frame or discards a file that never held a whole frame.
  closeCsvFile();
  // A drained LAS recording reports its end, and so does a save whose source ended first; a
  // cancel or a failure does not.
  if (mMode == Mode::Las && !mStop) {
    qDebug() << "save lasFile Finish";
    emit showText(tr(FrameSave::kFinishedText), FrameSave::kFinishedLevel);
  } else if (mSourceEnded && !mStop && mMode != Mode::None) {
    emit endedShort(frames, mCount);
  }
  mRunning = false;
}

// The previous frame's file is closed first; the new name comes from the directory, lidar type,
// current time and frame number.
bool FrameSaveWorker::openCsvFile(const QString& dir, int frameNumber) {
  closeCsvFile();
  const QString path = FrameSave::csvFrameFileName(dir, mLidarType, QDateTime::currentDateTime(), frameNumber);
  mCsvPath = FrameSave::localPath(path);
  int error = 0;
  if (!createCsvFile(&error)) {
    fail(FrameSave::cannotWriteText(path, error));
    return false;
  }
  return true;
}

bool FrameSaveWorker::createCsvFile(int* error) {
  mCsvFile.clear();
  mCsvHasFrame = false;
  mCsvTemporary = WholeFile::createBeside(mCsvPath, error);
  // An empty temporary path means creation failed and error is already set.
  if (mCsvTemporary.empty()) return false;
  errno = 0;
  mCsvFile.open(mCsvTemporary, std::ios::out | std::ios::trunc);
  if (!mCsvFile.is_open()) {
    *error = lastError();
    WholeFile::discard(mCsvTemporary);
    mCsvTemporary.clear();
    return false;
  }
  // The classic locale keeps numbers free of locale formatting such as decimal commas or digit
  // grouping.
  mCsvFile.imbue(std::locale::classic());
  errno = 0;
  FrameSave::writeCsvHeader(mCsvFile);
  mCsvFile.flush();
  if (!mCsvFile) {
    *error = lastError();
    mCsvFile.close();
    WholeFile::discard(mCsvTemporary);  // not even the header reached the disk
    mCsvTemporary.clear();
    return false;
  }
  // The end of the header is the first point the file can be cut back to.
  mCsvWholeFrames = mCsvFile.tellp();
  return true;
}

void FrameSaveWorker::closeCsvFile() {
  if (!mCsvFile.is_open()) return;
  mCsvFile.close();
  // A file without a whole frame holds nothing that was asked for and never had its name; a
  // frame cut by a failed write goes, so the file ends with a whole frame.
  if (!mCsvHasFrame) {
    WholeFile::discard(mCsvTemporary);
    mCsvTemporary.clear();
    return;
  }
  std::error_code ignored;
  // If the size cannot be read, the file is left as it is.
  const auto size = std::filesystem::file_size(mCsvPath, ignored);
  if (!ignored && size > static_cast<std::uintmax_t>(mCsvWholeFrames))
    std::filesystem::resize_file(mCsvPath, static_cast<std::uintmax_t>(mCsvWholeFrames), ignored);
}

bool FrameSaveWorker::writeCsvFrame(int frameNumber, const pcl::PointCloud<PointInfo>& cloud) {
  // Clearing errno lets lastError() give this write's own error, or EIO if none was left.
  errno = 0;
  FrameSave::writeCsvRows(mCsvFile, frameNumber, cloud);
  mCsvFile.flush();  // a cancel or a crash keeps every finished frame
  if (!mCsvFile) {
    fail(FrameSave::cannotWriteText(pathText(mCsvPath), lastError()));
    return false;
  }
  if (!mCsvHasFrame) {
    // The file takes its name with its first whole frame; later frames follow under it.
    int error = 0;
    if (!WholeFile::giveName(mCsvTemporary, mCsvPath, &error)) {
      fail(FrameSave::cannotWriteText(pathText(mCsvPath), error));
      return false;
    }
    mCsvTemporary.clear();
  }
  // The new cut-back point is the end of this whole frame.
  mCsvWholeFrames = mCsvFile.tellp();
  mCsvHasFrame = true;
  return true;
}

bool FrameSaveWorker::writeLasFrame(const pcl::PointCloud<PointInfo>& cloud) {
  const std::string base = FrameSave::lasFrameFileName(FrameSave::localPath(mDir), std::chrono::system_clock::now());
  // Two frames within one millisecond would share a name; the later one gets a suffix
  // rather than replacing the earlier file.
  const int repeat = base == mLastLasName ? mLasRepeat + 1 : 0;
  std::string name = base;
  if (repeat > 0) name.insert(name.size() - 4, "_" + std::to_string(repeat + 1));
  int error = 0;
  switch (Las::writeLasFile(name, cloud, &error)) {
    case Las::WriteStatus::Written:
      // The name and count are kept only for a written file, so an empty or failed frame does not
      // advance the suffix.
      mLastLasName = base;
      mLasRepeat = repeat;
      return true;
    case Las::WriteStatus::EmptyFrame:
      return false;  // nothing a LAS file could hold: no file
    case Las::WriteStatus::CannotOpen:
    case Las::WriteStatus::WriteFailed:
      fail(FrameSave::cannotWriteText(pathText(name), error));
      return false;
  }
  // Reached only by a status outside the listed cases.
  return false;
}
