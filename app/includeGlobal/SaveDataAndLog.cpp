/*
 * Reads the [Config] group of the program configuration into the shared settings globals at
 * construction, then opens a per-session log file that receives time-stamped entries. Identical
 * consecutive entries are collapsed into a counter, which the repeat timer or the next different
 * entry writes out as one summary line. The destructor flushes pending repeats, writes
 * LastOfflinePlayPath back only if it changed since reading, and closes the log with the same
 * banner it opened with, so each session is bracketed.
 */
#include "SaveDataAndLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include "ProgramSettings.h"

namespace {
constexpr const char* kBanner = "********************\tLumivar Platform\t********************";

QStringList readModelKeyList(const QSettings& settings, const QString& key) {
  const QVariant value = settings.value(key);
  // An unquoted value with commas comes back from QSettings as a list; treat commas as blanks.
  if (value.type() == QVariant::StringList) return splitModelKeyList(value.toStringList().join(' '));
  // A missing key gives an empty string, and so an empty list.
  return splitModelKeyList(value.toString());
}
}  // namespace

SaveDataAndLog::SaveDataAndLog(QObject* parent) : QObject(parent), mRepeatTimer(new QTimer(this)) {
  mRepeatTimer->setObjectName(QStringLiteral("repeatTimer"));  // the tests tick it themselves
  mRepeatTimer->setInterval(kRepeatIntervalMs);
  connect(mRepeatTimer, &QTimer::timeout, this, &SaveDataAndLog::onRepeatTimer);
  readConfiguration();
  openLogFile();
}

SaveDataAndLog::~SaveDataAndLog() {
  writeRepeats();
  writeConfiguration();
  writeBanner();
  mLogFile.close();
}

void SaveDataAndLog::writeConfiguration() {
  // mReadPlayPath holds the value read at start-up, so an unchanged path leaves the file
  // untouched.
  if (LastOfflinePlayPath == mReadPlayPath) return;
  const QString path = programConfigFilePath();
  QFile current(path);
  QByteArray bytes;
  // A missing file leaves bytes empty, and withIniValue then produces just "[Config]", the key
  // line and a line end.
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) {
      writeEntry(QStringLiteral("config.ini not written, it cannot be read: ") + current.errorString());
      return;
    }
    bytes = current.readAll();
    current.close();
  }
  bytes = withIniValue(bytes, QStringLiteral("Config"), QStringLiteral("LastOfflinePlayPath"),
                       iniEncodedValue(LastOfflinePlayPath));
  // Whole or not at all: a failed write leaves the old file. A link stays a link.
  const QFileInfo info(path);
  QSaveFile out(info.isSymLink() && info.exists() ? info.canonicalFilePath() : path);
  out.setDirectWriteFallback(true);  // a program directory we may not create files in
  // The write and commit run only if the open succeeded, and commit only after the whole buffer
  // was written; an uncommitted QSaveFile discards its temporary file.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    writeEntry(QStringLiteral("config.ini not written: ") + out.errorString());
}

QString SaveDataAndLog::logRootDirectory() {
  QString root = qEnvironmentVariable("LUMIVAR_LOG_ROOT");
  if (root.isEmpty())
    root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/LumivarPlatform");
  // With or without a trailing slash, "/tmp/x" becomes "/tmp/x/LumivarPlatformLogFile/".
  if (!root.endsWith('/')) root += '/';
  return root + QStringLiteral("LumivarPlatformLogFile/");
}

void SaveDataAndLog::readConfiguration() {
  QSettings settings(programConfigFilePath(), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  settings.beginGroup(QStringLiteral("Config"));
  outputLevel = settings.value(QStringLiteral("OutputDebuggingInformation"), 0).toInt();
  isFilerDistanceZero = settings.value(QStringLiteral("isFilerDistanceZero"), true).toBool();
  LidarType_Velkor = readModelKeyList(settings, QStringLiteral("LidarType_Velkor"));
  LidarType_oldVelkor = readModelKeyList(settings, QStringLiteral("LidarType_oldVelkor"));
  LidarType_Mavrin = readModelKeyList(settings, QStringLiteral("LidarType_Mavrin"));
  LidarType_Kaldor = readModelKeyList(settings, QStringLiteral("LidarType_Kaldor"));
  LidarType_Ostrik = readModelKeyList(settings, QStringLiteral("LidarType_Ostrik"));
  LidarType_Rendal = readModelKeyList(settings, QStringLiteral("LidarType_Rendal"));
  LidarType_Tolvek = readModelKeyList(settings, QStringLiteral("LidarType_Tolvek"));
  LastOfflinePlayPath = settings.value(QStringLiteral("LastOfflinePlayPath")).toString();
  // The value kept here is compared against in writeConfiguration at destruction.
  mReadPlayPath = LastOfflinePlayPath;
  settings.endGroup();
  bool holdsModelList = false;
  // holdsModelList is true as soon as any one of the seven lists is non-empty.
  for (const QStringList* list : {&LidarType_Velkor, &LidarType_oldVelkor, &LidarType_Mavrin, &LidarType_Kaldor,
                                  &LidarType_Ostrik, &LidarType_Rendal, &LidarType_Tolvek})
    holdsModelList = holdsModelList || !list->isEmpty();
  // Existence and readability are checked on the file itself, because QSettings does not report a
  // missing or unreadable file.
  mConfigProblem = programConfigProblem(programConfigFilePath(), holdsModelList);
}

void SaveDataAndLog::openLogFile() {
  const QDateTime now = QDateTime::currentDateTime();
  // The directory is one per day and the file one per second, so two sessions started within the
  // same second append to one file.
  const QString directory = logRootDirectory() + now.toString(QStringLiteral("yyyy-MM-dd")) + '/';
  QDir().mkpath(directory);  // a failure shows as a failed open below
  mLogFilePath = directory + QStringLiteral("LumivarPlatformLogFile_") +
                 now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QStringLiteral(".txt");
  if (mLogFile.is_open()) mLogFile.close();
  // The file system's own encoding (UTF-8 here), so non-ASCII directories work.
  mLogFile.open(QFile::encodeName(mLogFilePath).constData(), std::ios::out | std::ios::app);
  writeBanner();
}

void SaveDataAndLog::writeBanner() {
  // A stream whose open failed stays in a failed state, so every later write is skipped.
  if (!mLogFile) return;
  mLogFile << kBanner << std::endl;
}

void SaveDataAndLog::onGetDataLogToSaveSlot(QString text, int level) {
  // Debug-level entries are written only when the configured output level is the debug level
  // itself.
  if (level == kDebugLevel && outputLevel != kDebugLevel) return;
  if (!mLogFile) return;  // failed stream: entries are dropped and the program runs on
  // mHasLastText keeps the very first entry from counting as a repeat, even when it is empty.
  if (mHasLastText && text == mLastText) {
    // A sensor may send the same status with every packet: count it instead.
    ++mRepeats;
    if (!mRepeatTimer->isActive()) mRepeatTimer->start();
    return;
  }
  // For the texts A, A, A, B the log gets "A", then "Repeated 2 more times: A", then "B".
  writeRepeats();
  writeEntry(text);
  mLastText = text;
  mHasLastText = true;
}

void SaveDataAndLog::writeRepeats() {
  if (mRepeats == 0) return;
  writeEntry(QStringLiteral("Repeated %1 more times: %2").arg(QString::number(mRepeats), mLastText));
  mRepeats = 0;
}

void SaveDataAndLog::onRepeatTimer() {
  // A tick with no repeats means none arrived for a whole interval; the next repeat starts the
  // timer again.
  if (mRepeats == 0) {
    mRepeatTimer->stop();  // the repeats have ended
    return;
  }
  writeRepeats();
}

void SaveDataAndLog::writeEntry(const QString& text) {
  if (!mLogFile) return;
  const QByteArray stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")).toUtf8();
  // The stream is flushed after each entry, so written entries reach the file even if the program
  // stops abruptly.
  mLogFile << stamp.constData() << "\t:\t" << text.toUtf8().constData() << '\n';
  mLogFile.flush();
}
