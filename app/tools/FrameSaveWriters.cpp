/*
 * Formats what a frame save writes (CSV header and rows, binary PCD frames), builds the CSV, PCD
 * and LAS file names from a lidar type and a clock reading, and words the errors shown for a
 * directory or a file. The functions share no state. writeCsvRows runs splitTimestamp on each
 * point's time. writePcdFrame packs the point records in PCL's field order after PCL's own header,
 * then hands the whole buffer to WholeFile::write, so a frame file takes its name only when
 * complete.
 */
#include "FrameSaveWriters.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include <unistd.h>

#include <pcl/io/pcd_io.h>

#include "PacketCapture.h"
#include "WholeFile.h"

namespace FrameSave {

std::pair<std::uint64_t, std::uint64_t> splitTimestamp(double seconds) {
  // Past 2^64 s the conversion is undefined as well; no point time comes near it.
  if (!(seconds >= 0.0) || seconds >= 18446744073709551616.0) return {0, 0};
  const auto whole = static_cast<std::uint64_t>(seconds);
  // Example: 1.25 gives whole 1 and nanos 250000000. Near 1.7e9 s a double resolves only about
  // 2.4e-7 s, so the last digits of nanos carry no information.
  const auto nanos = static_cast<std::uint64_t>((seconds - static_cast<double>(whole)) * 1e9);
  return {whole, nanos};
}

void writeCsvHeader(std::ostream& out) { out << kCsvHeader << '\n'; }

void writeCsvRows(std::ostream& out, int frameNumber, const pcl::PointCloud<PointInfo>& cloud) {
  for (const PointInfo& p : cloud.points) {
    const auto [whole, nanos] = splitTimestamp(p.Mtimestamp_nsce);
    // The int casts make a character-typed field print as its number rather than as a character.
    out << frameNumber << ',' << static_cast<int>(p.Channel) << ',' << p.x << ',' << p.y << ',' << p.z << ','
        << p.H_angle << ',' << p.V_angle << ',' << p.Distance << ',' << static_cast<int>(p.Intensity) << ','
        << p.Distance2 << ',' << static_cast<int>(p.Intensity2) << ',' << whole << ',' << nanos << '\n';
  }
}

QString csvProposedName(const QString& lidarType, const QDateTime& now, int count) {
  return lidarType + "_" + now.toString("yyyy-MM-dd-hh-mm") + "_" + QString::number(count) + "Frame" + ".csv";
}

QString csvFrameFileName(const QString& dir, const QString& lidarType, const QDateTime& opened, int frameNumber) {
  return dir + "/" + lidarType + "_" + opened.toString("yyyy-MM-dd-hh-mm-ss-zzz") + "_" +
         QString::number(frameNumber) + ".csv";
}

QString pcdFrameFileName(const QString& dir, const QString& lidarType, const QDateTime& now, int saveCount,
                         int queuedFrames) {
  QString name = dir + "/" + lidarType + "_" + now.toString("yyyy-MM-dd-hh-mm-ss-zzz");
  // With saveCount 1 there is no suffix. With saveCount 3 and queuedFrames 0 the name ends
  // "_1.pcd", so frames stamped in the same millisecond get different names.
  if (saveCount >= 2) name += QString("_%1").arg(queuedFrames + 1);
  return name + ".pcd";
}

std::string lasFrameFileName(const std::string& dir, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto sinceEpoch = now.time_since_epoch();
  // The milliseconds past the whole second: 12.345 s gives 12345 - 12000 = 345, and 12.005 s gives
  // 5, written as "5".
  const long long millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() -
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(seconds)).count();
  std::tm local{};
  // localtime_r fills the caller's struct rather than a shared static one, which matters because
  // the worker's thread calls this.
  localtime_r(&seconds, &local);
  char stamp[64];
  // The format ends in '.', so the milliseconds follow directly after it.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S.", &local);
  return dir + "/file_" + stamp + std::to_string(millis) + ".las";
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString directoryProblem(const QString& dir) {
  const QFileInfo info(dir);
  if (dir.isEmpty() || !info.isDir())
    return QCoreApplication::translate("FrameSave", "The directory %1 does not exist").arg(dir);
  // access() asks the file system itself, so a read-only mount says so even to root.
  if (::access(localPath(dir).c_str(), W_OK | X_OK) != 0)
    return QCoreApplication::translate("FrameSave", "The directory %1 is not writable: %2")
        .arg(dir, QString::fromStdString(lumivar::writeFailureText(errno)));
  return QString();
}

QString cannotWriteText(const QString& path, int error) {
  const QString text = QCoreApplication::translate("FrameSave", "Cannot write the file %1").arg(path);
  if (error == 0) return text;
  return text + ": " + QString::fromStdString(lumivar::writeFailureText(error));
}

PcdStatus writePcdFrame(const std::string& fileName, const pcl::PointCloud<PointInfo>& cloud, int* error) {
  int unused = 0;
  // failure refers to the caller's int or to a local, so the code below sets it without null
  // checks. It starts at 0, which is what a success or an empty frame reports.
  int& failure = error ? *error : unused;
  failure = 0;
  if (cloud.empty()) return PcdStatus::EmptyFrame;
  // PCL writes width x height records; a cloud whose size disagrees is written as one row.
  const pcl::PointCloud<PointInfo>* source = &cloud;
  pcl::PointCloud<PointInfo> flat;
  // The product is taken in size_t so that two 32-bit sizes cannot overflow. Example: width 100,
  // height 1 and 120 points give a copy with width 120 and height 1.
  if (static_cast<std::size_t>(cloud.width) * cloud.height != cloud.size()) {
    flat = cloud;
    flat.width = static_cast<std::uint32_t>(flat.size());
    flat.height = 1;
    source = &flat;
  }
  // PCL's header and record layout, written with plain writes rather than PCL's mapped file:
  // a full disk then fails with its own errno instead of an exception without a cause.
  struct Part {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Part> parts;
  std::size_t recordSize = 0;
  for (const pcl::PCLPointField& field : pcl::getFields<PointInfo>()) {
    // Skipping padding makes each record the packed sum of its fields, the layout PCL's binary
    // writer uses.
    if (field.name == "_") continue;  // padding
    const std::size_t size = field.count * static_cast<std::size_t>(pcl::getFieldSize(field.datatype));
    parts.push_back({field.offset, size});
    recordSize += size;
  }
  // The header is built from the possibly flattened cloud, so its WIDTH, HEIGHT and POINTS match
  // the records written after it.
  std::string bytes = pcl::PCDWriter::generateHeader<PointInfo>(*source) + "DATA binary\n";
  const std::size_t headerSize = bytes.size();
  bytes.resize(headerSize + source->size() * recordSize);
  char* out = bytes.data() + headerSize;
  for (const PointInfo& point : source->points) {
    for (const Part& part : parts) {
      std::memcpy(out, reinterpret_cast<const char*>(&point) + part.offset, part.size);
      out += part.size;
    }
  }
  // NotCreated and NotWritten both become Failed; failure already holds the errno that WholeFile
  // set.
  return WholeFile::write(fileName, bytes.data(), bytes.size(), &failure) == WholeFile::Outcome::Written
             ? PcdStatus::Written
             : PcdStatus::Failed;
}

}  // namespace FrameSave
