# Install rules and the Debian package: the programs with their manual pages, the desktop entry,
# the icons and the package's documents go to the standard places under the prefix; `cpack` in the
# build folder makes the .deb. On Windows the programs go to the top of the install folder, with
# their resources (icon, manifest, version); scripts/windows-build puts what is installed, with
# the DLLs it loads, into the installer.
include(GNUInstallDirs)

set(PRICE_UPDATER_VENDOR "VORA")
set(PRICE_UPDATER_PRODUCT "VORA price updater")
if(WIN32)
    set(PRICE_UPDATER_PROGRAM_DIR .)
else()
    set(PRICE_UPDATER_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()

# Debian keeps manual pages and changelogs compressed with gzip -9n (no name or time inside, so
# that the package is the same from one build to the next).
function(price_updater_gzip source output)
    configure_file(${source} ${output}.plain COPYONLY)  # reconfigures when the source changes
    execute_process(COMMAND gzip -9nc INPUT_FILE ${output}.plain OUTPUT_FILE ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# price_updater_windows_resources(TARGET DESCRIPTION): the program's icon, manifest and version.
function(price_updater_windows_resources target description)
    set(PROGRAM_NAME ${target})
    set(PROGRAM_DESCRIPTION ${description})
    set(PRICE_UPDATER_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
    string(REPLACE "." "," PRICE_UPDATER_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/packaging/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # windres reads the manifest and the icon when it compiles the file
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
                 ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest
                 ${PROJECT_SOURCE_DIR}/resources/windows/price-updater.ico)
endfunction()

# price_updater_program(TARGET MANUAL_PAGE DESCRIPTION): the program into bin/ (on Windows the
# install folder, with its resources), its page into man1/.
function(price_updater_program target manual_page description)
    if(NOT TARGET ${target})
        message(STATUS "${target} is not defined: nothing to install for it")
        return()
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${PRICE_UPDATER_PROGRAM_DIR})
    if(WIN32)
        price_updater_windows_resources(${target} "${description}")
    endif()
    if(UNIX AND NOT APPLE)
        get_filename_component(page ${manual_page} NAME)
        price_updater_gzip(${manual_page} ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.gz)
        install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endfunction()

price_updater_program(price-updater ${PROJECT_SOURCE_DIR}/resources/linux/price-updater.1
                      "Updates the pharmacy's medicine prices from the vendor's workbook")
# price-check, the read-only check of a workbook against the database, beside it.
price_updater_program(price-check ${PROJECT_SOURCE_DIR}/check/price-check.1
                      "Shows what a price update would change, without writing")
# price-history, the journal of runs and the undo of one, beside them.
price_updater_program(price-history ${PROJECT_SOURCE_DIR}/history/price-history.1
                      "Lists, shows and undoes the price update runs")

if(UNIX AND NOT APPLE)
    set(_linux ${PROJECT_SOURCE_DIR}/resources/linux)
    install(FILES ${_linux}/price-updater.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # resources/icons/hicolor/<n>x<n>/apps/price-updater.png, kept in the same theme layout
    set(_icon_root ${PROJECT_SOURCE_DIR}/resources/icons/hicolor)
    file(GLOB _icons RELATIVE ${_icon_root} ${_icon_root}/*/apps/price-updater.*)
    foreach(_icon IN LISTS _icons)
        get_filename_component(_icon_dir ${_icon} DIRECTORY)
        install(FILES ${_icon_root}/${_icon}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_icon_dir})
    endforeach()
    # The version has no Debian revision, so the package is native: its changelog is changelog.gz.
    price_updater_gzip(${_linux}/changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
    install(FILES ${_linux}/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/price-updater)
endif()

set(CPACK_PACKAGE_NAME price-updater)
set(CPACK_PACKAGE_VENDOR ${PRICE_UPDATER_VENDOR})
set(CPACK_PACKAGE_CONTACT "VORA price updater <support@vora-pharma.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "updates a pharmacy's medicine prices from the vendor's workbook")
# One paragraph per line below; dpkg shows the lines as they are, so each stays within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool with an Arabic user interface. When its window opens it
connects to the pharmacy database and downloads the vendor's price workbook
over HTTPS; its one button writes each material's two prices into the
database. price-check shows what an update would change, without writing;
price-history lists the runs, shows what one wrote and undoes it.")
set(CPACK_STRIP_FILES ON)
if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION misc)
    # The libraries the programs link come from dpkg-shlibdeps, with their minimum versions; what
    # is loaded rather than linked is named here: the X11 platform plugin, a font with Arabic
    # glyphs and the trust store for the download.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qt6-qpa-plugins, fonts-noto-ui-core | fonts-noto-core, ca-certificates")
    # The ODBC driver of the site's database: FreeTDS for SQL Server, SQLite for the demo.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc | libsqliteodbc | odbc-postgresql")
else()
    set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
