// A program's work on a stack large enough for the libraries it calls.
#ifndef TESSERLACE_PLATFORM_MAC_STACK_H
#define TESSERLACE_PLATFORM_MAC_STACK_H

#include <functional>

// Runs work and returns what it returns: on the calling thread, or on a
// thread with a stack of its own when the stack limit (ulimit -s) is below
// what the libraries need (the font configuration's parser alone takes more
// than 64 KB; a thread's stack is a mapping that limit does not bound). The
// threads started after it then get at least that much stack too.
int RunOnEnoughStack(const std::function<int()>& work);

#endif
