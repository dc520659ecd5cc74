#pragma once
// What a pass over a component's dataset holds while it runs: the mark of
// the running pass (TPassScope) and what must be put back when it ends on an
// error (TPassGuard). The component's own passes and the walks over several
// fields or groups (KesFieldSet.cpp) share them.

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <exception>
#include <memory>
#include <string>

namespace kes::detail {

// Puts back what a pass changed when an error leaves it early: the data-aware
// controls, the cursor, (through its own unique_ptr) the dialog, and the
// dataset (see AfterFailedPass); the pass's own error goes on. On the normal
// path the pass restores them itself, in its own order. A component
// destroyed under the pass has no controls left to enable.
class TPassGuard {
public:
  TPassGuard(TDataSet& DataSet, std::shared_ptr<bool> Alive)
      : FDataSet(DataSet), FAlive(std::move(Alive)), FExceptions(std::uncaught_exceptions()) {}
  ~TPassGuard() {
    if (*FAlive) {
      if (std::uncaught_exceptions() > FExceptions) FDataSet.AfterFailedPass();
      EnableControls();
    }
    Screen().SetCursor(crDefault);
  }
  TPassGuard(const TPassGuard&) = delete;
  TPassGuard& operator=(const TPassGuard&) = delete;

  void DisableControls() {
    FDataSet.DisableControls();
    FDisabled = true;
  }
  void EnableControls() {
    if (!FDisabled) return;
    FDisabled = false;
    FDataSet.EnableControls();
  }

private:
  TDataSet& FDataSet;
  std::shared_ptr<bool> FAlive;
  int FExceptions;
  bool FDisabled = false;
};

// Marks a pass as running on its component while it lives, and tells the
// pass, after each call back into its host, whether the component is still
// there. Running refers into the component and is touched only while the
// component lives.
class TPassScope {
public:
  TPassScope(const std::string*& Running, const std::shared_ptr<bool>& Alive,
             const std::string& Name)
      : FRunning(Running), FAlive(Alive), FName(Name) {
    if (Running)
      throw Exception("Cannot start the pass '" + Name + "': the pass '" + *Running +
                      "' is running on the same component");
    Running = &Name;
  }
  ~TPassScope() {
    if (*FAlive) FRunning = nullptr;
  }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

  bool Alive() const noexcept { return *FAlive; }
  const std::shared_ptr<bool>& AliveFlag() const noexcept { return FAlive; }
  // After a callback: the pass ends at once when its component is gone.
  void Check() const {
    if (!*FAlive) throw Exception("The component was destroyed during its pass '" + FName + "'");
  }

private:
  const std::string*& FRunning;
  std::shared_ptr<bool> FAlive;
  const std::string& FName;
};

} // namespace kes::detail
