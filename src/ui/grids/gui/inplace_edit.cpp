#include "ui/grids/gui/inplace_edit.h"

#include <algorithm>
#include <string>

#include "base/encoding.h"

namespace grids {

QValidator::State TGbkLengthValidator::validate(QString& input, int& pos) const {
  if (FMaxBytes <= 0) return Acceptable;
  const std::string text = input.toStdString();
  if (base::GbkLength(text) <= static_cast<std::size_t>(FMaxBytes)) return Acceptable;
  // Typing or pasting past the limit keeps what fits rather than refusing all of it.
  input = QString::fromStdString(base::TruncateGbk(text, static_cast<std::size_t>(FMaxBytes)));
  pos = std::min(pos, static_cast<int>(input.size()));
  return Acceptable;
}

void TGridInplaceEdit::SetMaxGbkBytes(int bytes) {
  FMaxBytes = std::max(0, bytes);
  setValidator(FMaxBytes > 0 ? new TGbkLengthValidator(FMaxBytes, this) : nullptr);
}

}  // namespace grids
