// One capture recording: the adapter's sensor traffic written to a .pcap file through
// libpcap's dump functions. Plain C++ (no widgets): the adapter view runs it on its thread
// and shows what goes wrong.
#pragma once

#include "PacketCapture.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

struct RecordSettings {
  std::string deviceName;  // capture name of the adapter
  std::string path;        // output file, as bytes
  int mode = 0;            // 10: the connection's own ports; any other value: sensor traffic
  int dataPort = 2368;     // the connection's ports, used by mode 10
  int devPort = 2369;
};

// Capture filter of a recording mode.
std::string recordFilter(int mode, int dataPort, int devPort);

class RecordingSession {
public:
  // Opens the adapter, installs the mode's filter and creates the file. False with a text
  // that says which step failed and why (libpcap's words); nothing is left open then.
  bool open(const RecordSettings& settings, std::string* error);

  // Writes every frame until stop is set (looked at every kStopCheckMs even on a quiet
  // network) or the capture or the file fails, flushing the file every kFlushIntervalMs.
  // On a stop the frames already captured are written and flushed before the file is
  // closed. Returns the failure text, empty after a stop.
  std::string run(const std::atomic<bool>& stop);

  // Asked for the capture's counts at the end of a run; empty (the default): the capture's
  // own (pcap_stats). Set before run().
  void setStatisticsReader(lumivar::CaptureStatisticsReader reader) { m_StatisticsReader = std::move(reader); }

  // Frames flushed to the file so far.
  std::size_t packetsWritten() const { return m_Written.load(); }
  // The capture's counts as the run ended (its drops among them); none before the end of a
  // run, or when the capture could not tell.
  std::optional<lumivar::CaptureStatistics> captureStatistics() const;

  static constexpr int kStopCheckMs = 50;
  static constexpr int kFlushIntervalMs = 100;

private:
  lumivar::PacketCapture m_Capture;
  lumivar::CaptureDumpFile m_File;
  std::atomic<std::size_t> m_Written{0};
  lumivar::CaptureStatisticsReader m_StatisticsReader;
  mutable std::mutex m_StatisticsMutex;  // written by the run's thread, read by any
  std::optional<lumivar::CaptureStatistics> m_Statistics;
};
