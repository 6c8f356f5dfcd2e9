// Passwords as a person gives them to the tool, on their way to the engine. The engine takes
// a password as bytes in the ANSI code page, as the Windows password dialog hands it over;
// a terminal delivers UTF-8 (on Windows: the console's code page), and so does the command
// line on POSIX. (Writers on POSIX systems store the bytes exactly as typed: the engine tries
// a password beyond ASCII in its UTF-8 form too.)
#pragma once

#include <string>

// A password typed at the terminal, in the ANSI code page. For both: bytes that do not decode
// (not UTF-8 on POSIX) are taken as being ANSI already and pass unchanged, and a password with
// characters the ANSI code page lacks passes as UTF-8.
std::string PasswordFromTerminal(const std::string& typed);
// A password given on the command line, in the ANSI code page.
std::string PasswordFromArgument(const std::string& argument);
