/*
 * Routes information and warning boxes through one process-wide hook held in a function-local
 * static, falling back to the real QMessageBox calls when the hook is empty. setMessageBoxHook
 * swaps the hook and returns the old one, so a caller can put it back.
 */
#include "MessageBoxSeam.h"

namespace {
MessageBoxHook& currentHook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
  // Moving out first leaves the slot empty until the new hook is assigned.
  MessageBoxHook previous = std::move(currentHook());
  currentHook() = std::move(hook);
  return previous;
}

QMessageBox::StandardButton messageBoxInformation(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
  if (const MessageBoxHook& hook = currentHook()) return hook(parent, title, text, buttons, defaultButton);
  return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

void messageBoxWarning(QWidget* parent, const QString& title, const QString& text) {
  if (const MessageBoxHook& hook = currentHook()) {
    // The hook sees a single Ok button with no default, and its answer is discarded.
    hook(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    return;
  }
  QMessageBox::warning(parent, title, text);
}
