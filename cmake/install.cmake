# `make install` (PREFIX, default /usr/local): the programs, the help file,
# the sample file manager and the samples, and the manual pages. kvn finds
# its help file in the data folder, relative to itself or by the path it was
# built with.
include(GNUInstallDirs)
set(KVN_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/korvane)

foreach(app kvn kvnc kvnrun kvnport)
  if(TARGET ${app})
    install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${app}.1)
    install(FILES ${CMAKE_SOURCE_DIR}/man/${app}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(TARGET kvn)
  target_compile_definitions(kvn PRIVATE KVN_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/korvane")
endif()

install(FILES ${KVN_HELP_FILE} DESTINATION ${KVN_INSTALL_DATA})
if(TARGET filemgr)
  install(FILES ${CMAKE_BINARY_DIR}/filemgr.exe DESTINATION ${KVN_INSTALL_DATA})
endif()
file(GLOB KVN_SAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/samples/*.bas)
install(FILES ${KVN_SAMPLES} DESTINATION ${KVN_INSTALL_DATA}/samples)
