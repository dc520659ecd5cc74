#include <kestrel/platform/ui/Clipbrd.h>

#include <kestrel/platform/ui/Application.h>

#include <QClipboard>
#include <QGuiApplication>

namespace kes {

void SetClipboardText(const std::string& Text) {
  Application();
  QGuiApplication::clipboard()->setText(QString::fromStdString(Text));
}

std::string ClipboardText() {
  Application();
  return QGuiApplication::clipboard()->text().toStdString();
}

} // namespace kes
