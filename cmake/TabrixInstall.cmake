# How `cmake --install` lays the program out, as Linux desktop programs are installed:
#   <libdir>/tabrix-eml-viewer/   the program's own folder: the viewer, tabrixcore, the engine and
#                                 every file the program expects beside itself (resources/beside)
#   <bindir>/tabrix-eml-viewer    a link to the viewer in that folder
#   <datadir>/applications/       the desktop entry
#   <datadir>/icons/hicolor/      the icon in the theme's sizes
# The program finds its companions through its own folder, which the link resolves to; in the
# build tree that folder is bin/, which holds the same files.
include(GNUInstallDirs)

set(TABRIX_APP_ID tabrix-eml-viewer)
set(TABRIX_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/${TABRIX_APP_ID})

# Installed binaries load the tabrixcore that lies beside them.
set_target_properties(tabrix-eml-viewer tabrixcore PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tabrix-eml-viewer RUNTIME DESTINATION ${TABRIX_PROGRAM_DIR})
install(TARGETS tabrixcore LIBRARY DESTINATION ${TABRIX_PROGRAM_DIR} NAMELINK_SKIP)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/beside/ DESTINATION ${TABRIX_PROGRAM_DIR})

# Every program built under tools/ (the engine) goes beside the viewer, wherever in tools/ it is defined.
function(tabrix_programs_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    tabrix_programs_under(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
if(TARGET tabrixcore AND EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt AND NOT TABRIX_FUZZ)
  tabrix_programs_under(${CMAKE_SOURCE_DIR}/tools TABRIX_TOOL_PROGRAMS)
  foreach(t ${TABRIX_TOOL_PROGRAMS})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${t} RUNTIME DESTINATION ${TABRIX_PROGRAM_DIR})
  endforeach()
endif()

# The link in bindir, relative so that it holds for any prefix and under DESTDIR.
file(RELATIVE_PATH TABRIX_LINK_TARGET /root/${CMAKE_INSTALL_BINDIR} /root/${TABRIX_PROGRAM_DIR}/${TABRIX_APP_ID})
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  message(STATUS \"Installing: \${bindir}/${TABRIX_APP_ID}\")
  file(CREATE_LINK \"${TABRIX_LINK_TARGET}\" \"\${bindir}/${TABRIX_APP_ID}\" SYMBOLIC)
")

# The desktop entry names the installed program by its full path, which only the install knows
# (`cmake --install --prefix` may differ from the configured prefix).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(NOT IS_ABSOLUTE \"\${prefix}\")
    get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
  endif()
  set(TABRIX_EXEC \"\${prefix}/${CMAKE_INSTALL_BINDIR}/${TABRIX_APP_ID}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/desktop/${TABRIX_APP_ID}.desktop.in\"
                 \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/${TABRIX_APP_ID}.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/${TABRIX_APP_ID}.desktop\")
")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
