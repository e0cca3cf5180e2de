// Combo box of the colour bars in ./colorbar/colorbar.bin (1024 bytes per bar). The entry
// index is the colour-bar index handed to the glue; the driver reads the colours itself.
#pragma once

#include <QComboBox>
#include <QString>

class ReadColorbarFile : public QComboBox {
  Q_OBJECT

 public:
  explicit ReadColorbarFile(QWidget* parent = nullptr);
  ~ReadColorbarFile() override = default;

  static constexpr int kBytesPerColorbar = 1024;
  // As many bars as the driver reads of the file; a larger file's other bars are left out.
  static const int kMaxColorbars;

  int mColorbarCount = 0;  // file size / 1024, at most kMaxColorbars; a rest is ignored

  // Says which bars of an oversized file were left out, for the log; empty otherwise.
  const QString& leftOutNote() const { return mLeftOutNote; }

 private:
  QString mLeftOutNote;
};
