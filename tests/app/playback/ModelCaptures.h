// Captures of the models other than the tagged packets and the table-driven Kaldor sweep, for
// replays through their real drivers, built with the driver tests' packet builders.
#pragma once

#include <vector>

#include "CaptureFixtures.h"

namespace playfix {

using capfix::Bytes;

// Kaldor_v4_0 turns of other sub-models, distances following the azimuth. Model 92 gives
// its azimuths in the 20-bit form, at 0.997 degrees a block, so the thousandths count.
// Model 3 chooses its split from the block step: at 8.1 degrees a block it needs only 21
// blocks in a frame and splits anywhere from 90 to 290 degrees, so its frames end at other
// azimuths from turn to turn, three in two turns.
std::vector<Bytes> kaldor20BitTurns(int turns);
std::vector<Bytes> kaldorAdaptiveSplitTurns(int turns);

// Single-model captures, from the packet runs of the driver tests. Ulmeth and Coravel: dual
// records (12 bytes); Coravel's wide mode, set by a device packet first, hands each frame on
// as one of two partial frames of a display frame. Tiskar: cycles of its five sub-frames.
// Hestin: dual seven-byte records (11 bytes). Fenwyr: dual wedge records (12 bytes). Sembrel:
// seven-byte records with its 1206-byte packets' tail.
std::vector<Bytes> ulmethDualFrames(int frames);
std::vector<Bytes> coravelWideDualFrames(int frames);
std::vector<Bytes> tiskarFrames(int cycles);
std::vector<Bytes> hestinDualFrames(int frames);
std::vector<Bytes> fenwyrDualFrames(int frames);
std::vector<Bytes> sembrelFrames(int frames);

}  // namespace playfix
