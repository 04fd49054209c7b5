#pragma once

// The registries start-up fills and the shell reads: option panels of the options dialog,
// modules of the compare-condition and compare-result pages (and, in project_form.h, the
// pages of the project form). Each is a table of {id, caption, flag, factory} in
// registration order; registering an id or a factory that is already there changes nothing
// and answers the existing entry's index, so the first registration of an id wins — except
// that a pending factory gives way: a real factory registered later for its id takes its
// place (keeping the entry's position, caption and flag).
//
// Registries are filled by explicit calls at start-up, never by static initialisers.

#include <memory>
#include <string>
#include <vector>

namespace orva {

// The common base of every factory a registry keeps; the subsystem that owns a registry
// casts to its own factory interface.
class IORVAFactory {
 public:
  virtual ~IORVAFactory() = default;
};

// Stands in for the factory of a subsystem that is not built yet; it keeps the name of the
// class that will take its place.
class TORVAPendingFactory : public IORVAFactory {
 public:
  explicit TORVAPendingFactory(std::string className) : FClassName(std::move(className)) {}
  const std::string& ClassName() const { return FClassName; }

 private:
  std::string FClassName;
};

template <typename TFactory>
class TORVARegistry {
 public:
  struct TEntry {
    int ID = 0;
    std::string Caption;
    int Flag = 0;
    std::shared_ptr<TFactory> Factory;
  };

  // matchId false: entries have no id of their own (option panels); only the factory counts.
  explicit TORVARegistry(bool matchId = true) : FMatchId(matchId) {}

  int Register(int id, const std::string& caption, int flag, std::shared_ptr<TFactory> factory) {
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
      const TEntry& entry = FEntries[i];
      const bool sameFactory = factory != nullptr && entry.Factory == factory;
      if (sameFactory) return static_cast<int>(i);
      if (FMatchId && entry.ID == id) {
        if (factory != nullptr && IsPending(entry.Factory.get()) && !IsPending(factory.get()))
          FEntries[i].Factory = std::move(factory);
        return static_cast<int>(i);
      }
    }
    FEntries.push_back({id, caption, flag, std::move(factory)});
    return static_cast<int>(FEntries.size()) - 1;
  }
  // Appends without looking for an equal entry (a table that may hold a factory twice).
  void Append(const std::string& caption, std::shared_ptr<TFactory> factory) {
    FEntries.push_back({0, caption, 0, std::move(factory)});
  }
  int Count() const { return static_cast<int>(FEntries.size()); }
  // A copy of the entry; index must be valid.
  TEntry Item(int index) const { return FEntries.at(static_cast<std::size_t>(index)); }
  // The index of the entry with that id, -1 when none.
  int IndexOfID(int id) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
      if (FEntries[i].ID == id) return static_cast<int>(i);
    }
    return -1;
  }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  void Clear() { FEntries.clear(); }

 private:
  static bool IsPending(const TFactory* factory) {
    return dynamic_cast<const TORVAPendingFactory*>(factory) != nullptr;
  }

  bool FMatchId;
  std::vector<TEntry> FEntries;
};

using TORVAFactoryRegistry = TORVARegistry<IORVAFactory>;

namespace ORVARegistries {

// Panels of the options dialog (caption and factory; no id, no flag).
TORVAFactoryRegistry& OptionPanels();
// Modules of the compare-condition page and of the compare-result page.
TORVAFactoryRegistry& CompareConditionModules();
TORVAFactoryRegistry& CompareResultModules();

}  // namespace ORVARegistries

}  // namespace orva
