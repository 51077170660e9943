# SPDX-License-Identifier: GPL-2.0-or-later
# The web page's build: Emscripten's own toolchain (Debian's emscripten
# package), with C++ exceptions caught, since the program ends by one.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE FW_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include(${FW_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
