#include "PlaybackWorker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace playback {

namespace {

using Delays = std::array<int, kSpeedCount>;  // ms per frame, by speed index
constexpr Delays kCaptureDelays{160, 120, 80, 60, 40};
constexpr Delays kFastModelDelays{40, 30, 20, 15, 10};
constexpr Delays kDatagramDelays{200, 150, 100, 75, 50};
constexpr Delays kPcdDelays{160, 120, 80, 60, 40};
constexpr int kOtherSpeedSlot = 2;  // an unknown speed index plays at "1.0x"

// Models that send four times as many frames; the key must match exactly.
constexpr const char* kFastModels[] = {"LidarType_Pavrik", "LidarType_Pavrik_B", "LidarType_Wixel"};

int pick(const Delays& delays, int speedIndex) {
  return speedIndex >= 0 && speedIndex < kSpeedCount ? delays[std::size_t(speedIndex)] : delays[kOtherSpeedSlot];
}

}  // namespace

int frameDelayMs(Player player, int speedIndex, const std::string& lidarType) {
  switch (player) {
    case Player::Datagram:
      return pick(kDatagramDelays, speedIndex);
    case Player::Pcd:
      return pick(kPcdDelays, speedIndex);
    case Player::Capture:
      break;
  }
  for (const char* key : kFastModels)
    if (lidarType == key) return pick(kFastModelDelays, speedIndex);
  return pick(kCaptureDelays, speedIndex);
}

PlaybackWorker::~PlaybackWorker() { stop(); }

void PlaybackWorker::start(const PlaybackJob& job, PlaybackEvents events) {
  stop();
  mJob = job;
  mEvents = std::move(events);
  {
    std::lock_guard<std::mutex> lock(mGateMutex);
    mReleases = 0;
    mWaiting = false;
  }
  isStopRequested = false;
  isSeekPending = false;
  reqDirection = 1;
  curDirection = 1;
  currentFrame = 0;
  mStoppedByRequest = false;
  mActive = true;
  mThread = std::thread(&PlaybackWorker::run, this);
}

void PlaybackWorker::stop() {
  isStopRequested = true;
  {
    // Under the gate's mutex, so a worker about to wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mGateMutex);
    mGate.notify_all();
  }
  if (mThread.joinable()) mThread.join();
}

void PlaybackWorker::pause() {
  std::lock_guard<std::mutex> lock(mGateMutex);
  isPaused = true;
  mReleases = 0;
}

void PlaybackWorker::resume() {
  std::lock_guard<std::mutex> lock(mGateMutex);
  isPaused = false;
  mReleases = 0;
  mGate.notify_all();
}

void PlaybackWorker::releaseOnce() {
  std::lock_guard<std::mutex> lock(mGateMutex);
  ++mReleases;
  mGate.notify_all();
}

bool PlaybackWorker::isWaitingAtGate() const {
  std::lock_guard<std::mutex> lock(mGateMutex);
  return mWaiting;
}

void PlaybackWorker::waitAtGate() {
  std::unique_lock<std::mutex> lock(mGateMutex);
  mWaiting = true;
  mGate.wait(lock, [this] { return mReleases > 0 || !isPaused || isStopRequested; });
  if (mReleases > 0) --mReleases;
  mWaiting = false;
}

void PlaybackWorker::sleepFrame(Player player) {
  const int ms = frameDelayMs(player, speedIndex, mJob.rules.lidarType);
  std::unique_lock<std::mutex> lock(mGateMutex);
  // A stop ends the pause at once; gate releases do not.
  mGate.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isStopRequested.load(); });
}

void PlaybackWorker::sendEnd(std::size_t length) {
  std::vector<unsigned char> zeros(length, 0);
  mEvents.feed(zeros.data(), static_cast<unsigned short>(length), 0, true, 1);
}

int PlaybackWorker::fedFrame() const {
  // Frame k is counted at its end seen forward, where a backward walk starts it.
  return curDirection > 0 ? currentFrame + 1 : currentFrame.load();
}

void PlaybackWorker::dropFrame(int nextFrame) {
  if (mEvents.mark) mEvents.mark(Mark::Jump, nextFrame, curDirection.load());
}

void PlaybackWorker::sendMark(Mark mark, int nextFrame) {
  if (mEvents.mark) mEvents.mark(mark, nextFrame, 1);
}

void PlaybackWorker::run() {
  switch (mJob.player) {
    case Player::Capture:
      playPcapPackets();
      break;
    case Player::Datagram:
      playReassembledPackets();
      break;
    case Player::Pcd:
      playPcdFrames();
      break;
  }
  mStoppedByRequest = isStopRequested.load();
  // Before the finish: its receiver may start the next run at once.
  mActive = false;
  mEvents.finish(true);
}

std::int64_t PlaybackWorker::frameEnd(bool& isSkipFrame, std::int64_t next, std::int64_t position) {
  if (isSkipFrame) {
    // The frame that was cut by the turn is not counted, and what the decoder holds of it
    // (from before the turn, or handed on while skipping) goes.
    isSkipFrame = false;
    dropFrame(fedFrame());
  } else {
    const int frame = std::max(0, currentFrame.load() + curDirection.load());
    currentFrame = frame;
    mEvents.progress(position, frame);
    if (isPaused) waitAtGate();
  }
  const int wanted = reqDirection.load() < 0 ? -1 : 1;
  if (wanted != curDirection.load()) {
    isSkipFrame = true;
    curDirection = wanted;
    dropFrame(fedFrame());  // the frame built before the turn ends here, unfinished
  }
  if (isSeekPending.exchange(false)) {
    const capture::CaptureIndex& index = *mJob.index;
    // The slider reaches the frame count, one past the last frame end: held to the last.
    const int target = std::clamp(seekTarget.load(), 0, std::max(0, index.frameCount - 1));
    const int frame = index.frameCount > 0 ? target + 1 : 0;
    currentFrame = frame;
    mEvents.progress(position, frame);
    next = index.seekRecordForFrame(target);
    dropFrame(fedFrame());
  }
  sleepFrame(mJob.player);
  return next;
}

void PlaybackWorker::reachedStart(std::int64_t next, std::int64_t position) {
  // A backward walk that ran out of records is back at frame 0, frame end or not.
  if (isStopRequested || curDirection > 0 || next > 0 || currentFrame == 0) return;
  currentFrame = 0;
  mEvents.progress(position, 0);
}

namespace {

// The next record in the direction in force, or false at the end of the walk. next is the
// record a forward walk reads next; a backward walk reads the one before it.
bool stepCursor(int direction, std::int64_t records, std::int64_t& next, std::int64_t& cursor) {
  if (direction > 0) {
    if (next >= records) return false;
    cursor = next++;
  } else {
    if (next <= 0) return false;
    cursor = --next;
  }
  return true;
}

}  // namespace

void PlaybackWorker::walkRecords(std::size_t recordBytes, std::size_t endLength,
                                 const std::function<void(const capture::CaptureRecord&, std::int64_t&)>& onRecord) {
  capture::CaptureFile& file = *mJob.file;
  const std::vector<std::int64_t>& positions = mJob.index->dataPositionsPerPacket;
  const auto records = static_cast<std::int64_t>(positions.size());
  capture::CaptureRecord record(recordBytes);
  mEvents.finish(false);
  // A new run (a restart, a loop) starts from an empty frame, whatever the last run left.
  dropFrame(fedFrame());

  std::int64_t next = 0;
  std::int64_t cursor = 0;
  while (!isStopRequested && stepCursor(curDirection, records, next, cursor)) {
    if (file.readRecordAt(positions[std::size_t(cursor)], record) != capture::ReadStatus::Record) continue;
    onRecord(record, next);
  }
  reachedStart(next, file.position());
  // A stop is no end of the data: the frame it cut is not handed on as the last one.
  if (isStopRequested) dropFrame(fedFrame());
  sendEnd(endLength);
}

bool PlaybackWorker::feedRecords(std::int64_t first, std::int64_t last) {
  capture::CaptureFile& file = *mJob.file;
  const std::vector<std::int64_t>& positions = mJob.index->dataPositionsPerPacket;
  last = std::min<std::int64_t>(last, std::int64_t(positions.size()) - 1);
  for (std::int64_t r = std::max<std::int64_t>(first, 0); r <= last; ++r) {
    if (isStopRequested) return false;
    if (file.readRecordAt(positions[std::size_t(r)], mRecord) != capture::ReadStatus::Record) continue;
    if (!capture::locatePayload(mRecord, mJob.rules, mPayload)) continue;
    mEvents.feed(mPayload.bytes.data(), static_cast<unsigned short>(mPayload.handedLength()), mPayload.packetKind(),
                 false, 1);
  }
  return !isStopRequested;
}

bool PlaybackWorker::playFrame(int frame, bool followsShown, std::int64_t& next) {
  const capture::CaptureIndex& index = *mJob.index;
  if (!followsShown) {
    if (frame == 1) {
      sendMark(Mark::Jump, 1);
      next = 0;
    } else {
      // The decoder builds frame f from the packet that ended frame f - 1 on, with what the
      // packets before it left (the previous azimuth and time, a split angle): frame f - 1 is
      // decoded first, from where it began, and held back. The decoder starts afresh there, so
      // the last device packet before the lead-in follows its first packet, as one that came
      // earlier in the file would have found the decoder running. Nor can a decoder that
      // begins with that packet know that a frame ended in it (a count of blocks or markers
      // since the last cut): the FrameEnd mark says so.
      const std::int64_t leadFrom = frame >= 3 ? index.frameEndRecord(frame - 3) : 0;
      const std::int64_t leadTo = index.frameEndRecord(frame - 2);
      sendMark(Mark::LeadIn, frame);
      const std::int64_t device = index.lastDeviceRecordBefore(leadFrom);
      if (!feedRecords(leadFrom, leadFrom)) return false;
      if (frame >= 3) sendMark(Mark::FrameEnd, index.framesEndedBy(leadFrom));
      if (device >= 0 && !feedRecords(device, device)) return false;
      if (!feedRecords(leadFrom + 1, leadTo)) return false;
      sendMark(Mark::Show);
      next = leadTo + 1;
    }
  }
  const std::int64_t last = index.frameEndRecord(frame - 1);
  if (!feedRecords(next, last)) return false;
  next = last + 1;
  // The last part-turn is handed on by the end of the data, which a pause would hold back.
  if (index.lastFrameAtEnd && frame == index.frameCount) sendMark(Mark::Flush);
  return true;
}

void PlaybackWorker::playPcapPackets() {
  // Every frame is handed to the decoder in file order, as forward play builds it: a step
  // back or a seek jumps to the frame's start instead of walking the packets backwards.
  const capture::CaptureIndex& index = *mJob.index;
  const int frames = index.frameCount;
  mEvents.finish(false);
  int shown = 0;            // the frame on screen, from 1
  bool decoderFollows = false;  // the decoder holds what forward play holds after frame `shown`
  std::int64_t next = 0;    // the record after the last one fed
  while (!isStopRequested) {
    int frame = curDirection > 0 ? shown + 1 : shown - 1;
    if (isSeekPending.exchange(false)) {
      // The slider reaches the frame count, one past the last frame's index: held to the last.
      frame = std::clamp(seekTarget.load(), 0, std::max(0, frames - 1)) + 1;
    }
    if (frame > frames) break;  // the end of the data
    if (frame < 1) {
      // A backward walk that ran out of frames is back at frame 0.
      currentFrame = 0;
      mEvents.progress(mJob.file->position(), 0);
      break;
    }
    if (!playFrame(frame, decoderFollows && frame == shown + 1, next)) break;
    shown = frame;
    decoderFollows = true;
    currentFrame = shown;
    mEvents.progress(mJob.file->position(), shown);
    if (isPaused) waitAtGate();
    curDirection = reqDirection.load() < 0 ? -1 : 1;
    sleepFrame(mJob.player);
  }
  // What the decoder built after the last frame shown is no frame of the replay: a stop or a
  // walk back past the start must not hand it on as the data's last part-turn (that one, when
  // the data has it, was handed on as the last frame).
  sendMark(Mark::Jump, shown + 1);
  sendEnd(std::size_t(capture::kEndPacketLength));
}

void PlaybackWorker::playReassembledPackets() {
  capture::DatagramAssembler assembler;
  std::vector<unsigned char> datagram(capture::kDatagramBytes);
  bool isSkipFrame = false;
  const auto onRecord = [&](const capture::CaptureRecord& record, std::int64_t& next) {
    if (!assembler.add(record)) return;
    std::memcpy(datagram.data(), assembler.datagram(), datagram.size());
    // Whole datagrams are always handed on, also while a cut frame is skipped.
    mEvents.feed(datagram.data(), static_cast<unsigned short>(datagram.size()), 0, false, curDirection);
    if (capture::datagramEndsFrame(datagram.data())) next = frameEnd(isSkipFrame, next, mJob.file->position());
    // After the frame end: a turn there changes the direction the assembler walks in.
    assembler.restart(curDirection);
  };
  walkRecords(capture::kDatagramBytes, capture::kDatagramBytes, onRecord);
}

void PlaybackWorker::playPcdFrames() {
  const int frames = mJob.pcdFrames;
  if (frames <= 0) return;
  int i = 0;
  while (true) {
    if (isSeekPending.exchange(false)) i = std::clamp(seekTarget.load(), 0, frames - 1);
    if (isStopRequested) break;
    mEvents.showPcdFrame(i);
    currentFrame = i;
    mEvents.progress(0, i);
    sleepFrame(Player::Pcd);
    if (isPaused) waitAtGate();
    const int direction = reqDirection.load() < 0 ? -1 : 1;
    curDirection = direction;
    // A seek asked for meanwhile goes first, even at an edge.
    if (!isSeekPending && (i == frames - 1 || (i == 0 && direction < 0))) break;
    i += direction;
  }
}

}  // namespace playback
