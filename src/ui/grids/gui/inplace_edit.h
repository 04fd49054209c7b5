#pragma once

// The grid's text editor: a line edit whose length limit counts the bytes the text takes
// once stored as 8-bit (GBK) text, so a Chinese character counts two.

#include <QLineEdit>
#include <QValidator>

namespace grids {

class TGbkLengthValidator : public QValidator {
 public:
  explicit TGbkLengthValidator(int maxBytes, QObject* parent = nullptr)
      : QValidator(parent), FMaxBytes(maxBytes) {}
  State validate(QString& input, int& pos) const override;

 private:
  int FMaxBytes;
};

class TGridInplaceEdit : public QLineEdit {
 public:
  explicit TGridInplaceEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  // 0 lifts the limit.
  void SetMaxGbkBytes(int bytes);
  int MaxGbkBytes() const { return FMaxBytes; }

 private:
  int FMaxBytes = 0;
};

}  // namespace grids
