// Every code example of the public headers (between "\code" and "\endcode"
// comment lines) and of the README (```cpp blocks) compiles as written and
// runs, in a program built as a host builds one: against the build tree's
// headers and libraries, linked with -Wl,--as-needed. An example's
// #include lines go first; the rest runs as the body of main, or, when it
// declares things instead (a class, a function), stands before an empty one.
// It runs in a folder holding "sales.db", whose table "orders" has the
// fields amount and year. The guides' blocks (docs/guides) are held to the
// same; a block that defines main is a file of examples/ instead.

#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace kes::test {
namespace {

namespace fs = std::filesystem;

struct TSnippet {
  std::string Where; // file:line
  std::string Includes;
  std::string Body;
};

std::string Trimmed(const std::string& Line) {
  const auto b = Line.find_first_not_of(" \t");
  return b == std::string::npos ? std::string() : Line.substr(b);
}

void Add(std::vector<TSnippet>& Out, const std::string& Where,
         const std::vector<std::string>& Lines) {
  TSnippet s{Where, "", ""};
  for (const std::string& l : Lines)
    (Trimmed(l).rfind("#include", 0) == 0 ? s.Includes : s.Body) += l + "\n";
  Out.push_back(std::move(s));
}

// The blocks of File between a line that Opens one and a line that Closes
// it, each line as Code gives it.
template <class O, class C, class L>
void Fenced(const fs::path& File, const std::string& Name, O Opens, C Closes, L Code,
            std::vector<TSnippet>& Out) {
  std::ifstream in(File);
  std::string line;
  int number = 0, start = 0;
  bool inCode = false;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    ++number;
    if (!inCode && Opens(line)) {
      inCode = true;
      start = number;
      lines.clear();
    } else if (inCode && Closes(line)) {
      inCode = false;
      Add(Out, Name + ":" + std::to_string(start), lines);
    } else if (inCode) {
      lines.push_back(Code(line));
    }
  }
}

// The comment mark of Line ("//" or "///"), or "" when it is no comment.
std::string CommentMark(const std::string& Line) {
  const std::string t = Trimmed(Line);
  if (t.rfind("///", 0) == 0) return "///";
  return t.rfind("//", 0) == 0 ? "//" : "";
}

// The text of a comment line, less its mark and the blanks after it.
std::string CommentText(const std::string& Line) {
  const std::string mark = CommentMark(Line);
  return mark.empty() ? std::string() : Trimmed(Trimmed(Line).substr(mark.size()));
}

// The examples between "// \code" and "// \endcode", less the comment mark
// and the three blanks of their indentation.
void HeaderSnippets(const fs::path& File, const std::string& Name, std::vector<TSnippet>& Out) {
  Fenced(
      File, Name, [](const std::string& l) { return CommentText(l) == "\\code"; },
      [](const std::string& l) { return CommentText(l) == "\\endcode"; },
      [](const std::string& l) {
        std::string code = Trimmed(l).substr(CommentMark(l).size());
        const std::size_t blanks = std::min<std::size_t>(code.find_first_not_of(' '), 3);
        return code.erase(0, std::min(blanks, code.size()));
      },
      Out);
}

// The ```cpp blocks of a Markdown file.
void MarkdownSnippets(const fs::path& File, const std::string& Name, std::vector<TSnippet>& Out) {
  Fenced(
      File, Name, [](const std::string& l) { return l == "```cpp"; },
      [](const std::string& l) { return l == "```"; }, [](const std::string& l) { return l; }, Out);
}

// Whether a block is a whole program, or part of one: an examples/ file,
// which the library-section test below ties to the file and CI builds.
bool DefinesMain(const TSnippet& S) { return S.Body.find("int main(") != std::string::npos; }

std::vector<TSnippet> AllSnippets() {
  std::vector<TSnippet> out;
  const fs::path root = KES_SOURCE_DIR;
  for (const char* folder :
       {"platform", "toolkit", "components", "design", "package", "reports", "plot", "resources"})
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string rel = fs::relative(entry.path(), root).string();
      if (entry.path().extension() == ".h" && rel.find("/internal/") == std::string::npos)
        HeaderSnippets(entry.path(), rel, out);
    }
  MarkdownSnippets(root / "README.md", "README.md", out);
  for (const auto& entry : fs::directory_iterator(root / "docs" / "guides"))
    if (entry.path().extension() == ".md")
      MarkdownSnippets(entry.path(), fs::relative(entry.path(), root).string(), out);
  std::erase_if(out, DefinesMain);
  return out;
}

std::string ReadAll(const fs::path& File) {
  std::ifstream in(File);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compiles Source into Exe as a host would; the compiler's complaints, or
// "" when it built.
std::string Build(const fs::path& Dir, const std::string& Name, const std::string& Source) {
  const fs::path cpp = Dir / (Name + ".cpp"), exe = Dir / Name, log = Dir / (Name + ".log");
  std::ofstream(cpp) << Source;
  const std::string command = std::string(KES_SNIPPET_CXX) + " -std=c++20 -fPIC " +
      KES_SNIPPET_FLAGS + " -I" + KES_SNIPPET_INCLUDE + " $(pkg-config --cflags Qt6Widgets) '" +
      cpp.string() + "' -o '" + exe.string() + "' -Wl,--as-needed -L" + KES_SNIPPET_LIBDIR +
      " -lkestrel_widgets -lkestrel_core $(pkg-config --libs Qt6Widgets) -Wl,-rpath," +
      KES_SNIPPET_LIBDIR + " >'" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) == 0) return "";
  const std::string why = ReadAll(log);
  return why.empty() ? "the compiler failed" : why;
}

struct TOutcome {
  std::string Where;
  std::string Failure; // "" when it built and ran
};

TOutcome BuildAndRun(const TSnippet& S, const fs::path& Dir, int Index) {
  const std::string name = "snippet" + std::to_string(Index);
  const std::string head = S.Includes + "\n";
  std::string asStatements =
      Build(Dir, name, head + "int main() {\n" + S.Body + "  return 0;\n}\n");
  if (!asStatements.empty()) {
    const std::string asDeclarations =
        Build(Dir, name, head + S.Body + "\nint main() { return 0; }\n");
    if (!asDeclarations.empty())
      return {S.Where,
              "does not compile; as the body of main:\n" + asStatements + "\nas declarations:\n" +
                  asDeclarations};
  }
  const fs::path log = Dir / (name + ".run");
  const std::string run =
      "cd '" + Dir.string() + "' && ./" + name + " >'" + log.string() + "' 2>&1";
  if (std::system(run.c_str()) != 0) return {S.Where, "fails when run:\n" + ReadAll(log)};
  return {S.Where, ""};
}

TEST(Snippets, EveryExampleCompilesAndRuns) {
  const std::vector<TSnippet> snippets = AllSnippets();
  // The examples this claims to cover are found at all.
  bool display = false, readme = false, guides = false;
  for (const TSnippet& s : snippets) {
    display |= s.Where.rfind("reports/KesDisplay.h", 0) == 0;
    readme |= s.Where.rfind("README.md", 0) == 0;
    guides |= s.Where.rfind("docs/guides/", 0) == 0;
  }
  EXPECT_TRUE(display && readme && guides);

  TTempDir dir;
  TSqliteBuilder db(dir.File("sales.db"));
  db.Exec("CREATE TABLE orders (amount REAL, year INTEGER)");
  for (int i = 1; i <= 40; ++i)
    db.Exec("INSERT INTO orders VALUES (" + std::to_string(i * 2.5) + ", " +
            std::to_string(2020 + i % 5) + ")");
  db.Close();

  std::vector<std::future<TOutcome>> runs;
  for (std::size_t i = 0; i < snippets.size(); ++i)
    runs.push_back(std::async(std::launch::async, BuildAndRun, std::cref(snippets[i]),
                              fs::path(dir.Path()), static_cast<int>(i)));
  for (auto& r : runs) {
    const TOutcome o = r.get();
    EXPECT_EQ(o.Failure, "") << o.Where;
  }
}

// The lines of the README's "Using the library" section, from its heading
// to the next heading of the same level.
std::vector<std::string> LibrarySection() {
  std::ifstream in(fs::path(KES_SOURCE_DIR) / "README.md");
  std::vector<std::string> out;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0)
      inSection = line == "## Using the library";
    else if (inSection)
      out.push_back(line);
  }
  return out;
}

// The ```cpp blocks of Lines, each as its lines.
std::vector<std::vector<std::string>> CppBlocks(const std::vector<std::string>& Lines) {
  std::vector<std::vector<std::string>> out;
  bool inCode = false;
  for (const std::string& l : Lines) {
    if (!inCode && l == "```cpp") {
      inCode = true;
      out.emplace_back();
    } else if (inCode && l == "```") {
      inCode = false;
    } else if (inCode) {
      out.back().push_back(l);
    }
  }
  return out;
}

std::vector<std::string> LinesOf(const fs::path& File) {
  std::ifstream in(File);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Whether Part is a run of whole consecutive lines of Whole.
bool IsExcerpt(const std::vector<std::string>& Part, const std::vector<std::string>& Whole) {
  return !Part.empty() &&
      std::search(Whole.begin(), Whole.end(), Part.begin(), Part.end()) != Whole.end();
}

// An include a host writes: the package's own, as <kestrel/...>, or a
// standard header (<vector>, <cstdio>).
bool HostInclude(const std::string& Line) {
  const std::string t = Trimmed(Line);
  if (t.rfind("#include", 0) != 0) return true;
  const std::string what = Trimmed(t.substr(8));
  if (what.rfind("<kestrel/", 0) == 0 && what.back() == '>') return true;
  return what.size() > 2 && what.front() == '<' && what.back() == '>' &&
      what.substr(1, what.size() - 2).find_first_not_of("abcdefghijklmnopqrstuvwxyz_") ==
      std::string::npos;
}

TEST(Snippets, LibrarySectionShowsTheExamples) {
  const fs::path examples = fs::path(KES_SOURCE_DIR) / "examples";
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  for (const auto& entry : fs::recursive_directory_iterator(examples))
    if (entry.path().extension() == ".cpp")
      files.emplace_back(fs::relative(entry.path(), KES_SOURCE_DIR).string(),
                         LinesOf(entry.path()));
  ASSERT_FALSE(files.empty());

  const auto blocks = CppBlocks(LibrarySection());
  ASSERT_GE(blocks.size(), 2u) << "the section shows the console and widgets hosts";
  std::vector<std::string> shown;
  for (const auto& block : blocks) {
    std::string text;
    for (const std::string& l : block) text += l + "\n";
    std::string from;
    for (const auto& [name, lines] : files)
      if (IsExcerpt(block, lines)) from = name;
    EXPECT_NE(from, "") << "this block of the README is no part of any file of examples/:\n"
                        << text;
    shown.push_back(from);
    for (const std::string& l : block)
      EXPECT_TRUE(HostInclude(l)) << "the README includes other than <kestrel/...>: " << l;
  }
  for (const char* host : {"examples/console/main.cpp", "examples/widgets/main.cpp"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), host), shown.end())
        << "the README shows nothing of " << host;
}

} // namespace
} // namespace kes::test
