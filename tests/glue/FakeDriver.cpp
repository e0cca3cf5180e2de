// A driver library for the glue's tests: records every call and emits frames and messages
// from a thread of its own, like a real driver's decode thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "FakeDriverControl.h"
#include "LidarDriverInterface.h"

// Default visibility keeps the three extern "C" entry points exported even if the library is built
// with hidden symbols by default, so a loader can look them up by name.
#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

class FakeDriver;

// State shared by every driver this library creates and by the control table. The plain fields
// (calls, live, newest, failNextStart) are touched only under mutex. The atomics are read and
// written without it.
struct Registry {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::set<FakeDriver*> live;
  // This is the most recently created driver that is still alive, and the control's emit and
  // datagram-count calls reach only this one. Destroying it resets this to null rather than to an
  // older live driver.
  FakeDriver* newest = nullptr;
  // While set, each driver's thread emits a 100-point frame whenever its job queue is empty,
  // instead of waiting.
  std::atomic<bool> streaming{false};
  std::atomic<long> framesEmitted{0};
  bool failNextStart = false;
  // Read at every setOffLineData call, so it applies to all drivers, not only the newest.
  std::atomic<int> offlineDelayMs{0};
};

// A function-local static, so the registry is built on first use, whichever of the constructors,
// entry points or control lambdas runs first.
Registry& registry() {
  static Registry r;
  return r;
}

// Appends under the registry mutex. Calls from driver threads, the caller's thread and a test's
// worker thread land in one log, in the order they took the lock.
void record(std::string text) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().calls.push_back(std::move(text));
}

// %g gives the short form: 0.5f logs as "0.5", 80.f as "80" and -1.f as "-1".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

class FakeDriver final : public ILidarDriver {
public:
  // The thread starts before any callback is set. Until then, emitFrame and message find null
  // pointers and call nothing, although framesEmitted still rises.
  FakeDriver() {
    record("create");
    m_Thread = std::thread([this] { run(); });
  }
  // m_Quit is set under m_Mutex before the notify, so run() cannot miss it between its check and
  // its wait. Any jobs still queued are dropped. join waits for a callback in progress, so
  // "destroy" is logged after the thread's last callback has returned.
  ~FakeDriver() override {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Quit = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    record("destroy");
  }

  // One job runs in a fixed order: its frames first, then a message only if code is 0 or more,
  // then a device packet if requested.
  struct Job {
    int frames = 0, status = 1, points = 0;
    std::string text;
    int code = -1;
    bool devicePacket = false;
  };
  // postToNewest calls this while holding the registry mutex. The lock order is therefore
  // registry, then m_Mutex, and run() never takes the registry mutex while holding m_Mutex.
  void post(Job job) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Jobs.push_back(std::move(job));
    }
    m_Wake.notify_all();
  }

  std::string GetDllCurrentTypeVersionDate() override { return "LidarType_Fake_v0.0.1_2024/01/01"; }
  std::string GetComputerIP() override { return "192.168.1.102"; }
  int GetDataPort() override { return 2368; }
  int GetDevPort() override { return 2369; }
  std::string GetFPGA_Verdion() override { return "1.0"; }
  std::string GetGPS_Latitude() override { return ""; }
  std::string GetGPS_Longitude() override { return ""; }
  std::string GetGPS_Time() override { return ""; }
  std::string GetLidarIP() override { return "192.168.1.200"; }
  std::vector<_MuchLidarData> GetLidarPerFrameDate() override { return {}; }
  std::shared_ptr<std::vector<_MuchLidarData>> GetLidarPerFrameDatePrt() override { return nullptr; }
  bool GetLidarPerFrameIsOK() override { return false; }
  int GetLidarRotateSpeed() override { return 600; }
  int GetLidarRotateState() override { return 0; }
  int GetLidarSoureSelection() override { return 0; }
  std::string GetMacAddress() override { return "00-00-00-00-00-00"; }

  // The flag is read and cleared in one locked step, so one failNextStart fails exactly one
  // LidarStart, on whichever driver starts next.
  void LidarStart() override {
    record("LidarStart");
    bool fail;
    {
      std::lock_guard<std::mutex> lock(registry().mutex);
      fail = registry().failNextStart;
      registry().failNextStart = false;
    }
    // A real receiver reports a failed bind on the caller's thread.
    if (fail) message("Bind mDataPort failed\n", 10001);
  }
  void LidarStop() override { record("LidarStop"); }
  void LidarTypeInit(unsigned int dataPort, unsigned int devPort, std::string address) override {
    record("LidarTypeInit " + std::to_string(dataPort) + " " + std::to_string(devPort) + " " + address);
  }
  void MessFunction(std::string text, int code) override { message(text, code); }
  bool SendLidarData_UDP() override { return true; }
  bool SetCalibrationParam(int, float, bool, std::vector<float>, std::string, bool) override { return false; }
  // Stored atomically because the driver thread loads the pointer before each call. A null
  // callback is logged with a " null" suffix.
  void SetCallbackMessage(MessageFn* callback) override {
    record(std::string("SetCallbackMessage") + (callback ? "" : " null"));
    m_Message.store(callback);
  }
  // Reads exactly 256 flags, so the caller must pass at least that many. For example, sixteen 1s
  // followed by zeros logs "SetChannelSelection 16 first 1".
  bool SetChannelSelection(const int* flags) override {
    int kept = 0;
    for (int i = 0; i < 256; ++i) kept += flags[i] != 0;
    record("SetChannelSelection " + std::to_string(kept) + " first " + std::to_string(flags[0]));
    return true;
  }
  bool SetComputerIP(std::string) override { return true; }
  void SetThreeCloudCallback(ThreeCloudFn* callback) override {
    record(std::string("SetThreeCloudCallback") + (callback ? "" : " null"));
    m_Three.store(callback);
  }
  void SetTwoCloudCallback(TwoCloudFn* callback) override {
    record(std::string("SetTwoCloudCallback") + (callback ? "" : " null"));
    m_Two.store(callback);
  }
  void SetSharedVectorCallback(SharedVectorFn*) override { record("SetSharedVectorCallback"); }
  void SetVectorCallback(VectorFn*) override { record("SetVectorCallback"); }
  bool SetDataPort(int) override { return true; }
  void SetDecCallBackFun(DeviceFn* callback) override {
    record(std::string("SetDecCallBackFun") + (callback ? "" : " null"));
    m_Device.store(callback);
  }
  bool SetDevPort(int) override { return true; }
  bool SetEcho_SingleOrDouble(int echo) override {
    record("SetEcho_SingleOrDouble " + std::to_string(echo));
    return true;
  }
  bool SetFilteDistanceZero(bool on) override {
    record("SetFilteDistanceZero " + std::to_string(on));
    return true;
  }
  bool SetFiltrationDataParam(_FiltrationDataInitParam f) override {
    record("SetFiltrationDataParam " + num(f.DistanceMin) + " " + num(f.DistanceMax));
    return true;
  }
  bool SetGroupIp(std::string group) override {
    record("SetGroupIp " + group);
    return true;
  }
  bool SetHangleRange(float start, float end) override {
    record("SetHangleRange " + num(start) + " " + num(end));
    return true;
  }
  bool SetXandrilLineSetParam(int) override { return true; }
  bool SetLidarIP(std::string) override { return true; }
  bool SetLidarRotateSpeed(int) override { return true; }
  bool SetLidarRotateState(int) override { return true; }
  bool SetLidarSetParam(int, std::vector<float>*) override { return true; }
  bool SetLidarSoureSelection(int) override { return true; }
  bool SetLidarWorkState(int) override { return true; }
  bool SetRGB_TypeSelection(_SetRGB_Type type, int useColorBar) override {
    record("SetRGB_TypeSelection " + std::to_string(type) + " " + std::to_string(useColorBar));
    return true;
  }
  void setOffLineData(unsigned char* data, unsigned short length, _LidarDataType kind, bool end,
                      int step) override {
    const int delay = registry().offlineDelayMs.load();
    if (delay > 0) {
      record("setOffLineData begins");
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // Read the bytes as a real driver copies them, so a dangling buffer shows under ASan, and
    // touch the driver itself, so a driver destroyed meanwhile shows too.
    unsigned sum = 0;
    // The end packet is not summed, so it is logged without " data". A packet whose bytes are all
    // zero is also logged without it. For example, 1212 bytes starting with 7, a point type, not
    // an end and step 1 give "setOffLineData 1212 0 0 1 data".
    if (!end)
      for (unsigned i = 0; i < length; ++i) sum += data[i];
    ++m_OfflinePackets;
    record("setOffLineData " + std::to_string(length) + " " + std::to_string(kind) + " " +
           std::to_string(end) + " " + std::to_string(step) + (sum == 0 ? "" : " data"));
  }
  // OffLineMark_Jump logs the bare name; any other mark appends its integer value.
  void dropOffLineFrame(OffLineMark mark, std::uint64_t) override {
    record(mark == OffLineMark_Jump ? "dropOffLineFrame" : "dropOffLineFrame " + std::to_string(int(mark)));
  }
  OffLineFramePlace offLineFramePlace() override { return {}; }
  // Cannot index frames: the capture's own frame-end tests count them.
  int decodeOffLineNow(const unsigned char*, unsigned short, _LidarDataType) override { return -1; }
  bool endOffLineNow() override { return false; }
  // Returns whatever the control last set for this driver. A newly created driver answers 0.
  std::uint64_t GetDataPortDatagramCount() override { return m_DataDatagrams.load(); }
  void setDataPortDatagrams(std::uint64_t count) { m_DataDatagrams.store(count); }
  void setSelectRange(bool enable, float a, float b, float c, float d, float e, float f) override {
    record("setSelectRange " + std::to_string(enable) + " " + num(a) + " " + num(b) + " " + num(c) + " " +
           num(d) + " " + num(e) + " " + num(f));
  }

private:
  // The pointer is loaded once, so the one tested is the one called, even if SetCallbackMessage
  // swaps it concurrently.
  void message(const std::string& text, int code) {
    if (MessageFn* fn = m_Message.load()) (*fn)(text, code);
  }

  // Point i gets x = i and Distance = i + 1. The selected cloud holds a copy of the first point,
  // and the third cloud stays empty. For example, points 5 gives sizes 5, 1 and 0. Both callback
  // forms, if set, get the same clouds.
  void emitFrame(int status, int points) {
    auto frame = std::make_shared<pcl::PointCloud<PointInfo>>();
    auto third = std::make_shared<pcl::PointCloud<PointInfo>>();
    auto selected = std::make_shared<pcl::PointCloud<PointInfo>>();
    for (int i = 0; i < points; ++i) {
      PointInfo p{};
      p.x = static_cast<float>(i);
      p.Distance = 1.0f + static_cast<float>(i);
      frame->push_back(p);
    }
    if (points > 0) selected->push_back(frame->front());
    if (TwoCloudFn* fn = m_Two.load()) (*fn)(frame, selected, status, 1, 0, 0);
    if (ThreeCloudFn* fn = m_Three.load()) (*fn)(frame, third, selected, status, 1, 0);
    ++registry().framesEmitted;
  }

  // m_Mutex is held except while a job or a streamed frame runs, so post and the destructor can
  // get in meanwhile. Queued jobs come before streaming. With neither pending, the thread waits at
  // most 5 ms, because turning streaming on sends no notify.
  void run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Quit) {
      if (!m_Jobs.empty()) {
        Job job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        lock.unlock();
        for (int i = 0; i < job.frames; ++i) emitFrame(job.status, job.points);
        if (job.code >= 0) message(job.text, job.code);
        if (job.devicePacket) {
          // The buffer lives only for the callback's duration, so a callback that keeps the
          // pointer holds a dangling one afterwards.
          std::vector<unsigned char> packet(1216, 0);  // the callback gets the driver's buffer
          if (DeviceFn* fn = m_Device.load()) (*fn)(packet.data(), 0);
          record("device packet");
        }
        lock.lock();
      } else if (registry().streaming.load()) {
        lock.unlock();
        emitFrame(1, 100);
        lock.lock();
      } else {
        m_Wake.wait_for(lock, std::chrono::milliseconds(5));
      }
    }
  }

  // Written by the Set* calls on the caller's thread and read by the driver thread, hence atomic.
  std::atomic<MessageFn*> m_Message{nullptr};
  std::atomic<TwoCloudFn*> m_Two{nullptr};
  std::atomic<ThreeCloudFn*> m_Three{nullptr};
  std::atomic<DeviceFn*> m_Device{nullptr};
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<Job> m_Jobs;
  bool m_Quit = false;
  long m_OfflinePackets = 0;
  std::atomic<std::uint64_t> m_DataDatagrams{0};
  std::thread m_Thread;
};

// With no live newest driver, the job is discarded. Holding the registry mutex across post stops
// LumivarDestroyDriver from erasing and deleting the driver mid-call, since it erases under the
// same mutex before deleting.
void postToNewest(FakeDriver::Job job) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  if (registry().newest) registry().newest->post(std::move(job));
}

// The captureless lambdas convert to function pointers and fill FakeDriverControl's fields by
// position, in declaration order.
const FakeDriverControl kControl{
    [] {
      // Returns a copy taken under the lock, so a test can walk it while driver threads keep
      // logging.
      std::lock_guard<std::mutex> lock(registry().mutex);
      return registry().calls;
    },
    [] {
      std::lock_guard<std::mutex> lock(registry().mutex);
      registry().calls.clear();
    },
    [] {
      std::lock_guard<std::mutex> lock(registry().mutex);
      return static_cast<int>(registry().live.size());
    },
    [](int count, int status, int points) { postToNewest({count, status, points, {}, -1}); },
    [](const std::string& text, int code) { postToNewest({0, 1, 0, text, code}); },
    [](bool on) { registry().streaming.store(on); },
    [] { return registry().framesEmitted.load(); },
    [] {
      std::lock_guard<std::mutex> lock(registry().mutex);
      // Set under the same mutex LidarStart uses to read and clear it.
      registry().failNextStart = true;
    },
    [](int milliseconds) { registry().offlineDelayMs.store(milliseconds); },
    [] { postToNewest({0, 1, 0, {}, -1, true}); },
    [](std::uint64_t count) {
      std::lock_guard<std::mutex> lock(registry().mutex);
      // Only the newest driver's count changes. A later driver still starts at 0.
      if (registry().newest) registry().newest->setDataPortDatagrams(count);
    },
};

}  // namespace

extern "C" {

// The driver is constructed, with its thread running and "create" logged, before it is recorded.
// Until then it is neither live nor newest.
FAKE_EXPORT ILidarDriver* LumivarCreateDriver() {
  auto* driver = new FakeDriver;
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().live.insert(driver);
  registry().newest = driver;
  return driver;
}

// Erases under the lock but deletes outside it. The destructor joins the driver thread, which can
// be blocked in record() waiting on the registry mutex, so holding that mutex across the delete
// would hang.
FAKE_EXPORT void LumivarDestroyDriver(ILidarDriver* driver) {
  auto* fake = static_cast<FakeDriver*>(driver);
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().live.erase(fake);
    if (registry().newest == fake) registry().newest = nullptr;
  }
  delete fake;
}

// Every caller gets the same static table, and each loaded copy of the library has its own.
FAKE_EXPORT const FakeDriverControl* FakeDriverGetControl() { return &kControl; }

}
