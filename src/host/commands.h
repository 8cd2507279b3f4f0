// The command language of Message: byte 0 is the letter, byte 1 a separator
// that is skipped unread, and from byte 2 on come the arguments of "s"
// (five numbers) and "i" (three comma-separated picture names).
#ifndef FLAKEFALL_COMMANDS_H
#define FLAKEFALL_COMMANDS_H

#include <stdint.h>

// Runs one command text. Only "n" writes *result. "i" splits its text in
// place. Nothing is read past the terminating zero.
void RunCommand(char *text, int32_t *result);

#endif
