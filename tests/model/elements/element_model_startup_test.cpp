/*
 * Checks that element start-up fills the process-wide tables the model relies on and that
 * shut-down empties them again. One test walks the whole life cycle in order: initialise, look up
 * the class registered for each listed element type, confirm that no type in the registration
 * order lacks a class or has the plain one, then finalise. The lookups have to sit between the two
 * calls, because the registry, shape hooks, reference manager and schema lock are reached through
 * static functions and not through an object the test owns. Start-up and shut-down are each called
 * twice to show that repeating them does no harm.
 */
#include "model/elements/element_model_startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/exception.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_dao.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_startup.h"

namespace mxt::test {
namespace {

TEST(ElementModelStartup, RegistersClassesAndShapesAndReleasesAtTheEnd) {
  MXTElementModelStartup::Initialize();
  MXTElementModelStartup::Initialize();  // a second call changes nothing
  // Element start-up also brings up the core model start-up, which is never called directly here;
  // the flag is read again after Finalize to show that it goes down the same way.
  EXPECT_TRUE(MXTModelStartup::IsInitialized());
  // Only the absence of an exception matters here. The same call is made after Finalize, where it
  // has to throw, so the pair shows that the lock exists just between start-up and shut-down.
  EXPECT_NO_THROW(MXTPropValuesIntf::GetSchemaLock());
  // The generic kinds, walls, columns, openings, beams and slabs have their own classes; types
  // still without one (stairs) a plain one.
  for (auto [type, name] :
       std::vector<std::pair<int, const char*>>{{71, "TMXTCustomPointEDO"},
                                                {72, "TMXTCustomLineEDO"},
                                                {0, "TMXTWallEDO"},
                                                {86, "TMXTInsulatingWallUnitEDO"},
                                                {25, "TMXTColumnEDO"},
                                                {40, "TMXTExcavatedEarthEDO"},
                                                {41, "TMXTDitchEarthEDO"},
                                                {42, "TMXTPitEarthEDO"},
                                                {43, "TMXTExcavateEarthBackfillEDO"},
                                                {44, "TMXTDitchEarthBackfillEDO"},
                                                {45, "TMXTPitEarthBackfillEDO"},
                                                {46, "TMXTRoomBackfillEDO"},
                                                {87, "TMXTExcavatedEarthBackfillUnitEDO"},
                                                {88, "TMXTDitchEarthBackfillUnitEDO"},
                                                {89, "TMXTPitEarthBackfillUnitEDO"},
                                                {4, "TMXTDoorEDO"},
                                                {6, "TMXTDoorWinEDO"},
                                                {9, "TMXTRibbonOpeningEDO"},
                                                {15, "TMXTBeamEDO"},
                                                {16, "TMXTEmbedBeamEDO"},
                                                {47, "TMXTFDBeamEDO"},
                                                {19, "TMXTSlabEDO"},
                                                {21, "TMXTSpiralSlabEDO"},
                                                {24, "TMXTSlabHoleEDO"},
                                                {51, "TMXTStripFDEDO"},
                                                {52, "TMXTIsolatedFDEDO"},
                                                {54, "TMXTPileEDO"},
                                                {48, "TMXTRaftFDEDO"},
                                                {55, "TMXTBeddingEDO"},
                                                {56, "TMXTSumpEDO"},
                                                {84, "TMXTTrenchUnitEDO"},
                                                {36, "TMXTWallFaceFinishEDO"},
                                                {37, "TMXTDadoEDO"},
                                                {38, "TMXTSkirtEDO"},
                                                {33, "TMXTFloorFinishEDO"},
                                                {34, "TMXTCeilingEDO"},
                                                {35, "TMXTHungCeilingEDO"},
                                                {39, "TMXTIsolatedColumnFinishEDO"},
                                                {58, "TMXTFloorAreaEDO"},
                                                {62, "TMXTFootStepEDO"},
                                                {64, "TMXTEaveEDO"},
                                                {66, "TMXTBalconyEDO"},
                                                {67, "TMXTRoofEDO"},
                                                {68, "TMXTInsulatingLayerEDO"},
                                                {85, "TMXTStairWellEDO"},
                                                {10, "TMXTSwingWinEDO"},
                                                {11, "TMXTDormerEDO"},
                                                {12, "TMXTLintelEDO"},
                                                {13, "TMXTAlcoveEDO"},
                                                {14, "TMXTRooflightEDO"},
                                                {63, "TMXTPostCastStripEDO"},
                                                {69, "TMXTParapetEDO"},
                                                {70, "TMXTCopingEDO"},
                                                {78, "TMXTRegionEDO"},
                                                {99, "TMXTSizeMarkEDO"},
                                                {29, "TMXTStairEDO"}}) {
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
    // Stops on a null class because the next line dereferences it; the streamed type number tells
    // which row of the table failed.
    ASSERT_NE(edoClass, nullptr) << type;
    // A wrong name does not end the loop, so one run reports each mismatched type of the table.
    EXPECT_EQ(edoClass->Name, name);
  }
  // Every kind has a class of its own now: none is left to the plain stand-in.
  std::vector<int> plain;
  // Walks the registration order itself instead of the table above, so a type added there is
  // checked even if nobody extends the table. A type with no class counts as a failure just like
  // one with the plain class.
  for (int type : MXTElementDrawObj::kEDOClassRegistrationOrder)
    if (const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
        !edoClass || edoClass->Name == "TMXTPlainModelEdo")
      plain.push_back(type);
  // Comparing with an empty vector makes a failure print the offending type numbers, which a bare
  // emptiness check would not do.
  EXPECT_EQ(plain, std::vector<int>{});
  // Start-up must also install the hook for reading shapes; the registered classes alone do not
  // provide it.
  EXPECT_TRUE(MXTZEBLoadDAO::GetShapeHooks().Read);

  MXTElementModelStartup::Finalize();
  EXPECT_FALSE(MXTModelStartup::IsInitialized());
  // A null manager after shut-down shows that the static pointer was cleared and not left pointing
  // at a released object.
  EXPECT_EQ(MXTElementDrawObj::GetReferenceManager(), nullptr);
  EXPECT_THROW(MXTPropValuesIntf::GetSchemaLock(), base::Exception);
  // Passes simply by returning: the second call finds the state already released and must neither
  // throw nor crash.
  MXTElementModelStartup::Finalize();  // and again: nothing left to release
}

}  // namespace
}  // namespace mxt::test
