# Cross build for another Linux architecture, whose programs run under qemu-user; included by
# the toolchain file of each architecture, which sets SNAGWELL_CROSS. Debian's cross compilers
# (g++-s390x-linux-gnu, g++-aarch64-linux-gnu) bring the target's C library in /usr/TRIPLE.
set(triple ${SNAGWELL_CROSS}-linux-gnu)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SNAGWELL_CROSS})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The emulator by its full path (the tests start it themselves, without a search), told where
# the target's shared libraries are.
find_program(SNAGWELL_QEMU qemu-${SNAGWELL_CROSS} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SNAGWELL_QEMU} -L /usr/${triple})
