#pragma once

// The shape reader: turns an element's "GeoData" blob back into its plan shape.
//
// A blob holds one shape record: a class-name header (u8 n, then n ASCII bytes) and the
// class's data (point_shape.h, line_shape.h). The class name selects a factory from a
// process-wide registry; the factory decides the class from the element's rows (so a line
// record of a wall of a parametric element may come back as that element's own kind of line
// shape), and the new shape, given the element's property values, reads its data.
//
// The registry is filled by MXTShape::RegisterShapeFactories at start-up and only read
// afterwards; a later registration of a name replaces the earlier one, so that the units of
// further shape kinds can take over a name with a factory that knows their classes. Names
// are looked up without regard to letter case (writers always write the exact names). A
// name that no factory takes reads as nil, the stream left just after the name.
//
// GeoData comes from the submitted party's project: a record that ends early or holds
// impossible data raises base::EReadError (never a crash, never an endless loop).

#include <memory>
#include <string>
#include <string_view>

#include "model/core/shape_intf.h"

namespace base {
class TStream;
}

namespace mxt {

class IPropValues;
class TMXTMultiPolygon2dEx;

class TAbstractShapeFactory {
 public:
  virtual ~TAbstractShapeFactory() = default;
  // A new, empty shape for the element of these property values (which may be nil).
  virtual std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const = 0;
};

// A point shape placing the element's section (the section object of its Element row:
// multipolygon and base point); no section and base point (0, 0) without one.
class TPointShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

// A line shape with the multipolygon of the element's section object as its section.
class TLineShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

struct TMXTShapeFactroy {
  // Reads one shape record at the stream's position; nil when no factory takes its class
  // name. Raises base::EReadError for a damaged record.
  static std::unique_ptr<TMXTShape> ReadShape(base::TStream& stream,
                                              std::shared_ptr<IPropValues> propValues);
};

namespace MXTShape {

void RegisterShapeFactory(std::string_view className,
                          std::shared_ptr<const TAbstractShapeFactory> factory);
// Every shape class of the element model: point and line shapes, face and roof faces,
// parametric slabs (read as faces), parametric walls and the fixed-3D beddings.
void RegisterShapeFactories();
// ReadShape over a blob's bytes.
std::unique_ptr<TMXTShape> ParseShape(std::string_view bytes,
                                      std::shared_ptr<IPropValues> propValues);
// The section object of the element of these property values: the user object of its
// Element row; nil without one.
const TMXTMultiPolygon2dEx* SectionObjectOf(const IPropValues* propValues);

}  // namespace MXTShape

}  // namespace mxt
