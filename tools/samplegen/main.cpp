// samplegen: writes the sample takeoff models of one small building, side A (audit) and
// side B (submitted) with planted differences, for tests, benchmarks and trying the
// program.
//
//   samplegen [--seed N] [--large | --huge] [--shifted] [--template <takeoff template>] <output
//   folder> samplegen --describe [--seed N] [--large | --huge] [--shifted]
//   samplegen --plan-entities <file> [--large | --huge] [--repeat n]
//
// Writes for each side S (A, B) the folder <output folder>/S/ with ProjData.ZEB, the eight
// quantity part files "ProjData_ N.Qty" and PCWIntf.ZEB, and the takeoff container
// <output folder>/S.MXT9 of those members; and the installed calculation rules the sides name
// (<output folder>/config/, <output folder>/rules/); the comparison project of both sides
// <output folder>/Sample.KVT (its members staged in <output folder>/KVT/), made from
// data/VPQ/ProjData.ZEB beside the program; <output folder>/planted.txt lists every
// planted difference, those of the quantities, work items, settings and rules too. The same
// seed gives the same bytes. The
// template defaults to the samples' rule library, data/CalcRules/12.zeb beside the program.
// --large draws about 10,000 elements a side on two floors, --huge about 100,000 on 40 floors.
// --plan-entities writes side A's first floor as the entity list of its construction drawing
// (sample_plan_dxf.h), --repeat times side by side; plan_dxf.py turns it into a DXF drawing.
// Both sides share their origin; --shifted draws side B moved by (1200, 800) mm instead, for
// trying base points. The comparison is made through the new-comparison dialog's own steps,
// with each side's base point where its axis grid starts.
// --damage writes side B's container damaged: not a zip file, an archive cut short, no model,
// a model cut short, a drawn element naming a missing element, or a drawn element whose shape
// does not decode (also a child element's: childshape; and a composite's: compositeshape, a
// balcony with its parts that only the damaged side B gets), or an element saved twice under
// one id (sameid).
// --level a.b --build n writes both sides as build n of data level a.b would have: the level
// and build in the project information, the level's rule-library version, the bill-spec
// streams in the level's layout and the three change logs in the container.
// --kvt-version v also writes <output folder>/Older.KVT (staged in <output folder>/OlderKVT/):
// the comparison of the same sides as an older build of schema version v ("1.1", "11.15",
// "1.3") wrote it, with remark, mark and attachment rows and its comparison quantity store.
// --describe prints what was planted where (the differences a comparison of the two sides
// should find) for the same seed and mode, and writes nothing.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/model.h"
#include "platform/engine_loader.h"
#include "sample_calc_settings.h"
#include "sample_compare.h"
#include "sample_container.h"
#include "sample_damage.h"
#include "sample_level.h"
#include "sample_plan.h"
#include "sample_plan_dxf.h"
#include "sample_quantities.h"
#include "sample_rules.h"
#include "sample_workitems.h"
#include "sample_writer.h"

int main(int argc, char** argv) {
  samplegen::TSampleOptions options;
  std::string output;
  std::string templateFile;
  bool describe = false;
  bool shifted = false;
  bool bad = false;
  std::string damage;
  samplegen::TSampleLevel level;
  bool hasBuild = false;
  std::string olderComparison;
  std::string planEntities;
  int planRepeat = 1;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--seed" && i + 1 < argc) {
        options.Seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
      } else if (arg == "--large") {
        options.Large = true;
      } else if (arg == "--huge") {
        options.Huge = true;
      } else if (arg == "--shifted") {
        shifted = true;
      } else if (arg == "--describe") {
        describe = true;
      } else if (arg == "--damage" && i + 1 < argc) {
        damage = argv[++i];
        bad = std::find(samplegen::DamageKinds().begin(), samplegen::DamageKinds().end(), damage) ==
              samplegen::DamageKinds().end();
        if (bad) break;
      } else if (arg == "--level" && i + 1 < argc) {
        level.Level = argv[++i];
        bad = !samplegen::IsLevelText(level.Level);
        if (bad) break;
      } else if (arg == "--build" && i + 1 < argc) {
        const std::string text = argv[++i];
        bad = text.empty() || text.size() > 6 ||
              text.find_first_not_of("0123456789") != std::string::npos;
        if (bad) break;
        level.Build = std::stoi(text);
        hasBuild = true;
      } else if (arg == "--kvt-version" && i + 1 < argc) {
        olderComparison = argv[++i];
        bad = !samplegen::IsComparisonVersionText(olderComparison);
        if (bad) break;
      } else if (arg == "--plan-entities" && i + 1 < argc) {
        planEntities = argv[++i];
      } else if (arg == "--repeat" && i + 1 < argc) {
        planRepeat = std::stoi(argv[++i]);
        bad = planRepeat < 1 || planRepeat > 100;
        if (bad) break;
      } else if (arg == "--template" && i + 1 < argc) {
        templateFile = argv[++i];
      } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
        output = arg;
      } else {
        bad = true;
        break;
      }
    }
  } catch (const std::exception&) {
    bad = true;
  }
  // A level is written with its build, and a build only with its level.
  if (level.Level.empty() != !hasBuild) bad = true;
  if (!bad && !planEntities.empty()) {
    // Side A's first floor as the entity list of its construction drawing.
    try {
      samplegen::TSamplePlan a = samplegen::BuildCommonPlan(options);
      std::ofstream(planEntities, std::ios::binary) << samplegen::PlanEntityList(a, 1, planRepeat);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "samplegen: %s\n", e.what());
      return 1;
    }
  }
  if (bad || (output.empty() && !describe)) {
    std::fprintf(stderr,
                 "usage: samplegen [--seed N] [--large | --huge] [--shifted] [--template <file>]\n"
                 "                 [--damage notzip|cut|nomodel|badmodel|dangling|shape|childshape|"
                 "compositeshape|sameid]\n"
                 "                 [--level a.b --build n] [--kvt-version v] <output folder>\n"
                 "       samplegen --describe [--seed N] [--large | --huge] [--shifted]\n"
                 "       samplegen --plan-entities <file> [--large | --huge] [--repeat n]\n");
    return 2;
  }
  try {
    if (describe) {
      std::fputs(samplegen::DescribePlan(samplegen::BuildCommonPlan(options)).c_str(), stdout);
      return 0;
    }
    namespace fs = std::filesystem;
    // The samples name the norm rule 12: they start from its library's template, so that an
    // older level upgraded to it ends as the current level is written.
    if (templateFile.empty())
      templateFile =
          (fs::read_symlink("/proc/self/exe").parent_path() / "data/CalcRules/12.zeb").string();
    if (!fs::exists(templateFile)) {
      std::fprintf(stderr, "samplegen: takeoff template %s not found\n", templateFile.c_str());
      return 1;
    }
    const std::string compareTemplate =
        (fs::read_symlink("/proc/self/exe").parent_path() / "data/VPQ/ProjData.ZEB").string();
    if (!fs::exists(compareTemplate)) {
      std::fprintf(stderr, "samplegen: comparison template %s not found\n",
                   compareTemplate.c_str());
      return 1;
    }
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    samplegen::WriteInstalledRules(*engine, output);
    samplegen::TSamplePlan a = samplegen::BuildCommonPlan(options);
    samplegen::PlantQuantityDifferences(a);
    samplegen::PlantWorkItemDifferences(a);
    samplegen::TSamplePlan b = samplegen::ApplySideBDifferences(a);
    if (shifted) samplegen::ShiftPlan(b, samplegen::kSideBShift);
    std::shared_ptr<zeb::IZEBModel> modelA, modelB;
    for (const auto& [side, plan] :
         {std::pair<const char*, const samplegen::TSamplePlan*>{"A", &a}, {"B", &b}}) {
      const fs::path folder = fs::path(output) / side;
      auto model = samplegen::BuildTakeoffModel(*engine, templateFile, *plan);
      if (!level.Level.empty()) samplegen::ApplyLevel(*model, level);
      samplegen::SaveModel(*engine, *model, (folder / "ProjData.ZEB").string());
      (plan == &a ? modelA : modelB) = model;
      // Quantity files of an earlier run would be added to, not replaced.
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".Qty") fs::remove(entry.path());
      samplegen::WriteQuantities(*model, *plan, plan == &b, folder.string());
      samplegen::WriteInterfaceModel(*engine, *model, folder.string());
      // Change logs of an earlier run would be packed with this one.
      for (const char* log :
           {"EDOIncrementLog.txt", "WorksIncrementLog.txt", "FloorIncrementLog.txt"})
        fs::remove(folder / log);
      if (!level.Level.empty()) samplegen::WriteChangeLogs(*model, folder.string());
      samplegen::PackTakeoffContainer(folder.string(),
                                      (fs::path(output) / (std::string(side) + ".MXT9")).string());
    }
    {
      // The whole list, with the differences of the calculated results that --describe
      // (the drawn model's differences) leaves out, and the settings and rules the two
      // written sides differ in.
      samplegen::TSamplePlan listed;
      listed.Planted = a.Planted;
      for (auto& planted : samplegen::DescribeSettingsDifferences(*modelA, *modelB))
        listed.Planted.push_back(std::move(planted));
      fs::create_directories(output);
      std::ofstream(fs::path(output) / "planted.txt", std::ios::binary)
          << samplegen::DescribePlan(listed);
    }
    // The comparison of the two sides.
    const fs::path root = fs::absolute(output);
    // The base points a user would pick: where each side's axis grid starts.
    samplegen::TComparisonFiles files{(root / "A.MXT9").string(),
                                      (root / "B.MXT9").string(),
                                      {a.Grid.Origin.X, a.Grid.Origin.Y},
                                      {b.Grid.Origin.X, b.Grid.Origin.Y}};
    samplegen::WriteComparisonProject(*engine, compareTemplate, *modelA, files,
                                      (root / "KVT").string(), (root / "Sample.KVT").string());
    if (!olderComparison.empty())
      samplegen::WriteOlderComparison(*engine, (root / "KVT").string(),
                                      (root / "OlderKVT").string(), (root / "Older.KVT").string(),
                                      olderComparison);
    if (!damage.empty())
      samplegen::DamageContainer(*engine, damage, (root / "B").string(), files.PathB);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "samplegen: %s\n", e.what());
    return 1;
  }
  return 0;
}
