/*
 * Runs a private PostgreSQL cluster for tests and fills its databases over libpq. TPgServer makes
 * a temporary folder, runs initdb there as a child process, then starts the server as a second
 * child and polls until it answers. Shared keeps one such server for the process, and NewDatabase
 * gives a caller an empty database on it by URI. TPgBuilder opens its own connection from that
 * URI, runs SQL and loads rows through COPY. Failures become exceptions through Fail, and the
 * server must be stopped before its folder is removed.
 */
#include "tests/support/PostgresFixture.h"

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kes::test {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& What) {
  throw std::runtime_error("PostgreSQL fixture: " + What);
}

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  return Text;
}

// A file that cannot be opened gives an empty string, so a missing log does not hide the failure
// being reported.
std::string FileText(const std::string& Path) {
  std::ifstream in(Path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The newest server installed (Debian keeps each major version apart), or
// the one in KES_PG_BINDIR.
std::string ServerBinDir() {
  if (const char* dir = std::getenv("KES_PG_BINDIR"); dir && *dir) {
    if (access((std::string(dir) + "/initdb").c_str(), X_OK) != 0)
      Fail(std::string("no initdb in KES_PG_BINDIR (") + dir + ")");
    return dir;
  }
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop rather than an exception, and the
  // search ends in the message about no server programs.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    int version = -1;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), version);
    // The whole name must be a number: "16" counts, "16beta" does not.
    if (err != std::errc() || end != name.data() + name.size()) continue;
    // Versions are compared as numbers, so 10 beats 9, which a comparison of the names would get
    // wrong.
    if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb")) {
      bestVersion = version;
      best = (entry.path() / "bin").string();
    }
  }
  if (best.empty())
    Fail("no server programs (initdb) under /usr/lib/postgresql; install postgresql");
  return best;
}

// The server refuses to run as root: then it runs as "nobody".
struct TRunAs {
  bool Switch = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

TRunAs ServerUser() {
  TRunAs as;
  if (geteuid() != 0) return as;
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr) Fail("running as root and there is no user 'nobody' to run the server as");
  as.Switch = true;
  as.Uid = pw->pw_uid;
  as.Gid = pw->pw_gid;
  return as;
}

// Starts Args[0] as the server's user with output to Log. With
// DieWithParent the child is ended when this process ends, however it ends.
pid_t Spawn(const std::vector<std::string>& Args, const TRunAs& As, const std::string& Log,
            bool DieWithParent) {
  // Built before the fork, because the child must not allocate memory. The pointers refer to the
  // strings in Args, which outlive the call to execv.
  std::vector<char*> argv;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork, so the child can tell whether its parent has already ended.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    const int fd = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The log is opened earlier, while still root, and stays writable through its
    // descriptor.
    if (As.Switch && (setgroups(0, nullptr) != 0 || setgid(As.Gid) != 0 || setuid(As.Uid) != 0))
      _exit(126);
    // Set after the change of user, which clears it.
    if (DieWithParent && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent)) _exit(125);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  return pid;
}

// Gives the exit code, or 128 plus the signal number as shells do: a child ended by SIGKILL (9)
// gives 137. A wait interrupted by a signal is repeated.
int WaitFor(pid_t Pid) {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Percent-encodes a URI component.
std::string Encoded(const std::string& Text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would be invalid for isalnum and would index outside kHex. A
  // '/' is 0x2F and becomes "%2F".
  for (unsigned char c : Text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// On success Result stays with the caller, who must clear it; on failure it is cleared here before
// the throw. The message is copied first, since its text belongs to Result. With no text in the
// result, the connection's message is used.
void Check(PGconn* Conn, PGresult* Result, const std::string& Sql) {
  const ExecStatusType status = PQresultStatus(Result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  const std::string message = Trimmed(PQresultErrorMessage(Result)[0] ? PQresultErrorMessage(Result)
                                                                      : PQerrorMessage(Conn));
  PQclear(Result);
  Fail(message + " in: " + Sql);
}

// One value in COPY's text format.
void AppendCopyValue(std::string& Line, const TSqlValue& Value) {
  // An unescaped \N is NULL. A string holding the same two characters gets its backslash doubled
  // below, so the two stay distinct.
  if (std::holds_alternative<std::monostate>(Value)) {
    Line += "\\N";
  } else if (const auto* i = std::get_if<long long>(&Value)) {
    Line += std::to_string(*i);
  } else if (const auto* d = std::get_if<double>(&Value)) {
    if (std::isnan(*d)) {
      Line += "NaN";
    } else if (std::isinf(*d)) {
      Line += *d > 0 ? "Infinity" : "-Infinity";
    } else {
      // The shortest form that reads back exactly needs at most 24 characters, as in
      // -2.2250738585072014e-308, so the buffer is large enough.
      char buffer[32];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, *d); // reads back exactly
      Line.append(buffer, result.ptr);
    }
  } else {
    // A raw tab would end the column and a raw newline the row, so both are escaped, as is the
    // backslash that starts an escape.
    for (char c : std::get<std::string>(Value)) {
      switch (c) {
      case '\\': Line += "\\\\"; break;
      case '\t': Line += "\\t"; break;
      case '\n': Line += "\\n"; break;
      case '\r': Line += "\\r"; break;
      default: Line += c;
      }
    }
  }
}

} // namespace

TPgServer::TPgServer() {
  const std::string bin = ServerBinDir();
  const TRunAs as = ServerUser();
  // Short, so the socket's path stays within the limit of its length.
  std::string pattern = "/tmp/kes-pg-XXXXXX";
  // mkdtemp replaces the X's in place and makes a folder only its owner can enter, which is why it
  // is handed to the server's user next.
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder " + pattern);
  FDir = pattern;
  try {
    if (as.Switch && chown(FDir.c_str(), as.Uid, as.Gid) != 0)
      Fail("cannot hand " + FDir + " to nobody");
    const std::string pwFile = FDir + "/pw";
    // The temporary stream closes at the end of the statement, so the password is on disk before
    // initdb reads it.
    std::ofstream(pwFile) << kPassword << "\n";
    if (as.Switch && chown(pwFile.c_str(), as.Uid, as.Gid) != 0)
      Fail("cannot hand " + pwFile + " to nobody");
    const std::string initLog = FDir + "/initdb.log";
    const int rc =
        WaitFor(Spawn({bin + "/initdb", "-D", FDir + "/data", "-U", kUser, "-A", "scram-sha-256",
                       "--pwfile=" + pwFile, "-E", "UTF8", "--locale=C", "-N"},
                      as, initLog, false));
    // Removed before the exit code is looked at, so the password file goes whether or not initdb
    // succeeded.
    fs::remove(pwFile);
    if (rc != 0) Fail("initdb failed (" + std::to_string(rc) + "): " + Trimmed(FileText(initLog)));

    // The empty listen_addresses turns TCP off and leaves only the socket in FDir. The settings
    // that give up crash safety for speed suit a cluster that is thrown away.
    FPid =
        Spawn({bin + "/postgres", "-D", FDir + "/data", "-k", FDir, "-c", "listen_addresses=", "-c",
               "fsync=off", "-c", "full_page_writes=off", "-c", "synchronous_commit=off", "-c",
               "shared_buffers=32MB", "-c", "max_connections=20"},
              as, FDir + "/server.log", true);
    const std::string ping =
        "host=" + FDir + " dbname=postgres user=" + kUser + " connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // PQping needs no valid password: it only reports whether the server accepts connections.
    while (PQping(ping.c_str()) != PQPING_OK) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        // The child has been reaped, so its number may be reused; clearing it keeps Stop from
        // signalling another process.
        FPid = -1;
        Fail("the server did not start: " + Trimmed(FileText(FDir + "/server.log")));
      }
      if (std::chrono::steady_clock::now() > deadline)
        Fail("the server did not answer within a minute");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the cleanup is repeated here. If
    // initdb failed, FPid is still -1 and Stop returns at once.
    Stop();
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
    throw;
  }
}

TPgServer::~TPgServer() {
  Stop();
  std::error_code ignored;
  fs::remove_all(FDir, ignored);
}

void TPgServer::Stop() {
  // Besides making a second call harmless, this keeps -1 from reaching kill, where it would mean
  // every process that may be signalled.
  if (FPid <= 0) return;
  // Fast shutdown: open sessions are ended at once; then, if it hangs,
  // no mercy.
  kill(FPid, SIGINT);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // Zero means the child is still running. The wait also reaps it, so no zombie is left.
  while (waitpid(FPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FPid = -1;
}

TPgServer* TPgServer::Shared(std::string& Why) {
  static std::string why;
  // Initialized once, on the first call. A failed start is kept as a null pointer with its reason
  // in why, so later calls get the same answer without trying again.
  static std::unique_ptr<TPgServer> server = [] {
    try {
      return std::make_unique<TPgServer>();
    } catch (const std::exception& e) {
      why = std::string("no PostgreSQL server for this test: ") + e.what();
      return std::unique_ptr<TPgServer>();
    }
  }();
  Why = why;
  return server.get();
}

bool TPgServer::Required() {
  const char* value = std::getenv("KES_REQUIRE_POSTGRESQL");
  return value && *value && std::string(value) != "0";
}

// The host part after '@' is empty because a socket folder contains slashes; it goes into the host
// parameter instead, as in ?host=%2Ftmp%2Fkes-pg-ab12cd.
std::string TPgServer::Uri(const std::string& Database, const std::string& Password) const {
  return "postgresql://" + std::string(kUser) + ":" + Encoded(Password) + "@/" + Encoded(Database) +
      "?host=" + Encoded(FDir);
}

std::string TPgServer::NewDatabase() {
  const std::string name = "kes_" + std::to_string(++FDatabases);
  // The temporary builder connects to the postgres database, since CREATE DATABASE needs an
  // existing one, and disconnects at the end of the statement. The names run kes_1, kes_2 and so
  // on, and need no quoting.
  TPgBuilder(Uri("postgres")).Exec("CREATE DATABASE " + name);
  return Uri(name);
}

TPgBuilder::TPgBuilder(const std::string& Uri) {
  FConn = PQconnectdb(Uri.c_str());
  if (PQstatus(FConn) != CONNECTION_OK) {
    const std::string message = Trimmed(PQerrorMessage(FConn));
    // A failed connection still has an object to free, and the destructor will not run after this
    // throw.
    PQfinish(FConn);
    Fail("cannot connect: " + message);
  }
  // Keeps notices, which libpq prints to standard error by default, out of the test output.
  PQclear(PQexec(FConn, "SET client_min_messages = warning"));
}

TPgBuilder::~TPgBuilder() { PQfinish(FConn); }

// PQexec sends the whole string at once and stops at the first statement that fails. Without
// explicit transaction commands, the statements succeed or fail together.
void TPgBuilder::Exec(const std::string& Sql) {
  PGresult* result = PQexec(FConn, Sql.c_str());
  Check(FConn, result, Sql);
  PQclear(result);
}

std::string TPgBuilder::Value(const std::string& Sql) {
  PGresult* result = PQexec(FConn, Sql.c_str());
  Check(FConn, result, Sql);
  // A query without rows gives "" too, just like NULL. The text is copied before the result that
  // owns it is cleared.
  std::string value =
      PQntuples(result) > 0 && PQnfields(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  return value;
}

void TPgBuilder::Insert(const std::string& Table, const std::vector<TSqlRow>& Rows) {
  if (Rows.empty()) return;
  // The first row sets the column count; a later row of another length is caught by the size check
  // in the other Insert.
  Insert(Table, Rows.front().size(), Rows.size(),
         [&](std::size_t row, TSqlRow& values) { values = Rows[row]; });
}

void TPgBuilder::Insert(const std::string& Table, std::size_t ColumnCount, std::size_t RowCount,
                        const std::function<void(std::size_t, TSqlRow&)>& Fill) {
  if (ColumnCount == 0) Fail("a row needs at least one value");
  const std::string sql = "COPY " + Table + " FROM STDIN";
  PGresult* started = PQexec(FConn, sql.c_str());
  // PGRES_COPY_IN is the expected answer here but not one Check accepts, so it is tested first.
  if (PQresultStatus(started) != PGRES_COPY_IN) Check(FConn, started, sql);
  PQclear(started);
  // One row object serves all rows: a value that Fill leaves alone keeps what the previous row put
  // there.
  TSqlRow values(ColumnCount);
  std::string chunk;
  const auto send = [&] {
    if (PQputCopyData(FConn, chunk.data(), static_cast<int>(chunk.size())) != 1)
      Fail("COPY failed: " + Trimmed(PQerrorMessage(FConn)));
    chunk.clear();
  };
  for (std::size_t row = 0; row < RowCount; ++row) {
    Fill(row, values);
    if (values.size() != ColumnCount)
      Fail("row " + std::to_string(row) + " has " + std::to_string(values.size()) +
           " values, not " + std::to_string(ColumnCount));
    for (std::size_t i = 0; i < ColumnCount; ++i) {
      if (i > 0) chunk += '\t';
      AppendCopyValue(chunk, values[i]);
    }
    chunk += '\n';
    // Sending in pieces of a little over 65,536 bytes bounds the memory used, however many rows
    // there are.
    if (chunk.size() > (1 << 16)) send();
  }
  if (!chunk.empty()) send();
  if (PQputCopyEnd(FConn, nullptr) != 1) Fail("COPY failed: " + Trimmed(PQerrorMessage(FConn)));
  // Errors in the data may show up only now. The results must be read until null before the
  // connection can take another command.
  while (PGresult* result = PQgetResult(FConn)) {
    Check(FConn, result, sql);
    PQclear(result);
  }
}

std::string MakeValuesTable(const std::string& Uri, const std::string& Table,
                            const std::string& ColumnDecl,
                            const std::vector<std::optional<double>>& Values) {
  TPgBuilder builder(Uri);
  // Quoted here because TPgBuilder::Insert puts the name into its SQL as it stands.
  const std::string name = QuoteIdentifier(Table);
  builder.Exec("CREATE TABLE " + name + " (" + ColumnDecl + ")");
  builder.Insert(name, 1, Values.size(), [&](std::size_t row, TSqlRow& values) {
    if (Values[row])
      values[0] = *Values[row];
    else
      values[0] = std::monostate{};
  });
  return Uri;
}

} // namespace kes::test
