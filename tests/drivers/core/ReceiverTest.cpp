/*
 * Tests the UDP receiver LidarData over real loopback sockets. They check how a datagram's port
 * and header decide its kind (point or device), size limits, counting on the data port, the
 * listener set, failed starts, stop and restart, multicast groups, and that one busy socket does
 * not starve the other. Each fixture test gets two free ports, a MessageLog and a
 * RecordingListener attached before start, and a Sender writing to 127.0.0.1. The recording
 * listeners keep every packet and wait on a condition variable for a running total, so tests
 * compare cumulative counts. Kernel tables under /proc are read for open descriptors, group
 * membership and receive queues, so these tests rely on Linux.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FreeUdpPort.h"
#include "LidarData.h"
#include "UdpSocket.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

std::uint16_t freePort() { return testports::freeUdpPort(); }

// Counts this process's open descriptors by listing /proc/self/fd. The listing's own descriptor is
// counted too, but it adds the same one to every call, so before and after counts stay comparable.
// Returns -1 when the directory cannot be opened.
int openDescriptorCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count;
}

// A datagram of size bytes filled with 0x42 whose first eight bytes are the header below. The
// tests vary only its first and last byte to choose between device and point handling.
Bytes deviceHeader(unsigned char first, unsigned char last, std::size_t size) {
  Bytes b(size, 0x42);
  const unsigned char header[8] = {first, 0xFF, 0x00, 0x5A, 0x11, 0x11, 0x55, last};
  // With size below 8, only the first size header bytes are written; a 7-byte datagram therefore
  // lacks the last header byte.
  std::memcpy(b.data(), header, std::min<std::size_t>(size, 8));
  return b;
}

// A datagram whose first four bytes hold n in host order, so a test can read n back with memcpy.
// Every later byte is i * 7 + n truncated to a byte, so packets with different n differ
// throughout. Example: n = 1 gives byte 4 = 29.
Bytes numbered(std::uint32_t n, std::size_t size = 1206) {
  Bytes b(size, 0);
  std::memcpy(b.data(), &n, sizeof n);
  for (std::size_t i = sizeof n; i < size; ++i) b[i] = static_cast<unsigned char>(i * 7 + n);
  return b;
}

struct Packet {
  _LidarDataType kind;
  Bytes bytes;
};

// Records every packet in arrival order, copying the bytes so they stay after the callback
// returns. It never removes anything, so waitFor takes a running total.
class RecordingListener : public Listener {
public:
  void onReceiveData(_LidarDataType kind, const unsigned char* bytes, unsigned short length) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Packets.push_back({kind, Bytes(bytes, bytes + length)});
    m_Changed.notify_all();
  }
  // Waits (up to a generous bound) until count packets have arrived; returns what is there.
  std::vector<Packet> waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The wait result is ignored; on time-out the caller sees fewer packets than it asked for and
    // its size assertion fails.
    m_Changed.wait_for(lock, limit, [&] { return m_Packets.size() >= count; });
    return m_Packets;
  }
  std::vector<Packet> packets() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Packets;
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Packet> m_Packets;
};

// Collects the receiver's (text, code) messages under a lock, because they are reported from the
// receive thread.
class MessageLog {
public:
  MessageLog() : m_Callback([this](std::string text, int code) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Messages.emplace_back(std::move(text), code);
  }) {}
  // The receiver keeps this pointer, so the log must outlive any receiver it is set on.
  LidarData::MessageCallback* callback() { return &m_Callback; }
  std::vector<std::pair<std::string, int>> messages() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Messages;
  }
  int count(const std::string& text, int code) {
    int n = 0;
    for (const auto& m : messages()) n += (m.first == text && m.second == code) ? 1 : 0;
    return n;
  }

private:
  std::mutex m_Mutex;
  std::vector<std::pair<std::string, int>> m_Messages;
  LidarData::MessageCallback m_Callback;
};

class Sender {
public:
  Sender() { EXPECT_TRUE(m_Socket.open()); }
  void send(std::uint16_t port, const Bytes& b) {
    // A short or failed send fails the test at once rather than leaving a later wait to time out.
    ASSERT_EQ(m_Socket.sendTo("127.0.0.1", port, b.data(), b.size()), static_cast<long>(b.size()));
  }

private:
  lumivar::UdpSocket m_Socket;
};

// Fresh ports per test, so one test's sockets do not disturb the next.
struct ReceiverFixture : ::testing::Test {
  void SetUp() override {
    dataPort = freePort();
    devPort = freePort();
    // The log and listener are attached before any start, so nothing that arrives is missed.
    receiver.SetCallbackMessage(log.callback());
    receiver.addListener(&listener);
  }
  bool start(const std::string& address = "192.168.1.102") {
    return receiver.start(dataPort, devPort, address);
  }

  // Members are destroyed in reverse order: the receiver goes before the listener and log it
  // points to.
  std::uint16_t dataPort = 0, devPort = 0;
  MessageLog log;
  RecordingListener listener;
  LidarData receiver;
  Sender sender;
};

TEST(ReceiverText, SplitAndMulticastTest) {
  const struct {
    std::string text;
    std::vector<std::string> parts;
    bool multicast;
  } cases[] = {
      {"224.1.1.1", {"224", "1", "1", "1"}, true},
      {"239.255.0.1", {"239", "255", "0", "1"}, true},
      {"223.255.255.255", {"223", "255", "255", "255"}, false},
      {"240.0.0.1", {"240", "0", "0", "1"}, false},
      {"192.168.1.102", {"192", "168", "1", "102"}, false},
      {"230abc.1.", {"230abc", "1"}, true},        // leading digits count; no empty last part
      {".1.2", {"", "1", "2"}, false},              // empty first part is not a number
      {"abc.1", {"abc", "1"}, false},
      {"99999999999.1", {"99999999999", "1"}, false},  // out of the int range
      {"", {}, false},
  };
  // Multicast means the first part is 224 to 239: 223 and 240 fall just outside.
  for (const auto& c : cases) {
    EXPECT_EQ(splitString(c.text), c.parts) << c.text;
    EXPECT_EQ(isMulticastAddress(c.text), c.multicast) << c.text;
  }
}

TEST_F(ReceiverFixture, DatagramsOnEitherPortArriveWithKindAndBytes) {
  ASSERT_TRUE(start());
  enum Port { Data, Dev };
  const struct {
    const char* name;
    Port port;
    Bytes bytes;
    _LidarDataType kind;
  } cases[] = {
      {"device header A5 on data port", Data, deviceHeader(0xA5, 0x55, 1206), LidarDataType_Device},
      {"device header 00 on data port", Data, deviceHeader(0x00, 0x55, 1206), LidarDataType_Device},
      {"last header byte differs", Data, deviceHeader(0xA5, 0x54, 1206), LidarDataType_Point},
      {"point packet on data port", Data, numbered(1, 1212), LidarDataType_Point},
      {"device header on device port", Dev, deviceHeader(0xA5, 0x55, 1206), LidarDataType_Device},
      {"point packet on device port", Dev, numbered(2), LidarDataType_Point},
      {"header cut to 7 bytes", Data, deviceHeader(0xA5, 0x55, 7), LidarDataType_Point},
      {"exactly the 8 header bytes", Dev, deviceHeader(0x00, 0x55, 8), LidarDataType_Device},
      {"largest datagram, whole", Data, numbered(3, kMaxDatagramBytes), LidarDataType_Point},
  };
  // The listener keeps every earlier packet, so each case waits for one more than the total so far
  // and checks the newest.
  std::size_t expected = 0;
  for (const auto& c : cases) {
    sender.send(c.port == Data ? dataPort : devPort, c.bytes);
    const auto got = listener.waitFor(++expected);
    ASSERT_EQ(got.size(), expected) << c.name;
    EXPECT_EQ(got.back().kind, c.kind) << c.name;
    EXPECT_TRUE(got.back().bytes == c.bytes) << c.name << ": " << got.back().bytes.size() << " bytes";
  }
}

TEST_F(ReceiverFixture, OverSizeDatagramIsDroppedAndReceptionGoesOn) {
  ASSERT_TRUE(start());
  // Larger than any accepted datagram on either port. Each oversize datagram is followed by a
  // normal one so the test can see that reception goes on.
  sender.send(dataPort, numbered(7, 60000));
  sender.send(dataPort, numbered(8));
  sender.send(devPort, numbered(9, 60000));
  sender.send(devPort, numbered(10));
  const auto got = listener.waitFor(2);
  ASSERT_EQ(got.size(), 2u);
  // The two ports have separate sockets, so the two normal datagrams may arrive in either order.
  EXPECT_TRUE(got[0].bytes == numbered(8) || got[0].bytes == numbered(10));
  EXPECT_TRUE(got[1].bytes == numbered(8) || got[1].bytes == numbered(10));
  EXPECT_NE(got[0].bytes, got[1].bytes);
  EXPECT_TRUE(receiver.isRunning());
}

// Every datagram taken from the data port counts, whatever it holds and whether it is
// handed on or not; the device port's do not. A new start goes on counting.
TEST_F(ReceiverFixture, DataPortDatagramsAreCountedWhateverTheyHold) {
  EXPECT_EQ(receiver.dataDatagrams(), 0u);
  ASSERT_TRUE(start());
  sender.send(devPort, numbered(1));
  sender.send(dataPort, deviceHeader(0xA5, 0x55, 1206));
  sender.send(dataPort, numbered(2, 1212));
  sender.send(dataPort, numbered(3, 20));
  ASSERT_EQ(listener.waitFor(4).size(), 4u);
  // Three from the data port; the device-port datagram is handed on but not counted.
  EXPECT_EQ(receiver.dataDatagrams(), 3u);

  sender.send(dataPort, numbered(4, 60000));  // too large: dropped, but it came
  sender.send(dataPort, numbered(5));
  ASSERT_EQ(listener.waitFor(5).size(), 5u);
  // The dropped 60000-byte datagram still counts: 3 + 2 = 5, while the listener saw 4 + 1 = 5.
  EXPECT_EQ(receiver.dataDatagrams(), 5u);

  receiver.requestStop();
  receiver.waitStopped();
  ASSERT_TRUE(start());
  sender.send(dataPort, numbered(6));
  ASSERT_EQ(listener.waitFor(6).size(), 6u);
  // The count is not reset by stop and start: 5 + 1 = 6.
  EXPECT_EQ(receiver.dataDatagrams(), 6u);
}

TEST_F(ReceiverFixture, ListenerSetIgnoresNullAndDuplicatesAndHonoursRemoval) {
  RecordingListener second;
  // Null and a second add of the same listener must both be ignored; otherwise listener would see
  // each datagram twice.
  receiver.addListener(nullptr);
  receiver.addListener(&listener);  // already present
  receiver.addListener(&second);
  ASSERT_TRUE(start());
  sender.send(dataPort, numbered(1));
  EXPECT_EQ(second.waitFor(1).size(), 1u);
  receiver.removeListener(&second);
  receiver.removeListener(nullptr);
  sender.send(dataPort, numbered(2));
  EXPECT_EQ(listener.waitFor(2).size(), 2u);
  // After removal, second keeps only the first datagram.
  EXPECT_EQ(second.packets().size(), 1u);
  EXPECT_EQ(listener.packets().size(), 2u);
}

TEST_F(ReceiverFixture, FailedStartReportsAndReleasesEverySocket) {
  enum Blocked { DataPort, DevPort, None };
  const struct {
    const char* name;
    Blocked blocked;
    std::string address;
    std::vector<std::pair<std::string, int>> messages;
  } cases[] = {
      {"data port taken", DataPort, "192.168.1.102",
       {{"Bind mDataPort failed\n", 10001}, {"Create Sock Fail!\n", 10000}}},
      {"device port taken", DevPort, "192.168.1.102",
       {{"Bind mDevPort failed\n", 10002}, {"Create Sock Fail!\n", 10000}}},
      {"address text of 20 characters", None, "192.168.100.102.1234",
       {{"Address text too long\n", 10000}, {"Create Sock Fail!\n", 10000}}},
  };
  for (const auto& c : cases) {
    MessageLog caseLog;
    receiver.SetCallbackMessage(caseLog.callback());
    // Opened for every case, but bound only when it blocks a port. It goes out of scope at the end
    // of each case, freeing that port for the next one.
    lumivar::UdpSocket blocker;
    ASSERT_TRUE(blocker.open());
    if (c.blocked != None) {
      ASSERT_TRUE(blocker.bindAny(c.blocked == DataPort ? dataPort : devPort));
    }
    // Taken after the blocker is open, so only descriptors the failed start leaves behind can
    // change the count.
    const int before = openDescriptorCount();
    EXPECT_FALSE(start(c.address)) << c.name;
    EXPECT_EQ(openDescriptorCount(), before) << c.name;
    // The exact list checks that each failure gives its specific message followed by the general
    // one, and nothing more.
    EXPECT_EQ(caseLog.messages(), c.messages) << c.name;
    EXPECT_FALSE(receiver.isRunning()) << c.name;
  }
  // With the ports free again the same receiver starts and receives.
  receiver.SetCallbackMessage(log.callback());
  ASSERT_TRUE(start());
  sender.send(devPort, numbered(5));
  EXPECT_EQ(listener.waitFor(1).size(), 1u);
}

TEST_F(ReceiverFixture, StopEndsTheThreadPromptlyAndFreesThePorts) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(receiver.isRunning());
  const auto t0 = Clock::now();
  receiver.requestStop();
  receiver.waitStopped();
  // Stopping must not wait out a whole receive wait.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  EXPECT_FALSE(receiver.isRunning());
  lumivar::UdpSocket a, b;
  ASSERT_TRUE(a.open() && b.open());
  // Binding the same ports again shows the receiver's sockets are closed.
  EXPECT_TRUE(a.bindAny(dataPort));
  EXPECT_TRUE(b.bindAny(devPort));
  EXPECT_TRUE(log.messages().empty());  // silent while stopping: no time-out, no error
}

TEST_F(ReceiverFixture, DestroyingARunningReceiverEndsItsThread) {
  auto other = std::make_unique<LidarData>();
  other->addListener(&listener);
  ASSERT_TRUE(other->start(dataPort, devPort, "192.168.1.102"));
  const auto t0 = Clock::now();
  // Destruction alone has to stop the thread and free the ports, with no stop call first.
  other.reset();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  lumivar::UdpSocket a;
  ASSERT_TRUE(a.open());
  EXPECT_TRUE(a.bindAny(dataPort));
}

TEST_F(ReceiverFixture, StopThenStartAtOnceDeliversEachDatagramExactlyOnce) {
  constexpr std::uint32_t kCycles = 20;
  constexpr std::uint32_t kPerCycle = 5;
  for (std::uint32_t cycle = 0; cycle < kCycles; ++cycle) {
    // The old thread may still be running when start is called.
    receiver.requestStop();  // no wait: start must end the old thread itself
    ASSERT_TRUE(start()) << "cycle " << cycle;
    // Numbers cycle * 5 + i run from 0 to 99 without repeats, alternating between the two ports.
    for (std::uint32_t i = 0; i < kPerCycle; ++i) sender.send(i % 2 ? devPort : dataPort, numbered(cycle * kPerCycle + i));
    ASSERT_EQ(listener.waitFor((cycle + 1) * kPerCycle).size(), (cycle + 1) * kPerCycle) << "cycle " << cycle;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a stray duplicate
  std::map<std::uint32_t, int> seen;
  for (const auto& p : listener.packets()) {
    std::uint32_t n;
    std::memcpy(&n, p.bytes.data(), sizeof n);
    ++seen[n];
  }
  // 100 distinct numbers, each seen once: nothing lost and nothing delivered by two threads at
  // once.
  ASSERT_EQ(seen.size(), kCycles * kPerCycle);
  for (const auto& [n, times] : seen) EXPECT_EQ(times, 1) << "datagram " << n;
}

TEST_F(ReceiverFixture, GroupFollowsAMulticastAddressAndUnicastStillArrives) {
  const struct {
    std::string address;
    std::string group;
  } cases[] = {
      {"192.168.1.102", "224.1.1.1"},
      {"239.255.0.1", "239.255.0.1"},
      {"10.0.0.5", "239.255.0.1"},  // a unicast address leaves the current group
      {"192.168.100.102.123", "239.255.0.1"},  // 19 characters: still accepted
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(start(c.address)) << c.address;
    // A multicast address becomes the group; a unicast one keeps the group from before, which at
    // first is 224.1.1.1.
    EXPECT_EQ(receiver.groupIp(), c.group) << c.address;
    sender.send(dataPort, numbered(static_cast<std::uint32_t>(expected)));
    EXPECT_EQ(listener.waitFor(++expected).size(), expected) << c.address;
  }
  // A group set directly is used by a later start with a unicast address.
  receiver.SetGroupIp("224.5.5.5");
  ASSERT_TRUE(start("192.168.1.102"));
  EXPECT_EQ(receiver.groupIp(), "224.5.5.5");
}

// Sockets joined to group (dotted text) on any interface, from the kernel's table.
int groupMembers(const std::string& group) {
  // Returns -1 for text that is not a dotted IPv4 address.
  in_addr addr{};
  if (::inet_pton(AF_INET, group.c_str(), &addr) != 1) return -1;
  char hex[9];
  // Prints the raw network-order word as hex, the same form /proc/net/igmp uses for groups. Group
  // lines start with that hex followed by their user count; interface lines start with other text
  // and do not match.
  std::snprintf(hex, sizeof hex, "%08X", addr.s_addr);
  std::ifstream in("/proc/net/igmp");
  std::string line;
  int users = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    int count = 0;
    // A socket may be joined on several interfaces, so the counts are added up.
    if (fields >> first >> count && first == hex) users += count;
  }
  return users;
}

TEST_F(ReceiverFixture, BothSocketsJoinTheGroupUntilStopped) {
  const unsigned pid = static_cast<unsigned>(::getpid());
  const std::string own = "239.254." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF);
  const std::string set = "224.3." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF);
  {
    lumivar::UdpSocket probe;
    ASSERT_TRUE(probe.open());
    // One member only after the probe joins shows the host can join groups and that no one else is
    // in this one. The probe leaves when its scope ends.
    if (!probe.joinMulticast(own) || groupMembers(own) != 1)
      GTEST_SKIP() << "no multicast-capable interface here";
  }
  const struct {
    const char* name;
    std::string setGroup;  // SetGroupIp before start, if any
    std::string address;
    std::string joined;
  } cases[] = {
      {"multicast address given to start", "", own, own},
      {"unicast address: the group set before", set, "192.168.1.102", set},
  };
  for (const auto& c : cases) {
    if (!c.setGroup.empty()) receiver.SetGroupIp(c.setGroup);
    ASSERT_TRUE(start(c.address)) << c.name;
    // Two members: the data socket and the device socket each join.
    EXPECT_EQ(groupMembers(c.joined), 2) << c.name;
    receiver.requestStop();
    receiver.waitStopped();
    EXPECT_EQ(groupMembers(c.joined), 0) << c.name;
  }
}

// Bytes in the receive queue of the IPv4 UDP socket bound to port, from the kernel's table.
long receiveQueueBytes(std::uint16_t port) {
  char suffix[8];
  // The local address in /proc/net/udp ends in a colon and the port as four uppercase hex digits.
  // Example: 8080 gives ":1F90".
  std::snprintf(suffix, sizeof suffix, ":%04X", port);
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
    if (local.size() < 5 || local.compare(local.size() - 5, 5, suffix) != 0) continue;
    // The queues field is "tx:rx" in hex; the part after the colon is the receive queue. Returns
    // -1 when no socket has that port.
    return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

// Keeps the order of what arrives and holds the receive thread in the first data packet
// until released; it stops the receiver before it goes, so no thread is left inside it.
class HoldingListener : public Listener {
public:
  // Adds itself at construction. The destructor releases any held call, then stops the receiver
  // before removing itself, so no receive thread is still inside it.
  explicit HoldingListener(LidarData& receiver) : m_Receiver(receiver) { m_Receiver.addListener(this); }
  ~HoldingListener() override {
    release();
    m_Receiver.requestStop();
    m_Receiver.waitStopped();
    m_Receiver.removeListener(this);
  }
  void onReceiveData(_LidarDataType kind, const unsigned char*, unsigned short) override {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Kinds.push_back(kind);
    m_Changed.notify_all();
    // Only the first packet, and only if it is a point packet, blocks the receive thread until
    // release.
    if (kind == LidarDataType_Point && m_Kinds.size() == 1) m_Changed.wait(lock, [&] { return m_Released; });
  }
  std::vector<_LidarDataType> waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Kinds.size() >= count; });
    return m_Kinds;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Released = true;
    m_Changed.notify_all();
  }

private:
  LidarData& m_Receiver;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<_LidarDataType> m_Kinds;
  bool m_Released = false;
};

// While the receive thread is held, a data backlog and a device packet queue up; once both
// sockets are ready, the device packet must not wait for the whole backlog.
TEST_F(ReceiverFixture, DevicePacketsArriveWhileDataKeepsTheDataSocketBusy) {
  // Only the holding listener records, so the order it sees is the whole order.
  receiver.removeListener(&listener);
  HoldingListener holding(receiver);
  ASSERT_TRUE(start());
  sender.send(dataPort, numbered(0));
  ASSERT_EQ(holding.waitFor(1).size(), 1u);
  // Sent, and seen waiting in the receiver's socket.
  auto sendQueued = [&](std::uint16_t port, const Bytes& bytes) {
    const long before = receiveQueueBytes(port);
    sender.send(port, bytes);
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (receiveQueueBytes(port) <= before && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return receiveQueueBytes(port) > before;
  };
  constexpr int kBacklog = 5;
  for (std::uint32_t n = 1; n <= kBacklog; ++n) ASSERT_TRUE(sendQueued(dataPort, numbered(n)));
  ASSERT_TRUE(sendQueued(devPort, deviceHeader(0xA5, 0x55, 1206)));
  holding.release();
  // The held packet, five backlog datagrams and one device packet: seven in all.
  const auto kinds = holding.waitFor(kBacklog + 2);
  ASSERT_EQ(kinds.size(), kBacklog + 2u);
  const auto device = std::find(kinds.begin(), kinds.end(), LidarDataType_Device);
  ASSERT_NE(device, kinds.end());
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LidarDataType_Device), 1);
  // Every ready socket is read on each pass: one backlog datagram at most comes before it.
  EXPECT_LE(device - kinds.begin(), 2);
}

TEST_F(ReceiverFixture, IdleReceiverReportsOneTimeoutPerWait) {
  ASSERT_TRUE(start());
  // Idle for seven seconds with nothing sent, so every message must be a time-out, and between one
  // and three of them.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  const int timeouts = log.count("timeout\n", 10004);
  EXPECT_GE(timeouts, 1);
  EXPECT_LE(timeouts, 3);
  EXPECT_EQ(static_cast<std::size_t>(timeouts), log.messages().size());
}

}  // namespace
