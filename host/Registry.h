// The last-used values (host registry) and the recorded values (scripting descriptor).
#ifndef TESSERLACE_HOST_REGISTRY_H
#define TESSERLACE_HOST_REGISTRY_H

#include <cstdint>

int16_t ReadRegistryParameters();
int16_t WriteRegistryParameters();
int16_t ReadScriptParameters(unsigned char* showDialog);
int16_t WriteScriptParameters();

#endif
