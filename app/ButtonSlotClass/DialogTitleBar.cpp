/*
 * Builds the bar as one row: an expanding spacer, the centred rich-text title, a second spacer,
 * and a column with the close button above an empty label. The title text and point size are kept
 * in members and rendered together through DialogFrame::titleHtml, so either setter redraws the
 * label. Dragging happens only when setDragsWindow(true) was called: a left press stores the
 * cursor's offset from the window's frame corner, each move keeps that offset, and the release
 * ends the drag.
 */
#include "DialogTitleBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "DialogFrame.h"

DialogTitleBar::DialogTitleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("widget_title"));
  setFixedHeight(kHeight);
  setStyleSheet(QString::fromLatin1(DialogFrame::kTitleBarStyle));
  setAttribute(Qt::WA_StyledBackground, true);  // a plain QWidget paints its sheet only so

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 4, 0);
  // The two expanding spacers share the free width, so the title stays centred in the space left
  // of the close-button column.
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  labelTitleName = new QLabel(this);
  labelTitleName->setObjectName(QStringLiteral("labelTitleName"));
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPointSize(11);
  labelTitleName->setFont(font);
  labelTitleName->setAlignment(Qt::AlignCenter);
  labelTitleName->setTextFormat(Qt::RichText);
  // A rich-text label takes the moves of a drag that starts on it: the title would not drag.
  labelTitleName->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(labelTitleName);

  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  auto* stack = new QVBoxLayout();
  stack->setSpacing(0);
  pushButtonClose = new QPushButton(this);
  pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
  pushButtonClose->setFixedSize(28, 28);
  pushButtonClose->setIcon(QIcon(QString::fromUtf8(DialogFrame::kCloseIconPath)));
  pushButtonClose->setStyleSheet(QString::fromLatin1(DialogFrame::kCloseButtonFormStyle));
  stack->addWidget(pushButtonClose);
  label = new QLabel(this);
  label->setObjectName(QStringLiteral("label"));
  // Passes mouse events through to the bar, so a press on the empty label below the close button
  // can also start a drag.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(label);
  row->addLayout(stack);

  updateTitleLabel();
}

void DialogTitleBar::setTitleText(const QString& title) {
  mTitle = title;
  updateTitleLabel();
}

void DialogTitleBar::setTitlePointSize(int pointSize) {
  mPointSize = pointSize;
  updateTitleLabel();
}

void DialogTitleBar::updateTitleLabel() {
  labelTitleName->setText(DialogFrame::titleHtml(mTitle, mPointSize));
}

void DialogTitleBar::mousePressEvent(QMouseEvent* event) {
  if (!mDragsWindow || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);  // ignored: a MyWidget window drags itself
    return;
  }
  // Example: a press at (500, 300) on a window whose frame starts at (400, 280) gives an offset of
  // (100, 20), and a move to (520, 310) places the window at (420, 290).
  mDragOffset = event->globalPos() - window()->frameGeometry().topLeft();
  mDragging = true;
  event->accept();
}

void DialogTitleBar::mouseMoveEvent(QMouseEvent* event) {
  // Only a drag that began with a press here moves the window: never from an older press.
  if (!mDragsWindow || !mDragging || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  window()->move(event->globalPos() - mDragOffset);
  event->accept();
}

void DialogTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  // The drag ends only once the left button is no longer held, so releasing another button in the
  // middle of a drag does not stop it.
  if (!(event->buttons() & Qt::LeftButton)) mDragging = false;
  QWidget::mouseReleaseEvent(event);
}
