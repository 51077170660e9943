# SPDX-License-Identifier: GPL-2.0-or-later
# Writes DIR/fallwerk-sw.js from the service worker's source (SOURCE) with
# the SHA-256 of each of the page's files in DIR, and a name for the build
# made of them all.
#   cmake -DDIR=... -DSOURCE=... -P service_worker.cmake
set(names fallwerk.html fallwerk.js fallwerk.wasm fallwerk.data fallwerk.webmanifest fallwerk-192.png
          fallwerk-512.png)
set(files "{")
set(all "")
foreach(name ${names})
  file(SHA256 ${DIR}/${name} sha)
  string(APPEND files "\n  '${name}': '${sha}',")
  string(APPEND all "${sha}")
endforeach()
string(APPEND files "\n}")
string(SHA256 build "${all}")
string(SUBSTRING ${build} 0 16 FW_BUILD)
set(FW_FILES "${files}")
configure_file(${SOURCE} ${DIR}/fallwerk-sw.js @ONLY)
