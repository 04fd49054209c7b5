#pragma once

// Conversions between our UTF-8 texts and Qt's strings, for the GUI code only.

#include <QString>
#include <string>
#include <string_view>

namespace orva {

inline QString ToQ(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQ(const QString& text) {
  return text.toStdString();
}

}  // namespace orva
