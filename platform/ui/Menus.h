#pragma once
// Popup menus and their items.

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Graphics.h>

#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KES_API kes {

class TPopupMenu;

// One item of a menu: a command, a separator (Caption "-") or, with items of
// its own, a submenu. '&' in the caption marks the accelerator. While the
// item is highlighted its hint (the status part; the whole hint when it has
// no bar) is the application's hint.
class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const TPublishedProperties* Published() const override;

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  const std::string& Hint() const noexcept { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool Checked() const noexcept { return FChecked; }
  void SetChecked(bool Value) { FChecked = Value; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  int Tag() const noexcept { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  bool IsLine() const noexcept { return FCaption == "-"; }

  // Sub-items, in menu order. Adding an item that is in another menu moves it.
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // EListError outside 0..Count()-1.
  TMenuItem* Items(int Index) const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  TMenuItem* Parent() const noexcept { return FParent; }
  // The popup menu the item belongs to, through its parents, or nullptr.
  TPopupMenu* Menu() const noexcept;

  // Runs OnClick, as choosing the item does; nothing when it is disabled.
  void Click();
  // What highlighting the item does: it publishes its hint.
  void Highlight();

  TNotifyEvent OnClick;
  const std::string& OnClickName() const noexcept { return FOnClickName; }
  void SetOnClickName(const std::string& Name);

  // Lives as long as the item: what Qt holds of it (the actions of an open
  // menu) holds this weakly and finds the item gone instead of dangling.
  std::weak_ptr<TMenuItem* const> Alive() const noexcept { return FAlive; }

private:
  friend class TPopupMenu;
  std::shared_ptr<TMenuItem* const> FAlive;
  std::string FCaption, FHint, FOnClickName;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  int FTag = 0;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TPopupMenu* FRootOf = nullptr;
};

// A menu that opens at a screen point. Opening runs OnPopup first (which may
// change the items), then shows the items as they are then; choosing one
// runs its OnClick. Qt shows the menu and returns at once: the choice comes
// later through the event loop. When a popup hook is installed (tests, batch
// runs) it runs in place of showing the menu.
class TPopupMenu : public TComponent {
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  const TPublishedProperties* Published() const override;

  // The top-level items (the root item's sub-items).
  TMenuItem& Items() noexcept { return FItems; }

  void Popup(int X, int Y);
  // Where the menu opened last, and how often it opened.
  TPoint PopupPoint() const noexcept { return FPopupPoint; }
  int PopupCount() const noexcept { return FPopupCount; }
  // The menu Qt shows now, or nullptr.
  QMenu* Handle() const noexcept { return FMenu.data(); }
  // Closes the menu Qt shows, if any.
  void CloseUp();

  bool AutoPopup() const noexcept { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }

  TNotifyEvent OnPopup;
  const std::string& OnPopupName() const noexcept { return FOnPopupName; }
  void SetOnPopupName(const std::string& Name);

  using TPopupHook = std::function<void(TPopupMenu& Menu)>;
  // Installs Hook (empty: Qt shows the menu) and returns the one it replaces.
  static TPopupHook SetPopupHook(TPopupHook Hook);

private:
  TMenuItem FItems;
  TPoint FPopupPoint;
  int FPopupCount = 0;
  bool FAutoPopup = true;
  QPointer<QMenu> FMenu;
  std::string FOnPopupName;
};

// Installs a popup hook for the scope of the object.
class TPopupHookScope {
public:
  explicit TPopupHookScope(TPopupMenu::TPopupHook Hook)
      : FPrevious(TPopupMenu::SetPopupHook(std::move(Hook))) {}
  ~TPopupHookScope() { TPopupMenu::SetPopupHook(std::move(FPrevious)); }
  TPopupHookScope(const TPopupHookScope&) = delete;
  TPopupHookScope& operator=(const TPopupHookScope&) = delete;

private:
  TPopupMenu::TPopupHook FPrevious;
};

} // namespace kes
