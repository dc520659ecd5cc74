#pragma once
// The texts that name a server's data: libpq connections (URIs and
// key=value pairs), the passwords written in them, and table names. Pure
// text work, apart from the cursor that connects (internal/ServerCursor.h);
// used by the dataset layer, not part of its interface.

#include <string>
#include <string_view>
#include <vector>

namespace kes::detail {

// A blank between the parts of a connection or a statement, as libpq and
// the server read one.
inline bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A table name as a server dataset takes it: "name" (as written),
// "schema.name" (split at the first dot, each part as written), or parts in
// double quotes with doubled quotes inside ("we.ird".t, "a""b"."c.d");
// text that starts with a quote but is not such a spelling is one name as
// written. The parts, unquoted.
std::vector<std::string> ParseTableName(const std::string& Name);

// True for a libpq connection: a URI ("postgresql://..." or
// "postgres://...", the scheme in any case) or key=value pairs with libpq's
// keywords ("host=db1 dbname=sales") that name no existing file.
bool IsServerConnection(const std::string& Name) noexcept;
// The name the dataset layer asks by.
inline bool IsServerUri(const std::string& Name) noexcept { return IsServerConnection(Name); }

// The passwords written in a connection: of a URI's user information and
// its password parameters, or of the password keywords of key=value pairs;
// as written and decoded.
std::vector<std::string> ConnectionPasswords(const std::string& Connection);

// True when libpq would read part of a URI's password as its host, port or
// database (an unencoded '@' or '/' in the user information): such a
// connection fails, and libpq's message would echo that part.
bool IsMisreadUri(std::string_view Connection);

// The connection as libpq takes it: the scheme of a URI in lower case.
std::string LibPqConnection(const std::string& Name);

} // namespace kes::detail
