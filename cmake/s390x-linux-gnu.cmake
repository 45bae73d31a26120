# Cross build for s390x Linux (IBM Z, big-endian), run under qemu-s390x.
set(SNAGWELL_CROSS s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
