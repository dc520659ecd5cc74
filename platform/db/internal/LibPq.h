#pragma once
// libpq, loaded when the first server connection opens rather than when the
// program starts: it brings some twenty libraries with it (TLS, Kerberos,
// LDAP), whose loading a run over SQLite files would pay for nothing.
// Only its declarations are compiled in; every call goes through LibPq().

#include <libpq-fe.h>

#include <string>

namespace kes::detail {

// clang-format off
#define KES_LIBPQ_FUNCTIONS(X)                                                                  \
  X(PQclear) X(PQcmdTuples) X(PQconnectdbParams) X(PQconsumeInput) X(PQerrorMessage)            \
  X(PQescapeIdentifier) X(PQfinish) X(PQfname) X(PQfreemem) X(PQftable) X(PQftablecol)          \
  X(PQftype) X(PQgetisnull) X(PQgetlength) X(PQgetResult) X(PQgetvalue) X(PQisBusy)             \
  X(PQnfields) X(PQnparams) X(PQntuples) X(PQparameterStatus) X(PQpass) X(PQresultErrorField)   \
  X(PQresultStatus) X(PQsendDescribePrepared) X(PQsendPrepare) X(PQsendQuery)                   \
  X(PQsendQueryParams) X(PQsendQueryPrepared) X(PQserverVersion) X(PQsetNoticeProcessor)        \
  X(PQsocket) X(PQstatus) X(PQtransactionStatus)
// clang-format on

struct TLibPq {
#define KES_LIBPQ_MEMBER(Name) decltype(&::Name) Name = nullptr;
  KES_LIBPQ_FUNCTIONS(KES_LIBPQ_MEMBER)
#undef KES_LIBPQ_MEMBER
};

// Loads the library on the first call; raises EDatabaseError naming the
// database (as messages show it) when it cannot be loaded. Later calls cost
// a test.
void LoadLibPq(const std::string& DisplayName);

// The loaded functions: valid once LoadLibPq has returned, which every
// server connection does before it calls any of them. One table per
// process, also where this layer is linked into more than one module.
inline TLibPq& LibPqTable() noexcept {
  static TLibPq Table;
  return Table;
}
inline const TLibPq& LibPq() noexcept { return LibPqTable(); }

} // namespace kes::detail
