// kt's manual page and its bash completion, made from the command table: the same usage
// texts and option tables that --help prints, so that neither can list an option the tool
// does not take nor leave one out.
#pragma once

#include <string>
#include <vector>

#include "Commands.h"

namespace kt {

// The manual page kt.1 in roff: a section per command of table (in name order) with its
// usage text as --help prints it, then each of its options on a line of its own
// ("\fB\-\-level\fR \fIN\fR", a second spelling after ", "). version goes in the title line.
std::string ManualPage(const std::vector<Command>& table, const std::string& version);

// The bash completion script: script (a template) with "@KT_COMMANDS@" replaced by the
// commands' names, and "@KT_CASES@" by one case of the shell's `case` per command that sets
// `subs` (the words a synopsis line has right after the name, such as encode|decode) and
// `opts` (every spelling of its options).
std::string Completion(const std::vector<Command>& table, const std::string& script);

// The words that choose a subcommand or mode: on each synopsis line "  kt NAME WORD ...",
// WORD when it is lower-case letters, split at '|'; each once.
std::vector<std::string> Subcommands(const Command& command);

}  // namespace kt
