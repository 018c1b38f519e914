/*
 * Both calls work on the C library's single, program-wide generator state.
 */
#include "engine/Random.h"

#include <cstdlib>

void EngineSrand(uint32_t seed) { std::srand(seed); }

int EngineRand() { return std::rand(); }
