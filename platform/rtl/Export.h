#pragma once
// What the package's shared libraries export. Everything is built with
// hidden visibility; a public header opens its part of the package as
//
//   namespace KES_API kes {
//
// so that its classes (with their type information, which a host needs to
// catch the package's exceptions and to dynamic_cast its objects) and its
// functions are the libraries' interface, seen alike by the libraries and
// by a host built with -fvisibility=hidden. What only a source file or an
// internal/ header declares stays inside its library, and so does a
// `namespace KES_HIDDEN detail` within a public header. A change to what is
// exported is a change of the binary interface: package/abi/README.md says
// what it asks for.

#if defined(__GNUC__) || defined(__clang__)
#define KES_API [[gnu::visibility("default")]]
#define KES_HIDDEN [[gnu::visibility("hidden")]]
#else
#define KES_API
#define KES_HIDDEN
#endif
