# Installing (cmake --install) and the Debian package (cpack -G DEB).
#   bin/            the programs and the command-line tools
#   lib/toolbox/expert/  the expert's two libraries with their read-me files (setup copies
#                   them); one folder deeper than lib/toolbox, because cpack adds ldconfig
#                   to the maintainer scripts for any shared object directly below a
#                   folder of /usr/lib, and nothing links against these plug-ins
#   share/          desktop entries, icons, AppStream data, MIME globs, man pages, docs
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
  install(TARGETS ${t} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/toolbox/expert)
endforeach()
get_property(TOOLBOX_EXPERT_FILES GLOBAL PROPERTY TOOLBOX_EXPERT_FILES)
if(TOOLBOX_EXPERT_FILES)
  install(FILES ${TOOLBOX_EXPERT_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/toolbox/expert)
endif()

set(pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${pkg}/INSTALLED DESTINATION ${CMAKE_INSTALL_DATADIR}/toolbox)
foreach(app tessaro glyra skalor idehost)
  if(TARGET ${app})
    install(FILES ${pkg}/applications/${app}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${pkg}/icons/${app}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${pkg}/metainfo/invalid.toolbox.${app}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endif()
endforeach()
install(FILES ${pkg}/mime/toolbox-pascal.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
if(TARGET glyra-tool)
  install(FILES ${pkg}/thumbnailers/glyra.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()

# Man pages and the changelog go compressed, as Debian wants them (gzip -9n: no name or time
# stamp in the header, so the package builds reproducibly). The four setup programs share
# one page.
set(toolbox_gz_dir ${CMAKE_BINARY_DIR}/packaging)
set(toolbox_gz_files)
function(toolbox_gzip source name)
  add_custom_command(OUTPUT ${toolbox_gz_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${toolbox_gz_dir}
    COMMAND gzip -9n -c ${source} > ${toolbox_gz_dir}/${name}.gz
    DEPENDS ${source} VERBATIM)
  set(toolbox_gz_files ${toolbox_gz_files} ${toolbox_gz_dir}/${name}.gz PARENT_SCOPE)
endfunction()
set(toolbox_man_pages)
foreach(t IN LISTS TOOLBOX_INSTALLED_PROGRAMS)
  if(TARGET ${t})
    if(t MATCHES "^trovix(setup|remove)[23]$")
      list(APPEND toolbox_man_pages trovixsetup2)
    else()
      list(APPEND toolbox_man_pages ${t})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES toolbox_man_pages)
foreach(page IN LISTS toolbox_man_pages)
  toolbox_gzip(${pkg}/man/${page}.1 ${page}.1)
  install(FILES ${toolbox_gz_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
foreach(t trovixsetup3 trovixremove2 trovixremove3)
  if(TARGET ${t})
    file(MAKE_DIRECTORY ${toolbox_gz_dir})
    file(CREATE_LINK trovixsetup2.1.gz ${toolbox_gz_dir}/${t}.1.gz SYMBOLIC)
    install(FILES ${toolbox_gz_dir}/${t}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
toolbox_gzip(${pkg}/changelog changelog)
add_custom_target(toolbox_packaging_files ALL DEPENDS ${toolbox_gz_files})
install(FILES ${toolbox_gz_dir}/changelog.gz ${pkg}/copyright README.md docs/catalogue-files.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: dependencies come from dpkg-shlibdeps; Qt's platform plugins are loaded at
# run time, so no library names them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME toolbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Toolbox maintainers <maintainers@toolbox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tools for Object Pascal programmers")
# The first line of a Debian description is the synopsis: cpack puts the summary there. It
# does not wrap the rest, so the lines are broken here (lintian wants at most 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The toolbox holds tessaro, an Object Pascal editor with scope-aware syntax"
  "colouring; glyra, a catalogue of Windows bitmaps, icons and metafiles;"
  "idehost, a small Object Pascal IDE, with the trovix search expert and its"
  "setup programs; skalor, a chart zoom demo; and the command-line companions"
  "tessaro-export, glyra-tool and trovix-grep.")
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
if(TARGET glyra-tool)
  add_test(NAME Packaging.Thumbnailer
    COMMAND sh ${pkg}/tests/thumbnailer_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/catalogue/tests/data/corpus)
  set_tests_properties(Packaging.Thumbnailer PROPERTIES TIMEOUT 300)
endif()
