// The glue over real driver libraries: the core's test driver libraries, placed under the
// names of two model libraries, decode replayed packets into frames.
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DriverCatalog.h"
#include "GlueTestSupport.h"
#include "KaldorPacketBuilder.h"

using gluetest::Recorder;
using gluetest::waitFor;

namespace {

// Test decoder packet: byte 8 point count, byte 9 packet second, byte 16 + i distance (m).
std::vector<unsigned char> testPacket(int points, int second) {
  std::vector<unsigned char> bytes(1212, 0);
  bytes[8] = static_cast<unsigned char>(points);
  bytes[9] = static_cast<unsigned char>(second);
  for (int i = 0; i < points; ++i) bytes[16 + i] = 3;
  return bytes;
}

class RealDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    gluetest::application();
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString();
    ASSERT_EQ(::symlink(TEST_DRIVER_ALPHA, (d + "/libLidarDriverUlmeth.so").c_str()), 0);
    ASSERT_EQ(::symlink(TEST_DRIVER_BETA, (d + "/libLidarDriverCoravel.so").c_str()), 0);
    ::setenv("LUMIVAR_DRIVER_DIR", d.c_str(), 1);
  }
  void feed(Halverd& glue, int packets, int points) {
    for (int n = 0; n < packets; ++n) {
      std::vector<unsigned char> p = testPacket(points, n);
      glue.getOffLineData(p.data(), static_cast<unsigned short>(p.size()), LidarDataType_Point, false, 1);
    }
  }
  QTemporaryDir dir;
};

TEST_F(RealDriverTest, ReplayedPacketsBecomeFramesWithTheKeptSettings) {
  Halverd glue;
  Recorder rec;
  ASSERT_TRUE(rec.attach(glue));
  glue.onSelectRange(true, 2.5f, -1.f, -1.f, 3.5f, 1.f, 1.f);  // before any driver: every point (x = 3 m)
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Ulmeth"));
  int channels[256];
  std::fill(std::begin(channels), std::end(channels), 1);
  channels[1] = 0;
  glue.onChannelSelection(channels);

  // A reconnect to the same model: a new driver with every kept setting.
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Ulmeth"));
  ASSERT_TRUE(glue.startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));
  feed(glue, 3, 4);
  std::vector<unsigned char> end(1212, 0);
  glue.getOffLineData(end.data(), 1212, LidarDataType_Point, true, 1);
  ASSERT_TRUE(waitFor([&] { return rec.frames.size() == 3; }));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(rec.frames[i].onOwnThread);
    EXPECT_EQ(rec.frames[i].points, 3u) << "channel 1 dropped by the kept selection";
    EXPECT_EQ(rec.frames[i].selected, 3u);
    EXPECT_EQ(rec.frames[i].partialFrames, 1);
  }
  // Per-second time texts are debug entries; too few points in a frame is an error.
  ASSERT_TRUE(waitFor([&] { return rec.logged("LidarType_Ulmeth: Data error!", 0); }));
  EXPECT_TRUE(rec.logged("(code 50)", 99));
  // The driver marks the end of the data by handing the last frame again: no new frame. A
  // packet fed after the end is decoded after that mark: its frame is the next one shown.
  feed(glue, 1, 5);
  ASSERT_TRUE(waitFor([&] { return rec.frames.size() >= 4; }));
  ASSERT_EQ(rec.frames.size(), 4u);
  EXPECT_EQ(rec.frames[3].points, 4u) << "the frame after the end";

  // Another model keeps the box but not the first model's channel numbering.
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Coravel"));
  ASSERT_TRUE(glue.startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));
  feed(glue, 1, 6);
  ASSERT_TRUE(waitFor([&] { return rec.frames.size() == 5; }));
  EXPECT_EQ(rec.frames[4].points, 6u);
  EXPECT_EQ(rec.frames[4].selected, 6u);
}

TEST_F(RealDriverTest, DestroyingTheGlueWhileTheDriverDecodes) {
  auto glue = std::make_unique<Halverd>();
  Recorder rec;
  ASSERT_TRUE(rec.attach(*glue));
  ASSERT_TRUE(glue->initClassLidarType("LidarType_Ulmeth"));
  glue->startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true);
  feed(*glue, 200, 8);
  glue.reset();  // packets still queued in the driver
  const std::size_t delivered = rec.frames.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(rec.frames.size(), delivered);
}

// The real Kaldor driver library replaying turns of one sub-model, a frame a turn, to a glue
// whose thread delivers only when the test runs its event loop.
class KaldorReplay : public ::testing::Test {
protected:
  static constexpr const char* kKey = "LidarType_Kaldor_v4_0";

  void SetUp() override {
    gluetest::application();
    ::setenv("LUMIVAR_DRIVER_DIR", LUMIVAR_BIN_DIR, 1);
    glue = std::make_unique<Halverd>();
    ASSERT_TRUE(rec.attach(*glue));
    auto* emitter = static_cast<HalverdFrameEmitter*>(glue->dataEmitter);
    QObject::connect(emitter,
                     qOverload<pcl::PointCloud<PointInfo>::Ptr, pcl::PointCloud<PointInfo>::Ptr, int, QString>(
                         &HalverdFrameEmitter::SendLidarDataPrt),
                     &rec, [this](pcl::PointCloud<PointInfo>::Ptr frame, pcl::PointCloud<PointInfo>::Ptr, int, QString) {
                       firstPointTimes.push_back(frame->empty() ? -1.0 : frame->front().Mtimestamp_nsce);
                     });
    QObject::connect(glue.get(), &Halverd::offLineDataEnded, &rec, [this](qulonglong) { ++ends; });
    ASSERT_TRUE(glue->initClassLidarType(kKey));
    ASSERT_TRUE(glue->startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));
  }
  // 25 packets a turn: 104 turns, a frame each, and the part-turn after the last split.
  static std::vector<std::vector<unsigned char>> turns() {
    return kaldor_test::rotationPackets(32, kaldor_test::kSingle, 2600, 120);
  }
  // Frames the model's own decoder ends in the packets, as a capture's index counts them.
  std::size_t framesIn(std::vector<std::vector<unsigned char>>& packets) {
    std::unique_ptr<HalverdFrameCounter> counter = glue->newFrameCounter(kKey);
    if (!counter) return 0;
    std::size_t frames = 0;
    for (auto& p : packets)
      frames += static_cast<std::size_t>(counter->feed(p.data(), p.size(), LidarDataType_Point));
    return frames + (counter->finish() ? 1 : 0);
  }
  void replay(std::vector<std::vector<unsigned char>>& packets) {
    for (auto& p : packets)
      glue->getOffLineData(p.data(), static_cast<unsigned short>(p.size()), LidarDataType_Point, false, 1);
    std::vector<unsigned char> end(1212, 0);
    glue->getOffLineData(end.data(), 1212, LidarDataType_Point, true, 1);
  }
  // A save collecting: every frame wanted, from now on.
  void keepEveryFrame() {
    glue->setEveryFrameWanted([] { return true; });
    glue->refreshEveryFrameWanted();
  }
  // Polled without running this thread's events, so nothing is delivered meanwhile.
  static bool becomes(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // Before the glue: they outlive its connections.
  Recorder rec;
  std::vector<double> firstPointTimes;  // of each frame delivered
  int ends = 0;
  std::unique_ptr<Halverd> glue;
};

// A save of a replay: the decoder is handed far more frames than the glue queues while the
// glue's thread delivers nothing, and waits with them instead of losing any. Once delivery
// goes on, every frame comes, in order, once, and then the end.
TEST_F(KaldorReplay, WhileEveryFrameIsWantedTheDecoderWaitsAndNoFrameIsLost) {
  auto packets = turns();
  const std::size_t frames = framesIn(packets);
  ASSERT_GT(frames, 100u);
  keepEveryFrame();
  replay(packets);
  ASSERT_TRUE(becomes([&] { return glue->replayWaitsForRoom(); })) << "the decoder holds a frame with the queue full";

  ASSERT_TRUE(waitFor([&] { return ends == 1; }, 60000));
  ASSERT_EQ(firstPointTimes.size(), frames);
  for (std::size_t i = 1; i < frames; ++i) EXPECT_LT(firstPointTimes[i - 1], firstPointTimes[i]) << "frame " << i;
  EXPECT_EQ(glue->takeFramesLostWhileKept(), 0);
  EXPECT_FALSE(rec.logged("frames dropped", 0));
}

// A decoder waiting for room is let go when its driver is: by another model, a stop, or the
// glue's end. None of them waits for a delivery that will not come.
TEST_F(KaldorReplay, ReleasingTheDriverLetsAWaitingDecoderGo) {
  const std::pair<const char*, std::function<void()>> releases[] = {
      {"another model", [&] { EXPECT_TRUE(glue->initClassLidarType("LidarType_Hestin")); }},
      {"the run stops", [&] { glue->stoptRun(); }},
      {"the glue goes", [&] { glue.reset(); }},
  };
  for (const auto& [what, release] : releases) {
    SCOPED_TRACE(what);
    if (!glue) {
      glue = std::make_unique<Halverd>();
      ASSERT_TRUE(rec.attach(*glue));
    }
    ASSERT_TRUE(glue->initClassLidarType(kKey));
    ASSERT_TRUE(glue->startRun(2368, 2369, "192.168.1.102", "226.1.1.102", true));
    keepEveryFrame();
    auto packets = turns();
    replay(packets);
    ASSERT_TRUE(becomes([&] { return glue->replayWaitsForRoom(); }));
    release();
    EXPECT_TRUE(becomes([&] { return !glue || !glue->replayWaitsForRoom(); }));
  }
}

// A UDP socket bound to a free loopback-reachable port chosen by the system.
struct BoundPort {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  unsigned port = 0;
  BoundPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~BoundPort() { ::close(fd); }
};

TEST_F(RealDriverTest, LiveRunOnABusyPortReportsFailure) {
  Halverd glue;
  Recorder rec;
  ASSERT_TRUE(rec.attach(glue));
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Ulmeth"));
  BoundPort busy, other;
  ASSERT_NE(busy.port, 0u);
  ASSERT_NE(other.port, 0u);
  const unsigned devPort = other.port;
  ::close(other.fd);
  other.fd = -1;
  EXPECT_FALSE(glue.startRun(busy.port, devPort, "127.0.0.1", "226.1.1.102", false));
  ASSERT_TRUE(waitFor([&] { return rec.logged("failed to open its sockets", 0); }));
  EXPECT_TRUE(rec.logged("(code 10001)", 0));
  glue.stoptRun();
}

// Every model library that the build has made so far loads under its key and names itself
// by that key; the others fail cleanly.
TEST(BuiltDriverLibraries, LoadUnderTheirModelKeys) {
  gluetest::application();
  ::setenv("LUMIVAR_DRIVER_DIR", LUMIVAR_BIN_DIR, 1);
  for (const halverd::ModelEntry& model : halverd::kModelCatalog) {
    const std::string key(model.key);
    SCOPED_TRACE(key);
    const bool built = ::access((std::string(LUMIVAR_BIN_DIR) + "/lib" + std::string(model.library) + ".so").c_str(),
                                F_OK) == 0;
    Halverd glue;
    Recorder rec;
    ASSERT_TRUE(rec.attach(glue));
    EXPECT_EQ(glue.initClassLidarType(key), built);
    if (!built) continue;
    EXPECT_EQ(glue.channelCount, model.channelCount);
    // The loaded driver's own type, version and date text begins with the key, or with the
    // key under which the library's sensor reports itself.
    const std::string reported = key == "LidarType_Coravel" ? "LidarType_Yarrel" : key;
    ASSERT_TRUE(waitFor([&] { return rec.logged(QString::fromStdString(key + " loaded from"), 0); }));
    EXPECT_TRUE(rec.logged(QString::fromStdString(": " + reported + "_v"), 0));
  }
}

// Every model library counts the datagrams that reach its data port, packets of its own
// model or not, and the glue reads that count through the library's C entry.
TEST(BuiltDriverLibraries, CountTheDatagramsOnTheirDataPort) {
  gluetest::application();
  ::setenv("LUMIVAR_DRIVER_DIR", LUMIVAR_BIN_DIR, 1);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sender, 0);
  int tested = 0;
  for (const halverd::ModelEntry& model : halverd::kModelCatalog) {
    const std::string key(model.key);
    SCOPED_TRACE(key);
    if (::access((std::string(LUMIVAR_BIN_DIR) + "/lib" + std::string(model.library) + ".so").c_str(), F_OK) != 0)
      continue;
    Halverd glue;
    ASSERT_TRUE(glue.initClassLidarType(key));
    unsigned ports[2];
    for (unsigned& port : ports) {
      BoundPort probe;  // free a moment ago
      ASSERT_NE(probe.port, 0u);
      port = probe.port;
    }
    ASSERT_TRUE(glue.startRun(ports[0], ports[1], "127.0.0.1", "226.1.1.102", false));
    EXPECT_EQ(glue.dataPortDatagrams(), 0u);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(ports[0]));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A point packet of the test decoder, a short datagram and an empty one.
    for (const std::vector<unsigned char>& datagram : {testPacket(4, 1), std::vector<unsigned char>(30, 7),
                                                       std::vector<unsigned char>()})
      ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                static_cast<ssize_t>(datagram.size()));
    EXPECT_TRUE(waitFor([&] { return glue.dataPortDatagrams() == 3; })) << glue.dataPortDatagrams();
    glue.stoptRun();
    ++tested;
  }
  ::close(sender);
  EXPECT_GT(tested, 0) << "no model library built";
}

}  // namespace
