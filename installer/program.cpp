/*
 * Runs InstallerMain through RunOnEnoughStack and returns what that gives.
 */
#include "installer/Startup.h"
#include "platform/mac/Stack.h"

int main(int argc, char** argv) {
  return RunOnEnoughStack([argc, argv] { return InstallerMain(argc, argv); });
}
