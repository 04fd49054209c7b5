/*
 * Builds small work trees by hand, so tests can run the row binding without computing any
 * quantities. The Add methods store a node in a deque of the struct and hang its address under its
 * parent, while items go into the pool; BuildSample uses them to make the tree drawn above.
 * Parents and pool hold plain pointers, so the struct has to outlive whatever reads the pool.
 */
#pragma once

// Hand-built bill or norm trees in a pool that does not own them:
//
//   item I1 (10 / 8)  drawing input: F1 (6 / 5): E1 (1.5 / 1): D1 (1.5 / 1), D2 (0 / 0)
//                                                E2 (4.5 / 4)
//                                     F2 (4 / 3)
//                     table input: no floors
//   item I2 (3 / 0)   table input: T1 (3 / 0)

#include <deque>
#include <string>

#include "ui/results/bill_norm_rows.h"

namespace vpq::test {

// Fills the fields shared by the node types and returns the same node, so it can wrap emplace_back
// directly.
template <class R>
R& Qty(R& r, const std::string& key, double audited, double submitted) {
  r.Key = key;
  r.AuditQty = audited;
  r.SubmittedQty = submitted;
  return r;
}

template <bool Bill>
struct TWorkTreeOf {
  using Item = typename TVPQWorkTree<Bill>::Item;
  using Model = typename TVPQWorkTree<Bill>::Model;
  using Floor = typename TVPQWorkTree<Bill>::Floor;
  using Ent = typename TVPQWorkTree<Bill>::Ent;
  using EDO = typename TVPQWorkTree<Bill>::EDO;

  TVPQTempWorkDataPool Pool;
  // Deques, because adding at the end leaves existing elements where they are; a vector could move
  // them and break the stored pointers.
  std::deque<Item> Items;
  std::deque<Floor> Floors;
  std::deque<Ent> Ents;
  std::deque<EDO> EDOs;

  Item& AddItem(const std::string& key, double a, double s) {
    Item& item = Qty(Items.emplace_back(), key, a, s);
    // The two halves of an item get keys derived from its own: "I1;0" for drawing input and
    // "I1;-1" for table input.
    item.ModelA.Key = key + ";0";
    item.ModelB.Key = key + ";-1";
    Pool.Array(TVPQWorkTree<Bill>::kItems).Add(&item);
    return item;
  }
  Floor& AddFloor(Model& model, const std::string& key, double a,
                  double s) {
    Floor& floor = Qty(Floors.emplace_back(), key, a, s);
    model.Children.push_back(&floor);
    return floor;
  }
  Ent& AddEnt(Floor& floor, const std::string& key, double a, double s) {
    Ent& ent = Qty(Ents.emplace_back(), key, a, s);
    floor.Children.push_back(&ent);
    return ent;
  }
  EDO& AddEDO(Ent& ent, const std::string& key, double a, double s) {
    EDO& edo = Qty(EDOs.emplace_back(), key, a, s);
    ent.Children.push_back(&edo);
    return edo;
  }

  // The tree of the header.
  void BuildSample() {
    Item& i1 = AddItem("I1", 10, 8);
    i1.Code = "010101001";
    i1.Description = "挖土方";
    // Features is set for the bill tree alone; if constexpr drops the line when the template is
    // built for norms.
    if constexpr (Bill) i1.Features = "三类土";
    i1.Unit = "m3";
    Floor& f1 = AddFloor(i1.ModelA, "F1", 6, 5);
    Ent& e1 = AddEnt(f1, "E1", 1.5, 1);
    EDO& d1 = AddEDO(e1, "D1", 1.5, 1);
    d1.FloorTextA = "首层";
    d1.FloorTextB = "第1层";
    d1.EDOTextsA = "Q1";
    d1.EDOTextsB = "Q1'";
    AddEDO(e1, "D2", 0, 0);
    AddEnt(f1, "E2", 4.5, 4);
    AddFloor(i1.ModelA, "F2", 4, 3);
    Item& i2 = AddItem("I2", 3, 0);
    i2.Code = "KL1";
    i2.Description = "框架梁";
    AddFloor(i2.ModelB, "T1", 3, 0);
  }
};
using TBillTree = TWorkTreeOf<true>;
using TNormTree = TWorkTreeOf<false>;

}  // namespace vpq::test
