# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread model, which
# std::thread and std::mutex need). The libraries built for Windows live under
# PRICE_UPDATER_WINDOWS_PREFIX and Qt's under PRICE_UPDATER_WINDOWS_QT (scripts/windows-build sets
# them); the host's own are never searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
foreach(prefix IN ITEMS $ENV{PRICE_UPDATER_WINDOWS_PREFIX} $ENV{PRICE_UPDATER_WINDOWS_QT})
    list(PREPEND CMAKE_FIND_ROOT_PATH ${prefix})
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime of the compiler goes into each program, so a test runs under Wine without copying
# libgcc, libstdc++ and libwinpthread beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
# CMake would end a link line that names a static import library (odbc32) with -Bdynamic, and the
# runtime that the compiler adds after it would come from its DLLs.
set(CMAKE_LINK_SEARCH_END_STATIC ON)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests run through Wine.
find_program(PRICE_UPDATER_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(PRICE_UPDATER_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PRICE_UPDATER_WINE})
endif()
