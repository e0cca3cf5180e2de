// The main window's recording control with a real connection dialog and adapter view:
// the refusals, the save-file dialog, start and stop, and the messages.
#include "CaptureRecordControl.h"
#include "DeviceLookupConnection.h"
#include "NetWorkAdapterView.h"

#include "MessageBoxSeam.h"
#include "RecordingFixtures.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

using recording::LoopbackSocket;

// One message the hook caught. parent lets a test tell a message on the main window from a
// parentless one.
struct Shown {
  QWidget* parent;
  QString text;  // title|text
};

// Members are built in declaration order, so the control gets a window and connection that already
// exist, and view is read from a constructed connection. shown precedes hook, so the hook is
// destroyed first and never pushes into a destroyed vector.
struct Fixture {
  QWidget window;
  DeviceLookupConnection connection;
  CaptureRecordControl control{&window, &connection};
  NetWorkAdapterView* view = connection.adapterView();
  std::vector<Shown> shown;
  // Each message routed through the hook is recorded instead of shown and answered with Ok, so no
  // test blocks on a modal box.
  ScopedMessageBoxHook hook{[this](QWidget* parent, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
    shown.push_back({parent, title + "|" + text});
    return QMessageBox::Ok;
  }};
  // Only the "title|text" strings, so a test can compare all messages at once with one QStringList
  // and print them on failure.
  QStringList texts() const {
    QStringList list;
    for (const Shown& box : shown) list << box.text;
    return list;
  }
  // The connection dialog's choice: record on the loopback adapter from these ports.
  void recordOnLoopback(const LoopbackSocket& data, const LoopbackSocket& dev) {
    view->m_stDevName = "lo";
    view->recordDataPort = data.port();
    view->recordDevPort = dev.port();
  }
  // Records to path while `sent` tagged packets reach the data socket, then stops.
  void recordPackets(const QString& path, LoopbackSocket& data, LoopbackSocket& client, int sent) {
    // The chooser replaces the save-file dialog and returns path at once. The first recordPcap
    // starts a recording and the second one at the end stops it, because one press toggles the
    // recording.
    control.setPathChooser([path](QWidget*, const QString&, const QString&, const QString&) { return path; });
    control.recordPcap(true, 10, "LidarType_Kaldor_v4_0");
    // The ASSERTs here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
    // failure text lists any messages that explain a refused start.
    ASSERT_TRUE(control.isRecording()) << texts().join("; ").toStdString();
    for (int tag = 0; tag < sent; ++tag) client.sendTo(data.port(), recording::taggedPayload(tag));
    // Arrival at the socket is not enough, so the helper also waits until the file holds the
    // tagged packets before stopping. With sent 0 both waits succeed at once, and the stop follows
    // the start directly.
    ASSERT_TRUE(data.receive(sent, 3000));
    ASSERT_TRUE(recording::waitForOurPackets(QFile::encodeName(path).toStdString(), std::size_t(sent), 3000));
    control.recordPcap(true, 10, "LidarType_Kaldor_v4_0");
  }
};

// What the fake user saw before answering. opened stays false when no save-file dialog was the
// active modal widget.
struct DialogSeen {
  bool opened = false;
  QString title;
  QString proposed;
  QStringList filters;
  bool nonNative = false;
};

// Answers the next save-file dialog: types path and accepts, or cancels for an empty path.
void answerFileDialog(const QString& path, DialogSeen* seen) {
  // A zero-delay timer runs the next time events are processed. When recordPcap opens a dialog,
  // that happens inside the dialog's own event loop. Otherwise it happens at a later
  // processEvents, where it finds no dialog and returns.
  QTimer::singleShot(0, [path, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen->opened = true;
    seen->title = dialog->windowTitle();
    // The dialog's preselected file, reduced to its name. value(0) gives an empty string when
    // nothing is selected.
    seen->proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    seen->filters = dialog->nameFilters();
    seen->nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    // accept is virtual, so calling it through QDialog still runs QFileDialog's own accept.
    static_cast<QDialog*>(dialog)->accept();  // protected in QFileDialog
  });
}

TEST(RecordControl, RefusalsShowTheirMessageAndStartNothing) {
  struct Case {
    const char* what;
    bool connected;
    std::string adapter;
    QString message;
    bool parentIsWindow;
    bool asksForFile;
    bool showsConnectionDialog;
  };
  // Offline is refused first, with a parentless message and no dialog. Connected without an
  // adapter opens the connection dialog and its adapter view. A cancelled save-file dialog gives a
  // message on the main window.
  const std::vector<Case> cases = {
      {"offline", false, "lo", "warring|Please connect online data first!", false, false, false},
      {"no adapter", true, "", "warring|Please Select the captured network adapter", false, false, true},
      {"file dialog cancelled", true, "lo", "Hint|The path of saving the file is incorrect!", true,
       true, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    Fixture f;
    f.view->m_stDevName = row.adapter;
    QSignalSpy changed(&f.control, &CaptureRecordControl::recordingChanged);
    DialogSeen seen;
    // Queued for every row, including rows refused before any dialog opens, which leave it
    // pending.
    answerFileDialog(QString(), &seen);
    f.control.recordPcap(row.connected, 0, "LidarType_Kaldor_v4_0");
    // Runs a pending answer while seen still exists. Otherwise it would fire in a following row,
    // through a pointer to this iteration's seen.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.texts(), QStringList{row.message});
    // shown[0] exists because the line above asserted exactly one message.
    EXPECT_EQ(f.shown[0].parent, row.parentIsWindow ? &f.window : nullptr);
    EXPECT_EQ(seen.opened, row.asksForFile);
    EXPECT_EQ(f.connection.isVisible(), row.showsConnectionDialog);
    EXPECT_EQ(f.view->isVisible(), row.showsConnectionDialog);
    EXPECT_FALSE(f.control.isRecording());
    EXPECT_FALSE(f.view->isRecording());
    // A refusal emits no recordingChanged at all.
    EXPECT_TRUE(changed.isEmpty());
  }
}

TEST(RecordControl, TheFileDialogProposesTheModelAndMinute) {
  Fixture f;
  f.view->m_stDevName = "lo";
  DialogSeen seen;
  answerFileDialog(QString(), &seen);
  f.control.recordPcap(true, 0, "LidarType_Kaldor_v4_0");
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.title, "Save PCAP");
  EXPECT_EQ(seen.filters, QStringList{"WireSharkCaptureFile (*.pcap)"});
  EXPECT_TRUE(seen.nonNative);
  // The proposed name is the model string, an underscore, and year-month-day-hour-minute of the
  // current time, without seconds.
  EXPECT_TRUE(QRegularExpression(R"(^LidarType_Kaldor_v4_0_\d{4}-\d\d-\d\d-\d\d-\d\d\.pcap$)")
                  .match(seen.proposed)
                  .hasMatch())
      << seen.proposed.toStdString();
  // 3 September 2024 at 07:05:59 gives "2024-09-03-07-05". The 59 seconds are dropped, so every
  // start within one minute proposes the same name.
  EXPECT_EQ(CaptureRecordControl::proposedFileName(
                "LidarType_Ulmeth", QDateTime(QDate(2024, 9, 3), QTime(7, 5, 59))),
            "LidarType_Ulmeth_2024-09-03-07-05.pcap");
}

TEST(RecordControl, ARecordingStartsWithTheChosenFileAndModeAndTheNextPressStopsIt) {
  QTemporaryDir dir;
  LoopbackSocket data, dev, client;
  Fixture f;
  f.recordOnLoopback(data, dev);
  // Set beforehand so the check below shows that a start clears it.
  f.view->isAccepted = true;
  QSignalSpy changed(&f.control, &CaptureRecordControl::recordingChanged);
  // A name outside ASCII reaches the file system as the user typed it.
  const QString path = dir.filePath(QString::fromUtf8("Aufnahme_\xc3\xa4\xc3\xb6\xc3\xbc.pcap"));
  DialogSeen seen;
  answerFileDialog(path, &seen);
  f.control.recordPcap(true, 10, "LidarType_Kaldor_v4_0");

  ASSERT_TRUE(f.control.isRecording()) << f.texts().join("; ").toStdString();
  EXPECT_TRUE(f.view->isRecording());
  EXPECT_EQ(f.view->recordMode, 10);
  EXPECT_FALSE(f.view->isAccepted);
  // The view holds the path as QFile::encodeName bytes, the form the file system receives.
  EXPECT_EQ(f.view->recordPath, QFile::encodeName(path).toStdString());
  EXPECT_TRUE(f.shown.empty());
  // As in recordPackets, the packets are awaited both at the socket and in the file before the
  // stop.
  for (int tag = 0; tag < 3; ++tag) client.sendTo(data.port(), recording::taggedPayload(tag));
  ASSERT_TRUE(data.receive(3, 3000));
  ASSERT_TRUE(recording::waitForOurPackets(QFile::encodeName(path).toStdString(), 3, 3000));

  // Disconnected meanwhile: the press still ends the recording.
  f.control.recordPcap(false, 10, "LidarType_Kaldor_v4_0");
  EXPECT_FALSE(f.control.isRecording());
  EXPECT_FALSE(f.view->isRecording());
  // The stop message goes to the main window and counts the three packets.
  ASSERT_EQ(f.texts(), QStringList{"Hint|Finished recording\n3 packets were recorded."});
  EXPECT_EQ(f.shown[0].parent, &f.window);
  // One recordingChanged per transition: true at the start, false at the stop.
  ASSERT_EQ(changed.size(), 2);
  EXPECT_TRUE(changed.at(0).at(0).toBool());
  EXPECT_FALSE(changed.at(1).at(0).toBool());
  // The file holds exactly this process's three packets, in send order.
  EXPECT_EQ(recording::ourTags(recording::readCapture(QFile::encodeName(path).toStdString())),
            (std::vector<int>{0, 1, 2}));
}

// The stop says how many packets the file holds; with none it says so plainly and keeps the
// file, a valid capture of no packet.
TEST(RecordControl, TheStopSaysHowManyPacketsCameOrThatNoneDid) {
  struct Case {
    int sent;
    QString message;
  };
  // sent 0 gives the "No packet was recorded" text, and sent 1 uses the singular "packet".
  const Case cases[] = {
      {0, "Hint|Finished recording\nNo packet was recorded: no sensor data reached the chosen network "
          "adapter. The file is kept, but it holds no data."},
      {1, "Hint|Finished recording\n1 packet was recorded."},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.sent);
    QTemporaryDir dir;
    LoopbackSocket data, dev, client;
    Fixture f;
    f.recordOnLoopback(data, dev);
    const QString path = dir.filePath("record.pcap");
    // recordPackets stops the recording itself, so the control must be idle afterwards.
    ASSERT_NO_FATAL_FAILURE(f.recordPackets(path, data, client, row.sent));
    EXPECT_FALSE(f.control.isRecording());
    EXPECT_EQ(f.texts(), QStringList{row.message});
    const recording::CaptureContents contents = recording::readCapture(QFile::encodeName(path).toStdString());
    // With sent 0 the file still opens as a capture, holding zero packets.
    EXPECT_TRUE(contents.opened) << contents.error;
    EXPECT_EQ(contents.packets.size(), std::size_t(row.sent));
  }
}

// A capture that dropped packets says so at the stop, in the message and in one log line;
// without drops the message is the plain count and nothing is logged.
TEST(RecordControl, TheStopSaysWhatTheCaptureDropped) {
  struct Case {
    int sent;
    std::uint64_t bufferDropped, adapterDropped;
    QString recorded;  // the message's line after "Finished recording"
    bool logged;
  };
  // The dropped total is bufferDropped plus adapterDropped. The row {1, 3, 1} reports 4 dropped, 1
  // of them by the adapter.
  const Case cases[] = {
      {2, 0, 0, "2 packets were recorded.", false},
      {2, 5, 0, "2 packets were recorded; the capture dropped 5 packets.", true},
      {1, 3, 1, "1 packet was recorded; the capture dropped 4 packets (1 of them by the network adapter).", true},
      {0, 0, 1,
       "No packet was recorded; the capture dropped 1 packet (1 of them by the network adapter). The file is "
       "kept, but it holds no data.",
       true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.recorded.toStdString());
    QTemporaryDir dir;
    LoopbackSocket data, dev, client;
    Fixture f;
    f.recordOnLoopback(data, dev);
    // The supplied reader replaces the capture's own counts. received is the sent packets plus
    // bufferDropped, so {1, 3, 1} yields {4, 3, 1}.
    f.view->recordStatistics = [&row](lumivar::CaptureStatistics* out) {
      *out = {std::uint64_t(row.sent) + row.bufferDropped, row.bufferDropped, row.adapterDropped};
      return true;
    };
    QSignalSpy logged(&f.control, &CaptureRecordControl::logLine);
    ASSERT_NO_FATAL_FAILURE(f.recordPackets(dir.filePath("record.pcap"), data, client, row.sent));
    EXPECT_FALSE(f.control.isRecording());
    EXPECT_EQ(f.texts(), QStringList{"Hint|Finished recording\n" + row.recorded});
    // Only a row with drops emits logLine, and exactly once.
    ASSERT_EQ(logged.size(), row.logged ? 1 : 0);
    if (row.logged) {
      // The log line repeats the message's second line after "Finished recording: ".
      EXPECT_EQ(logged.at(0).at(0).toString(), "Finished recording: " + row.recorded);
    }
  }
}

TEST(RecordControl, AFailedStartOrWriteLeavesTheControlNotRecording) {
  struct Case {
    const char* what;
    QString path;
    bool starts;
    QString message;  // start of the one message shown
  };
  // Both rows fail while starting: the missing directory when the file is created, /dev/full when
  // the header is written.
  const std::vector<Case> cases = {
      {"missing directory", "/nonexistent-lumivar-dir/x.pcap", false,
       "warring|Unable to record: Unable to create the capture file: "},
      {"file refuses writes (the header is written at the start)", "/dev/full", false,
       "warring|Unable to record: Unable to write the capture file: "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    LoopbackSocket data, client;
    Fixture f;
    f.view->m_stDevName = "lo";
    f.view->recordDataPort = data.port();
    // /dev/full exists: the dialog would ask before overwriting it.
    f.control.setPathChooser([&](QWidget*, const QString&, const QString&, const QString&) {
      return row.path;
    });
    QSignalSpy changed(&f.control, &CaptureRecordControl::recordingChanged);
    f.control.recordPcap(true, 10, "LidarType_Kaldor_v4_0");
    if (row.starts) {
      client.sendTo(data.port(), recording::taggedPayload(0));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !f.control.isRecording(); }, 3000));
      EXPECT_EQ(changed.size(), 2);
    } else {
      // A failed start emits no recordingChanged.
      EXPECT_TRUE(changed.isEmpty());
    }
    EXPECT_FALSE(f.control.isRecording());
    EXPECT_FALSE(f.view->isRecording());
    // Exactly one message is shown. Only its start is compared, because the system's error text
    // follows it.
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_TRUE(f.shown[0].text.startsWith(row.message)) << f.shown[0].text.toStdString();
  }
}

}  // namespace
