#pragma once
// Renaming a file without ever replacing another that already has the new name.

#include <string>

namespace vistorn::imaging {

// Renames `from` to `to` unless `to` exists: in one step (renameat2 with
// RENAME_NOREPLACE) where the file system allows it. NFS, some FUSE mounts and old
// kernels refuse that flag; there the file gets the new name as a hard link, which also
// fails when the name is taken, and then loses the old one. Returns 0, or the errno of
// the failure (EEXIST when `to` is taken), after which both names are as they were.
int renameNoReplace(const std::string& from, const std::string& to);

// The one-step rename tried first: 0, or -1 with errno set. Tests put in one that acts as
// a file system refusing the flag; nullptr restores the real one.
using RenameStep = int (*)(const char* from, const char* to);
void setRenameStepForTesting(RenameStep step);

} // namespace vistorn::imaging
