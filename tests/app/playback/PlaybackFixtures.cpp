/*
 * Builds the replay tests' captures and wraps each packet in an Ethernet frame through
 * capfix::UdpFrame. It makes tagged point packets that carry a big-endian running number, whole
 * Kaldor_v4_0 turns with rewritten block azimuths, and a device packet holding a chosen split
 * pair. tagOf reads back the number that taggedPacket writes. pointDifference compares decoded
 * clouds, and driverMark maps playback marks onto the driver's offline marks.
 */
#include "PlaybackFixtures.h"

#include "KaldorSweep.h"

namespace playfix {

Bytes taggedPacket(int tag, bool closesFrame, int position) {
  // Azimuths rise from packet to packet through a frame; the closing packet wraps inside.
  const double first = 20.0 + 0.25 * position;
  // Position 4 gives azimuths 21.0 then 21.2. The closing packet instead goes from 350 to 10, so
  // its last azimuth is below its first.
  Bytes p = closesFrame ? capfix::azimuthPair(350.0, 10.0) : capfix::azimuthPair(first, first + 0.2);
  p[kTagOffset] = std::uint8_t(tag >> 8);
  p[kTagOffset + 1] = std::uint8_t(tag);
  p[kTagOffset + 2] = 0x7A;  // marks a tagged packet
  return p;
}

int tagOf(const unsigned char* payload, std::size_t length) {
  // The length test keeps the marker byte in range. Device and end packets lack FF EE or the 0x7A
  // marker, so they give -1.
  if (length <= kTagOffset + 2 || payload[0] != 0xFF || payload[1] != 0xEE || payload[kTagOffset + 2] != 0x7A)
    return -1;
  return (payload[kTagOffset] << 8) | payload[kTagOffset + 1];
}

std::vector<Bytes> taggedFrames(int frames, int perFrame) {
  std::vector<Bytes> out;
  for (int f = 0; f < frames; ++f)
    for (int k = 0; k < perFrame; ++k) {
      capfix::UdpFrame frame;
      // Tags run from 0 to frames*perFrame-1. With perFrame 3, frame 1 holds tags 3, 4 and 5, and
      // only 5 closes the frame.
      frame.payload = taggedPacket(f * perFrame + k, k == perFrame - 1, k);
      out.push_back(frame.build());
    }
  return out;
}

std::vector<Bytes> kaldorTurns(int turns) {
  constexpr int kStartAzimuth = 600;  // hundredths of a degree: the wrap falls inside a packet
  constexpr int kStep = 100;
  std::vector<Bytes> out;
  const int packets = turns * kKaldorPacketsPerTurn;
  for (int n = 0; n < packets; ++n) {
    // The second argument advances by one every 300 packets, and the third by 1000 per packet.
    auto packet = kaldor_sweep::buildPacket(n, 1700000000 + std::uint64_t(n / 300), std::uint32_t(n) * 1000u);
    for (int b = 0; b < kaldor_sweep::kBlocksPerPacket; ++b) {
      // Block indices count across packets. Index 353 gives 35900, and index 354 reaches 36000 and
      // wraps to 0; after that, wraps come every 360 blocks.
      const int azimuth = (kStartAzimuth + (n * kaldor_sweep::kBlocksPerPacket + b) * kStep) % 36000;
      // Overwrites the 16-bit little-endian azimuth at byte 2 of each block.
      kaldor_sweep::writeLE16(packet.data(), kaldor_sweep::kBlockBytes * std::size_t(b) + 2, std::uint16_t(azimuth));
    }
    capfix::UdpFrame frame;
    frame.payload.assign(packet.begin(), packet.end());
    out.push_back(frame.build());
  }
  return out;
}

Bytes kaldorDevicePacket(int firstSplit, int secondSplit) {
  constexpr std::size_t kSplitFirstOffset = 138;  // big-endian, hundredths of a degree
  constexpr std::size_t kSplitSecondOffset = 140;
  Bytes p = capfix::devicePacket();
  // Both split values are stored high byte first.
  p[kSplitFirstOffset] = std::uint8_t(firstSplit >> 8);
  p[kSplitFirstOffset + 1] = std::uint8_t(firstSplit);
  p[kSplitSecondOffset] = std::uint8_t(secondSplit >> 8);
  p[kSplitSecondOffset + 1] = std::uint8_t(secondSplit);
  return p;
}

std::string pointDifference(const pcl::PointCloud<PointInfo>& a, const pcl::PointCloud<PointInfo>& b) {
  // A size mismatch is reported before any point is compared. Fields are compared with exact
  // equality.
  if (a.size() != b.size()) return std::to_string(a.size()) + " points against " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const PointInfo& p = a.points[i];
    const PointInfo& q = b.points[i];
    if (p.x != q.x || p.y != q.y || p.z != q.z || p.H_angle != q.H_angle || p.V_angle != q.V_angle ||
        p.Distance != q.Distance || p.Distance2 != q.Distance2 || p.Intensity != q.Intensity ||
        p.Intensity2 != q.Intensity2 || p.Channel != q.Channel || p.Mtimestamp_nsce != q.Mtimestamp_nsce)
      return "point " + std::to_string(i) + " differs";
  }
  return {};
}

OffLineMark driverMark(playback::Mark mark) {
  switch (mark) {
    case playback::Mark::LeadIn:
      return OffLineMark_LeadIn;
    case playback::Mark::Show:
      return OffLineMark_Show;
    case playback::Mark::Flush:
      return OffLineMark_Flush;
    case playback::Mark::FrameEnd:
      return OffLineMark_FrameEnd;
    case playback::Mark::Jump:
      // Jump, and any value not listed, leaves the switch and maps to OffLineMark_Jump.
      break;
  }
  return OffLineMark_Jump;
}

}  // namespace playfix
