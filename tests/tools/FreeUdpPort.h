// A UDP port for a test's own bind, free when asked. It is taken below the kernel's ephemeral
// range: a socket that sends without binding gets its port from that range, and on a busy
// machine one could take the port between this probe and the test's bind.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace testports {

inline std::uint16_t freeUdpPort() {
  constexpr unsigned kFirst = 20000;
  constexpr unsigned kCount = 12000;  // up to 31999, below the usual ephemeral range
  // The test processes that run at once each start from a place of their own.
  static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto port = static_cast<std::uint16_t>(kFirst + next.fetch_add(1) % kCount);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

}  // namespace testports
