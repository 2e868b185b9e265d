#pragma once

namespace parcelo {

class Run;

// Removes old processed messages and their files at start-up.
void PurgeOldMessages(Run& run);

}  // namespace parcelo
