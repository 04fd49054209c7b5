/*
 * Lends elements an outline object through their UserObject slot for as long as this object lives.
 * The constructor goes from each type's geometry table to the matching Element rows; the
 * destructor goes back over those rows. FRows and FSections grow together, so one index names a
 * row and its section.
 */
#include "sample_sections.h"

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/multi_select_data.h"

namespace samplegen {

TSampleSections::TSampleSections(zeb::IZEBModel& model) {
  auto types = model.FindTable("Business.ElementTypeDict");
  auto elements = model.FindTable("Business.Element");
  if (!types || !elements) return;
  for (int t = 0; t < types->Count(); ++t) {
    auto geo = model.FindTable("Business." + types->Item(t)->GetAsString("Code") + "_GEO");
    // The field checks need a record to ask, so an empty table is skipped first; row 0 answers for
    // the whole table.
    if (!geo || geo->Count() == 0 || !geo->Item(0)->HasField("SectionTypeID")) continue;
    const bool opening = !geo->Item(0)->HasField("SectionWidth");
    const char* widthField = opening ? "OpeningWidth" : "SectionWidth";
    const char* heightField = opening ? "OpeningHeight" : "SectionHeight";
    for (int i = 0; i < geo->Count(); ++i) {
      auto row = geo->Item(i);
      if (row->IsNull("SectionTypeID") || row->GetAsInteger("SectionTypeID") != 0) continue;
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      // A filled slot is kept, so of several fitting rows for one element the first decides.
      if (!element || element->UserObject()) continue;
      const double w = row->GetAsInteger(widthField), h = row->GetAsInteger(heightField);
      auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
      // A 400 x 600 section spans -200 to 200 by -300 to 300.
      polygon->Add(geom::THVNPolygon2d::FromBox({-w / 2, -h / 2, w / 2, h / 2}));
      FSections.push_back(
          std::make_unique<mxt::TMXTMultiPolygon2dEx>(std::move(polygon), geom::THVNVector2d{}));
      element->SetUserObject(FSections.back().get());
      FRows.push_back(element);
    }
  }
}

// A slot that has since been given another object is left as it is.
TSampleSections::~TSampleSections() {
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (!FRows[i]->IsDeleted() && FRows[i]->UserObject() == FSections[i].get())
      FRows[i]->SetUserObject(nullptr);
}

}  // namespace samplegen
