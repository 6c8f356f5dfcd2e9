/* What ISA-L's inflater (igzip_inflate.c) calls outside its own file, for the Windows programs
 * that build it without the compressor. Its gzip and zlib wrappers use two helpers that live
 * with the compressor (igzip.c, which would bring all of it) and the gzip CRC, whose dispatcher
 * would bring every CRC kernel of the library: here they are the portable versions. We ask for
 * raw deflate only, so none of them runs; they are whole all the same. */
#include <stdint.h>

#include "igzip_lib.h"

#define ADLER_MOD 65521

uint32_t adler32_base(uint32_t adler32, uint8_t* start, uint32_t length);
uint32_t crc32_gzip_refl_base(uint32_t seed, uint8_t* buf, uint64_t len);

uint32_t crc32_gzip_refl(uint32_t seed, const unsigned char* buf, uint64_t len) {
  return crc32_gzip_refl_base(seed, (uint8_t*)buf, len);
}

/* The zlib wrapper's Adler-32 as ISA-L keeps it, B | (A - 1), so that it starts from 0 as the
 * CRC does. */
uint32_t isal_adler32_bam1(uint32_t adler, const unsigned char* buf, uint64_t len) {
  uint32_t a = adler & 0xffff;
  a = a == ADLER_MOD - 1 ? 0 : a + 1;
  adler = (adler & 0xffff0000) | a;
  /* The portable Adler-32 takes 32-bit lengths. */
  for (uint32_t n; len > 0; buf += n, len -= n) {
    n = len < 0x40000000 ? (uint32_t)len : 0x40000000;
    adler = adler32_base(adler, (uint8_t*)buf, n);
  }
  a = adler & 0xffff;
  a = a == 0 ? ADLER_MOD - 1 : a - 1;
  return (adler & 0xffff0000) | a;
}

void isal_gzip_header_init(struct isal_gzip_header* header) {
  const struct isal_gzip_header empty = {.os = 0xff};
  *header = empty;
}
