# The PowerPC build of the core: 32-bit big-endian, Debian's cross compiler,
# tests run under qemu-ppc against the cross toolchain's libraries.
#   cmake -S . -B build-ppc -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(_triple powerpc-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
set(TESSERLACE_PPC_SYSROOT /usr/${_triple} CACHE PATH "Libraries of the PowerPC toolchain")

find_program(TESSERLACE_QEMU_PPC qemu-ppc REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSERLACE_QEMU_PPC} -L ${TESSERLACE_PPC_SYSROOT})
# Test binaries carry tests/emulation/MffsShim.cpp for qemu's sake.
set(TESSERLACE_PPC_EMULATED ON)

# Headers and libraries only from the target; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TESSERLACE_PPC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No cairo, libpng or X11 for this target: only the core and its tests.
set(TESSERLACE_CORE_ONLY ON CACHE BOOL "Build only host/, render/, engine/, carbon/ and their tests" FORCE)
