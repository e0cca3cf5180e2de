/*
 * Turns packet payloads into capture frames for replays of several lidar models. Every builder
 * ends in udpFrames, which wraps each payload in a UDP frame. The payloads come either from the
 * driver tests' packet runs or from kaldorSweep, which builds Kaldor packets block by block from
 * one start azimuth, with each record's distance derived from its block's azimuth.
 */
#include "ModelCaptures.h"

#include "KaldorPacketBuilder.h"
#include "KaldorSweep.h"
#include "PacketStreams.h"

namespace playfix {

namespace {

std::vector<Bytes> udpFrames(const std::vector<std::vector<unsigned char>>& payloads) {
  std::vector<Bytes> out;
  for (const auto& payload : payloads) {
    capfix::UdpFrame frame;
    frame.payload.assign(payload.begin(), payload.end());
    out.push_back(frame.build());
  }
  return out;
}

// Blocks `step` thousandths of a degree apart from 6 degrees, over whole turns.
std::vector<Bytes> kaldorSweep(std::uint8_t model, bool twentyBit, int step, int turns) {
  constexpr int kStart = 6000;
  // Integer division gives the block count: two turns at a step of 997 give 720000 / 997 = 722.
  // Packets stay whole, so the last one may run a few blocks past that count.
  const int blocks = turns * 360000 / step;
  std::vector<std::vector<unsigned char>> packets;
  for (int n = 0; n * kaldor_sweep::kBlocksPerPacket < blocks; ++n) {
    kaldor_test::KaldorPacketBuilder p;
    p.model(model).returnMode(kaldor_test::kSingle).time(1000.0 + 0.0006 * n);
    for (int b = 0; b < kaldor_sweep::kBlocksPerPacket; ++b) {
      // The azimuth wraps at one turn: with a step of 8100, block 44 lands at 6000 + 356400 =
      // 362400, which becomes 2400.
      const int thousandths = (kStart + (n * kaldor_sweep::kBlocksPerPacket + b) * step) % 360000;
      if (twentyBit)
        p.azimuth20(b, std::uint32_t(thousandths));
      else
        p.azimuth(b, std::uint16_t(thousandths / 10));
      // The distances are taken from the azimuth in hundredths in both forms, so the 20-bit and
      // 16-bit sweeps carry the same records.
      for (int k = 0; k < kaldor_sweep::kRecordsPerBlock; ++k)
        p.record(b, k, kaldor_sweep::distanceCount(thousandths / 10, k), std::uint8_t(40 + 6 * k));
    }
    packets.push_back(p.bytes());
  }
  return udpFrames(packets);
}

}  // namespace

std::vector<Bytes> kaldor20BitTurns(int turns) { return kaldorSweep(92, true, 997, turns); }

std::vector<Bytes> kaldorAdaptiveSplitTurns(int turns) { return kaldorSweep(3, false, 8100, turns); }

std::vector<Bytes> ulmethDualFrames(int frames) { return udpFrames(single_model_test::mirrorRun(true, frames, 3)); }

std::vector<Bytes> coravelWideDualFrames(int frames) {
  constexpr std::size_t kModeOffset = 231;
  constexpr std::uint8_t kWideMode = 64;
  capfix::UdpFrame device;
  device.payload = capfix::devicePacket();
  // The mode byte is set to the wide mode, and this device frame goes ahead of every data frame so
  // the driver is already in that mode when the first data arrives.
  device.payload[kModeOffset] = kWideMode;
  device.destPort = 2369;
  std::vector<Bytes> out{device.build()};
  const std::vector<Bytes> data = ulmethDualFrames(frames);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<Bytes> tiskarFrames(int cycles) { return udpFrames(single_model_test::tiskarRun(false, 1, cycles)); }

std::vector<Bytes> hestinDualFrames(int frames) {
  return udpFrames(single_model_test::sevenByteRun(true, 128, false, frames, 3));
}

std::vector<Bytes> fenwyrDualFrames(int frames) { return udpFrames(single_model_test::wedgeRun(true, frames, 3)); }

std::vector<Bytes> sembrelFrames(int frames) {
  return udpFrames(single_model_test::sevenByteRun(false, 32, true, frames, 3));
}

}  // namespace playfix
