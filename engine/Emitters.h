// Generated emitter shapes and the automatic geometry source.
#ifndef TESSERLACE_ENGINE_EMITTERS_H
#define TESSERLACE_ENGINE_EMITTERS_H

// Resolves EmitterType 3 (automatic) and a work-path source without a path.
void SetAutoEmitter();

#endif
