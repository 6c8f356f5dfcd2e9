// The subcommands of the quillpack tool. Each takes the arguments after its name and returns
// the process exit status.
#pragma once

#include <string>
#include <vector>

int RunList(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunSfx(const std::vector<std::string>& args);
// `create ARCHIVE [options] PATH...`, and `sfx -o OUTPUT [options] PATH...` (which RunSfx hands
// over to when it is not given the three files of its older form).
int RunCreate(const std::vector<std::string>& args);
int RunSfxFromPaths(const std::vector<std::string>& args);
