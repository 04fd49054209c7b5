#pragma once

// The private-property schema: the model file "EDOPropSchema.zeb" of the projects folder,
// whose first database holds one table per element type (named by the type's code) with
// the type's private properties. One copy serves every model of the process: the first
// call loads it and later calls answer the kept database.

#include <memory>
#include <string>

namespace zeb {
class IZEBDatabase;
}

namespace mxt::MXTEDOPropExprParserIntf {

// Loads the schema from fileName on the first call (raising the engine's error when the
// file cannot be read; the next call tries again) and answers its first database; nil
// when the model has none.
std::shared_ptr<zeb::IZEBDatabase> LoadPropSchema(const std::string& fileName);
// Drops the kept schema (program end, tests).
void ReleasePropSchema();

}  // namespace mxt::MXTEDOPropExprParserIntf
