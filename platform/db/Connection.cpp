#include "internal/Connection.h"

#include <kestrel/platform/db/DataSet.h>

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace kes {

namespace detail {

namespace {

using TSpan = std::pair<std::size_t, std::size_t>; // [begin, end) in a connection's text

char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// libpq takes only the lower-case schemes; the user's upper-case one is
// handed on in lower case.
std::size_t SchemeLength(std::string_view Name) noexcept {
  for (std::string_view scheme :
       {std::string_view("postgresql://"), std::string_view("postgres://")}) {
    if (Name.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) same = Lower(Name[i]) == scheme[i];
    if (same) return scheme.size();
  }
  return 0;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as libpq reads a URI; a bad escape stays as written.
std::string PercentDecoded(std::string_view Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 2 < Text.size()) {
      const int hi = HexDigit(Text[i + 1]);
      const int lo = HexDigit(Text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += Text[i];
  }
  return out;
}

bool IsPasswordKeyword(std::string_view Key) noexcept {
  return Key == "password" || Key == "sslpassword";
}

// ---- URIs ------------------------------------------------------------------

// How a URI's user information is written. libpq ends it at the first '@'
// that comes before any '/'; a password with an unencoded '@' or '/' makes
// libpq read part of it as the host, the port or the database, and echo
// that part in its messages.
struct TUriUser {
  bool Present = false;
  TSpan Password{0, 0}; // as the writer meant it (to the last '@' of the authority)
  bool Misread = false; // libpq would read it otherwise, and fail
};

TUriUser UriUser(std::string_view Uri) {
  TUriUser user;
  const std::size_t start = SchemeLength(Uri);
  if (start == 0) return user;
  const std::size_t query = std::min(Uri.find('?', start), Uri.size());
  const std::size_t lastAt = Uri.rfind('@', query == 0 ? 0 : query - 1);
  if (lastAt == std::string_view::npos || lastAt < start) return user;
  const std::size_t first = Uri.find_first_of("@/", start); // libpq's end of the user information
  if (Uri[first] == '/') {
    // "host:5432/db@x" is a database name with an '@'; "user:pa/ss@host"
    // gives libpq a port that is not a number, which it refuses.
    const std::size_t colon = Uri.find(':', start);
    if (colon == std::string_view::npos || colon > first) return user;
    const std::string_view port = Uri.substr(colon + 1, first - colon - 1);
    const bool number =
        !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
    if (number) return user;
    user.Misread = true;
  } else if (first < lastAt) {
    user.Misread = true; // "user:pa@ss@host": libpq's host would be "ss@host"
  }
  user.Present = true;
  const std::size_t colon = Uri.find(':', start);
  if (colon != std::string_view::npos && colon < lastAt)
    user.Password = {colon + 1, lastAt};
  else
    user.Password = {lastAt, lastAt};
  return user;
}

// The values of the password parameters after a URI's '?'.
std::vector<TSpan> UriParameterPasswords(std::string_view Uri) {
  std::vector<TSpan> spans;
  const std::size_t start = SchemeLength(Uri);
  const TUriUser user = UriUser(Uri);
  const std::size_t from = user.Present ? user.Password.second : start;
  const std::size_t query = Uri.find('?', from);
  if (query == std::string_view::npos) return spans;
  std::size_t p = query + 1;
  while (p <= Uri.size()) {
    std::size_t end = Uri.find('&', p);
    if (end == std::string_view::npos) end = Uri.size();
    const std::string_view param = Uri.substr(p, end - p);
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && IsPasswordKeyword(PercentDecoded(param.substr(0, eq))))
      spans.emplace_back(p + eq + 1, end);
    p = end + 1;
  }
  return spans;
}

// ---- key=value strings --------------------------------------------------------

constexpr std::string_view kKeywords[] = {"host",
                                          "hostaddr",
                                          "port",
                                          "dbname",
                                          "user",
                                          "password",
                                          "passfile",
                                          "require_auth",
                                          "channel_binding",
                                          "connect_timeout",
                                          "client_encoding",
                                          "options",
                                          "application_name",
                                          "fallback_application_name",
                                          "keepalives",
                                          "keepalives_idle",
                                          "keepalives_interval",
                                          "keepalives_count",
                                          "tcp_user_timeout",
                                          "replication",
                                          "gssencmode",
                                          "sslmode",
                                          "sslnegotiation",
                                          "requiressl",
                                          "sslcompression",
                                          "sslcert",
                                          "sslkey",
                                          "sslpassword",
                                          "sslcertmode",
                                          "sslrootcert",
                                          "sslcrl",
                                          "sslcrldir",
                                          "sslsni",
                                          "requirepeer",
                                          "ssl_min_protocol_version",
                                          "ssl_max_protocol_version",
                                          "krbsrvname",
                                          "gsslib",
                                          "gssdelegation",
                                          "target_session_attrs",
                                          "load_balance_hosts",
                                          "service"};

struct TPair {
  std::string Key;
  std::string Value; // unescaped
  TSpan Written; // the value as written, quotes included
};

// The pairs of a key=value string as libpq reads them: "key = value",
// values bare (to the next blank) or in single quotes, a backslash taking
// the next character as it is. False when the text is not such a string
// of libpq's keywords.
bool ParsePairs(std::string_view Text, std::vector<TPair>& Pairs) {
  std::size_t p = 0;
  const std::size_t n = Text.size();
  while (true) {
    while (p < n && IsSpace(Text[p])) ++p;
    if (p == n) break;
    TPair pair;
    const std::size_t keyStart = p;
    while (p < n && Text[p] != '=' && !IsSpace(Text[p])) ++p;
    pair.Key = std::string(Text.substr(keyStart, p - keyStart));
    while (p < n && IsSpace(Text[p])) ++p;
    if (p == n || Text[p] != '=') return false;
    ++p;
    while (p < n && IsSpace(Text[p])) ++p;
    const std::size_t valueStart = p;
    if (p < n && Text[p] == '\'') {
      ++p;
      bool closed = false;
      while (p < n) {
        if (Text[p] == '\\' && p + 1 < n) {
          pair.Value += Text[p + 1];
          p += 2;
        } else if (Text[p] == '\'') {
          ++p;
          closed = true;
          break;
        } else {
          pair.Value += Text[p++];
        }
      }
      if (!closed) return false;
    } else {
      while (p < n && !IsSpace(Text[p])) {
        if (Text[p] == '\\' && p + 1 < n) ++p;
        pair.Value += Text[p++];
      }
    }
    pair.Written = {valueStart, p};
    if (std::find(std::begin(kKeywords), std::end(kKeywords), pair.Key) == std::end(kKeywords))
      return false;
    Pairs.push_back(std::move(pair));
  }
  return !Pairs.empty();
}

bool IsKeyValueConnection(std::string_view Name, std::vector<TPair>* Pairs = nullptr) {
  if (Name.find('=') == std::string_view::npos) return false;
  std::vector<TPair> pairs;
  if (!ParsePairs(Name, pairs)) return false;
  if (Pairs) *Pairs = std::move(pairs);
  return true;
}

// Where the passwords of a connection are written, in order.
std::vector<TSpan> PasswordSpans(std::string_view Name) {
  std::vector<TSpan> spans;
  if (SchemeLength(Name) != 0) {
    const TUriUser user = UriUser(Name);
    if (user.Present) spans.push_back(user.Password);
    for (const TSpan& span : UriParameterPasswords(Name)) spans.push_back(span);
    return spans;
  }
  std::vector<TPair> pairs;
  if (IsKeyValueConnection(Name, &pairs))
    for (const TPair& pair : pairs)
      if (IsPasswordKeyword(pair.Key)) spans.push_back(pair.Written);
  return spans;
}

} // namespace

bool IsMisreadUri(std::string_view Connection) { return UriUser(Connection).Misread; }

std::string LibPqConnection(const std::string& Name) {
  std::string out = Name;
  const std::size_t scheme = SchemeLength(out);
  for (std::size_t i = 0; i < scheme; ++i) out[i] = Lower(out[i]);
  return out;
}

std::vector<std::string> ConnectionPasswords(const std::string& Connection) {
  std::vector<std::string> out;
  const bool uri = SchemeLength(Connection) != 0;
  std::vector<TPair> pairs;
  if (!uri && IsKeyValueConnection(Connection, &pairs)) {
    for (const TPair& pair : pairs)
      if (IsPasswordKeyword(pair.Key) && !pair.Value.empty()) out.push_back(pair.Value);
    return out;
  }
  for (const auto& [begin, end] : PasswordSpans(Connection)) {
    if (end <= begin) continue;
    const std::string_view raw(Connection.data() + begin, end - begin);
    out.emplace_back(raw);
    const std::string decoded = PercentDecoded(raw);
    if (decoded != raw && !decoded.empty()) out.push_back(decoded);
  }
  return out;
}

bool IsServerConnection(const std::string& Name) noexcept {
  if (SchemeLength(Name) != 0) return true;
  try {
    if (!IsKeyValueConnection(Name)) return false;
  } catch (...) {
    return false;
  }
  // A file of that name is the user's database.
  struct stat info {};
  return stat(Name.c_str(), &info) != 0;
}

std::vector<std::string> ParseTableName(const std::string& Name) {
  if (!Name.empty() && Name.front() == '"') {
    std::vector<std::string> parts;
    std::size_t p = 0;
    bool valid = true;
    while (valid) {
      std::string part;
      if (p < Name.size() && Name[p] == '"') {
        ++p;
        bool closed = false;
        while (p < Name.size()) {
          if (Name[p] == '"') {
            if (p + 1 < Name.size() && Name[p + 1] == '"') {
              part += '"';
              p += 2;
              continue;
            }
            ++p;
            closed = true;
            break;
          }
          part += Name[p++];
        }
        valid = closed && !part.empty();
      } else {
        // An unquoted part after a quoted one runs to the next dot.
        const std::size_t dot = Name.find('.', p);
        part = Name.substr(p, dot == std::string::npos ? std::string::npos : dot - p);
        p = dot == std::string::npos ? Name.size() : dot;
        valid = !part.empty() && part.find('"') == std::string::npos;
      }
      if (!valid) break;
      parts.push_back(std::move(part));
      if (p == Name.size()) break;
      if (Name[p] != '.' || parts.size() == 2) {
        valid = false;
        break;
      }
      ++p;
    }
    if (valid && !parts.empty()) return parts;
    return {Name};
  }
  const std::size_t dot = Name.find('.');
  if (dot == std::string::npos) return {Name};
  // The table part may itself be quoted: schema."t.x".
  std::vector<std::string> parts = {Name.substr(0, dot)};
  const std::string rest = Name.substr(dot + 1);
  const std::vector<std::string> table = rest.size() > 1 && rest.front() == '"'
      ? ParseTableName(rest)
      : std::vector<std::string>{rest};
  if (table.size() == 1 && table.front() != rest)
    parts.push_back(table.front());
  else
    parts.push_back(rest);
  return parts;
}

} // namespace detail

bool IsServerDatabaseName(const std::string& Name) noexcept {
  return detail::IsServerConnection(Name);
}

std::string DisplayDatabaseName(const std::string& Name) {
  const auto spans = detail::PasswordSpans(Name);
  if (spans.empty()) return Name;
  std::string out;
  std::size_t from = 0;
  for (const auto& [begin, end] : spans) {
    if (begin < from) continue;
    out.append(Name, from, begin - from);
    if (end > begin) out += "***";
    from = end;
  }
  out.append(Name, from, std::string::npos);
  return out;
}

} // namespace kes
