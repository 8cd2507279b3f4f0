// The DLL links no C runtime, but the compiler may still emit calls to these
// for block copies and clears. Built with -fno-builtin and without loop
// pattern distribution so that the loops do not turn into calls to themselves.
// A word at a time through an unaligned, aliasing word type (x86 allows the
// unaligned moves), then the last bytes.
#include <stddef.h>

namespace {

typedef size_t __attribute__((may_alias, aligned(1))) Word;

}  // namespace

extern "C" void *memset(void *destination, int value, size_t size) {
  unsigned char *d = static_cast<unsigned char *>(destination);
  const unsigned char byte = static_cast<unsigned char>(value);
  const size_t pattern = static_cast<size_t>(-1) / 0xFF * byte;  // the byte in every byte of a word
  for (; size >= sizeof(Word); size -= sizeof(Word), d += sizeof(Word))
    *reinterpret_cast<Word *>(d) = pattern;
  for (; size != 0; --size) *d++ = byte;
  return destination;
}

extern "C" void *memcpy(void *destination, const void *source, size_t size) {
  unsigned char *d = static_cast<unsigned char *>(destination);
  const unsigned char *s = static_cast<const unsigned char *>(source);
  for (; size >= sizeof(Word); size -= sizeof(Word), d += sizeof(Word), s += sizeof(Word)) {
    *reinterpret_cast<Word *>(d) = *reinterpret_cast<const Word *>(s);
  }
  for (; size != 0; --size) *d++ = *s++;
  return destination;
}
