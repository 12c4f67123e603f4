# The installed tree (bin/, the window module under the lib folder, share/ desktop files) and its Debian package.
include(GNUInstallDirs)

set(KERNWELL_APP_ID com.brisvane.Kernwell)
set(KERNWELL_RELEASE_DATE 2026-12-30)
# A private module: Debian's multiarch lib folder under every prefix, so that a package made from any build
# tree has the layout of scripts/package (and no ldconfig call for a folder that holds no shared library).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KERNWELL_MODULE_INSTALL_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/kernwell)
else()
  set(KERNWELL_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/kernwell)
endif()

# The executable finds the module from its own location, so the tree works under any prefix.
file(RELATIVE_PATH kernwell_module_from_bin /${CMAKE_INSTALL_BINDIR} /${KERNWELL_MODULE_INSTALL_DIR})
target_compile_definitions(kw_app PRIVATE KERNWELL_MODULE_FROM_BIN="${kernwell_module_from_bin}")

set(data_dir ${PROJECT_SOURCE_DIR}/data)
set(generated_data ${PROJECT_BINARY_DIR}/data)
configure_file(${data_dir}/${KERNWELL_APP_ID}.metainfo.xml.in ${generated_data}/${KERNWELL_APP_ID}.metainfo.xml @ONLY)
configure_file(${data_dir}/kernwell.1.in ${generated_data}/kernwell.1 @ONLY)
execute_process(COMMAND date -u -R -d "${KERNWELL_RELEASE_DATE} 12:00 UTC" OUTPUT_VARIABLE KERNWELL_RELEASE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${data_dir}/changelog.in ${generated_data}/changelog @ONLY)

# Debian's policy: manual pages and changelogs are installed compressed; -n keeps the bytes reproducible.
set(compressed_data)
foreach(name kernwell.1 changelog)
  add_custom_command(OUTPUT ${generated_data}/${name}.gz
                     COMMAND gzip -9nc ${generated_data}/${name} > ${generated_data}/${name}.gz
                     DEPENDS ${generated_data}/${name} VERBATIM)
  list(APPEND compressed_data ${generated_data}/${name}.gz)
endforeach()
add_custom_target(kernwell_compressed_data ALL DEPENDS ${compressed_data})
# Made with the program, so that a build of only the program (scripts/package) installs too.
add_dependencies(kernwell kernwell_compressed_data)

install(TARGETS kernwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kernwell_window LIBRARY DESTINATION ${KERNWELL_MODULE_INSTALL_DIR})
install(FILES ${data_dir}/${KERNWELL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated_data}/${KERNWELL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
  install(FILES ${data_dir}/icons/${size}x${size}/${KERNWELL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${data_dir}/icons/${KERNWELL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${generated_data}/kernwell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data_dir}/copyright ${generated_data}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${data_dir}/completions/kernwell.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kernwell)
install(FILES ${data_dir}/completions/_kernwell DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${data_dir}/completions/kernwell.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME kernwell)
set(CPACK_PACKAGE_VENDOR Brisvane)
set(CPACK_PACKAGE_CONTACT "Brisvane <support@brisvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Free system font rescue, deduplicator, corruption checker and language sorter")
# Lines without a leading space: CPack indents each by one, and a line indented by two is shown verbatim.
set(CPACK_PACKAGE_DESCRIPTION
    "Kernwell scans the installed fonts, reports protected, unused, duplicate and\ncorrupted ones, and extracts, archives, sorts or removes them safely, with\nundo. It never touches the fonts the system depends on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fontconfig")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://brisvane.com/kernwell)
include(CPack)

add_test(NAME installed_tree COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/installed_tree.sh ${PROJECT_BINARY_DIR})
add_test(NAME debian_package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/debian_package.sh ${PROJECT_BINARY_DIR})
add_test(NAME shell_completions COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/completions.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(installed_tree debian_package shell_completions PROPERTIES TIMEOUT 300)
