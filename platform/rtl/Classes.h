#pragma once
// Object model of the package: TObject, the owned-component tree and the
// string list.

#include <kestrel/platform/rtl/Export.h>

#include <functional>
#include <string>
#include <vector>

namespace KES_API kes {

class TObject {
public:
  virtual ~TObject() = default;
};

// Event handler that only learns who sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPublishedProperties;

// A named object that owns the components created with it as owner and frees
// them when it is destroyed (children first, last-created first).
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const noexcept { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TComponent* Owner() const noexcept { return FOwner; }

  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  // The owned component called Name (case-insensitive), or nullptr.
  TComponent* FindComponent(const std::string& Name) const;

  // Published properties in their published order; none by default.
  virtual const TPublishedProperties* Published() const { return nullptr; }

private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  std::string FName;
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

// An ordered list of strings. Indexed access outside 0..Count()-1 raises
// EListError "List index out of bounds (N)".
class TStringList : public TObject {
public:
  TStringList() = default;

  int Add(const std::string& S);
  void Insert(int Index, const std::string& S);
  void Delete(int Index);
  void Clear() noexcept { FItems.clear(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }

  const std::string& operator[](int Index) const;
  const std::string& Strings(int Index) const { return (*this)[Index]; }
  void SetStrings(int Index, const std::string& S);

  // First index of S (case-insensitive, as names are compared), or -1.
  int IndexOf(const std::string& S) const;

  // The lines, each followed by a line feed. SetText splits at LF, CR LF or
  // CR; a final line break does not add an empty line.
  std::string Text() const;
  void SetText(const std::string& Value);

  void Assign(const TStringList& Source) { FItems = Source.FItems; }
  bool operator==(const TStringList& Other) const { return FItems == Other.FItems; }

  auto begin() const noexcept { return FItems.begin(); }
  auto end() const noexcept { return FItems.end(); }

private:
  void CheckIndex(int Index, int Limit) const;

  std::vector<std::string> FItems;
};

// Case-insensitive comparison of ASCII names (fields, components, properties).
bool SameText(const std::string& A, const std::string& B) noexcept;

} // namespace kes
