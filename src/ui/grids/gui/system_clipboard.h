#pragma once

// The system clipboard behind the grids' copy and paste: a payload goes into the clipboard's
// mime data under its format name ("ZEB_<database>_<table>" or a rule's own name), so another
// running copy of the program can paste it.

#include <map>
#include <string>
#include <vector>

#include "ui/grids/clipbrd_rule.h"

namespace grids {

class TZEBSystemClipboard : public IZEBClipboard {
 public:
  std::uint32_t RegisterFormat(const std::string& name) override;
  bool HasFormat(std::uint32_t format) const override;
  void SetData(std::uint32_t format, const std::string& bytes) override;
  std::size_t DataSize(std::uint32_t format) const override;
  std::string GetData(std::uint32_t format) const override;

 private:
  // The name of a registered number, "" for another.
  std::string NameOf(std::uint32_t format) const;
  std::vector<std::string> FNames;
};

}  // namespace grids
