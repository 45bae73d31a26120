# Cross build for aarch64 Linux (64-bit Arm), run under qemu-aarch64.
set(SNAGWELL_CROSS aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
