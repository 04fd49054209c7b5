/*
 * Hands out identifiers through three replaceable makers: one chosen by kind, one for hole tables
 * and one for column tables. Each maker is empty until its setter runs, and a later setter call
 * replaces it. The two kind-based calls make an identifier, run it once and destroy it on return,
 * while the table Create methods leave the run to their caller.
 */
#include "cad/cad_identifiers.h"

#include <utility>

namespace mxt {

namespace {

// GUI thread only, like the states that call them.
TMXTCADIdentifierMaker& IdentifierKindMaker() {
  // Built on first use, so a setter called while another source file's statics are initialised
  // still finds a constructed maker.
  static TMXTCADIdentifierMaker maker;
  return maker;
}

TMXTCADTableIdentifierMaker& IdentifierHoleTableMaker() {
  static TMXTCADTableIdentifierMaker maker;
  return maker;
}

TMXTCADTableIdentifierMaker& IdentifierColumnTableMaker() {
  static TMXTCADTableIdentifierMaker maker;
  return maker;
}

}  // namespace

void TMXTIdentifyCADOpter::SetIdentifierMaker(TMXTCADIdentifierMaker maker) {
  IdentifierKindMaker() = std::move(maker);
}

bool TMXTIdentifyCADOpter::IdentifyInRange(view::scene::IMXTEdoEditorService* editor,
                                           TMXT2008Project* project, std::int32_t option,
                                           const std::string& text,
                                           const geom::THVNVector2d& boxMin,
                                           const geom::THVNVector2d& boxMax, std::int32_t kind) {
  const auto& maker = IdentifierKindMaker();
  // The maker is tested first because calling an empty std::function throws
  // std::bad_function_call.
  TMXTCADIdentifierPtr identifier = maker ? maker(kind, editor, project) : nullptr;
  if (!identifier) return false;
  identifier->IdentifyInRange(boxMin, boxMax, option, text);
  // The identifier returns no result, so true says only that a run was made, even if it found
  // nothing.
  return true;
}

bool TMXTIdentifyCADOpter::AutoIdentify(view::scene::IMXTEdoEditorService* editor,
                                        TMXT2008Project* project, std::int32_t option,
                                        const std::string& text, std::int32_t kind) {
  const auto& maker = IdentifierKindMaker();
  TMXTCADIdentifierPtr identifier = maker ? maker(kind, editor, project) : nullptr;
  return identifier && identifier->AutoIdentify(option, text);
}

void TMXTCADHoleTableIdentifierMaker::SetMaker(TMXTCADTableIdentifierMaker maker) {
  IdentifierHoleTableMaker() = std::move(maker);
}

TMXTCADIdentifierPtr TMXTCADHoleTableIdentifierMaker::Create(
    view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
  const auto& maker = IdentifierHoleTableMaker();
  return maker ? maker(editor, project) : nullptr;
}

void TMXTCADColumnTableIdentifierMaker::SetMaker(TMXTCADTableIdentifierMaker maker) {
  IdentifierColumnTableMaker() = std::move(maker);
}

TMXTCADIdentifierPtr TMXTCADColumnTableIdentifierMaker::Create(
    view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
  const auto& maker = IdentifierColumnTableMaker();
  return maker ? maker(editor, project) : nullptr;
}

}  // namespace mxt
