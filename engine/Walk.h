// The run's walk of one listed directory: handles, order, links, mount points, and the listing
// that lets several masks read each folder once (the policies are stated in Purgell.h).
#pragma once

#include <string>
#include <vector>

class TAction;
class TSelection;
struct TRunPlan;
struct TWalkHooks;

// Walks Dir once per selection (one for each mask, in the masks' order) and hands each selected
// entry to Action. The folders are read from the file system once: the first selection's walk
// records what the later ones need.
void WalkListedDirectory(const std::string& Dir, const std::vector<TSelection>& Selections, const TRunPlan& Plan,
                         const TWalkHooks& Hooks, TAction& Action);
