/*
 * Builds a form's component tree from parsed form text. The text is parsed once and cached;
 * LoadForm then sets the form's own properties, and LoadChild walks the nested objects depth
 * first, creating each through the class registry. While a load runs, the form's folder sits in a
 * static, so that picture properties set along the way can find their files. OnCreate runs last,
 * once the tree is complete.
 */
#include <kestrel/platform/ui/FormLoader.h>

#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Gauges.h>
#include <kestrel/platform/ui/Grids.h>
#include <kestrel/platform/ui/Menus.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <QBuffer>
#include <QFile>

#include <map>
#include <memory>

namespace kes {

namespace detail {
// Sets the class that FindHandler in Forms.cpp asks for when an event property names a method.
struct TFormAccess {
  static void SetFormClass(TForm& Form, const TFormClass* Class) { Form.FFormClass = Class; }
};
} // namespace detail

namespace {

std::string LinePrefix(int Line) { return "Line " + std::to_string(Line) + ": "; }

template <class T> TComponent* Make(TComponent* Owner) { return new T(Owner); }

struct TClassEntry {
  std::string Name;
  TComponentFactory Factory;
};

// The table is built on the first call, so a registration made during another unit's static
// initialisation still finds the built-in classes in place.
std::vector<TClassEntry>& Registry() {
  static std::vector<TClassEntry> registry = {
      {"TLabel", Make<TLabel>},           {"TComboBox", Make<TComboBox>},
      {"TPanel", Make<TPanel>},           {"TBevel", Make<TBevel>},
      {"TImage", Make<TImage>},           {"TGauge", Make<TGauge>},
      {"TBitBtn", Make<TBitBtn>},         {"TSpeedButton", Make<TSpeedButton>},
      {"TStringGrid", Make<TStringGrid>}, {"TPopupMenu", Make<TPopupMenu>},
      {"TMenuItem", Make<TMenuItem>},
  };
  return registry;
}

// The folder of the form file being read, for the pictures it names.
std::string& CurrentDir() {
  static std::string dir;
  return dir;
}

// Sets the folder for one load and puts the earlier one back on destruction, also when the load
// throws. A form loaded while another is being loaded thus leaves the outer folder intact.
class TDirScope {
public:
  explicit TDirScope(const std::string& Dir) : FPrevious(std::exchange(CurrentDir(), Dir)) {}
  ~TDirScope() { CurrentDir() = std::move(FPrevious); }
  TDirScope(const TDirScope&) = delete;
  TDirScope& operator=(const TDirScope&) = delete;

private:
  std::string FPrevious;
};

// Gives a new component its visual or menu parent, which is separate from its owner: the form owns
// them all. A kind of child that has no place in Parent raises an error with the object's line.
void Place(TComponent& Child, TComponent& Parent, const TFormObject& Object) {
  if (auto* control = dynamic_cast<TControl*>(&Child)) {
    auto* parent = dynamic_cast<TControl*>(&Parent);
    if (!parent)
      throw EReadError(LinePrefix(Object.Line) + "a " + Object.ClassName +
                       " cannot be placed inside '" + Parent.Name() + "'");
    control->SetParent(parent);
    return;
  }
  if (auto* item = dynamic_cast<TMenuItem*>(&Child)) {
    if (auto* menu = dynamic_cast<TPopupMenu*>(&Parent)) {
      menu->Items().Add(item);
      return;
    }
    if (auto* parent = dynamic_cast<TMenuItem*>(&Parent)) {
      parent->Add(item);
      return;
    }
    throw EReadError(LinePrefix(Object.Line) + "a " + Object.ClassName +
                     " belongs in a menu, not in '" + Parent.Name() + "'");
  }
  // Anything else (a menu, for instance) lives at the top of the form.
  if (!dynamic_cast<TForm*>(&Parent))
    throw EReadError(LinePrefix(Object.Line) + "a " + Object.ClassName +
                     " cannot be placed inside '" + Parent.Name() + "'");
}

// The order counts: the child is named and placed before its properties are read, and
// grandchildren follow, so they land in a parent whose own properties are already set.
void LoadChild(TForm& Form, const TFormClass& Class, TComponent& Parent,
               const TFormObject& Object) {
  TComponentFactory factory = FindComponentClass(Object.ClassName);
  if (!factory)
    throw EReadError(LinePrefix(Object.Line) + "unknown class '" + Object.ClassName + "'");
  // A name must be unique in the whole form, not just within its parent, because fields and
  // lookups go by name alone. Unnamed objects may repeat.
  if (!Object.Name.empty() && Form.FindComponent(Object.Name))
    throw EReadError(LinePrefix(Object.Line) + "duplicate component name '" + Object.Name + "'");
  TComponent* child = factory(&Form); // the form owns it from here on, errors or not
  child->SetName(Object.Name);
  Place(*child, Parent, Object);
  // A component without a matching field is fine; it is then reachable through the form only.
  // Assign returns false when the child's type does not fit the field.
  if (const TFormClass::TField* field = Class.FindField(Object.Name))
    if (!field->Assign(Form, child))
      throw EReadError(LinePrefix(Object.Line) + "component '" + Object.Name + "' is a " +
                       Object.ClassName + ", which does not fit the form's field '" + field->Name +
                       "'");
  ReadProperties(*child, Object.Properties);
  for (const TFormObject& grandchild : Object.Children) LoadChild(Form, Class, *child, grandchild);
}

QByteArray ReadWholeFile(const std::string& FileName, bool& Ok) {
  QFile file(QString::fromStdString(FileName));
  Ok = file.open(QIODevice::ReadOnly);
  return Ok ? file.readAll() : QByteArray();
}

} // namespace

void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory) {
  for (TClassEntry& e : Registry())
    if (SameText(e.Name, ClassName)) {
      e.Factory = Factory;
      return;
    }
  Registry().push_back({ClassName, Factory});
}

TComponentFactory FindComponentClass(const std::string& ClassName) {
  for (const TClassEntry& e : Registry())
    if (SameText(e.Name, ClassName)) return e.Factory;
  return nullptr;
}

const TFormObject& FormResource(const std::string& FileName) {
  // Entries are never removed, so the returned reference stays valid for the rest of the process.
  static std::map<std::string, std::unique_ptr<const TFormObject>> cache;
  auto it = cache.find(FileName);
  if (it != cache.end()) return *it->second;
  bool ok = false;
  const QByteArray bytes = ReadWholeFile(FileName, ok);
  if (!ok) throw EReadError("Cannot read form file '" + FileName + "'");
  auto parsed = std::make_unique<const TFormObject>(ReadFormText(bytes.toStdString()));
  return *cache.emplace(FileName, std::move(parsed)).first->second;
}

void LoadForm(TForm& Form, const TFormClass& Class, const TFormObject& Root,
              const std::string& Dir) {
  if (!SameText(Root.ClassName, Class.ClassName()))
    throw EReadError(LinePrefix(Root.Line) + "the form file describes a " + Root.ClassName +
                     ", not a " + Class.ClassName());
  TDirScope dir(Dir);
  // A dataset on the form opens once the whole form is read.
  TFormReading reading;
  // Must precede ReadProperties: the event properties of the form and its children look up their
  // handlers in this class.
  detail::TFormAccess::SetFormClass(Form, &Class);
  Form.SetName(Root.Name);
  ReadProperties(Form, Root.Properties);
  for (const TFormObject& child : Root.Children) LoadChild(Form, Class, Form, child);
  // Checked after the children are loaded, since a field's component may sit at any depth. A field
  // without one would leave the form class with an unset member.
  for (const TFormClass::TField& field : Class.Fields())
    if (!Form.FindComponent(field.Name))
      throw EReadError(LinePrefix(Root.Line) + "the form file has no component '" + field.Name +
                       "' for " + Class.ClassName());
  reading.Finish();
}

QImage LoadFormPicture(const std::string& Name) {
  // With the folder ":/kestrel/", the name "logo.png" becomes ":/kestrel/logo.png". The full path
  // is the cache key, so equal names in two folders stay apart.
  const std::string path =
      !Name.empty() && (Name[0] == '/' || Name[0] == ':') ? Name : CurrentDir() + Name;
  static std::map<std::string, QImage> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) throw EConvertError("Cannot read picture '" + path + "'");
  // RGB32 carries no alpha channel, so transparency in the file does not survive. PictureFromBytes
  // converts to the same format.
  image = image.convertToFormat(QImage::Format_RGB32);
  cache.emplace(path, image);
  return image;
}

QImage PictureFromBytes(const std::vector<unsigned char>& Bytes) {
  QImage image;
  if (!image.loadFromData(Bytes.data(), static_cast<int>(Bytes.size())))
    throw EConvertError("The picture data are neither PNG nor BMP");
  return image.convertToFormat(QImage::Format_RGB32);
}

// A null image gives no bytes, which TForm::SetIconData takes as "no icon", so an empty icon
// survives being written and read back.
std::vector<unsigned char> PictureToBytes(const QImage& Image) {
  if (Image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

void TForm::ReadForm(const TFormClass& Class, const std::string& FileName) {
  // The slash is kept, as LoadFormPicture simply joins folder and name: ":/kestrel/Main.kfm" has
  // its last slash at index 9, and substr(0, 10) gives ":/kestrel/". A name without a slash gives
  // an empty folder.
  const auto slash = FileName.find_last_of('/');
  const std::string dir =
      slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
  LoadForm(*this, Class, FormResource(FileName), dir);
  // Reached only when the load did not throw, so an OnCreate handler can count on the form's
  // fields being assigned.
  DoCreate();
}

void TForm::ReadForm(const TFormClass& Class, const TFormObject& Root) {
  // No folder is passed, so relative picture names are used as they stand.
  LoadForm(*this, Class, Root);
  DoCreate();
}

} // namespace kes
