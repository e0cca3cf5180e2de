/*
 * A dialog for point filters: seven rows of enable, minimum and maximum, and a table with one
 * check box per channel. Channels are grouped in runs of mGroupSize, and each group's box sits in
 * the first row of its run. The channel boxes hold the real state; group boxes and mGroupChecked
 * are recomputed from them after select-all, parity or a single click, while clicking a group box
 * copies its state down to its channels. buildChannelTable must create every box before
 * setChannelCountAndEcho or placeGroupBoxes touch them. OK checks the ranges, packs them with the
 * channel flags and emits the result.
 */
#include "FiltrationData.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>
#include <utility>

#include "DialogFrame.h"
#include "MessageBoxSeam.h"
#include "ProgramSettings.h"

namespace {
// Column 0 holds a per-row holder widget for group boxes, column 1 the channel box, and column 2 a
// read-only number item.
constexpr int kGroupColumn = 0;
constexpr int kChannelColumn = 1;
constexpr int kNumberColumn = 2;
constexpr int kFirstEchoRow = 5;  // rows 5-9 read "Echo 0" to "Echo 4" on echo models
constexpr int kEchoRows = 5;

constexpr const char* kHeaderStyle =
    "QHeaderView::section { background-color: rgb(1, 20, 45); color: rgb(240, 240, 240); border: none; }";
constexpr const char* kTableStyle =
    "QTableWidget { background-color: rgb(1, 20, 45); color: rgb(240, 240, 240); }"
    "QTableWidget::item { color: white; background-color: rgb(1, 20, 45); "
    "border: 3px solid #002060; padding: 5px; }"
    "QTableWidget::item:alternate { background-color: #323232; }";
}  // namespace

FiltrationData::FiltrationData(QWidget* parent) : MyWidget(parent) {
  registerFiltrationDataInitParam();
  ui.setupUi(this);
  DialogFrame::prepareWindow(this);
  connect(ui.pushButton_OK, SIGNAL(clicked()), this, SLOT(onOK_Clicked()));
  connect(ui.pushButton_Cencel, SIGNAL(clicked()), this, SLOT(onCancel_Clicked()));
  connect(ui.widget_title->pushButtonClose, SIGNAL(clicked()), this, SLOT(onCancel_Clicked()));
  connect(ui.checkBox_SelectAll, SIGNAL(clicked()), this, SLOT(Checkstate()));
  connect(ui.pushButton_toggleselection, SIGNAL(clicked()), this, SLOT(Parity()));
  DialogFrame::applyButtonStyling(this);
  buildChannelTable();
}

FiltrationData::~FiltrationData() {
  // Boxes placed in the table die with it: the table keeps raw pointers to its cell widgets
  // and would touch a box deleted under it. Only the boxes out of the table are ours to delete.
  for (QCheckBox*& box : mChannelBoxes)
    if (box && !box->parent()) delete std::exchange(box, nullptr);
  for (QCheckBox*& box : mGroupBoxes)
    if (box && !box->parent()) delete std::exchange(box, nullptr);
}

// An index outside the arrays gives null instead of reading past their end.
QCheckBox* FiltrationData::channelBox(int channel) const {
  return channel >= 0 && channel < kMaxChannels ? mChannelBoxes[channel] : nullptr;
}

QCheckBox* FiltrationData::groupBox(int group) const {
  return group >= 0 && group < kMaxGroups ? mGroupBoxes[group] : nullptr;
}

void FiltrationData::buildChannelTable() {
  // Every box starts checked, so the first Select All click clears every channel and the first
  // Parity click checks the even groups.
  mSelectAllState = false;
  mParityState = false;
  QTableWidget* table = ui.tableWidget_laserselection;
  table->setColumnCount(3);
  table->setRowCount(kMaxChannels);
  table->verticalHeader()->hide();
  table->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("Channel")});
  table->setSelectionBehavior(QAbstractItemView::SelectItems);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);

  for (int i = 0; i < kMaxChannels; ++i) {
    auto* box = new QCheckBox();
    box->setChecked(true);
    box->setObjectName(QString::number(i));
    connect(box, SIGNAL(clicked()), this, SLOT(On42CheckBoxChange()));
    mChannelBoxes[i] = box;

    // Every row gets an empty holder, but only the first row of each group receives a group box;
    // this keeps the group column aligned.
    auto* holder = new QWidget();
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    mGroupHolders[i] = holder;

    table->setCellWidget(i, kGroupColumn, holder);
    table->setCellWidget(i, kChannelColumn, box);
    auto* number = new QTableWidgetItem(QString::number(i));
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(i, kNumberColumn, number);
  }
  // Created once and moved between rows when the grouping changes.
  for (int g = 0; g < kMaxGroups; ++g) {
    auto* box = new QCheckBox(QString::number(g));
    box->setObjectName(QString::number(g));
    // The handler reads the group number back from objectName, which is set to g just above.
    connect(box, SIGNAL(clicked()), this, SLOT(OnCheckBoxChange_42()));
    mGroupBoxes[g] = box;
  }

  // The non-echo path checks every channel and every group box for the initial state.
  setChannelCountAndEcho(mChannelCount, false);
  ui.checkBox_SelectAll->setChecked(true);
  table->setStyleSheet(QString::fromLatin1(kTableStyle));
  table->show();
}

void FiltrationData::setHeaderStyles() {
  const QString style = QString::fromLatin1(kHeaderStyle);
  ui.tableWidget_laserselection->horizontalHeader()->setStyleSheet(style);
  ui.tableWidget_laserselection->verticalHeader()->setStyleSheet(style);
}

int FiltrationData::groupCount() const { return (mChannelCount + mGroupSize - 1) / mGroupSize; }

void FiltrationData::setChannelCountAndEcho(int channelCount, bool echoRows) {
  // The count and grouping come from the driver; keep them inside the table and the 64 group
  // boxes whatever they are.
  mChannelCount = std::clamp(channelCount, 0, kMaxChannels);
  // This keeps the number of groups within kMaxGroups. Example: with 64 group boxes, 65 channels
  // need (65+63)/64 = 2 per group, which gives 33 groups.
  const int fewestPerGroup = (mChannelCount + kMaxGroups - 1) / kMaxGroups;
  mGroupSize = std::max({1, mChannelsPerGroup, fewestPerGroup});
  // Written back, so the group size can only grow from one call to the next and never shrinks.
  mChannelsPerGroup = mGroupSize;

  QTableWidget* table = ui.tableWidget_laserselection;
  if (!echoRows) {
    mGroupChecked.fill(1);
    for (int i = 0; i < mChannelCount; ++i) mChannelBoxes[i]->setChecked(true);
    for (int r = kFirstEchoRow; r < kFirstEchoRow + kEchoRows; ++r)
      table->item(r, kNumberColumn)->setText(QString::number(r));
  } else {
    // Echo mode clears every channel, then checks only rows 5 to 9 and marks only group 1.
    mGroupChecked.fill(0);
    for (int i = 0; i < mChannelCount; ++i) mChannelBoxes[i]->setChecked(false);
    for (int r = kFirstEchoRow; r < kFirstEchoRow + kEchoRows; ++r) {
      mGroupChecked[1] = 1;
      mChannelBoxes[r]->setChecked(true);
      table->item(r, kNumberColumn)->setText(QStringLiteral("Echo %1").arg(r - kFirstEchoRow));
    }
  }
  for (int g = 0; g < kMaxGroups; ++g) mGroupBoxes[g]->setChecked(mGroupChecked[g] == 1);

  // The group column is hidden for a model key containing "Brenik". Rows beyond the channel count
  // are hidden rather than removed, so their boxes stay alive.
  table->setColumnHidden(kGroupColumn, currentLidarType.contains(QLatin1String("Brenik")));
  for (int r = 0; r < kMaxChannels; ++r) table->setRowHidden(r, r >= mChannelCount);
  placeGroupBoxes();
  setHeaderStyles();
}

void FiltrationData::placeGroupBoxes() {
  const int groups = groupCount();
  for (int g = 0; g < kMaxGroups; ++g) {
    QCheckBox* box = mGroupBoxes[g];
    if (g < groups) {
      // Example: with a group size of 2, group 3 goes into the holder of row 6.
      QWidget* holder = mGroupHolders[g * mGroupSize];
      if (box->parentWidget() != holder) holder->layout()->addWidget(box);
      box->show();
    } else if (box->parentWidget()) {
      box->hide();
      box->setParent(nullptr);  // still ours; the destructor deletes it
    }
  }
}

void FiltrationData::recomputeGroups() {
  const int groups = groupCount();
  for (int g = 0; g < groups; ++g) {
    const int first = g * mGroupSize;
    // The last group may be shorter. With 10 channels in groups of 4, the groups are 0-3, 4-7 and
    // 8-9.
    const int end = std::min(first + mGroupSize, mChannelCount);
    bool all = true;
    for (int i = first; i < end && all; ++i) all = mChannelBoxes[i]->isChecked();
    mGroupBoxes[g]->setChecked(all);
    mGroupChecked[g] = all ? 1 : 0;
  }
}

void FiltrationData::onOK_Clicked() {
  struct RangeRow {
    QCheckBox* enabled;
    QDoubleSpinBox* minimum;
    QDoubleSpinBox* maximum;
    // Said when the minimum is above the maximum; null where such a pair has a meaning of
    // its own (the horizontal window may wrap through 0 degrees).
    const char* emptyRangeMessage;
  };
  // Record order: horizontal angle, vertical angle, distance, intensity, x, y, z.
  const std::array<RangeRow, 7> rows{{
      {ui.cBx_H_Angle, ui.dSBx_min_H_Angle, ui.dSBx_max_H_Angle, nullptr},
      {ui.cBx_V_Angle, ui.dSBx_min_V_Angle, ui.dSBx_max_V_Angle, "The V_AngleMin must be less than the V_AngleMax"},
      {ui.cBx_Distance, ui.dSBx_min_Distance, ui.dSBx_max_Distance, "The DistanceMin must be less than the DistanceMax"},
      {ui.cBx_Intensity, ui.dSBx_min_Intensity, ui.dSBx_max_Intensity,
       "The IntensityMin must be less than the IntensityMax"},
      {ui.cBx_X, ui.dSBx_min_X, ui.dSBx_max_X, "The xMin must be less than the xMax"},
      {ui.cBx_Y, ui.dSBx_min_Y, ui.dSBx_max_Y, "The yMin must be less than the yMax"},
      {ui.cBx_Z, ui.dSBx_min_Z, ui.dSBx_max_Z, "The zMin must be less than the zMax"},
  }};
  // Such a pair passes no point at all: the view would go empty without a word.
  for (const RangeRow& row : rows) {
    // The horizontal row has a null message and is never checked here. The first bad pair stops OK
    // with nothing emitted.
    if (row.emptyRangeMessage && row.enabled->isChecked() && row.minimum->value() > row.maximum->value()) {
      // Over this dialog, which stays on top: a box without a parent would open behind it.
      messageBoxInformation(this, QString::fromLatin1(DialogFrame::kWarringTitle),
                            QString::fromLatin1(row.emptyRangeMessage), QMessageBox::Ok);
      return;
    }
  }
  FiltrationDataInitParam param;
  // Row k fills slots 2k (minimum) and 2k+1 (maximum); distance, for example, goes to slots 4 and
  // 5. A disabled row puts filterOffValue() in both slots.
  float* pairs = param.pairs();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const bool on = rows[k].enabled->isChecked();
    pairs[2 * k] = on ? static_cast<float>(rows[k].minimum->value()) : filterOffValue();
    pairs[2 * k + 1] = on ? static_cast<float>(rows[k].maximum->value()) : filterOffValue();
  }
  // Flags are sent for all kMaxChannels boxes. Hidden rows keep whatever state they had, since
  // select-all and parity touch only the first mChannelCount channels.
  for (int i = 0; i < kMaxChannels; ++i) param.ChannelFlags[i] = mChannelBoxes[i]->isChecked() ? 1 : 0;
  mFiltrationParam = param;
  // The dialog stays open after OK; only Cancel and the close button close it.
  emit sendFiltrationDataParamSignal(mFiltrationParam);
}

void FiltrationData::onCancel_Clicked() { close(); }

void FiltrationData::Checkstate() {
  // Applies the stored state and then flips it, so repeated clicks alternate between clearing and
  // checking every channel.
  for (int i = 0; i < mChannelCount; ++i) mChannelBoxes[i]->setChecked(mSelectAllState);
  mSelectAllState = !mSelectAllState;
  recomputeGroups();
}

void FiltrationData::Parity() {
  for (int i = 0; i < mChannelCount; ++i) {
    // Example: with a group size of 2, the first call checks channels 0, 1, 4, 5 and so on, and
    // the next call checks 2, 3, 6, 7 and so on.
    const bool oddGroup = (i / mGroupSize) % 2 == 1;
    mChannelBoxes[i]->setChecked(mParityState ? oddGroup : !oddGroup);
  }
  mParityState = !mParityState;
  recomputeGroups();
}

void FiltrationData::On42CheckBoxChange() { recomputeGroups(); }

void FiltrationData::OnCheckBoxChange_42() {
  auto* box = qobject_cast<QCheckBox*>(sender());
  if (!box) return;
  bool ok = false;
  const int g = box->objectName().toInt(&ok);
  // A name that is not a number, or a group past groupCount, changes nothing.
  if (!ok || g < 0 || g >= groupCount()) return;
  const bool checked = box->isChecked();
  const int first = g * mGroupSize;
  const int end = std::min(first + mGroupSize, mChannelCount);
  for (int i = first; i < end; ++i) mChannelBoxes[i]->setChecked(checked);
  // Unlike the channel handlers, this sets the group's flag directly instead of calling
  // recomputeGroups.
  mGroupChecked[g] = checked ? 1 : 0;
}
