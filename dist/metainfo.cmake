# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the window's AppStream listing from dist/metainfo.xml.in: included
# by install.cmake, or run with cmake -P and the same variables set with -D.
#   FW_APP_ID, PROJECT_VERSION, FW_METAINFO_OUT: the id, the version, the file made
#   FALLWERK_SCREENSHOTS_URL: where docs/main-menu.png and docs/game.png are
#     published on the web, "" when nowhere (AppStream takes screenshots only
#     by a web address, so then the listing has none)
set(FW_METAINFO_SCREENSHOTS "")
if(FALLWERK_SCREENSHOTS_URL)
  string(REGEX REPLACE "/+$" "" fw_shots_url "${FALLWERK_SCREENSHOTS_URL}")
  string(REPLACE "&" "&amp;" fw_shots_url "${fw_shots_url}")
  string(REPLACE "<" "&lt;" fw_shots_url "${fw_shots_url}")
  set(fw_shot_default " type=\"default\"")
  foreach(shot "main-menu|The main menu" "game|A game of the classic tiles")
    string(REPLACE "|" ";" shot "${shot}")
    list(GET shot 0 fw_shot_file)
    list(GET shot 1 fw_shot_caption)
    string(APPEND FW_METAINFO_SCREENSHOTS
           "    <screenshot${fw_shot_default}>\n"
           "      <caption>${fw_shot_caption}</caption>\n"
           "      <image type=\"source\" width=\"960\" height=\"720\">${fw_shots_url}/${fw_shot_file}.png</image>\n"
           "    </screenshot>\n")
    set(fw_shot_default "")
  endforeach()
  set(FW_METAINFO_SCREENSHOTS "  <screenshots>\n${FW_METAINFO_SCREENSHOTS}  </screenshots>\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${FW_METAINFO_OUT} @ONLY)
