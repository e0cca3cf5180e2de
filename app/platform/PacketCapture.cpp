/*
 * Opens a libpcap live capture, sets its options before activation, puts it in non-blocking mode
 * and keeps its selectable descriptor, so that next() can first take a frame already buffered and
 * only then poll for more. Every failing path stores its text in m_LastError, and every failure
 * after the handle exists also closes it. CaptureDumpFile borrows the open capture's handle as a
 * friend to start a dump file with that capture's link type. Because pcap_dump() reports nothing,
 * write() records the first stream error, and flush() or close() reports it.
 */
#include "PacketCapture.h"

#include <pcap/pcap.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ErrorText.h"

namespace lumivar {

// ENOSPC gets its own short text; every other code goes to errorText().
std::string writeFailureText(int error) {
  if (error == ENOSPC) return "disk full";
  return errorText(error);
}

bool PacketCapture::open(const std::string& device, const Options& options) {
  // Closing first releases a handle from an earlier open and resets m_Fd, so a reopen never leaks
  // the old capture.
  close();
  char errorText[PCAP_ERRBUF_SIZE] = {};
  m_Handle = pcap_create(device.c_str(), errorText);
  if (!m_Handle) {
    m_LastError = errorText;
    return false;
  }
  // These settings take effect only when pcap_activate() runs below.
  pcap_set_snaplen(m_Handle, options.snapLength);
  pcap_set_promisc(m_Handle, options.promiscuous ? 1 : 0);
  pcap_set_timeout(m_Handle, options.readTimeoutMs);
  pcap_set_buffer_size(m_Handle, options.bufferBytes);
  pcap_set_immediate_mode(m_Handle, options.immediate ? 1 : 0);

  const int status = pcap_activate(m_Handle);
  if (status < 0) {
    // For these three codes libpcap leaves a specific message in pcap_geterr(); the other negative
    // codes have only the generic status text.
    const std::string detail = (status == PCAP_ERROR || status == PCAP_ERROR_PERM_DENIED ||
                                status == PCAP_ERROR_NO_SUCH_DEVICE)
                                   ? std::string(pcap_geterr(m_Handle))
                                   : std::string(pcap_statustostr(status));
    if (status == PCAP_ERROR_PERM_DENIED)
      m_LastError = "Capturing on " + device +
                    " needs root or the CAP_NET_RAW capability (" + detail + ")";
    else
      m_LastError = detail.empty() ? std::string(pcap_statustostr(status)) : detail;
    close();
    return false;
  }
  // Without non-blocking mode, pcap_next_ex() could sit out the read time-out instead of returning
  // 0 at once, and next() could not tell an empty buffer from a wait.
  if (pcap_setnonblock(m_Handle, 1, errorText) != 0) {
    m_LastError = errorText;
    close();
    return false;
  }
  // A negative descriptor means there is nothing poll() could wait on, so the open is undone.
  m_Fd = pcap_get_selectable_fd(m_Handle);
  if (m_Fd < 0) {
    m_LastError = "Capture on " + device + " offers no descriptor to wait on";
    close();
    return false;
  }
  m_LastError.clear();
  return true;
}

void PacketCapture::close() {
  if (m_Handle) pcap_close(m_Handle);
  m_Handle = nullptr;
  m_Fd = -1;
}

// compiled is set only after compiling succeeds, so false returned with compiled true means
// installing failed. PCAP_NETMASK_UNKNOWN means expressions that test for IPv4 broadcast cannot
// compile.
bool PacketCapture::setFilter(const std::string& expression, bool* compiled) {
  if (compiled) *compiled = false;
  if (!m_Handle) return false;
  bpf_program program{};
  if (pcap_compile(m_Handle, &program, expression.c_str(), 0, PCAP_NETMASK_UNKNOWN) != 0) {
    m_LastError = pcap_geterr(m_Handle);
    return false;
  }
  if (compiled) *compiled = true;
  const bool installed = pcap_setfilter(m_Handle, &program) == 0;
  if (!installed) m_LastError = pcap_geterr(m_Handle);
  // The program is freed whether or not installing worked.
  pcap_freecode(&program);
  return installed;
}

// Needs an open handle and a non-null frame. Status 1 is a frame, 0 means nothing buffered in
// non-blocking mode, and any negative status is an error.
PacketCapture::Next PacketCapture::readOne(Frame* frame) {
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  const int status = pcap_next_ex(m_Handle, &header, &data);
  if (status == 1) {
    frame->data = data;
    frame->captured = header->caplen;
    frame->wireLength = header->len;
    frame->header = header;
    return Next::Frame;
  }
  if (status == 0) return Next::Timeout;
  m_LastError = status == PCAP_ERROR ? std::string(pcap_geterr(m_Handle))
                                     : std::string(pcap_statustostr(status));
  return Next::Error;
}

PacketCapture::Next PacketCapture::next(int waitMs, Frame* frame) {
  if (!m_Handle) {
    m_LastError = "Capture is not open";
    return Next::Error;
  }
  // Frames may already wait in the buffer.
  const Next buffered = readOne(frame);
  if (buffered != Next::Timeout) return buffered;

  pollfd waiter{m_Fd, POLLIN, 0};
  // A negative waitMs becomes a single check that does not wait, never poll's endless wait.
  const int ready = poll(&waiter, 1, waitMs < 0 ? 0 : waitMs);
  if (ready < 0) {
    // A signal interrupting poll() counts as a time-out, so the caller simply asks again.
    if (errno == EINTR) return Next::Timeout;
    m_LastError = "poll: " + errorText(errno);
    return Next::Error;
  }
  if (ready == 0) return Next::Timeout;
  const Next result = readOne(frame);
  if (result == Next::Timeout && (waiter.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    // The interface went away or down; waiting again would spin.
    m_LastError = "Capture device reported an error";
    return Next::Error;
  }
  return result;
}

bool PacketCapture::statistics(CaptureStatistics* out) {
  if (!m_Handle) {
    m_LastError = "Capture is not open";
    return false;
  }
  pcap_stat counts{};
  if (pcap_stats(m_Handle, &counts) != 0) {
    m_LastError = pcap_geterr(m_Handle);
    return false;
  }
  out->received = counts.ps_recv;
  out->bufferDropped = counts.ps_drop;
  out->adapterDropped = counts.ps_ifdrop;
  return true;
}

bool CaptureDumpFile::open(const PacketCapture& capture, const std::string& path) {
  close();
  if (!capture.m_Handle) {
    m_LastError = "Capture is not open";
    return false;
  }
  m_Dumper = pcap_dump_open(capture.m_Handle, path.c_str());
  if (!m_Dumper) {
    m_LastError = pcap_geterr(capture.m_Handle);
    return false;
  }
  m_WriteError = 0;
  m_LastError.clear();
  return true;
}

void CaptureDumpFile::write(const pcap_pkthdr* header, const unsigned char* data) {
  if (!m_Dumper) return;
  errno = 0;
  pcap_dump(reinterpret_cast<u_char*>(m_Dumper), header, data);
  // Only the first failure is kept, and only when the stream's error flag confirms that errno came
  // from this write.
  if (m_WriteError == 0 && errno != 0 && std::ferror(pcap_dump_file(m_Dumper))) m_WriteError = errno;
}

bool CaptureDumpFile::flush() {
  if (!m_Dumper) return false;
  // pcap_dump() drops write errors; the stream's error flag keeps them.
  std::FILE* file = pcap_dump_file(m_Dumper);
  errno = 0;
  const bool flushed = pcap_dump_flush(m_Dumper) == 0;
  if (flushed && !std::ferror(file)) return true;
  // The cause is the first write's errno, else the flush's errno, else EIO; for example, ENOSPC
  // during a write gives "Writing the capture file failed: disk full".
  const int error = m_WriteError != 0 ? m_WriteError : errno != 0 ? errno : EIO;
  m_LastError = "Writing the capture file failed: " + writeFailureText(error);
  return false;
}

// With no file open this returns true. When the flush fails, the dumper is still closed and
// cleared.
bool CaptureDumpFile::close() {
  if (!m_Dumper) return true;
  const bool written = flush();
  pcap_dump_close(m_Dumper);
  m_Dumper = nullptr;
  return written;
}

}  // namespace lumivar
