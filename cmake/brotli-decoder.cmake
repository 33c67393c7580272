# The Brotli decoder for the Windows build. Debian packages no decoder for
# mingw-w64, so its reference decoder is compiled here from Debian's own
# brotli source package, pinned to one upstream tarball and checked against
# its SHA-256 before anything is taken from it. Fetch the package with
#   apt-get source --download-only brotli=1.0.9-2
# into a folder and give that folder as BRAMIL_BROTLI_SOURCE_DIR.
# Only the decoder (c/common and c/dec) and its public headers are built.

set(BRAMIL_BROTLI_VERSION 1.0.9)
set(BRAMIL_BROTLI_SHA256 f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46)

if(DEFINED ENV{BRAMIL_BROTLI_SOURCE_DIR})
  set(_brotli_default "$ENV{BRAMIL_BROTLI_SOURCE_DIR}")
else()
  set(_brotli_default "${PROJECT_SOURCE_DIR}/build/debian-sources/brotli")
endif()
set(BRAMIL_BROTLI_SOURCE_DIR "${_brotli_default}"
    CACHE PATH "Folder holding Debian's brotli source package (apt-get source --download-only)")

set(_brotli_tarball "${BRAMIL_BROTLI_SOURCE_DIR}/brotli_${BRAMIL_BROTLI_VERSION}.orig.tar.gz")
if(NOT EXISTS "${_brotli_tarball}")
  message(FATAL_ERROR
    "The Windows build needs Debian's brotli ${BRAMIL_BROTLI_VERSION} source package: "
    "${_brotli_tarball} is missing. Fetch it with "
    "'apt-get source --download-only brotli=1.0.9-2' (deb-src enabled) into "
    "${BRAMIL_BROTLI_SOURCE_DIR}, or set BRAMIL_BROTLI_SOURCE_DIR.")
endif()
file(SHA256 "${_brotli_tarball}" _brotli_actual)
if(NOT _brotli_actual STREQUAL BRAMIL_BROTLI_SHA256)
  message(FATAL_ERROR
    "${_brotli_tarball} has SHA-256 ${_brotli_actual}, not the pinned ${BRAMIL_BROTLI_SHA256}")
endif()

set(_brotli_root "${CMAKE_BINARY_DIR}/brotli-${BRAMIL_BROTLI_VERSION}")
set(_brotli_stamp "${_brotli_root}/extracted-${BRAMIL_BROTLI_SHA256}")
if(NOT EXISTS "${_brotli_stamp}")
  file(REMOVE_RECURSE "${_brotli_root}")
  file(ARCHIVE_EXTRACT INPUT "${_brotli_tarball}" DESTINATION "${_brotli_root}"
       PATTERNS "brotli-${BRAMIL_BROTLI_VERSION}/c/common/*" "brotli-${BRAMIL_BROTLI_VERSION}/c/dec/*"
                "brotli-${BRAMIL_BROTLI_VERSION}/c/include/*" "brotli-${BRAMIL_BROTLI_VERSION}/LICENSE")
  file(TOUCH "${_brotli_stamp}")
endif()
set(_brotli_c "${_brotli_root}/brotli-${BRAMIL_BROTLI_VERSION}/c")

add_library(bramil_brotli_decoder STATIC
  "${_brotli_c}/common/constants.c"
  "${_brotli_c}/common/context.c"
  "${_brotli_c}/common/dictionary.c"
  "${_brotli_c}/common/platform.c"
  "${_brotli_c}/common/transform.c"
  "${_brotli_c}/dec/bit_reader.c"
  "${_brotli_c}/dec/decode.c"
  "${_brotli_c}/dec/huffman.c"
  "${_brotli_c}/dec/state.c")
target_include_directories(bramil_brotli_decoder SYSTEM PUBLIC "${_brotli_c}/include")
