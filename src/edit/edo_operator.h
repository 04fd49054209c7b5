#pragma once

// Element operators of the editing layer.
//
// TMXTRoomOperator answers which rooms have an edge assigned to an element: a room's face
// shape keeps, per edge, the ids of the elements that bound it along that edge. Walls, columns
// and parapets ask when they change or go (the program installs the operator as their room
// collector), and reassigning an element re-points the room edges that named it.

#include <vector>

namespace zeb {
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;
class TMXTRoomEDO;

class TMXTRoomOperator {
 public:
  // Appends every room one of whose edges names the element, each room once. allRooms: the
  // rooms of table (the model's ElementDrawObj table; nil: the element's own) whose outline is
  // not apart from the element's; otherwise the rooms the box tree finds in the element's plan
  // box (its own box with useOwnBox), whatever their height. An element whose row is still
  // being written bounds nothing.
  static void CollectRoomsOfEDO(TMXTElementDrawObj* edo, zeb::IZEBTable* table, bool allRooms,
                                bool useOwnBox, std::vector<TMXTRoomEDO*>& rooms);
  // Makes CollectRoomsOfEDO the collector walls, columns and parapets ask (their first mode
  // is allRooms, their second useOwnBox).
  static void InstallRoomCollector();
};

}  // namespace mxt
