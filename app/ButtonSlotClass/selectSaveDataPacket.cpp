/*
 * Runs the open-packet dialog. The constructor wires the OK and cancel buttons, the Pcap/PCD
 * radios and the three series radios to slots. initLidarTypeList fills the model combo once, and
 * each series radio that becomes checked refills the combo by the radio's text. On OK with a
 * capture chosen, the typed lengths are checked first; the form is then copied into
 * mLidarInitParam, with a family number taken from the series radio and the model key. OK closes
 * with signals blocked, so closeEvent's cancel signal goes out only for the other ways of closing.
 */
#include "selectSaveDataPacket.h"

#include <QCloseEvent>
#include <QDebug>

#include <utility>

#include "CaptureIndex.h"
#include "DialogFrame.h"
#include "MessageBoxSeam.h"
#include "ProgramSettings.h"

namespace {

// Model keys compared exactly (with case) to choose the reading rules of a capture.
const QString kBlockAngleModel = QStringLiteral("LidarType_Gavrin");
const QString kReassembledModel = QStringLiteral("LidarType_Zentra");

constexpr int kKaldorFamily = 0;
constexpr int kVelkorFamily = 1;
constexpr int kRendalFamily = 3;
constexpr int kReassembledFamily = 4;
constexpr int kBlockAngleFamily = 5;

QStringList velkorModels() { return LidarType_Velkor + LidarType_oldVelkor; }

// A length typed into the form, when it is a whole number from minimum to maximum.
bool lengthInRange(const QLineEdit* edit, int minimum, int maximum, int& value) {
  bool ok = false;
  // Surrounding spaces are trimmed first; empty or non-numeric text leaves ok false, so the length
  // is refused however it compares.
  value = edit->text().trimmed().toInt(&ok);
  return ok && value >= minimum && value <= maximum;
}

}  // namespace

// Each length is checked against its own range first, and only then is the head checked with each
// packet; the first failing check shows its message and ends the call.
bool selectSaveDataPacket::packetLengthsPossible() {
  if (!ui.checkBox_isUsePacketLen->isChecked()) return true;  // not used
  // A payload lies inside one record of a capture: a header shorter than a record, packets
  // of at least one byte and no longer than a record.
  constexpr int kRecord = int(capture::kMaxRecordBytes);
  int head = 0, data = 0, device = 0;
  // The middle rows' object names are swapped relative to their texts.
  const bool eachPossible = lengthInRange(ui.lineEdit_HeadLength, 0, kRecord - 1, head) &&
                            lengthInRange(ui.lineEdit_DevLength, 1, kRecord, data) &&
                            lengthInRange(ui.lineEdit_DataLength, 1, kRecord, device);
  if (!eachPossible) {
    messageBoxWarning(this, QStringLiteral("warning"),
                      QStringLiteral("These packet lengths cannot be: the UDP head length must be a whole number "
                                     "from 0 to %1, the data and device packet lengths whole numbers from 1 to %2.")
                          .arg(kRecord - 1)
                          .arg(kRecord));
    return false;
  }
  // The packet follows the head in the same record: together they must fit in it.
  for (const auto& [name, length] : {std::pair<const char*, int>{"data", data}, {"device", device}}) {
    if (head + length <= kRecord) continue;
    messageBoxWarning(this, QStringLiteral("warning"),
                      QStringLiteral("These packet lengths cannot be: a packet follows the UDP head in a record of "
                                     "at most %1 bytes, but the head and the %2 packet length together are %3 + %4 "
                                     "= %5 bytes.")
                          .arg(kRecord)
                          .arg(QLatin1String(name))
                          .arg(head)
                          .arg(length)
                          .arg(head + length));
    return false;
  }
  return true;
}

selectSaveDataPacket::selectSaveDataPacket(QWidget* parent) : MyWidget(parent) {
  registerLidarInitParamMetaType();
  ui.setupUi(this);
  // The close button is made checkable; a click still emits clicked, which is routed to
  // onCancel_Clicked.
  ui.widget_title->labelTitleName->setObjectName(QStringLiteral("labelTitleName_2"));
  ui.widget_title->pushButtonClose->setCheckable(true);
  DialogFrame::prepareWindow(this);
  DialogFrame::applyButtonStyling(this);
  connect(ui.pushButton_OK, SIGNAL(clicked()), this, SLOT(onOK_Clicked()));
  connect(ui.pushButton_Cencel, SIGNAL(clicked()), this, SLOT(onCancel_Clicked()));
  connect(ui.widget_title->pushButtonClose, SIGNAL(clicked()), this, SLOT(onCancel_Clicked()));
  connect(ui.radioButton_Pcap, SIGNAL(toggled(bool)), this, SLOT(onToggled(bool)));
  connect(ui.radioButton_PCD, SIGNAL(toggled(bool)), this, SLOT(onToggled(bool)));
  // One slot serves all three series radios and tells them apart by their button text.
  for (QRadioButton* series : {ui.radioButton_Velkor, ui.radioButton_Kaldor, ui.radioButton_Rendal})
    connect(series, SIGNAL(toggled(bool)), this, SLOT(onSeriesRadioToggled(bool)));
  // stateChanged passes an int, so a partially checked state counts as checked and enables the
  // group.
  connect(ui.checkBox_isUse, &QCheckBox::stateChanged, this,
          [this](int state) { onCheckBox_isUseChange(state != Qt::Unchecked); });
}

void selectSaveDataPacket::setOpenMode() {
  ui.label_SavePcap->hide();
  ui.label_SavePCD->hide();
  ui.label_OpenPCD->show();
  ui.label_OpenPcap->show();
  ui.gBx_PacketParam->show();
}

void selectSaveDataPacket::retranslateUi() { ui.retranslateUi(this); }

void selectSaveDataPacket::initLidarTypeList() {
  // A combo that is already filled returns at once, which keeps the user's model choice across
  // calls. If every series is empty, the combo stays empty and the next call tries again.
  if (ui.comboBox_LidarType->count() > 0) return;
  ui.comboBox_LidarType->clear();
  struct Series {
    QRadioButton* button;
    QStringList models;
  };
  // The last series with models wins the check; one without models is hidden.
  const Series order[] = {{ui.radioButton_Kaldor, LidarType_Kaldor},
                          {ui.radioButton_Rendal, LidarType_Rendal},
                          {ui.radioButton_Velkor, velkorModels()}};
  for (const Series& series : order) {
    if (series.models.isEmpty()) {
      series.button->hide();
      continue;
    }
    ui.comboBox_LidarType->clear();
    ui.comboBox_LidarType->addItems(series.models);
    // Checking the button also fires onSeriesRadioToggled, which clears the combo and refills it
    // by the button's text.
    series.button->setChecked(true);
  }
}

void selectSaveDataPacket::onSeriesRadioToggled(bool checked) {
  if (!checked) return;
  // Called directly with no sender, the text stays empty, so the combo is cleared and nothing is
  // added.
  const auto* button = qobject_cast<const QAbstractButton*>(sender());
  const QString text = button ? button->text() : QString();
  qDebug().noquote() << QStringLiteral("[selectSaveDataPacket:%1]").arg(__LINE__) << "Button" << text
                     << "is checked";
  ui.comboBox_LidarType->clear();
  // The texts are compared exactly. A button whose text matches none of the three leaves the model
  // list empty.
  if (text == QLatin1String("Velkor"))
    ui.comboBox_LidarType->addItems(velkorModels());
  else if (text == QLatin1String("Kaldor"))
    ui.comboBox_LidarType->addItems(LidarType_Kaldor);
  else if (text == QLatin1String("Rendal"))
    ui.comboBox_LidarType->addItems(LidarType_Rendal);
}

void selectSaveDataPacket::onToggled(bool) {
  // Page 0 holds the capture parameters and page 1 the PCD choice; with neither radio checked the
  // page stays as it is.
  if (ui.radioButton_Pcap->isChecked())
    ui.stackedWidget->setCurrentIndex(0);
  else if (ui.radioButton_PCD->isChecked())
    ui.stackedWidget->setCurrentIndex(1);
}

void selectSaveDataPacket::onCheckBox_isUseChange(bool checked) { ui.groupBox_2->setEnabled(checked); }

void selectSaveDataPacket::onOK_Clicked() {
  if (ui.radioButton_Pcap->isChecked()) {
    if (!packetLengthsPossible()) return;  // the dialog stays for a correction
    LidarInitParam& p = mLidarInitParam;
    p.lidarType = ui.comboBox_LidarType->currentText();
    p.isUse = ui.checkBox_isUse->isChecked();
    p.lidarIP = ui.lineEdit_LidarIP->text().toStdString();
    p.destIP = ui.lineEdit_DestIP->text().toStdString();
    p.dataPort = ui.lineEdit_DataPort->text().toInt();  // not a number: 0
    p.devPort = ui.lineEdit_DevPort->text().toInt();
    p.isUsePacketLen = ui.checkBox_isUsePacketLen->isChecked();
    p.headLength = ui.lineEdit_HeadLength->text().toInt();
    // The second and third rows' object names are swapped relative to their texts.
    p.dataLength = ui.lineEdit_DevLength->text().toInt();
    p.devLength = ui.lineEdit_DataLength->text().toInt();
    // Velkor gives 1 and Kaldor gives 0. Otherwise the Rendal series gives 3, or 5 when the model
    // is kBlockAngleModel.
    if (ui.radioButton_Velkor->isChecked())
      p.lidarFamily = kVelkorFamily;
    else if (ui.radioButton_Kaldor->isChecked())
      p.lidarFamily = kKaldorFamily;
    else
      p.lidarFamily = p.lidarType == kBlockAngleModel ? kBlockAngleFamily : kRendalFamily;
    // The reassembled model gives 4 whatever series radio is checked, overriding the choice above.
    if (p.lidarType == kReassembledModel) p.lidarFamily = kReassembledFamily;
    emit SendSelectType(kOpenCapture, 0);
  } else if (ui.radioButton_PCD->isChecked()) {
    emit SendSelectType(kOpenPcdDirectory, 0);
  }
  // Blocking suppresses the sendCancel_Clicked that closeEvent would emit. Restoring wasBlocked,
  // rather than false, keeps any block an outer caller set.
  const bool wasBlocked = blockSignals(true);  // this close is not a cancel
  close();
  blockSignals(wasBlocked);
}

void selectSaveDataPacket::onCancel_Clicked() { close(); }

// Every close that is not made under blocked signals reports a cancel, whether it comes from the
// cancel button, the title close button or the window frame.
void selectSaveDataPacket::closeEvent(QCloseEvent* event) {
  emit sendCancel_Clicked();
  event->accept();
}
