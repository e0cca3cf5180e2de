// The replay worker on real captures written by libpcap: what it hands to the glue and in
// which order, the pause gate and one-frame steps, turns, seeks, stop and the end of data;
// and the whole road through the real glue into the real Kaldor driver library.
#include "PlaybackWorker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <thread>

#include "Halverd.h"
#include "KaldorSweep.h"
#include "PlaybackFixtures.h"

namespace {

using playback::Player;
using playback::PlaybackWorker;

struct Fed {
  int tag;  // running number of a tagged packet, -1 otherwise
  int kind;
  int length;
  bool end;
  int step;
  bool allZero;
};

// Everything the worker reports, written on its thread and read on the test's.
class Recording {
 public:
  playback::PlaybackEvents events(std::function<void(unsigned char*, unsigned short, int, bool, int)> forward = {}) {
    playback::PlaybackEvents e;
    e.feed = [this, forward](unsigned char* data, unsigned short length, int kind, bool end, int step) {
      const bool zero = std::all_of(data, data + length, [](unsigned char c) { return c == 0; });
      {
        std::lock_guard<std::mutex> lock(m);
        fed.push_back({playfix::tagOf(data, length), kind, length, end, step, zero});
      }
      if (forward) forward(data, length, kind, end, step);
    };
    e.finish = [this](bool done) {
      std::lock_guard<std::mutex> lock(m);
      finishes.push_back(done);
    };
    e.progress = [this](std::int64_t, int frame) {
      std::lock_guard<std::mutex> lock(m);
      frames.push_back(frame);
    };
    e.showPcdFrame = [this](int index) {
      std::lock_guard<std::mutex> lock(m);
      shown.push_back(index);
    };
    e.mark = [this, forwardMark = markForward](playback::Mark mark, int frame, int direction) {
      {
        std::lock_guard<std::mutex> lock(m);
        marks.push_back({mark, fed.size(), frame});
      }
      if (forwardMark) forwardMark(mark, frame, direction);
    };
    return e;
  }
  template <typename T>
  T read(const T& member) {
    std::lock_guard<std::mutex> lock(m);
    return member;
  }
  std::vector<int> tags() {
    std::vector<int> out;
    for (const Fed& f : read(fed))
      if (f.tag >= 0) out.push_back(f.tag);
    return out;
  }
  // Packets and marks in the order the glue got them: a packet's tag, kDevice for a
  // device-information packet, or the mark's code (a FrameEnd's names its frame).
  std::vector<int> journal() {
    std::lock_guard<std::mutex> lock(m);
    std::vector<int> out;
    std::size_t nextMark = 0;
    for (std::size_t i = 0; i <= fed.size(); ++i) {
      for (; nextMark < marks.size() && marks[nextMark].at == i; ++nextMark)
        out.push_back(markCode(marks[nextMark].mark, marks[nextMark].frame));
      if (i == fed.size()) break;
      if (fed[i].kind == 1)
        out.push_back(kDevice);
      else if (fed[i].tag >= 0)
        out.push_back(fed[i].tag);
    }
    return out;
  }
  static constexpr int kDevice = -1;
  static constexpr int kJump = -100, kLeadIn = -101, kShow = -102, kFlush = -103;
  static constexpr int frameEnd(int frame) { return -200 - frame; }
  static int markCode(playback::Mark mark, int frame) {
    switch (mark) {
      case playback::Mark::LeadIn:
        return kLeadIn;
      case playback::Mark::Show:
        return kShow;
      case playback::Mark::Flush:
        return kFlush;
      case playback::Mark::FrameEnd:
        return frameEnd(frame);
      case playback::Mark::Jump:
        break;
    }
    return kJump;
  }

  std::function<void(playback::Mark, int, int)> markForward;  // where marks go on to, when set
  std::mutex m;
  std::vector<Fed> fed;
  struct MarkAt {
    playback::Mark mark;
    std::size_t at;  // after how many packets
    int frame;
  };
  std::vector<MarkAt> marks;
  std::vector<bool> finishes;
  std::vector<int> frames;
  std::vector<int> shown;
};

// Polls (with the Qt event loop when there is one); a generous bound, not a timing.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A capture written by libpcap and indexed for the player.
class OpenCapture {
 public:
  // With a glue, the frames end where that model's own driver ends them.
  OpenCapture(const std::vector<capfix::Bytes>& frames, int family = 0, Halverd* glue = nullptr,
              const std::string& model = "LidarType_Kaldor_v4_0") {
    rules.lidarFamily = family;
    rules.lidarType = model;
    capfix::writeCapture(path, frames);
    EXPECT_TRUE(file.open(path));
    std::unique_ptr<HalverdFrameCounter> counter = glue ? glue->newFrameCounter(model) : nullptr;
    if (glue) {
      EXPECT_TRUE(counter) << "LUMIVAR_DRIVER_DIR must hold the library of " << model;
    }
    const capture::FrameCutter cutter = counter ? capture::frameCutterOf(*counter) : capture::FrameCutter{};
    const capture::IndexResult result = family == capture::kReassembledFamily
                                            ? capture::buildReassembledIndex(file, index)
                                            : capture::buildIndex(file, rules, index, {}, counter ? &cutter : nullptr);
    EXPECT_EQ(result, capture::IndexResult::Completed);
  }
  playback::PlaybackJob job(Player player = Player::Capture) {
    playback::PlaybackJob j;
    j.player = player;
    j.file = &file;
    j.index = &index;
    j.rules = rules;
    return j;
  }

  capfix::ScratchDir dir;
  std::string path = dir.file("replay.pcap");
  capture::CaptureRules rules;
  capture::CaptureFile file;
  capture::CaptureIndex index;
};

constexpr int kFastest = 4;  // "2.0x"

std::vector<int> range(int from, int to) {  // from..to inclusive, either way
  std::vector<int> out;
  for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) out.push_back(i);
  return out;
}

TEST(PlaybackWorker, ReplaysEveryUsedRecordInOrderThenTheEndPacket) {
  std::vector<capfix::Bytes> frames = playfix::taggedFrames(4, 3);
  capfix::UdpFrame device;
  device.payload = capfix::devicePacket();
  frames.insert(frames.begin() + 4, device.build());
  capfix::UdpFrame ignored;
  ignored.payload = playfix::taggedPacket(99, true);
  ignored.destPort = 1234;
  frames.insert(frames.begin() + 2, ignored.build());
  OpenCapture cap(frames);
  ASSERT_EQ(cap.index.frameCount, 4);

  Recording rec;
  PlaybackWorker worker;
  worker.speedIndex = kFastest;
  worker.start(cap.job(), rec.events());
  ASSERT_TRUE(waitUntil([&] { return rec.read(rec.finishes).size() == 2; }));
  worker.stop();

  EXPECT_EQ(rec.read(rec.finishes), (std::vector<bool>{false, true}));
  EXPECT_EQ(rec.tags(), range(0, 11)) << "the first record is replayed too; port 1234 never";
  const std::vector<Fed> fed = rec.read(rec.fed);
  const auto device1 = std::find_if(fed.begin(), fed.end(), [](const Fed& f) { return f.kind == 1; });
  ASSERT_NE(device1, fed.end());
  EXPECT_EQ(device1->length, 1206);
  EXPECT_EQ(std::count_if(fed.begin(), fed.end(), [](const Fed& f) { return f.end; }), 1);
  const Fed& last = fed.back();
  EXPECT_TRUE(last.end && last.allZero && last.kind == 0 && last.step == 1);
  EXPECT_EQ(last.length, 1212);
  EXPECT_EQ(rec.read(rec.frames), range(1, 4));
  EXPECT_FALSE(worker.isActive());
  EXPECT_FALSE(worker.lastRunStopped());
}

// Waits until the worker rests at the gate with the given frame counted.
void expectAtGate(PlaybackWorker& worker, int frame) {
  ASSERT_TRUE(waitUntil([&] { return worker.isWaitingAtGate() && worker.currentFrame == frame; }))
      << "frame " << worker.currentFrame << ", waiting " << worker.isWaitingAtGate();
}

TEST(PlaybackWorker, PauseHoldsAtAFrameEndAndEachStepPlaysOneFrame) {
  OpenCapture cap(playfix::taggedFrames(8, 3));
  Recording rec;
  PlaybackWorker worker;
  worker.speedIndex = kFastest;
  worker.pause();
  worker.start(cap.job(), rec.events());
  expectAtGate(worker, 1);
  EXPECT_EQ(rec.tags(), range(0, 2)) << "held right after the packet that closed frame 1";

  for (int i = 0; i < 3; ++i) worker.releaseOnce();  // pressed faster than frames play
  expectAtGate(worker, 4);
  EXPECT_EQ(rec.tags(), range(0, 11));
  EXPECT_EQ(rec.read(rec.frames), range(1, 4));

  worker.resume();
  ASSERT_TRUE(waitUntil([&] { return !worker.isActive(); }));
  EXPECT_EQ(rec.tags(), range(0, 23));
}

// Every frame goes to the decoder in file order. A step back, or forward to a frame the
// decoder does not follow, first hands on the frame before it from where that one began,
// held back (with the last device packet before it, and a mark that the lead-in's first
// packet ended the frame before), then the frame itself.
TEST(PlaybackWorker, StepsPlayEveryFrameForwardAfterALeadInAndEndAtFrameZero) {
  std::vector<capfix::Bytes> records = playfix::taggedFrames(5, 3);
  capfix::UdpFrame device;
  device.payload = capfix::devicePacket();
  records.insert(records.begin(), device.build());
  OpenCapture cap(records);
  ASSERT_EQ(cap.index.frameCount, 5);
  Recording rec;
  PlaybackWorker worker;
  worker.speedIndex = kFastest;
  worker.pause();
  worker.start(cap.job(), rec.events());
  expectAtGate(worker, 1);
  constexpr int D = Recording::kDevice, J = Recording::kJump, L = Recording::kLeadIn, S = Recording::kShow;
  constexpr int E1 = Recording::frameEnd(1);
  struct Press {
    int direction;
    int frame;                  // the frame the counter names after it
    std::vector<int> journal;   // what the glue got for it
  };
  const Press presses[] = {
      {1, 2, {3, 4, 5}},
      {1, 3, {6, 7, 8}},
      {1, 4, {9, 10, 11}},
      {-1, 3, {L, 2, E1, D, 3, 4, 5, S, 6, 7, 8}},  // the device packet after the lead-in's first
      {-1, 2, {L, D, 0, 1, 2, S, 3, 4, 5}},
      {1, 3, {6, 7, 8}},
      {-1, 2, {L, D, 0, 1, 2, S, 3, 4, 5}},
      {-1, 1, {J, D, 0, 1, 2}},
  };
  EXPECT_EQ(rec.journal(), (std::vector<int>{J, D, 0, 1, 2}));
  for (const Press& press : presses) {
    SCOPED_TRACE(press.frame);
    const std::size_t before = rec.journal().size();
    worker.reqDirection = press.direction;
    worker.releaseOnce();
    expectAtGate(worker, press.frame);
    const std::vector<int> journal = rec.journal();
    EXPECT_EQ(std::vector<int>(journal.begin() + std::ptrdiff_t(before), journal.end()), press.journal);
  }
  worker.releaseOnce();  // back past the first frame
  ASSERT_TRUE(waitUntil([&] { return !worker.isActive(); }));
  EXPECT_EQ(rec.read(rec.frames), (std::vector<int>{1, 2, 3, 4, 3, 2, 3, 2, 1, 0}));
  EXPECT_EQ(worker.currentFrame, 0);
  EXPECT_TRUE(rec.read(rec.fed).back().end);
}

TEST(PlaybackWorker, ASeekPlaysTheTargetFrameAfterItsLeadIn) {
  constexpr int J = Recording::kJump, L = Recording::kLeadIn, S = Recording::kShow;
  constexpr int E2 = Recording::frameEnd(2), E6 = Recording::frameEnd(6);
  struct Row {
    int target;                 // slider value: the frame's index
    int frame;                  // the counter after the seek
    std::vector<int> journal;   // what the glue got for it
  };
  // 8 frames of 3 packets, held at frame 1. The slider's maximum (8) is held to the last frame.
  const Row rows[] = {
      {0, 1, {J, 0, 1, 2}},
      {1, 2, {3, 4, 5}},  // the frame after the one shown: the decoder follows on
      {3, 4, {L, 5, E2, 6, 7, 8, S, 9, 10, 11}},
      {7, 8, {L, 17, E6, 18, 19, 20, S, 21, 22, 23}},
      {8, 8, {L, 17, E6, 18, 19, 20, S, 21, 22, 23}},
      {-5, 1, {J, 0, 1, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    OpenCapture cap(playfix::taggedFrames(8, 3));
    Recording rec;
    PlaybackWorker worker;
    worker.speedIndex = kFastest;
    worker.pause();
    worker.start(cap.job(), rec.events());
    expectAtGate(worker, 1);
    const std::size_t before = rec.journal().size();
    worker.seekTarget = row.target;
    worker.isSeekPending = true;
    worker.releaseOnce();
    ASSERT_TRUE(waitUntil([&] { return rec.read(rec.frames).size() >= 2 && worker.isWaitingAtGate(); }));
    EXPECT_EQ(rec.read(rec.frames)[1], row.frame);
    const std::vector<int> journal = rec.journal();
    EXPECT_EQ(std::vector<int>(journal.begin() + std::ptrdiff_t(before), journal.end()), row.journal);
    worker.stop();
  }
}

TEST(PlaybackWorker, StopJoinsAWorkerAtTheGateOrInItsPauseAndStillEndsTheData) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "at the gate" : "sleeping between frames");
    OpenCapture cap(playfix::taggedFrames(50, 2));
    Recording rec;
    PlaybackWorker worker;
    worker.speedIndex = 0;  // the slowest pace: the worker spends its time between frames
    if (paused) worker.pause();
    worker.start(cap.job(), rec.events());
    if (paused) {
      expectAtGate(worker, 1);
    } else {
      ASSERT_TRUE(waitUntil([&] { return worker.currentFrame >= 1; }));
    }
    worker.stop();
    EXPECT_FALSE(worker.isActive());
    EXPECT_TRUE(worker.lastRunStopped());
    EXPECT_LT(worker.currentFrame, 50);
    const std::vector<Fed> fed = rec.read(rec.fed);
    ASSERT_FALSE(fed.empty());
    EXPECT_TRUE(fed.back().end);
    EXPECT_EQ(rec.read(rec.finishes), (std::vector<bool>{false, true}));
    worker.stop();  // a second stop, and the destructor's, are harmless
  }
}

TEST(PlaybackWorker, FramePacePerPlayerSpeedAndModel) {
  struct Row {
    Player player;
    int speed;
    const char* model;
    int ms;
  };
  const Row rows[] = {
      {Player::Capture, 0, "LidarType_Kaldor_v4_0", 160}, {Player::Capture, 2, "", 80},
      {Player::Capture, 4, "LidarType_Wixel", 10},        {Player::Capture, 4, "LidarType_Wixel_X", 40},
      {Player::Capture, 4, "XLidarType_Wixel", 40},       {Player::Capture, 1, "LidarType_Pavrik_B", 30},
      {Player::Capture, 3, "LidarType_Pavrik", 15},       {Player::Capture, 7, "LidarType_Pavrik", 20},
      {Player::Capture, -1, "", 80},                      {Player::Datagram, 0, "", 200},
      {Player::Datagram, 4, "LidarType_Wixel", 50},       {Player::Datagram, 9, "", 100},
      {Player::Pcd, 1, "", 120},                          {Player::Pcd, 4, "LidarType_Wixel", 40},
      {Player::Pcd, 5, "", 80},
  };
  for (const Row& r : rows)
    EXPECT_EQ(playback::frameDelayMs(r.player, r.speed, r.model), r.ms) << r.model << " speed " << r.speed;
}

TEST(PlaybackWorker, DatagramsOfFamilyFourAreReassembledAndHandedOnWhole) {
  std::vector<double> still(2000, 5.0);
  std::vector<double> wrapping(2000, 5.0);
  wrapping[999] = -20.0;  // an azimuth step from below -10 to above 2: a frame end
  std::vector<capfix::Bytes> frames;
  for (const auto* angles : {&still, &wrapping, &still})
    for (capfix::Bytes& f : capfix::fragmentFrames(capfix::datagram(*angles))) frames.push_back(std::move(f));
  OpenCapture cap(frames, capture::kReassembledFamily);
  ASSERT_EQ(cap.index.frameCount, 1);

  Recording rec;
  PlaybackWorker worker;
  worker.speedIndex = kFastest;
  worker.start(cap.job(Player::Datagram), rec.events());
  ASSERT_TRUE(waitUntil([&] { return !worker.isActive(); }));
  worker.stop();
  const std::vector<Fed> fed = rec.read(rec.fed);
  ASSERT_EQ(fed.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fed[std::size_t(i)].length, 56280);
    EXPECT_FALSE(fed[std::size_t(i)].end);
    EXPECT_EQ(fed[std::size_t(i)].step, 1);
  }
  EXPECT_TRUE(fed[3].end && fed[3].allZero);
  EXPECT_EQ(fed[3].length, 56280);
  EXPECT_EQ(rec.read(rec.frames), std::vector<int>{1});
}

TEST(PlaybackWorker, PcdFramesFollowSeeksAndTurnsAndEndAtEitherEdge) {
  struct Row {
    const char* name;
    int frames;
    int seekTo;      // applied while held after the first frame; -1 none
    int direction;   // asked for at the same time
    std::vector<int> shown;
  };
  const Row rows[] = {
      {"plain", 3, -1, 1, {0, 1, 2}},
      {"seek forward", 6, 4, 1, {0, 4, 5}},
      {"seek then back", 6, 2, -1, {0, 2, 1, 0}},
      {"seek past the end", 4, 9, 1, {0, 3}},
      {"back from the first", 4, -1, -1, {0}},
      {"no frames", 0, -1, 1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Recording rec;
    PlaybackWorker worker;
    worker.speedIndex = kFastest;
    playback::PlaybackJob job;
    job.player = Player::Pcd;
    job.pcdFrames = row.frames;
    if (row.frames > 0) worker.pause();
    worker.start(job, rec.events());
    if (row.frames > 0) {
      ASSERT_TRUE(waitUntil([&] { return worker.isWaitingAtGate(); }));
      if (row.seekTo >= 0) {
        worker.seekTarget = row.seekTo;
        worker.isSeekPending = true;
      }
      worker.reqDirection = row.direction;
      worker.resume();
    }
    ASSERT_TRUE(waitUntil([&] { return !worker.isActive(); }));
    worker.stop();
    EXPECT_EQ(rec.read(rec.shown), row.shown);
    EXPECT_EQ(rec.read(rec.finishes), std::vector<bool>{true});
    EXPECT_TRUE(rec.read(rec.fed).empty()) << "PCD frames bypass the glue";
  }
}

// A frame of the glue as the program receives it.
struct GlueFrame {
  std::size_t points;
  int partialFrames;
};

void ensureApplication() {
  static int argc = 1;
  static char name[] = "playback_worker_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

TEST(PlaybackWorker, CapturedKaldorPacketsBecomeFramesThroughTheRealGlueAndDriver) {
  ensureApplication();
  constexpr int kTurns = 4;
  Halverd glue;
  OpenCapture cap(playfix::kaldorTurns(kTurns), 0, &glue);
  // The driver splits at 90 degrees once 100 blocks are in: three frames, then the end of the
  // data hands on the part of the last turn after its split, a frame of its own.
  ASSERT_EQ(cap.index.frameCount, 4);
  EXPECT_TRUE(cap.index.lastFrameAtEnd);

  std::vector<GlueFrame> frames;
  QObject::connect(static_cast<HalverdFrameEmitter*>(glue.dataEmitter),
                   qOverload<pcl::PointCloud<PointInfo>::Ptr, pcl::PointCloud<PointInfo>::Ptr, int, QString>(
                       &HalverdFrameEmitter::SendLidarDataPrt),
                   [&](pcl::PointCloud<PointInfo>::Ptr frame, pcl::PointCloud<PointInfo>::Ptr, int partial, QString) {
                     frames.push_back({frame ? frame->size() : 0u, partial});
                   });
  int ends = 0;
  QObject::connect(&glue, &Halverd::offLineDataEnded, [&](qulonglong) { ++ends; });
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Kaldor_v4_0")) << "LUMIVAR_DRIVER_DIR must hold the Kaldor library";
  ASSERT_TRUE(glue.startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));

  Recording rec;
  PlaybackWorker worker;
  worker.speedIndex = kFastest;
  worker.start(cap.job(), rec.events([&glue](unsigned char* data, unsigned short length, int kind, bool end, int step) {
    glue.getOffLineData(data, length, static_cast<_LidarDataType>(kind), end, step);
  }));
  ASSERT_TRUE(waitUntil([&] { return !worker.isActive(); }));
  worker.stop();
  EXPECT_EQ(rec.read(rec.fed).size(), std::size_t(kTurns * playfix::kKaldorPacketsPerTurn + 1));
  EXPECT_EQ(rec.read(rec.frames), range(1, 4));

  // The end of the data comes after every frame of the run, and no frame twice.
  ASSERT_TRUE(waitUntil([&] { return ends == 1; }));
  EXPECT_FALSE(glue.offLineEndPending());
  glue.stoptRun();
  constexpr std::size_t kTurnPoints = 360 * kaldor_sweep::kRecordsPerBlock;  // one block a degree
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_GE(frames.front().points, kTurnPoints) << "the first frame runs from the start to its split";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].partialFrames, 1);
    if (i > 0 && i < 3) {
      EXPECT_EQ(frames[i].points, kTurnPoints) << i;
    }
  }
  EXPECT_GT(frames[3].points, 0u);
  EXPECT_LT(frames[3].points, kTurnPoints) << "the last turn from its split to the end of the data";
}

// A frame the glue handed on, with its place as the glue reports it.
struct PlacedFrame {
  pcl::PointCloud<PointInfo>::Ptr cloud;
  std::uint64_t jump = 0, jumpFrame = 0;
};

// Every jump of a replay into the real glue and Kaldor driver: each frame handed on after a
// seek, a step either way or a new run is, point for point, the frame forward play hands on
// with the number its place names.
TEST(PlaybackWorker, EveryFrameAfterAJumpIsTheFrameForwardPlayHandsOn) {
  ensureApplication();
  constexpr int kTurns = 8;
  struct Row {
    const char* name;
    int runs;  // runs played to the end of the data
    std::function<void(PlaybackWorker&)> drive;  // while held at frame 2 of the first run
  };
  const auto step = [](PlaybackWorker& worker, int direction, int frame) {
    worker.reqDirection = direction;
    worker.releaseOnce();
    expectAtGate(worker, frame);
  };
  const auto seek = [](PlaybackWorker& worker, int target) {
    worker.seekTarget = target;
    worker.isSeekPending = true;
    worker.releaseOnce();
    expectAtGate(worker, target + 1);
  };
  const Row rows[] = {
      {"play through", 1, [](PlaybackWorker&) {}},
      {"seek ahead", 1, [&](PlaybackWorker& worker) { seek(worker, 5); }},
      {"seek back", 1,
       [&](PlaybackWorker& worker) {
         step(worker, 1, 3);
         step(worker, 1, 4);
         seek(worker, 0);
         step(worker, 1, 2);
       }},
      {"step back and forward again", 1,
       [&](PlaybackWorker& worker) {
         step(worker, 1, 3);
         step(worker, 1, 4);
         step(worker, -1, 3);
         step(worker, -1, 2);
         step(worker, -1, 1);
         step(worker, 1, 2);
         step(worker, 1, 3);
         step(worker, 1, 4);
       }},
      {"played twice", 2, [](PlaybackWorker&) {}},
  };
  Halverd glue;
  OpenCapture cap(playfix::kaldorTurns(kTurns), 0, &glue);
  const int frameCount = cap.index.frameCount;
  ASSERT_GE(frameCount, kTurns);
  std::vector<PlacedFrame> frames;
  QObject::connect(static_cast<HalverdFrameEmitter*>(glue.dataEmitter),
                   qOverload<pcl::PointCloud<PointInfo>::Ptr, pcl::PointCloud<PointInfo>::Ptr, int, QString>(
                       &HalverdFrameEmitter::SendLidarDataPrt),
                   [&](pcl::PointCloud<PointInfo>::Ptr frame, pcl::PointCloud<PointInfo>::Ptr, int, QString) {
                     frames.push_back({frame});
                   });
  QObject::connect(&glue, &Halverd::offLineFrameShown, [&](qulonglong jump, qulonglong frame) {
    frames.back().jump = jump;
    frames.back().jumpFrame = frame;
  });
  int ends = 0;
  QObject::connect(&glue, &Halverd::offLineDataEnded, [&](qulonglong) { ++ends; });
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Kaldor_v4_0"));
  ASSERT_TRUE(glue.startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));
  const auto feed = [&glue](unsigned char* data, unsigned short length, int kind, bool end, int step) {
    glue.getOffLineData(data, length, static_cast<_LidarDataType>(kind), end, step);
  };
  std::mutex jumpsMutex;
  std::map<std::uint64_t, int> jumps;  // jump -> the frame handed on first after it
  const auto markForward = [&](playback::Mark mark, int frame, int) {
    std::lock_guard<std::mutex> lock(jumpsMutex);
    const std::uint64_t named = mark == playback::Mark::FrameEnd ? std::uint64_t(frame) : 0;
    const std::uint64_t jump = glue.dropOffLineFrame(static_cast<OffLineMark>(mark), named);
    if (jump > 0) jumps[jump] = frame;
  };

  // Forward play, once through: the frames every other road must hand on.
  std::vector<pcl::PointCloud<PointInfo>::Ptr> forward;
  {
    Recording rec;
    rec.markForward = markForward;
    PlaybackWorker worker;
    worker.speedIndex = kFastest;
    worker.start(cap.job(), rec.events(feed));
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }));
    for (const PlacedFrame& f : frames) forward.push_back(f.cloud);
    ASSERT_EQ(int(forward.size()), frameCount);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    frames.clear();
    ends = 0;
    Recording rec;
    rec.markForward = markForward;
    PlaybackWorker worker;
    worker.speedIndex = kFastest;
    for (int run = 0; run < row.runs; ++run) {
      if (run == 0) worker.pause();
      worker.start(cap.job(), rec.events(feed));
      if (run == 0) {
        expectAtGate(worker, 1);
        worker.releaseOnce();
        expectAtGate(worker, 2);
        row.drive(worker);
        worker.resume();
      }
      ASSERT_TRUE(waitUntil([&] { return ends == run + 1; }));
    }
    worker.stop();
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      std::lock_guard<std::mutex> lock(jumpsMutex);
      ASSERT_EQ(jumps.count(frames[i].jump), 1u) << frames[i].jump;
      ASSERT_GE(frames[i].jumpFrame, 1u);
      const int named = jumps[frames[i].jump] + int(frames[i].jumpFrame) - 1;
      ASSERT_GE(named, 1);
      ASSERT_LE(named, frameCount);
      EXPECT_EQ(playfix::pointDifference(*frames[i].cloud, *forward[std::size_t(named - 1)]), "") << "frame " << named;
    }
  }
  glue.stoptRun();
}

}  // namespace
