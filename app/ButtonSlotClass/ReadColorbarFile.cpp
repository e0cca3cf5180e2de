/*
 * Fills a combo box with one entry per 1024-byte colour bar in the colour table file, at most
 * kMaxColorbars of them, and keeps a note for the log when the file holds more.
 */
#include "ReadColorbarFile.h"

#include <QFileInfo>
#include <QIcon>

#include <algorithm>

#include "PointColoring.h"

const int ReadColorbarFile::kMaxColorbars = static_cast<int>(kMaxColorBars);

ReadColorbarFile::ReadColorbarFile(QWidget* parent) : QComboBox(parent) {
  // Read once: the list is not refreshed while the program runs.
  const QFileInfo file(QStringLiteral("./colorbar/colorbar.bin"));  // relative to the working directory
  const qint64 size = file.isFile() && file.isReadable() ? file.size() : 0;
  // Integer division drops a partial bar: a 5000-byte file gives 4 bars and its last 904 bytes are
  // ignored. A missing or unreadable file gives 0 entries and no note.
  const qint64 inFile = size / kBytesPerColorbar;
  mColorbarCount = static_cast<int>(std::min<qint64>(inFile, kMaxColorbars));
  if (inFile > kMaxColorbars)
    mLeftOutNote = QStringLiteral("Colour table %1 holds %2 colour bars: only the first %3 are listed, %4 are left out")
                       .arg(file.absoluteFilePath())
                       .arg(inFile)
                       .arg(kMaxColorbars)
                       .arg(inFile - kMaxColorbars);
  const QIcon icon(QStringLiteral(":/image/Resources/images/pointcolor.png"));
  for (int i = 0; i < mColorbarCount; ++i) addItem(icon, QStringLiteral("Colorbar %1").arg(i));
}
