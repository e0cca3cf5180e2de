/*
 * Tests the capture reader and indexer. CaptureFile opens a classic pcap and reads records by
 * position. locatePayload decides whether a record carries sensor data and where. FrameEndTest and
 * datagramEndsFrame decide which records close a frame. buildIndex and buildReassembledIndex walk
 * a file into a CaptureIndex of record positions, frame-ending record numbers and a damage summary
 * that describeDamage turns into text. Captures come from capfix builders and libpcap, are spoiled
 * by editing bytes, and are checked against results worked out separately.
 */
#include "CaptureIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include <pcap/pcap.h>
#include <unistd.h>

#include "CaptureFixtures.h"
#include "KaldorSweep.h"

using namespace capture;
using capfix::Bytes;
using capfix::UdpFrame;

namespace {

const Bytes kMarker3{0xFF, 0xAA, 0xBB};
const Bytes kMarker5{0xFF, 0xAA, 0xBB, 0xCC, 0xDD};

// Bytes run 0 to 250 and then repeat, so a payload located a few bytes off shows up as a mismatch.
Bytes pattern(std::size_t length) {
  Bytes p(length);
  for (std::size_t i = 0; i < length; ++i) p[i] = std::uint8_t(i % 251);
  return p;
}

Bytes frameOf(const Bytes& payload) { return UdpFrame{payload}.build(); }

// Only the family and the model are set; every other rule keeps its default.
CaptureRules family(int lidarFamily, const std::string& model = "LidarType_Sample") {
  CaptureRules rules;
  rules.lidarFamily = lidarFamily;
  rules.lidarType = model;
  return rules;
}

class CaptureTest : public ::testing::Test {
 protected:
  // Each call without a name rewrites capture.pcap, so a test that needs two files at once passes
  // a second name.
  std::string write(const std::vector<Bytes>& frames, const std::string& name = "capture.pcap") {
    const std::string path = scratch.file(name);
    capfix::writeCapture(path, frames);
    return path;
  }
  // Uses EXPECT rather than ASSERT, so a wrong result still returns the index that was built and
  // the caller's own checks report too.
  CaptureIndex index(const std::string& path, const CaptureRules& rules, IndexResult expected = IndexResult::Completed) {
    CaptureFile file;
    EXPECT_TRUE(file.open(path));
    CaptureIndex out;
    // kReassembledFamily goes to the fragment-reassembling indexer, which takes no rules; every
    // other family goes to buildIndex with the given rules.
    const IndexResult result = rules.lidarFamily == kReassembledFamily ? buildReassembledIndex(file, out)
                                                                       : buildIndex(file, rules, out);
    EXPECT_EQ(result, expected);
    return out;
  }
  capfix::ScratchDir scratch;
};

// ---- acceptance and payload location, record by record from one capture ----

TEST_F(CaptureTest, RecordsAreUsedOnlyWhenEveryTestPasses) {
  // filtered keeps the default addresses and ports, which match the frames UdpFrame builds, as the
  // "filter: all match" row shows.
  CaptureRules filtered;
  filtered.isUse = true;
  CaptureRules fixedLengths;
  fixedLengths.isUsePacketLen = true;
  fixedLengths.dataLength = 1000;
  fixedLengths.devLength = 1206;

  struct Case {
    const char* name;
    UdpFrame frame;
    CaptureRules rules;
    bool used;
    int length = 0;               // located bytes
    std::size_t payloadFrom = 0;  // where in the frame the located payload begins
    PayloadClass kind = PayloadClass::PointData;
  };
  auto with = [](std::function<void(UdpFrame&)> edit, Bytes payload = pattern(1206)) {
    UdpFrame f{std::move(payload)};
    edit(f);
    return f;
  };
  auto same = [](UdpFrame&) {};
  CaptureRules badSource = filtered, textualPort = filtered;
  badSource.lidarIP = "192.168.1.201";
  textualPort.lidarIP = "192.168.001.200";  // compared as text
  CaptureRules tooLong = fixedLengths;
  // 42 + 1207 = 1249 bytes, one more than the 1248-byte record holds, so the frame is refused.
  tooLong.dataLength = 1207;

  // Worked lengths: stored records of 1248 to 1304 bytes (payloads of 1206 to 1262) are taken,
  // while 1247 and 1305 are not. A UDP length 100 short limits the payload to 1106, so the UDP
  // header, not the record, bounds it. Fixed lengths replace the located length: 1000 for data,
  // 1206 for the device packet.
  const Case cases[] = {
      {"plain frame of 1248 bytes", with(same), {}, true, 1206, 42},
      {"one VLAN tag shifts every field by 4", with([](UdpFrame& f) { f.vlan = true; }), {}, true, 1206, 46},
      {"a VLAN id that reads 08 00 is not the type code",
       with([](UdpFrame& f) { f.vlan = true, f.vlanControl = 0x0800; }), {}, true, 1206, 46},
      {"1247 stored bytes", with(same, pattern(1205)), {}, false},
      {"1304 stored bytes: a payload longer than a sensor packet", with(same, pattern(1262)), {}, true, 1262, 42},
      {"1305 stored bytes", with(same, pattern(1263)), {}, false},
      {"not UDP", with([](UdpFrame& f) { f.protocol = 6; }), {}, false},
      {"destination port 1234", with([](UdpFrame& f) { f.destPort = 1234; }), {}, false},
      {"UDP length beyond the record", with([](UdpFrame& f) { f.udpLengthError = 10; }), {}, false},
      {"UDP length shorter than the record", with([](UdpFrame& f) { f.udpLengthError = -100; }), {}, true, 1106, 42},
      {"UDP length below its own header", with([](UdpFrame& f) { f.udpLengthError = -1220; }), {}, false},
      {"filter: all match", with(same), filtered, true, 1206, 42},
      {"filter: device port matches too", with([](UdpFrame& f) { f.destPort = 2369; }), filtered, true, 1206, 42},
      {"filter: other port", with([](UdpFrame& f) { f.destPort = 2370; }), filtered, false},
      {"filter: other source", with(same), badSource, false},
      {"filter: other destination", with([](UdpFrame& f) { f.destination = {192, 168, 1, 103}; }), filtered, false},
      {"filter: address text with leading zeros", with(same), textualPort, false},
      {"fixed lengths: data packet", with(same), fixedLengths, true, 1000, 42},
      {"fixed lengths on a VLAN frame: the shift is not added", with([](UdpFrame& f) { f.vlan = true; }),
       fixedLengths, true, 1000, 42},
      {"fixed lengths past the record", with(same), tooLong, false},
      {"fixed lengths: device packet takes the device length", with(same, capfix::devicePacket(0x00)), fixedLengths,
       true, 1206, 42, PayloadClass::DeviceInfo},
      {"device packet", with(same, capfix::devicePacket()), {}, true, 1206, 42, PayloadClass::DeviceInfo},
      {"configuration packet", with(same, capfix::configurationPacket()), {}, true, 1206, 42,
       PayloadClass::Configuration},
  };
  // All cases go into one capture read in order, so each record's framing is checked as well as
  // its payload.
  std::vector<Bytes> frames;
  for (const Case& c : cases) frames.push_back(c.frame.build());
  Bytes notIp(1248, 0);
  notIp[12] = 0x08, notIp[13] = 0x06;  // ARP: no IPv4 type code anywhere
  // One extra record after the cases, its type code ARP.
  frames.push_back(notIp);

  CaptureFile file;
  ASSERT_TRUE(file.open(write(frames)));
  CaptureRecord record;
  Payload payload;
  // The first record is read by position; the rest come from readNextRecord, which carries on from
  // the record before.
  ASSERT_EQ(file.readRecordAt(kGlobalHeaderBytes, record), ReadStatus::Record);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (i > 0) {
      ASSERT_EQ(file.readNextRecord(record), ReadStatus::Record);
    }
    // A record of the wrong size would mean the reader lost its place, so this is asserted before
    // the payload is tested.
    ASSERT_EQ(record.storedLength, frames[i].size());
    ASSERT_EQ(locatePayload(record, c.rules, payload), c.used);
    if (!c.used) continue;
    EXPECT_EQ(payload.length, c.length);
    EXPECT_EQ(payload.kind, c.kind);
    // The located bytes must equal the frame's bytes from payloadFrom on: 42 for a plain frame, 46
    // behind one VLAN tag.
    EXPECT_TRUE(std::equal(payload.bytes.begin(), payload.bytes.begin() + c.length, frames[i].begin() + long(c.payloadFrom)));
  }
  ASSERT_EQ(file.readNextRecord(record), ReadStatus::Record);
  EXPECT_FALSE(locatePayload(record, {}, payload));
  // The ARP record is the last one, so the file ends after it.
  EXPECT_EQ(file.readNextRecord(record), ReadStatus::End);
}

TEST_F(CaptureTest, DevicePacketsAreHandedOnAs1206BytesOfKindOne) {
  CaptureRules shortDevice;
  shortDevice.isUsePacketLen = true;
  shortDevice.devLength = 1000;  // the rest of the 1206 bytes handed on must be zeros
  struct Case {
    const char* name;
    Bytes payload;
    CaptureRules rules;
    int kind, handed;
  };
  const Case cases[] = {
      {"device packet, first byte A5", capfix::devicePacket(0xA5), {}, 1, 1206},
      {"device packet, first byte 00", capfix::devicePacket(0x00), {}, 1, 1206},
      {"other first byte: point data", capfix::devicePacket(0xA6), {}, 0, 1206},
      {"configuration packet: point data", capfix::configurationPacket(), {}, 0, 1206},
      {"short device packet padded with zeros", capfix::devicePacket(0xA5), shortDevice, 1, 1206},
  };
  std::vector<Bytes> frames;
  for (const Case& c : cases) frames.push_back(frameOf(c.payload));
  CaptureFile file;
  ASSERT_TRUE(file.open(write(frames)));
  CaptureRecord record;
  Payload payload;
  std::fill(payload.bytes.begin(), payload.bytes.end(), 0x77);  // stale bytes of an earlier record
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // After the first record, file.position() is where the next record starts, so reading at it
    // steps through the file.
    ASSERT_EQ(file.readRecordAt(i == 0 ? kGlobalHeaderBytes : file.position(), record), ReadStatus::Record);
    ASSERT_TRUE(locatePayload(record, cases[i].rules, payload));
    // Kind 1 only for device packets whose first byte is A5 or 00; the A6 packet and the
    // configuration packet count as point data, kind 0.
    EXPECT_EQ(payload.packetKind(), cases[i].kind);
    EXPECT_EQ(payload.handedLength(), cases[i].handed);
    const auto& bytes = payload.bytes;
    const std::size_t kept = std::size_t(payload.length);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + long(kept), cases[i].payload.begin()));
    // Bytes from the located length up to 1206 must be zero, proving the 0x77 filled in before is
    // cleared. With the 1000-byte device length that covers bytes 1000 to 1205.
    EXPECT_TRUE(std::all_of(bytes.begin() + long(kept), bytes.begin() + 1206, [](std::uint8_t b) { return b == 0; }));
  }
}

// ---- frame ends, indexed from real captures ----

TEST_F(CaptureTest, FrameEndsPerFamily) {
  auto unflagged = [] {
    Bytes p = capfix::blockAngles({100, 500});
    p[115 + 2] = 0;  // block 1's angle would close the frame if it counted
    return p;
  };
  struct Case {
    const char* name;
    CaptureRules rules;
    std::vector<Bytes> payloads;
    std::vector<std::int64_t> frameEnds;  // records up to and including the closing one
  };
  // Family 0 closes where the azimuth falls, inside a packet (350 to 5) or between two (359.8 then
  // 0), but not on a fall of 0.5. Family 5 closes on 359.5 then 5.0, a fall of 354.5, but not on
  // 355 then 5, a fall of exactly 350. Marker rows close when the offset is a multiple of the
  // step: 55 and 1188 of 11, 35 of 7, 24 of 12, 28 of 7, 16 of 8, 14 and 1190 of 7, but not 1197 =
  // 171·7.
  const Case cases[] = {
      {"family 0: rising azimuths, then one that wraps",
       family(0),
       {capfix::azimuthPair(10, 100), capfix::azimuthPair(110, 200), capfix::azimuthPair(350, 5),
        capfix::azimuthPair(6, 20)},
       {3}},
      {"family 0: a turn that wraps between two packets",
       family(0),
       {capfix::azimuthPair(200, 300), capfix::azimuthPair(310, 359.8), capfix::azimuthPair(0, 100),
        capfix::azimuthPair(110, 200)},
       {3}},
      {"family 0: a small step back between packets is jitter, not a turn",
       family(0),
       {capfix::azimuthPair(100, 200), capfix::azimuthPair(199.5, 250), capfix::azimuthPair(20, 30)},
       {3}},
      {"family 0: marker bytes are not looked for", family(0), {capfix::marker(kMarker3, 0)}, {}},
      {"family 5: 359.50 then 5.00 closes, and the next blocks start the new frame",
       family(5),
       {capfix::blockAngles({100, 200, 359.5}), capfix::blockAngles({5.0}), capfix::blockAngles({5.5}),
        capfix::blockAngles({9})},
       {2}},
      {"family 5: a step of exactly 350 does not close",
       family(5),
       {capfix::blockAngles({100, 355.0}), capfix::blockAngles({5.0})},
       {}},
      {"family 5: blocks without their flag are passed over", family(5),
       {capfix::blockAngles({100}), unflagged(), capfix::blockAngles({100})}, {}},
      {"family 1: step 11 when the last byte is 2",
       family(1),
       {capfix::marker(kMarker3, 35, 2), capfix::marker(kMarker3, 55, 2), capfix::marker(kMarker3, 1188, 2)},
       {2, 3}},
      {"family 1: step 7 otherwise", family(1), {capfix::marker(kMarker3, 35), capfix::marker(kMarker3, 55)}, {1}},
      {"family 3: five marker bytes at step 12, 7 or 8",
       family(3),
       {capfix::marker(kMarker5, 24, 2), capfix::marker(kMarker3, 24, 2), capfix::marker(kMarker5, 28, 4),
        capfix::marker(kMarker5, 16), capfix::marker(kMarker5, 28)},
       {1, 3, 4}},
      {"other families: three marker bytes at step 7, below 1197",
       family(2),
       {capfix::marker(kMarker3, 14), capfix::marker(kMarker3, 15), capfix::marker(kMarker3, 1190),
        capfix::marker(kMarker3, 1197)},
       {1, 3}},
      {"configuration and device packets are not tested",
       family(2),
       {[] {
          // The marker sits at offset 14, which closes a frame for family 2 in point data, yet
          // inside a configuration packet it must not.
          Bytes p = capfix::configurationPacket();
          std::copy(kMarker3.begin(), kMarker3.end(), p.begin() + 14);
          return p;
        }(),
        [] {
          Bytes p = capfix::devicePacket();
          std::copy(kMarker3.begin(), kMarker3.end(), p.begin() + 14);
          return p;
        }()},
       {}},
      {"Trevik keys close a frame at the walk's fifteenth position",
       family(2, "LidarType_Trevik_16"),
       {capfix::zeros(), capfix::zeros(), capfix::zeros()},
       {1, 2, 3}},
      {"Trevik matches with case", family(2, "LidarType_trevik"), {capfix::zeros()}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> frames;
    for (const Bytes& p : c.payloads) frames.push_back(frameOf(p));
    const CaptureIndex idx = index(write(frames), c.rules);
    EXPECT_EQ(idx.dataFramePositions, c.frameEnds);
    EXPECT_EQ(idx.frameCount, int(c.frameEnds.size()));
    // Every record gets a position, closing or not.
    EXPECT_EQ(idx.dataPositionsPerPacket.size(), c.payloads.size());
  }
}

TEST_F(CaptureTest, UnusedRecordsKeepTheirPlaceInTheIndex) {
  UdpFrame tcp{capfix::marker(kMarker3, 14)};
  tcp.protocol = 6;
  UdpFrame ignoredPort{capfix::marker(kMarker3, 14)};
  ignoredPort.destPort = 1234;
  // Record 1 is refused by protocol and record 3 by port, and record 4 carries only 1100 zero
  // bytes. Frame ends are record numbers counted from 1 over all five records: 2 and 5.
  const std::vector<Bytes> frames{tcp.build(), frameOf(capfix::marker(kMarker3, 14)), ignoredPort.build(),
                                  frameOf(capfix::zeros(1100)), frameOf(capfix::marker(kMarker3, 21))};
  const CaptureIndex idx = index(write(frames), family(2));
  std::vector<std::int64_t> positions;
  std::int64_t at = kGlobalHeaderBytes;
  // Each record starts 16 header bytes plus its frame after the one before, from the 24-byte
  // global header on.
  for (const Bytes& f : frames) positions.push_back(at), at += std::int64_t(kRecordHeaderBytes + f.size());
  // Refused records keep their positions, so record numbers in the index match the file.
  EXPECT_EQ(idx.dataPositionsPerPacket, positions);
  EXPECT_EQ(idx.dataFramePositions, (std::vector<std::int64_t>{2, 5}));
  EXPECT_EQ(idx.payloadLength, 1206);

  // Read back through the index the way the player seeks: record 1 again.
  CaptureFile file;
  ASSERT_TRUE(file.open(scratch.file("capture.pcap")));
  CaptureRecord record;
  Payload payload;
  // Seeking goes through the position stored for record 1, the way the player returns to a packet.
  ASSERT_EQ(file.readRecordAt(idx.dataPositionsPerPacket[1], record), ReadStatus::Record);
  ASSERT_TRUE(locatePayload(record, family(2), payload));
  EXPECT_TRUE(std::equal(kMarker3.begin(), kMarker3.end(), payload.bytes.begin() + 14));
}

TEST(FrameEndTests, ShortPayloadsAreNeverReadPastTheirEnd) {
  // Marker bytes past the payload's end (as a stale buffer would hold them) never count.
  const Bytes full = capfix::marker(kMarker5, 1183, 2);
  for (int lidarFamily : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(lidarFamily);
    // Lengths 0 and 1 hold nothing. 1185 stops two bytes into the marker at 1183. 1103 ends inside
    // the last azimuth field, bytes 1102 and 1103, that azimuthPair writes.
    for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(1185), std::size_t(1103)}) {
      // A new test object for each length, so nothing from an earlier call carries over.
      FrameEndTest test(family(lidarFamily));
      EXPECT_FALSE(test.endsFrame(full.data(), length));
    }
  }
}

// ---- damaged captures ----

TEST_F(CaptureTest, DamagedCapturesKeepTheirGoodRecords) {
  const Bytes closing = frameOf(capfix::marker(kMarker3, 14));
  // 16 + 1248 = 1264 bytes per record.
  const std::int64_t recordBytes = std::int64_t(kRecordHeaderBytes + closing.size());
  auto appendRaw = [](const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  };
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::function<void(const std::string&)> damage;
    std::vector<std::int64_t> frameEnds;
    std::size_t records;
  };
  // Worked sizes: 24 + 4·1264 − 100 leaves the fourth record 100 bytes short, and 24 + 1264 + 10
  // ends 10 bytes into the second record's header. The appended header claims lengths near 4 GiB
  // over 3 bytes. The jumbo frame is 42 + 8958 = 9000 bytes with no marker, so only records 1 and
  // 3 close.
  const Case cases[] = {
      {"last record cut short", {closing, closing, closing, closing},
       [&](const std::string& p) { std::filesystem::resize_file(p, std::uintmax_t(24 + 4 * recordBytes - 100)); },
       {1, 2, 3}, 3},
      {"file ends inside a record header", {closing, closing},
       [&](const std::string& p) { std::filesystem::resize_file(p, std::uintmax_t(24 + recordBytes + 10)); },
       {1}, 1},
      {"record header claiming 4 GiB", {closing, closing},
       [&](const std::string& p) {
         appendRaw(p, {0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3});
       },
       {1, 2}, 2},
      {"a jumbo frame is stepped over", {},
       [&](const std::string& p) {
         // Rewrite with a 9000-byte record in the middle.
         capfix::writeCapture(p, {closing, frameOf(Bytes(8958, 0xFF)), closing});
       },
       {1, 3}, 3},
      {"global header only", {}, [](const std::string&) {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.frames);
    c.damage(path);
    const CaptureIndex idx = index(path, family(2));
    EXPECT_EQ(idx.dataFramePositions, c.frameEnds);
    EXPECT_EQ(idx.dataPositionsPerPacket.size(), c.records);
  }
}

// 60 records, 12 frames of 5; what a damaged copy keeps and what the user is told.
TEST_F(CaptureTest, DamageIsPassedOverAndReported) {
  const Bytes plain = frameOf(capfix::zeros());
  const Bytes closing = frameOf(capfix::marker(kMarker3, 14));
  std::vector<Bytes> frames;
  // Every fifth record closes a frame: records 4, 9, …, 59, giving 12 frames.
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 5; ++k) frames.push_back(k == 4 ? closing : plain);
  // Record 30, the first of its frame, becomes a device packet; the stray-bytes case puts junk
  // right after it.
  frames[30] = frameOf(capfix::devicePacket());
  const std::int64_t recordBytes = std::int64_t(kRecordHeaderBytes + plain.size());
  // Record r's offset in the undamaged file: 24 + r·1264.
  const auto at = [&](int record) { return kGlobalHeaderBytes + record * recordBytes; };
  // Overwrites in place, so the file keeps its size and later records keep their offsets.
  const auto patch = [](const std::string& path, std::int64_t offset, const Bytes& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  };
  // Inserts bytes, shifting every later record; the damage then starts at the old offset of the
  // record they precede.
  const auto insert = [](const std::string& path, std::int64_t offset, const Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    all.insert(all.begin() + offset, bytes.begin(), bytes.end());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(all.data()), long(all.size()));
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::size_t records;
    int frames;
    std::int64_t damageAt;
    std::string text;  // part of what the user reads
  };
  // Record 30 closes no frame, so losing it keeps 12 frames. Losing record 9, which closes frame
  // 2, merges frames 2 and 3, leaving 11. A 20000-byte claim still passes over only record 30's
  // 1264 bytes. 12640 bytes of 0xFF from record 50 cover the last ten records, leaving 50 records
  // and 10 frames.
  const Case cases[] = {
      {"one record header with a wild length: only that record is lost",
       [&](const std::string& p) { patch(p, at(30) + 8, {0xEF, 0xBE, 0xAD, 0xDE}); }, 59, 12, at(30),
       "damaged at byte " + std::to_string(at(30))},
      {"a closing record's header overwritten: its frame joins the next",
       [&](const std::string& p) { patch(p, at(9), Bytes(16, 0xFF)); }, 59, 11, at(9), "11 frames were kept"},
      {"stray bytes between two records",
       [&](const std::string& p) { insert(p, at(20), Bytes(37, 0x5A)); }, 60, 12, at(20), "37 bytes in all passed over"},
      {"stray bytes after a device packet: the packet itself stands",
       [&](const std::string& p) { insert(p, at(31), Bytes(37, 0x5A)); }, 60, 12, at(31), "37 bytes in all passed over"},
      {"a believable length inside the file (20000): only that record is lost",
       [&](const std::string& p) { patch(p, at(30) + 8, {0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0}); }, 59, 12, at(30),
       "1 unreadable stretch of " + std::to_string(recordBytes) + " bytes in all passed over"},
      {"a believable length (200000) that runs past the end: the records after it are kept",
       [&](const std::string& p) { patch(p, at(30) + 8, {0x40, 0x0D, 0x03, 0x00, 0x40, 0x0D, 0x03, 0x00}); }, 59, 12,
       at(30), "1 unreadable stretch of " + std::to_string(recordBytes) + " bytes in all passed over. 12 frames"},
      {"garbage up to the end", [&](const std::string& p) { patch(p, at(50), Bytes(std::size_t(recordBytes * 10), 0xFF)); },
       50, 10, at(50), "no readable record after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(frames);
    c.damage(path);
    const CaptureIndex idx = index(path, family(2));
    EXPECT_EQ(idx.dataPositionsPerPacket.size(), c.records);
    EXPECT_EQ(idx.frameCount, c.frames);
    EXPECT_EQ(idx.damage.firstDamageAt, c.damageAt);
    const std::string text = describeDamage(idx);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    // Every text ends by saying how many frames were kept.
    EXPECT_NE(text.find(std::to_string(c.frames) + " frames were kept"), std::string::npos) << text;
  }

  // An undamaged file says nothing; one cut short says where.
  EXPECT_EQ(describeDamage(index(write(frames), family(2))), "");
  const std::string cut = write(frames, "cut.pcap");
  // at(59) + 100 cuts the last record, the one closing frame 12, 100 bytes in, so 11 frames
  // remain.
  std::filesystem::resize_file(cut, std::uintmax_t(at(59) + 100));
  const CaptureIndex idx = index(cut, family(2));
  EXPECT_EQ(idx.frameCount, 11);
  EXPECT_EQ(describeDamage(idx), "The capture file is damaged: it ends inside the record at byte " +
                                     std::to_string(at(59)) + ". 11 frames were kept.");
}

// Files in every classic layout: byte order and time-stamp resolution.
namespace {

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Reverses 4 (or 2) bytes in place, turning a little-endian field into a big-endian one.
void swap32(Bytes& b, std::size_t at) { std::reverse(b.begin() + long(at), b.begin() + long(at + 4)); }
void swap16(Bytes& b, std::size_t at) { std::reverse(b.begin() + long(at), b.begin() + long(at + 2)); }

struct Layout {
  const char* name;
  bool bigEndian, nanoseconds;
};
constexpr Layout kLayouts[] = {{"little-endian microseconds", false, false},
                               {"little-endian nanoseconds", false, true},
                               {"big-endian microseconds", true, false},
                               {"big-endian nanoseconds", true, true}};

// A little-endian global header or record header at `at` rewritten as a big-endian host (or
// a nanosecond writer) would.
void relayoutGlobalHeader(Bytes& file, const Layout& layout) {
  if (layout.nanoseconds) file[0] = 0x4D, file[1] = 0x3C;  // A1B23C4D
  // The magic, both version halves and the four 32-bit fields after them are each reversed in
  // place.
  if (layout.bigEndian)
    swap32(file, 0), swap16(file, 4), swap16(file, 6), swap32(file, 8), swap32(file, 12), swap32(file, 16),
        swap32(file, 20);
}

void relayoutRecordHeader(Bytes& bytes, std::size_t at, const Layout& layout) {
  if (layout.nanoseconds) {
    // Microseconds become nanoseconds ending in 999: 999005 becomes 999005999, which fits 32 bits
    // since no value here exceeds 999999999.
    const std::uint32_t nano = readLE32(bytes.data(), at + 4) * 1000u + 999u;
    for (int i = 0; i < 4; ++i) bytes[at + 4 + std::size_t(i)] = std::uint8_t(nano >> (8 * i));
  }
  // The bytes are reversed after the nanosecond rewrite, because that rewrite reads the
  // little-endian value.
  if (layout.bigEndian)
    for (std::size_t f = 0; f < 16; f += 4) swap32(bytes, at + f);
}

Bytes relayout(Bytes file, bool bigEndian, bool nanoseconds) {
  const Layout layout{"", bigEndian, nanoseconds};
  relayoutGlobalHeader(file, layout);
  // Stops once fewer than a record header's 16 bytes remain.
  for (std::size_t at = 24; at + 16 <= file.size();) {
    // The stored length is read before the header is reversed; afterwards it would no longer read
    // as little-endian.
    const std::uint32_t stored = readLE32(file.data(), at + 8);
    relayoutRecordHeader(file, at, layout);
    at += 16 + stored;
  }
  return file;
}

// Damaged files put together from libpcap's own records and raw bytes, so the place of every
// good record is known.
struct Piece {
  Bytes bytes;
  bool good = false;    // a whole record that must be kept
  bool closes = false;  // and it closes a frame
  bool header = false;  // begins with a record header, whose layout follows the file's
};
using Pieces = std::vector<Piece>;

// What the indexer must find in the file the pieces make.
struct Expected {
  std::vector<std::int64_t> positions, frameEnds;
  int regions = 0;
  std::int64_t firstDamageAt = -1, skipped = 0, cutAt = -1;
  bool endLost = false;
};

// Good pieces are kept and numbered from 1, and a closing one adds its number as a frame end.
// Adjacent non-good pieces form one damaged region whose sizes add up to the skipped total.
// Example: good, junk, junk, good gives 2 positions, 1 region, and a skipped total equal to both
// junk sizes.
Expected expectedOf(const Pieces& pieces, bool endsCut) {
  Expected e;
  std::int64_t at = kGlobalHeaderBytes;
  bool inDamage = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.good) {
      e.positions.push_back(at);
      if (p.closes) e.frameEnds.push_back(std::int64_t(e.positions.size()));
      inDamage = false;
    } else if (endsCut && i + 1 == pieces.size()) {
      // With endsCut, a non-good last piece is the cut record; it counts neither as a region nor
      // as skipped bytes.
      e.cutAt = at;
    } else {
      if (!inDamage) ++e.regions;
      if (e.firstDamageAt < 0) e.firstDamageAt = at;
      e.skipped += std::int64_t(p.bytes.size());
      inDamage = true;
      // Set on every damaged piece, so it stays true only when no piece follows the last damage.
      e.endLost = i + 1 == pieces.size();
    }
    at += std::int64_t(p.bytes.size());
  }
  return e;
}

// A capture recorded with tcpdump (between two network namespaces: the stand-in sensor and
// traffic of many kinds), split into its records by libpcap's own reader.
struct Recorded {
  Bytes globalHeader;
  Pieces pieces;
};

// Splits a capture file from the CAPTURE_FIXTURES_DIR directory into pieces of 16 + caplen bytes,
// taking each record's size from libpcap's own reader. Every piece is marked good and as starting
// with a header, and none as closing, so no frame end is expected under family 2.
Recorded recorded(const std::string& name) {
  const std::string path = std::string(CAPTURE_FIXTURES_DIR) + "/" + name;
  const Bytes all = readAll(path);
  Recorded out;
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* capture = pcap_open_offline(path.c_str(), error);
  EXPECT_NE(capture, nullptr) << error;
  // If the file is unreadable or shorter than a global header, no pieces are returned.
  if (!capture || all.size() < 24) return out;
  out.globalHeader.assign(all.begin(), all.begin() + 24);
  std::size_t at = 24;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(capture, &header, &data) == 1) {
    const std::size_t end = at + kRecordHeaderBytes + header->caplen;
    out.pieces.push_back({Bytes(all.begin() + long(at), all.begin() + long(end)), true, false, true});
    at = end;
  }
  pcap_close(capture);
  // The pieces must reach the file's last byte, or the slicing went wrong.
  EXPECT_EQ(at, all.size()) << name;
  return out;
}

// The first record whose frame passes the test.
int recordWhere(const Pieces& pieces, const std::function<bool(const std::uint8_t* frame, std::size_t length)>& is) {
  for (std::size_t r = 0; r < pieces.size(); ++r)
    if (is(pieces[r].bytes.data() + kRecordHeaderBytes, pieces[r].bytes.size() - kRecordHeaderBytes)) return int(r);
  // The failure is recorded and 0 returned, so the caller still gets an index it can use.
  ADD_FAILURE() << "no such record";
  return 0;
}

Bytes fileOf(const Pieces& pieces, const Layout& layout, const Bytes& globalHeader) {
  // Without a recorded header, libpcap's own header from an empty capture is used.
  Bytes file = globalHeader.empty() ? capfix::libpcapRecords({}).globalHeader : globalHeader;
  relayoutGlobalHeader(file, layout);
  for (const Piece& p : pieces) {
    const std::size_t at = file.size();
    file.insert(file.end(), p.bytes.begin(), p.bytes.end());
    // Only pieces that begin with a record header get the layout; inserted junk stays exactly as
    // given.
    if (p.header) relayoutRecordHeader(file, at, layout);
  }
  return file;
}

}  // namespace

TEST_F(CaptureTest, DamagedFilesKeepExactlyTheirGoodRecordsAndSayWhere) {
  constexpr int kRecords = 240;
  const Bytes plain = frameOf(capfix::zeros());
  const Bytes closing = frameOf(capfix::marker(kMarker3, 14));
  UdpFrame tagged{capfix::marker(kMarker3, 14)};
  tagged.vlan = true;
  const Bytes vlanClosing = tagged.build();
  Bytes qinqClosing = vlanClosing;
  qinqClosing[12] = 0x88, qinqClosing[13] = 0xA8;
  Bytes padded = frameOf(capfix::zeros(4));  // 46 bytes, padded by the sender to 60
  padded.resize(60, 0);
  Bytes withCheckSequence = closing;
  // Four bytes past the frame; the IPv4 length still covers the frame alone.
  withCheckSequence.insert(withCheckSequence.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  const Bytes arp = capfix::arpFrame();
  const Bytes ipv6 = capfix::ipv6Frame(capfix::zeros(1000));
  const Bytes lldp = capfix::lldpFrame();
  const Bytes jumbo = frameOf(Bytes(8958, 0x11));  // 9000 bytes, IPv4 total length 8986
  Bytes llc(60, 0);  // an 802.3 frame: its type field is its length, 38 bytes, padded to 60
  llc[13] = 38, llc[14] = 0x42, llc[15] = 0x42, llc[16] = 0x03;

  // The undamaged file with some frames changed, as pieces.
  const auto pieces = [&](std::map<int, Bytes> changed = {}) {
    std::vector<Bytes> frames;
    // Every fifth record closes a frame, and changed replaces frames by record number.
    for (int r = 0; r < kRecords; ++r) frames.push_back(changed.count(r) ? changed[r] : r % 5 == 4 ? closing : plain);
    const capfix::WrittenRecords written = capfix::libpcapRecords(frames);
    Pieces p;
    for (int r = 0; r < kRecords; ++r) {
      const Bytes& f = frames[std::size_t(r)];
      // A piece closes when its frame equals one of the four closing frames, so a changed frame of
      // any other kind does not close.
      p.push_back({written.records[std::size_t(r)], true,
                   f == closing || f == withCheckSequence || f == vlanClosing || f == qinqClosing, true});
    }
    return p;
  };
  // Edits; records are counted in the undamaged file, so edits that insert go last.
  const auto lengths = [](Pieces p, std::vector<int> records, std::uint32_t stored, std::uint32_t wire) {
    for (int r : records) {
      capfix::setRecordLengths(p[std::size_t(r)].bytes, stored, wire);
      // An edited record is no longer good, so expectedOf counts it as damage.
      p[std::size_t(r)].good = false;
    }
    return p;
  };
  const auto claims = [&](Pieces p, int record, std::uint32_t stored) { return lengths(std::move(p), {record}, stored, stored); };
  // A length `by` bytes longer than the record's own.
  const auto longer = [&](Pieces p, int record, std::uint32_t by) {
    // The frame size is the piece minus its 16 header bytes; by = 2 on a plain record claims 1250.
    const std::uint32_t frame = std::uint32_t(p[std::size_t(record)].bytes.size() - kRecordHeaderBytes);
    return claims(std::move(p), record, frame + by);
  };
  const auto insert = [](Pieces p, int before, Bytes junk) {
    // Inserted pieces are neither good nor headers: they count as damage and keep their bytes
    // unchanged in every layout.
    p.insert(p.begin() + before, Piece{std::move(junk)});
    return p;
  };
  // Bytes lost from inside a record, its header left as it was.
  const auto cut = [](Pieces p, int record, std::size_t from, std::size_t count) {
    Bytes& b = p[std::size_t(record)].bytes;
    b.erase(b.begin() + long(from), b.begin() + long(from + count));
    // The header still claims the old length, so the shortened record runs into the next one.
    p[std::size_t(record)].good = false;
    return p;
  };
  // A length that ends exactly on the header of a later record, the records between inside.
  const auto swallowing = [&](Pieces p, int record, int inside) {
    // The claimed length covers this frame and the next `inside` whole records, so it ends exactly
    // on the header after them. For a plain record with inside = 1: 1248 + 1264 = 2512. The
    // swallowed records stay good, so they must still be found.
    std::uint32_t length = std::uint32_t(p[std::size_t(record)].bytes.size() - kRecordHeaderBytes);
    for (int r = record + 1; r <= record + inside; ++r) length += std::uint32_t(p[std::size_t(r)].bytes.size());
    return claims(std::move(p), record, length);
  };
  // A believable header every other byte; the record each points to is junk, but near the
  // end some point at a real record.
  const Bytes pattern = capfix::repeated({0x01, 0x00, 0x01, 0x00}, 2 << 20);
  // A believable record header of `length` zero bytes, then junk.
  const auto zeroRecordThenJunk = [](std::uint32_t length) {
    Bytes b(16, 0);
    capfix::setRecordLengths(b, length, length);
    b.insert(b.end(), length, 0);
    // The zero bytes and then 300 seeded random bytes, all in one inserted piece, so the
    // believable record inside it must not be kept.
    const Bytes junk = capfix::randomBytes(300, length);
    b.insert(b.end(), junk.begin(), junk.end());
    return b;
  };
  const Bytes firstRecord = pieces()[0].bytes;
  // The first record's 16-byte header repeated 100 times: 1600 bytes of believable headers.
  const Bytes headerCopies = capfix::repeated(Bytes(firstRecord.begin(), firstRecord.begin() + long(kRecordHeaderBytes)),
                                              100 * kRecordHeaderBytes);
  // A segment that large receive offload wrote above 64 KiB, carrying a capture file: its
  // IPv4 total length is 0, and the capture inside holds records of its own.
  const auto carried = [&] {
    // Carries 60 closing records, 24 + 60·1264 = 75864 bytes, in a 54 + 75864 = 75918-byte frame;
    // the record stays good and does not close a frame.
    const capfix::WrittenRecords inner = capfix::libpcapRecords(std::vector<Bytes>(60, closing));
    Bytes file = inner.globalHeader;
    for (const Bytes& r : inner.records) file.insert(file.end(), r.begin(), r.end());
    return capfix::offloadedTcpFrame(file);
  }();
  // The first snap length of a larger segment, its wire length above 262,144.
  const auto snapCut = [&] {
    // A frame of 54 + (262144 − 54) = 262144 bytes at record 60, stored at the snap length with a
    // larger wire length; it stays good.
    Pieces p = pieces({{60, capfix::offloadedTcpFrame(Bytes(capfix::kSnapLength - 54, 0x22))}});
    capfix::setRecordLengths(p[60].bytes, capfix::kSnapLength, 492206);
    return p;
  };

  struct Case {
    std::string name;
    Pieces pieces;
    bool endsCut = false;  // the last piece is a record the file cuts short
    Bytes globalHeader{};  // of a recorded capture; else libpcap's
  };
  const auto suspectRun = [&] {
    Pieces p = pieces();
    // Records 50, 52, …, 70, eleven of them, each claim the largest plausible length; the good
    // records between them make eleven separate regions.
    for (int r = 50; r <= 70; r += 2) p = claims(std::move(p), r, kMaxPlausibleRecordBytes);
    return p;
  };
  // Only the case marked true expects a cut: a 20000-byte claim in the last record, which reaches
  // past the end of the file.
  std::vector<Case> cases = {
      {"undamaged", pieces()},
      {"frames padded to 60 bytes, with a check sequence, VLAN and double tags, ARP, IPv6, LLDP, jumbo, 802.3",
       pieces({{10, padded}, {14, withCheckSequence}, {19, vlanClosing}, {24, qinqClosing}, {30, arp}, {31, jumbo},
               {35, llc}, {36, ipv6}, {37, lldp}, {38, capfix::arpFrame(false)}})},
      {"an offloaded segment with IPv4 total length 0, a capture file inside", pieces({{40, carried}})},
      {"a wire length above 262,144 behind the snap length", snapCut()},
      {"a wild length", lengths(pieces(), {30}, 0xDEADBEEF, 0xDEADBEEF)},
      {"a longer believable length in the first record", claims(pieces(), 0, 20000)},
      {"... in a middle record", claims(pieces(), 30, 20000)},
      {"... in the last but one", claims(pieces(), 238, 20000)},
      {"... in the last: a cut at its header", claims(pieces(), 239, 20000), true},
      {"a longer length, stored below wire", lengths(pieces(), {30}, 20000, 30000)},
      {"a shorter stored length, the wire length left as it was", lengths(pieces(), {30}, 1000, 1248)},
      {"two adjacent", lengths(pieces(), {30, 31}, 20000, 20000)},
      {"two apart", lengths(pieces(), {30, 40}, 20000, 20000)},
      {"1 stray byte", insert(pieces(), 30, {0x5A})},
      {"37 stray bytes", insert(pieces(), 30, Bytes(37, 0x5A))},
      {"1 MB of random bytes", insert(pieces(), 120, capfix::randomBytes(1 << 20, 1))},
      {"15 MB of random bytes", insert(pieces(), 120, capfix::randomBytes(15 << 20, 2))},
      {"a jumbo record followed by junk stands", insert(pieces({{100, jumbo}}), 101, Bytes(100, 0x5A))},
      {"2 MB of 01 00 01 00", insert(pieces(), 30, pattern)},
      {"2 MB of 01 00 01 00 begun on its second byte", insert(pieces(), 30, Bytes(pattern.begin() + 1, pattern.end()))},
      {"a run of headers claiming 262,144 bytes between good records", suspectRun()},
      {"a believable header of 14 zero bytes, then junk", insert(pieces(), 30, zeroRecordThenJunk(14))},
      {"a believable header of 64 zero bytes, then junk", insert(pieces(), 30, zeroRecordThenJunk(64))},
      {"copies of one real record header", insert(pieces(), 30, headerCopies)},
      // A length that falls short, or ends exactly on a later header or the end of the file:
      // the frame inside says how long the record is.
      {"a length of 100", claims(pieces(), 30, 100)},
      {"a length of 1000", claims(pieces(), 30, 1000)},
      {"a length ending on the next record but one", swallowing(pieces(), 20, 1)},
      {"... 5 records on", swallowing(pieces(), 20, 5)},
      {"... 50 records on", swallowing(pieces(), 20, 50)},
      {"... 205 records on", swallowing(pieces(), 20, 205)},
      {"... at the end of the file", swallowing(pieces(), 200, kRecords - 201)},
      {"... behind a VLAN tag", swallowing(pieces({{19, vlanClosing}}), 19, 5)},
      {"... behind a double tag", swallowing(pieces({{19, qinqClosing}}), 19, 5)},
      {"... of an IPv6 frame", swallowing(pieces({{20, ipv6}}), 20, 5)},
      {"... of an IPv6 frame behind a VLAN tag",
       swallowing(pieces({{20, [&] {
                            Bytes f = ipv6;
                            f.insert(f.begin() + 12, {0x81, 0x00, 0x00, 0x07});
                            return f;
                          }()}}),
                  20, 5)},
      {"... of an ARP frame", swallowing(pieces({{20, arp}}), 20, 5)},
      {"... of an unpadded ARP frame", swallowing(pieces({{20, capfix::arpFrame(false)}}), 20, 5)},
      {"17,000,000 random bytes", insert(pieces(), 120, capfix::randomBytes(17000000, 3))},
  };
  // Real captures, whole and damaged.
  const Recorded recordedMix = recorded("mixed.pcap");
  const Recorded bigTcp = recorded("bigtcp.pcap");
  // Tests for a frame of at least 14 bytes with the given type code at offset 12.
  const auto type = [](std::uint16_t code) {
    return [code](const std::uint8_t* f, std::size_t n) { return n >= 14 && readBE16(f, 12) == code; };
  };
  // The recorded sensor frames are 1254 bytes, with the IPv4 type and UDP destination port 2368 at
  // offset 36.
  const int sensorRecord = recordWhere(recordedMix.pieces, [](const std::uint8_t* f, std::size_t n) {
    return n == 1254 && readBE16(f, 12) == 0x0800 && readBE16(f, 36) == 2368;
  });
  const int paddedArp = recordWhere(recordedMix.pieces, [&](const std::uint8_t* f, std::size_t n) { return n == 60 && type(0x0806)(f, n); });
  const int ipv6Record = recordWhere(recordedMix.pieces, type(0x86DD));
  // Index of the longest recorded piece, header included.
  const int largest = int(std::max_element(recordedMix.pieces.begin(), recordedMix.pieces.end(), [](const Piece& a, const Piece& b) {
                            return a.bytes.size() < b.bytes.size();
                          }) - recordedMix.pieces.begin());
  const std::pair<const char*, Recorded> whole[] = {
      {"sensor, ARP, IPv6 with fragments, LLDP, 802.3, tags, jumbo, IPv4 fragments, TCP, check sequence", recordedMix},
      {"... its -s 100 copy", recorded("mixed-s100.pcap")},
      {"TCP segments to 80 KB carrying a capture file, two of IPv4 total length 0", bigTcp},
      {"... its -s 100 copy", recorded("bigtcp-s100.pcap")},
      {"-s 100 copy of offloaded TCP segments to 519,650 bytes", recorded("bulk-s100.pcap")},
  };
  // Recorded files keep their own global header, which fileOf rewrites for each layout.
  for (const auto& [name, capture] : whole) cases.push_back({std::string("recorded: ") + name, capture.pieces, false, capture.globalHeader});
  // The first cut starts 100 bytes into the payload of the sensor record forty records after the
  // first one found.
  const std::pair<std::string, Pieces> damaged[] = {
      {"a sensor record cut short by 320 bytes", cut(recordedMix.pieces, sensorRecord + 40, 16 + 42 + 100, 320)},
      {"a padded ARP frame's length 2 bytes too long", longer(recordedMix.pieces, paddedArp, 2)},
      {"an IPv6 frame's length ending 5 records on", swallowing(recordedMix.pieces, ipv6Record, 5)},
      {"the largest TCP segment's length 3 bytes too long", longer(recordedMix.pieces, largest, 3)},
  };
  for (const auto& [name, pieces] : damaged) cases.push_back({"recorded, " + name, pieces, false, recordedMix.globalHeader});

  // Records cut short inside, after their IPv4 length: by one byte, by the 320 bytes of a
  // payload, by all but the first bytes of the payload.
  for (const std::size_t count : {1, 320, 1100})
    cases.push_back({"record cut short by " + std::to_string(count) + " bytes", cut(pieces(), 30, 16 + 42 + 50, count)});
  // Lengths 1 to 4 bytes too long look like room for a check sequence; lengths a few bytes
  // too long, in plain, tagged and 802.3 frames.
  for (const std::uint32_t by : {1u, 2u, 3u, 4u, 5u, 100u}) {
    // Every overrun, 1 to 5 bytes and 100, is tried on a plain frame, behind a VLAN tag and on an
    // 802.3 frame.
    const std::string more = std::to_string(by) + " bytes too long";
    cases.push_back({"a length " + more, longer(pieces(), 30, by)});
    cases.push_back({"a length " + more + " behind a VLAN tag", longer(pieces({{30, vlanClosing}}), 30, by)});
    cases.push_back({"a length " + more + " of an 802.3 frame", longer(pieces({{30, llc}}), 30, by)});
  }
  // Wrong lengths that no record can have, or that run past the end, in the first, a middle
  // and the last record.
  for (const std::uint32_t length : {0u, 13u, 65535u, 262144u, 1u << 24, 0xFFFFFFFFu})
    for (const int record : {0, 120, kRecords - 1}) {
      // Believable means 14 bytes up to the snap length: 65535 and 262144 are, while 0, 13, 1 <<
      // 24 and 0xFFFFFFFF are not. A believable length in the last record makes it the cut record.
      // Anywhere else, or if unbelievable, it is a damaged region, and in the last record one with
      // no readable record after it.
      const bool believable = length >= 14 && length <= capfix::kSnapLength;
      cases.push_back({"a length of " + std::to_string(length) + " in record " + std::to_string(record),
                       claims(pieces(), record, length), record == kRecords - 1 && believable});
    }

  // Each case runs in all four layouts against one set of expectations, so byte order and time
  // resolution must never change what is kept.
  for (const Case& c : cases) {
    const Expected e = expectedOf(c.pieces, c.endsCut);
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(c.name + ", " + layout.name);
      // The same path each time, rewritten whole by writeBytes.
      const std::string path = scratch.file("damaged.pcap");
      capfix::writeBytes(path, fileOf(c.pieces, layout, c.globalHeader));
      const CaptureIndex idx = index(path, family(2));
      EXPECT_EQ(idx.dataPositionsPerPacket, e.positions);
      EXPECT_EQ(idx.dataFramePositions, e.frameEnds);
      EXPECT_EQ(idx.damage.damagedRegions, e.regions);
      EXPECT_EQ(idx.damage.firstDamageAt, e.firstDamageAt);
      EXPECT_EQ(idx.damage.skippedBytes, e.skipped);
      EXPECT_EQ(idx.damage.cutShortAt, e.cutAt);
      EXPECT_EQ(idx.damage.endLost, e.endLost);

      const std::string text = describeDamage(idx);
      // A result without damage must produce no text at all.
      if (e.regions == 0 && e.cutAt < 0) {
        EXPECT_EQ(text, "");
        continue;
      }
      const auto says = [&](const std::string& part) { EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text; };
      if (e.regions > 0) {
        says("damaged at byte " + std::to_string(e.firstDamageAt) + ": " + std::to_string(e.regions) + " unreadable");
        says(" of " + std::to_string(e.skipped) + " bytes in all " +
             (e.endLost ? "(no readable record after it)" : "passed over"));
      }
      if (e.cutAt >= 0) says("ends inside the record at byte " + std::to_string(e.cutAt));
      says(std::to_string(e.frameEnds.size()) + " frames were kept.");
    }
  }

  // Deletions, duplications and insertions at random places in a clean capture of mixed
  // frames: every record left whole is kept where it now is, nothing else is kept outside
  // the damaged bytes, and the damage is named inside them.
  std::mt19937 random(31);
  const Bytes others[] = {vlanClosing, qinqClosing, arp, ipv6, lldp, llc, padded, withCheckSequence, jumbo};
  std::vector<Bytes> mixed;
  for (long n = 0; n < 300; ++n) {
    if (n % 4 == 3) {
      mixed.push_back(others[random() % std::size(others)]);
      continue;
    }
    const auto packet = kaldor_sweep::buildPacket(n, 1700000000, 0);
    mixed.push_back(frameOf(Bytes(packet.begin(), packet.end())));
  }
  const capfix::WrittenRecords written = capfix::libpcapRecords(mixed);
  Bytes clean = written.globalHeader;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // of every record in the clean file
  for (const Bytes& r : written.records) {
    spans.emplace_back(clean.size(), clean.size() + r.size());
    clean.insert(clean.end(), r.begin(), r.end());
  }
  // The damaged file as stretches of the clean one and inserted bytes.
  struct Stretch {
    std::size_t from = 0, to = 0;  // of the clean file, when bytes is empty
    Bytes bytes;
  };
  const auto draw = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Stretch> stretches;
    // Positions start after the global header, so it is never edited.
    const std::size_t at = draw(std::size_t(kGlobalHeaderBytes), clean.size() - 1);
    std::string what;
    // Trials cycle through three edits: deleting up to 5000 bytes (clipped at the end), repeating
    // up to 4096 bytes right after themselves, and inserting up to 5000 random bytes seeded by the
    // trial number.
    if (trial % 3 == 0) {
      const std::size_t count = std::min(draw(1, 5000), clean.size() - at);
      stretches = {{0, at, {}}, {at + count, clean.size(), {}}};
      what = "deleted " + std::to_string(count);
    } else if (trial % 3 == 1) {
      const std::size_t count = std::min<std::size_t>(4096, clean.size() - at);
      // The first stretch runs to at + count and the second starts again at at, so those bytes
      // appear twice.
      stretches = {{0, at + count, {}}, {at, clean.size(), {}}};
      what = "duplicated " + std::to_string(count);
    } else {
      const std::size_t count = draw(1, 5000);
      stretches = {{0, at, {}}, {0, 0, capfix::randomBytes(count, unsigned(trial))}, {at, clean.size(), {}}};
      what = "inserted " + std::to_string(count);
    }
    SCOPED_TRACE(what + " bytes at " + std::to_string(at));
    Bytes file;
    std::vector<std::pair<std::int64_t, std::int64_t>> whole;  // records left whole, where they are now
    std::size_t runFrom = 0, runTo = 0, runAt = 0;             // clean bytes in one piece
    // Collects the records lying wholly inside the current run of clean bytes, with their new
    // offsets: a record at clean offset f lands at runAt + f − runFrom. After deleting count bytes
    // at at, the records past it move back by count.
    const auto closeRun = [&] {
      for (const auto& [from, to] : spans)
        if (from >= runFrom && to <= runTo && runTo > runFrom)
          whole.emplace_back(std::int64_t(runAt + from - runFrom), std::int64_t(runAt + to - runFrom));
    };
    for (const Stretch& s : stretches) {
      // A stretch that continues the run extends it; any other stretch closes the run and starts a
      // new one, which is empty for inserted bytes.
      if (s.bytes.empty() && s.from == runTo && runTo > runFrom) {
        runTo = s.to;
      } else {
        closeRun();
        runFrom = s.bytes.empty() ? s.from : 0, runTo = s.bytes.empty() ? s.to : 0, runAt = file.size();
      }
      if (s.bytes.empty()) file.insert(file.end(), clean.begin() + long(s.from), clean.begin() + long(s.to));
      else file.insert(file.end(), s.bytes.begin(), s.bytes.end());
    }
    closeRun();
    // Sorted, like the kept positions, for the binary search below.
    std::sort(whole.begin(), whole.end());
    const std::string path = scratch.file("edited.pcap");
    capfix::writeBytes(path, file);
    const CaptureIndex idx = index(path, family(0));
    const auto wholeAt = [&](std::int64_t p) {
      // The end of the file counts as a record start, so a claimed length reaching the end
      // qualifies below.
      return p == std::int64_t(file.size()) ||
             std::any_of(whole.begin(), whole.end(), [&](const auto& w) { return w.first == p; });
    };
    // Inside a whole record; with spliced, not in its last 16 bytes.
    const auto insideWhole = [&](std::int64_t p, bool spliced = false) {
      return std::any_of(whole.begin(), whole.end(), [&](const auto& w) {
        return p > w.first && p < w.second - (spliced ? std::int64_t(kRecordHeaderBytes) : 0);
      });
    };
    // Two losses no length field can show. A record that lost exactly as many bytes as whole
    // records after it hold ends on a later record and spans them. A header spliced from a
    // record's last bytes and the rest of a cut header is believable when the cut header's
    // lengths are, and stands for the whole frame after it: the record it overlaps is lost.
    const auto unavoidable = [&](const std::pair<std::int64_t, std::int64_t>& w) {
      // A kept position k that starts no whole record is read as a header, little-endian as
      // libpcap wrote it here. It excuses w when its claimed end lands on a whole record start and
      // contains w, or when k lies in w's last 16 bytes.
      return std::any_of(idx.dataPositionsPerPacket.begin(), idx.dataPositionsPerPacket.end(), [&](std::int64_t k) {
        if (wholeAt(k)) return false;
        const std::int64_t end = k + std::int64_t(kRecordHeaderBytes) + std::int64_t(readLE32(file.data(), std::size_t(k) + 8));
        return (w.first > k && w.second <= end && wholeAt(end)) ||
               (k > w.first && k >= w.second - std::int64_t(kRecordHeaderBytes) && k < w.second);
      });
    };
    // Each whole record must be kept at its new position unless one of those two losses explains
    // it.
    for (const auto& w : whole)
      EXPECT_TRUE(std::binary_search(idx.dataPositionsPerPacket.begin(), idx.dataPositionsPerPacket.end(), w.first) ||
                  unavoidable(w))
          << "lost the whole record at " << w.first;
    // Nothing kept may start inside a whole record, except within its last 16 bytes, where a
    // spliced header can stand.
    for (const std::int64_t kept : idx.dataPositionsPerPacket) EXPECT_FALSE(insideWhole(kept, true)) << "kept " << kept;
    // A position of -1 is never inside a record, so these checks also pass when no damage or cut
    // is reported.
    EXPECT_FALSE(insideWhole(idx.damage.firstDamageAt)) << idx.damage.firstDamageAt;
    EXPECT_FALSE(insideWhole(idx.damage.cutShortAt)) << idx.damage.cutShortAt;
  }
}

TEST_F(CaptureTest, ClassicCapturesOfEitherByteOrderAndResolutionIndexAlike) {
  std::vector<Bytes> frames;
  // Azimuths 20 to 200, then 210 to 359, four times over; each return from 359 to 20 falls between
  // two packets.
  for (int f = 0; f < 4; ++f) {
    frames.push_back(frameOf(capfix::azimuthPair(20, 200)));
    frames.push_back(frameOf(capfix::azimuthPair(210, 359)));
  }
  // Sub-second stamps, so a nanosecond fraction above a million is seen.
  const std::string base = write(frames);
  Bytes original = readAll(base);
  // Record n gets 999000 + n microseconds, and the nanosecond copies then hold 999000999 + 1000n.
  for (std::size_t at = 24, n = 0; at + 16 <= original.size(); ++n) {
    const std::uint32_t micro = std::uint32_t(999000 + n);
    for (int i = 0; i < 4; ++i) original[at + 4 + std::size_t(i)] = std::uint8_t(micro >> (8 * i));
    at += 16 + readLE32(original.data(), at + 8);
  }
  writeAll(base, original);
  const CaptureIndex reference = index(base, family(0));
  ASSERT_EQ(reference.frameCount, 3);  // every turn after the first wraps between two packets
  ASSERT_FALSE(reference.damage.any());

  struct Case {
    const char* name;
    bool bigEndian, nanoseconds;
  };
  for (const Case& c : {Case{"little-endian nanoseconds", false, true}, Case{"big-endian microseconds", true, false},
                        Case{"big-endian nanoseconds", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file(std::string(c.name) + ".pcap");
    writeAll(path, relayout(original, c.bigEndian, c.nanoseconds));
    CaptureFile file;
    ASSERT_TRUE(file.open(path)) << file.error();
    // The copies start from libpcap's file, read here as little-endian, so only the big-endian
    // copies must read as swapped.
    EXPECT_EQ(file.format().swapped, c.bigEndian);
    EXPECT_EQ(file.format().nanoseconds, c.nanoseconds);
    const CaptureIndex idx = index(path, family(0));
    EXPECT_EQ(idx.dataPositionsPerPacket, reference.dataPositionsPerPacket);
    EXPECT_EQ(idx.dataFramePositions, reference.dataFramePositions);
    EXPECT_FALSE(idx.damage.any()) << describeDamage(idx);
  }

  // libpcap's own nanosecond writer.
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(DLT_EN10MB, 65535, PCAP_TSTAMP_PRECISION_NANO);
  // In this precision libpcap writes the nanosecond magic itself, and tv_usec holds nanoseconds.
  const std::string nano = scratch.file("libpcap-nano.pcap");
  pcap_dumper_t* dumper = pcap_dump_open(dead, nano.c_str());
  ASSERT_NE(dumper, nullptr);
  for (const Bytes& f : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = 1700000000;
    header.ts.tv_usec = 999999999;  // nanoseconds in this precision
    header.caplen = header.len = bpf_u_int32(f.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, f.data());
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
  EXPECT_EQ(index(nano, family(0)).dataFramePositions, reference.dataFramePositions);
}

TEST_F(CaptureTest, FilesThatAreNotClassicEthernetCapturesAreRefusedWithAReason) {
  // A valid one-record capture, spoiled byte by byte in the cases below.
  const Bytes valid = readAll(write({frameOf(capfix::azimuthPair(350, 5))}));
  const auto edited = [&](std::function<void(Bytes&)> edit) {
    Bytes b = valid;
    edit(b);
    return b;
  };
  // A pcapng section header block, then an interface and a packet block would follow.
  const Bytes pcapng{0x0A, 0x0D, 0x0D, 0x0A, 0x1C, 0, 0, 0, 0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1C, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    std::string reason;
  };
  // Offset 20 is the low byte of the global header's link type, so b[20] = 0x14 with b[21] = 1
  // gives 0x114 = 276. Offset 4 is the major version.
  const Case cases[] = {
      {"pcapng", pcapng, "not a classic pcap file; save it as pcap"},
      {"bad magic number", edited([](Bytes& b) { b[0] = 0x00; }), "not a pcap capture (magic number"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'h', 'i', 's', ' ', 'i',
                     's', ' ', 't', 'e', 'x', 't', '\n'},
       "not a pcap capture"},
      {"raw IP link type", edited([](Bytes& b) { b[20] = 101; }), "link type is 101, not Ethernet"},
      {"taken on all adapters at once", edited([](Bytes& b) { b[20] = 113; }),
       "all network adapters at once. Take the capture on one network adapter"},
      {"taken on all adapters at once, newer header", edited([](Bytes& b) { b[20] = 0x14, b[21] = 1; }),
       "link type is 276, not Ethernet (1): it was taken on all network adapters at once"},
      {"version 3", edited([](Bytes& b) { b[4] = 3; }), "version 3"},
      {"shorter than the global header", Bytes(valid.begin(), valid.begin() + 10), "too short"},
      {"empty", Bytes{}, "too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("refused.pcap");
    writeAll(path, c.bytes);
    CaptureFile file;
    EXPECT_FALSE(file.open(path));
    EXPECT_FALSE(file.isOpen());
    // A file that was read but holds no capture is not unreadable; that flag is for files the
    // system refuses to read.
    EXPECT_FALSE(file.unreadable()) << "it was read, and is no capture";
    EXPECT_NE(file.error().find(c.reason), std::string::npos) << file.error();
    CaptureIndex idx;
    // An unopened file gives NotOpen and leaves the index empty.
    EXPECT_EQ(buildIndex(file, family(0), idx), IndexResult::NotOpen);
    EXPECT_EQ(idx.frameCount, 0);
  }
}

// Packets of the stand-in sensor: 2.4 degrees a packet, so every turn wraps between two.
TEST_F(CaptureTest, TheStandInSensorsTurnsAreFramesForwardAndBackward) {
  constexpr int kTurns = 3;
  const long packets = long(kTurns) * kaldor_sweep::kPacketsPerTurn;
  std::vector<Bytes> payloads;
  std::vector<Bytes> frames;
  for (long n = 0; n < packets; ++n) {
    const auto packet = kaldor_sweep::buildPacket(n, 1700000000, 0);
    payloads.emplace_back(packet.begin(), packet.end());
    frames.push_back(frameOf(payloads.back()));
  }
  // The sweep starts past 0 degrees: the first wrap comes after the rest of the first turn.
  const long firstWrap = (36000 - kaldor_sweep::kStartAzimuth) / (kaldor_sweep::kAzimuthStep * kaldor_sweep::kBlocksPerPacket);
  std::vector<std::int64_t> ends;
  // The start is short of a full turn by 36000 − kStartAzimuth hundredths, and each packet
  // advances kAzimuthStep · kBlocksPerPacket, so the quotient is the wrapping packet. Frame ends
  // count records from 1, so packet n closes as record n + 1, once per turn.
  for (long n = firstWrap; n < packets; n += kaldor_sweep::kPacketsPerTurn) ends.push_back(n + 1);
  ASSERT_EQ(ends.size(), std::size_t(kTurns));

  const CaptureIndex idx = index(write(frames), family(0, "LidarType_Kaldor_v4_0"));
  EXPECT_EQ(idx.dataFramePositions, ends);

}

// A file that cannot be read at all: the open says why in the system's words, so no one
// has to open it again to learn the reason.
TEST_F(CaptureTest, OpeningAFileThatCannotBeReadFailsWithTheSystemsReason) {
  const std::string locked = write({frameOf(capfix::azimuthPair(350, 5))}, "locked.pcap");
  // No permissions at all, so reading fails for every user except root.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::filesystem::create_directory(scratch.file("folder.pcap"));
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"missing file", scratch.file("nothing.pcap"), "No such file or directory"},
      {"a directory", scratch.file("folder.pcap"), "Is a directory"},
      {"inside a file", locked + "/inner.pcap", "Not a directory"},
  };
  // An effective user id of 0 ignores file permissions, so the permission case runs only for other
  // users.
  if (geteuid() != 0) cases.push_back({"no permission", locked, "Permission denied"});  // root reads anyway
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureFile file;
    EXPECT_FALSE(file.open(c.path));
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.unreadable());
    // The error is exactly the system's text for the failure.
    EXPECT_EQ(file.error(), c.reason);
    CaptureIndex idx;
    EXPECT_EQ(buildIndex(file, family(0), idx), IndexResult::NotOpen);
    EXPECT_EQ(buildReassembledIndex(file, idx), IndexResult::NotOpen);
    CaptureRecord record;
    // Reading from a file that failed to open gives End, not a record.
    EXPECT_EQ(file.readRecordAt(kGlobalHeaderBytes, record), ReadStatus::End);

    // A later open of a good capture forgets the reason.
    ASSERT_TRUE(file.open(write({frameOf(capfix::azimuthPair(350, 5))})));
    EXPECT_FALSE(file.unreadable());
    EXPECT_EQ(file.error(), "");
  }
}

TEST_F(CaptureTest, CancellingLeavesAnEmptyIndex) {
  const Bytes closing = frameOf(capfix::marker(kMarker3, 14));
  CaptureFile file;
  ASSERT_TRUE(file.open(write({closing, closing, closing, closing})));
  std::vector<std::int64_t> calls;
  CaptureIndex idx;
  // The progress callback receives the number of records read and a position, and returning false
  // cancels; here it answers false at the third record.
  const IndexResult result = buildIndex(file, family(2), idx, [&](std::int64_t read, std::int64_t) {
    calls.push_back(read);
    return read < 3;
  });
  EXPECT_EQ(result, IndexResult::Cancelled);
  // Called once per record until the false answer.
  EXPECT_EQ(calls, (std::vector<std::int64_t>{1, 2, 3}));
  // A cancelled run clears the index instead of keeping what it had read.
  EXPECT_EQ(idx.frameCount, 0);
  EXPECT_TRUE(idx.dataFramePositions.empty());
  EXPECT_TRUE(idx.dataPositionsPerPacket.empty());

  calls.clear();
  const IndexProgress counting = [&](std::int64_t read, std::int64_t) {
    calls.push_back(read);
    return true;
  };
  EXPECT_EQ(buildIndex(file, family(2), idx, counting), IndexResult::Completed);
  EXPECT_EQ(idx.frameCount, 4);
  EXPECT_EQ(calls.size(), 4u);
  // The file holds 24 + 4·1264 = 5080 bytes, which the estimate counts as four records.
  EXPECT_EQ(progressEstimate(file.size(), 2), 4);
}

// Three records, 2 MB of a believable header every other byte, three records: a Cancel asked
// during the search through the junk ends the run at the search's next report.
TEST_F(CaptureTest, CancelDuringALongSearchEndsTheRunAtOnce) {
  const Bytes closing = frameOf(capfix::marker(kMarker3, 14));
  const capfix::WrittenRecords written = capfix::libpcapRecords({closing, closing, closing});
  Bytes bytes = written.globalHeader;
  for (const Bytes& r : written.records) bytes.insert(bytes.end(), r.begin(), r.end());
  const std::int64_t junkAt = std::int64_t(bytes.size());
  const Bytes junk = capfix::repeated({0x01, 0x00, 0x01, 0x00}, 2 << 20);
  bytes.insert(bytes.end(), junk.begin(), junk.end());
  for (const Bytes& r : written.records) bytes.insert(bytes.end(), r.begin(), r.end());
  const std::string path = scratch.file("hostile.pcap");
  capfix::writeBytes(path, bytes);

  // Cancelling becomes due 512 KiB into the 2 MiB of junk.
  const std::int64_t cancelFrom = junkAt + (512 << 10);
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;  // records read, position
  CaptureFile file;
  ASSERT_TRUE(file.open(path));
  CaptureIndex idx;
  const IndexResult result = buildIndex(file, family(2), idx, [&](std::int64_t read, std::int64_t position) {
    calls.emplace_back(read, position);
    return position < cancelFrom;
  });
  EXPECT_EQ(result, IndexResult::Cancelled);
  EXPECT_EQ(idx.frameCount, 0);
  EXPECT_TRUE(idx.dataPositionsPerPacket.empty());
  EXPECT_TRUE(idx.dataFramePositions.empty());

  // The search reported as it walked: stretch by stretch, the three records read before it.
  std::vector<std::int64_t> searching;
  for (const auto& [read, position] : calls)
    if (position > junkAt) {
      // Throughout the search the record count stays at the three records read before the junk.
      EXPECT_EQ(read, 3);
      searching.push_back(position);
    }
  // Reports at most kSearchReportBytes apart over the first 512 KiB must number at least this
  // many.
  ASSERT_GE(searching.size(), std::size_t((cancelFrom - junkAt) / std::int64_t(kSearchReportBytes)));
  for (std::size_t i = 1; i < searching.size(); ++i)
    EXPECT_LE(searching[i] - searching[i - 1], std::int64_t(kSearchReportBytes));
  // Nothing after the answer that cancelled.
  EXPECT_GE(searching.back(), cancelFrom);
  EXPECT_LE(searching.back(), cancelFrom + std::int64_t(kSearchReportBytes));
  EXPECT_EQ(std::count_if(searching.begin(), searching.end(), [&](std::int64_t p) { return p >= cancelFrom; }), 1);

  // Not cancelled, the same file keeps its six records and says where the junk was.
  const CaptureIndex whole = index(path, family(2));
  // Three records before the junk and three after, each closing a frame.
  EXPECT_EQ(whole.frameCount, 6);
  EXPECT_EQ(whole.damage.firstDamageAt, junkAt);
  // All 2 MiB of junk count as passed over.
  EXPECT_EQ(whole.damage.skippedBytes, std::int64_t(junk.size()));
}

TEST(CaptureIndexSeek, FrameTargetsAreHeldToTheFramesThereAre) {
  CaptureIndex idx;
  // An empty index gives record 0 for any target.
  EXPECT_EQ(idx.seekRecordForFrame(0), 0);
  idx.dataFramePositions = {3, 5};
  // Targets below 0 take the first frame end, and targets past the last take the last.
  const std::pair<long long, std::int64_t> cases[] = {{-1, 3}, {0, 3}, {1, 5}, {2, 5}, {1000, 5}};
  for (const auto& [target, record] : cases) EXPECT_EQ(idx.seekRecordForFrame(target), record) << target;
  // 24 + 1434·10 bytes under family 4 and 24 + 1264·10 under family 0 both estimate ten records; 5
  // bytes, less than a global header, estimate none.
  EXPECT_EQ(progressEstimate(24 + 1434 * 10, 4), 10);
  EXPECT_EQ(progressEstimate(24 + 1264 * 10, 0), 10);
  EXPECT_EQ(progressEstimate(5, 0), 0);
}

// ---- family 4: datagrams in fragments ----

std::vector<Bytes> trainOf(const std::vector<Bytes>& datagrams) {
  std::vector<Bytes> frames;
  // Each datagram becomes its 41 fragment frames, in order.
  for (const Bytes& d : datagrams)
    for (Bytes& f : capfix::fragmentFrames(d)) frames.push_back(std::move(f));
  return frames;
}

TEST_F(CaptureTest, ReassembledDatagramsCloseFramesOnTheAzimuthStep) {
  // still stays at -20 throughout; step goes from -20 to 5 after its first record; smallStep goes
  // from -9 to 5.
  const Bytes still = capfix::datagram({-20});
  const Bytes step = capfix::datagram({-20, 5});
  const Bytes smallStep = capfix::datagram({-9, 5});  // from above -10: no frame end
  struct Case {
    const char* name;
    std::vector<Bytes> datagrams;
    std::function<void(std::vector<Bytes>&)> damage;
    std::vector<std::int64_t> frameEnds;
    std::size_t records;
  };
  // Frame ends fall on a stepping datagram's last fragment: 82 = 2·41 and 123 = 3·41. A lost
  // fragment drops the second datagram and moves the third's end to 122. Setting byte 16 of
  // fragment 5 raises its IPv4 total length's high byte, spoiling the first datagram. A repeated
  // fragment 20 or three missing leading fragments also spoil the first, leaving only the next
  // datagram's end.
  const Case cases[] = {
      {"one frame end per stepping datagram", {still, step, step}, [](std::vector<Bytes>&) {}, {82, 123}, 123},
      {"never a step from below -10 to above 2", {still, smallStep, still}, [](std::vector<Bytes>&) {}, {}, 123},
      {"a lost fragment drops its datagram only", {step, step, step},
       [](std::vector<Bytes>& f) { f.erase(f.begin() + 41 + 10); }, {41, 122}, 122},
      {"a lost first fragment drops its datagram only", {step, step, step},
       [](std::vector<Bytes>& f) { f.erase(f.begin() + 41); }, {41, 122}, 122},
      {"a fragment claiming more than its record", {step, step},
       [](std::vector<Bytes>& f) { f[5][16] = 0x7F; }, {82}, 82},
      {"a fragment that would overrun the datagram", {step, step},
       [](std::vector<Bytes>& f) { f.insert(f.begin() + 20, f[20]); }, {83}, 83},
      {"a capture that starts inside a datagram", {step, step},
       [](std::vector<Bytes>& f) { f.erase(f.begin(), f.begin() + 3); }, {79}, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> frames = trainOf(c.datagrams);
    c.damage(frames);
    const CaptureIndex idx = index(write(frames), family(kReassembledFamily));
    EXPECT_EQ(idx.dataFramePositions, c.frameEnds);
    EXPECT_EQ(idx.dataPositionsPerPacket.size(), c.records);
    // Each reassembled packet is 280 bytes in every case.
    EXPECT_EQ(idx.payloadLength, 280);
  }
}

TEST_F(CaptureTest, DatagramsReassembleTheSameForwardAndBackward) {
  const Bytes first = capfix::datagram({-20, 5, 7.5, -3.25});
  const Bytes second = capfix::datagram({100, -100});
  CaptureFile file;
  ASSERT_TRUE(file.open(write(trainOf({first, second}))));
  std::vector<CaptureRecord> records;
  for (std::int64_t at = kGlobalHeaderBytes;;) {
    // Each record has room for kDatagramBytes.
    CaptureRecord r(kDatagramBytes);
    if (file.readRecordAt(at, r) != ReadStatus::Record) break;
    // position() after a read is where the next record begins.
    at = file.position();
    records.push_back(std::move(r));
  }
  // Two datagrams of 41 fragments each.
  ASSERT_EQ(records.size(), 82u);

  DatagramAssembler assembler;
  std::vector<Bytes> forward, backward;
  for (const CaptureRecord& r : records)
    if (assembler.add(r)) forward.emplace_back(assembler.datagram(), assembler.datagram() + kDatagramBytes);
  // Restarted before reading in the other direction, so nothing gathered going forward carries
  // over.
  assembler.restart(-1);
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    if (assembler.add(*r)) backward.emplace_back(assembler.datagram(), assembler.datagram() + kDatagramBytes);
  EXPECT_EQ(forward, (std::vector<Bytes>{first, second}));
  EXPECT_EQ(backward, (std::vector<Bytes>{second, first}));
  // first steps from -20 to 5 and ends a frame; second, from 100 to -100, does not.
  EXPECT_TRUE(datagramEndsFrame(first.data()));
  EXPECT_FALSE(datagramEndsFrame(second.data()));

  // Backward from inside the second datagram: its part is dropped, the first is whole.
  assembler.restart(-1);
  std::vector<Bytes> fromMiddle;
  // Record 60 is inside the second datagram (records 41 to 81), so its 20 fragments read backward
  // never make a whole datagram.
  for (int i = 60; i >= 0; --i)
    if (assembler.add(records[std::size_t(i)]))
      fromMiddle.emplace_back(assembler.datagram(), assembler.datagram() + kDatagramBytes);
  EXPECT_EQ(fromMiddle, (std::vector<Bytes>{first}));
}

}  // namespace
