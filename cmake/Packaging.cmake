# Desktop integration (entry, icons, AppStream metadata), the Debian package and its checks.
include(GNUInstallDirs)

set(QUILLORA_RELEASE_DATE "2026-12-20")
set(QUILLORA_RELEASE_DATE_RFC2822 "Sun, 20 Dec 2026 00:00:00 +0000")
string(SUBSTRING "${QUILLORA_RELEASE_DATE}" 0 4 QUILLORA_COPYRIGHT_YEAR)
set(QUILLORA_MAINTAINER_EMAIL "suporte@quillora.com.br" CACHE STRING "The package maintainer's mail address")
set(QUILLORA_MAINTAINER "${QUILLORA_MAKER} <${QUILLORA_MAINTAINER_EMAIL}>")
# The screenshot is made by the end-to-end world (tests/e2e/test_packaged.py) and published
# beside the release manifest; AppStream wants a URL, never a path in the package.
set(QUILLORA_SCREENSHOT_URL "${QUILLORA_SERVICE_ORIGIN}/desktop/captura-principal.png")

# Debian's usual hardening for what is shipped; the debug builds keep their plain flags
# (fortification needs optimisation).
add_compile_options("$<$<CONFIG:Release>:-fstack-protector-strong>")
add_compile_definitions("$<$<CONFIG:Release>:_FORTIFY_SOURCE=2>")
add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")

set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(desktop_entry ${packaging_out}/${QUILLORA_APPLICATION_ID}.desktop)
set(metainfo ${packaging_out}/${QUILLORA_APPLICATION_ID}.metainfo.xml)
configure_file(${packaging_src}/${QUILLORA_APPLICATION_ID}.desktop ${desktop_entry} @ONLY)
configure_file(${packaging_src}/${QUILLORA_APPLICATION_ID}.metainfo.xml ${metainfo} @ONLY)
configure_file(${packaging_src}/copyright ${packaging_out}/copyright @ONLY)
configure_file(${packaging_src}/changelog ${packaging_out}/changelog @ONLY)
configure_file(${packaging_src}/quillora.1 ${packaging_out}/quillora.1 @ONLY)

# Debian wants these compressed without a timestamp, so that rebuilds are byte-identical.
set(gzipped)
foreach(doc changelog quillora.1)
  add_custom_command(OUTPUT ${packaging_out}/${doc}.gz
                     COMMAND gzip -9nc ${packaging_out}/${doc} > ${packaging_out}/${doc}.gz
                     DEPENDS ${packaging_out}/${doc}
                     VERBATIM)
  list(APPEND gzipped ${packaging_out}/${doc}.gz)
endforeach()
add_custom_target(quillora_package_docs ALL DEPENDS ${gzipped})

install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/hicolor/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QUILLORA_APPLICATION_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/quillora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLORA_APPLICATION_ID}.svg)
install(FILES ${packaging_out}/quillora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillora)

# CPack rather than debian/: the package is made from the same install rules that
# `cmake --install` uses, so there is one description of what is shipped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VENDOR "${QUILLORA_MAKER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUILLORA_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUILLORA_SERVICE_ORIGIN}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${packaging_src}/strip-like-debian.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${QUILLORA_PACKAGE_DESCRIPTION}\n"
    "Abre o sistema ${QUILLORA_PRODUCT_NAME} (${QUILLORA_SERVICE_ORIGIN}) numa janela própria\n"
    "da área de trabalho, com impressão, downloads e aviso de versão nova.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
include(CPack)

if(NOT QUILLORA_BUILD_TESTS)
  return()
endif()

# The release build is packaged by its own preset, then unpacked; every check below looks at
# what the package holds, not at the build tree.
set(package_tree ${PROJECT_SOURCE_DIR}/build/release)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(QUILLORA_PACKAGE_FILE ${package_tree}/quillora_${PROJECT_VERSION}_${deb_arch}.deb)
set(package_root ${package_tree}/package-root)
add_test(NAME package_build
         COMMAND ${packaging_src}/build-package.sh ${PROJECT_SOURCE_DIR} ${QUILLORA_PACKAGE_FILE} ${package_root})
set_tests_properties(package_build PROPERTIES FIXTURES_SETUP quillora_package TIMEOUT 1800 LABELS package)

add_test(NAME package_desktop_entry
         COMMAND desktop-file-validate ${package_root}/usr/share/applications/${QUILLORA_APPLICATION_ID}.desktop)
add_test(NAME package_metainfo
         COMMAND appstreamcli validate --no-net --strict --explain
                 ${package_root}/usr/share/metainfo/${QUILLORA_APPLICATION_ID}.metainfo.xml)
# The tree check also finds the entry and icons the metadata names, as software centres do.
add_test(NAME package_appstream_tree
         COMMAND appstreamcli validate-tree --no-net --strict --explain ${package_root})
add_test(NAME package_lintian
         COMMAND lintian --fail-on error,warning --display-info --info --no-tag-display-limit ${QUILLORA_PACKAGE_FILE})
add_test(NAME package_contents
         COMMAND python3 ${packaging_src}/check-package.py --package ${QUILLORA_PACKAGE_FILE} --root ${package_root}
                 --application-id ${QUILLORA_APPLICATION_ID} --maker ${QUILLORA_MAKER}
                 --description ${QUILLORA_PACKAGE_DESCRIPTION} --version ${PROJECT_VERSION}
                 --module usr/${QUILLORA_MODULE_DIR}/${QUILLORA_MODULE_FILE}
                 --forbidden-path ${PROJECT_SOURCE_DIR})
set_tests_properties(package_desktop_entry package_metainfo package_appstream_tree package_lintian
                     package_contents
                     PROPERTIES FIXTURES_REQUIRED quillora_package TIMEOUT 300 LABELS package)
