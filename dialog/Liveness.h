// Tells code that has just run a callback whether its object survived it:
// an action may close and free the window the object lives in.
#ifndef TESSERLACE_DIALOG_LIVENESS_H
#define TESSERLACE_DIALOG_LIVENESS_H

#include <memory>

class Liveness {
 public:
  // Expires when the owner of this Liveness is destroyed.
  std::weak_ptr<const void> watch() const { return token_; }

 private:
  std::shared_ptr<const void> token_ = std::make_shared<char>(0);
};

#endif
