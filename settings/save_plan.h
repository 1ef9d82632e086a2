// The choice a save makes, platform-free: from what the platform has found out about the settings
// file, its place and the steps tried so far, to one action. The platform's file operations
// gather the facts and carry the action out; the reasons live here, once for both systems.
#pragma once

#include "settings/settings_file_platform.h"

namespace vestrano {

// What opening the file at the end of the links found.
enum class OldFileFact {
  Absent,            // no file: a first one is made
  AbsentBehindLink,  // a link leads to nothing (a share not mounted yet): no file is made there
  NotWritable,       // read-only, not a regular file, not the user's to write, a link not to be
                     // followed on the way, or a folder that cannot be opened
  InUse,             // another program holds it for writing
  Unreadable,        // there, but its contents cannot be read
  Readable,          // there, and read: its text is what the new one is made of
};

// How a step of the new file went, once it has been tried.
enum class StepFact { NotTried, Done, Failed };

struct SaveFacts {
  OldFileFact old_file = OldFileFact::Absent;
  bool other_names = false;   // the file has further hard links
  bool name_is_link = false;  // the name is a link the save goes through to the file (Windows)
  StepFact temporary = StepFact::NotTried;       // made anew beside the file
  StepFact owner_and_mode = StepFact::NotTried;  // the old file's owner, group, bits given to it
  StepFact written = StepFact::NotTried;         // the new text written and flushed
  StepFact renamed = StepFact::NotTried;         // the new file renamed over the name
  StepFact folder_flushed = StepFact::NotTried;  // the folder flushed after the rename
};

enum class SaveAction {
  NextStep,      // go on with the new file: the first step not yet tried
  WriteInPlace,  // write the old file in place; its outcome is the save's
  Stop,          // the save ends here, with `outcome` (a temporary made is removed)
};

struct SavePlan {
  SaveAction action;
  SaveOutcome outcome = SaveOutcome::Saved;  // for Stop
  friend bool operator==(const SavePlan&, const SavePlan&) = default;
};

// The one policy of a save: a new file takes the old one's place, flushed before the rename and
// the folder after it, so that a failure or a power cut leaves either file whole. The old file is
// written in place instead where a new file could not be what the old one was: it has other
// names (a rename would leave them on the old text), its name is a link (a rename would put a
// plain file in its place), no temporary can be made beside it, the new file cannot have the old
// one's owner, group and permission bits, or the rename is refused. Nothing is written where the
// file may not be, or could not be read (it still holds settings the clock does not know).
SavePlan PlanSave(const SaveFacts& facts);

}  // namespace vestrano
