# What the window program shows and where, and the name of its local workbook, held here once:
# configured into generated/ProgramConstants.h for the C++ and into program-constants.sh in the
# build folder for the scripts that drive the window (scripts/lib/program.sh reads it).
set(PRICE_UPDATER_APPLICATION_TITLE "VORA- 0915550142")  # every message box's caption
set(PRICE_UPDATER_WINDOW_CAPTION "VORA تحديث ادوية")
# x y width height in the window at a scale of 1
set(PRICE_UPDATER_UPDATE_BUTTON_PLACE 8 224 273 49)
set(PRICE_UPDATER_PROGRESS_PLACE 8 278 273 6)
# The downloaded workbook's name in the platform's default folder
set(PRICE_UPDATER_LOCAL_WORKBOOK_NAME "R14Izi.xlsx")

foreach(_text APPLICATION_TITLE WINDOW_CAPTION LOCAL_WORKBOOK_NAME)
    if(PRICE_UPDATER_${_text} MATCHES "[\"'\\\\]")
        message(FATAL_ERROR "PRICE_UPDATER_${_text} may hold no quote or backslash")
    endif()
endforeach()
foreach(_place UPDATE_BUTTON_PLACE PROGRESS_PLACE)
    list(LENGTH PRICE_UPDATER_${_place} _count)
    if(NOT _count EQUAL 4)
        message(FATAL_ERROR "PRICE_UPDATER_${_place} is x y width height")
    endif()
    list(JOIN PRICE_UPDATER_${_place} ", " PRICE_UPDATER_${_place}_CXX)
    list(JOIN PRICE_UPDATER_${_place} " " PRICE_UPDATER_${_place}_SH)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramConstants.h.in generated/ProgramConstants.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/program-constants.sh.in program-constants.sh @ONLY)
add_library(program_constants INTERFACE)
target_include_directories(program_constants INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated)
