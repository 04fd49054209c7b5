#pragma once

// Pieces of the attached-element list that places a room definition's finishes: the
// outlines of the ceilings hung under each slab over the room, and the thinning of the
// shared error list after rejected finishes, which touches only the list's own messages.

#include <string>
#include <vector>

#include "geom/polygon.h"

namespace mxt {

class TMXTCheckEDOErrList;

namespace MXTAttachedEDOs {

inline constexpr char kMsgCeilingNeedsSlab[] = "天棚必须布置到板上";

// The ceiling outlines under one slab: the slab's overlap with the room when it covers more
// than 4 mm², cleaned of slivers (below 20), one outline per outer polygon with the holes
// that lie in it.
std::vector<geom::THVNMultiPolygon2d> CeilingOutlines(const geom::THVNMultiPolygon2d& slab,
                                                      const geom::THVNMultiPolygon2d& room);

// After a room finish was rejected: drops the last message when it is one of the list's own
// (at or after firstOwn) and does not name a virtual wall; overlap messages stay when the room
// has few edges (fewer than 50). Messages of other elements are never touched.
void ThinRejectedMessages(TMXTCheckEDOErrList& errors, int firstOwn, bool fewEdges);
// After the list's messages are flushed: drops its own overlap messages about skirtings.
void DropSkirtingOverlapMessages(TMXTCheckEDOErrList& errors, int firstOwn);

}  // namespace MXTAttachedEDOs

}  // namespace mxt
