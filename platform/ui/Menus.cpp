#include <kestrel/platform/ui/Menus.h>

#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Forms.h>

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace kes {

// ------------------------------------------------------------ TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner)
    : TComponent(AOwner), FAlive(std::make_shared<TMenuItem* const>(this)) {}

TMenuItem::~TMenuItem() {
  // The actions of a menu Qt shows reach their items only through FAlive,
  // so an item may go while the menu is open, even after the popup that
  // owns it is gone (a root item's popup detaches it first).
  FAlive.reset();
  if (TPopupMenu* menu = Menu()) menu->CloseUp();
  for (TMenuItem* item : FItems) item->FParent = nullptr;
  FItems.clear();
  if (FParent) FParent->Remove(this);
}

const TPublishedProperties* TMenuItem::Published() const {
  using T = TMenuItem;
  static const TPublishedProperties table =
      TPublishedProperties("TMenuItem")
          .String("Caption", &T::Caption, &T::SetCaption)
          .Boolean("Checked", &T::Checked, &T::SetChecked)
          .Boolean("Enabled", &T::Enabled, &T::SetEnabled)
          .String("Hint", &T::Hint, &T::SetHint)
          .Integer("Tag", &T::Tag, &T::SetTag)
          .Boolean("Visible", &T::Visible, &T::SetVisible)
          .Event("OnClick", &T::OnClickName, &T::SetOnClickName);
  return &table;
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (Index < 0 || Index > Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == Item) throw Exception("A menu item cannot hold itself");
  if (Item->FParent) Item->FParent->Remove(Item);
  if (Index > Count()) Index = Count();
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
}

TPopupMenu* TMenuItem::Menu() const noexcept {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  return root->FRootOf;
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

void TMenuItem::Highlight() { Application().SetHint(GetLongHint(FHint)); }

void TMenuItem::SetOnClickName(const std::string& Name) {
  OnClick = BindNotifyHandler(*this, Name, "OnClick");
  FOnClickName = Name;
}

// ------------------------------------------------------------ TPopupMenu

namespace {

TPopupMenu::TPopupHook& PopupHook() {
  static TPopupMenu::TPopupHook hook;
  return hook;
}

void Build(QMenu* Menu, TMenuItem& Parent) {
  for (int i = 0; i < Parent.Count(); ++i) {
    TMenuItem* item = Parent.Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      Menu->addSeparator();
      continue;
    }
    const QString caption = QString::fromStdString(item->Caption());
    QAction* action = nullptr;
    if (item->Count() > 0) {
      QMenu* sub = Menu->addMenu(caption);
      Build(sub, *item);
      action = sub->menuAction();
    } else {
      action = Menu->addAction(caption);
      action->setCheckable(item->Checked());
      action->setChecked(item->Checked());
      QObject::connect(action, &QAction::triggered, Menu, [alive = item->Alive()] {
        if (const auto self = alive.lock()) (*self)->Click();
      });
    }
    action->setEnabled(item->Enabled());
    QObject::connect(action, &QAction::hovered, Menu, [alive = item->Alive()] {
      if (const auto self = alive.lock()) (*self)->Highlight();
    });
  }
}

} // namespace

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(nullptr) {
  FItems.FRootOf = this;
}

TPopupMenu::~TPopupMenu() {
  // The root item is destroyed after this body, with the members: it must
  // not reach back into a popup whose menu pointer is already gone.
  FItems.FRootOf = nullptr;
  CloseUp();
}

const TPublishedProperties* TPopupMenu::Published() const {
  using T = TPopupMenu;
  static const TPublishedProperties table =
      TPublishedProperties("TPopupMenu")
          .Boolean("AutoPopup", &T::AutoPopup, &T::SetAutoPopup)
          .Event("OnPopup", &T::OnPopupName, &T::SetOnPopupName);
  return &table;
}

void TPopupMenu::SetOnPopupName(const std::string& Name) {
  OnPopup = BindNotifyHandler(*this, Name, "OnPopup");
  FOnPopupName = Name;
}

TPopupMenu::TPopupHook TPopupMenu::SetPopupHook(TPopupHook Hook) {
  TPopupHook previous = std::move(PopupHook());
  PopupHook() = std::move(Hook);
  return previous;
}

void TPopupMenu::Popup(int X, int Y) {
  FPopupPoint = {X, Y};
  ++FPopupCount;
  if (OnPopup) OnPopup(this);
  if (const TPopupHook& hook = PopupHook()) {
    hook(*this);
    return;
  }
  CloseUp();
  Application();
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  Build(menu, FItems);
  QObject::connect(menu, &QMenu::aboutToHide, menu, [] { Application().SetHint(std::string()); });
  FMenu = menu;
  menu->popup(QPoint(X, Y));
}

void TPopupMenu::CloseUp() {
  // Qt deletes a menu that was left (Escape, a pick, a click outside) on its
  // own; the pointer is dropped in every case, so it never outlives that.
  QMenu* menu = FMenu.data();
  FMenu.clear();
  if (!menu) return;
  menu->hide();
  // A pick's handler may close the menu that is still delivering the pick.
  menu->deleteLater();
}

} // namespace kes
