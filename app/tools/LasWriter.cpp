/*
 * Builds a LAS 1.4 file with point format 3 in memory. Points with finite coordinates are
 * quantized to counts of kScale from per-axis offsets, which come from the first finite point.
 * Records go after a zeroed header, and once the count and bounds are known the filled header is
 * copied over it. The buffer then goes to WholeFile::write. putLE writes little-endian byte by
 * byte, whatever the host byte order.
 */
#include "LasWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "WholeFile.h"

namespace Las {

namespace {

template <typename T>
void putLE(std::uint8_t* out, T value) {
  static_assert(std::is_integral<T>::value, "integers only");
  using U = typename std::make_unsigned<T>::type;
  // Shifting the unsigned form keeps a negative value's shifts defined. Example: int32 -2 is
  // written FE FF FF FF.
  U bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void putLEDouble(std::uint8_t* out, double value) {
  std::uint64_t bits;
  // memcpy takes the double's bit pattern, which is then written like any uint64.
  std::memcpy(&bits, &value, sizeof bits);
  putLE(out, bits);
}

bool finitePoint(const PointInfo& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

double axisOffset(double coordinate) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // The clamp comes first so the truncated value fits in 32 bits: 12.7 gives 12, -3.4 gives -3,
  // 5e9 gives 2147483647.
  return std::trunc(std::clamp(coordinate, lo, hi));
}

std::int32_t quantize(double coordinate, double offset) {
  // Example: 12.34567 with offset 12 gives 3456.7 counts, rounded to 3457. The clamp before the
  // cast keeps the double-to-int32 conversion within range.
  const double counts = std::round((coordinate - offset) / kScale);  // half away from zero
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(counts, lo, hi));
}

WriteStatus writeLasFile(const std::string& fileName, const pcl::PointCloud<PointInfo>& cloud, int* error) {
  const auto first = std::find_if(cloud.points.begin(), cloud.points.end(), finitePoint);
  if (first == cloud.points.end()) return WriteStatus::EmptyFrame;
  const std::array<double, 3> offset{axisOffset(first->x), axisOffset(first->y), axisOffset(first->z)};

  // The header goes in front of the records once their bounds are known.
  std::vector<std::uint8_t> bytes(kHeaderSize);
  bytes.reserve(kHeaderSize + cloud.size() * kPointRecordLength);
  // lo starts at the maximum and hi at the minimum, so the first kept point sets both. The earlier
  // return guarantees at least one kept point.
  std::array<std::int32_t, 3> lo{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::max()};
  std::array<std::int32_t, 3> hi{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::min()};
  std::uint64_t count = 0;
  for (const PointInfo& p : cloud.points) {
    if (!finitePoint(p)) continue;
    // The record starts zeroed, so classification and every other field not set below stay 0.
    std::array<std::uint8_t, kPointRecordLength> r{};
    const std::array<std::int32_t, 3> q{quantize(p.x, offset[0]), quantize(p.y, offset[1]), quantize(p.z, offset[2])};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      putLE(&r[kRecX + 4 * axis], q[axis]);
      lo[axis] = std::min(lo[axis], q[axis]);
      hi[axis] = std::max(hi[axis], q[axis]);
    }
    putLE<std::uint16_t>(&r[kRecIntensity], p.Intensity);
    // Return number 1 in bits 0-2 and number of returns 1 in bits 3-5 make 0x09.
    r[kRecReturns] = 1 | (1 << 3);  // return 1 of 1
    putLE<std::uint16_t>(&r[kRecPointSource], p.Channel);
    putLEDouble(&r[kRecGpsTime], p.Mtimestamp_nsce);
    putLE<std::uint16_t>(&r[kRecRgb], p.r);  // 0-255, not scaled to 16 bits
    putLE<std::uint16_t>(&r[kRecRgb + 2], p.g);
    putLE<std::uint16_t>(&r[kRecRgb + 4], p.b);
    bytes.insert(bytes.end(), r.begin(), r.end());
    ++count;
  }

  std::array<std::uint8_t, kHeaderSize> h{};
  std::memcpy(&h[kOffSignature], "LASF", 4);
  h[kOffVersionMajor] = 1;
  h[kOffVersionMinor] = 4;
  putLE(&h[kOffHeaderSize], kHeaderSize);
  // With no variable-length records, point data starts right after the header.
  putLE<std::uint32_t>(&h[kOffPointDataOffset], kHeaderSize);
  putLE<std::uint32_t>(&h[kOffVlrCount], 0);
  h[kOffPointFormat] = kPointFormat;
  putLE(&h[kOffRecordLength], kPointRecordLength);
  // Formats 0 to 5 also carry the legacy 32-bit counts; they stay 0 past their range.
  const std::uint32_t legacy = count <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(count) : 0;
  putLE(&h[kOffLegacyPointCount], legacy);
  // Only the first of the five by-return slots is set, since every record is return 1 of 1.
  putLE(&h[kOffLegacyByReturn], legacy);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    putLEDouble(&h[kOffScale + 8 * axis], kScale);
    putLEDouble(&h[kOffOffset + 8 * axis], offset[axis]);
    // The box of the stored (quantised) coordinates, as a reader decodes them.
    putLEDouble(&h[kOffBounds + 16 * axis], hi[axis] * kScale + offset[axis]);
    putLEDouble(&h[kOffBounds + 16 * axis + 8], lo[axis] * kScale + offset[axis]);
  }
  putLE(&h[kOffPointCount], count);
  // The first of the 15 by-return counts; the others stay 0.
  putLE(&h[kOffByReturn], count);

  std::copy(h.begin(), h.end(), bytes.begin());

  switch (WholeFile::write(fileName, bytes.data(), bytes.size(), error)) {
    case WholeFile::Outcome::Written:
      return WriteStatus::Written;
    case WholeFile::Outcome::NotCreated:
      return WriteStatus::CannotOpen;
    case WholeFile::Outcome::NotWritten:
      // NotWritten falls through to WriteFailed below the switch.
      break;
  }
  return WriteStatus::WriteFailed;
}

}  // namespace Las
