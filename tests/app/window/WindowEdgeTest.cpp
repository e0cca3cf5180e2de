// The restored window's edges and the windows it opens, as a user meets them on the private
// 1600 x 900 screen of this test program (WindowFitTest.cpp starts it): a drag in the resize
// band resizes, over the status row's link or the 3D view alike, and nothing else, and leaves
// nothing behind for the next drag, except on a control reaching into it, which keeps its
// click; every dialog and panel opens centred over the window (the settings panel also after
// its text widens), with the window as its owner for the window manager, and drags by its
// title, text included, by exactly the mouse's travel.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScreen>
#include <QtTest/QTest>

#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "DialogTitleBar.h"
#include "Halverd.h"
#include "HalverdPanels.h"
#include "MainWindowTestSupport.h"
#include "MyWidget.h"
#include "WindowMouse.h"
#include "newLumivar.h"
#include "ui_newLumivar.h"

using namespace mainwindow_test;

namespace {

// Restored from its start-up maximised state by its own button, then where a user had it.
void restoreTo(newLumivar* window, const QRect& geometry) {
  if (window->isMaximized()) QTest::mouseClick(window->form().pushButtonMax, Qt::LeftButton);
  QApplication::processEvents();
  window->setGeometry(geometry);
  QApplication::processEvents();
}

struct CameraPose {
  std::array<double, 3> position, focal, up;
  bool operator==(const CameraPose& o) const { return position == o.position && focal == o.focal && up == o.up; }
};

CameraPose cameraPose(pcl::visualization::PCLVisualizer* viewer) {
  vtkCamera* camera = viewer->getRendererCollection()->GetFirstRenderer()->GetActiveCamera();
  CameraPose pose;
  camera->GetPosition(pose.position.data());
  camera->GetFocalPoint(pose.focal.data());
  camera->GetViewUp(pose.up.data());
  return pose;
}

bool within(const QWidget* child, const QWidget* ancestor) {
  for (const QWidget* w = child; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

class WindowEdges : public WindowTest {};

// Each press in the band: the press-drag resizes the window by the drag and leaves the camera
// as it was; after it a drag in the 3D view leaves the window's size alone and a drag on the
// title moves the window without resizing it.
TEST_F(WindowEdges, EveryBandPressResizesOnlyAndLeavesNothingBehind) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Ui::newLumivar& ui = window->form();
  ASSERT_TRUE(ui.label_StatusBarShow_2->isVisible()) << "the link shows in this configuration";
  const QRect restored(80, 45, 1441, 716);
  struct Case {
    const char* where;
    std::function<QPoint()> press;  // window coordinates, in the band
    QWidget* under;                 // what the press lands on
  };
  const Case cases[] = {
      {"bottom-right corner over the link", [&] { return QPoint(window->width() - 2, window->height() - 2); },
       ui.label_StatusBarShow_2},
      {"right band where the link ends",
       [&] {
         const QPoint link = ui.label_StatusBarShow_2->mapTo(window.get(), ui.label_StatusBarShow_2->rect().center());
         return QPoint(window->width() - 3, link.y());
       },
       ui.label_StatusBarShow_2},
      {"right band over the 3D view",
       [&] {
         const QPoint view = ui.screen->mapTo(window.get(), ui.screen->rect().center());
         return QPoint(window->width() - 3, view.y());
       },
       ui.screen},
  };
  WindowMouse mouse(window.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    restoreTo(window.get(), restored);
    ASSERT_FALSE(window->isMaximized());
    const QPoint at = window->mapToGlobal(c.press());
    mouse.move(at);  // the pointer on its way may show the play bar; the row is placed then
    const QPoint local = window->mapFromGlobal(at);
    ASSERT_TRUE(within(window->childAt(local), c.under))
        << "lands on " << (window->childAt(local) ? window->childAt(local)->objectName().toStdString() : "nothing");
    const CameraPose camera = cameraPose(viewer);

    mouse.press(at);
    mouse.move(at + QPoint(15, 20));
    mouse.move(at + QPoint(30, 40));
    mouse.release(at + QPoint(30, 40));
    EXPECT_EQ(window->size(), restored.size() + QSize(30, 40)) << "the band drag resizes";
    EXPECT_EQ(window->pos(), restored.topLeft());
    EXPECT_TRUE(cameraPose(viewer) == camera) << "the band drag turned the 3D view";

    const QSize resized = window->size();
    const QPoint view = ui.screen->rect().center();
    dragOverView(view - QPoint(40, 0), view + QPoint(40, 30));
    EXPECT_EQ(window->size(), resized) << "a drag in the 3D view resized the window";
    EXPECT_EQ(window->pos(), restored.topLeft());

    const QPoint title = ui.label_TitleShow->mapToGlobal(QPoint(5, 5));
    mouse.press(title);
    mouse.move(title + QPoint(10, 5));
    mouse.move(title + QPoint(20, 15));
    mouse.release(title + QPoint(20, 15));
    EXPECT_EQ(window->size(), resized) << "a drag on the title resized the window";
    EXPECT_EQ(window->pos(), restored.topLeft() + QPoint(20, 15)) << "a drag on the title moves the window";
  }
}

// The restored window drags by its title text, the middle of its title bar, by exactly the
// mouse's travel.
TEST_F(WindowEdges, TheWindowDragsByItsTitleText) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QRect restored(80, 45, 1441, 716);
  restoreTo(window.get(), restored);
  QLabel* text = window->form().labelTitleName;
  ASSERT_TRUE(text->isVisible());
  WindowMouse mouse(window.get());
  const QPoint at = text->mapToGlobal(text->rect().center());
  mouse.move(at);
  mouse.press(at);
  mouse.move(at + QPoint(15, 10));
  mouse.move(at + QPoint(30, 25));
  mouse.release(at + QPoint(30, 25));
  EXPECT_EQ(window->pos(), restored.topLeft() + QPoint(30, 25));
  EXPECT_EQ(window->size(), restored.size());
}

// The window the X server holds as the owner of `w` (its WM_TRANSIENT_FOR), 0 for none: what
// a window manager reads to keep a dialog above its window.
xcb_window_t ownerOnTheServer(QWidget* w) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return 0;
  }
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection, 0, static_cast<xcb_window_t>(w->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  xcb_window_t owner = 0;
  if (reply && xcb_get_property_value_length(reply) == sizeof(xcb_window_t))
    owner = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  xcb_disconnect(connection);
  return owner;
}

void clickButton(QAbstractButton* button) {
  if (button->isVisible())
    QTest::mouseClick(button, Qt::LeftButton);
  else
    button->click();  // the colour button is hidden at start-up
}

struct DialogCase {
  const char* name;
  QAbstractButton* button;
  std::function<QWidget*()> opened;  // what the button opens
};

// Every dialog and panel the window's buttons open.
std::vector<DialogCase> dialogCases(newLumivar* window) {
  Ui::newLumivar& ui = window->form();
  Halverd* glue = window->glue();
  const auto shown = [](const char* className) { return [className] { return shownWindow(className); }; };
  return {
      {"Lidar settings", ui.pBn_Setting, [glue] { return glue->settingWidget; }},
      {"About", ui.pushButtonAbout, [glue] { return glue->aboutWidget; }},
      {"BoxSelect Change Value", ui.pBn_BoxSelect, shown("BoxSelectChangeValue")},
      {"Lidar Type Selection", ui.pBn_Connect, shown("DeviceLookupConnection")},
      {"filter", ui.pBn_Filtration, shown("FiltrationData")},
      {"grid", ui.pBn_MeaGrid, shown("SetMeasurementGrid")},
      {"colour", ui.pBn_ColorPalette, shown("SetWidgetAndFontColor")},
      {"save type", ui.pBn_DataStorage, shown("SaveLidarDataTypeSelect")},
      {"open capture", ui.pBn_OpenPacket, shown("selectSaveDataPacket")},
  };
}

// Each dialog and panel, opened by its own button with the window restored away from the
// screen's corner, opens centred over the window, frameless, whole on the screen, owned by the
// window on the X server, and moves with a steady drag on its title.
TEST_F(WindowEdges, DialogsOpenCentredOverTheWindowAndOwnedByIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The box-select button opens the bounds dialog only with a box in force.
  window->setSelectionBox(unitSelectionBox());
  const QRect restored(240, 150, 1200, 700);
  for (const DialogCase& c : dialogCases(window.get())) {
    SCOPED_TRACE(c.name);
    restoreTo(window.get(), restored);
    clickButton(c.button);
    QWidget* dialog = c.opened();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    const QRect frame = dialog->frameGeometry();
    const QPoint offCentre = frame.center() - window->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 1)
        << "opens at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(frame));
    EXPECT_EQ(ownerOnTheServer(dialog), static_cast<xcb_window_t>(window->winId()))
        << "the window manager is not told the dialog belongs to the window";

    auto* bar = dialog->findChild<DialogTitleBar*>();
    ASSERT_NE(bar, nullptr);
    WindowMouse mouse(dialog);
    const QPoint grip = bar->mapToGlobal(QPoint(20, 20));
    const QPoint before = dialog->pos();
    mouse.press(grip);
    mouse.move(grip + QPoint(10, 5));
    mouse.move(grip + QPoint(30, 15));
    mouse.release(grip + QPoint(30, 15));
    EXPECT_EQ(dialog->pos(), before + QPoint(30, 15)) << "a drag on the title moves the dialog";
    dialog->close();
    QApplication::processEvents();
  }
}

// Each dialog and panel drags by its title text, the middle of the bar where a user grabs it,
// by exactly the mouse's travel, and every later drag starts from its own press: after a click
// on the text that moved nothing, a drag beside the text and another on it make no jump.
TEST_F(WindowEdges, DialogsDragByTheirTitleTextWithoutAJump) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->setSelectionBox(unitSelectionBox());
  restoreTo(window.get(), QRect(240, 150, 1200, 700));
  for (const DialogCase& c : dialogCases(window.get())) {
    SCOPED_TRACE(c.name);
    clickButton(c.button);
    QWidget* dialog = c.opened();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* bar = dialog->findChild<DialogTitleBar*>();
    ASSERT_NE(bar, nullptr);
    QLabel* text = bar->labelTitleName;
    ASSERT_TRUE(text->isVisible());
    // The label is as wide as its text: its centre is on the text.
    const auto onText = [text] { return text->mapToGlobal(text->rect().center()); };
    const auto besideText = [bar] { return bar->mapToGlobal(QPoint(20, 20)); };
    struct Drag {
      const char* what;
      std::function<QPoint()> from;
      QPoint travel;
    };
    const Drag drags[] = {
        {"on the title text", onText, {40, 25}},
        {"a click on the title text", onText, {0, 0}},
        {"beside the title text", besideText, {-30, 10}},
        {"on the title text again", onText, {-15, -35}},
    };
    WindowMouse mouse(dialog);
    for (const Drag& d : drags) {
      SCOPED_TRACE(d.what);
      const QPoint before = dialog->pos();
      const QPoint at = d.from();
      mouse.move(at);
      mouse.press(at);
      mouse.move(at + d.travel / 2);
      mouse.move(at + d.travel);
      mouse.release(at + d.travel);
      EXPECT_EQ(dialog->pos(), before + d.travel) << "the dialog moves by the mouse's travel";
    }
    dialog->close();
    QApplication::processEvents();
  }
}

// The click area of a check box, or the whole of any other button.
QRect clickArea(QAbstractButton* control) {
  auto* box = qobject_cast<QCheckBox*>(control);
  if (!box) return control->rect();
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  option.icon = box->icon();
  option.iconSize = box->iconSize();
  return box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
}

// A press on the last pixels of a control that reach into the resize band is the control's:
// the "Locked" box at the tool bar's right end toggles, a dialog's close button closes the
// dialog, and no window changes size.
TEST_F(WindowEdges, ControlsReachingIntoTheBandTakeTheirPresses) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Ui::newLumivar& ui = window->form();
  restoreTo(window.get(), QRect(80, 45, 1441, 716));
  const auto dialogOpenedBy = [](QAbstractButton* button, const char* className) {
    return [button, className] {
      clickButton(button);
      return shownWindow(className);
    };
  };
  const auto closeButton = [](QWidget* top) -> QAbstractButton* {
    return top->findChild<DialogTitleBar*>()->pushButtonClose;
  };
  struct Case {
    const char* control;
    std::function<QWidget*()> open;  // the window the control is on, shown
    std::function<QAbstractButton*(QWidget*)> find;
    bool closesItsWindow;  // else it toggles
  };
  const Case cases[] = {
      {"Locked", [&] { return static_cast<QWidget*>(window.get()); },
       [&](QWidget*) -> QAbstractButton* { return ui.checkBox_MenuBarLocked; }, false},
      {"filter's close button", dialogOpenedBy(ui.pBn_Filtration, "FiltrationData"), closeButton, true},
      {"connection's close button", dialogOpenedBy(ui.pBn_Connect, "DeviceLookupConnection"), closeButton, true},
      {"grid's close button", dialogOpenedBy(ui.pBn_MeaGrid, "SetMeasurementGrid"), closeButton, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* top = c.open();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    QAbstractButton* control = c.find(top);
    ASSERT_TRUE(control->isVisible());
    const QRect area = clickArea(control);
    const QPoint edge = control->mapTo(top, QPoint(area.right(), area.center().y()));
    ASSERT_GT(edge.x(), top->width() - MyWidget::kResizeBand) << "the control's edge is in the band";
    const bool wasChecked = control->isChecked();
    const QSize size = top->size();

    WindowMouse mouse(top);
    const QPoint at = top->mapToGlobal(edge);
    mouse.move(at);
    mouse.press(at);
    mouse.release(at);
    if (c.closesItsWindow) {
      EXPECT_FALSE(top->isVisible()) << "the close button closes its dialog";
    } else {
      EXPECT_NE(control->isChecked(), wasChecked) << "the box toggles";
      EXPECT_EQ(top->size(), size);
    }
  }
}

// "Lidar settings" opens centred on the size it is shown at, also the first time after a
// connection widened its text.
TEST_F(WindowEdges, SettingsPanelOpensCentredAfterItsTextWidens) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  HalverdSettingPanel* panel = window->glue()->settingWidget;
  restoreTo(window.get(), QRect(240, 150, 1200, 700));
  const auto openPanel = [&] {
    clickButton(window->form().pBn_Setting);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QApplication::processEvents();  // the layout settles with the text
  };
  openPanel();
  const int before = panel->width();
  panel->close();
  QApplication::processEvents();

  connectFakeUlmeth(23687, 23697);
  openPanel();
  ASSERT_GT(panel->width(), before) << "the connection widened the panel";
  const QPoint offCentre = panel->frameGeometry().center() - window->frameGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 1) << "off centre by " << offCentre.x() << "," << offCentre.y();
}

}  // namespace
