/*
 * Chooses advice by errno value, then joins it to the shortened path in one message; a value with
 * no case of its own gets the general wording from ErrnoWords.
 */
#include "write_problem.h"

#include <cerrno>

#include "file_names.h"
#include "platform_words.h"
#include "shown_text.h"
#include "types.h"

namespace tools::desktop {

std::string WriteProblem(int error) {
  switch (error) {
    case EROFS:
      return "the file system is read-only; write somewhere else";
    case ENOSPC:
#ifdef EDQUOT
    // An exhausted quota reads like a full disk; the guard serves systems whose errno.h lacks
    // EDQUOT.
    case EDQUOT:
#endif
      return "no space left on the disk; free some, or write somewhere else";
    case EACCES:
    case EPERM:
      return "not allowed (no permission to write there); write somewhere else";
    case 0:
      return "cannot create it";
    default:
      return ErrnoWords(error);
  }
}

std::string CannotWrite(const std::filesystem::path &path, const std::string &why) {
  return "cannot write " + ShownName(Utf8Name(path)) + ": " + why;
}

}  // namespace tools::desktop
