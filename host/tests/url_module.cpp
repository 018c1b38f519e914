// A library that opens a URL, loaded and unloaded by the URL-opening test the
// way a host loads and unloads the filter.
#include "host/Paths.h"

extern "C" __attribute__((visibility("default"))) void TestShowURL(const char* url) { ShowURL(url); }
