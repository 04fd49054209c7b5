#pragma once

// What the identify states call to turn CAD objects into model elements. The identification
// itself (which elements come of which lines and texts) belongs to the CAD identification
// library, which installs its makers here at start-up; this library only starts it and wraps
// its result into one undo step. Without an installed maker nothing can be identified, and
// the callers say so to the user instead of pretending to have identified something.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "geom/vector2d.h"

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXT2008Project;

// One run of an identifier: reads the drawing of the project's current floor inside the box
// (world millimetres) and creates the elements it finds in the project's model. Raises on
// failure; what it created before the failure stays.
class IMXTCADIdentifier {
 public:
  virtual ~IMXTCADIdentifier() = default;
  virtual void IdentifyInRange(const geom::THVNVector2d& boxMin, const geom::THVNVector2d& boxMax,
                               std::int32_t option, const std::string& text) = 0;
  // Identifies over the whole floor; false (nothing done) for an identifier that can only
  // identify in a range.
  virtual bool AutoIdentify(std::int32_t option, const std::string& text) {
    (void)option;
    (void)text;
    return false;
  }
};
using TMXTCADIdentifierPtr = std::unique_ptr<IMXTCADIdentifier>;

// Makes the identifier of an identify kind (0..127) for a view and a project; nil when it has
// none for that kind.
using TMXTCADIdentifierMaker = std::function<TMXTCADIdentifierPtr(
    std::int32_t kind, view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project)>;
// Makes a schedule-table identifier for a view and a project; nil when it cannot.
using TMXTCADTableIdentifierMaker = std::function<TMXTCADIdentifierPtr(
    view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project)>;

// Range identification by identify kind.
class TMXTIdentifyCADOpter {
 public:
  static void SetIdentifierMaker(TMXTCADIdentifierMaker maker);
  // Creates the identifier of the kind and runs its range identification in the box; false
  // (nothing done) when no identifier of that kind is installed. The identifier's exceptions
  // pass through.
  static bool IdentifyInRange(view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project,
                              std::int32_t option, const std::string& text,
                              const geom::THVNVector2d& boxMin, const geom::THVNVector2d& boxMax,
                              std::int32_t kind);
  // Creates the identifier of the kind and runs its identification over the whole floor;
  // false (nothing done) when no identifier of that kind can. Exceptions pass through.
  static bool AutoIdentify(view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project,
                           std::int32_t option, const std::string& text, std::int32_t kind);
};

// Where the door and window schedule's identifier is made: the identification library
// installs its maker at start-up.
class TMXTCADHoleTableIdentifierMaker {
 public:
  static void SetMaker(TMXTCADTableIdentifierMaker maker);
  // Nil while no identifier is installed.
  static TMXTCADIdentifierPtr Create(view::scene::IMXTEdoEditorService* editor,
                                     TMXT2008Project* project);
};

// Where the column schedule's identifier is made, installed like the one above.
class TMXTCADColumnTableIdentifierMaker {
 public:
  static void SetMaker(TMXTCADTableIdentifierMaker maker);
  static TMXTCADIdentifierPtr Create(view::scene::IMXTEdoEditorService* editor,
                                     TMXT2008Project* project);
};

}  // namespace mxt
