/*
 * Holds the three shared registries, each built on its first use.
 */
#include "framework/gui/module_registry.h"

namespace orva::ORVARegistries {

TORVAFactoryRegistry& OptionPanels() {
  // No id matching, so panels with equal ids stay separate entries.
  static TORVAFactoryRegistry registry(false);
  return registry;
}

TORVAFactoryRegistry& CompareConditionModules() {
  static TORVAFactoryRegistry registry;
  return registry;
}

TORVAFactoryRegistry& CompareResultModules() {
  static TORVAFactoryRegistry registry;
  return registry;
}

}  // namespace orva::ORVARegistries
