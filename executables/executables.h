// The executable formats library: the sections of an ELF, PE or Mach-O file (thin or fat),
// read from its headers into an address map that places a file offset at its virtual address
// and section. Programs include this header only; the format readers and their byte reader
// in executables/ are the library's own.
#pragma once

#include "executables/address_map.h"  // read_address_map, AddressMap, RandomAccess, SpanAccess
