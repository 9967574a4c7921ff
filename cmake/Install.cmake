# Installing (cmake --install) and the Debian package (cpack -G DEB).
#   bin/            the programs and the command-line tools
#   lib/toolbox/    the expert's two libraries with their read-me files (setup copies them)
#   share/          desktop entries, icons, MIME globs, man pages, docs
# share/toolbox/INSTALLED tells the programs that they run from an installed copy, so they
# keep the user's files in the XDG folders instead of beside themselves.
include(GNUInstallDirs)

set(TOOLBOX_INSTALLED_PROGRAMS
  tessaro glyra skalor idehost
  trovixsetup2 trovixsetup3 trovixremove2 trovixremove3
  tessaro-export glyra-tool trovix-grep)
foreach(t IN LISTS TOOLBOX_INSTALLED_PROGRAMS)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The expert's libraries keep their registry names; their targets list them.
get_property(TOOLBOX_EXPERT_LIBRARIES GLOBAL PROPERTY TOOLBOX_EXPERT_LIBRARIES)
foreach(t IN LISTS TOOLBOX_EXPERT_LIBRARIES)
  install(TARGETS ${t} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/toolbox)
endforeach()
get_property(TOOLBOX_EXPERT_FILES GLOBAL PROPERTY TOOLBOX_EXPERT_FILES)
if(TOOLBOX_EXPERT_FILES)
  install(FILES ${TOOLBOX_EXPERT_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/toolbox)
endif()

set(pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${pkg}/INSTALLED DESTINATION ${CMAKE_INSTALL_DATADIR}/toolbox)
foreach(app tessaro glyra skalor idehost)
  if(TARGET ${app})
    install(FILES ${pkg}/applications/${app}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${pkg}/icons/${app}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endforeach()
install(FILES ${pkg}/mime/toolbox-pascal.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(tool tessaro-export glyra-tool trovix-grep)
  if(TARGET ${tool})
    install(FILES ${pkg}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES README.md docs/catalogue-files.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: dependencies come from dpkg-shlibdeps; Qt's platform plugins are loaded at
# run time, so no library names them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME toolbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Toolbox maintainers <maintainers@toolbox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tools for Object Pascal programmers")
set(CPACK_PACKAGE_DESCRIPTION
  "tessaro, an Object Pascal editor; glyra, a picture catalogue; idehost with the trovix search expert; skalor, a chart zoom demo; and their command-line companions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)

# What an installed copy holds, and the package (the package test skips itself, saying so,
# where dpkg-deb is missing).
set(toolbox_programs_built)
foreach(t IN LISTS TOOLBOX_INSTALLED_PROGRAMS)
  if(TARGET ${t})
    list(APPEND toolbox_programs_built ${t})
  endif()
endforeach()
add_test(NAME Packaging.InstallAndRunTools
  COMMAND sh ${pkg}/tests/install_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${toolbox_programs_built})
add_test(NAME Packaging.DebianPackage
  COMMAND sh ${pkg}/tests/package_test.sh ${CMAKE_BINARY_DIR} ${toolbox_programs_built})
set_tests_properties(Packaging.InstallAndRunTools Packaging.DebianPackage PROPERTIES TIMEOUT 600)
