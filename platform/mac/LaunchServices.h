// Opening a URL in the user's default application.
#ifndef TESSERLACE_PLATFORM_MAC_LAUNCHSERVICES_H
#define TESSERLACE_PLATFORM_MAC_LAUNCHSERVICES_H

// True for an http, https or file URL without control bytes or spaces: the
// only ones that are ever handed to the opener.
bool IsOpenableURL(const char* url);

// Hands the URL to xdg-open as one argument (no shell) and returns at once.
// When TESSERLACE_URL_LOG names a file, the URL is appended to it instead, one
// a line, and nothing is started. False when the URL is refused or the opener
// cannot be started.
bool LSOpenURL(const char* url);

#endif
