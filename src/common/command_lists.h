// How the replace thread runs the engine's command lists. The engine defines both calls. Each empties its
// list, and a failing command is the list's affair alone.
#pragma once

namespace trovan {

void RunBeforeCommands(int group);
void RunAfterCommands(int group);

}  // namespace trovan
