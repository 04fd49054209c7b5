#pragma once

// The base of the model services (the takeoff project's file service and its
// database-information services). A service is shared (std::shared_ptr); Init runs once the
// object is fully built and Done before it goes, so both reach the derived class. Make
// services with MXTCustomService::Create, which arranges both calls.

#include <memory>
#include <utility>

namespace mxt {

// Marks an object as a model service.
class IMXTService {
 public:
  virtual ~IMXTService() = default;
};

class TMXTCustomService : public IMXTService {
 public:
  TMXTCustomService() = default;
  TMXTCustomService(const TMXTCustomService&) = delete;
  TMXTCustomService& operator=(const TMXTCustomService&) = delete;

  virtual void Init() {}
  virtual void Done() {}
};

namespace MXTCustomService {

// Builds a T, calls its Init, and hands it out so that Done runs before it is deleted.
// A failing Init deletes the object without Done.
template <class T, class... TArgs>
std::shared_ptr<T> Create(TArgs&&... args) {
  auto object = std::make_unique<T>(std::forward<TArgs>(args)...);
  object->Init();
  return std::shared_ptr<T>(object.release(), [](T* service) {
    try {
      service->Done();
    } catch (...) {
    }
    delete service;
  });
}

}  // namespace MXTCustomService

}  // namespace mxt
