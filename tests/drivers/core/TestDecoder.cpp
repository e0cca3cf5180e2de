/*
 * Hooks for the core's test decoder: the decode loop records how many copies of it run at once,
 * queued input is copied into a zeroed buffer of full packet size, and each point packet becomes
 * one frame of filtered, coloured points that publishFrame hands over.
 */
#include "TestDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// The shared decode loop, as every model runs it; only the packet walk is the test's.
void TestDecoder::dataProcessThread() {
  ++loopsStarted;
  const int running = ++loopsRunning;
  int seen = maxLoopsRunning.load();
  // On failure compare_exchange_weak reloads seen, so the loop ends once the maximum is at least
  // running; running 2 over seen 1 stores 2.
  while (running > seen && !maxLoopsRunning.compare_exchange_weak(seen, running)) {
  }
  runDecodeLoop();
  --loopsRunning;
}

void TestDecoder::decodeQueuedPacket(const unsigned char* bytes, std::size_t length) {
  // Zero fill lets a short packet read count 0 rather than bytes past its end; input over 1212
  // bytes is cut.
  std::vector<unsigned char> packet(kPacketBytes, 0);
  refreshSettings();
  std::memcpy(packet.data(), bytes, std::min(length, kPacketBytes));
  if (isDevicePacketStart(packet.data())) return;
  decodePacket(packet.data());
}

void TestDecoder::setIntensityColor(PointInfo* point) {
  ++intensityColourCalls;
  LIDAR_Template::setIntensityColor(point);
}

void TestDecoder::decodePacket(const unsigned char* packet) {
  m_Second = packet[kSecondOffset];
  sendTimeMessage();
  const DecoderSettings& s = activeSettings();
  // A cap of 32 keeps distance bytes 16 to 47 clear of the intensities at 48.
  const std::size_t count = std::min<std::size_t>(packet[kCountOffset], kMaxPoints);
  for (std::size_t i = 0; i < count; ++i) {
    PointInfo p{};
    p.Channel = static_cast<std::uint8_t>(i);
    p.H_angle = 10.f * static_cast<float>(i);
    p.Distance = packet[kDistanceOffset + i];
    p.Intensity = packet[kIntensityOffset + i];
    p.x = p.Distance;
    if (s.filterDistanceZero && p.Distance == 0.f) continue;
    if (s.channelSelection[p.Channel] == 0 || !checkFiltrationData(&p)) continue;
    setPointColor(&p, s.rgbType);
    // Counts non-zero distances, stopping at 31.
    if (p.Distance != 0.f && m_DistanceIsNotZero < 31) ++m_DistanceIsNotZero;
    m_FrameCloud->push_back(p);
    if (s.selectBox.enabled && s.selectBox.contains(p.x, p.y, p.z)) m_SelectedCloud->push_back(p);
  }
  ++framesDecoded;
  publishFrame();
}

