# The packages a user installs, made by CPack from the install rules: on Linux a Debian package
# (make package: nrw_<version>_amd64.deb), on Windows an NSIS installer (make package-windows:
# nrw-<version>-win64.exe). Both carry the project's version, the one of project() only.
#
# The install rules put every file in one of two components: `runtime` (the program, libnrw,
# the plug-in, the template, the schema, the fonts of the Windows build, the docs) and `dev`
# (the plug-in API's headers, the CMake package, the link-time name of libnrw). The Debian
# package holds both: the plug-in author and the user install the same one. The Windows
# installer holds the runtime only: the CMake package is written for GCC on Linux.

set(NRW_PACKAGE_MAINTAINER "Equipe nrw <nrw@example.com>" CACHE STRING
    "Maintainer the packages name (Name <address>)")
set(CPACK_PACKAGE_NAME nrw)
set(CPACK_PACKAGE_VENDOR nrw)
set(CPACK_PACKAGE_CONTACT "${NRW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "relatório fiscal de totais complementares por natureza de operação")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "O relatório de totais complementares de imposto por CFOP (natureza da operação)"
  "das empresas escolhidas, num período, e a plataforma em que ele roda:"
  " - nrwhost, o programa que o imprime de um banco SQLite, PostgreSQL ou ODBC em"
  "   PDF, texto, planilha (xlsx) e CSV, e o mostra numa página local;"
  " - a biblioteca libnrw, o plug-in do relatório, o modelo e o esquema do livro;"
  " - para plug-ins compilados em outro lugar, a API de plug-ins com o seu pacote"
  "   CMake (find_package(nrw))."
  "A documentação fica em /usr/share/doc/nrw.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/packaging/copyright")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
# The values reach CPack as written here (the NSIS lines' backslashes and quotes among them).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR "")

# The docs, in both packages.
file(GLOB NRW_DOCS "${PROJECT_SOURCE_DIR}/docs/*.md" "${PROJECT_SOURCE_DIR}/docs/*.svg"
     "${PROJECT_SOURCE_DIR}/docs/*.png")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" ${NRW_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(WIN32)
  include(NrwPackagingWindows)
else()
  # What a Debian package keeps in its doc folder, the copyright and the changelog, and the
  # manual page, compressed as Debian compresses them (gzip -9, no name or time inside).
  string(TIMESTAMP NRW_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in"
                 "${PROJECT_BINARY_DIR}/package/changelog" @ONLY)
  foreach(file "${PROJECT_BINARY_DIR}/package/changelog" "${PROJECT_SOURCE_DIR}/packaging/nrwhost.1")
    get_filename_component(name "${file}" NAME)
    execute_process(COMMAND gzip -9nc "${file}" OUTPUT_FILE "${PROJECT_BINARY_DIR}/package/${name}.gz"
                    RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
      message(FATAL_ERROR "${file} could not be compressed (gzip: ${gzipped})")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/packaging/nrwhost.1")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright"
                "${PROJECT_BINARY_DIR}/package/changelog.gz"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES "${PROJECT_BINARY_DIR}/package/nrwhost.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries' packages come from the libraries nrwhost, libnrw and the plug-in link; the
  # fonts of the PDF output and the ODBC drivers are files, not links, and are named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc, odbc-postgresql, cmake, g++")
  # libnrw is a public library in /usr/lib: its shlibs entry (the package of another plug-in
  # depends on this version or a later one of the same soname), and ldconfig by trigger.
  set(NRW_SONAME_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  file(WRITE "${PROJECT_BINARY_DIR}/package/debian/shlibs"
       "libnrw ${NRW_SONAME_VERSION} nrw (>= ${PROJECT_VERSION})\n")
  file(WRITE "${PROJECT_BINARY_DIR}/package/debian/triggers" "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/package/debian/shlibs"
      "${PROJECT_BINARY_DIR}/package/debian/triggers")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
