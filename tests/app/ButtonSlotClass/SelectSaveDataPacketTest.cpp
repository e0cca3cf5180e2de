/*
 * Checks the open-mode dialog that chooses how a capture is read, driving it through its generated
 * ui members the way a user would. Each test builds a fresh selectSaveDataPacket, opens it with
 * the fixture's open(), sets widgets, then presses OK or closes the dialog. It then checks the
 * signals emitted, whether the dialog hides, and the LidarInitParam record it filled. The fixture
 * loads known lists into the four global model-key lists for each test and restores the saved ones
 * afterwards, so a test that replaces them stays isolated. Message boxes go through
 * ScopedMessageBoxHook, so a refusal is recorded instead of waiting for a click.
 */
#include "selectSaveDataPacket.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DialogClosing.h"

#include <functional>

#include "CaptureIndex.h"
#include "MessageBoxSeam.h"
#include "ProgramSettings.h"

namespace {

using Ui = Ui_selectSaveDataPacket;

// The model-key lists of the program settings, put back after each test.
class OpenDialog : public ::testing::Test {
 protected:
  // The saved copies are taken in the member initializers, which run before the body's setLists
  // call. Taken later, they would hold the test lists, and the destructor would never restore the
  // program's own.
  OpenDialog()
      : savedVelkor(LidarType_Velkor),
        savedOldVelkor(LidarType_oldVelkor),
        savedKaldor(LidarType_Kaldor),
        savedRendal(LidarType_Rendal) {
    // LidarType_Gavrin is in both the Kaldor and the Rendal list. This lets the OK test show that
    // one model name gives family 0 under the Kaldor button and family 5 under the Rendal button.
    setLists({"LidarType_Vk16", "LidarType_Vk32"}, {"LidarType_OldVk"}, {"LidarType_Kaldor_v4_0", "LidarType_Gavrin"},
             {"LidarType_Rd1", "LidarType_Gavrin", "LidarType_Zentra"});
  }
  // Runs after every test, including one stopped by a failed ASSERT, so lists set by one test
  // never reach the next.
  ~OpenDialog() override { setLists(savedVelkor, savedOldVelkor, savedKaldor, savedRendal); }

  // Assigns all four globals together; the dialog reads them when initLidarTypeList sets up the
  // series buttons and the model combo.
  static void setLists(const QStringList& velkor, const QStringList& oldVelkor, const QStringList& kaldor,
                       const QStringList& rendal) {
    LidarType_Velkor = velkor;
    LidarType_oldVelkor = oldVelkor;
    LidarType_Kaldor = kaldor;
    LidarType_Rendal = rendal;
  }
  // As the playback bar opens it.
  static void open(selectSaveDataPacket& dialog) {
    dialog.setOpenMode();
    dialog.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Shown before the checks because QWidget::isVisible is false for every child of a hidden
    // window, and the series-button tests compare visibility.
    dialog.show();
    dialog.retranslateUi();
    // Runs again on each open(); the series test shows that a second call leaves a combo that
    // already has entries as it was.
    dialog.initLidarTypeList();
  }
  // Items in combo order, so comparing with a QStringList also checks order and duplicates.
  static QStringList comboItems(const selectSaveDataPacket& dialog) {
    QStringList items;
    for (int i = 0; i < dialog.ui.comboBox_LidarType->count(); ++i) items << dialog.ui.comboBox_LidarType->itemText(i);
    return items;
  }

  // Copies of the program's lists taken at construction and written back by the destructor.
  QStringList savedVelkor, savedOldVelkor, savedKaldor, savedRendal;
};

TEST_F(OpenDialog, OkWithPcapFillsTheRecordAndSendsCaptureType) {
  // The defaults are what an untouched form yields after open(), as the "Kaldor, default form"
  // case shows; each case overrides only the fields its fill changes.
  struct Expect {
    QString lidarType;
    int lidarFamily;
    bool isUse = false;
    std::string lidarIP = "192.168.1.200", destIP = "192.168.1.102";
    int dataPort = 2368, devPort = 2369;
    bool isUsePacketLen = false;
    int headLength = 42, dataLength = 1212, devLength = 1206;
  };
  struct Case {
    const char* name;
    std::function<void(Ui&)> fill;
    Expect expect;
  };
  // Clicks the series button before choosing the model because a series click refills the combo,
  // as ChoosingASeriesRefillsTheModelList shows. In the other order the chosen text would be lost.
  auto pick = [](QRadioButton* Ui::*series, const char* model) {
    return [series, model](Ui& ui) {
      (ui.*series)->click();
      ui.comboBox_LidarType->setCurrentText(model);
    };
  };
  Expect swapped{"LidarType_Rd1", 3};
  // The head of 46 plus the data length of 1258 makes 1304, the largest record the length check
  // allows, so this form is accepted without a box.
  swapped.isUsePacketLen = true, swapped.headLength = 46, swapped.dataLength = 1258, swapped.devLength = 1100;
  Expect filtered{"LidarType_Vk16", 1};
  // Velkor is the series checked on opening and Vk16 heads its list, hence family 1. The data port
  // text "abc" ends up as 0 in the record with no message, as the empty-box check below requires.
  filtered.isUse = true, filtered.lidarIP = "10.0.0.7", filtered.destIP = "10.0.0.1", filtered.dataPort = 0,
  filtered.devPort = 6000;

  const Case cases[] = {
      {"Kaldor, default form", pick(&Ui::radioButton_Kaldor, "LidarType_Kaldor_v4_0"), {"LidarType_Kaldor_v4_0", 0}},
      {"Gavrin under Rendal", pick(&Ui::radioButton_Rendal, "LidarType_Gavrin"), {"LidarType_Gavrin", 5}},
      {"Gavrin under Kaldor", pick(&Ui::radioButton_Kaldor, "LidarType_Gavrin"), {"LidarType_Gavrin", 0}},
      {"Velkor series", pick(&Ui::radioButton_Velkor, "LidarType_OldVk"), {"LidarType_OldVk", 1}},
      {"Zentra under Rendal", pick(&Ui::radioButton_Rendal, "LidarType_Zentra"), {"LidarType_Zentra", 4}},
      {"Zentra typed under Velkor",
       [](Ui& ui) {
         ui.radioButton_Velkor->click();
         // LidarType_Zentra is not in either Velkor list, so it is added by hand. Its expected
         // family 4 matches Zentra under Rendal, so here the family follows the model name rather
         // than the button.
         ui.comboBox_LidarType->addItem("LidarType_Zentra");
         ui.comboBox_LidarType->setCurrentText("LidarType_Zentra");
       },
       {"LidarType_Zentra", 4}},
      {"lengths: the middle rows' names are swapped",
       [](Ui& ui) {
         ui.radioButton_Rendal->click();
         // Turns on the packet-length fields; while the box is clear their texts are neither used
         // nor checked.
         ui.checkBox_isUsePacketLen->click();
         ui.lineEdit_HeadLength->setText("46");
         ui.lineEdit_DevLength->setText("1258");   // "Data Packet length:"
         ui.lineEdit_DataLength->setText("1100");  // "Dev Packet length:"
       },
       swapped},
      {"filter with a port that is not a number",
       [](Ui& ui) {
         ui.checkBox_isUse->click();
         ui.lineEdit_LidarIP->setText("10.0.0.7");
         ui.lineEdit_DestIP->setText("10.0.0.1");
         ui.lineEdit_DataPort->setText("abc");
         ui.lineEdit_DevPort->setText("6000");
       },
       filtered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog per case, so the clicks of an earlier case never carry over into the form.
    selectSaveDataPacket dialog;
    open(dialog);
    c.fill(dialog.ui);
    // The spies are attached after the fill, so they count only what the OK click emits.
    QSignalSpy sent(&dialog, &selectSaveDataPacket::SendSelectType);
    QSignalSpy cancelled(&dialog, &selectSaveDataPacket::sendCancel_Clicked);
    QStringList boxes;  // a refusal would otherwise wait for a click nobody gives
    // Answers every box at once with Ok and keeps its text; the check below prints any refusal
    // that appeared.
    ScopedMessageBoxHook hook([&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                                  QMessageBox::StandardButton) {
      boxes << text;
      return QMessageBox::Ok;
    });
    QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_EQ(sent.count(), 1);
    // The first argument is 0 for the Pcap page and 1 for the PCD page (see OkWithPcd...); the
    // second is 0 in both.
    EXPECT_EQ(sent.at(0).at(0).toInt(), 0);
    EXPECT_EQ(sent.at(0).at(1).toInt(), 0);
    EXPECT_EQ(cancelled.count(), 0);
    // Acceptance hides the dialog; a refused form stays shown.
    EXPECT_FALSE(dialog.isVisible());

    const LidarInitParam& p = dialog.mLidarInitParam;
    const Expect& e = c.expect;
    EXPECT_EQ(p.lidarType, e.lidarType);
    EXPECT_EQ(p.lidarFamily, e.lidarFamily);
    EXPECT_EQ(p.isUse, e.isUse);
    EXPECT_EQ(p.lidarIP, e.lidarIP);
    EXPECT_EQ(p.destIP, e.destIP);
    EXPECT_EQ(p.dataPort, e.dataPort);
    EXPECT_EQ(p.devPort, e.devPort);
    EXPECT_EQ(p.isUsePacketLen, e.isUsePacketLen);
    EXPECT_EQ(p.headLength, e.headLength);
    EXPECT_EQ(p.dataLength, e.dataLength);
    EXPECT_EQ(p.devLength, e.devLength);
    EXPECT_EQ(p.multicastIP, "226.1.1.102");  // not the dialog's

    // The capture reader takes the same choice.
    const capture::CaptureRules rules = capture::CaptureRules::fromInitParam(p);
    // The rules built from the record must agree field by field with what the dialog stored;
    // lidarType turns from QString into std::string.
    EXPECT_EQ(rules.lidarFamily, e.lidarFamily);
    EXPECT_EQ(rules.lidarType, e.lidarType.toStdString());
    EXPECT_EQ(rules.dataLength, e.dataLength);
    EXPECT_EQ(rules.devLength, e.devLength);
    EXPECT_EQ(rules.headLength, e.headLength);
    EXPECT_EQ(rules.dataPort, e.dataPort);
    EXPECT_EQ(rules.devPort, e.devPort);
  }
}

// Lengths that no packet of a capture can have are refused in the dialog, which stays open
// for a correction: each length alone, and the head with each packet, which follows it in a
// record of at most 1304 bytes. Unchecked, the same texts are not used and not checked.
TEST_F(OpenDialog, PacketLengthsThatCannotBeAreRefusedWithAMessage) {
  // One text covers every out-of-range field however many there are: the first row breaks all
  // three fields and still gets exactly one box.
  const QString eachAlone =
      "These packet lengths cannot be: the UDP head length must be a whole number from 0 to 1303, the data and "
      "device packet lengths whole numbers from 1 to 1304.";
  // Builds the sum message; for ("data", 1303, 1304) it ends "1303 + 1304 = 2607 bytes."
  const auto together = [](const char* packet, int head, int length) {
    return QString("These packet lengths cannot be: a packet follows the UDP head in a record of at most 1304 bytes, "
                   "but the head and the %1 packet length together are %2 + %3 = %4 bytes.")
        .arg(packet)
        .arg(head)
        .arg(length)
        .arg(head + length);
  };
  struct Row {
    const char* name;
    bool used;
    const char *head, *data, *dev;  // as typed: "UDP head length", "Data Packet length", "Dev Packet length"
    QString refusal;                // the one message, or none: accepted
  };
  // Worked sums: 43 + 1262 and 99 + 1206 both make 1305, one byte too long. 42 + 1262, 0 + 1304
  // and 1303 + 1 fill the 1304-byte record exactly and are accepted.
  const Row rows[] = {
      {"zero head, huge data, letters", true, "0", "99999", "abc", eachAlone},
      {"negative head", true, "-42", "1212", "1206", eachAlone},
      {"zero-length data", true, "42", "0", "1206", eachAlone},
      {"head as long as a record", true, "1304", "1212", "1206", eachAlone},
      {"each at its edge, together too long", true, "1303", "1304", "1", together("data", 1303, 1304)},
      {"data a byte past the record", true, "43", "1262", "1206", together("data", 43, 1262)},
      {"device a byte past the record", true, "99", "1200", "1206", together("device", 99, 1206)},
      {"head and data fill the record", true, "42", "1262", "1262", {}},
      {"no head, whole-record packets", true, "0", "1304", "1304", {}},
      {"the longest head, one-byte packets", true, "1303", "1", "1", {}},
      {"unchecked", false, "-42", "99999", "abc", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty refusal marks a row that must be accepted.
    const bool accepted = row.refusal.isEmpty();
    std::vector<QString> boxes;
    ScopedMessageBoxHook hook([&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                                  QMessageBox::StandardButton) {
      boxes.push_back(text);
      return QMessageBox::Ok;
    });
    selectSaveDataPacket dialog;
    open(dialog);
    // Only checked rows turn the box on; the unchecked row's texts, all out of range, must pass
    // untouched.
    if (row.used) dialog.ui.checkBox_isUsePacketLen->click();
    dialog.ui.lineEdit_HeadLength->setText(row.head);
    dialog.ui.lineEdit_DevLength->setText(row.data);  // the middle rows' names are swapped
    dialog.ui.lineEdit_DataLength->setText(row.dev);
    QSignalSpy sent(&dialog, &selectSaveDataPacket::SendSelectType);
    QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
    // Refused rows send nothing and keep the dialog shown; accepted rows send once and hide it.
    EXPECT_EQ(sent.count(), accepted ? 1 : 0);
    EXPECT_EQ(dialog.isVisible(), !accepted);
    if (accepted) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // Exactly one box per refused row, even when several fields are at fault.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], row.refusal);
    }
  }
}

TEST_F(OpenDialog, OkWithPcdSendsDirectoryTypeAndKeepsTheRecord) {
  selectSaveDataPacket dialog;
  open(dialog);
  dialog.ui.radioButton_Kaldor->click();
  dialog.ui.checkBox_isUse->click();
  // Choosing PCD switches the stacked widget to its second page, index 1.
  dialog.ui.radioButton_PCD->click();
  EXPECT_EQ(dialog.ui.stackedWidget->currentIndex(), 1);
  QSignalSpy sent(&dialog, &selectSaveDataPacket::SendSelectType);
  QSignalSpy cancelled(&dialog, &selectSaveDataPacket::sendCancel_Clicked);
  QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(0).toInt(), 1);
  EXPECT_EQ(sent.at(0).at(1).toInt(), 0);
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_FALSE(dialog.isVisible());
  // Kaldor and the filter box were set on the Pcap page, yet the record carries LidarType_Ulmeth
  // and isUse false, so those choices are not taken on the PCD path.
  EXPECT_EQ(dialog.mLidarInitParam.lidarType, "LidarType_Ulmeth");
  EXPECT_FALSE(dialog.mLidarInitParam.isUse);

  // Clicking Pcap, even after the dialog has closed, brings back the first page.
  dialog.ui.radioButton_Pcap->click();
  EXPECT_EQ(dialog.ui.stackedWidget->currentIndex(), 0);
}

TEST_F(OpenDialog, SeriesButtonsFollowTheConfiguredModelLists) {
  struct Case {
    const char* name;
    QStringList velkor, oldVelkor, kaldor, rendal;
    bool velkorShown, kaldorShown, rendalShown;
    QRadioButton* Ui::*checked;
    QStringList combo;
  };
  // Worked from the rows: Velkor shows when either Velkor list has entries, and then it wins.
  // Without Velkor, Rendal wins over Kaldor. With no lists, no button shows, Velkor is still
  // checked and the combo is empty. The Velkor combo lists the current models before the old ones.
  const Case cases[] = {
      {"only Rendal", {}, {}, {}, {"LidarType_Rd1", "LidarType_Rd2"}, false, false, true, &Ui::radioButton_Rendal,
       {"LidarType_Rd1", "LidarType_Rd2"}},
      {"all three: Velkor wins", {"LidarType_Vk16"}, {"LidarType_OldVk"}, {"LidarType_K"}, {"LidarType_R"}, true, true,
       true, &Ui::radioButton_Velkor, {"LidarType_Vk16", "LidarType_OldVk"}},
      {"only the old Velkor list", {}, {"LidarType_OldVk"}, {}, {}, true, false, false, &Ui::radioButton_Velkor,
       {"LidarType_OldVk"}},
      {"Kaldor and Rendal: Rendal wins", {}, {}, {"LidarType_K"}, {"LidarType_R"}, false, true, true,
       &Ui::radioButton_Rendal, {"LidarType_R"}},
      {"none", {}, {}, {}, {}, false, false, false, &Ui::radioButton_Velkor, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are set before the dialog is built, since the fill inside open() reads them.
    setLists(c.velkor, c.oldVelkor, c.kaldor, c.rendal);
    selectSaveDataPacket dialog;
    open(dialog);
    EXPECT_EQ(dialog.ui.radioButton_Velkor->isVisible(), c.velkorShown);
    EXPECT_EQ(dialog.ui.radioButton_Kaldor->isVisible(), c.kaldorShown);
    EXPECT_EQ(dialog.ui.radioButton_Rendal->isVisible(), c.rendalShown);
    EXPECT_TRUE((dialog.ui.*c.checked)->isChecked());
    EXPECT_EQ(comboItems(dialog), c.combo);

    // A second fill of a combo with entries changes nothing, even with other lists.
    if (c.combo.isEmpty()) continue;
    // These lists differ from every case's, so any refill would show in the combo or in the
    // checked button.
    setLists({"LidarType_New"}, {}, {"LidarType_New"}, {});
    dialog.initLidarTypeList();
    EXPECT_EQ(comboItems(dialog), c.combo);
    EXPECT_TRUE((dialog.ui.*c.checked)->isChecked());
  }
}

TEST_F(OpenDialog, ChoosingASeriesRefillsTheModelList) {
  selectSaveDataPacket dialog;
  open(dialog);
  struct Case {
    QRadioButton* Ui::*series;
    QStringList combo;
  };
  const Case cases[] = {
      {&Ui::radioButton_Kaldor, {"LidarType_Kaldor_v4_0", "LidarType_Gavrin"}},
      {&Ui::radioButton_Rendal, {"LidarType_Rd1", "LidarType_Gavrin", "LidarType_Zentra"}},
      {&Ui::radioButton_Velkor, {"LidarType_Vk16", "LidarType_Vk32", "LidarType_OldVk"}},
  };
  // Each click replaces the combo's items with that series' lists rather than adding to them;
  // Velkor again joins both Velkor lists.
  for (const Case& c : cases) {
    (dialog.ui.*c.series)->click();
    EXPECT_EQ(comboItems(dialog), c.combo);
  }
  dialog.onSeriesRadioToggled(false);  // switching off changes nothing
  EXPECT_EQ(comboItems(dialog), cases[2].combo);
  dialog.onSeriesRadioToggled(true);  // no sending button: no series
  // Called directly, with no button as the sender, the slot empties the combo instead of leaving
  // Velkor's items.
  EXPECT_TRUE(comboItems(dialog).isEmpty());
}

TEST_F(OpenDialog, FormStateAndEveryWayOfClosing) {
  selectSaveDataPacket dialog;
  // The spy is attached before the first open(), so every closing that follows is counted.
  QSignalSpy cancelled(&dialog, &selectSaveDataPacket::sendCancel_Clicked);
  open(dialog);

  // Opening texts only.
  EXPECT_TRUE(dialog.ui.label_SavePcap->isHidden());
  // In open mode the two saving labels are hidden and the two opening labels and the packet group
  // are shown.
  EXPECT_TRUE(dialog.ui.label_SavePCD->isHidden());
  EXPECT_TRUE(dialog.ui.label_OpenPcap->isVisible());
  EXPECT_TRUE(dialog.ui.label_OpenPCD->isVisible());
  EXPECT_TRUE(dialog.ui.gBx_PacketParam->isVisible());

  // "Filtering" switches the address group; it starts enabled with the box clear.
  EXPECT_TRUE(dialog.ui.groupBox_2->isEnabled());
  EXPECT_FALSE(dialog.ui.checkBox_isUse->isChecked());
  dialog.ui.checkBox_isUse->click();
  // The first click checks the box and the group stays enabled; the second clears it and disables
  // the group. The enabled group with a clear box therefore lasts only until the first toggle.
  EXPECT_TRUE(dialog.ui.groupBox_2->isEnabled());
  dialog.ui.checkBox_isUse->click();
  EXPECT_FALSE(dialog.ui.groupBox_2->isEnabled());
  dialog.ui.checkBox_isUse->click();
  EXPECT_TRUE(dialog.ui.groupBox_2->isEnabled());

  // Entries survive the playback bar's retranslation on every opening.
  dialog.ui.lineEdit_HeadLength->setText("50");
  dialog.ui.lineEdit_LidarIP->setText("10.1.1.1");

  // Reopens through open() between the ways of closing, so retranslateUi runs several times before
  // the entries below are checked.
  expectEachCloseSignalsOnce(dialog, dialog.ui.pushButton_Cencel, cancelled, [&] { open(dialog); });
  EXPECT_EQ(dialog.ui.lineEdit_HeadLength->text(), "50");
  EXPECT_EQ(dialog.ui.lineEdit_LidarIP->text(), "10.1.1.1");
  // After those retranslations the Pcap button's text reads "Pcap".
  EXPECT_EQ(dialog.ui.radioButton_Pcap->text(), "Pcap");

  EXPECT_NE(dialog.findChild<QLabel*>("labelTitleName_2"), nullptr);
  EXPECT_TRUE(dialog.ui.widget_title->labelTitleName->text().contains("Select Open Packet Type"));
  EXPECT_TRUE(dialog.ui.widget_title->pushButtonClose->isCheckable());
  EXPECT_EQ(dialog.size(), QSize(800, 526));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  // Without WA_QuitOnClose, closing this dialog never counts toward ending the application when
  // its last window closes.
  EXPECT_FALSE(dialog.testAttribute(Qt::WA_QuitOnClose));
}

}  // namespace
