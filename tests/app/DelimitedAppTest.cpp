// kestrel over delimited text as a user's shell runs it: standard input
// from a real pipe, and the process ended by a signal in the middle of
// reading it. No copy of the data may stay in TMPDIR, whatever the signal.

#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kes::test::TTempDir;

struct TChild {
  pid_t Pid = -1;
  int In = -1; // the write end of its standard input
  int Err = -1; // the read end of its standard error
};

// Starts kestrel with Args, TMPDIR set to Tmp, standard input and error
// pipes of ours, standard output OutFd.
TChild Start(const std::vector<std::string>& Args, const std::string& Tmp, int OutFd) {
  int in[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(err), 0);
  TChild child;
  child.Pid = fork();
  if (child.Pid == 0) {
    dup2(in[0], 0);
    dup2(OutFd, 1);
    dup2(err[1], 2);
    for (const int fd : {in[0], in[1], err[0], err[1]}) close(fd);
    setenv("TMPDIR", Tmp.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KES_KESTREL)};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(KES_KESTREL, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  child.In = in[1];
  child.Err = err[0];
  return child;
}

std::string ReadAll(int Fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(Fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

bool WriteAll(int Fd, const std::string& Text) {
  for (std::size_t done = 0; done < Text.size();) {
    const ssize_t n = write(Fd, Text.data() + done, Text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Files of process Pid open in Folder, deleted or not.
int OpenFilesIn(pid_t Pid, const std::string& Folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    n += !ec && target.rfind(Folder + "/", 0) == 0;
  }
  return n;
}

int Entries(const std::string& Folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Folder)) ++n;
  return n;
}

std::string Rows(int From, int To) {
  std::string text;
  for (int i = From; i < To; ++i)
    text += std::to_string(i) + "," + std::to_string(i % 97) + ".25\r\n";
  return text;
}

// Standard input through a pipe, many times the pipe's buffer: every row
// read, the same figures as the file of the same text.
TEST(DelimitedInput, PipedInputReadWhole) {
  TTempDir dir, tmp;
  const std::string text = "k,v\r\n" + Rows(0, 300000);
  const std::string file = dir.File("same.csv");
  std::ofstream(file, std::ios::binary) << text;
  std::string outputs[2];
  for (int piped = 0; piped < 2; ++piped) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    TChild c = Start({"summary", "--db", piped ? "-" : file, "--field", "v", "--format", "json",
                      "--progress", "never"},
                     tmp.Path(), out[1]);
    close(out[1]);
    std::thread feeder([&] {
      if (piped) WriteAll(c.In, text);
      close(c.In);
    });
    outputs[piped] = ReadAll(out[0]);
    feeder.join();
    close(out[0]);
    const std::string err = ReadAll(c.Err);
    close(c.Err);
    int status = 0;
    waitpid(c.Pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  }
  EXPECT_NE(outputs[0].find("\"count\": 300000,"), std::string::npos) << outputs[0];
  // Only the table's name differs.
  const auto named = [](std::string s, const std::string& table) {
    const std::string was = "\"table\": \"" + table + "\"";
    const std::size_t at = s.find(was);
    return at == std::string::npos ? s : s.replace(at, was.size(), "\"table\": T");
  };
  EXPECT_EQ(named(outputs[1], "stdin"), named(outputs[0], "same"));
  EXPECT_EQ(Entries(tmp.Path()), 0);
}

// A signal while standard input is being stored (more of it than memory
// holds, so a temporary file is open) leaves nothing in TMPDIR: the file
// has no name from the moment it is made. SIGPIPE on standard output ends
// the program without a word, and leaves nothing either.
TEST(DelimitedInput, SignalsLeaveNothingBehind) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    TTempDir tmp;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    TChild c = Start({"--db", "-", "--field", "v", "--progress", "never"}, tmp.Path(), null);
    close(null);
    // Written means read, but for what the pipe holds: past the 4 MiB kept
    // in memory, the rest is in the file.
    ASSERT_TRUE(WriteAll(c.In, "k,v\n" + Rows(0, 400000)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (OpenFilesIn(c.Pid, tmp.Path()) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(OpenFilesIn(c.Pid, tmp.Path()), 1);
    EXPECT_EQ(Entries(tmp.Path()), 0);
    kill(c.Pid, sig);
    int status = 0;
    waitpid(c.Pid, &status, 0);
    close(c.In);
    close(c.Err);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    EXPECT_EQ(Entries(tmp.Path()), 0);
  }

  TTempDir dir, tmp;
  const std::string file = dir.File("big.csv");
  std::ofstream(file, std::ios::binary) << "k,v\n" + Rows(0, 5000);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]); // nobody reads the output
  TChild c = Start({"--db", file, "--field", "v", "--progress", "never"}, tmp.Path(), out[1]);
  close(out[1]);
  close(c.In);
  const std::string err = ReadAll(c.Err);
  close(c.Err);
  int status = 0;
  waitpid(c.Pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Entries(tmp.Path()), 0);
}

// What kestrel says of text it cannot take: one short line each, whatever
// the size of the cell or the header.
TEST(DelimitedInput, MessagesAreShortAndTrue) {
  TTempDir dir;
  std::string wide, row;
  for (int j = 1; j <= 40000; ++j) {
    wide += (j > 1 ? ",c" : "c") + std::to_string(j);
    row += j > 1 ? ",1" : "1";
  }
  const struct {
    const char* Name;
    std::string File;
    std::string Text;
    std::string Err; // after "kestrel: " and the path
  } cases[] = {
      {"EmptyDatabaseFile", "empty.db", "", "' holds no tables: the file is empty"},
      {"EmptyText", "empty.csv", "",
       ": the file is empty: it holds neither a database nor a header row naming the fields of "
       "delimited text"},
      {"HugeNumber", "huge.csv", "v\n1\n1" + std::string(100 << 20, '0') + "\n",
       ":3: '1" + std::string(39, '0') +
           "...' (104857601 bytes) is beyond the range of a floating point number "
           "(field 'v')"},
      {"FortyThousandFields", "wide.csv", wide + "\n" + row + "\n",
       ":1: the header names 40000 fields; at most 2000 can be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.File);
    std::ofstream(path, std::ios::binary) << c.Text;
    const kes::test::TRunResult r = kes::test::RunProgram(KES_KESTREL, {"--db", path});
    EXPECT_EQ(r.Status, 1);
    const std::string prefix = c.File == "empty.db" ? "kestrel: the database '" : "kestrel: ";
    EXPECT_EQ(r.Err, prefix + path + c.Err + "\n");
  }
}

} // namespace
