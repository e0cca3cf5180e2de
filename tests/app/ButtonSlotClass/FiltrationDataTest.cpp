/*
 * Drives the FiltrationData dialog through its widgets and checks the FiltrationDataInitParam
 * record it emits on OK. The tests cover the default record, the seven min/max range pairs and
 * their bound check, the channel, group, select-all and toggle controls, channel counts and echo
 * rows, clamping of outside values, and reuse of the check boxes across relayouts. The fixture
 * clears currentLidarType and shows a fresh dialog for each test, because the model name changes
 * the table's columns. Sent records come from a QSignalSpy on sendFiltrationDataParamSignal, and
 * warning boxes are read through a MessageRecorder.
 */
#include "FiltrationData.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MessageRecorder.h"
#include "ProgramSettings.h"

namespace {

// This is the bit pattern the record holds for a range value that is switched off. It is compared
// bit for bit through bitsOf rather than as a float.
constexpr std::uint32_t kOffBits = 0xFFC00000u;

std::uint32_t bitsOf(float f) {
  std::uint32_t bits;
  // memcpy reads the float's bytes as an integer without a pointer cast.
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

class FilterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    currentLidarType.clear();
    // Shown so that visibility checks and mouse clicks act on real, laid-out widgets.
    dialog.show();
  }

  // Clicks OK and returns the record the signal carried.
  FiltrationDataInitParam pressOk() {
    // The spy must exist before the click. If the count is not 1, the expectation fails and a
    // default record is returned.
    QSignalSpy spy(&dialog, &FiltrationData::sendFiltrationDataParamSignal);
    QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    if (spy.count() != 1) return {};
    return spy.at(0).at(0).value<FiltrationDataInitParam>();
  }
  // As a user's click (toggle, then clicked()), also for rows scrolled out of view.
  void click(QAbstractButton* button) { button->click(); }
  QTableWidget* table() { return dialog.ui.tableWidget_laserselection; }
  // Channels whose box is checked, below `limit`.
  std::vector<int> checkedChannels(int limit = FiltrationData::kMaxChannels) {
    std::vector<int> on;
    for (int i = 0; i < limit; ++i)
      if (dialog.channelBox(i)->isChecked()) on.push_back(i);
    return on;
  }
  // Group box shown in column 0 of a row, if any.
  QCheckBox* groupBoxInRow(int row) {
    // Column 0 holds a container widget. Only its direct, non-hidden check boxes count, so a row
    // whose box is hidden reports no group box.
    QWidget* holder = table()->cellWidget(row, 0);
    if (!holder) return nullptr;
    for (QCheckBox* box : holder->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
      if (!box->isHidden()) return box;
    return nullptr;
  }

  FiltrationData dialog;
};

TEST_F(FilterDialog, DefaultOkSendsAllRangesOffAndAllChannelsOn) {
  const FiltrationDataInitParam sent = pressOk();
  // The 14 values are seven min/max pairs in the row order H_Angle, V_Angle, Distance, Intensity,
  // X, Y, Z.
  for (int k = 0; k < 14; ++k) EXPECT_EQ(bitsOf(sent.pairs()[k]), kOffBits) << "value " << k;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(sent.ChannelFlags[i], 1) << "channel " << i;
  // The sent record matches lastParam byte for byte and also matches a default-constructed record,
  // so OK on an untouched dialog sends exactly the defaults.
  EXPECT_EQ(std::memcmp(&sent, &dialog.lastParam(), sizeof sent), 0);
  const FiltrationDataInitParam defaults;
  EXPECT_EQ(std::memcmp(&sent, &defaults, sizeof sent), 0);
  EXPECT_TRUE(dialog.isVisible());  // OK leaves the dialog open
}

// One range switched on at a time lands in its own pair, everything else stays off.
TEST_F(FilterDialog, EachRangeFillsItsOwnPair) {
  struct Case {
    const char* row;
    bool setValues;
    double minimum, maximum;
  };
  // Distance keeps its spin boxes' starting values, so 0 and 1000 are expected to be those
  // defaults.
  const Case cases[] = {
      {"H_Angle", true, -45.25, 90.5},  {"V_Angle", true, -15, 15},
      {"Distance", false, 0, 1000},     // untouched spin boxes
      {"Intensity", true, 10, 200},     {"X", true, -12.5, 12.5},
      {"Y", true, -9000, 9000},         {"Z", true, -3, 3},
  };
  for (int k = 0; k < 7; ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.row);
    auto* enabled = dialog.findChild<QCheckBox*>(QStringLiteral("cBx_%1").arg(c.row));
    auto* minimum = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("dSBx_min_%1").arg(c.row));
    auto* maximum = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("dSBx_max_%1").arg(c.row));
    ASSERT_TRUE(enabled && minimum && maximum);
    if (c.setValues) {
      minimum->setValue(c.minimum);
      maximum->setValue(c.maximum);
    }
    enabled->setChecked(true);
    const FiltrationDataInitParam sent = pressOk();
    // Unchecking right after OK leaves only the current case's pair switched on in its record.
    enabled->setChecked(false);
    for (int j = 0; j < 7; ++j) {
      if (j == k) {
        // Pair j sits at pairs()[2j] and pairs()[2j+1]. For example, Intensity (k = 3) lands at
        // indices 6 and 7.
        EXPECT_FLOAT_EQ(sent.pairs()[2 * j], static_cast<float>(c.minimum));
        EXPECT_FLOAT_EQ(sent.pairs()[2 * j + 1], static_cast<float>(c.maximum));
      } else {
        EXPECT_EQ(bitsOf(sent.pairs()[2 * j]), kOffBits) << "pair " << j;
        EXPECT_EQ(bitsOf(sent.pairs()[2 * j + 1]), kOffBits) << "pair " << j;
      }
    }
  }
}

// A minimum above its maximum passes no point: OK refuses it, says which pair, and sends
// nothing; the horizontal window keeps such a pair (it runs through 0 degrees). Equal bounds
// are one value, which passes.
TEST_F(FilterDialog, AMinimumAboveItsMaximumIsRefusedWhereItEmptiesTheView) {
  struct Case {
    const char* row;
    double minimum, maximum;
    const char* warning;  // null: sent
  };
  // H_Angle 300 to 60 is sent, because the horizontal window may run through 0 degrees. Distance 7
  // to 7 shows that equal bounds are accepted.
  const Case cases[] = {
      {"H_Angle", 300, 60, nullptr},
      {"V_Angle", 10, -10, "The V_AngleMin must be less than the V_AngleMax"},
      {"Distance", 50, 5, "The DistanceMin must be less than the DistanceMax"},
      {"Intensity", 200, 100, "The IntensityMin must be less than the IntensityMax"},
      {"X", 1, -1, "The xMin must be less than the xMax"},
      {"Y", 0.5, 0.25, "The yMin must be less than the yMax"},
      {"Z", 3, -3, "The zMin must be less than the zMax"},
      {"Distance", 7, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.minimum) + " " + std::to_string(c.maximum));
    auto* enabled = dialog.findChild<QCheckBox*>(QStringLiteral("cBx_%1").arg(c.row));
    auto* minimum = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("dSBx_min_%1").arg(c.row));
    auto* maximum = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("dSBx_max_%1").arg(c.row));
    ASSERT_TRUE(enabled && minimum && maximum);
    minimum->setValue(c.minimum);
    maximum->setValue(c.maximum);
    // Clicking near the left edge hits the indicator, not a point past the text.
    const QPoint onTheBox(6, enabled->height() / 2);  // a wide box's middle may be past its text
    QTest::mouseClick(enabled, Qt::LeftButton, {}, onTheBox);
    ASSERT_TRUE(enabled->isChecked());

    MessageRecorder boxes;
    QSignalSpy sent(&dialog, &FiltrationData::sendFiltrationDataParamSignal);
    QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
    if (c.warning) {
      EXPECT_EQ(sent.count(), 0) << "nothing reaches the driver";
      // Exactly one box is recorded, and its kind and text must match the message for that row.
      EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("warring|") + c.warning});
      EXPECT_EQ(minimum->value(), c.minimum) << "the values stay for the user to correct";
      EXPECT_EQ(maximum->value(), c.maximum);
    } else {
      EXPECT_EQ(sent.count(), 1);
      EXPECT_TRUE(boxes.shown.isEmpty());
    }
    // Switched off, the pair is not looked at.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, onTheBox);
    sent.clear();
    QTest::mouseClick(dialog.ui.pushButton_OK, Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);
  }
}

TEST_F(FilterDialog, ChannelBoxesDriveTheirGroupBox) {
  // With four channels per group, channel 11 belongs to group 2 (channels 8–11). Unchecking it
  // clears only that group's box.
  click(dialog.channelBox(11));  // last channel of group 2
  EXPECT_FALSE(dialog.groupBox(2)->isChecked());
  EXPECT_TRUE(dialog.groupBox(1)->isChecked());
  EXPECT_TRUE(dialog.groupBox(3)->isChecked());
  click(dialog.channelBox(11));
  EXPECT_TRUE(dialog.groupBox(2)->isChecked());

  click(dialog.groupBox(3));  // a group box switches its four channels
  FiltrationDataInitParam sent = pressOk();
  // Group 3 covers channels 12 to 15, so only those four are sent as 0.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(sent.ChannelFlags[i], i >= 12 && i < 16 ? 0 : 1) << i;
  click(dialog.groupBox(3));
  sent = pressOk();
  for (int i = 12; i < 16; ++i) EXPECT_EQ(sent.ChannelFlags[i], 1) << i;
}

TEST_F(FilterDialog, SelectAllAndSwitchSelectionAlternate) {
  std::vector<int> all, even, odd;
  for (int i = 0; i < 256; ++i) {
    all.push_back(i);
    ((i / 4) % 2 == 0 ? even : odd).push_back(i);
  }
  struct Step {
    QAbstractButton* button;
    const std::vector<int>* expected;
  };
  const std::vector<int> none;
  // Toggle selection after select-all gives the even groups, and each further press swaps to the
  // other half.
  const Step steps[] = {
      {dialog.ui.checkBox_SelectAll, &none},  // starts checked: the first click clears
      {dialog.ui.checkBox_SelectAll, &all},
      {dialog.ui.pushButton_toggleselection, &even},
      {dialog.ui.pushButton_toggleselection, &odd},
      {dialog.ui.pushButton_toggleselection, &even},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    click(step.button);
    EXPECT_EQ(checkedChannels(), *step.expected);
    for (int g = 0; g < 64; ++g) {
      // Here the four channels of a group always move together, so a group's box must match its
      // first channel.
      const bool on = dialog.channelBox(g * 4)->isChecked();
      EXPECT_EQ(dialog.groupBox(g)->isChecked(), on) << "group " << g;
    }
  }
}

TEST_F(FilterDialog, FewerChannelsHideRowsAndKeepTheRestInTheRecord) {
  // Channel 40 is unchecked before the count shrinks to 32. Its hidden row keeps that state, and
  // the record still carries 0 at index 40.
  click(dialog.channelBox(40));  // beyond the coming channel count: keeps its state
  dialog.mChannelsPerGroup = 4;
  dialog.setChannelCountAndEcho(32, false);
  for (int r = 0; r < 256; ++r) {
    EXPECT_EQ(table()->isRowHidden(r), r >= 32) << r;
    if (r < 32) {
      QCheckBox* group = groupBoxInRow(r);
      // With four channels per group, a group box appears only in rows 0, 4, 8 and so on, labelled
      // with its group index.
      if (r % 4 == 0) {
        ASSERT_NE(group, nullptr) << r;
        EXPECT_EQ(group, dialog.groupBox(r / 4));
        EXPECT_EQ(group->text(), QString::number(r / 4));
      } else {
        EXPECT_EQ(group, nullptr) << r;
      }
    }
  }
  const FiltrationDataInitParam sent = pressOk();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(sent.ChannelFlags[i], i == 40 ? 0 : 1) << i;

  // Select-all starts checked, so this click clears the channels. Only the 32 shown are cleared,
  // and channel 32 stays checked.
  click(dialog.ui.checkBox_SelectAll);  // select none touches only the 32 shown channels
  EXPECT_TRUE(checkedChannels(32).empty());
  EXPECT_TRUE(dialog.channelBox(32)->isChecked());
}

TEST_F(FilterDialog, EchoRowsAndBack) {
  // In echo mode on 16 channels, rows 5–9 are relabelled Echo 0 to Echo 4. Only those rows end up
  // checked, and only group 1's box is on.
  dialog.setChannelCountAndEcho(16, true);
  EXPECT_EQ(checkedChannels(16), (std::vector<int>{5, 6, 7, 8, 9}));
  for (int g = 0; g < 4; ++g) EXPECT_EQ(dialog.groupBox(g)->isChecked(), g == 1) << g;
  for (int r = 0; r < 16; ++r) {
    const QString expected = r >= 5 && r <= 9 ? QStringLiteral("Echo %1").arg(r - 5) : QString::number(r);
    EXPECT_EQ(table()->item(r, 2)->text(), expected);
  }

  dialog.setChannelCountAndEcho(16, false);
  EXPECT_EQ(checkedChannels(16).size(), 16u);
  for (int r = 5; r <= 9; ++r) EXPECT_EQ(table()->item(r, 2)->text(), QString::number(r));
}

TEST_F(FilterDialog, ModelNameWithBrenikHidesTheGroupColumn) {
  // A model name containing Brenik hides column 0 with the group boxes. Another name shows it
  // again at the next setChannelCountAndEcho.
  currentLidarType = QStringLiteral("LidarType_Brenik64");
  dialog.setChannelCountAndEcho(64, false);
  EXPECT_TRUE(table()->isColumnHidden(0));
  currentLidarType = QStringLiteral("LidarType_Kaldor_v4_0");
  dialog.setChannelCountAndEcho(64, false);
  EXPECT_FALSE(table()->isColumnHidden(0));
}

// Counts and groupings from outside never divide by zero, run past the 256 channels or need
// more than 64 group boxes; a partial last group covers only the channels shown.
TEST_F(FilterDialog, OutOfRangeCountsAndGroupingsAreClamped) {
  struct Case {
    int perGroup, count;
    int groupSize, shownRows, groups;
  };
  // Each case gives the expected group size, shown rows and group boxes. {4, 30} makes 8 groups,
  // the last holding channels 28 and 29. {1, 256} would need 256 boxes, so the size falls back to
  // 4. {-3, 10} becomes 1 per group with 10 boxes, and {1000, 20} gives one group.
  const Case cases[] = {
      {0, 256, 4, 256, 64},   // no channels per group
      {4, -1, 4, 0, 0},       // negative count
      {4, 300, 4, 256, 64},   // more than the table holds
      {1, 256, 4, 256, 64},   // would need 256 group boxes
      {1, 32, 1, 32, 32},
      {4, 30, 4, 30, 8},      // last group: channels 28 and 29 only
      {-3, 10, 1, 10, 10},
      {1000, 20, 1000, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "per group " << c.perGroup << ", count " << c.count);
    dialog.mChannelsPerGroup = c.perGroup;
    dialog.setChannelCountAndEcho(c.count, false);
    EXPECT_EQ(dialog.groupSize(), c.groupSize);
    int shown = 0, groups = 0;
    for (int r = 0; r < 256; ++r) {
      if (table()->isRowHidden(r)) continue;
      ++shown;
      if (groupBoxInRow(r)) ++groups;
    }
    EXPECT_EQ(shown, c.shownRows);
    EXPECT_EQ(groups, c.groups);

    // Every control still works on the clamped layout.
    click(dialog.ui.pushButton_toggleselection);
    click(dialog.ui.checkBox_SelectAll);
    click(dialog.ui.checkBox_SelectAll);
    if (c.groups > 0) {
      QCheckBox* last = dialog.groupBox(c.groups - 1);
      click(last);
      EXPECT_FALSE(last->isChecked());
      // Clicking the last group clears only its shown channels. For example, with {4, 30}, group 7
      // starts at 28: channels 28 and 29 go off while 30 to 255 stay checked.
      for (int i = (c.groups - 1) * c.groupSize; i < 256; ++i)
        EXPECT_EQ(dialog.channelBox(i)->isChecked(), i >= std::max(c.shownRows, 0)) << i;
    }
    pressOk();
    // Restores 256 channels at four per group, so each case starts from the same layout.
    dialog.mChannelsPerGroup = 4;
    dialog.setChannelCountAndEcho(256, false);
  }
}

TEST_F(FilterDialog, RelayoutReusesTheSameCheckBoxes) {
  // A QPointer goes null if its box is deleted, including by a deferred deletion that
  // processEvents runs.
  std::vector<QPointer<QCheckBox>> groups;
  for (int g = 0; g < 64; ++g) groups.emplace_back(dialog.groupBox(g));
  const int boxes = dialog.findChildren<QCheckBox*>().size();
  const int counts[][2] = {{8, 64}, {2, 16}, {4, 256}, {16, 128}, {4, 256}};
  for (const auto& layout : counts) {
    dialog.mChannelsPerGroup = layout[0];
    dialog.setChannelCountAndEcho(layout[1], layout[1] == 16);
    QApplication::processEvents();  // let deferred deletions run
  }
  for (int g = 0; g < 64; ++g) {
    ASSERT_FALSE(groups[g].isNull()) << g;
    EXPECT_EQ(groups[g].data(), dialog.groupBox(g));
  }
  // The total number of check boxes is unchanged, so no boxes are created or left behind across
  // the relayouts.
  EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), boxes);
}

}  // namespace
