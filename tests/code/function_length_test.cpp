// No function in src/ is longer than 120 lines: a function that long does several things, and
// the next reader has to hold them all at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxLines = 120;

struct LongFunction {
  int line;   // where its body opens
  int lines;  // from its opening brace to its closing one
};

// The source with comments, string and character literals blanked out (newlines kept), so that
// braces in them do not count.
std::string code(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') out[i++] = ' ';
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? s.size() : end + 2;
      for (; i < stop; ++i)
        if (s[i] != '\n') out[i] = ' ';
      --i;
    } else if (s.compare(i, 2, "R\"") == 0) {
      const size_t open = s.find('(', i);
      const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      const size_t end = s.find(close, open);
      const size_t stop = end == std::string::npos ? s.size() : end + close.size();
      for (; i < stop; ++i)
        if (s[i] != '\n') out[i] = ' ';
      --i;
    } else if (s[i] == '"' || (s[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
      const char q = s[i];
      for (out[i++] = ' '; i < s.size() && s[i] != q && s[i] != '\n'; ++i) {
        if (s[i] == '\\') out[i++] = ' ';
        out[i] = ' ';
      }
      if (i < s.size() && s[i] == q) out[i] = ' ';
    }
  }
  return out;
}

// Function bodies are the blocks outside any function whose opening brace follows a closing
// parenthesis, perhaps with qualifiers between (const, override, noexcept, a trailing return type
// or a constructor's member initializers); namespaces, classes and initializer lists hold them.
std::vector<LongFunction> longFunctions(const std::string& source, int maxLines) {
  const std::string s = code(source);
  std::vector<LongFunction> out;
  struct Open {
    int line;
    bool function;
  };
  std::vector<Open> stack;
  int line = 1;
  int inFunction = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') ++line;
    if (s[i] == '{') {
      bool function = false;
      if (inFunction == 0) {
        size_t j = i;
        int words = 0;
        while (j > 0) {
          --j;
          if (std::isspace(static_cast<unsigned char>(s[j]))) continue;
          if (s[j] == ')') {
            function = true;
            break;
          }
          // A few words of qualifiers may stand between the parenthesis and the brace.
          if (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == ':' || s[j] == '>' ||
              s[j] == '<' || s[j] == '&' || s[j] == '*') {
            while (j > 0 && !std::isspace(static_cast<unsigned char>(s[j - 1])) && s[j - 1] != ')') --j;
            if (++words > 4) break;
            continue;
          }
          break;
        }
      }
      stack.push_back({line, function});
      if (function || inFunction) ++inFunction;
    } else if (s[i] == '}' && !stack.empty()) {
      const Open o = stack.back();
      stack.pop_back();
      if (inFunction) {
        --inFunction;
        const int lines = line - o.line + 1;
        if (o.function && lines > maxLines) out.push_back({o.line, lines});
      }
    }
  }
  return out;
}

}  // namespace

TEST(FunctionLength, TheScannerFindsALongFunctionAndOnlyThat) {
  std::ostringstream s;
  s << "namespace a {\n"
       "// a comment with a brace {\n"
       "struct S {\n"
       "  int f() const override { return 1; }\n"
       "  S() : x_(1), y_{2} {\n"
       "    const char* t = \"}}}\";\n"
       "  }\n"
       "};\n"
       "const int kTable[] = {1, 2, 3};\n"
       "int longOne(int x) noexcept {\n"
       "  auto l = [](int y) {\n"
       "    return y;\n"
       "  };\n";
  for (int i = 0; i < kMaxLines; ++i) s << "  x += l(" << i << ");\n";
  s << "  return x;\n}\n"
       "int shortOne() { return '}'; }\n"
       "}  // namespace a\n";
  const auto found = longFunctions(s.str(), kMaxLines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 10);
  EXPECT_EQ(found[0].lines, kMaxLines + 6);
}

TEST(FunctionLength, NoFunctionInTheSourcesIsLongerThan120Lines) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(IRONSHIFT_TEST_DIR) / ".." / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    ++files;
    for (const LongFunction& f : longFunctions(text.str(), kMaxLines))
      ADD_FAILURE() << fs::relative(entry.path(), src).string() << ":" << f.line << ": a function of " << f.lines
                    << " lines (at most " << kMaxLines << ")";
  }
  EXPECT_GT(files, 50) << "the sources were not found at " << src;
}
