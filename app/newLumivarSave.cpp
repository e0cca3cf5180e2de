// The frame saves of the main window: the save-type dispatch, the CSV, PCD and LAS starts,
// and the writer's progress, finish and failure reports. The frame slot queues the frames
// (newLumivar.cpp); FrameSaveWorker writes them on its own thread.
#include "newLumivar.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProgressDialog>

#include <functional>

#include "CaptureRecordControl.h"
#include "FileDialogSeam.h"
#include "FrameSaveWorker.h"
#include "FrameSaveWriters.h"
#include "Halverd.h"
#include "MessageBoxSeam.h"
#include "OffLineClass.h"
#include "ProgramSettings.h"
#include "SaveLidarDataTypeSelect.h"
#include "ui_newLumivar.h"

namespace {

QString sourceFileName(const char* path) { return QFileInfo(QString::fromUtf8(path)).fileName(); }
#define SAVE_LOG_TEXT(text) (QString("[%1:%2]\t").arg(sourceFileName(__FILE__)).arg(__LINE__) + (text))

// Save codes of the save-type dialog.
constexpr int kRecordAll = 0;
constexpr int kRecordOwnPorts = 10;
constexpr int kCsvMerged = 1;
constexpr int kCsvPerFrame = 11;
constexpr int kPcd = 2;
constexpr int kLas = 3;

constexpr int kCsvDialogWidth = 300;
constexpr int kPcdDialogWidth = 500;
constexpr int kDialogShowDelayMs = 5;

constexpr const char* kSaveRunningText =
    "A save is already running. Wait until it has finished, or cancel it, before starting another.";
constexpr const char* kEndedShortText = "The data ended before the save was complete: %1 of %2 frames were saved.";
constexpr const char* kFramesLostText = "\n%1 frames of the sensor were lost because the window fell behind.";
constexpr const char* kNoFramesText =
    "There are no frames to save: connect a sensor or open a recording or PCD folder, then start the save.";

}  // namespace

void newLumivar::initSaveWorker() {
  mSaveWorker = std::make_unique<FrameSaveWorker>(mSaveMutex, mSaveQueue, mSaveNameQueue);
  // The writer reports from its own thread. Each report is tagged there with the save it
  // belongs to and delivered on this thread only while that save is still the current one.
  auto deliverIfCurrent = [this](std::function<void()> deliver) {
    const int generation = mSaveGeneration.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, deliver = std::move(deliver)] {
          if (generation == mSaveGeneration.load()) deliver();
        },
        Qt::QueuedConnection);
  };
  connect(
      mSaveWorker.get(), &FrameSaveWorker::progress, this,
      [this, deliverIfCurrent](bool done, int frames) {
        deliverIfCurrent([this, done, frames] { emit SendSaveDataValueResult(done, frames); });
      },
      Qt::DirectConnection);
  connect(
      mSaveWorker.get(), &FrameSaveWorker::showText, this,
      [this, deliverIfCurrent](QString text, int level) {
        deliverIfCurrent([this, text, level] {
          mSaveRunning = false;  // a LAS recording has ended
          emit onSendDataToShowSignal(text, level);
        });
      },
      Qt::DirectConnection);
  connect(
      mSaveWorker.get(), &FrameSaveWorker::endedShort, this,
      [this, deliverIfCurrent](int written, int wanted) {
        deliverIfCurrent([this, written, wanted] { onSaveEndedShort(written, wanted); });
      },
      Qt::DirectConnection);
  connect(
      mSaveWorker.get(), &FrameSaveWorker::failed, this,
      [this, deliverIfCurrent](QString text) { deliverIfCurrent([this, text] { onSaveFailed(text); }); },
      Qt::DirectConnection);
}

void newLumivar::onPbn_DataStorageSlot() {
  if (mIsRecording) {
    recordPcap();  // the button ends a running recording
    return;
  }
  if (mIsSavingLas) {
    saveLasFile();  // the button ends a running LAS recording
    return;
  }
  mSaveLidarDataTypeSelect->setWindowFlags(mSaveLidarDataTypeSelect->windowFlags() | Qt::FramelessWindowHint);
  mSaveLidarDataTypeSelect->show();
}

void newLumivar::getSelectSaveDataTypeSlot(int type, int count) {
  // One point-file save at a time: a second one would stop the first one's writer. Code 3
  // during a LAS recording is its stop.
  const bool pointFiles = type == kCsvMerged || type == kCsvPerFrame || type == kPcd || type == kLas;
  if (pointFiles && mSaveRunning && !(type == kLas && mIsSavingLas)) {
    logLine(SAVE_LOG_TEXT(QString("Save refused, another one runs: type = %1").arg(type)));
    showTips(tr(kSaveRunningText));
    return;
  }
  // A save that no frame can reach is refused, not left waiting for ever; a one-frame CSV
  // save still takes the frame on screen.
  if (pointFiles && !(type == kLas && mIsSavingLas) && !framesCanCome() && !savesFrameOnScreen(type, count)) {
    logLine(SAVE_LOG_TEXT(QString("Save refused, no frames can come: type = %1").arg(type)));
    showTips(tr(kNoFramesText));
    return;
  }
  mSaveType = type;
  mSaveCount = count;
  switch (type) {
    case kRecordAll:
    case kRecordOwnPorts:
      recordPcap();
      break;
    case kCsvMerged:
    case kCsvPerFrame:
      saveCsvFiles();
      break;
    case kPcd:
      savePcdFile();
      break;
    case kLas:
      saveLasFile();
      break;
    default:
      break;
  }
}

bool newLumivar::framesCanCome() const {
  const OffLineClass* panel = ui->widget_offLineData;
  return isConnected || (panel->isOfflineMode && panel->frameCount > 0);
}

bool newLumivar::hasFrameOnScreen() const {
  const auto holdsPoints = [](const CloudPtr& cloud) { return cloud && !cloud->empty(); };
  if (mIsBoxValid) return holdsPoints(mSelectCloud);
  if (frameCount == 2) return holdsPoints(mFrameRing[0]) || holdsPoints(mFrameRing[1]);
  return holdsPoints(mFrameRing[static_cast<std::size_t>(frameIndex)]);
}

bool newLumivar::savesFrameOnScreen(int type, int count) const {
  const OffLineClass* panel = ui->widget_offLineData;
  return (type == kCsvMerged || type == kCsvPerFrame) && count == 1 && (panel->isIdle || panel->iconShowsStop) &&
         hasFrameOnScreen();
}

void newLumivar::recordPcap() {
  // Codes 0 and 10 start a recording (mode mSaveType); a second call stops it.
  mRecordControl->recordPcap(isConnected, mSaveType, currentLidarType);
}

void newLumivar::saveCsvFiles() {
  stopSaving();

  if (savesFrameOnScreen(mSaveType, mSaveCount)) {
    // Nothing new may arrive: save the frame on screen.
    CloudPtr onScreen = mIsBoxValid ? mSelectCloud : (frameCount == 2 ? takeMergedCloud() : mFrameRing[frameIndex]);
    std::lock_guard<std::mutex> lock(mSaveMutex);
    mSaveQueue.push_back(onScreen);
  } else {
    // Queue from now on, so frames that arrive while the dialog below is open are kept.
    mQueuedFrames = 0;
    mIsSavingCsv = true;
  }

  const bool perFrame = mSaveType == kCsvPerFrame;
  QString path;
  if (perFrame) {
    mSaveDir = chooseExistingDirectory(this, tr("Open PCD File..."), QString());
    if (mSaveDir.isEmpty()) {
      resetPcapToPcd();
      showTips(tr("The selected path is empty"));
      mIsSavingCsv = false;
      clearSaveQueues();
      return;
    }
  } else {
    const QString proposed = FrameSave::csvProposedName(currentLidarType, QDateTime::currentDateTime(), mSaveCount);
    path = chooseSaveFileName(this, tr("Save CSV"), proposed, QString(), QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) {
      mIsSavingCsv = false;
      clearSaveQueues();
      return;
    }
  }

  logLine(SAVE_LOG_TEXT(QString("Save CSV start: %1 ; frames = %2").arg(perFrame ? mSaveDir : path).arg(mSaveCount)));
  const bool started = perFrame ? mSaveWorker->startCsvPerFrame(mSaveDir, currentLidarType, mSaveCount)
                                : mSaveWorker->startCsvMerged(path, mSaveCount);
  if (!started) {
    // The writer's reason follows; no progress is shown for a save that never ran.
    mIsSavingCsv = false;
    clearSaveQueues();
    return;
  }
  beginSaveRun();
  auto* dialog = new QProgressDialog(tr("Save file..."), tr("cancel"), 0, 10, this);
  dialog->setWindowTitle(tr("Please wait a moment"));
  dialog->setFixedWidth(kCsvDialogWidth);
  dialog->setMinimumDuration(kDialogShowDelayMs);
  dialog->setModal(false);
  dialog->setRange(0, mSaveCount);
  newSaveProgressDialog(dialog);
  wakeSaveWorker();  // frames may be queued already
}

void newLumivar::savePcdFile() {
  if (mIsSavingPcd) return;
  OffLineClass* panel = ui->widget_offLineData;
  mSaveDir = chooseExistingDirectory(this, tr("Open PCD File..."), QString());
  if (mSaveDir.isEmpty()) {
    resetPcapToPcd();
    showTips(tr("The selected path is empty"));
    return;
  }
  panel->isConversionAccepted = true;
  stopSaving();

  logLine(SAVE_LOG_TEXT(QString("Save PCD start: %1 ; frames = %2").arg(mSaveDir).arg(mSaveCount)));
  if (!mSaveWorker->startPcd(mSaveDir, mSaveCount)) {
    panel->isConversionAccepted = false;  // the failure report follows
    return;
  }
  mQueuedFrames = 0;
  mIsSavingPcd = true;
  beginSaveRun();
  // The save waits for frames that only come when the user plays them: the window stays
  // usable, and the save can be cancelled.
  auto* dialog = new QProgressDialog(tr("Save PCD file.Please wait a moment..."), tr("cancel"), 0, 10, this);
  dialog->setWindowTitle(tr("Save PCD file. Please wait a moment..."));
  dialog->setFixedWidth(kPcdDialogWidth);
  dialog->setRange(0, mSaveCount);
  dialog->setMinimumDuration(kDialogShowDelayMs);
  dialog->setModal(false);
  newSaveProgressDialog(dialog);
}

void newLumivar::saveLasFile() {
  if (mIsSavingLas) {
    // Stop queuing; the writer writes what is queued, then reports the finish.
    mIsSavingLas = false;
    mSaveWorker->finishLas();
    logLine(SAVE_LOG_TEXT("Save LAS stop"));
    return;
  }
  mSaveDir = chooseExistingDirectory(this, tr("Open PCD File..."), QString());
  if (mSaveDir.isEmpty()) {
    showTips(tr("The selected path is empty"));
    return;
  }
  // Frames left by a cancelled save must not become LAS files.
  stopSaving();
  logLine(SAVE_LOG_TEXT(QString("Save LAS start: %1").arg(mSaveDir)));
  if (!mSaveWorker->startLas(mSaveDir)) return;
  mIsSavingLas = true;
  beginSaveRun();
}

void newLumivar::getSaveDataValueResult(bool done, int value) {
  if (!done) {
    if (progDlg_SaveData) {
      progDlg_SaveData->show();
      progDlg_SaveData->setValue(value - 1);
    }
    return;
  }
  if (progDlg_SaveData) progDlg_SaveData->setValue(value);
  closeSaveProgressDialog();
  mSaveRunning = false;
  releaseConversionRequest();
  const QString lost = lostFramesNote();
  if (!lost.isEmpty()) logLine(SAVE_LOG_TEXT(lost));
  messageBoxInformation(this, tr("information"), tr("Save file finished") + lost);
}

QString newLumivar::lostFramesNote() {
  // A live sensor cannot wait for a window that fell behind: say what the save lost.
  const long lost = mHalverd ? mHalverd->takeFramesLostWhileKept() : 0;
  return lost > 0 ? tr(kFramesLostText).arg(lost) : QString();
}

void newLumivar::onSaveEndedShort(int written, int wanted) {
  // The writer has ended: the run that fed it is over, and no later run's frames go to it.
  endSaveState();
  releaseConversionRequest();
  const QString text = tr(kEndedShortText).arg(written).arg(wanted) + lostFramesNote();
  logLine(SAVE_LOG_TEXT(text));
  messageBoxInformation(this, tr("information"), text);
}

void newLumivar::endSaveWithItsSource(RunEnd end) {
  if (!mSaveRunning || mSaveSourceEnded) return;
  if ((end == RunEnd::Replay && mSaveFromLive) || (end == RunEnd::Live && !mSaveFromLive)) return;
  // Frames the glue holds were decoded from the run that ends: they still belong to the save.
  if (mHalverd) mHalverd->deliverDriverEvents();
  finishSaveSource();
}

void newLumivar::onReplayDataEnded(qulonglong jump) {
  if (!mSaveRunning || mSaveFromLive || jump < mSaveEndsFromJump) return;
  finishSaveSource();
}

void newLumivar::finishSaveSource() {
  if (!mSaveRunning || mSaveSourceEnded) return;
  mSaveSourceEnded = true;
  mIsSavingCsv = false;
  mIsSavingPcd = false;
  mIsSavingLas = false;
  mSaveWorker->endOfSource();  // the writer writes what is queued, then reports
  logLine(SAVE_LOG_TEXT("Save source ended"));
}

void newLumivar::onSaveFailed(QString text) {
  // The writer has stopped: nothing more may be queued for it.
  endSaveState();
  resetPcapToPcd();
  releaseConversionRequest();
  logLine(SAVE_LOG_TEXT("Save failed: " + text));
  showTips(text);
}

void newLumivar::stopSaving() {
  if (mSaveWorker) mSaveWorker->cancel();  // joins the writer
  ++mSaveGeneration;
  endSaveState();
}

void newLumivar::endSaveState() {
  mIsSavingCsv = false;
  mIsSavingPcd = false;
  mIsSavingLas = false;
  mSaveRunning = false;
  clearSaveQueues();
  closeSaveProgressDialog();
  if (mHalverd) mHalverd->refreshEveryFrameWanted();
}

void newLumivar::beginSaveRun() {
  mSaveRunning = true;
  mSaveSourceEnded = false;
  mSaveFromLive = isConnected;
  // A replay that plays now feeds the save up to its own end; one that is over does not.
  const bool replaying = ui->widget_offLineData->player().isActive();
  mSaveEndsFromJump = mHalverd ? mHalverd->jumpsSent() + (replaying ? 0 : 1) : 0;
  if (mHalverd) {
    mHalverd->takeFramesLostWhileKept();
    mHalverd->refreshEveryFrameWanted();  // from now on the glue keeps every frame
  }
}

void newLumivar::releaseConversionRequest() {
  OffLineClass* panel = ui->widget_offLineData;
  if (!panel->isConversionRequested) return;
  panel->isConversionRequested = false;
  panel->setEnabled(true);
}

void newLumivar::closeSaveProgressDialog() {
  QProgressDialog* dialog = progDlg_SaveData;
  if (!dialog) return;
  progDlg_SaveData = nullptr;
  disconnect(dialog, nullptr, this, nullptr);  // its cancel no longer concerns any save
  // reset() also stops the timer that would show the dialog again; one of its own calls may
  // be on the stack, so it goes later.
  dialog->reset();
  dialog->hide();
  dialog->deleteLater();
}

void newLumivar::clearSaveQueues() {
  std::lock_guard<std::mutex> lock(mSaveMutex);
  mSaveQueue.clear();
  mSaveNameQueue.clear();
}

void newLumivar::newSaveProgressDialog(QProgressDialog* dialog) {
  closeSaveProgressDialog();
  progDlg_SaveData = dialog;
  connect(dialog, &QProgressDialog::canceled, this, [this] {
    stopSaving();
    releaseConversionRequest();
    logLine(SAVE_LOG_TEXT("Save cancelled"));
  });
  dialog->setValue(0);  // shown after the minimum duration while no frame has come
}

void newLumivar::resetPcapToPcd() {
  OffLineClass* panel = ui->widget_offLineData;
  panel->isConversionAccepted = false;
  panel->setPcapToPcdEnabled(true);
}

void newLumivar::wakeSaveWorker() {
  if (mSaveWorker) mSaveWorker->wake();
}
