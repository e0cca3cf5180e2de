/*
 * Checks how the ReadColorbarFile combo box lists the colour bars found in ./colorbar/colorbar.bin
 * when it is constructed. It should show one "Colorbar N" entry per whole 1024-byte bar, with no
 * item data, and at most 4096 entries. Above that cap it gives a note naming the file's absolute
 * path and how many bars were left out. Each case builds its file in a fresh temporary directory
 * and switches the working directory only around the constructor.
 */
#include "ReadColorbarFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The combo box reads ./colorbar/colorbar.bin from the working directory.
TEST(ReadColorbarFile, OneEntryPerWhole1024ByteBar) {
  struct Case {
    int fileSize;  // -1: no file
    QStringList entries;
  };
  // A partial bar adds nothing. 2500 bytes hold two whole bars (2048 bytes), and the other 452 are
  // ignored. No file, an empty file and 1023 bytes all give an empty list.
  const Case cases[] = {
      {-1, {}},
      {0, {}},
      {1023, {}},
      {1024, {"Colorbar 0"}},
      {2500, {"Colorbar 0", "Colorbar 1"}},
      {5 * 1024, {"Colorbar 0", "Colorbar 1", "Colorbar 2", "Colorbar 3", "Colorbar 4"}},
  };
  const QString previous = QDir::currentPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (c.fileSize >= 0) {
      ASSERT_TRUE(QDir(dir.path()).mkdir("colorbar"));
      QFile file(dir.filePath("colorbar/colorbar.bin"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(c.fileSize, '\x7f'));
    }
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ReadColorbarFile combo;
    // The combo box reads the file while it is constructed, so the working directory is restored
    // at once.
    QDir::setCurrent(previous);
    EXPECT_EQ(combo.mColorbarCount, c.entries.size());
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
      texts << combo.itemText(i);
      EXPECT_FALSE(combo.itemData(i).isValid());  // no user data
    }
    EXPECT_EQ(texts, c.entries);
  }
}

// A huge file lists as many bars as the driver reads and says what was left out; the files
// are sparse, so a gigabyte costs the disk nothing.
TEST(ReadColorbarFile, AnOversizedFileListsUpToTheBound) {
  struct Case {
    qint64 fileSize;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {4096 * 1024, ""},
      {qint64(1) << 30, "holds 1048576 colour bars: only the first 4096 are listed, 1044480 are left out"},
  };
  const QString previous = QDir::currentPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("colorbar"));
    QFile file(dir.filePath("colorbar/colorbar.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize extends the file without writing data, which keeps the file sparse.
    ASSERT_TRUE(file.resize(c.fileSize));
    file.close();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ReadColorbarFile combo;
    QDir::setCurrent(previous);
    EXPECT_EQ(combo.mColorbarCount, 4096);
    ASSERT_EQ(combo.count(), 4096);
    EXPECT_EQ(combo.itemText(4095), "Colorbar 4095");
    const QString expected =
        *c.note ? "Colour table " + QFileInfo(file).absoluteFilePath() + " " + c.note : QString();
    EXPECT_EQ(combo.leftOutNote(), expected);
  }
}

}  // namespace
