/*
 * One call both starts and stops a capture recording. While one runs, recordPcap stops the adapter
 * view's recording and reports packets and drops. Otherwise it checks that data is connected, that
 * an adapter is chosen and that a save path was picked, then starts the recording through the
 * view. m_IsRecording mirrors the state, and setRecording announces only real changes through
 * recordingChanged; the view's recordFailed signal clears it. m_Connection is a QPointer, so a
 * destroyed connection leaves the view null and the recording can still be ended.
 */
#include "CaptureRecordControl.h"

#include "DeviceLookupConnection.h"
#include "FileDialogSeam.h"
#include "MessageBoxSeam.h"
#include "NetWorkAdapterView.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>

CaptureRecordControl::CaptureRecordControl(QWidget* window, DeviceLookupConnection* connection,
                                           QObject* parent)
    : QObject(parent), m_Window(window), m_Connection(connection) {
  // The default chooser, which setPathChooser can replace, for instance with one that returns a
  // fixed path.
  m_ChoosePath = [](QWidget* dialogParent, const QString& caption, const QString& proposed,
                    const QString& filter) {
    return chooseSaveFileName(dialogParent, caption, proposed, filter, QFileDialog::DontUseNativeDialog);
  };
  // With no connection, failures of a recording are never reported back here.
  if (connection)
    connect(connection->adapterView(), &NetWorkAdapterView::recordFailed, this,
            &CaptureRecordControl::onRecordFailed);
}

QString CaptureRecordControl::recordedText(std::size_t packets, std::uint64_t bufferDropped,
                                           std::uint64_t adapterDropped) {
  // For example, 120 packets with 3 buffer drops and 2 adapter drops give "120 packets were
  // recorded; the capture dropped 5 packets (2 of them by the network adapter)."
  const std::uint64_t dropped = bufferDropped + adapterDropped;
  if (dropped == 0) {
    // A capture with only its header is still a valid file: it is kept, and the user is told.
    if (packets == 0)
      return tr("No packet was recorded: no sensor data reached the chosen network adapter. "
                "The file is kept, but it holds no data.");
    if (packets == 1) return tr("1 packet was recorded.");
    return tr("%1 packets were recorded.").arg(packets);
  }
  // The file alone looks complete: the drops are said, or the gaps pass for the sensor's.
  QString text = packets == 0   ? tr("No packet was recorded")
                 : packets == 1 ? tr("1 packet was recorded")
                                : tr("%1 packets were recorded").arg(packets);
  text += dropped == 1 ? tr("; the capture dropped 1 packet") : tr("; the capture dropped %1 packets").arg(dropped);
  if (adapterDropped > 0) text += tr(" (%1 of them by the network adapter)").arg(adapterDropped);
  text += ".";
  if (packets == 0) text += tr(" The file is kept, but it holds no data.");
  return text;
}

// The name has minute precision, so two recordings started in the same minute are offered the same
// name.
QString CaptureRecordControl::proposedFileName(const QString& lidarType, const QDateTime& now) {
  return lidarType + "_" + now.toString("yyyy-MM-dd-hh-mm") + ".pcap";
}

void CaptureRecordControl::recordPcap(bool connected, int saveType, const QString& lidarType) {
  NetWorkAdapterView* view = m_Connection ? m_Connection->adapterView() : nullptr;
  // A recording outlives a disconnect; the button must still be able to end it.
  if (m_IsRecording) {
    QString text = tr("Finished recording");
    if (view) {
      view->stopRecord();
      // When the counts cannot be had, the drops are taken as zero and the plain text is shown.
      const std::optional<lumivar::CaptureStatistics> counts = view->recordedStatistics();
      const std::uint64_t bufferDropped = counts ? counts->bufferDropped : 0;
      const std::uint64_t adapterDropped = counts ? counts->adapterDropped : 0;
      const QString recorded = recordedText(view->recordedPackets(), bufferDropped, adapterDropped);
      text += "\n" + recorded;
      if (bufferDropped + adapterDropped > 0) emit logLine(tr("Finished recording: ") + recorded);
    }
    // The state is cleared even when the view is gone, so the button returns to its start state.
    setRecording(false);
    messageBoxInformation(m_Window, tr("Hint"), text);
    return;
  }
  if (!connected) {
    messageBoxInformation(nullptr, tr("warring"), tr("Please connect online data first!"));
    return;
  }
  if (!view) return;
  // No adapter is chosen yet: the connection window is shown frameless with its adapter view so
  // the user can pick one.
  if (view->m_stDevName.empty()) {
    m_Connection->setWindowFlags(m_Connection->windowFlags() | Qt::FramelessWindowHint);
    m_Connection->show();
    view->show();
    messageBoxInformation(nullptr, tr("warring"), tr("Please Select the captured network adapter"));
    return;
  }
  const QByteArray proposed = proposedFileName(lidarType, QDateTime::currentDateTime()).toLatin1();
  const QString path = m_ChoosePath(m_Window, tr("Save PCAP"), tr(proposed.constData()),
                                    tr("WireSharkCaptureFile (*.pcap)"));
  // An empty path also covers a cancelled dialog.
  if (path.isEmpty()) {
    messageBoxInformation(m_Window, tr("Hint"), tr("The path of saving the file is incorrect!"));
    return;
  }
  // The file system's own encoding, so any name the dialog accepts can be created.
  view->recordPath = QFile::encodeName(path).toStdString();
  view->isAccepted = false;
  view->recordMode = saveType;
  // The view has shown why a start failed; nothing records then.
  setRecording(view->startRecord());
}

// Repeated calls with the same state emit nothing, so listeners see only real transitions.
void CaptureRecordControl::setRecording(bool recording) {
  if (recording == m_IsRecording) return;
  m_IsRecording = recording;
  emit recordingChanged(recording);
}

// A recording that fails on its own ends the state without any message from here.
void CaptureRecordControl::onRecordFailed() { setRecording(false); }
