#pragma once

// Element operators of the editing layer.
//
// TMXTModifyEDONameOperator gives drawn elements another element definition (possibly of
// another element type): each element is replaced by a new one of the target element that
// keeps the old drawing, its sub-elements and, when asked, its own property values; a
// composite element is re-pointed in place. Refused elements stay untouched and out of the
// result; the reasons are collected and shown once at the end.
//
// TMXTRoomOperator answers which rooms have an edge assigned to an element: a room's face
// shape keeps, per edge, the ids of the elements that bound it along that edge. Walls, columns
// and parapets ask when they change or go (the program installs the operator as their room
// collector), and reassigning an element re-points the room edges that named it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace view::scene {
class IMXTEdoEditorService;
}  // namespace view::scene

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTElementDrawObj;
class TMXTRoomEDO;

// The elements to reassign and the target element's id; on return the resulting elements (new
// ones or re-pointed composites) in processing order, refused ones left out.
struct TModifyEDOInfo {
  std::vector<TMXTElementDrawObj*> EDOs;
  std::int32_t ElementID = 0;
};

class TMXTModifyEDONameOperator {
 public:
  static constexpr char kBeddingKindMessage[] = "不能转化为不同种类垫层";
  static constexpr char kEaveKindMessage[] = "不能转化为不同种类挑檐";
  static constexpr char kEmptyComplexMessage[] = "不能转化为无子构件的复杂构件";

  // editorService: the view the elements are edited in (nil without one).
  TMXTModifyEDONameOperator(view::scene::IMXTEdoEditorService* editorService,
                            std::shared_ptr<zeb::IZEBModel> model);

  // Nothing happens for an empty list or a target the first element's element table lacks.
  // keepProps: the old element's own values go over; checkValid: a new element whose parent
  // check fails goes and the old one stays; showErrors: the messages of the run are shown
  // together at the end in the check message window.
  void Execute(TModifyEDOInfo& info, bool keepProps, bool rebuildRoomFinishes, bool checkValid,
               bool showErrors, bool redraw);

 private:
  view::scene::IMXTEdoEditorService* FEditorService = nullptr;
  std::shared_ptr<zeb::IZEBModel> FModel;
};

class TMXTRoomOperator {
 public:
  // Appends every room one of whose edges names the element, each room once. allRooms: the
  // rooms of table (the model's ElementDrawObj table; nil: the element's own) whose outline is
  // not apart from the element's; otherwise the rooms the box tree finds in the element's plan
  // box (its own box with useOwnBox) or in the box it had before its last change (a wall just
  // moved away still names its rooms), whatever their height. An element whose row is still
  // being written bounds nothing.
  static void CollectRoomsOfEDO(TMXTElementDrawObj* edo, zeb::IZEBTable* table, bool allRooms,
                                bool useOwnBox, std::vector<TMXTRoomEDO*>& rooms);
  // Makes CollectRoomsOfEDO the collector walls, columns and parapets ask (their first mode
  // is allRooms, their second useOwnBox).
  static void InstallRoomCollector();
};

}  // namespace mxt
