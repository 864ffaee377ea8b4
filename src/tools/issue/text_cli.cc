/*
 * Declares three subcommands on a CLI11 app and, once the command line is parsed, runs the one
 * that was given through Text, Export or Search. AddTextCommands binds the options to the fields
 * of one TextCommands object, CLI11 fills those fields while parsing, and RunTextCommands reads
 * them afterwards, so the object has to stay alive from the first call to the last. The
 * subcommands text and export share the fields for the issue, its member and the markers, since
 * one run executes at most one of them.
 */
#include "text_cli.h"

#include "export.h"
#include "search.h"
#include "text_command.h"

namespace foliant::issue_tool {

std::unique_ptr<TextCommands> AddTextCommands(CLI::App& app) {
  // On the heap because CLI11 keeps references to the bound fields: returning the pointer does not
  // move the object, so those references stay valid.
  auto c = std::make_unique<TextCommands>();
  c->text = app.add_subcommand(
      "text", "Print the issue's text in reading order (plain text, Markdown or JSON)");
  const auto add_member = [&c](CLI::App* command) {
    command
        ->add_option("--member", c->member,
                     "in an archive of several issues, the one to read (its name inside)")
        ->type_name("NAME");
  };
  c->text->add_option("ISSUE", c->issue, "the DataFile, or an archive holding it")->required();
  add_member(c->text);
  // Kept so that --json can exclude it: giving both is a parse error.
  auto* markdown = c->text->add_flag("--markdown", c->markdown, "Markdown instead of plain text");
  c->text
      ->add_flag("--json", c->json,
                 "the structure as JSON: sections, entries with their pages, tunes, facts")
      ->excludes(markdown);
  c->text->add_flag("--markers", c->markers,
                    "show picture markers as [picture 123] instead of blank, as the reader does");

  c->export_ = app.add_subcommand(
      "export", "Write a static web edition of the issue: HTML text beside the reader's pages");
  c->export_->add_option("ISSUE", c->issue, "the DataFile, or an archive holding it")->required();
  add_member(c->export_);
  c->export_
      ->add_option("-o,--output", c->folder,
                   "the folder to write: new, empty or an earlier export (replaced whole)")
      ->required();
  c->export_->add_flag("--markers", c->markers,
                       "show picture markers as [picture 123] in the text");
  auto* reader_url =
      c->export_
          ->add_option(
              "--reader-url", c->reader_url,
              "the web reader's folder or page (relative to the edition, or absolute): each "
              "page links to that page in the web reader")
          ->check([](const std::string& url) -> std::string {
            // CLI11 takes a non-empty result as the error message and an empty one as acceptance,
            // so "../reader/" passes and "../reader/?page=3" is refused.
            if (url.empty() || url.find_first_of("?#") != std::string::npos)
              return "give the web reader's folder or page, without ? or #";
            return "";
          });
  // Without --reader-url this option is a parse error, because of needs() below.
  c->export_
      ->add_option("--issue-url", c->issue_url,
                   "the issue's address as the web reader's page finds it (default: the "
                   "issue file's name, beside the reader's page)")
      ->needs(reader_url);

  c->search = app.add_subcommand(
      "search", "Find a word or phrase in the pages of issues (exit 0 found, 1 not found)");
  c->search->add_option("PATTERN", c->pattern, "the text to find (case-insensitive)")->required();
  c->search
      ->add_option("ISSUE", c->issues,
                   "the DataFiles to search, or archives holding them (every issue inside)")
      ->required();
  c->search->add_flag("--exact", c->exact,
                      "tell the Polish letters from their plain forms (zolw no longer finds żółw)");
  return c;
}

std::optional<int> RunTextCommands(const TextCommands& c, std::ostream& out, std::ostream& err) {
  if (c.text->parsed()) {
    // The order of the tests decides nothing, as the parser lets at most one of the two flags
    // through; with neither, the format is plain text.
    const TextFormat format = c.json       ? TextFormat::kJson
                              : c.markdown ? TextFormat::kMarkdown
                                           : TextFormat::kPlain;
    return Text({c.issue, c.member}, format, c.markers, out, err);
  }
  if (c.export_->parsed())
    return Export({c.issue, c.member}, c.folder, c.markers, out, err, {c.reader_url, c.issue_url});
  if (c.search->parsed()) {
    std::vector<std::filesystem::path> issues(c.issues.begin(), c.issues.end());
    return Search(c.pattern, issues, c.exact, out, err);
  }
  // Not an error: the caller can go on to the tool's other subcommands.
  return std::nullopt;
}

}  // namespace foliant::issue_tool
