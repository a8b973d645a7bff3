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
