// Frame saves from the main window: the save-type codes start the writer, frames arrive from
// the glue's frame signal on another thread, and the CSV, PCD and LAS files are read back.
// File choosers and message boxes are answered through their seams.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <pcl/io/pcd_io.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "FileDialogSeam.h"
#include "FrameSaveWorker.h"
#include "Halverd.h"
#include "KaldorSweep.h"
#include "MainWindowTestSupport.h"
#include "ModelCaptures.h"
#include "DeviceLookupConnection.h"
#include "NetWorkAdapterView.h"
#include "OffLineClass.h"
#include "PlaybackFixtures.h"
#include "SaveLidarDataTypeSelect.h"
#include "ScratchMount.h"
#include "WindowMouse.h"
#include "newLumivar.h"
#include "selectSaveDataPacket.h"
#include "ui_newLumivar.h"

using namespace mainwindow_test;

namespace {

const char* const kFinished = "Save file finished";
const char* const kEmptyPath = "The selected path is empty";
const char* const kSaveRunning =
    "A save is already running. Wait until it has finished, or cancel it, before starting another.";
const char* const kNoFrames =
    "There are no frames to save: connect a sensor or open a recording or PCD folder, then start the save.";

// The save's progress dialogs the user could still see, now or once their show timer fires:
// any that is alive after the deletions Qt has pending.
int progressDialogsLeft() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int n = 0;
  for (QWidget* w : QApplication::allWidgets()) n += qobject_cast<QProgressDialog*>(w) != nullptr;
  return n;
}

// Frame k of a test: `points` points whose x carries the frame number, so a row shows
// which frame it came from.
Cloud::Ptr numberedFrame(int k, std::size_t points) {
  Cloud::Ptr cloud = makeCloud(points);
  for (std::size_t i = 0; i < cloud->size(); ++i) cloud->points[i].x = static_cast<float>(k) + 0.001f * i;
  return cloud;
}

struct CsvFile {
  QString name;
  QString header;
  std::vector<std::pair<int, int>> frames;  // (frame number, rows), in file order
  int rows = 0;
};

CsvFile readCsv(const QString& path) {
  CsvFile csv;
  csv.name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return csv;
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  if (lines.isEmpty()) return csv;
  csv.header = lines.front();
  for (int i = 1; i < lines.size(); ++i) {
    const int frame = lines[i].section(',', 0, 0).toInt();
    if (csv.frames.empty() || csv.frames.back().first != frame) csv.frames.push_back({frame, 0});
    ++csv.frames.back().second;
    ++csv.rows;
  }
  return csv;
}

QStringList filesIn(const QString& dir, const QString& pattern) {
  QStringList names = QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
  for (QString& n : names) n = dir + "/" + n;
  return names;
}

class SaveExport : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NO_FATAL_FAILURE(connectFakeUlmeth(23682, 23692));
    // Connected after the window's own slot, so it runs once the window has had the frame.
    QObject::connect(emitter(), qOverload<Cloud::Ptr, Cloud::Ptr, int, QString>(&HalverdFrameEmitter::SendLidarDataPrt),
                     window.get(), [this](Cloud::Ptr, Cloud::Ptr, int, QString) { ++framesAtWindow; });
    outDir = scratch.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(outDir));
  }

  HalverdFrameEmitter* emitter() const { return static_cast<HalverdFrameEmitter*>(window->glue()->dataEmitter); }
  // One frame through the glue's frame signal, emitted on a thread of its own as the glue
  // does, so it reaches the window queued; back once the window has had it.
  void feed(const Cloud::Ptr& frame) {
    HalverdFrameEmitter* from = emitter();
    const int before = framesAtWindow;
    std::thread([&] { emit from->SendLidarDataPrt(frame, Cloud::Ptr(new Cloud), 1, QString()); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return framesAtWindow > before; }, 10000)) << "the frame never reached the window";
  }
  // The writer has stopped, and what it reported on its way out has reached the window.
  bool waitForTheWriterToStop() {
    if (!QTest::qWaitFor([&] { return !window->saveWorker()->isRunning(); }, 10000)) return false;
    QCoreApplication::processEvents();
    return true;
  }
  int boxesSaying(const QString& title, const QString& text) const {
    int n = 0;
    for (const RecordedBox& b : env->boxes) n += b.title == title && b.text == text;
    return n;
  }
  bool waitForFinish(int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return boxesSaying("information", kFinished) > 0; }, timeoutMs);
  }
  // Point packets to a loopback port until the running recording holds one.
  static void sendUntilRecorded(NetWorkAdapterView& view, int port) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<unsigned char> payload(1212, 0x5a);
    const bool recorded = QTest::qWaitFor([&] {
      sendto(sock, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      return view.recordedPackets() > 0;
    }, 5000);
    close(sock);
    ASSERT_TRUE(recorded);
  }
  bool waitForWritten(int frames) {
    return QTest::qWaitFor([&] { return window->saveWorker()->framesWritten() >= frames; }, 10000);
  }
  std::size_t queued() {
    std::lock_guard<std::mutex> lock(window->saveMutex());
    return window->saveQueue().size();
  }

  QTemporaryDir scratch;
  QString outDir;
  int framesAtWindow = 0;
  QString answer;  // what the next file or directory chooser returns
  std::vector<FileDialogRequest> requests;
  FakeDriverLog drivers;
  // Installed for the whole test, so it outlives the window.
  ScopedFileDialogHook chooser{[this](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  }};
};

// Code 1 writes one file under one header, code 11 one file per frame; both stop at the
// count, report each frame and end with "Save file finished".
TEST_F(SaveExport, CsvWritesTheCountedFramesThenFinishes) {
  struct Case {
    int code;
    std::vector<std::vector<std::pair<int, int>>> files;  // per file: (frame, rows)
    std::vector<const char*> suffixes;
  };
  const Case cases[] = {
      {1, {{{1, 2}, {2, 3}, {3, 4}}}, {"_3Frame.csv"}},
      {11, {{{1, 2}}, {{2, 3}}, {{3, 4}}}, {"_1.csv", "_2.csv", "_3.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const QString dir = outDir + QString("/%1").arg(c.code);
    ASSERT_TRUE(QDir().mkpath(dir));
    answer = c.code == 1 ? dir + "/merged_3Frame.csv" : dir;
    requests.clear();
    env->boxes.clear();

    window->getSelectSaveDataTypeSlot(c.code, 3);
    ASSERT_EQ(requests.size(), 1u);
    if (c.code == 1) {
      EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::SaveFile);
      EXPECT_EQ(requests[0].caption, "Save CSV");
      EXPECT_TRUE(requests[0].proposed.startsWith("LidarType_Ulmeth_")) << requests[0].proposed.toStdString();
      EXPECT_TRUE(requests[0].proposed.endsWith("_3Frame.csv")) << requests[0].proposed.toStdString();
      EXPECT_TRUE(requests[0].options.testFlag(QFileDialog::DontUseNativeDialog));
    } else {
      EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::ExistingDirectory);
      EXPECT_EQ(requests[0].caption, "Open PCD File...");
    }
    ASSERT_TRUE(window->isCollecting());
    QPointer<QProgressDialog> progress = window->saveProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->maximum(), 3);
    EXPECT_FALSE(progress->isModal());

    for (int k = 1; k <= 4; ++k) feed(numberedFrame(k, static_cast<std::size_t>(k + 1)));
    EXPECT_FALSE(window->isCollecting()) << "queuing stops at the count";
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(boxesSaying("information", kFinished), 1);
    EXPECT_FALSE(progress && progress->isVisible());
    EXPECT_EQ(queued(), 0u);

    const QStringList files = filesIn(dir, "*.csv");
    ASSERT_EQ(files.size(), static_cast<int>(c.files.size()));
    for (int i = 0; i < files.size(); ++i) {
      const CsvFile csv = readCsv(files[i]);
      EXPECT_TRUE(csv.name.endsWith(c.suffixes[static_cast<std::size_t>(i)])) << csv.name.toStdString();
      EXPECT_TRUE(csv.header.startsWith("FrameNumber,Channel,Points_X")) << csv.header.toStdString();
      EXPECT_EQ(csv.frames, c.files[static_cast<std::size_t>(i)]);
    }
  }
}

// Frames that queue up while a save collects all reach the save; once it has its count the
// display takes the newest of the rest.
TEST_F(SaveExport, ASaveGetsEveryQueuedFrameAndTheDisplayTheNewest) {
  answer = outDir + "/backlog_5Frame.csv";
  window->getSelectSaveDataTypeSlot(1, 5);
  ASSERT_TRUE(window->isCollecting());
  FakeDriverLog::emitFrames(8, 1, 2);  // frames of 2 .. 9 points, queued before we look
  ASSERT_TRUE(waitForFinish());
  const CsvFile csv = readCsv(answer);
  EXPECT_EQ(csv.frames, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}));
  EXPECT_EQ(viewerPointCount(viewer, "realTime_points"), 9);
}

// With the display frozen and a count of 1 nothing new will arrive: the frame on screen is
// saved at once.
TEST_F(SaveExport, FrozenViewSavesTheFrameOnScreen) {
  feed(numberedFrame(7, 5));
  window->form().widget_offLineData->iconShowsStop = true;
  feed(numberedFrame(8, 9));  // dropped by the frozen display
  answer = outDir + "/one.csv";
  window->getSelectSaveDataTypeSlot(1, 1);
  EXPECT_FALSE(window->isCollecting());
  ASSERT_TRUE(waitForFinish());
  const CsvFile csv = readCsv(answer);
  EXPECT_EQ(csv.frames, (std::vector<std::pair<int, int>>{{1, 5}}));
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\n1,0,7,")) << "x of the frame on screen";
}

// The save button, then in the save-type dialog the kind of file, its variant and the count,
// and OK, as the user gives them.
void chooseSave(newLumivar& window, QRadioButton* Ui_SaveLidarDataTypeSelect::*type,
                QRadioButton* Ui_SaveLidarDataTypeSelect::*variant, const char* frames) {
  window.form().pBn_DataStorage->click();
  auto* dialog = qobject_cast<SaveLidarDataTypeSelect*>(shownWindow("SaveLidarDataTypeSelect"));
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->ui.*type, Qt::LeftButton);
  if (variant) QTest::mouseClick(dialog->ui.*variant, Qt::LeftButton);
  dialog->ui.lineEdit_save_Number->setText(frames);
  QTest::mouseClick(dialog->ui.pushButton_OK, Qt::LeftButton);
}

// With no sensor connected and nothing open to replay, no frame can ever reach a save: each
// kind is refused with a message before a file or folder is asked for, and nothing is
// written. Only the frame on screen can still be saved, by a one-frame CSV save; without one,
// that save too is refused, and after a new start (whose view is empty) it waits for a frame.
TEST_F(SaveExport, ASaveNoFrameCanReachIsRefusedAndNeverFinishesEmpty) {
  using Ui = Ui_SaveLidarDataTypeSelect;
  window->form().pBn_Connect->click();  // disconnected, and no frame was ever shown
  ASSERT_FALSE(window->connected());
  struct Case {
    const char* name;
    QRadioButton* Ui::*type;
    QRadioButton* Ui::*variant;
    const char* frames;
  };
  const Case cases[] = {
      {"CSV, one file, one frame", &Ui::radioButton_CSV, &Ui::radioButton_Merger, "1"},
      {"CSV, one file, three frames", &Ui::radioButton_CSV, &Ui::radioButton_Merger, "3"},
      {"CSV, a file per frame, one frame", &Ui::radioButton_CSV, &Ui::radioButton_Separation, "1"},
      {"PCD, one frame", &Ui::radioButton_PCD, nullptr, "1"},
      {"LAS", &Ui::radioButton_LAS, nullptr, "1"},
  };
  answer = outDir + "/nothing.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env->boxes.clear();
    requests.clear();
    ASSERT_NO_FATAL_FAILURE(chooseSave(*window, c.type, c.variant, c.frames));
    ASSERT_EQ(env->boxes.size(), 1u);
    EXPECT_EQ(env->boxes[0].title, "Tips");
    EXPECT_EQ(env->boxes[0].text, kNoFrames);
    EXPECT_TRUE(requests.empty()) << "no file or folder is asked for";
    EXPECT_FALSE(window->isCollecting());
    EXPECT_FALSE(window->saveWorker()->isRunning());
    EXPECT_EQ(progressDialogsLeft(), 0);
  }
  EXPECT_EQ(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList());

  // The last frame of the run stays on screen: a one-frame CSV save takes it.
  feed(numberedFrame(5, 3));
  env->boxes.clear();
  answer = outDir + "/screen.csv";
  ASSERT_NO_FATAL_FAILURE(chooseSave(*window, &Ui::radioButton_CSV, &Ui::radioButton_Merger, "1"));
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(readCsv(answer).frames, (std::vector<std::pair<int, int>>{{1, 3}}));

  // A new start empties the view: its one-frame save waits for the run's first frame.
  ASSERT_NO_FATAL_FAILURE(connectFakeUlmeth(23682, 23692));
  env->boxes.clear();
  answer = outDir + "/next.csv";
  ASSERT_NO_FATAL_FAILURE(chooseSave(*window, &Ui::radioButton_CSV, &Ui::radioButton_Merger, "1"));
  EXPECT_TRUE(window->isCollecting());
  ASSERT_NE(window->saveProgressDialog(), nullptr);
  EXPECT_TRUE(env->boxes.empty());
  feed(numberedFrame(7, 4));
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(readCsv(answer).frames, (std::vector<std::pair<int, int>>{{1, 4}}));
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\n1,0,7,")) << "x of the new run's frame";
}

TEST_F(SaveExport, PcdFramesReadBackThroughPcl) {
  answer = outDir;
  window->getSelectSaveDataTypeSlot(2, 2);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::ExistingDirectory);
  EXPECT_TRUE(window->form().widget_offLineData->isConversionAccepted);
  QProgressDialog* progress = window->saveProgressDialog();
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isModal()) << "the save waits for frames the user plays";
  EXPECT_NE(progress->findChild<QPushButton*>(), nullptr) << "a cancel button";

  feed(numberedFrame(1, 4));
  feed(numberedFrame(2, 6));
  feed(numberedFrame(3, 8));  // beyond the count
  ASSERT_TRUE(waitForFinish());

  const QStringList files = filesIn(outDir, "*.pcd");
  ASSERT_EQ(files.size(), 2);
  const std::size_t sizes[] = {4, 6};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i].toStdString());
    EXPECT_TRUE(files[i].startsWith(outDir + "/LidarType_Ulmeth_"));
    EXPECT_TRUE(files[i].endsWith(QString("_%1.pcd").arg(i + 1)));
    Cloud read;
    ASSERT_EQ(pcl::io::loadPCDFile<PointInfo>(files[i].toStdString(), read), 0);
    ASSERT_EQ(read.size(), sizes[i]);
    EXPECT_FLOAT_EQ(read.points[0].x, static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(read.points.back().Distance, numberedFrame(i + 1, sizes[i])->points.back().Distance);
  }
}

// LAS runs from code 3 until the save button stops it; each frame is one file.
TEST_F(SaveExport, LasRecordsUntilTheSaveButtonStopsIt) {
  answer = outDir;
  window->getSelectSaveDataTypeSlot(3, 1);
  ASSERT_TRUE(window->isCollecting());
  const std::size_t sizes[] = {3, 5};
  for (std::size_t n : sizes) {
    feed(numberedFrame(1, n));
    QTest::qWait(3);  // names carry the millisecond
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->saveWorker()->framesWritten() == 2; }, 10000));

  window->form().pBn_DataStorage->click();
  EXPECT_FALSE(window->isCollecting());
  ASSERT_TRUE(waitForFinish());
  feed(numberedFrame(9, 7));
  EXPECT_EQ(queued(), 0u) << "no frames queued after the stop";

  const QStringList files = filesIn(outDir, "file_*.las");
  ASSERT_EQ(files.size(), 2);
  std::vector<qint64> fileSizes;
  for (const QString& f : files) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("LASF"));
    fileSizes.push_back(file.size());
  }
  std::sort(fileSizes.begin(), fileSizes.end());
  EXPECT_EQ(fileSizes, (std::vector<qint64>{375 + 34 * 3, 375 + 34 * 5}));

  // Stopped: the button opens the save-type dialog again.
  window->form().pBn_DataStorage->click();
  bool dialogShown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<SaveLidarDataTypeSelect*>(w) && w->isVisible()) dialogShown = true;
  EXPECT_TRUE(dialogShown);
}

// Cancel after two of five frames: the file keeps the two, nothing further is queued or
// written, no finish is reported, and the dialog stays closed.
TEST_F(SaveExport, CancelStopsTheSave) {
  answer = outDir + "/cancelled.csv";
  window->getSelectSaveDataTypeSlot(1, 5);
  feed(numberedFrame(1, 4));
  feed(numberedFrame(2, 4));
  ASSERT_TRUE(waitForWritten(2));
  QPointer<QProgressDialog> progress = window->saveProgressDialog();
  ASSERT_NE(progress, nullptr);
  QPushButton* cancel = progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();

  EXPECT_FALSE(window->isCollecting());
  EXPECT_FALSE(window->saveWorker()->isRunning());
  for (int k = 3; k <= 5; ++k) feed(numberedFrame(k, 4));
  EXPECT_EQ(queued(), 0u);
  EXPECT_FALSE(progress && progress->isVisible()) << "a report posted before the cancel must not reopen it";
  EXPECT_EQ(boxesSaying("information", kFinished), 0);
  EXPECT_EQ(readCsv(answer).frames, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
}

// Starts that are refused: nothing is chosen, or the choice cannot be written to. Nothing is
// collected afterwards and no writer runs.
TEST_F(SaveExport, RefusedStartsCollectNothing) {
  QFile plainFile(outDir + "/not-a-directory");
  ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
  plainFile.close();
  struct Case {
    int code;
    QString answer;
    const char* tip;  // text of the "Tips" box; "" for none, nullptr for the writer's reason
  };
  const Case cases[] = {
      {1, "", ""},  // a cancelled save-file dialog is not an error
      {11, "", kEmptyPath},
      {2, "", kEmptyPath},
      {3, "", kEmptyPath},
      {11, plainFile.fileName(), nullptr},
      {2, plainFile.fileName(), nullptr},
      {3, plainFile.fileName(), nullptr},
      {1, outDir + "/missing/x.csv", nullptr},
  };
  OffLineClass* panel = window->form().widget_offLineData;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", answer '" << c.answer.toStdString() << "'");
    env->boxes.clear();
    answer = c.answer;
    window->getSelectSaveDataTypeSlot(c.code, 2);
    // A writer's refusal arrives queued, before the frame fed after the start.
    feed(numberedFrame(1, 3));
    if (c.tip && *c.tip == '\0') {
      EXPECT_TRUE(env->boxes.empty());
    } else {
      ASSERT_EQ(env->boxes.size(), 1u);
      EXPECT_EQ(env->boxes[0].title, "Tips");
      if (c.tip) EXPECT_EQ(env->boxes[0].text, c.tip);
      else EXPECT_TRUE(env->boxes[0].text.contains(QFileInfo(c.answer).fileName())) << env->boxes[0].text.toStdString();
    }
    EXPECT_FALSE(window->isCollecting());
    EXPECT_FALSE(window->saveWorker()->isRunning());
    EXPECT_FALSE(panel->isConversionAccepted);
    EXPECT_EQ(queued(), 0u);
  }
  EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList{"not-a-directory"});
}

// Closing and destroying the window while the writer is busy: the writer is stopped before
// the queues go, and the file keeps only whole frames.
TEST_F(SaveExport, ClosingDuringASaveKeepsWholeFrames) {
  constexpr std::size_t kPoints = 20000;
  answer = outDir + "/closing.csv";
  window->getSelectSaveDataTypeSlot(1, 40);
  for (int k = 1; k <= 20; ++k) feed(numberedFrame(k, kPoints));
  ASSERT_TRUE(waitForWritten(1));
  window->close();
  window.reset();

  const CsvFile csv = readCsv(answer);
  EXPECT_TRUE(csv.header.startsWith("FrameNumber,"));
  EXPECT_EQ(csv.rows % static_cast<int>(kPoints), 0) << "rows: " << csv.rows;
  for (std::size_t i = 0; i < csv.frames.size(); ++i) EXPECT_EQ(csv.frames[i].first, static_cast<int>(i + 1));
}

}  // namespace

namespace {

// Codes 0 and 10 record the chosen adapter's traffic into a capture; the save button ends it.
TEST_F(SaveExport, RecordingStartsFromTheSaveTypeAndEndsWithTheSaveButton) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root";
  NetWorkAdapterView* view = window->connectionDialog()->adapterView();
  view->m_stDevName = "lo";
  view->recordDataPort = 23682;
  view->recordDevPort = 23692;
  answer = outDir + "/run.pcap";
  window->getSelectSaveDataTypeSlot(10, 1);
  ASSERT_TRUE(window->recording());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].caption, "Save PCAP");

  ASSERT_NO_FATAL_FAILURE(sendUntilRecorded(*view, 23682));

  window->onPbn_DataStorageSlot();
  EXPECT_FALSE(window->recording());
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* file = pcap_open_offline(answer.toUtf8().constData(), error);
  ASSERT_NE(file, nullptr) << error;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  ASSERT_EQ(pcap_next_ex(file, &header, &data), 1);
  EXPECT_EQ(header->caplen, 14u + 20u + 8u + 1212u);
  int records = 1;
  while (pcap_next_ex(file, &header, &data) == 1) ++records;
  pcap_close(file);
  // The message counts what the file holds.
  const QString count = records == 1 ? QString("1 packet was recorded.") : QString("%1 packets were recorded.").arg(records);
  EXPECT_EQ(boxesSaying("Hint", "Finished recording\n" + count), 1);
}

// A recording whose capture dropped packets says how many in the end message and in the
// window's log.
TEST_F(SaveExport, ARecordingThatLostPacketsSaysSoInTheMessageAndTheLog) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root";
  NetWorkAdapterView* view = window->connectionDialog()->adapterView();
  view->m_stDevName = "lo";
  view->recordDataPort = 23684;
  view->recordDevPort = 23694;
  view->recordStatistics = [](lumivar::CaptureStatistics* out) {
    *out = {40, 7, 2};
    return true;
  };
  answer = outDir + "/lossy.pcap";
  window->getSelectSaveDataTypeSlot(10, 1);
  ASSERT_TRUE(window->recording());
  ASSERT_NO_FATAL_FAILURE(sendUntilRecorded(*view, 23684));

  window->onPbn_DataStorageSlot();
  EXPECT_FALSE(window->recording());
  const QString drops = "; the capture dropped 9 packets (2 of them by the network adapter).";
  ASSERT_EQ(env->boxes.size(), 1u);
  EXPECT_EQ(env->boxes[0].title, "Hint");
  EXPECT_TRUE(env->boxes[0].text.startsWith("Finished recording\n")) << env->boxes[0].text.toStdString();
  EXPECT_TRUE(env->boxes[0].text.endsWith(" recorded" + drops)) << env->boxes[0].text.toStdString();
  const QStringList logged = env->logTexts().filter("Finished recording: ");
  ASSERT_EQ(logged.size(), 1) << env->logTexts().join("\n").toStdString();
  EXPECT_TRUE(logged[0].endsWith(" recorded" + drops)) << logged[0].toStdString();
}

// Without a connection there is nothing to record.
TEST_F(SaveExport, RecordingNeedsAConnection) {
  window->onPbn_ConnectSlot();  // disconnect
  ASSERT_FALSE(window->connected());
  window->getSelectSaveDataTypeSlot(0, 1);
  EXPECT_FALSE(window->recording());
  EXPECT_EQ(boxesSaying("warring", "Please connect online data first!"), 1);
  EXPECT_TRUE(requests.empty());
}

}  // namespace

namespace {

// One point-file save at a time: a second start while one runs is refused with a message,
// and the first save goes on to write every frame it was asked for.
TEST_F(SaveExport, ASecondSaveIsRefusedAndTheFirstGoesOn) {
  struct Case {
    int first;
    int second;
    const char* pattern;  // the first save's files
  };
  const Case cases[] = {{1, 3, "*.csv"}, {1, 2, "*.csv"}, {2, 11, "*.pcd"}, {2, 1, "*.pcd"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", second " << c.second);
    const QString dir = outDir + QString("/%1").arg(++n);
    ASSERT_TRUE(QDir().mkpath(dir));
    env->boxes.clear();
    answer = c.first == 1 ? dir + "/first.csv" : dir;
    window->getSelectSaveDataTypeSlot(c.first, 3);
    feed(numberedFrame(1, 4));
    ASSERT_TRUE(waitForWritten(1));

    const QString elsewhere = outDir + QString("/second%1").arg(n);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    answer = c.second == 1 ? elsewhere + "/second.csv" : elsewhere;
    window->getSelectSaveDataTypeSlot(c.second, 2);
    EXPECT_EQ(boxesSaying("Tips", kSaveRunning), 1);
    EXPECT_NE(window->saveProgressDialog(), nullptr) << "the first save's progress stays";

    feed(numberedFrame(2, 5));
    feed(numberedFrame(3, 6));
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(filesIn(dir, c.pattern).size(), c.first == 1 ? 1 : 3);
    if (c.first == 1) {
      EXPECT_EQ(readCsv(dir + "/first.csv").frames, (std::vector<std::pair<int, int>>{{1, 4}, {2, 5}, {3, 6}}));
    }
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
  }
}

// A progress dialog is inside one of its own calls (a report setting its value) when the
// user cancels the save and starts the next one: it stays alive until that call has
// returned, then goes, and the next save's dialog takes no report of the first.
TEST_F(SaveExport, AProgressDialogOutlivesItsOwnCallsAndTakesNoLaterReports) {
  answer = outDir + "/first.csv";
  window->getSelectSaveDataTypeSlot(1, 3);
  QPointer<QProgressDialog> first = window->saveProgressDialog();
  ASSERT_NE(first, nullptr);
  bool aliveWithinItsCall = false;
  QObject::connect(first->findChild<QProgressBar*>(), &QProgressBar::valueChanged, window.get(), [&](int value) {
    if (value < 1 || !first) return;
    first->findChild<QPushButton*>()->click();  // the user's cancel
    answer = outDir + "/second.csv";
    window->getSelectSaveDataTypeSlot(1, 2);
    aliveWithinItsCall = !first.isNull();
  });
  feed(numberedFrame(1, 4));
  feed(numberedFrame(2, 4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));
  EXPECT_TRUE(aliveWithinItsCall);
  QPointer<QProgressDialog> second = window->saveProgressDialog();
  ASSERT_NE(second, nullptr);
  EXPECT_LE(second->value(), 0) << "no report of the first save";
  feed(numberedFrame(3, 5));
  feed(numberedFrame(4, 6));
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(readCsv(outDir + "/second.csv").frames, (std::vector<std::pair<int, int>>{{1, 5}, {2, 6}}));
}

// A PCD save started while the view is frozen waits for frames only Play brings: the window
// stays usable beside its progress, and the save can be cancelled instead.
TEST_F(SaveExport, APcdSaveWaitingForFramesLeavesPlayUsableOrCancels) {
  OffLineClass* panel = window->form().widget_offLineData;
  QToolButton* play = panel->ui.toolButton_Play;
  WindowMouse mouse(window.get());
  const auto clickPlay = [&] {
    const QPoint at = play->mapToGlobal(play->rect().center());
    mouse.press(at);
    mouse.release(at);
  };
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "play");
    env->boxes.clear();
    const QString dir = outDir + (cancel ? "/cancel" : "/play");
    ASSERT_TRUE(QDir().mkpath(dir));
    clickPlay();
    ASSERT_EQ(playButtonShows(play), "Stop") << "the view is frozen";
    answer = dir;
    window->getSelectSaveDataTypeSlot(2, 2);
    QPointer<QProgressDialog> progress = window->saveProgressDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress && progress->isVisible(); }, 10000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    if (cancel) {
      QPushButton* button = progress->findChild<QPushButton*>();
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_FALSE(window->isCollecting());
      clickPlay();
    } else {
      clickPlay();
    }
    EXPECT_EQ(playButtonShows(play), "Play") << "Play reached the window";
    feed(numberedFrame(1, 4));
    feed(numberedFrame(2, 6));
    if (!cancel) {
      ASSERT_TRUE(waitForFinish());
    }
    ASSERT_TRUE(waitForTheWriterToStop());
    EXPECT_EQ(filesIn(dir, "*.pcd").size(), cancel ? 0 : 2);
    EXPECT_EQ(boxesSaying("information", kFinished), cancel ? 0 : 1);
    EXPECT_EQ(progressDialogsLeft(), 0);
  }
}

// Write failures say what the system said, leave no progress behind (nor one that shows up
// later) and no file without data: a full disk and a read-only folder, for every point format.
TEST_F(SaveExport, AFailedSaveSaysWhyAndLeavesNoProgressOrEmptyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  struct Case {
    int code;
    ScratchMount::State disk;
    const char* reason;
  };
  const Case cases[] = {
      {1, ScratchMount::State::Full, "disk full"},
      {11, ScratchMount::State::Full, "disk full"},
      {2, ScratchMount::State::Full, "disk full"},
      {3, ScratchMount::State::Full, "disk full"},
      {1, ScratchMount::State::ReadOnly, "Read-only file system"},
      {2, ScratchMount::State::ReadOnly, "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.reason);
    ScratchMount disk(c.disk);
    if (!disk.ok()) GTEST_SKIP() << disk.problem().toStdString();
    env->boxes.clear();
    answer = c.code == 1 ? disk.path() + "/merged.csv" : disk.path();
    window->getSelectSaveDataTypeSlot(c.code, 2);
    feed(numberedFrame(1, 400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env->boxes.empty(); }, 10000));
    ASSERT_EQ(env->boxes.size(), 1u);
    EXPECT_EQ(env->boxes[0].title, "Tips");
    EXPECT_TRUE(env->boxes[0].text.endsWith(c.reason)) << env->boxes[0].text.toStdString();
    EXPECT_TRUE(env->boxes[0].text.contains(disk.path())) << env->boxes[0].text.toStdString();
    EXPECT_FALSE(window->isCollecting());
    EXPECT_EQ(progressDialogsLeft(), 0);
    EXPECT_EQ(disk.files(), QStringList());
    window->saveWorker()->cancel();  // a LAS writer has stopped already; joined before the unmount
  }
}

// A live save ends with its run, the disconnect or a new start: it says how many of the
// asked frames it wrote, and frames of the next run are not its.
TEST_F(SaveExport, ALiveSaveEndsWithADisconnectOrANewStart) {
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"disconnect", [&] { window->form().pBn_Connect->click(); }},
      {"new start", [&] { connectFakeUlmeth(23683, 23693); }},
  };
  for (const auto& [what, end] : ends) {
    SCOPED_TRACE(what);
    if (!window->connected()) {
      ASSERT_NO_FATAL_FAILURE(connectFakeUlmeth(23682, 23692));
    }
    env->boxes.clear();
    const QString dir = outDir + "/" + what;
    ASSERT_TRUE(QDir().mkpath(dir));
    answer = dir;
    window->getSelectSaveDataTypeSlot(2, 5);
    feed(numberedFrame(1, 4));
    feed(numberedFrame(2, 6));
    ASSERT_TRUE(waitForWritten(2));
    end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env->boxes.empty(); }, 10000));
    EXPECT_EQ(boxesSaying("information", "The data ended before the save was complete: 2 of 5 frames were saved."), 1);
    EXPECT_FALSE(window->isCollecting());
    feed(numberedFrame(3, 8));
    feed(numberedFrame(4, 8));
    ASSERT_TRUE(waitForTheWriterToStop());
    EXPECT_EQ(filesIn(dir, "*.pcd").size(), 2);
    EXPECT_EQ(progressDialogsLeft(), 0);
  }
}

// Saves fed by a replay of the real Kaldor driver.
class SaveFromReplay : public WindowTest {
protected:
  QStringList configLines() const override { return {"LidarType_Kaldor=LidarType_Kaldor_v4_0"}; }
  void SetUp() override {
    // The real driver libraries sit beside the test sender.
    qputenv("LUMIVAR_DRIVER_DIR", QFileInfo(LUMIVAR_TEST_SENDER).absolutePath().toUtf8());
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The open button, the model, then the capture in the file dialog, as the user gives them.
  void openCapture(const QString& path, const QString& model = "LidarType_Kaldor_v4_0") {
    OffLineClass* panel = window->form().widget_offLineData;
    window->form().pBn_OpenPacket->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->mOpenDialog->isVisible(); }, 5000));
    panel->mOpenDialog->mLidarInitParam.lidarType = model;
    panel->getSelectPacketType(selectSaveDataPacket::kOpenCapture, 0);
    QFileDialog* files = shownFileDialog(*window, "captureFileDialog");
    ASSERT_NE(files, nullptr);
    files->selectFile(path);
    static_cast<QDialog*>(files)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->capturePath == path && panel->frameCount > 0; }, 10000));
  }
  void playToTheEnd() {
    OffLineClass* panel = window->form().widget_offLineData;
    panel->ui.toolButton_Play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return window->form().pBn_OpenPacket->isEnabled() && !panel->player().isActive() && panel->isFinished;
    }, 20000));
  }
  int boxesStarting(const QString& text) const {
    int n = 0;
    for (const RecordedBox& b : env->boxes) n += b.text.startsWith(text);
    return n;
  }

  QTemporaryDir scratch;
  QString answer;
  ScopedFileDialogHook chooser{[this](const FileDialogRequest&) { return answer; }};

  // Points in the saved files: PCD files read back by PCL, CSV files by their rows.
  static std::size_t pointsIn(const QStringList& files) {
    std::size_t points = 0;
    for (const QString& f : files) {
      if (f.endsWith(".pcd")) {
        Cloud read;
        EXPECT_EQ(pcl::io::loadPCDFile<PointInfo>(f.toStdString(), read), 0) << f.toStdString();
        points += read.size();
      } else {
        QFile file(f);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) points += !line.trimmed().isEmpty();
        points -= 1;  // the header
      }
    }
    return points;
  }
  // A save of more frames than the replay holds, played to its end: it ends after the replay's
  // last frame and says how many it wrote.
  void saveWholeReplay(int code, const QString& dir, const QString& pattern, int frames, std::size_t points) {
    env->boxes.clear();
    answer = dir;
    window->getSelectSaveDataTypeSlot(code, 100);
    ASSERT_TRUE(window->isCollecting());
    ASSERT_NO_FATAL_FAILURE(playToTheEnd());
    const QString ended = "The data ended before the save was complete: ";
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxesStarting(ended) == 1; }, 20000));
    const QStringList files = filesIn(dir, pattern);
    EXPECT_EQ(files.size(), frames) << "every frame of the replay, the last part-turn included";
    EXPECT_EQ(boxesStarting(ended + QString("%1 of 100 frames were saved.").arg(frames)), 1);
    EXPECT_EQ(pointsIn(files), points) << "every packet's points";
    EXPECT_FALSE(window->isCollecting());
    EXPECT_EQ(progressDialogsLeft(), 0);
  }
};

constexpr std::size_t kTurnPoints = 360 * kaldor_sweep::kRecordsPerBlock;  // a block a degree

// The replay's data ends past a cut inside its last turn: the save holds every frame, the part
// after the last cut as a frame of its own, and every packet's points once; playing the file
// again adds nothing to it.
TEST_F(SaveFromReplay, ASaveHoldsEveryFrameOfTheReplayAndNothingOfTheNextRun) {
  constexpr int kTurns = 6;
  const QString capture = scratch.filePath("turns.pcap");
  capfix::writeCapture(capture.toStdString(), playfix::kaldorTurns(kTurns));
  ASSERT_NO_FATAL_FAILURE(openCapture(capture));
  // The driver splits at 90 degrees: the first frame runs from the start to the split in the
  // second turn, then one a turn, then the last turn's part after its split.
  const int frames = window->form().widget_offLineData->frameCount;
  ASSERT_EQ(frames, kTurns);
  struct Case {
    int code;
    const char* pattern;
  };
  const Case cases[] = {{2, "*.pcd"}, {11, "*.csv"}};
  // The glue reports a replay's end after its last frame, to the window first.
  int ends = 0;
  QObject::connect(window->glue(), &Halverd::offLineDataEnded, window.get(), [&](qulonglong) { ++ends; });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const QString dir = scratch.filePath(QString::number(c.code));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_NO_FATAL_FAILURE(saveWholeReplay(c.code, dir, c.pattern, frames, kTurns * kTurnPoints));
    const QStringList files = filesIn(dir, c.pattern);
    const int endsBefore = ends;
    ASSERT_NO_FATAL_FAILURE(playToTheEnd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > endsBefore; }, 10000)) << "the second run's frames reached the window";
    EXPECT_EQ(filesIn(dir, c.pattern), files) << "the next run's frames are not the save's";
    EXPECT_EQ(boxesStarting(kFinished), 0);
  }
}

// Rows of a one-file CSV save by frame number (its first column), each row's whole seconds (its
// twelfth).
std::map<int, std::vector<long long>> csvSecondsByFrame(const QString& path) {
  std::map<int, std::vector<long long>> frames;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (int i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].trimmed().split(',');
    if (fields.size() < 12) continue;
    frames[fields[0].toInt()].push_back(fields[11].toLongLong());
  }
  return frames;
}

// A model whose display frame is two partial frames (Coravel's wide mode) starts each run with
// an empty pair: the first frame a save of its replay writes holds nothing of the run before,
// whether that was another model's or its own.
TEST_F(SaveFromReplay, ATwoPartFrameHoldsNothingOfTheRunBefore) {
  const QString kaldor = scratch.filePath("kaldor.pcap");
  capfix::writeCapture(kaldor.toStdString(), playfix::kaldorTurns(3));
  const QString coravel = scratch.filePath("coravel.pcap");
  capfix::writeCapture(coravel.toStdString(), playfix::coravelWideDualFrames(6));
  ASSERT_NO_FATAL_FAILURE(openCapture(kaldor));
  ASSERT_NO_FATAL_FAILURE(playToTheEnd());
  ASSERT_NO_FATAL_FAILURE(openCapture(coravel, "LidarType_Coravel"));
  std::vector<std::size_t> firstFrameRows;
  for (const char* run : {"after a Kaldor run", "after a Coravel run"}) {
    SCOPED_TRACE(run);
    const QString path = scratch.filePath(QString("coravel-%1.csv").arg(firstFrameRows.size()));
    env->boxes.clear();
    answer = path;
    window->getSelectSaveDataTypeSlot(1, 100);
    ASSERT_NO_FATAL_FAILURE(playToTheEnd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxesStarting("The data ended before the save was complete") == 1; }, 20000));
    const std::map<int, std::vector<long long>> frames = csvSecondsByFrame(path);
    ASSERT_FALSE(frames.empty());
    const std::vector<long long>& first = frames.begin()->second;
    firstFrameRows.push_back(first.size());
    for (long long seconds : first) ASSERT_LT(seconds, 1000000000LL) << "a point of the Kaldor run";
  }
  EXPECT_EQ(firstFrameRows[0], firstFrameRows[1]) << "the first frame of the second run holds the first run's last";
}

// A window that falls behind holds the decoder back (a save wants every frame), so the
// replay's player finishes while packets still wait to be decoded: the save still ends after
// the last of them, with the same files.
TEST_F(SaveFromReplay, AWindowThatFallsBehindChangesNothingInTheSave) {
  constexpr int kTurns = 45;  // more frames than the glue holds for the window
  const QString capture = scratch.filePath("turns.pcap");
  capfix::writeCapture(capture.toStdString(), playfix::kaldorTurns(kTurns));
  ASSERT_NO_FATAL_FAILURE(openCapture(capture));
  const int frames = window->form().widget_offLineData->frameCount;
  ASSERT_EQ(frames, kTurns);
  window->form().widget_offLineData->ui.comboBox_PlaySpeed->setCurrentIndex(4);  // "2.0x"
  // The window stalls at the first frame until the player has handed on every packet.
  bool stalled = false;
  QObject::connect(static_cast<HalverdFrameEmitter*>(window->glue()->dataEmitter),
                   qOverload<pcl::PointCloud<PointInfo>::Ptr, pcl::PointCloud<PointInfo>::Ptr, int, QString>(
                       &HalverdFrameEmitter::SendLidarDataPrt),
                   window.get(), [&](pcl::PointCloud<PointInfo>::Ptr, pcl::PointCloud<PointInfo>::Ptr, int, QString) {
                     if (stalled) return;
                     stalled = true;
                     OffLineClass* panel = window->form().widget_offLineData;
                     while (panel->player().isActive()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   });
  const QString dir = scratch.filePath("behind");
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_NO_FATAL_FAILURE(saveWholeReplay(2, dir, "*.pcd", frames, kTurns * kTurnPoints));
  EXPECT_TRUE(stalled);
}

}  // namespace
