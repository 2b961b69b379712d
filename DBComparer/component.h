// The component base of the structure model: a name, a free tag and free
// notifications, so that a component forgets a partner that is freed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  virtual const char* ClassName() const { return "TComponent"; }

  std::string Name;
  intptr_t Tag = 0;

  // Both are told when the other is freed; once is enough either way.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  // Tells every partner that this component goes; descendants whose
  // Notification reads their own members call it first in their destructor.
  void NotifyFree();

 private:
  void Unlink(TComponent* other);
  std::vector<TComponent*> freeNotifies_;
};

}  // namespace quaver
