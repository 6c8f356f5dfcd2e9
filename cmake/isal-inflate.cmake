# ISA-L's inflate for the 64-bit Windows programs, built from its source (QP_ISAL_SOURCE_DIR):
# the inflater, its tables, and its decoding kernels in assembly (one for SSE, one for AVX2)
# behind ISA-L's own dispatcher, which picks one for the processor on the first call.
# The compressor, the erasure codes and the rest of the library are left out. Fills qp_isal
# and sets QP_ISAL_FOUND and QP_ISAL_VERSION as pkg-config does natively.
include(CheckLanguage)
check_language(ASM_NASM)
if(NOT CMAKE_ASM_NASM_COMPILER)
  return()
endif()
set(src ${QP_ISAL_SOURCE_DIR})
file(STRINGS ${src}/configure.ac QP_ISAL_VERSION REGEX "^ *\\[[0-9.]+\\],")
string(REGEX MATCH "[0-9.]+" QP_ISAL_VERSION "${QP_ISAL_VERSION}")

set(upstream ${src}/igzip/igzip_inflate.c ${src}/igzip/hufftables_c.c ${src}/igzip/adler32_base.c ${src}/crc/crc_base.c)
add_library(qp_isal_inflate STATIC ${upstream} ${CMAKE_CURRENT_LIST_DIR}/isal_inflate_links.c)
# Built as upstream builds it, one section per function and object so that a program keeps
# only what it calls. The project's options are C and C++ options, which nasm would refuse.
set_property(TARGET qp_isal_inflate PROPERTY COMPILE_OPTIONS "")
target_compile_options(qp_isal_inflate PRIVATE $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror -O2 -ffunction-sections -fdata-sections>)
# Not our code: its warnings are not ours to fix.
set_source_files_properties(${upstream} TARGET_DIRECTORY qp_isal_inflate PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(qp_isal_inflate PRIVATE ${src}/include ${src}/igzip ${src}/crc)
# Assembled as upstream's Windows makefile does it (Makefile.nmake): the Windows x64 calling
# convention follows from nasm's win64 format; the feature level is what nasm 2.16 knows.
enable_language(ASM_NASM)
foreach(name igzip_inflate_multibinary igzip_decode_block_stateless_01 igzip_decode_block_stateless_04 rfc1951_lookup)
  target_sources(qp_isal_inflate PRIVATE ${src}/igzip/${name}.asm)
endforeach()
target_compile_options(qp_isal_inflate PRIVATE $<$<COMPILE_LANGUAGE:ASM_NASM>:-DHAVE_AS_KNOWS_AVX512 -DAS_FEATURE_LEVEL=10>)

# Our sources include ISA-L's header as installed (<isa-l/igzip_lib.h>): a folder in the build
# tree names the source's include folder so.
set(root ${CMAKE_BINARY_DIR}/include/qp_isal)
file(MAKE_DIRECTORY ${root})
file(CREATE_LINK ${src}/include ${root}/isa-l SYMBOLIC)
target_include_directories(qp_isal SYSTEM INTERFACE ${root})
target_link_libraries(qp_isal INTERFACE qp_isal_inflate)
set(QP_ISAL_FOUND TRUE)
