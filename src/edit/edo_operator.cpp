#include "edit/edo_operator.h"

#include "model/elements/room_element.h"

namespace mxt {

void TMXTRoomOperator::CollectRoomsOfEDO(TMXTElementDrawObj* edo, zeb::IZEBTable* table,
                                         bool allRooms, bool useOwnBox,
                                         std::vector<TMXTRoomEDO*>& rooms) {
  MXTRoomElements::CollectRoomsNamingEDOInTable(edo, table, rooms, allRooms, useOwnBox);
}

void TMXTRoomOperator::InstallRoomCollector() {
  MXTRoomElements::SetRoomCollector(
      [](TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int mode1, int mode2) {
        CollectRoomsOfEDO(edo, nullptr, mode1 != 0, mode2 != 0, rooms);
      });
}

}  // namespace mxt
