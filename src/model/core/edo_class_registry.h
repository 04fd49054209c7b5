#pragma once

// The element-type registry: which EDO class draws elements of a type id. The container,
// the data-access object and cloning build an EDO of the right class from an Element row
// through it.
//
// The registry is process-wide (classes, not model data) and keeps the first class
// registered for an id. It is filled by an explicit call at start-up (the element classes'
// library registers its classes in kEDOClassRegistrationOrder), before any model is opened,
// and only read afterwards.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "model/core/element_draw_obj.h"

namespace mxt {

// A class reference: its name and how to make a bare object of it.
struct TMXTEDOClass {
  std::string Name;
  std::function<std::unique_ptr<TMXTElementDrawObj>()> New;

  // Makes an object and runs its virtual constructor.
  std::unique_ptr<TMXTElementDrawObj> Create(TMXTElementDrawObj* parent,
                                             std::unique_ptr<TMXTShape> shape,
                                             std::shared_ptr<IPropValues> propValues) const;
};

namespace MXTElementDrawObj {

// The ids of the classes the element library registers, in registration order (types
// without a class, such as reinforcement rows and CAD kinds, are not among them).
inline constexpr std::array<int, 82> kEDOClassRegistrationOrder = {
    0,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 51, 52, 53, 54, 55, 56, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
    69, 70, 71, 72, 73, 74, 75, 81, 82, 83, 80, 84, 86, 85, 89, 88, 87, 78, 99};

template <class T>
TMXTEDOClass EDOClassOf(std::string name) {
  return {std::move(name), [] { return std::make_unique<T>(); }};
}

// Registers a class under a type id unless the id has one; answers the class kept.
const TMXTEDOClass* RegisterEDOClass(TMXTEDOClass edoClass, int typeID);
// The class drawing parametric elements (types 10, 11, 29 with parametric sub-element
// rows); the first registration wins.
const TMXTEDOClass* RegisterParamEDOClass(TMXTEDOClass edoClass, int typeID);
// Puts a class (nil: none) under a type id in place of the one it has and answers the
// one it had. Start-up never replaces a class; this is for a scope that stands a class in
// for a type for a while (a harness driving one element family alone) and must hand the
// registry back as it found it. A class answered for the id before the call is gone after
// the call that puts another in its place.
std::unique_ptr<TMXTEDOClass> ExchangeEDOClass(int typeID,
                                               std::unique_ptr<TMXTEDOClass> edoClass);
// The class registered for a type id, nil when none.
const TMXTEDOClass* EDOClassOfType(int typeID);
// The class for an Element row: for an element with parametric sub-elements the
// parametric class of its type (nil for other types); otherwise the type's class. nil
// when there is none; reading ElementTypeID of a row without it raises.
const TMXTEDOClass* GetEDOClass(const zeb::IZEBRecord& elementRow);

}  // namespace MXTElementDrawObj

}  // namespace mxt
