/*
 * Decodes Tiskar packets. Each one is copied into a zero-filled 1212-byte buffer. Device headers
 * update the GPS year flag, the four vertical biases and the five sub-frame channel angles. Data
 * packets read the tail time, choose sub-frame mode from channel flags 0 to 4, and walk the 52
 * blocks as single or dual echo. In sub-frame mode only the current sub-frame's channel is kept,
 * at the device's angle. Otherwise the channel flags pick the channels, spaced 0.1 degree apart.
 * Each block yields up to five return points, and the hand-overs come from frameMarker counting
 * markers.
 */
#include "LIDAR_Tiskar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PacketReaders.h"

using namespace single_model;
using namespace tiskar;

// One firing block, read by readBlock, with the cosines and sines taken from the angle tables.
struct LIDAR_Tiskar::Block {
  int channel;
  float hAngle, vAngle;  // degrees
  float distance[kReturns];
  std::uint8_t intensity[kReturns];
  double cosV, sinV, cosH, sinH;
};

LIDAR_Tiskar::LIDAR_Tiskar() {
  setHangleRange(-kWindowLimit, kWindowLimit);
  // All 256 channel flags start on.
  int flags[256];
  std::fill(std::begin(flags), std::end(flags), 1);
  std::fill(flags, flags + kSubFrames, 0);  // channels 0-4 off: sub-frame mode
  setChannelSelection(flags);
}

void LIDAR_Tiskar::decodePacket(const unsigned char* bytes, std::size_t length) {
  unsigned char packet[kPacketBytes] = {};
  // A short packet is zero-filled and a long one is cut at 1212 bytes.
  std::memcpy(packet, bytes, std::min(length, kPacketBytes));
  if (isDeviceHeader(packet)) {
    m_gpsYearFlag = packet[scan::kDeviceGpsYearFlag] == scan::kGpsYearFlagValue;
    for (std::size_t i = 0; i < m_vAngleBias.size(); ++i)
      m_vAngleBias[i] = static_cast<float>(readSignedBE16(packet, kDeviceBias + 2 * i) * kBiasUnit);
    for (std::size_t i = 0; i < m_channelVAngle.size(); ++i)
      m_channelVAngle[i] = static_cast<float>(readSignedBE16(packet, kDeviceChannelAngles + 2 * i) * kChannelAngleUnit);
    return;
  }
  readTailTime(packet, kTailTime);
  const DecoderSettings& s = activeSettings();
  // Sub-frame mode holds whenever none of flags 0 to 4 is 1. Example: turning on channel 2's flag
  // switches to all-channel mode.
  m_subFrameMode = std::none_of(s.channelSelection.begin(), s.channelSelection.begin() + kSubFrames,
                                [](int flag) { return flag == 1; });
  // Byte 1211 equal to 6 selects dual echo, and any other value selects single.
  m_ReturnMode = packet[kEchoByteOffset];
  if (m_ReturnMode == kDualEcho) disposeDoubleEcho(packet);
  else disposeSingleEcho(packet);
  finishPacket();
}

void LIDAR_Tiskar::startAfresh() {
  ScanDecoder::startAfresh();
  m_subFrameIndex = 0;
}

void LIDAR_Tiskar::continueAfterFrame(std::uint64_t frame) {
  // Example: frame 7 resumes at sub-frame 2.
  m_subFrameIndex = static_cast<int>(frame % kSubFrames);
}

bool LIDAR_Tiskar::frameMarker(const unsigned char* block, bool advanceSubFrame) {
  if (!isFrameMarker(block)) return false;
  // Every marker block returns true, so its caller skips it. Only the count reaching
  // m_markersPerFrame (5 at start) hands over. In single echo the turn advances there, for example
  // from 4 to 0.
  if (++m_frameMarkerCount >= m_markersPerFrame) {
    handOver();
    if (advanceSubFrame) m_subFrameIndex = (m_subFrameIndex + 1) % kSubFrames;
  }
  return true;
}

bool LIDAR_Tiskar::readBlock(const unsigned char* block, Block& b) {
  const DecoderSettings& s = activeSettings();
  // The angle is the low 21 bits of the 24-bit field, sign-extended. The channel sits in the three
  // bits above it, so channels run from 0 to 7.
  b.hAngle = static_cast<float>(signExtend(readBE24(block, 0), kAngleBits) * m_hAngleUnit);
  b.channel = block[0] >> kChannelShift;
  if (m_subFrameMode) {
    // Channels 5 to 7 never equal a sub-frame index of 0 to 4, so they are dropped in this mode.
    if (b.channel != m_subFrameIndex) return false;
    b.vAngle = m_channelVAngle[static_cast<std::size_t>(b.channel)];
  } else {
    if (!s.channelSelection[static_cast<std::size_t>(b.channel)]) return false;
    // Example: channel 3 gets 0.3 degree.
    b.vAngle = static_cast<float>(b.channel * kChannelSpacing);
  }
  // The window is inclusive at both ends.
  if (b.hAngle < s.hAngleStart || b.hAngle > s.hAngleEnd) return false;
  for (int r = 0; r < kReturns; ++r) {
    // Return r starts at byte 3 + 4r. Example: r = 4 takes bytes 19 to 22, the last four of the
    // 23.
    const std::size_t at = kFirstReturn + r * kReturnBytes;
    b.distance[r] = static_cast<float>(readBE24(block, at) * m_distanceUnit);
    b.intensity[r] = block[at + 3];
  }
  const int v = angleIndex(b.vAngle), h = angleIndex(b.hAngle);
  b.cosV = cosTable()[v], b.sinV = sinTable()[v], b.cosH = cosTable()[h], b.sinH = sinTable()[h];
  return true;
}

// Point of return r (0-based) of a block; Distance2 and Intensity2 carry the return number.
PointInfo LIDAR_Tiskar::returnPoint(const Block& b, int r, double time) const {
  const double d = b.distance[r];
  PointInfo p{};
  // Example: at H = 0 the point lies along y, at distance d cosV.
  p.x = static_cast<float>(d * b.cosV * b.sinH);
  p.y = static_cast<float>(d * b.cosV * b.cosH);
  p.z = static_cast<float>(d * b.sinV);
  p.data[3] = 1.f;
  p.Channel = static_cast<std::uint8_t>(b.channel);
  p.H_angle = b.hAngle;
  p.V_angle = b.vAngle;
  p.Distance = b.distance[r];
  p.Intensity = b.intensity[r];
  p.Distance2 = static_cast<float>(r + 1);
  p.Intensity2 = static_cast<std::uint8_t>(r + 1);
  p.Mtimestamp_nsce = time;
  return p;
}

void LIDAR_Tiskar::disposeSingleEcho(const unsigned char* packet) {
  const double step = pointStep(kBlocks);
  const DecoderSettings& s = activeSettings();
  for (int k = 0; k < kBlocks; ++k) {
    const unsigned char* block = packet + k * kBlockBytes;
    if (frameMarker(block, true) || frameFull(kFrameLimit)) continue;
    Block b;
    if (!readBlock(block, b)) continue;
    countDistance(b.distance[0]);
    // The last block gets the packet time, and block k lies (51 − k) steps earlier.
    const double time = m_PacketTime - (kBlocks - 1 - k) * step;
    for (int r = 0; r < kReturns; ++r) {
      PointInfo p = returnPoint(b, r, time);
      colour(p);
      // Flag 5 + r enables return r (0-based): flag 5 enables the first return.
      const bool enabled = s.channelSelection[kReturnFlagBase + 1 + r] == 1;
      if (enabled) appendPoint(p);
      // With calibration open, only the first return is tested, whether or not its flag is on.
      const bool chosen = s.calibOpen ? r == 0 && calibrationSelectsSingle(p, false) : enabled && inSelectBox(p);
      if (chosen && checkFiltrationData(&p)) appendSelected(p);
    }
  }
}

void LIDAR_Tiskar::disposeDoubleEcho(const unsigned char* packet) {
  const double step = pointStep(kBlocks);
  const DecoderSettings& s = activeSettings();
  for (int k = 0; k < kBlocks; ++k) {
    const unsigned char* block = packet + k * kBlockBytes;
    // Dual echo never advances the sub-frame turn.
    if (frameMarker(block, false) || frameFull(kFrameLimit)) continue;
    Block b;
    if (!readBlock(block, b)) continue;
    countDistance(b.distance[0]);
    // Blocks without a first distance are dropped after they are counted.
    if (s.filterDistanceZero && b.distance[0] <= 0.f) continue;
    const double time = m_PacketTime - (kBlocks - 1 - k) * step;
    PointInfo first = returnPoint(b, 0, time);
    PointInfo second = returnPoint(b, 1, time);
    // Here the first point's return tags give way to the second return's distance and intensity,
    // while the second point keeps tag 2.
    first.Distance2 = b.distance[1];
    first.Intensity2 = b.intensity[1];
    colour(first);
    colour(second);
    const bool firstOn = s.channelSelection[kReturnFlagBase + 1] == 1;
    const bool secondOn = s.channelSelection[kReturnFlagBase + 2] == 1;
    if (firstOn) appendPoint(first);
    if (secondOn) appendPoint(second);
    // With calibration open, only the first point can be selected, whatever firstOn is.
    if (s.calibOpen) {
      if (calibrationSelectsDual(first, b.distance[1]) && checkFiltrationData(&first)) appendSelected(first);
    } else {
      if (firstOn && inSelectBox(first) && checkFiltrationData(&first)) appendSelected(first);
      if (secondOn && inSelectBox(second) && checkFiltrationData(&second)) appendSelected(second);
    }
  }
}
