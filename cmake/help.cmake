# kvn.hlp is a build product: made from the readable pages under help/ and
# put beside kvn, where kvn finds it when no other help file is at hand.
file(GLOB KVN_HELP_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/pages/*.txt)
file(GLOB KVN_HELP_REFERENCE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/reference/*.txt)
list(SORT KVN_HELP_PAGES)
list(SORT KVN_HELP_REFERENCE)
set(KVN_HELP_SOURCES ${KVN_HELP_PAGES} ${KVN_HELP_REFERENCE})
set(KVN_HELP_FILE ${CMAKE_BINARY_DIR}/kvn.hlp)

add_executable(mkhelp tools/mkhelp.cpp help/help_file_builder.cpp)
target_include_directories(mkhelp PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_command(
  OUTPUT ${KVN_HELP_FILE}
  COMMAND mkhelp -o ${KVN_HELP_FILE} ${KVN_HELP_SOURCES}
  DEPENDS mkhelp ${KVN_HELP_SOURCES}
  COMMENT "Making kvn.hlp"
  VERBATIM)
add_custom_target(help_file ALL DEPENDS ${KVN_HELP_FILE})
