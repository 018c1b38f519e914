// The pattern's random numbers. Every draw of the growers goes through this
// pair, around the C library's generator, so that one seed gives one pattern
// within a build; the order of the draws is part of the pattern.
#ifndef TESSERLACE_ENGINE_RANDOM_H
#define TESSERLACE_ENGINE_RANDOM_H

#include <cstdint>

void EngineSrand(uint32_t seed);
// 0 .. RAND_MAX
int EngineRand();

#endif
