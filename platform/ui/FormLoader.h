#pragma once
// The form loader: builds a form's components from its form file.
//
// For each `object Name: TClass` block it creates a TClass (from the
// registry of component classes) owned by the form, places it (a control in
// the enclosing control, a menu item in the enclosing menu), stores it in the
// form class's member of that name, and sets its properties through the
// published-property tables; event properties bind to the form class's
// methods by name. Window layouts are text form files (extension .kfm) in the
// package's resources, read as ":/kestrel/<Name>.kfm"; each file is parsed
// once per process.
//
// Errors name the line: "Line 12: unknown class 'TFoo'", "Line 7: unknown
// property 'Colour'", "Line 9: property 'OnClick': handler 'FooClick' not
// found in TKESGaugeDlg". Errors of the reader keep its line numbers.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/ui/Forms.h>

#include <string>
#include <vector>

class QImage;

namespace KES_API kes {

using TComponentFactory = TComponent* (*)(TComponent* AOwner);

// Makes ClassName creatable from form files (replacing an earlier entry).
// The UI layer's own classes are registered from the start.
void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory);
// The factory for ClassName (case-insensitive), or nullptr.
TComponentFactory FindComponentClass(const std::string& ClassName);

// The parsed form file FileName (a resource path ":/kestrel/…" or a file
// path), read and parsed on first use and kept for the process. EReadError
// "Cannot read form file '…'" when there is no such file; the reader's
// EReadError when it is malformed (nothing is kept then).
const TFormObject& FormResource(const std::string& FileName);

// Builds Form from Root as described above. Root's class must be
// Class.ClassName(); Dir is where picture files named by the form are looked
// up (the form file's folder, with a trailing '/'). Every field the class
// names must be in the file.
void LoadForm(TForm& Form, const TFormClass& Class, const TFormObject& Root,
              const std::string& Dir = std::string());

// A picture named by the form being loaded (relative to its folder; a path
// starting with '/' or ':' is taken as it is), decoded once per process.
// EConvertError "Cannot read picture '…'" when it cannot be read.
QImage LoadFormPicture(const std::string& Name);

// A picture from PNG or BMP bytes; EConvertError when they are neither.
QImage PictureFromBytes(const std::vector<unsigned char>& Bytes);
// Image as PNG bytes (empty for an empty image).
std::vector<unsigned char> PictureToBytes(const QImage& Image);

} // namespace kes
