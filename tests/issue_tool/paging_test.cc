// `text --json` against the reader: for each issue of the table the reader
// runs headless and walks every list, every page of every article and the
// tune list, and what its text view was shown, line by line, is what the
// tool prints.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/shown_text.h"
#include "reader/issue_fixture.h"
#include "reader/script.h"
#include "text_command.h"

namespace foliant::testing {
namespace {

using Lines = std::vector<std::string>;

struct Shown {
  Lines lists[4];                   // each section's entries
  std::vector<Lines> articles[4];   // each entry's pages, 18 lines a page, joined
  std::vector<int> page_counts[4];  // each entry's pages
  Lines tunes;
};

// The lines the text view shows now, as UTF-8 without trailing blanks.
Lines ShownLines(const ReaderRun& run) {
  Lines lines;
  for (const std::vector<uint8_t>& codes : run.shown.lines()) {
    std::string line = frontend::ShownTextUtf8({codes});
    if (!line.empty()) line.pop_back();  // its "\n"
    lines.push_back(line);
  }
  return lines;
}

// Walks the reader through everything it shows, deciding each next key
// from what the last one showed: Enter on each section, every entry's
// pages by Right until the page stays, the tune list from the menu.
class Walk {
 public:
  explicit Walk(ReaderRun& run) : run_(run), script_(run) {}

  Shown Run() {
    script_.Key(kEnter).Then([this] { OnList(0); });
    EXPECT_EQ(run_.Run(), 0);
    return shown_;
  }

 private:
  void OnList(int s) {
    shown_.lists[s] = ShownLines(run_);
    if (shown_.lists[s].empty()) {
      script_.Key(kEsc).Then([this, s] { OnMenu(s); });
      return;
    }
    script_.Key(kEnter).Then([this, s] { OnPage(s, 0, 0); });
  }

  void OnPage(int s, size_t e, int pages) {
    if (e == shown_.page_counts[s].size()) {
      shown_.page_counts[s].push_back(0);
      shown_.articles[s].emplace_back();
    }
    // A page turn shows the next page; on the last one Right shows nothing.
    if (run_.shown.place().page == pages + 1 && pages < 30) {
      ++shown_.page_counts[s][e];
      shown_.articles[s][e].push_back(Join(ShownLines(run_)));
      script_.Key(kRight).Then([this, s, e, pages] { OnPage(s, e, pages + 1); });
      return;
    }
    script_.Key(kEsc);
    if (e + 1 < shown_.lists[s].size()) {
      script_.Key(kDown).Key(kEnter).Then([this, s, e] { OnPage(s, e + 1, 0); });
    } else {
      script_.Key(kEsc).Then([this, s] { OnMenu(s); });
    }
  }

  void OnMenu(int s) {
    if (s < 3) {
      script_.Key(kDown).Key(kEnter).Then([this, s] { OnList(s + 1); });
      return;
    }
    script_.ClickAt(75, 460).Then([this] {
      shown_.tunes = ShownLines(run_);
      script_.Key(kEsc).Key(kEsc);
    });
  }

  static std::string Join(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  ReaderRun& run_;
  Script script_;
  Shown shown_;
};

// What `foliant-issue text --json` prints of the same file, in the same form.
Shown Printed(const std::string& file) {
  std::ostringstream out, err;
  EXPECT_EQ(
      issue_tool::Text(issue_tool::IssueRef(file), issue_tool::TextFormat::kJson, false, out, err),
      0)
      << err.str();
  const nlohmann::json json = nlohmann::json::parse(out.str());
  Shown printed;
  for (int s = 0; s < 4; ++s) {
    for (const auto& entry : json["sections"][s]["entries"]) {
      printed.lists[s].push_back(entry["title"]);
      printed.page_counts[s].push_back(entry["page_count"]);
      std::vector<std::string>& pages = printed.articles[s].emplace_back();
      for (const auto& page : entry["pages"]) {
        std::string text;
        for (const auto& line : page) text += line.get<std::string>() + "\n";
        pages.push_back(text);
      }
    }
  }
  for (const auto& tune : json["tunes"]) printed.tunes.push_back(tune["title"]);
  return printed;
}

std::vector<Article> Entries(int count, int lines = 1) {
  std::vector<Article> entries;
  for (int e = 1; e <= count; ++e) {
    Article& a = entries.emplace_back();
    a.title = "Wpis " + std::to_string(e);
    for (int l = 1; l <= lines; ++l)
      a.lines.push_back("tekst " + std::to_string(e) + "." + std::to_string(l));
  }
  return entries;
}

Lines Numbered(const std::string& stem, int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

// Replaces the records from `from` to the last with text lines, so the run
// that reaches `from` goes on into the font and the cursor and meets the
// end of the file.
void NoEndMarkerFrom(std::vector<uint8_t>& file, uint16_t from) {
  for (uint32_t n = from; n < issue::kRecordCount; ++n) {
    issue::TextRecord r;
    r.fill(' ');
    const std::string text = "dalej " + std::to_string(n);
    std::memcpy(r.data(), text.data(), text.size());
    issue::ScrambleRecord(r.data());
    std::memcpy(&file[issue::RecordOffset(uint16_t(n))], r.data(), r.size());
  }
}

struct Case {
  const char* name;
  std::function<void(IssueContents&)> contents;
  // Changes the built file; gets the first record of each article.
  std::function<void(std::vector<uint8_t>&, const std::vector<std::vector<uint16_t>>&)> edit;
};

TEST(Paging, TextPrintsWhatTheReaderShows) {
  const Case cases[] = {
      {"lists of 0, 1, 18 and 19 entries, 13 tunes",
       [](IssueContents& c) {
         c.sections[1] = Entries(1);
         c.sections[2] = Entries(18);
         c.sections[3] = Entries(19);
         c.tunes = Numbered("Melodia ", 13);
       },
       nullptr},
      {"a list of 20 entries, 15 tunes",
       [](IssueContents& c) {
         c.sections[0] = Entries(20);
         c.tunes = Numbered("Melodia ", 15);
       },
       nullptr},
      {"articles of 0, 1, 18, 19, 359 and 400 lines",
       [](IssueContents& c) {
         for (int lines : {0, 1, 18, 19, 359, 400}) {
           c.sections[0].push_back(Entries(1, lines)[0]);
           c.sections[0].back().title = std::to_string(lines) + " lines";
         }
       },
       nullptr},
      {"picture markers",
       [](IssueContents& c) {
         c.sections[2] = {{"Obrazy",
                           {"przed picture123 po", std::string(34, 'a') + "picture123",
                            std::string(35, 'b') + "picture12", std::string(37, 'c') + "picture",
                            "x picture1 y picture2 z", "picture999", "bez obrazu"}}};
       },
       nullptr},
      {"an article that meets the end of the file",
       [](IssueContents& c) {
         c.sections[0] = {{"Dlugi", Numbered("w", 3100)}, {"Koniec", Numbered("k", 5)}};
       },
       [](std::vector<uint8_t>& file, const std::vector<std::vector<uint16_t>>& articles) {
         NoEndMarkerFrom(file, uint16_t(articles[0][1] + 5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IssueContents contents;
    c.contents(contents);
    ReaderRun run(contents);
    if (c.edit) {
      std::vector<uint8_t> file = BuildDataFile(contents);
      c.edit(file, run.articles);
      run.dir.Write("issue.dat", file);
    }
    const Shown shown = Walk(run).Run();
    const Shown printed = Printed(run.data_file);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("section " + std::to_string(s + 1));
      EXPECT_EQ(printed.lists[s], shown.lists[s]);
      EXPECT_EQ(printed.page_counts[s], shown.page_counts[s]);
      for (size_t e = 0; e < std::min(printed.articles[s].size(), shown.articles[s].size()); ++e) {
        SCOPED_TRACE("entry " + std::to_string(e + 1));
        EXPECT_EQ(printed.articles[s][e], shown.articles[s][e]);
      }
    }
    EXPECT_EQ(printed.tunes, shown.tunes);
  }
}

}  // namespace
}  // namespace foliant::testing
