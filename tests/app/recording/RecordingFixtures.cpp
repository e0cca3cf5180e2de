/*
 * Builds tagged UDP payloads and recognizes them again, sends and counts datagrams on loopback
 * sockets with kernel-chosen ports, and reads capture files back through libpcap. The marker and
 * process id inside each payload let tagOf ignore any other traffic on lo. readCapture keeps only
 * Ethernet, IPv4 and UDP records, and counts everything else. waitForRecorded re-reads the whole
 * file until enough matching packets appear or the time runs out.
 */
#include "RecordingFixtures.h"

#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace recording {
namespace {

constexpr std::size_t kPayloadBytes = 1212;
// Only the five marker characters are copied and compared, never the terminating null of kMarker.
constexpr char kMarker[] = "LVREC";
constexpr std::size_t kMarkerBytes = 5;

// Writes value most significant byte first at offset to offset+3, so 0x01020304 becomes 01 02 03
// 04. The caller must leave four bytes of room, since operator[] does not check.
void putBE32(Bytes* bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    (*bytes)[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}
std::uint32_t readBE32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
int readBE16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

}  // namespace

Bytes taggedPayload(int tag) {
  Bytes payload(kPayloadBytes);
  // Bytes 0 to 4 hold the marker, 5 to 8 the process id, 9 to 12 the tag, and the rest the filler
  // i*7 cut to a byte. Byte 40, for example, holds 280 mod 256 = 24.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 7);
  std::memcpy(payload.data(), kMarker, kMarkerBytes);
  putBE32(&payload, kMarkerBytes, static_cast<std::uint32_t>(getpid()));
  putBE32(&payload, kMarkerBytes + 4, static_cast<std::uint32_t>(tag));
  return payload;
}

// A wrong length, marker or process id each yield -1, so packets of another process on lo are
// never taken as this one's.
int tagOf(const Bytes& payload) {
  if (payload.size() != kPayloadBytes || std::memcmp(payload.data(), kMarker, kMarkerBytes) != 0 ||
      readBE32(payload.data() + kMarkerBytes) != static_cast<std::uint32_t>(getpid()))
    return -1;
  return static_cast<int>(readBE32(payload.data() + kMarkerBytes + 4));
}

LoopbackSocket::LoopbackSocket() {
  m_Fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so bind lets the kernel choose a free one, which getsockname then reads
  // back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A 4 MiB receive buffer lets large bursts queue until receive drains them. The setsockopt
  // result is not checked.
  const int buffer = 4 << 20;
  if (m_Fd >= 0) setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (m_Fd < 0 || bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (m_Fd >= 0) ::close(m_Fd);
    // On any failure the socket is closed and m_Fd is -1, so ok() is false and port() stays 0.
    m_Fd = -1;
    return;
  }
  m_Port = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() {
  if (m_Fd >= 0) ::close(m_Fd);
}

void LoopbackSocket::sendTo(int port, const Bytes& payload) const {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The sendto result is not checked. Arrival is confirmed only by the receiver's receive.
  sendto(m_Fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
}

bool LoopbackSocket::receive(int count, int timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  // One deadline covers all count datagrams, not each one. A count of 0 returns true at once.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // 65536 bytes holds any UDP datagram. The contents are discarded and only arrivals are counted.
  Bytes buffer(65536);
  for (int got = 0; got < count;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd waiter{m_Fd, POLLIN, 0};
    // A timeout or a failed poll returns false. A failed recv is not counted, and waiting goes on
    // until the deadline.
    if (left.count() <= 0 || poll(&waiter, 1, static_cast<int>(left.count())) <= 0) return false;
    if (recv(m_Fd, buffer.data(), buffer.size(), 0) >= 0) ++got;
  }
  return true;
}

CaptureContents readCapture(const std::string& path) {
  CaptureContents contents;
  char errorText[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errorText);
  // On open failure only error is filled and opened stays false.
  if (!file) {
    contents.error = errorText;
    return contents;
  }
  contents.opened = true;
  contents.linkType = pcap_datalink(file);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  int status = 0;
  // pcap_next_ex returns 1 per record, and the loop ends at the end of the file or at an error. On
  // PCAP_ERROR the packets read before it are still returned.
  while ((status = pcap_next_ex(file, &header, &data)) == 1) {
    // Ethernet (loopback frames carry zero MACs), IPv4 without options, UDP.
    constexpr std::size_t kIpStart = 14, kUdpStart = 34, kPayloadStart = 42;
    const std::size_t length = header->caplen;
    if (length < kPayloadStart || readBE16(data + 12) != 0x0800 || data[kIpStart] != 0x45 ||
        data[kIpStart + 9] != 17) {
      ++contents.otherRecords;
      continue;
    }
    CapturedPacket packet;
    packet.sourcePort = readBE16(data + kUdpStart);
    packet.destPort = readBE16(data + kUdpStart + 2);
    packet.recordBytes = length;
    packet.payload.assign(data + kPayloadStart, data + length);
    contents.packets.push_back(std::move(packet));
  }
  if (status == PCAP_ERROR) contents.error = pcap_geterr(file);
  pcap_close(file);
  return contents;
}

std::vector<int> ourTags(const CaptureContents& contents) {
  std::vector<int> tags;
  for (const CapturedPacket& packet : contents.packets)
    if (const int tag = tagOf(packet.payload); tag >= 0) tags.push_back(tag);
  return tags;
}

bool waitForRecorded(const std::string& path, std::size_t count,
                     const std::function<bool(const CapturedPacket&)>& wanted, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const CaptureContents contents = readCapture(path);
    // Re-reads the whole file at each 10 ms poll. A count of 0 is met at the first read.
    if (std::size_t(std::count_if(contents.packets.begin(), contents.packets.end(), wanted)) >= count) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool waitForOurPackets(const std::string& path, std::size_t count, int timeoutMs) {
  // Counts only packets whose tagOf is non-negative.
  return waitForRecorded(path, count, [](const CapturedPacket& p) { return tagOf(p.payload) >= 0; }, timeoutMs);
}

}  // namespace recording
