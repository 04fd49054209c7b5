#pragma once

// The compare data pool's element difference provider as the element tables take it.

#include <type_traits>

namespace vpq::results {
class TVPQEntReportQtyGridProvider;
}

namespace vpq::VPQResultFrame {

// The pool's provider when it is of the kind the element tables show, else nil (a pool may
// hold providers of another kind).
template <class TPoolProvider>
results::TVPQEntReportQtyGridProvider* ElementProviderOf(TPoolProvider& provider) {
  if constexpr (std::is_same_v<TPoolProvider, results::TVPQEntReportQtyGridProvider>)
    return &provider;
  else
    return nullptr;
}

}  // namespace vpq::VPQResultFrame
