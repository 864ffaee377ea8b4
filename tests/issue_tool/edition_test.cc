// The sample issue's text and web edition against the reader itself: the
// reader runs headless (the foliant program, driven by a script of its own
// moves written here) and every page it shows is compared with what
// `text --json` says and with the picture `export` wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "export.h"
#include "fixture.h"
#include "issue/issue_data.h"
#include "page_renderer.h"
#include "png_bands.h"
#include "png_io.h"
#include "text_codec.h"

namespace foliant::issue_tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSample = fs::path(SAMPLE_ISSUE_DIR) / "sample.issue";

std::string Name(int s, int e, const std::string& p) {
  return "s" + std::to_string(s) + "-e" + std::to_string(e) + "-" + p;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Edition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    const fs::path dir = dir_->path();
    auto text = testing::RunTool({"text", "--json", kSample.string()});
    ASSERT_EQ(text.code, 0) << text.err;
    issue_ = new json(json::parse(text.out));

    // The reader's own moves: Down and Enter to a section and an entry,
    // Right through the pages and once more past the last, Esc back.
    std::string script = "shot title\n";
    int item = 1;
    for (int s = 1; s <= 4; ++s) {
      const json& entries = (*issue_)["sections"][s - 1]["entries"];
      if (entries.empty()) continue;
      for (; item < s; ++item) script += "key down\n";
      script += "key enter\n";
      for (int e = 1; e <= int(entries.size()); ++e) {
        script += e > 1 ? "key down\nkey enter\n" : "key enter\n";
        const int pages = entries[e - 1]["page_count"];
        for (int p = 1; p <= pages; ++p)
          script +=
              (p > 1 ? "key right\n" : "") + ("shot " + Name(s, e, "p" + std::to_string(p))) + "\n";
        script += "key right\nshot " + Name(s, e, "past") + "\nkey esc\n";
      }
      script += "key esc\n";
    }
    testing::WriteText(dir / "pages.txt", script);
    const int code = Shell("cd " + std::string(SAMPLE_ISSUE_DIR) + " && " + FOLIANT_READER +
                           " --headless --no-mouse --script " + (dir / "pages.txt").string() +
                           " --shots " + (dir / "shots").string() + " sample.issue > " +
                           (dir / "reader.txt").string() + " 2>&1");
    ASSERT_EQ(code, 0) << ReadFile(dir / "reader.txt");

    auto exported = testing::RunTool({"export", kSample.string(), "-o", (dir / "web").string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
  }
  static void TearDownTestSuite() {
    delete issue_;
    delete dir_;
  }
  static fs::path Shot(const std::string& name) { return dir_->path() / "shots" / (name + ".png"); }
  static fs::path Web(const std::string& name) { return dir_->path() / "web" / name; }

  static testing::TempDir* dir_;
  static json* issue_;
};
testing::TempDir* Edition::dir_ = nullptr;
json* Edition::issue_ = nullptr;

// The text area as DrawTextPage leaves it: 18 upright lines of 44 cells at
// x 210, y 150 + 15 i, glyph bits in colour 220 over the title picture.
// Counts the pixels of the shot that differ from that page.
int PixelsNotShowing(const PngImage& shot, const json& lines, const std::vector<uint8_t>& issue) {
  auto rgb = [&](uint8_t index, int c) {
    const uint8_t v = issue::kTitlePalette[size_t(index) * 3 + size_t(c)] & 0x3F;
    return uint8_t((v << 2) | (v >> 4));
  };
  int wrong = 0;
  for (int i = 0; i < 18; ++i) {
    size_t bad = 0;
    const std::u32string chars = DecodeUtf8(lines[i].get<std::string>(), bad).value();
    for (int k = 0; k < 44; ++k) {
      const uint8_t code = k < int(chars.size()) ? EncodeChar(chars[size_t(k)]).value() : ' ';
      for (int r = 0; r < 15; ++r) {
        for (int col = 0; col < 9; ++col) {
          const int x = 210 + 9 * k + col, y = 150 + 15 * i + r;
          const uint8_t glyph = r < 14 ? issue[issue::kFontOffset + 14u * code + uint32_t(r)] : 0;
          const bool ink = col > 0 && (glyph & (0x80 >> (col - 1))) != 0;
          const uint8_t title = issue[issue::kTitleOffset + uint32_t(y) * 640 + uint32_t(x)];
          if (!ink && title >= 42 && title <= 47) continue;  // menu entries change when lit
          const uint8_t index = ink ? issue::kTextColour : title;
          const uint8_t* px = &shot.pixels[(size_t(y) * 640 + size_t(x)) * 4];
          if (px[0] != rgb(index, 0) || px[1] != rgb(index, 1) || px[2] != rgb(index, 2)) ++wrong;
        }
      }
    }
  }
  return wrong;
}

TEST_F(Edition, TextPagesAreThePagesTheReaderShows) {
  const std::vector<uint8_t> issue = testing::ReadBytes(kSample);
  int pages_checked = 0;
  for (int s = 1; s <= 4; ++s) {
    const json& entries = (*issue_)["sections"][s - 1]["entries"];
    for (int e = 1; e <= int(entries.size()); ++e) {
      const json& entry = entries[e - 1];
      ASSERT_EQ(entry["pages"].size(), entry["page_count"].get<size_t>());
      for (int p = 1; p <= int(entry["page_count"]); ++p) {
        const std::string name = Name(s, e, "p" + std::to_string(p));
        std::string error;
        const auto shot = ReadPng(Shot(name).string(), error);
        ASSERT_TRUE(shot) << name << ": " << error;
        EXPECT_EQ(PixelsNotShowing(*shot, entry["pages"][p - 1], issue), 0) << name;
        ++pages_checked;
      }
      // Right on the last page shows nothing new: there is no further page.
      EXPECT_EQ(ReadFile(Shot(Name(s, e, "past"))),
                ReadFile(Shot(Name(s, e, "p" + std::to_string(int(entry["page_count"]))))))
          << Name(s, e, "past");
    }
  }
  EXPECT_GT(pages_checked, 10);
}

// The RGB pixels of a PNG, whatever its colour type.
std::vector<uint8_t> DecodedRgb(const fs::path& file) {
  std::string error;
  const auto png = ReadPng(file.string(), error);
  EXPECT_TRUE(png) << file << ": " << error;
  if (!png) return {};
  std::vector<uint8_t> rgb;
  for (size_t p = 0; p < size_t{png->width} * png->height; ++p)
    for (size_t c = 0; c < 3; ++c)
      rgb.push_back(png->indexed ? png->palette[3 * size_t(png->pixels[p]) + c]
                                 : png->pixels[4 * p + c]);
  return rgb;
}

// The edition's pictures are indexed PNGs of the screen's own colours; the
// reader's shots are RGB: decoded, they are the same pixels.
TEST_F(Edition, ExportedPicturesAreTheReadersShots) {
  std::string error;
  const auto title = ReadPng(Web("title.png").string(), error);
  ASSERT_TRUE(title) << error;
  EXPECT_TRUE(title->indexed);
  EXPECT_EQ(DecodedRgb(Web("title.png")), DecodedRgb(Shot("title")));
  EXPECT_EQ(DecodedRgb(Shot("title")).size(), 640u * 480 * 3);
  for (int s = 1; s <= 4; ++s) {
    const json& entries = (*issue_)["sections"][s - 1]["entries"];
    for (int e = 1; e <= int(entries.size()); ++e) {
      for (int p = 1; p <= int(entries[e - 1]["page_count"]); ++p) {
        const std::string name = Name(s, e, "p" + std::to_string(p));
        EXPECT_EQ(DecodedRgb(Web(name + ".png")), DecodedRgb(Shot(name))) << name;
      }
    }
  }
}

// The shots are the same bytes on one thread as on many (the export's own
// ran on every core).
TEST_F(Edition, ShotsAreTheSameBytesOnAnyNumberOfThreads) {
  std::string error;
  const std::string bytes = ReadFile(kSample);
  const auto text =
      ReadIssueText(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
  ASSERT_TRUE(text) << error;
  for (unsigned threads : {1u, 3u}) {
    const fs::path folder = dir_->path() / ("threads-" + std::to_string(threads));
    fs::create_directory(folder);
    RenderOptions options;
    options.threads = threads;
    ASSERT_TRUE(RenderPages(kSample, *text, folder, error, nullptr, options)) << error;
    int files = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
      EXPECT_EQ(ReadFile(item.path()), ReadFile(Web(item.path().filename().string())))
          << threads << " threads: " << item.path().filename();
      ++files;
    }
    EXPECT_EQ(files, 28) << threads << " threads";  // the title and 27 pages
  }
}

// A screen's PNG keeps only the colours it shows, each once, and decodes to
// the very pixels; a text screen stays RGB.
TEST(PageFrames, PaletteOfTheColoursShown) {
  PageFrame frame;
  frame.indexed = true;
  frame.palette.assign(768, 0);
  frame.pixels.assign(640 * 480, 7);
  const uint8_t kRed[] = {255, 0, 0}, kGrey[] = {120, 120, 120};
  for (int entry : {7, 200}) std::copy(kRed, kRed + 3, &frame.palette[size_t(3 * entry)]);
  std::copy(kGrey, kGrey + 3, &frame.palette[3 * 9]);
  for (size_t p = 0; p < frame.pixels.size(); p += 5) frame.pixels[p] = 200;  // red again
  for (size_t p = 3; p < frame.pixels.size(); p += 640 * 3) frame.pixels[p] = 9;
  std::string error;
  const auto png = EncodeFrame(frame, error);
  ASSERT_TRUE(png) << error;
  const auto decoded = DecodePng(*png, kLargestPng, error);
  ASSERT_TRUE(decoded) << error;
  ASSERT_TRUE(decoded->indexed);
  EXPECT_EQ(decoded->palette, (std::vector<uint8_t>{255, 0, 0, 120, 120, 120}));
  for (size_t p = 0; p < frame.pixels.size(); ++p)
    ASSERT_EQ(decoded->pixels[p], frame.pixels[p] == 9 ? 1 : 0) << "pixel " << p;

  PageFrame shown_text;
  shown_text.pixels.assign(640 * 480 * 3, 0);
  for (size_t i = 0; i < shown_text.pixels.size(); ++i) shown_text.pixels[i] = uint8_t(i * 7 % 251);
  const auto rgb = EncodeFrame(shown_text, error);
  ASSERT_TRUE(rgb) << error;
  const auto back = DecodePng(*rgb, kLargestPng, error);
  ASSERT_TRUE(back && !back->indexed) << error;
  for (size_t p = 0; p < 640 * 480; ++p)
    ASSERT_TRUE(
        std::equal(&back->pixels[4 * p], &back->pixels[4 * p] + 3, &shown_text.pixels[3 * p]))
        << "pixel " << p;
}

// Pictures deflated in bands decode to their pixels at any size (a last
// band of a few rows, a picture of one row), and keep their bytes whether
// the cache held their bands from an earlier picture or not.
TEST(PngBands, PicturesDecodeAndKeepTheirBytesWhateverTheCacheHeld) {
  struct Size {
    uint32_t width, height;
  } sizes[] = {{640, 480}, {100, 49}, {7, 1}, {3, 200}};
  std::array<uint8_t, 256> map{};
  for (size_t i = 0; i < 256; ++i) map[i] = uint8_t(i % 5 == 0 ? 0 : i % 4 + 1);
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  for (const Size size : sizes) {
    const size_t pixels = size_t{size.width} * size.height;
    std::vector<uint8_t> first(pixels), second(pixels);
    for (size_t p = 0; p < pixels; ++p) first[p] = uint8_t(p * 7 / 3 % 256);
    second = first;
    for (size_t p = pixels / 2; p < pixels / 2 + size.width && p < pixels; ++p)
      second[p] = uint8_t(p);  // one row of the middle band differs
    std::string error;
    PngBandCache shared;
    PngBandEncoder warm(shared, 4);
    ASSERT_TRUE(warm.Encode(size.width, size.height, first, &map, palette, error)) << error;
    const auto after = warm.Encode(size.width, size.height, second, &map, palette, error);
    ASSERT_TRUE(after) << error;
    PngBandCache empty;
    PngBandEncoder cold(empty, 4);
    const auto alone = cold.Encode(size.width, size.height, second, &map, palette, error);
    ASSERT_TRUE(alone) << error;
    EXPECT_EQ(*after, *alone) << size.width << "x" << size.height;
    if (size.height > kPngBandRows) {
      EXPECT_GT(shared.hits(), 0u) << size.width << "x" << size.height;
    }

    const auto decoded = DecodePng(*after, kLargestPng, error);
    ASSERT_TRUE(decoded) << size.width << "x" << size.height << ": " << error;
    EXPECT_TRUE(decoded->indexed);
    EXPECT_EQ(decoded->width, size.width);
    EXPECT_EQ(decoded->height, size.height);
    EXPECT_EQ(decoded->palette, palette);
    for (size_t p = 0; p < pixels; ++p)
      ASSERT_EQ(decoded->pixels[p], map[second[p]])
          << size.width << "x" << size.height << " pixel " << p;
  }
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

TEST_F(Edition, HtmlValidatesAndHoldsEveryArticlesText) {
  std::vector<std::string> files = {"index.html"};
  const std::string index = ReadFile(Web("index.html"));
  for (int s = 1; s <= 4; ++s) {
    const json& entries = (*issue_)["sections"][s - 1]["entries"];
    for (int e = 1; e <= int(entries.size()); ++e) {
      const std::string file = "s" + std::to_string(s) + "-e" + std::to_string(e) + ".html";
      files.push_back(file);
      const json& entry = entries[e - 1];
      EXPECT_NE(index.find("<a href=\"" + file + "\">" + HtmlEscaped(entry["title"]) + "</a>"),
                std::string::npos)
          << file;
      const std::string html = ReadFile(Web(file));
      ASSERT_FALSE(html.empty()) << file;
      EXPECT_NE(html.find("<html lang=\"pl\">"), std::string::npos);
      EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
      for (size_t p = 0; p < entry["pages"].size(); ++p) {
        const std::string id = "id=\"strona-" + std::to_string(p + 1) + "\"";
        const size_t section_at = html.find(id);
        ASSERT_NE(section_at, std::string::npos) << file << " " << id;
        const size_t pre = html.find("<pre>", section_at);
        const size_t end = html.find("</pre>", pre);
        ASSERT_NE(end, std::string::npos);
        const std::string body = html.substr(pre, end - pre);
        for (const json& line : entry["pages"][p]) {
          if (line.get<std::string>().empty()) continue;
          EXPECT_NE(body.find(HtmlEscaped(line) + "\n"), std::string::npos)
              << file << " page " << p + 1 << ": " << line;
        }
      }
    }
  }
  for (const std::string& file : files) {
    const fs::path report = dir_->path() / "tidy.txt";
    const int code = Shell("tidy -q -e " + Web(file).string() + " > " + report.string() + " 2>&1");
    EXPECT_EQ(code, 0) << file << ": tidy says:\n" << ReadFile(report);
  }
  EXPECT_EQ(Shell("grep -l '<script' " + (dir_->path() / "web").string() + "/*.html > /dev/null"),
            1)
      << "the edition needs no scripts";
}

TEST_F(Edition, ExportKeepsFilesItDidNotWrite) {
  const fs::path web = dir_->path() / "web";
  // An earlier edition is replaced whole.
  auto again = testing::RunTool({"export", kSample.string(), "-o", web.string() + "/"});
  EXPECT_EQ(again.code, 0) << again.err;
  // A folder with a file of someone else's is refused and left as it was.
  testing::WriteText(web / "notes.txt", "mine");
  const std::string before = ReadFile(web / "index.html");
  auto refused = testing::RunTool({"export", kSample.string(), "-o", web.string()});
  EXPECT_EQ(refused.code, 73);
  EXPECT_NE(refused.err.find("notes.txt"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(web / "notes.txt"), "mine");
  EXPECT_EQ(ReadFile(web / "index.html"), before);
  fs::remove(web / "notes.txt");
  // A file where the folder should be is refused too.
  testing::WriteText(dir_->path() / "plain", "x");
  EXPECT_EQ(
      testing::RunTool({"export", kSample.string(), "-o", (dir_->path() / "plain").string()}).code,
      73);
  EXPECT_EQ(ReadFile(dir_->path() / "plain"), "x");
  // An issue the reader cannot read to its end is refused as bad input.
  std::vector<uint8_t> cut = testing::ReadBytes(kSample);
  cut.resize(450000);  // the font and the cursor are gone
  const fs::path cut_file = dir_->path() / "cut.issue";
  testing::WriteText(cut_file, std::string(cut.begin(), cut.end()));
  auto bad = testing::RunTool({"export", cut_file.string(), "-o", (dir_->path() / "cut").string()});
  EXPECT_EQ(bad.code, 65) << bad.err;
  EXPECT_NE(bad.err.find("cut.issue"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir_->path() / "cut"));
  // Nothing is left beside the folders.
  for (const auto& item : fs::directory_iterator(dir_->path()))
    EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
}

// With the web reader's address each page links to itself in the reader;
// without it there is no such link.
TEST_F(Edition, PagesLinkToTheWebReaderWhenItIsGiven) {
  struct Case {
    ReaderLinks links;
    const char* href;
  };
  const Case cases[] = {
      {{"../reader", "x.issue"}, "../reader/index.html?issue=x.issue#3/2/1"},
      {{"https://a.example/", "/i/ż b&c.issue"},
       "https://a.example/index.html?issue=/i/%C5%BC%20b%26c.issue#3/2/1"},
      {{"r/page.html", "x.issue"}, "r/page.html?issue=x.issue#3/2/1"},
      {{"", "x.issue"}, ""},
  };
  for (const Case& c : cases) {
    // The HTML carries the link escaped: & as &amp;.
    std::string want = c.href;
    for (size_t at = want.find('&'); at != std::string::npos; at = want.find('&', at + 1))
      want.replace(at, 1, "&amp;");
    EXPECT_EQ(ReaderLink(c.links, 3, 2, 1), want) << c.links.reader;
  }

  const fs::path linked = dir_->path() / "linked";
  auto exported = testing::RunTool({"export", kSample.string(), "-o", linked.string(),
                                    "--reader-url", "../foliant/", "--issue-url", "/i/a b.issue"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  for (int s = 1; s <= 4; ++s) {
    const json& entries = (*issue_)["sections"][s - 1]["entries"];
    for (int e = 1; e <= int(entries.size()); ++e) {
      const std::string file = "s" + std::to_string(s) + "-e" + std::to_string(e) + ".html";
      const std::string html = ReadFile(linked / file);
      const std::string plain = ReadFile(Web(file));
      for (size_t p = 1; p <= entries[e - 1]["pages"].size(); ++p) {
        const std::string at =
            std::to_string(s) + "/" + std::to_string(e) + "/" + std::to_string(p);
        EXPECT_NE(html.find("href=\"../foliant/index.html?issue=/i/a%20b.issue#" + at + "\""),
                  std::string::npos)
            << file << " " << at;
      }
      EXPECT_EQ(plain.find("?issue="), std::string::npos) << file;
      const fs::path report = dir_->path() / "tidy-linked.txt";
      EXPECT_EQ(Shell("tidy -q -e " + (linked / file).string() + " > " + report.string() + " 2>&1"),
                0)
          << file << ": tidy says:\n"
          << ReadFile(report);
    }
  }
  // The issue's file name when no address is given; a reader address with
  // a query or an issue address without a reader is a command-line error.
  fs::remove_all(linked);
  exported = testing::RunTool(
      {"export", kSample.string(), "-o", linked.string(), "--reader-url", "../foliant"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(ReadFile(linked / "s1-e1.html").find("../foliant/index.html?issue=sample.issue#1/1/1"),
            std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--reader-url", "r/?x=1"},
        std::vector<std::string>{"--issue-url", "x.issue"}}) {
    std::vector<std::string> all = {"export", kSample.string(), "-o",
                                    (dir_->path() / "refused").string()};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(testing::RunTool(all).code, 64) << args[0];
    EXPECT_FALSE(fs::exists(dir_->path() / "refused")) << args[0];
  }
  fs::remove_all(linked);
}

// Only http:, https: and relative addresses make links, URI-escaped; any
// other scheme, however written, is refused before anything is made.
TEST_F(Edition, TheReadersAddressIsAWebOrRelativeOne) {
  const char* const refused[] = {"javascript:alert(1)",     "JavaScript:alert(1)",
                                 "java\tscript:alert(1)",   " javascript:x",
                                 "data:text/html,<b>x</b>", "vbscript:msgbox",
                                 "java\nscript:x",          "file:///etc/passwd"};
  for (const char* url : refused) {
    EXPECT_NE(RefuseReaderUrl(url), "") << url;
    EXPECT_EQ(ReaderLink({url, "x.issue"}, 1, 1, 1), "") << url;
    const fs::path out = dir_->path() / "refused";
    const auto r =
        testing::RunTool({"export", kSample.string(), "-o", out.string(), "--reader-url", url});
    EXPECT_EQ(r.code, 64) << url;
    EXPECT_FALSE(fs::exists(out)) << url;
  }
  const struct {
    const char* url;
    const char* href;
  } taken[] = {
      {"HTTPS://a.example/r/", "HTTPS://a.example/r/index.html?issue=x.issue#1/1/1"},
      {"http://a.example:8080/r", "http://a.example:8080/r/index.html?issue=x.issue#1/1/1"},
      {"../czytnik ż/\"<x>", "../czytnik%20%C5%BC/%22%3Cx%3E/index.html?issue=x.issue#1/1/1"},
      {"a%20b", "a%20b/index.html?issue=x.issue#1/1/1"},
      {"javascript%3Ax", "javascript%3Ax/index.html?issue=x.issue#1/1/1"},
  };
  for (const auto& c : taken) {
    EXPECT_EQ(RefuseReaderUrl(c.url), "") << c.url;
    EXPECT_EQ(ReaderLink({c.url, "x.issue"}, 1, 1, 1), c.href) << c.url;
  }
}

// The index links to the reader's title screen as the article pages link
// to their pages; --title names the edition, and a file name that is not
// UTF-8 or holds a control character reaches the HTML as U+FFFD.
TEST_F(Edition, TheIndexLinksToTheReaderAndTheTitleNamesTheEdition) {
  const fs::path out = dir_->path() / "titled";
  auto r = testing::RunTool({"export", kSample.string(), "-o", out.string(), "--reader-url",
                             "../czytnik", "--title", "Kurier Dyskowy 2/97 & <więcej>"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string index = ReadFile(out / "index.html");
  EXPECT_NE(index.find("<a class=\"czytnik\" href=\"../czytnik/index.html?issue=sample.issue\">"
                       "Otwórz w czytniku</a>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<title>Kurier Dyskowy 2/97 &amp; &lt;więcej&gt;</title>"),
            std::string::npos);
  EXPECT_NE(index.find("<h1>Kurier Dyskowy 2/97 &amp; &lt;więcej&gt;</h1>"), std::string::npos);
  EXPECT_NE(
      ReadFile(out / "s1-e1.html").find(" – Kurier Dyskowy 2/97 &amp; &lt;więcej&gt;</title>"),
      std::string::npos);
  EXPECT_EQ(Shell("tidy -q -e " + (out / "index.html").string() + " > /dev/null 2>&1"), 0);
  fs::remove_all(out);

  const fs::path odd = dir_->path() / "nr\x1b[31m\xff.issue";
  fs::copy_file(kSample, odd);
  r = testing::RunTool({"export", odd.string(), "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* file : {"index.html", "s1-e1.html"}) {
    const std::string html = ReadFile(out / file);
    EXPECT_EQ(html.find('\x1b'), std::string::npos) << file;
    EXPECT_EQ(html.find('\xff'), std::string::npos) << file;
    EXPECT_NE(html.find("nr\xEF\xBF\xBD[31m\xEF\xBF\xBD"), std::string::npos) << file;
  }
  EXPECT_EQ(ReadFile(out / "index.html").find("Otwórz w czytniku"), std::string::npos)
      << "no reader link without --reader-url";
  r = testing::RunTool({"text", "--json", odd.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["file"], "nr\x1b[31m\xEF\xBF\xBD.issue");
  fs::remove_all(out);
  fs::remove(odd);
}

}  // namespace
}  // namespace foliant::issue_tool
