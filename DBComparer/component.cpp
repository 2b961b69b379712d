/*
 * Keeps every link between components two-sided, each holding the other in its list, so that a
 * destroyed component can walk its own list and tell its partners.
 */
#include "DBComparer/component.h"

#include <algorithm>

namespace quaver {

TComponent::~TComponent() { NotifyFree(); }

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) != freeNotifies_.end()) return;
  freeNotifies_.push_back(other);
  other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  Unlink(other);
  other->Unlink(this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::NotifyFree() {
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    // The partner's link back is cut before it is told, so its Notification no longer finds this
    // dying component in the partner's list.
    other->Unlink(this);
    other->Notification(this, TOperation::opRemove);
  }
}

void TComponent::Unlink(TComponent* other) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other), freeNotifies_.end());
}

}  // namespace quaver
