# Install rules and the Debian package: the program, its desktop entry and its icons go to the
# standard places under the prefix; `cpack` in the build folder makes the .deb.
include(GNUInstallDirs)

if(TARGET price-updater)
    install(TARGETS price-updater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    message(STATUS "price-updater is not defined yet: nothing to install for the program")
endif()
# price-check, the read-only check of a workbook against the database, beside it.
if(TARGET price-check)
    install(TARGETS price-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/check/price-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/price-updater.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # resources/icons/hicolor/<n>x<n>/apps/price-updater.png, kept in the same theme layout
    set(_icon_root ${PROJECT_SOURCE_DIR}/resources/icons/hicolor)
    file(GLOB _icons RELATIVE ${_icon_root} ${_icon_root}/*/apps/price-updater.*)
    foreach(_icon IN LISTS _icons)
        get_filename_component(_icon_dir ${_icon} DIRECTORY)
        install(FILES ${_icon_root}/${_icon}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_icon_dir})
    endforeach()
endif()

set(CPACK_PACKAGE_NAME price-updater)
set(CPACK_PACKAGE_VENDOR "VORA")
set(CPACK_PACKAGE_CONTACT "VORA price updater <support@vora-pharma.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Brings a pharmacy's medicine prices up to date from the vendor's price workbook")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool with an Arabic user interface. When its window opens it connects to the
pharmacy database and downloads the vendor's price workbook over HTTPS; its one button writes
each material's two prices into the database.")
set(CPACK_STRIP_FILES ON)
if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION misc)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6, libqt6gui6, libqt6core6, libodbc2, libcurl4, libzip4, libexpat1, fonts-noto-ui-core | fonts-noto-core")
    # The ODBC driver of the site's database: FreeTDS for SQL Server, SQLite for the demo.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc | libsqliteodbc | odbc-postgresql")
else()
    set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
