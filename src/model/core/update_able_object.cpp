/*
 * Sends changes up the owner chain; those arriving inside a bracket are dropped, not queued, so
 * the closing EndUpdate supplies the data.
 */
#include "model/core/update_able_object.h"

namespace mxt {

void TMXTUpdateAbleObject::Changed(TMXTUpdateAbleObject* /*sender*/, const void* data) {
  if (!FNotifyEnabled || FUpdateCount != 0) return;
  if (FOwner) FOwner->Changed(this, data);
  if (OnChanged) OnChanged(this);
}

void TMXTUpdateAbleObject::EndUpdate(TMXTUpdateAbleObject* sender, const void* data) {
  --FUpdateCount;
  if (FUpdateCount <= 0) Changed(sender, data);
}

}  // namespace mxt
