// Lets code that ran a callback (an action, a nested event loop) learn
// whether the object it belongs to still exists before touching it again.
#ifndef TESSERLACE_DIALOG_LIFETOKEN_H
#define TESSERLACE_DIALOG_LIFETOKEN_H

#include <memory>

class LifeToken {
 public:
  LifeToken() : alive_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) = delete;
  LifeToken& operator=(const LifeToken&) = delete;
  // Expires when the owner (and with it this token) is destroyed.
  std::weak_ptr<char> watch() const { return alive_; }

 private:
  std::shared_ptr<char> alive_;
};

#endif
