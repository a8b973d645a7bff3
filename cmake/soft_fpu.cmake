# Which arithmetic the virtual PC's coprocessor runs on. An x86 host has an
# x87 unit that gives the 8087's results directly (pc/cpu/fpu_host.h); any
# other host (ARM, WebAssembly) uses the software arithmetic of
# pc/cpu/fpu_soft.h. The choice is made by what the compiler targets, so a
# cross build picks it too.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#if !defined(__x86_64__) && !defined(__i386__)
#error no x87
#endif
int main() { return 0; }" KVN_HOST_HAS_X87)

if(KVN_HOST_HAS_X87)
  option(KVN_SOFT_FPU "Coprocessor arithmetic in software instead of the host's x87 unit" OFF)
else()
  set(KVN_SOFT_FPU ON CACHE BOOL "Coprocessor arithmetic in software (this host has no x87 unit)" FORCE)
endif()
if(KVN_SOFT_FPU)
  add_compile_definitions(KVN_SOFT_FPU=1)
endif()

# The coprocessor tests write their expectations as the host's `long
# double`, which is the register format only on x86 hosts; elsewhere the
# software arithmetic's own table of the unit's results stands for them.
if(NOT KVN_HOST_HAS_X87)
  set(KVN_TESTS_LEFT_OUT "/tests/cpu/fpu_(arith|control|held|loadstore|robustness|transcendental)_test\\.cpp$")
endif()

# On an x87 host the software path is built as well, as a second copy of
# the virtual PC's library, and the processor and coprocessor tests run on
# it (their names prefixed "SoftFpu/"), so both paths are tested by every
# `make test`. The tests that are about the host unit itself stay out.
function(kvn_soft_fpu_tests)
  if(KVN_SOFT_FPU)
    return()
  endif()
  file(GLOB_RECURSE pc_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/pc/*.cpp)
  add_library(kvn_pc_soft_fpu STATIC ${pc_srcs})
  target_include_directories(kvn_pc_soft_fpu PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(kvn_pc_soft_fpu PUBLIC KVN_SOFT_FPU=1)
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cpu/*.cpp)
  list(FILTER test_srcs EXCLUDE REGEX "/fpu_(held|soft)_test\\.cpp$")
  add_executable(test_cpu_soft_fpu ${test_srcs})
  target_link_libraries(test_cpu_soft_fpu PRIVATE kvn_pc_soft_fpu GTest::gtest GTest::gtest_main
                        ZLIB::ZLIB)
  target_compile_definitions(test_cpu_soft_fpu PRIVATE
    KVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KVN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KVN_SHARED_DIR="${KVN_SHARED_DIR}")
  gtest_discover_tests(test_cpu_soft_fpu TEST_PREFIX "SoftFpu/" DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600)
endfunction()
