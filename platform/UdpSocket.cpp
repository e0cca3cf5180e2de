/*
 * Wraps IPv4 datagram sockets and an eventfd wake-up for a receive loop. A caller opens a socket,
 * may size its receive buffer, binds it to a port on every interface and joins multicast groups,
 * then blocks in waitReadable over up to eight sockets plus a WakeEvent and drains each readable
 * socket with receive. Another thread ends the wait with signal(), and the waiter must call
 * clear() before waiting again, or the still-set counter makes the next wait return Woken at once.
 * A failing call stores the errorText message in m_LastError and reports the failure through its
 * return value.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>

#include "ErrorText.h"

namespace lumivar {

// The counter starts at 0. If eventfd fails, m_Fd stays negative, and signal and clear then do
// nothing.
WakeEvent::WakeEvent() : m_Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
  if (m_Fd >= 0) ::close(m_Fd);
}

void WakeEvent::signal() {
  if (m_Fd < 0) return;
  // Each write adds 1 to the counter, so several signals before a clear still need only one read
  // to reset it.
  const std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(m_Fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

// A single read returns the whole counter and sets it back to zero, however many signals were
// added up.
void WakeEvent::clear() {
  if (m_Fd < 0) return;
  std::uint64_t value;
  ssize_t n;
  do {
    n = ::read(m_Fd, &value, sizeof value);  // non-blocking: EAGAIN when already clear
  } while (n < 0 && errno == EINTR);
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_Fd(other.m_Fd), m_LastError(std::move(other.m_LastError)) {
  // The source is left holding -1, so only one object ever closes the descriptor.
  other.m_Fd = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // The target's own descriptor is closed before it takes over the other one. The self-move
    // check keeps it from closing the descriptor it would keep.
    close();
    m_Fd = other.m_Fd;
    m_LastError = std::move(other.m_LastError);
    other.m_Fd = -1;
  }
  return *this;
}

bool UdpSocket::open() {
  // Reopening closes any earlier descriptor first.
  close();
  m_Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_Fd < 0) {
    m_LastError = errorText(errno);
    return false;
  }
  // Reads follow readiness, so the socket stays blocking.
  const int flags = ::fcntl(m_Fd, F_GETFL, 0);
  // O_NONBLOCK is cleared only if it is set. If F_GETFL fails, nothing is changed and open still
  // reports success.
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(m_Fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void UdpSocket::close() {
  if (m_Fd >= 0) {
    ::close(m_Fd);
    m_Fd = -1;
  }
}

bool UdpSocket::setReceiveBuffer(int bytes) {
  if (::setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
    m_LastError = errorText(errno);
    return false;
  }
  return true;
}

bool UdpSocket::bindAny(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Bound on every interface. Port 0 lets the system choose one, which localPort reads back
  // afterwards.
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(m_Fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    m_LastError = errorText(errno);
    return false;
  }
  return true;
}

std::uint16_t UdpSocket::localPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // Returns 0 when the socket is closed or when the query fails.
  if (m_Fd < 0 || ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

bool UdpSocket::joinMulticast(const std::string& group) {
  ip_mreq mreq{};
  // inet_pton returns 1 only for valid dotted-quad text, so any other text fails here with a fixed
  // message and errno is not used.
  if (::inet_pton(AF_INET, group.c_str(), &mreq.imr_multiaddr) != 1) {
    m_LastError = "bad group address";
    return false;
  }
  // The system picks the interface for the membership.
  mreq.imr_interface.s_addr = htonl(INADDR_ANY);
  if (::setsockopt(m_Fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
    m_LastError = errorText(errno);
    return false;
  }
  return true;
}

long UdpSocket::sendTo(const std::string& ip, std::uint16_t port, const void* data,
                       std::size_t length) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
    m_LastError = "bad destination address";
    return -1;
  }
  ssize_t n;
  // The send is retried only when a signal interrupts it. The result is the byte count sent, or -1
  // with m_LastError set.
  do {
    n = ::sendto(m_Fd, data, length, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) m_LastError = errorText(errno);
  return static_cast<long>(n);
}

long UdpSocket::receive(void* buffer, std::size_t capacity, std::string* fromIp,
                        std::uint16_t* fromPort) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ssize_t n;
  do {
    // MSG_TRUNC makes the call return the datagram's real length even when it was cut.
    n = ::recvfrom(m_Fd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                   &len);
  } while (n < 0 && errno == EINTR);
  // MSG_DONTWAIT keeps this call from waiting even though the socket is blocking. An empty queue
  // returns kNothingWaiting, which is distinct from -1 and leaves m_LastError as it was.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingWaiting;
  if (n < 0) {
    m_LastError = errorText(errno);
    return -1;
  }
  if (fromIp) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    *fromIp = text;
  }
  if (fromPort) *fromPort = ntohs(addr.sin_port);
  // Because of MSG_TRUNC the result can exceed capacity. For example, a 2000-byte datagram read
  // into a 1500-byte buffer returns 2000 with only 1500 bytes copied, so comparing the result with
  // capacity shows a cut datagram.
  return static_cast<long>(n);
}

WaitResult waitReadable(const UdpSocket* const* sockets, bool* readable, int count,
                        const WakeEvent* wake, int timeoutMs) {
  constexpr int kMaxSockets = 8;
  // fds is a fixed array with one spare slot for the wake event. A negative count or more than
  // eight sockets fails here, before readable is touched.
  if (count < 0 || count > kMaxSockets) return WaitResult::Error;
  pollfd fds[kMaxSockets + 1];
  for (int i = 0; i < count; ++i) {
    // Every flag is cleared up front, so after any later return only the sockets flagged below
    // read true.
    readable[i] = false;
    fds[i].fd = sockets[i] ? sockets[i]->fd() : -1;  // poll ignores negative descriptors
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  int total = count;
  // The wake descriptor always sits at index count, right after the sockets, which is the slot the
  // Woken check reads.
  if (wake && wake->fd() >= 0) {
    fds[total].fd = wake->fd();
    fds[total].events = POLLIN;
    fds[total].revents = 0;
    ++total;
  }

  using Clock = std::chrono::steady_clock;
  // A negative timeoutMs makes poll wait without limit, but the deadline then lies in the past, so
  // an interruption ends the wait as Timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int left = timeoutMs;
  for (;;) {
    const int n = ::poll(fds, static_cast<nfds_t>(total), left);
    if (n > 0) break;
    if (n == 0) return WaitResult::Timeout;
    if (errno != EINTR) return WaitResult::Error;
    // Interrupted: wait again for the time that is left only.
    const auto now = Clock::now();
    if (now >= deadline) return WaitResult::Timeout;
    // duration_cast truncates, so 1 is added to round up. For example, 2.4 ms left becomes 2 + 1 =
    // 3, and the retry never wakes before the deadline.
    left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
  }

  // The wake event takes precedence over sockets ready in the same poll. Their flags stay false,
  // so they are picked up by the next wait.
  if (total > count && (fds[count].revents & POLLIN)) return WaitResult::Woken;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    // An error or hang-up condition also makes the next read return at once.
    if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) readable[i] = any = true;
    // POLLNVAL means an entry named a descriptor that was not open. Null entries are passed as -1,
    // get revents 0 and never trigger this.
    if (fds[i].revents & POLLNVAL) return WaitResult::Error;
  }
  // This is reached with no socket flagged when poll's events came only from the wake slot and
  // carried no POLLIN.
  return any ? WaitResult::Readable : WaitResult::Timeout;
}

}  // namespace lumivar
