// The names the writer stores, checked before anything is written: a name the self-extractor
// would refuse on the user's machine (Windows cannot hold it) and two names that Windows would
// take for one (they differ only in letter case) fail the command, all of them listed at once.
#pragma once

#include <string>
#include <vector>

// Why Windows cannot hold a file or folder named `component` (UTF-8, one component), or an
// empty string when it can: a reserved device name (CON, aux.txt), a ':' or another character
// Windows forbids, a '\' (a separator there), a control character, a trailing dot or space.
std::string WindowsNameProblem(const std::string& component);

// `names` sorted, UTF-8 with '/' between components (folders end with '/'): one message for
// each pair that differs only in letter case.
std::vector<std::string> CaseCollisions(const std::vector<std::string>& names);
