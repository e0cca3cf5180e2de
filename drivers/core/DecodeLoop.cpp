// The decode loop the model decoders share, with its packet timing and end of offline data.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "LIDAR_Template.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(1);
constexpr int kEndOfDataStatus = 2;

}  // namespace

void LIDAR_Template::runDecodeLoop() {
  markRunStart();
  for (;;) {
    if (m_Stop.load()) {
      clearQueue();
      return;
    }
    if (QueuedPacket entry; popEntry(entry)) {
      if (entry.data) {
        decodeQueuedPacket(entry.data.get(), entry.length);
      } else if (!readMark(entry.markKind, entry.markFrame)) {
        return;  // the data ended: what is queued meanwhile starts the next loop
      }
    } else {
      std::this_thread::sleep_for(kIdlePoll);
    }
    reportDrops();
  }
}

bool LIDAR_Template::readMark(int mark, std::uint64_t frame) {
  switch (mark) {
    case OffLineMark_Jump:
    case OffLineMark_LeadIn:
      startAfresh();
      m_HoldFrames = mark == OffLineMark_LeadIn;
      m_CutsSinceJump = 0;
      return true;
    case OffLineMark_FrameEnd:
      if (m_CutsSinceJump == 0) {
        // What was read so far belongs to frames already ended; the next packet still takes its
        // time step from the one before.
        const bool runStart = m_FirstPacketOfRun;
        discardPartialFrame();
        m_FirstPacketOfRun = runStart;
      }
      continueAfterFrame(frame);
      return true;
    case OffLineMark_Show:
      m_HoldFrames = false;
      return true;
    case OffLineMark_Flush:
      publishPartialFrame();
      return true;
    case kEndOfDataMark:
      break;
    default:
      return true;
  }
  m_HoldFrames = false;
  endOfDataCallbacks();
  // What follows the end (fed meanwhile, or by the callbacks) is a new run, timed from its own
  // first packet.
  markRunStart();
  // The run ends only on an empty queue, decided under its lock, so a packet queued after the
  // end is never left without a loop (the feeder checks the flag after queuing).
  std::lock_guard<std::mutex> lock(m_QueueMutex);
  if (!m_Queue.empty()) return true;
  m_Running.store(false);
  m_Stop.store(true);
  m_Receiver->requestStop();
  return false;
}

void LIDAR_Template::endOfDataCallbacks() {
  // The data may end inside a frame: that last stretch is a frame of its own, handed on
  // before the end is reported (the report then hands it again, as the end's mark). The
  // report comes in order with the run's frames, whatever is queued behind it.
  publishPartialFrame();
  VectorFrameCallback* vectorCb = m_VectorCallback.load();
  if (vectorCb && *vectorCb) (*vectorCb)(m_WorkVector, kEndOfDataStatus);
  SharedVectorFrameCallback* sharedCb = m_SharedVectorCallback.load();
  if (sharedCb && *sharedCb) {
    // No decoder of the suite fills a shared vector: hand an empty one rather than null.
    auto shared = m_WorkSharedVector ? m_WorkSharedVector : std::make_shared<std::vector<_MuchLidarData>>();
    (*sharedCb)(shared, kEndOfDataStatus);
  }
  TwoCloudCallback* twoCb = m_TwoCloudCallback.load();
  if (twoCb && *twoCb) {
    // Before any frame there are no handed clouds: hand empty ones rather than null.
    LidarCloudPtr frame = m_LastFrameCloud ? m_LastFrameCloud : LidarCloudPtr(new LidarCloud);
    LidarCloudPtr selected = m_LastSelectedCloud ? m_LastSelectedCloud : LidarCloudPtr(new LidarCloud);
    (*twoCb)(frame, selected, m_FrameStatus, m_ReturnMode, m_ModelValue, activeSettings().lineParam);
  }
}

double LIDAR_Template::pointStep(int pointTimes) {
  if (m_FirstPacketOfRun) {
    m_PreviousPacketTime = m_PacketTime;
    m_FirstPacketOfRun = false;
  }
  return (m_PacketTime - m_PreviousPacketTime) / pointTimes;
}

// A packet that was not walked computed no step: the run's first step is still to come.
void LIDAR_Template::finishPacket() { m_PreviousPacketTime = m_PacketTime; }

namespace {

std::tm timeRecordTm(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

double checkedSeconds(std::time_t t) {
  if (t == static_cast<std::time_t>(-1)) {
    std::perror("parse error");
    return -1.0;
  }
  return static_cast<double>(t);
}

}  // namespace

double LIDAR_Template::timeRecordAsUtc() {
  std::tm tm = timeRecordTm(m_Year, m_Month, m_Day, m_Hour, m_Minute, m_Second);
  tm.tm_isdst = 0;
  return checkedSeconds(timegm(&tm));
}

double LIDAR_Template::timeRecordAsLocal() {
  std::tm tm = timeRecordTm(m_Year, m_Month, m_Day, m_Hour, m_Minute, m_Second);
  tm.tm_isdst = -1;
  return checkedSeconds(std::mktime(&tm));
}

void LIDAR_Template::timeRecordFromUtc(std::uint64_t seconds, bool gpsYearOffset) {
  constexpr int kGpsYearShift = 70;  // GPS-epoch counts read as 1970-based
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return;
  m_Year = tm.tm_year + 1900 - (gpsYearOffset ? kGpsYearShift : 0);
  m_Month = tm.tm_mon + 1;
  m_Day = tm.tm_mday;
  m_Hour = tm.tm_hour;
  m_Minute = tm.tm_min;
  m_Second = tm.tm_sec;
}

void LIDAR_Template::timeRecordFromBytes(const unsigned char* bytes) {
  constexpr int kYearBase = 2000;
  m_Year = bytes[0] + kYearBase;
  m_Month = bytes[1];
  m_Day = bytes[2];
  m_Hour = bytes[3];
  m_Minute = bytes[4];
  m_Second = bytes[5];
}
