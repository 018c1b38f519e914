/*
 * Finds the site in the plug-in's bundle, keeping that bundle in the shared widgetBundle for later
 * calls, and takes an empty URL as the signal to open help.
 */
#include "host/WebSite.h"

#include "host/Globals.h"
#include "host/Paths.h"
#include "platform/mac/Bundle.h"

std::string WebSiteURL(const char* path) {
  if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (!widgetBundle) return "";
  auto it = widgetBundle->info.find("website");
  if (it == widgetBundle->info.end() || it->second.empty()) return "";
  // Trailing slashes are dropped, so path must bring its own leading one.
  std::string base = it->second;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

void ShowWebPage(const char* path) {
  const std::string url = WebSiteURL(path);
  if (url.empty()) ShowHelp(0);  // no site: the bundled help's main page
  else ShowURL(url.c_str());
}
