/*
 * Maps format numbers to mime type names and moves byte strings through Qt's clipboard.
 * RegisterFormat hands out the numbers, and the other calls turn a number back into its name
 * through NameOf. Reads of an unknown or absent format give 0 or an empty string, while SetData
 * throws.
 */
#include "ui/grids/gui/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/zeb_exception.h"

namespace grids {

namespace {

constexpr std::uint32_t kFirstFormat = 0xC000;

const QMimeData* Current() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

}  // namespace

std::uint32_t TZEBSystemClipboard::RegisterFormat(const std::string& name) {
  if (name.empty()) return 0;
  // A number is the name's position plus kFirstFormat: the third name gets 0xC002. Names must
  // therefore never be removed or reordered.
  for (std::size_t i = 0; i < FNames.size(); ++i)
    if (FNames[i] == name) return static_cast<std::uint32_t>(kFirstFormat + i);
  FNames.push_back(name);
  return static_cast<std::uint32_t>(kFirstFormat + FNames.size() - 1);
}

std::string TZEBSystemClipboard::NameOf(std::uint32_t format) const {
  // Below kFirstFormat this subtraction wraps round, so the next line tests the format itself too.
  const std::uint32_t index = format - kFirstFormat;
  return format >= kFirstFormat && index < FNames.size() ? FNames[index] : std::string();
}

bool TZEBSystemClipboard::HasFormat(std::uint32_t format) const {
  const std::string name = NameOf(format);
  const QMimeData* data = Current();
  return !name.empty() && data && data->hasFormat(QString::fromStdString(name));
}

void TZEBSystemClipboard::SetData(std::uint32_t format, const std::string& bytes) {
  const std::string name = NameOf(format);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (name.empty() || !clipboard) throw zeb::EZEBException("剪切板格式非法", -1);
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(name),
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // This replaces the whole clipboard content, so one format is held at a time.
  clipboard->setMimeData(data);  // the clipboard owns it
}

std::size_t TZEBSystemClipboard::DataSize(std::uint32_t format) const {
  // HasFormat also makes sure that Current() is not null below.
  if (!HasFormat(format)) return 0;
  return static_cast<std::size_t>(Current()->data(QString::fromStdString(NameOf(format))).size());
}

std::string TZEBSystemClipboard::GetData(std::uint32_t format) const {
  if (!HasFormat(format)) return {};
  const QByteArray bytes = Current()->data(QString::fromStdString(NameOf(format)));
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace grids
