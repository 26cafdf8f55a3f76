// Replacing the whole of a small file so that no failure, no second user and no planted link
// can tear it, take it from its owner or send the text elsewhere. The one place that knows
// how a file is replaced.
#pragma once

// Called by save_config_file, on the main thread, each time the settings are saved: makes
// text (size bytes) the content of the file at path, which may not exist yet.
//
// A symlink is followed to its target, which is replaced where it lies, so links stay links;
// in a sticky world-writable directory only a link of the caller's or of the directory's
// owner is followed, as the kernel's protected_symlinks rule has it. Where the chain loops,
// a link cannot be read or followed, a name does not fit PATH_SIZE or the end is no regular
// file, nothing is written.
//
// The text goes to a side file, "<target>.new", which takes the old file's owner, group,
// mode and ACL, is synced and renamed over the old file; then the directory is synced. Where
// the side file cannot take the owner and group, the file has more than one hard link, the
// directory takes no new file or refuses the rename, the old file is rewritten in place
// instead: the text over its start, the rest cut off only once the text is on the disk, the
// old bytes put back after a failed write. A failed write or a kill at any point leaves the
// old text whole or the new one (perhaps followed by a tail of the old, after a kill or a
// crash between the write and the cut); only a power cut during the write itself, or a
// second failure while the old bytes go back, can leave a mix: in place there is nowhere
// else to put the new text first.
//
// Never writes a file that the caller may not both read and write, never writes through
// what lies at the side file's name nor removes anything there but a regular file, never
// rewrites in place after the side file could not be written, and never retries.
//
// True when the new text is the file's and on the disk.
bool replace_file(const char *path, const char *text, int size);
