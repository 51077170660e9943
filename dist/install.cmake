# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install: the executables where Debian puts games, the terminal
# game's audio helper off the PATH, the shipped data files, the manual page,
# the games' menu entries, and for the window its icons and its listing for
# software centres.
include(GNUInstallDirs)
set(FALLWERK_INSTALL_GAMESDIR games CACHE STRING "Where the executables are installed (under the prefix)")
set(FW_INSTALL_GAMESDIR ${FALLWERK_INSTALL_GAMESDIR})
set(FALLWERK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/fallwerk
    CACHE STRING "Where the shipped data files are installed (under the prefix); Debian's games keep theirs in share/games")
set(FW_INSTALL_DATADIR ${FALLWERK_INSTALL_DATADIR})
set(FW_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/fallwerk)
# The id of the window game's menu entry, icon and software centres' listing.
# The project has no domain of its own to name it by in reverse.
set(FW_APP_ID fallwerk.game.fallwerk)

# An executable finds the data and the helper from its own folder, so the
# installed tree works wherever it lies (under a DESTDIR, another prefix).
# The data is looked for where either kind of install puts it, so that an
# executable of one finds the data of the other that is already there.
set(FW_INSTALL_OTHER_DATADIR ${CMAKE_INSTALL_DATADIR}/games/fallwerk)
if(FW_INSTALL_DATADIR STREQUAL FW_INSTALL_OTHER_DATADIR)
  set(FW_INSTALL_OTHER_DATADIR ${CMAKE_INSTALL_DATADIR}/fallwerk)
endif()
foreach(dir GAMES DATA OTHER_DATA HELPER)
  cmake_path(ABSOLUTE_PATH FW_INSTALL_${dir}DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE fw_full_${dir})
endforeach()
file(RELATIVE_PATH fw_data_from_games ${fw_full_GAMES} ${fw_full_DATA})
file(RELATIVE_PATH fw_other_data_from_games ${fw_full_GAMES} ${fw_full_OTHER_DATA})
file(RELATIVE_PATH fw_helper_from_games ${fw_full_GAMES} ${fw_full_HELPER})
target_compile_definitions(fw_common PRIVATE
                           FALLWERK_DATA_FROM_EXE="${fw_data_from_games}:${fw_other_data_from_games}"
                           FALLWERK_HELPERS_FROM_EXE="${fw_helper_from_games}")

install(TARGETS fallwerk DESTINATION ${FW_INSTALL_GAMESDIR})
install(TARGETS fallwerk-audio DESTINATION ${FW_INSTALL_HELPERDIR})
install(FILES ${FW_DATA_OUTPUTS} DESTINATION ${FW_INSTALL_DATADIR})

# One page for both executables; fallwerk-window's names it.
configure_file(dist/fallwerk.6.in ${CMAKE_BINARY_DIR}/man/fallwerk.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/fallwerk.6 dist/fallwerk-window.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The menu entries name the executables by their full paths: a games folder
# is not on every desktop's PATH.  The prefix is known for sure only at install.
if(IS_ABSOLUTE ${FW_INSTALL_GAMESDIR})
  set(fw_games ${FW_INSTALL_GAMESDIR})
else()
  set(fw_games "\${CMAKE_INSTALL_PREFIX}/${FW_INSTALL_GAMESDIR}")
endif()
install(CODE "set(FALLWERK_TERMINAL \"${fw_games}/fallwerk\")
  set(FW_APP_ID ${FW_APP_ID})
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/fallwerk-terminal.desktop.in\" \"${CMAKE_BINARY_DIR}/${FW_APP_ID}.terminal.desktop\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/${FW_APP_ID}.terminal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

if(FW_HAVE_WINDOW)
  install(TARGETS fallwerk-window DESTINATION ${FW_INSTALL_GAMESDIR})
  install(CODE "set(FALLWERK_WINDOW \"${fw_games}/fallwerk-window\")
    set(FW_APP_ID ${FW_APP_ID})
    configure_file(\"${CMAKE_SOURCE_DIR}/dist/fallwerk.desktop.in\" \"${CMAKE_BINARY_DIR}/${FW_APP_ID}.desktop\" @ONLY)")
  install(FILES ${CMAKE_BINARY_DIR}/${FW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The software centres' listing.
  set(FALLWERK_SCREENSHOTS_URL "" CACHE STRING
      "The web address under which docs/main-menu.png and docs/game.png are published, for the software centres")
  set(FW_METAINFO_OUT ${CMAKE_BINARY_DIR}/${FW_APP_ID}.metainfo.xml)
  include(${CMAKE_CURRENT_LIST_DIR}/metainfo.cmake)
  install(FILES ${FW_METAINFO_OUT} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon, drawn by mkicon in the VGA font and colours.
  if(TARGET fw_png)
    add_executable(mkicon tools/mkicon.cpp)
    target_link_libraries(mkicon PRIVATE fw_vga fw_png)
    set(FW_ICON_SIZES 16 32 48 64 128 256)
    set(FW_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
    set(fw_icons)
    foreach(size ${FW_ICON_SIZES})
      list(APPEND fw_icons ${FW_ICON_DIR}/fallwerk-${size}.png)
      install(FILES ${FW_ICON_DIR}/fallwerk-${size}.png RENAME ${FW_APP_ID}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_command(
      OUTPUT ${fw_icons}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${FW_ICON_DIR}
      COMMAND mkicon ${FW_ICON_DIR} ${FW_ICON_SIZES}
      DEPENDS mkicon
      COMMENT "Drawing the window's icon"
      VERBATIM)
    add_custom_target(fallwerk_icons ALL DEPENDS ${fw_icons})
  else()
    message(STATUS "fallwerk-window's icon is not made: it needs zlib1g-dev")
  endif()
endif()
