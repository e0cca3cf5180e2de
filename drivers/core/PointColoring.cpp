/*
 * Turns colour-bar files into tables and colours points either from a table or from a fixed mode.
 * It also tests points against the filter record's ranges. loadColorBarFile reads the file's start
 * through readFileStart and unpacks each bar. colourPointByMode uses bar number type when
 * useColorBar is 1 and that bar exists, and the mode's own rule otherwise. colourFollowsIntensity
 * gives the same choice without a point.
 */
#include "PointColoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

void setRGB(PointInfo* p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  p->r = r;
  p->g = g;
  p->b = b;
}

// A NaN minimum switches the pair off; bounds are inclusive, a NaN maximum passes nothing.
bool inPair(float minimum, float maximum, float value) {
  if (std::isnan(minimum)) return true;
  return minimum <= value && value <= maximum;
}

// The file's first `limit` bytes (all of a smaller file), or empty with the reason in `error`
// when it is there but unreadable. `size` is the file's whole size.
std::vector<unsigned char> readFileStart(const std::string& path, std::size_t limit, std::uintmax_t& size,
                                         std::string& error) {
  size = 0;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // status takes an error code, so a path whose status cannot be read also counts as missing, and
  // no error is set.
  if (!std::filesystem::exists(status)) return {};  // no colour table: nothing to report
  if (!std::filesystem::is_regular_file(status)) {
    error = "it is not a file";
    return {};
  }
  std::vector<unsigned char> bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "it cannot be opened";
      return {};
    }
    size = std::filesystem::file_size(path, ec);
    if (ec) size = 0;
    // The read is capped at limit, so an oversized file is only partly read.
    bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw std::ios_base::failure("read error");
    // gcount is used rather than size, so a file that shrank yields only the bytes actually read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));  // a file that shrank meanwhile
  } catch (const std::exception&) {
    error = "it cannot be read";
    return {};
  }
  return bytes;
}

}  // namespace

std::vector<ColorBar> loadColorBarFile(const std::string& path, std::string* error) {
  std::vector<ColorBar> bars;
  std::string reason;
  std::uintmax_t fileSize = 0;
  const std::vector<unsigned char> bytes = readFileStart(path, kMaxColorBars * kColorBarBytes, fileSize, reason);
  if (error != nullptr) {
    // A missing file leaves reason empty, so it yields no bars and no error text.
    if (!reason.empty()) {
      *error = "Colour table " + path + " ignored (" + reason + "): no colour bars";
    } else if (fileSize / kColorBarBytes > kMaxColorBars) {
      const std::uintmax_t inFile = fileSize / kColorBarBytes;
      *error = "Colour table " + path + " holds " + std::to_string(inFile) + " colour bars: only the first " +
               std::to_string(kMaxColorBars) + " are read, " + std::to_string(inFile - kMaxColorBars) +
               " are left out";
    }
  }
  std::printf("\n path=%s,size=%d \n", path.c_str(), static_cast<int>(bytes.size()));
  if (bytes.empty()) std::printf("\n path=%s,size=%d \n", path.c_str(), 0);
  // A trailing partial bar is dropped: a file holding two and a half bars' bytes gives two bars.
  const std::size_t count = bytes.size() / kColorBarBytes;
  bars.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < 256; ++k) {
      // Each entry takes four bytes, and entry k of bar i starts 4*k bytes into that bar.
      const unsigned char* e = &bytes[i * kColorBarBytes + 4 * k];
      bars[i][k] = ColorBarEntry{e[1], e[2], e[3], e[0]};  // file order: unused, r, g, b
    }
  }
  return bars;
}

void applyIntensityRamp(PointInfo* p, std::uint32_t v) {
  if (v < 32) {
    // Four bands by value, at 32, 64 and 128. The Channel mode passes 8 times the channel, so
    // channel 3 gives 24, which falls in the first band as (0, 192, 255).
    setRGB(p, 0, static_cast<std::uint8_t>(v * 8), 255);
  } else if (v < 64) {
    setRGB(p, 0, 255, static_cast<std::uint8_t>(255 - v * 8));
  } else if (v < 128) {
    setRGB(p, static_cast<std::uint8_t>(v * 4), 255, 0);
  } else {
    setRGB(p, 255, static_cast<std::uint8_t>(255 - v * 2), 0);
  }
}

bool colourPointByMode(PointInfo* p, _SetRGB_Type type, int useColorBar,
                       const std::vector<ColorBar>& bars) {
  // Alpha is set for every mode, including those that leave the colour unchanged.
  p->a = 255;
  const int index = static_cast<int>(type);
  if (useColorBar == 1 && index >= 0 && static_cast<std::size_t>(index) < bars.size()) {
    // The bar is indexed by the point's 0-255 intensity.
    const ColorBarEntry& e = bars[static_cast<std::size_t>(index)][p->Intensity];
    setRGB(p, e.r, e.g, e.b);
    return true;
  }
  switch (index) {
    case RGB_Intensity:
      // false tells the caller that no colour was set: intensity mode without a usable bar.
      return false;
    case RGB_Solid:
      setRGB(p, 255, 255, 255);
      break;
    case RGB_Elevation:
      // The bands are inclusive at their upper bound: z = 0 is yellow and z = 1 is white.
      if (p->z <= -2.f) setRGB(p, 139, 69, 19);
      else if (p->z <= 0.f) setRGB(p, 255, 255, 0);
      else if (p->z <= 1.f) setRGB(p, 255, 255, 255);
      else if (p->z <= 5.f) setRGB(p, 0, 128, 0);
      else setRGB(p, 0, 0, 255);
      break;
    case RGB_HAngle:
      if (p->H_angle < 90.f) setRGB(p, 0, 255, 255);
      else if (p->H_angle < 180.f) setRGB(p, 0, 125, 192);
      else if (p->H_angle < 270.f) setRGB(p, 0, 255, 0);
      else setRGB(p, 255, 255, 0);
      break;
    case RGB_Channel:
      applyIntensityRamp(p, 8u * p->Channel);
      break;
    default:
      break;  // unknown mode: colour unchanged
  }
  return true;
}

bool colourFollowsIntensity(_SetRGB_Type type, int useColorBar, std::size_t barCount) {
  const int index = static_cast<int>(type);
  // Otherwise true only for the intensity and solid modes. The other modes colour by height, angle
  // or channel.
  if (useColorBar == 1 && index >= 0 && static_cast<std::size_t>(index) < barCount) return true;
  return index == RGB_Intensity || index == RGB_Solid;
}

bool passesFiltration(const _FiltrationDataInitParam& f, const PointInfo& p) {
  // The horizontal pair and ChannelFlags are not tested here; only the six other pairs are.
  return inPair(f.VAngleMin, f.VAngleMax, p.V_angle) &&
         inPair(f.DistanceMin, f.DistanceMax, p.Distance) &&
         inPair(f.IntensityMin, f.IntensityMax, static_cast<float>(p.Intensity)) &&
         inPair(f.XMin, f.XMax, p.x) && inPair(f.YMin, f.YMax, p.y) && inPair(f.ZMin, f.ZMax, p.z);
}
