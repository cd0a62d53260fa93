// Access checks do not apply to root, and the build machines run the tests as
// root. This runs a probe in a child process as the unprivileged user "nobody"
// in that case (as the current user otherwise), so that file permissions count.
#pragma once

#include <filesystem>
#include <functional>

namespace velmar::test {

// The probe's return value (0..127) as the child's exit code; -1 when the child
// could not become the other user or ended otherwise. Exceptions leaving the
// probe count as 126.
int AlsGewoehnlicherNutzer(const std::function<int()>& probe);
// Hands the folder with everything in it to the user AlsGewoehnlicherNutzer runs as
// (nothing to do when that is the current user), so that the probe owns its files.
void GibDemGewoehnlichenNutzer(const std::filesystem::path& ordner);

}  // namespace velmar::test
