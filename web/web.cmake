# The web page: kvn compiled to WebAssembly (emscripten) as a module the
# page's worker starts, with the help file of the native build inside it
# (KVN_HELP_FILE, made by `make build`), and the page's own files beside
# it in build-web/page/.
if(NOT KVN_HELP_FILE OR NOT EXISTS ${KVN_HELP_FILE})
  message(FATAL_ERROR "the web build needs the help file of a native build: -DKVN_HELP_FILE=build/kvn.hlp")
endif()
set(page_dir ${CMAKE_BINARY_DIR}/page)
add_executable(kvn_web ${CMAKE_SOURCE_DIR}/web/kvn_web.cpp ${CMAKE_SOURCE_DIR}/web/web_front_end.cpp)
target_link_libraries(kvn_web PRIVATE kvn_all)
set_target_properties(kvn_web PROPERTIES OUTPUT_NAME kvn SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${page_dir})
target_link_options(kvn_web PRIVATE
  -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=createKvn -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS,callMain
  -sWASM_ASYNC_COMPILATION=1
  "SHELL:--embed-file ${KVN_HELP_FILE}@/korvane/kvn.hlp")
set_property(TARGET kvn_web APPEND PROPERTY LINK_DEPENDS ${KVN_HELP_FILE})
file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
# xterm.js from the npm packages of web/npm (installed by tools/web.sh).
set(xterm_dir ${CMAKE_SOURCE_DIR}/web/npm/node_modules/@xterm/xterm)
if(NOT EXISTS ${xterm_dir}/lib/xterm.js)
  message(FATAL_ERROR "xterm.js is missing: run `npm ci` in web/npm (tools/web.sh does)")
endif()
list(APPEND page_files ${xterm_dir}/lib/xterm.js ${xterm_dir}/css/xterm.css)
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${page_dir}
  DEPENDS ${page_files})
add_dependencies(kvn_web web_page)

# The unit tests that make sense in WebAssembly, built when asked for
# (tools/web_test.sh does) with Debian's GoogleTest sources and run under
# node, which gives them the host's files (NODERAWFS). Left out: what needs
# other processes (kvnc, kvnrun, DOSBox), a terminal, zlib (the processor
# vectors) or the host's x87 unit (the coprocessor tests that write their
# expectations as the host's long double).
option(KVN_WEB_TESTS "Build unit tests for node" OFF)
if(KVN_WEB_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(web_test_dirs cpu console editor)
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(kvn_web_test_support STATIC ${support_srcs})
  target_link_libraries(kvn_web_test_support PUBLIC kvn_all gtest)
  target_compile_definitions(kvn_web_test_support PUBLIC
    KVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KVN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KVN_SHARED_DIR="${KVN_SHARED_DIR}")
  set(web_tests_left_out
      "/(conformance_test|json_reader|recompiler_test|run_loop_test|terminal_front_end_test|fpu_(arith|control|held|loadstore|robustness|transcendental)_test)\\.cpp$")
  foreach(dir ${web_test_dirs})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "${web_tests_left_out}")
    add_executable(web_test_${dir} ${srcs})
    target_link_libraries(web_test_${dir} PRIVATE kvn_all gtest gtest_main)
    target_compile_definitions(web_test_${dir} PRIVATE
      KVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KVN_BINARY_DIR="${CMAKE_BINARY_DIR}"
      KVN_SHARED_DIR="${KVN_SHARED_DIR}")
    target_link_libraries(web_test_${dir} PRIVATE kvn_web_test_support)
    target_link_options(web_test_${dir} PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
                        -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
    set_target_properties(web_test_${dir} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    list(APPEND web_test_targets web_test_${dir})
  endforeach()
  add_custom_target(web_tests DEPENDS ${web_test_targets})
endif()
