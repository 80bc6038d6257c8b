/* The one-pass limit the scanners are measured against: memchr for one byte value over the
 * whole file, mapped, as fast as the C library's vectorised search goes. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  if (st.st_size == 0) return 0;
  const unsigned char* p = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return 1;
  const unsigned char* end = p + st.st_size;
  unsigned long hits = 0;
  /* A byte value rare in all three files, so the pass is one long search. */
  for (const unsigned char* q = p; (q = memchr(q, 0xe7, (size_t)(end - q))) != NULL; ++q) ++hits;
  printf("%lu\n", hits);
  return 0;
}
