/*
 * Builds the raw bytes the capture tests feed to the reader and indexer. It makes Ethernet frames
 * of several kinds around payloads, sensor-like payloads with markers and angles at fixed offsets,
 * and a 56280-byte datagram with its IPv4 fragment train. It also writes pcap files through
 * libpcap's dump functions, so the global and record headers are libpcap's own. Frame fields are
 * written high byte first through putBE16, while pcap record lengths are rewritten low byte first.
 * ScratchDir gives each user a temporary directory removed on destruction; libpcapRecords uses one
 * to write, read back and slice a file.
 */
#include "CaptureFixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace capfix {

namespace {

// Writes v high byte first at positions at and at + 1; the caller sizes b so both fit.
void putBE16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

}  // namespace

// Layout: 12 address bytes, an optional 4-byte VLAN tag, the 2-byte type, a 20-byte IPv4 header,
// an 8-byte UDP header, then the payload. A 1206-byte payload gives 14 + 28 + 1206 = 1248 bytes,
// or 1252 with the tag.
Bytes UdpFrame::build() const {
  Bytes f{0x60, 0x76, 0x88, 0x00, 0x00, 0x01,   // destination MAC
          0x02, 0x4c, 0x56, 0x10, 0x20, 0x30};  // source MAC
  if (vlan) f.insert(f.end(), {0x81, 0x00, std::uint8_t(vlanControl >> 8), std::uint8_t(vlanControl)});
  f.insert(f.end(), {0x08, 0x00});
  const std::size_t ip = f.size();
  // resize zero-fills, so every header byte not written below, checksums included, stays 0.
  f.resize(ip + 28 + payload.size());
  f[ip] = 0x45;
  // The IPv4 total length leaves out the Ethernet header: 28 + 1206 = 1234 for a default payload.
  putBE16(f, ip + 2, std::uint16_t(28 + payload.size()));
  f[ip + 6] = 0x40;  // don't fragment
  f[ip + 8] = 64;
  f[ip + 9] = protocol;
  for (int i = 0; i < 4; ++i) f[ip + 12 + i] = source[i], f[ip + 16 + i] = destination[i];
  // The source port is fixed at 2368; only the destination port varies per frame.
  putBE16(f, ip + 20, 2368);
  putBE16(f, ip + 22, destPort);
  // udpLengthError shifts the claimed UDP length: -100 on a 1206-byte payload claims 1114, which
  // leaves room for 1106 payload bytes. The sum is cast to 16 bits, so a negative sum wraps
  // around.
  putBE16(f, ip + 24, std::uint16_t(int(8 + payload.size()) + udpLengthError));
  std::copy(payload.begin(), payload.end(), f.begin() + long(ip + 28));
  return f;
}

namespace {

const Bytes kMacs{0x60, 0x76, 0x88, 0x00, 0x00, 0x01, 0x02, 0x4c, 0x56, 0x10, 0x20, 0x30};

Bytes ethernet(std::uint16_t type) {
  Bytes f = kMacs;
  f.insert(f.end(), {std::uint8_t(type >> 8), std::uint8_t(type)});
  return f;
}

}  // namespace

// A 40-byte IPv6 header and an 8-byte UDP header make the 48 bytes before the payload; the
// payload-length field counts only the UDP header and data.
Bytes ipv6Frame(const Bytes& payload) {
  Bytes f = ethernet(0x86DD);
  const std::size_t ip = f.size();
  f.resize(ip + 48 + payload.size(), 0);
  f[ip] = 0x60;
  putBE16(f, ip + 4, std::uint16_t(8 + payload.size()));  // payload length: UDP header + data
  f[ip + 6] = 17;
  f[ip + 7] = 64;
  f[ip + 23] = 1, f[ip + 39] = 2;  // fe80::1 to fe80::2, roughly
  putBE16(f, ip + 40, 2368);
  putBE16(f, ip + 42, 2368);
  putBE16(f, ip + 44, std::uint16_t(8 + payload.size()));
  std::copy(payload.begin(), payload.end(), f.begin() + long(ip + 48));
  return f;
}

Bytes arpFrame(bool padded) {
  Bytes f = ethernet(0x0806);
  // Ethernet, IPv4, 6- and 4-byte addresses, request; sender and target addresses.
  f.insert(f.end(), {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01, 0x02, 0x4c, 0x56, 0x10, 0x20, 0x30, 192, 168, 1, 200,
                     0, 0, 0, 0, 0, 0, 192, 168, 1, 102});
  // Padding takes the 42-byte frame to the 60-byte Ethernet minimum that excludes the check
  // sequence.
  if (padded) f.resize(60, 0);
  return f;
}

// Built without padding: 14 header bytes and 21 bytes of TLVs, 35 in all, below the 60-byte
// minimum.
Bytes lldpFrame() {
  Bytes f{0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E, 0x02, 0x4c, 0x56, 0x10, 0x20, 0x30, 0x88, 0xCC};
  // Chassis id, port id, time to live, end.
  f.insert(f.end(), {0x02, 0x07, 0x04, 0x02, 0x4c, 0x56, 0x10, 0x20, 0x30, 0x04, 0x04, 0x05, 'e', 't', 'h',
                     0x06, 0x02, 0x00, 0x78, 0x00, 0x00});
  return f;
}

// Builds a UDP frame 12 bytes longer than the payload to leave room for a 20-byte TCP header in
// place of the 8-byte UDP one. A 100-byte payload gives 14 + 20 + 20 + 100 = 154 bytes.
Bytes offloadedTcpFrame(const Bytes& payload) {
  UdpFrame udp{Bytes(payload.size() + 12, 0)};  // 20 bytes of TCP header in place of 8 of UDP
  udp.protocol = 6;
  Bytes f = udp.build();
  // Offset 16 is the IPv4 total length field (14 + 2).
  putBE16(f, 16, 0);
  // Clears the 20 bytes after the IPv4 header, where build put the UDP header and the first zeros,
  // so that the TCP header can be written there.
  std::fill(f.begin() + 34, f.begin() + 54, std::uint8_t(0));
  putBE16(f, 34, 40000), putBE16(f, 36, 22);
  // Offsets 46 and 47 are bytes 12 and 13 of the TCP header that starts at 34.
  f[46] = 0x50, f[47] = 0x10;  // header of 5 words, ACK
  std::copy(payload.begin(), payload.end(), f.begin() + 54);
  return f;
}

Bytes zeros(std::size_t length) { return Bytes(length, 0); }

// Every byte after the 8-byte head is 0x33; only the first byte and the length vary.
Bytes devicePacket(std::uint8_t first, std::size_t length) {
  Bytes p(length, 0x33);
  const std::uint8_t head[] = {first, 0xFF, 0x00, 0x5A, 0x11, 0x11, 0x55, 0x55};
  std::copy(std::begin(head), std::end(head), p.begin());
  return p;
}

Bytes configurationPacket() {
  Bytes p(1206, 0);
  const std::uint8_t head[] = {0xAA, 0x00, 0xFF, 0x11, 0x22, 0x22, 0xAA, 0xAA};
  std::copy(std::begin(head), std::end(head), p.begin());
  return p;
}

// Angles are stored as rounded hundredths, low byte first: 100 degrees is 10000, stored as 0x10
// 0x27.
Bytes azimuthPair(double first, double last) {
  Bytes p(1206, 0);
  p[0] = 0xFF, p[1] = 0xEE;
  const auto a = std::uint16_t(std::lround(first * 100)), b = std::uint16_t(std::lround(last * 100));
  p[2] = std::uint8_t(a), p[3] = std::uint8_t(a >> 8);
  p[1102] = std::uint8_t(b), p[1103] = std::uint8_t(b >> 8);
  return p;
}

// Blocks are 115 bytes apart. The angle is written high byte first, unlike azimuthPair, and the
// flag sits 2 bytes in; 359.5 degrees is 35950. Eleven blocks fit in 1206 bytes, and a twelfth
// would start at 1265.
Bytes blockAngles(const std::vector<double>& angles) {
  Bytes p(1206, 0);
  for (std::size_t b = 0; b < angles.size(); ++b) {
    putBE16(p, 115 * b, std::uint16_t(std::lround(angles[b] * 100)));
    p[115 * b + 2] = 1;
  }
  return p;
}

// The final byte is written after the copy, so a marker reaching byte 1205 loses its last byte to
// lastByte; at + bytes.size() must not exceed 1206.
Bytes marker(const Bytes& bytes, std::size_t at, std::uint8_t lastByte) {
  Bytes p(1206, 0);
  std::copy(bytes.begin(), bytes.end(), p.begin() + long(at));
  p.back() = lastByte;
  return p;
}

// A 280-byte head and 2000 records of 28 bytes: 280 + 56000 = 56280. Record r takes angles[min(r,
// size − 1)], so {-20, 5} puts record 0 at -20 and every later record at 5. Each angle is a signed
// count of 1/128 degree written high byte first, so -20 becomes -2560.
Bytes datagram(const std::vector<double>& angles) {
  Bytes d(56280, 0);
  for (std::size_t r = 0; r < 2000; ++r) {
    const double angle = angles.empty() ? 0.0 : angles[std::min(r, angles.size() - 1)];
    putBE16(d, 280 + 28 * r, std::uint16_t(std::int16_t(std::lround(angle * 128))));
    d[280 + 28 * r + 2 + (r % 26)] = std::uint8_t(r);  // something that tells records apart
  }
  return d;
}

// 40 fragments of 1400 bytes and one of 280 carry 40·1400 + 280 = 56280 bytes. Only the first adds
// 8 bytes of zero UDP header, giving frames of 1442, 1434 (39 of them) and 314 bytes.
std::vector<Bytes> fragmentFrames(const Bytes& datagram) {
  std::vector<Bytes> frames;
  std::size_t offset = 0;
  for (int i = 0; i < 41; ++i) {
    const bool first = i == 0;
    const std::size_t data = i == 40 ? 280 : 1400;
    Bytes f(14 + 20 + (first ? 8 : 0) + data, 0);
    // Only the type, the version byte, the protocol and the total length are written; every other
    // header byte stays zero.
    f[12] = 0x08, f[13] = 0x00, f[14] = 0x45, f[23] = 17;
    putBE16(f, 16, std::uint16_t(20 + (first ? 8 : 0) + data));
    std::copy(datagram.begin() + long(offset), datagram.begin() + long(offset + data),
              f.begin() + (first ? 42 : 34));
    offset += data;
    frames.push_back(std::move(f));
  }
  return frames;
}

// The dead handle supplies the Ethernet link type and kSnapLength for the file's global header; if
// either step fails the constructor throws.
CaptureWriter::CaptureWriter(const std::string& path) {
  m_Dead = pcap_open_dead(DLT_EN10MB, int(kSnapLength));
  m_Dumper = m_Dead ? pcap_dump_open(m_Dead, path.c_str()) : nullptr;
  if (!m_Dumper) throw std::runtime_error("cannot write " + path);
}

CaptureWriter::~CaptureWriter() { close(); }

// Seconds are fixed and microseconds stay 0. Stored and wire lengths both equal the frame size, so
// each record takes 16 + frame bytes.
void CaptureWriter::add(const Bytes& frame) {
  pcap_pkthdr header{};
  header.ts.tv_sec = 1700000000;
  header.caplen = bpf_u_int32(frame.size());
  header.len = bpf_u_int32(frame.size());
  pcap_dump(reinterpret_cast<u_char*>(m_Dumper), &header, frame.data());
}

// Closes the dumper before the handle it was opened on, then nulls both so a second call, such as
// the destructor's after an explicit close, does nothing.
void CaptureWriter::close() {
  if (m_Dumper) pcap_dump_close(m_Dumper);
  if (m_Dead) pcap_close(m_Dead);
  m_Dumper = nullptr;
  m_Dead = nullptr;
}

// The file is complete only once the writer is destroyed on return.
void writeCapture(const std::string& path, const std::vector<Bytes>& frames) {
  CaptureWriter writer(path);
  for (const Bytes& f : frames) writer.add(f);
}

// Writes the frames to a temporary file, reads it back whole and slices it into 24 bytes of global
// header and 16 + frame size bytes per record. That slicing matches because add stores every byte
// of each frame.
WrittenRecords libpcapRecords(const std::vector<Bytes>& frames) {
  ScratchDir dir;
  const std::string path = dir.file("records.pcap");
  writeCapture(path, frames);
  std::ifstream in(path, std::ios::binary);
  const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WrittenRecords out;
  out.globalHeader.assign(all.begin(), all.begin() + 24);
  std::size_t at = 24;
  for (const Bytes& f : frames) {
    out.records.emplace_back(all.begin() + long(at), all.begin() + long(at + 16 + f.size()));
    at += 16 + f.size();
  }
  return out;
}

// Bytes 8–11 of a record header hold the stored length and bytes 12–15 the wire length, low byte
// first, like the files written here.
void setRecordLengths(Bytes& record, std::uint32_t stored, std::uint32_t wire) {
  for (int i = 0; i < 4; ++i) {
    record[8 + std::size_t(i)] = std::uint8_t(stored >> (8 * i));
    record[12 + std::size_t(i)] = std::uint8_t(wire >> (8 * i));
  }
}

// pattern must not be empty, or the modulo divides by zero.
Bytes repeated(const Bytes& pattern, std::size_t length) {
  Bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = pattern[i % pattern.size()];
  return b;
}

// Seeded, so a given seed yields the same bytes on every run; each byte is the low byte of one
// draw.
Bytes randomBytes(std::size_t length, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes b(length);
  for (auto& v : b) v = std::uint8_t(generator());
  return b;
}

// Truncates first; the temporary stream closes at the end of the statement, so the file is
// complete when the call returns.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// mkdtemp replaces the XXXXXX in place, which needs the writable buffer that std::string::data
// returns since C++17.
ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "capture-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_Path = pattern;
}

// The error_code overload reports failure instead of throwing, so a failed removal never escapes
// the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_Path, ignored);
}

}  // namespace capfix
