/*
 * Turns a command table into a roff manual page and a bash completion script, both returned as
 * strings. Each builder walks a copy of the table sorted by name, so the table's own order does
 * not show. Table text is escaped on its way into the page, while the completion takes names and
 * option spellings as they are. Subcommand words are parsed out of the synopsis lines of the usage
 * text.
 */
#include "Manual.h"

#include <algorithm>
#include <sstream>

namespace kt {

namespace {

// Text as roff prints it literally: backslashes and hyphens escaped, and a line that would
// start with a request ('.' or '\'') guarded.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // "\&" prints nothing, so it does no harm where the result lands in mid-line, as option names
    // do. For example, "a-b\n.c" becomes "a\-b\n\&.c".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Takes the table by value, so the sort leaves the caller's order alone.
std::vector<Command> ByName(std::vector<Command> table) {
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return a.Name < b.Name; });
  return table;
}

bool IsWord(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](char c) { return (c >= 'a' && c <= 'z') || c == '|'; });
}

void Replace(std::string& text, const std::string& marker, const std::string& by) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), by);
}

}  // namespace

std::vector<std::string> Subcommands(const Command& command) {
  std::vector<std::string> subs;
  std::istringstream lines(command.Usage.Text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kt, name, word;
    // A line of fewer than three words fails the extraction and is skipped, as is one whose third
    // word is an operand such as FILE.
    if (!(in >> kt >> name >> word) || kt != "kt" || name != command.Name || !IsWord(word))
      continue;
    // For "encode|decode" (13 characters) bar is 6, then 13, and start goes 0, 7, 14, which ends
    // the loop; min turns a missing bar into the word's end.
    for (size_t start = 0; start <= word.size();) {
      const size_t bar = std::min(word.find('|', start), word.size());
      const std::string sub = word.substr(start, bar - start);
      // Leading, trailing or doubled bars give empty parts, which are dropped.
      if (!sub.empty() && std::find(subs.begin(), subs.end(), sub) == subs.end())
        subs.push_back(sub);
      start = bar + 1;
    }
  }
  return subs;
}

std::string ManualPage(const std::vector<Command>& table, const std::string& version) {
  std::string page;
  page += ".TH KT 1 \"\" \"kt " + Roff(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nkt \\- the library's services from the command line\n";
  page +=
      ".SH SYNOPSIS\n.B kt\n.I COMMAND\n.RI [ ARGS ]\n.br\n.B kt \\-\\-help\n.br\n"
      ".B kt help\n.I COMMAND\n.br\n.B kt \\-\\-version\n";
  page +=
      ".SH DESCRIPTION\n"
      "Each command reads its options anywhere among its operands: \\fB\\-x\\fR, "
      "\\fB\\-\\-long\\fR, \\fB\\-\\-long\\fR \\fIVALUE\\fR or \\fB\\-\\-long=\\fR\\fIVALUE\\fR; "
      "\\fB\\-\\-\\fR ends the options, and \\fB\\-\\fR names standard input or output. "
      "\\fBkt\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR (or \\fB\\-h\\fR) prints the "
      "command's usage, as below.\n";
  page += ".SH COMMANDS\n";
  for (const Command& c : ByName(table)) {
    page += ".SS " + Roff(c.Name) + "\n.nf\n" + Roff(c.Usage.Text) + "\n.fi\n";
    if (c.Usage.Options.empty()) continue;
    // The indent and no-fill mode opened here are closed after the loop, or they would carry over
    // into the next command's section.
    page += ".PP\nOptions:\n.RS\n.nf\n";
    for (const OptionSpelling& o : c.Usage.Options) {
      page += "\\fB" + Roff(o.Name) + "\\fR";
      if (o.Value != nullptr) page += " \\fI" + Roff(o.Value) + "\\fR";
      if (o.Short != nullptr) page += ", \\fB" + Roff(o.Short) + "\\fR";
      page += "\n";
    }
    page += ".fi\n.RE\n";
  }
  page +=
      ".SH \"EXIT STATUS\"\n"
      "0 when the command did what it was asked; 1 on an error, which standard error "
      "names (\\fBkt:\\fR \\fIMESSAGE\\fR); 2 on a bad argument, with a hint to the "
      "command's \\fB\\-\\-help\\fR. \\fBkt unzip\\fR exits as unzip does instead (10 "
      "on a bad argument); its usage above lists its codes.\n";
  return page;
}

std::string Completion(const std::vector<Command>& table, const std::string& script) {
  std::string names;
  std::string cases;
  for (const Command& c : ByName(table)) {
    names += (names.empty() ? "" : " ") + c.Name;
    std::string subs;
    for (const std::string& s : Subcommands(c)) subs += (subs.empty() ? "" : " ") + s;
    std::string opts;
    for (const OptionSpelling& o : c.Usage.Options) {
      opts += (opts.empty() ? "" : " ") + std::string(o.Name);
      if (o.Short != nullptr) opts += std::string(" ") + o.Short;
    }
    cases += "    " + c.Name + ") subs=\"" + subs + "\" opts=\"" + opts + "\" ;;\n";
  }
  // Drops the last line feed, so that the template's text after the marker follows directly. An
  // empty table leaves cases empty, where pop_back would be undefined.
  if (!cases.empty()) cases.pop_back();
  std::string out = script;
  Replace(out, "@KT_COMMANDS@", names);
  Replace(out, "@KT_CASES@", cases);
  return out;
}

}  // namespace kt
