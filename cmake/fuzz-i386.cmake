# 32-bit Linux build with clang 14 for the libFuzzer harnesses (libclang-rt-14-dev holds the i386
# fuzzer and sanitizer runtimes).
include(${CMAKE_CURRENT_LIST_DIR}/linux-i386.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
