/*
 * Checks the text the glue's settings, about and advanced panels show, with the widgets running on
 * an offscreen Qt application. The first test loads a fake driver through the driver folder and
 * pokes it through its control symbol to make it emit a device packet. When a real driver library
 * is configured, the second test starts a live connection on loopback and sends a device packet
 * over UDP to the device port. Each panel update can arrive later through the event loop, so
 * checks that wait for one poll with waitFor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "FakeDriverControl.h"
#include "FreeUdpPort.h"
#include "Halverd.h"
#include "HalverdPanels.h"

namespace {

// Builds one QApplication on first call and never deletes it. argc and argv are static because
// QApplication keeps references to them for its whole life. The offscreen platform is chosen only
// when none is set, and it must be set before the application is constructed.
QApplication& widgetApplication() {
  static int argc = 1;
  static char name[] = "glue_panels_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs the event loop until the condition holds (generous bound: a failure, not a timing).
bool waitFor(const std::function<bool()>& done) {
  // Polls for at most 10 seconds; false means the condition never held, and the test reports it as
  // a failure.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    // Processes events for up to 10 ms, then sleeps 1 ms, so that signals queued from other
    // threads reach the panels between checks.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// The handle is never closed, which keeps the library loaded for as long as the returned reference
// is used. When the glue has already loaded this same file, dlopen returns that loaded copy, so
// the control acts on the driver the glue talks to.
const FakeDriverControl& fakeCoravel() {
  void* handle = ::dlopen(FAKE_DRIVER_DIR "/libLidarDriverCoravel.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(::dlerror());
  auto get = reinterpret_cast<const FakeDriverControl* (*)()>(::dlsym(handle, FAKE_DRIVER_CONTROL_SYMBOL));
  return *get();
}

TEST(HalverdPanels, PanelsShowTheDriverAndTheSelection) {
  widgetApplication();
  ::setenv("LUMIVAR_DRIVER_DIR", FAKE_DRIVER_DIR, 1);
  // The environment variable is set before the glue is constructed, so the glue looks for drivers
  // in the fake driver folder.
  Halverd glue;
  ASSERT_NE(glue.settingWidget, nullptr);
  ASSERT_NE(glue.aboutWidget, nullptr);
  ASSERT_NE(glue.advancedSettingWidget, nullptr);

  glue.settingWidget->show();  // switches still 0
  EXPECT_EQ(glue.settingWidget->shownText(), QStringLiteral("Nothing to show"));
  glue.settingWidget->hide();
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Coravel"));
  // Both switches are set before show(), as at the first show, where they were still 0 and the
  // panel said "Nothing to show".
  glue.settingWidget->isShowDeviceInfo = 1;
  glue.settingWidget->isShowNetworkInfo = 1;
  glue.settingWidget->show();
  const QString summary = glue.settingWidget->shownText();
  EXPECT_TRUE(summary.contains(QStringLiteral("LidarType_Coravel"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("LidarType_Fake_v0.0.1_2024/01/01")));
  // The device values once the driver has had a device packet.
  fakeCoravel().emitDevicePacket();
  // The packet's values reach the panel later, so the check waits rather than reading the text at
  // once.
  EXPECT_TRUE(waitFor([&] { return glue.settingWidget->shownText().contains(QStringLiteral("192.168.1.200")); }))
      << glue.settingWidget->shownText().toStdString();

  // As the two checks assert, true leaves the name out of the about text and false puts it in.
  glue.aboutWidget->setupAbout(true);
  EXPECT_FALSE(glue.aboutWidget->shownText().contains(QStringLiteral("Lumivar")));
  glue.aboutWidget->setupAbout(false);
  EXPECT_TRUE(glue.aboutWidget->shownText().contains(QStringLiteral("Lumivar")));

  HalverdAdvancedPanel& advanced = *glue.advancedSettingWidget;
  // The expected text shows 20.5f as "20.500", three decimals, and the last field as the plain
  // integer 42.
  advanced.angleWindow = SelectionAngleWindow{10.f, 20.5f, -2.f, 3.f, 42};
  advanced.setSelectionState(true);
  EXPECT_TRUE(advanced.shownText().contains(QStringLiteral("42")));
  EXPECT_TRUE(advanced.shownText().contains(QStringLiteral("20.500")));
  // Once the selection is off, the panel shows only "No selection", even though angleWindow still
  // holds values.
  advanced.setSelectionState(false);
  EXPECT_EQ(advanced.shownText(), QStringLiteral("No selection"));
}

#ifdef KALDOR_DRIVER

using testports::freeUdpPort;

// Sends one datagram to the given port on loopback. The port is narrowed to 16 bits and put in
// network byte order with htons.
void sendTo(unsigned port, const std::vector<unsigned char>& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

// A device-information packet: 1206 bytes, big-endian fields.
std::vector<unsigned char> devicePacket() {
  // The buffer starts zero-filled, so every byte that is not written below stays 0. Each two-byte
  // port is big-endian; for example 0x09, 0x40 gives 9 × 256 + 64 = 2368.
  std::vector<unsigned char> p(1206, 0);
  const unsigned char header[8] = {0xA5, 0xFF, 0x00, 0x5A, 0x11, 0x11, 0x55, 0x55};
  std::copy(header, header + 8, p.begin());
  const unsigned char lidarIp[4] = {192, 168, 1, 201};
  std::copy(lidarIp, lidarIp + 4, p.begin() + 10);
  const unsigned char mac[6] = {0x00, 0x0A, 0xFF, 0x10, 0x02, 0x03};
  std::copy(mac, mac + 6, p.begin() + 18);
  p[24] = 0x09, p[25] = 0x40;  // data port 2368
  p[26] = 0x09, p[27] = 0x41;  // device port 2369
  const unsigned char firmware[6] = {0x01, 0x02, 0x03, 0x04, 0x56, 0x78};
  std::copy(firmware, firmware + 6, p.begin() + 1198);
  return p;
}

// Live on loopback with the real Kaldor driver library: before any device packet the panel
// says that the sensor has not reported its values (and shows the connection's own address and
// ports); once a device packet comes, the open panel shows what it says.
TEST(HalverdPanels, SettingsPanelShowsTheSensorsDevicePacketOrThatNoneHasCome) {
  widgetApplication();
  // The driver folder is the folder holding the configured library file, so the glue loads its
  // driver from there.
  const QByteArray driverDir = QFileInfo(QStringLiteral(KALDOR_DRIVER)).absolutePath().toLocal8Bit();
  ::setenv("LUMIVAR_DRIVER_DIR", driverDir.constData(), 1);
  Halverd glue;
  QStringList logs;
  // Keeps every log text so the test can check later that the panel never made the driver log a
  // missing device packet.
  QObject::connect(&glue, &Halverd::onSendDataLogToSaveSignal, [&](const QString& text, int) { logs << text; });
  // Two ports that are free on this machine, so the test binds neither a fixed nor a busy port.
  const unsigned dataPort = freeUdpPort(), devPort = freeUdpPort();
  ASSERT_NE(dataPort, 0u);
  ASSERT_NE(devPort, 0u);

  HalverdSettingPanel& panel = *glue.settingWidget;
  panel.isShowDeviceInfo = 1;
  panel.isShowNetworkInfo = 1;
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Kaldor_v4_0"));
  panel.show();
  const QString library = QStringLiteral("Library: LidarType_Kaldor_v4_0_");
  // Before startRun, the panel reports that no connection has started.
  EXPECT_TRUE(panel.shownText().contains(QStringLiteral("Connection: not started"))) << panel.shownText().toStdString();

  ASSERT_TRUE(glue.startRun(dataPort, devPort, "127.0.0.1", "224.1.1.1", false));
  const QString connection =
      QStringLiteral("Connection: address 127.0.0.1, data port %1, device port %2").arg(dataPort).arg(devPort);
  // The connection line appears only after the run has started, so the test waits for it first.
  ASSERT_TRUE(waitFor([&] { return panel.shownText().contains(connection); })) << panel.shownText().toStdString();
  const QString before = panel.shownText();
  EXPECT_TRUE(before.startsWith(QStringLiteral("Model: LidarType_Kaldor_v4_0\n") + library)) << before.toStdString();
  EXPECT_TRUE(before.endsWith(connection + QStringLiteral("\n\n"
                                                           "Reported by the sensor (device packets):\n"
                                                           "No device packet has come from the sensor yet.\n"
                                                           "Lidar IP: not reported yet\n"
                                                           "Data port: not reported yet\n"
                                                           "Device port: not reported yet\n"
                                                           "Firmware: not reported yet\n"
                                                           "MAC: not reported yet")))
      << before.toStdString();
  // Before any report, no field may show -1.
  EXPECT_FALSE(before.contains(QStringLiteral("-1")));

  // The packet goes to the device port, not the data port.
  sendTo(devPort, devicePacket());
  const QString reported = QStringLiteral(
      "Reported by the sensor (device packets):\n"
      "Lidar IP: 192.168.1.201\n"
      "Data port: 2368\n"
      "Device port: 2369\n"
      "Firmware: 102.3.4- v5.6.7.8\n"
      "MAC: 0.a.ff.10.2.3");
  ASSERT_TRUE(waitFor([&] { return panel.shownText().endsWith(reported); })) << panel.shownText().toStdString();
  EXPECT_TRUE(panel.shownText().contains(connection));
  EXPECT_TRUE(logs.filter(QStringLiteral("Equipment package is not update")).isEmpty())
      << "the panel asks the driver only for what it has: " << logs.join('\n').toStdString();

  // The last report stays with the disconnected driver; a new connection starts unreported.
  glue.stoptRun();
  // After stoptRun, the test waits for the disconnected line; the last report from the sensor
  // stays in the text.
  ASSERT_TRUE(waitFor([&] { return panel.shownText().contains(QStringLiteral("Connection: disconnected")); }));
  EXPECT_TRUE(panel.shownText().endsWith(reported));
  // Initializing again and starting a new run brings the report fields back to "not reported yet".
  ASSERT_TRUE(glue.initClassLidarType("LidarType_Kaldor_v4_0"));
  ASSERT_TRUE(glue.startRun(dataPort, devPort, "127.0.0.1", "224.1.1.1", false));
  ASSERT_TRUE(waitFor([&] { return panel.shownText().contains(connection); }));
  EXPECT_TRUE(panel.shownText().contains(QStringLiteral("No device packet has come from the sensor yet.")));
  EXPECT_TRUE(panel.shownText().contains(QStringLiteral("Lidar IP: not reported yet")));
  glue.stoptRun();
}

#endif

}  // namespace
