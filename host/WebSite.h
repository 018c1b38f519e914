// The maker's web site: its base URL is the manifest's "website"; without
// one, web pages open the bundled help index instead.
#ifndef TESSERLACE_HOST_WEBSITE_H
#define TESSERLACE_HOST_WEBSITE_H

#include <string>

// The base + `path`, or an empty text when no site is configured.
std::string WebSiteURL(const char* path);
// Opens that page (or the help index) with ShowURL.
void ShowWebPage(const char* path);

#endif
