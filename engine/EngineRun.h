// One engine pass: grow (or reuse) the pattern and render it into _byte.
#ifndef TESSERLACE_ENGINE_ENGINERUN_H
#define TESSERLACE_ENGINE_ENGINERUN_H

void doEngine();
// The pass itself: the geometry stage when the record asks for it (or holds
// no mesh this process made), then the scene stage. Leaves -108 in *gResult
// when memory ran out.
void Render();

// A filter run begins: the next pattern the budget limits is told to the user
// again. Every run tells it at most once, however many passes it makes.
void BeginGrowthRun();

#endif
