/*
 * Implements the ownership tree of components and a bounds-checked list of strings. A component
 * enters its owner's list when constructed and leaves it when destroyed, and an owner deletes
 * whatever it still holds, so an owned component must come from new or be destroyed before its
 * owner. SameText supplies the case-insensitive comparison for lookups in both.
 */
#include <kestrel/platform/rtl/Classes.h>

#include <kestrel/platform/rtl/SysUtils.h>

#include <algorithm>
#include <cctype>

namespace kes {

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->InsertComponent(this);
}

// Deletes the newest child first. The loop ends because each child's destructor takes it out of
// this list; the last line does the same for this object, so that its owner does not delete it
// again.
TComponent::~TComponent() {
  // Children unlink themselves from FComponents as they go.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& Name) const {
  // Without this test an empty name would match the first unnamed child.
  if (Name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->Name(), Name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) { FComponents.push_back(AComponent); }

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
}

void TStringList::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index >= Limit)
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

int TStringList::Add(const std::string& S) {
  FItems.push_back(S);
  return Count() - 1;
}

void TStringList::Insert(int Index, const std::string& S) {
  // The limit is one past the count, so an Index equal to Count() appends.
  CheckIndex(Index, Count() + 1);
  FItems.insert(FItems.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
}

const std::string& TStringList::operator[](int Index) const {
  CheckIndex(Index, Count());
  return FItems[static_cast<std::size_t>(Index)];
}

void TStringList::SetStrings(int Index, const std::string& S) {
  CheckIndex(Index, Count());
  FItems[static_cast<std::size_t>(Index)] = S;
}

int TStringList::IndexOf(const std::string& S) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<std::size_t>(i)], S)) return i;
  return -1;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& s : FItems) {
    out += s;
    out += '\n';
  }
  return out;
}

void TStringList::SetText(const std::string& Value) {
  FItems.clear();
  std::string line;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const char c = Value[i];
    if (c == '\r' || c == '\n') {
      FItems.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text after the last break is kept, but a final break adds no empty item: "a\n" gives one item,
  // "a\n\n" gives two.
  if (!line.empty()) FItems.push_back(line);
}

bool SameText(const std::string& A, const std::string& B) noexcept {
  // The size test comes first because std::equal reads as many characters of B as A has.
  return A.size() == B.size() &&
      std::equal(A.begin(), A.end(), B.begin(), [](unsigned char a, unsigned char b) {
           return std::tolower(a) == std::tolower(b);
         });
}

} // namespace kes
