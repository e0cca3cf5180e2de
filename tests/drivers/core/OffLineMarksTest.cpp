// Replayed data and its marks through every driver library's C entry, as the glue drives
// them: the end of the data, jumps, a restart queued behind an end, and lead-ins. The
// frames are compared with forward decoding of the same packets, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FrameRecorder.h"
#include "KaldorPacketBuilder.h"
#include "LidarDriverInterface.h"
#include "LoadedDriver.h"
#include "PacketStreams.h"

using namespace std::chrono_literals;

namespace {

using Packets = std::vector<std::vector<unsigned char>>;
using Digests = std::vector<std::uint64_t>;

struct Family {
  const char* name;
  const char* library;
  std::function<Packets()> packets;  // at least five frames
  std::function<void(ILidarDriver&)> setUp = [](ILidarDriver&) {};
  // Frames a seek leads in to (1-based, from 2).
  std::vector<std::size_t> leadInFrames = {2, 4};
};

// Holds the decode thread inside its first frame callback until the test opens it.
class Gate {
public:
  void pass() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Entered = true;
    m_Changed.notify_all();
    m_Changed.wait_for(lock, 60s, [&] { return m_Open; });
  }
  bool waitEntered() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, 20s, [&] { return m_Entered; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Open = true;
    m_Changed.notify_all();
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_Entered = false, m_Open = false;
};

// What a driver hands on, in order: frames, the end status, and the clouds the end hands again.
class Collector {
public:
  struct Event {
    enum Kind { Frame, End, EndClouds } kind;
    ILidarDriver::CloudPtr cloud;
    std::uint64_t digest = 0;
  };

  ILidarDriver::TwoCloudFn onFrame = [this](ILidarDriver::CloudPtr cloud, ILidarDriver::CloudPtr, int, int, int,
                                            int) {
    if (Gate* gate = m_Gate) {
      m_Gate = nullptr;
      gate->pass();
    }
    const std::uint64_t digest = frame_test::digest(*cloud);
    std::lock_guard<std::mutex> lock(m_Mutex);
    const bool endClouds = !m_Events.empty() && m_Events.back().kind == Event::End;
    m_Events.push_back({endClouds ? Event::EndClouds : Event::Frame, cloud, digest});
    m_Changed.notify_all();
  };
  ILidarDriver::VectorFn onVector = [this](std::vector<_MuchLidarData>, int status) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (status == 2) m_Events.push_back({Event::End, nullptr, 0});
    m_Changed.notify_all();
  };

  // Set before the first packet: the first frame waits there.
  void holdFirstFrameAt(Gate& gate) { m_Gate = &gate; }

  // n ends, each with its clouds handed again.
  bool waitForEnds(int n) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, 60s, [&] {
      int done = 0;
      for (const Event& e : m_Events) done += e.kind == Event::EndClouds;
      return done >= n;
    });
  }

  // The frames of each run, the run closed by its end: the end status once every frame of the
  // run is handed on, then the clouds last handed on again (empty ones before any frame).
  ::testing::AssertionResult runs(std::vector<Digests>& out) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    out.clear();
    Digests run;
    ILidarDriver::CloudPtr last;
    for (std::size_t i = 0; i < m_Events.size(); ++i) {
      const Event& e = m_Events[i];
      if (e.kind == Event::Frame) {
        run.push_back(e.digest);
        last = e.cloud;
      } else if (e.kind == Event::End) {
        if (i + 1 == m_Events.size() || m_Events[i + 1].kind != Event::EndClouds)
          return ::testing::AssertionFailure() << "end " << out.size() + 1 << " hands no clouds after it";
        const ILidarDriver::CloudPtr& again = m_Events[i + 1].cloud;
        if (last ? again != last : !again->empty())
          return ::testing::AssertionFailure() << "end " << out.size() + 1 << " hands other clouds than the last frame's";
        out.push_back(run);
        run.clear();
      }
    }
    if (!run.empty()) return ::testing::AssertionFailure() << run.size() << " frames after the last end";
    return ::testing::AssertionSuccess();
  }

private:
  Gate* m_Gate = nullptr;  // decode thread, set before it starts
  mutable std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Event> m_Events;
};

// A driver fed as the glue feeds it on a replay.
class Replay {
public:
  explicit Replay(const Family& family) : m_Driver(family.library) {
    if (!m_Driver) return;
    family.setUp(*m_Driver.get());
    m_Driver->SetTwoCloudCallback(&collector.onFrame);
    m_Driver->SetVectorCallback(&collector.onVector);
  }
  explicit operator bool() const { return static_cast<bool>(m_Driver); }
  // Packets [from, to).
  void feed(Packets& packets, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < packets.size(); ++i)
      m_Driver->setOffLineData(packets[i].data(), static_cast<unsigned short>(packets[i].size()), LidarDataType_Point,
                               false, 1);
  }
  void mark(OffLineMark mark, std::uint64_t frame = 0) { m_Driver->dropOffLineFrame(mark, frame); }
  void end() { m_Driver->setOffLineData(nullptr, 0, LidarDataType_Point, true, 1); }

  Collector collector;  // before the driver: it outlives the decode thread

private:
  LoadedDriver m_Driver;
};

// Forward decoding of packets [0, count) on the caller's thread, as a capture's index does it:
// the frames, and for each the packet that ended it (count for the last part-frame).
struct Indexed {
  Digests frames;
  std::vector<std::size_t> ends;
};

Indexed indexFrames(const Family& family, const Packets& packets, std::size_t count) {
  Indexed out;
  ILidarDriver::TwoCloudFn onFrame = [&](ILidarDriver::CloudPtr cloud, ILidarDriver::CloudPtr, int, int, int, int) {
    out.frames.push_back(frame_test::digest(*cloud));
  };
  LoadedDriver driver(family.library);
  if (!driver) return out;
  family.setUp(*driver.get());
  driver->SetTwoCloudCallback(&onFrame);
  for (std::size_t i = 0; i < count; ++i) {
    const int handed = driver->decodeOffLineNow(packets[i].data(), static_cast<unsigned short>(packets[i].size()),
                                                LidarDataType_Point);
    out.ends.insert(out.ends.end(), static_cast<std::size_t>(std::max(handed, 0)), i);
  }
  if (driver->endOffLineNow()) out.ends.push_back(count);
  return out;
}

Digests concat(Digests a, const Digests& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Digests slice(const Digests& d, std::size_t from, std::size_t to) {
  return Digests(d.begin() + static_cast<std::ptrdiff_t>(from), d.begin() + static_cast<std::ptrdiff_t>(to));
}

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

// Ulmeth keeping only the sweep after marker byte 0: frames from every other sweep.
Packets alternateMarkerBytes(Packets packets, int packetsPerSweep) {
  const std::size_t at = (eight_byte::kSingleRecords - 1) * eight_byte::kSingleRecordBytes + eight_byte::kMarkerByteOffset;
  for (std::size_t n = packetsPerSweep - 1, sweep = 0; n < packets.size(); n += packetsPerSweep, ++sweep)
    packets[n][at] = static_cast<unsigned char>(sweep % 2);
  return packets;
}

const Family kFamilies[] = {
    {"Kaldor", "LidarDriverKaldor", [] { return kaldor_test::rotationPackets(32, kaldor_test::kSingle, 150, 120); }},
    {"Sembrel", "LidarDriverSembrel", [] { return single_model_test::sevenByteRun(false, 32, true, 6, 8); }},
    {"SembrelWide", "LidarDriverSembrelWide", [] { return single_model_test::sevenByteRun(false, 32, true, 6, 8); }},
    {"Hestin", "LidarDriverHestin", [] { return single_model_test::sevenByteRun(false, 128, false, 6, 8); }},
    {"Yorbek", "LidarDriverYorbek", [] { return single_model_test::sevenByteRun(true, 3, false, 6, 8); }},
    {"Drovik", "LidarDriverDrovik", [] { return single_model_test::sevenByteRun(false, 256, false, 6, 8); }},
    {"Ulmeth", "LidarDriverUlmeth", [] { return single_model_test::mirrorRun(false, 6, 8); }},
    {"UlmethAfterMarker0", "LidarDriverUlmeth",
     [] { return alternateMarkerBytes(single_model_test::mirrorRun(false, 12, 8), 8); },
     [](ILidarDriver& d) { d.SetXandrilLineSetParam(2); }},
    {"Coravel", "LidarDriverCoravel", [] { return single_model_test::mirrorRun(true, 6, 8); }},
    {"Fenwyr", "LidarDriverFenwyr", [] { return single_model_test::wedgeRun(false, 6, 8); }},
    {"Tiskar", "LidarDriverTiskar",
     [] {
       Packets once = single_model_test::tiskarRun(false, 2), twice = once;
       twice.insert(twice.end(), once.begin(), once.end());
       return twice;
     },
     [](ILidarDriver&) {}, {2, 4, 8}},
};

// A family's packets with their forward decoding: frame k of the replay ends while packet
// ends[k] is read.
class OffLineMarks : public ::testing::TestWithParam<Family> {
protected:
  void SetUp() override {
    packets = GetParam().packets();
    full = indexFrames(GetParam(), packets, packets.size());
    ASSERT_GE(full.frames.size(), 5u);
    ASSERT_EQ(full.ends.size(), full.frames.size());
    // Forward decoding on the decode thread gives the index's frames.
    Replay forward(GetParam());
    ASSERT_TRUE(forward);
    forward.feed(packets, 0, packets.size());
    forward.end();
    ASSERT_TRUE(forward.collector.waitForEnds(1));
    std::vector<Digests> runs;
    ASSERT_TRUE(forward.collector.runs(runs));
    ASSERT_EQ(runs, std::vector<Digests>{full.frames});
  }
  // A packet count that stops inside frame k (0-based), short of the packet that ends it.
  std::size_t insideFrame(std::size_t k) const { return full.ends[k] - 1; }
  // The frames that packets [0, count) complete.
  std::size_t framesDoneBefore(std::size_t count) const {
    std::size_t n = 0;
    while (n < full.ends.size() && full.ends[n] < count) ++n;
    return n;
  }

  Packets packets;
  Indexed full;
};

// The data ends inside a frame, or just after one ends: its last part-frame, if it holds
// points, is handed on once, before the end; a Flush just before the end hands it on then,
// and the end not again.
TEST_P(OffLineMarks, TheLastPartFrameIsHandedOnOnceBeforeTheEnd) {
  const struct {
    const char* name;
    std::size_t packets;
    bool flush;
  } cases[] = {
      {"ends inside a frame", insideFrame(2), false},
      {"ends just after a frame", full.ends[2] + 1, false},
      {"flushed, then ends", insideFrame(2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Indexed expected = indexFrames(GetParam(), packets, c.packets);
    if (c.packets == insideFrame(2)) {
      ASSERT_EQ(expected.frames.size(), framesDoneBefore(c.packets) + 1) << "a part-frame with points";
    }
    Replay replay(GetParam());
    replay.feed(packets, 0, c.packets);
    if (c.flush) replay.mark(OffLineMark_Flush);
    replay.end();
    ASSERT_TRUE(replay.collector.waitForEnds(1));
    std::vector<Digests> runs;
    ASSERT_TRUE(replay.collector.runs(runs));
    EXPECT_EQ(runs, std::vector<Digests>{expected.frames});
  }
}

// A jump between packets drops the half-built frame: after it, the packets from the start
// give forward decoding's frames, the first of them holding nothing of before the jump.
TEST_P(OffLineMarks, AJumpDropsTheHalfBuiltFrame) {
  for (std::size_t cut : {insideFrame(2), full.ends[2] + 2}) {
    SCOPED_TRACE(testing::Message() << "jump after " << cut << " packets");
    Replay replay(GetParam());
    replay.feed(packets, 0, cut);
    replay.mark(OffLineMark_Jump);
    replay.feed(packets, 0, packets.size());
    replay.end();
    ASSERT_TRUE(replay.collector.waitForEnds(1));
    std::vector<Digests> runs;
    ASSERT_TRUE(replay.collector.runs(runs));
    EXPECT_EQ(runs, std::vector<Digests>{concat(slice(full.frames, 0, framesDoneBefore(cut)), full.frames)});
  }
}

// A restart queued before the decoder has reached the end of the run before it: that run's
// frames, then its end, then the next run's frames as forward decoding gives them.
TEST_P(OffLineMarks, ARestartQueuedBehindAnEnd) {
  const std::size_t cut = insideFrame(2);
  Gate gate;
  Replay replay(GetParam());
  replay.collector.holdFirstFrameAt(gate);
  struct Opener {
    Gate& gate;
    ~Opener() { gate.open(); }  // before the driver goes, whatever fails
  } opener{gate};
  replay.feed(packets, 0, cut);
  ASSERT_TRUE(gate.waitEntered());
  replay.end();
  replay.mark(OffLineMark_Jump);
  replay.feed(packets, 0, packets.size());
  replay.end();
  gate.open();
  ASSERT_TRUE(replay.collector.waitForEnds(2));
  std::vector<Digests> runs;
  ASSERT_TRUE(replay.collector.runs(runs));
  EXPECT_EQ(runs, (std::vector<Digests>{indexFrames(GetParam(), packets, cut).frames, full.frames}));
}

// A seek as the replay makes it: a lead-in from the packet that ended frame f - 2 (marked as
// having ended it) to the one that ended frame f - 1, held back, then Show and frame f's
// packets. The lead-in hands on nothing, and frame f and those after it are forward
// decoding's.
TEST_P(OffLineMarks, ALeadInHandsOnNothingAndSetsUpTheFrameAfterIt) {
  for (std::size_t f : GetParam().leadInFrames) {  // 1-based, as the replay counts
    SCOPED_TRACE(testing::Message() << "frame " << f);
    const std::size_t cut = insideFrame(1);
    const std::size_t leadFrom = f >= 3 ? full.ends[f - 3] : 0, leadTo = full.ends[f - 2];
    Replay replay(GetParam());
    replay.feed(packets, 0, cut);  // a half-built frame, which the lead-in drops
    replay.mark(OffLineMark_LeadIn);
    replay.feed(packets, leadFrom, leadFrom + 1);
    if (f >= 3) replay.mark(OffLineMark_FrameEnd, f - 2);
    replay.feed(packets, leadFrom + 1, leadTo + 1);
    replay.mark(OffLineMark_Show);
    replay.feed(packets, leadTo + 1, packets.size());
    replay.end();
    ASSERT_TRUE(replay.collector.waitForEnds(1));
    std::vector<Digests> runs;
    ASSERT_TRUE(replay.collector.runs(runs));
    EXPECT_EQ(runs, std::vector<Digests>{concat(slice(full.frames, 0, framesDoneBefore(cut)),
                                                slice(full.frames, f - 1, full.frames.size()))});
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, OffLineMarks, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
