/*
 * Keeps decoded images by path and compares the file's size and modification time on each call,
 * decoding again only after a change. Callers share ownership, so an image replaced in the map
 * lives on while it is in use.
 */
#include "dialog/BundleImages.h"

#include <map>
#include <string>

#include <sys/stat.h>

namespace {

struct Decoded {
  off_t size = 0;
  timespec changed{};
  std::shared_ptr<ui::Image> image;
};

bool Same(const Decoded& d, const struct stat& st) {
  return d.size == st.st_size && d.changed.tv_sec == st.st_mtim.tv_sec && d.changed.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<ui::Image> BundleImage(const PluginBundle* bundle, const char* name) {
  if (!bundle || !name || !*name) return nullptr;
  static std::map<std::string, Decoded> decoded;  // by path: the main thread's only
  const std::string path = BundleResourcePath(bundle, (std::string(name) + ".png").c_str());
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    decoded.erase(path);
    return nullptr;
  }
  auto it = decoded.find(path);
  if (it != decoded.end() && Same(it->second, st)) return it->second.image;
  std::shared_ptr<ui::Image> image = ui::Image::FromPNGFile(path);
  // Failures are not stored, so the next call tries the file again.
  if (image) decoded[path] = Decoded{st.st_size, st.st_mtim, image};
  else decoded.erase(path);
  return image;
}
