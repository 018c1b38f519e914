// The host procs are plain C function pointers with no context argument, so
// each suite's procs reach the object of the session that is being called.
#ifndef TESSERLACE_HOSTAPP_CURRENT_H
#define TESSERLACE_HOSTAPP_CURRENT_H

namespace hostapp {

template <typename T>
class Current {
 public:
  static T* Get() { return ptr_; }
  static void Set(T* p) { ptr_ = p; }
  static void Clear(T* p) {
    if (ptr_ == p) ptr_ = nullptr;
  }

 private:
  static inline T* ptr_ = nullptr;
};

}  // namespace hostapp

#endif
